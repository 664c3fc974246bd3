#pragma once

// The document's grid: two columns (English, translation) under one blank
// fixed header row. Grid rows count from 1 (row 0 is the header); grid row r
// shows entry r - 1. The cells read the entries through a model, so they
// always equal the document.
//
// The grid reports one event, rowClicked, in exactly these cases:
//  - the program sets the current row to a different row (setCurrentRow);
//  - a mouse button comes up after it went down on a data row, once the
//    press had taken the focus (a control that refuses to let the focus go
//    drops the click); also when that row was current already;
//  - the user moves the row with the keys or the mouse wheel while the grid
//    holds the focus.

#include "TranslationDocument.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QTableView>

#include <functional>
#include <string>

namespace halvorn {

class TranslationModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TranslationModel(const TEntryList &entries, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The entries were replaced or reordered.
    void reload();
    // Entry i's translation changed.
    void translationChanged(int entry);

    // Marks on the translation cells: the sign and, as the tooltip, the
    // text (UTF-8, a line each) that problemsOf gives for an entry, where it
    // gives one.
    using ProblemsOf = std::function<const std::string *(std::size_t entry)>;
    void setMarks(const QIcon &sign, ProblemsOf problemsOf);
    // The marks of entries first to last changed.
    void marksChanged(int first, int last);

private:
    const TEntryList &entries_;
    QIcon sign_;
    ProblemsOf problemsOf_;
};

class TranslationGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int colEnglish = 0;
    static constexpr int colTranslated = 1;
    static constexpr int kRowHeight = 16;
    // A cell shows at most the first this many characters of its text:
    // more never fits its column, and every repaint converts what it shows,
    // so a text of megabytes would hold the window up at each one. The
    // entry keeps the whole text.
    static constexpr std::size_t kMaxCellChars = 4096;

    explicit TranslationGrid(const TEntryList &entries, QWidget *parent = nullptr);

    TranslationModel *translationModel() const { return model_; }

    // Grid rows, counting the header: data rows are 1 .. rowCount() - 1.
    int rowCount() const { return model_->rowCount() + 1; }
    int currentRow() const { return currentRow_; }
    // Makes row a current, scrolled into view; reports rowClicked when it
    // differs from the current row.
    void setCurrentRow(int row);
    // Data rows fully visible in the grid.
    int visibleRowCount() const;
    // Rebuilds from the entries; keeps the current row where it can, else
    // takes the last row, without reporting it.
    void reload();

signals:
    void rowClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyboardSearch(const QString &) override {}  // typing never jumps to a row

private:
    void showCurrent(int row);
    int dataRowAt(const QPoint &pos) const;

    TranslationModel *model_;
    int currentRow_ = 1;
    bool clickPending_ = false;  // a press on a data row waits for its release
};

}  // namespace halvorn
