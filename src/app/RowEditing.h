#pragma once

// The row being worked on: the grid and the boxes below it following the
// document (a row shown, the entries replaced or reordered, a translation
// changed), the translation box's text going into the document as the user
// types, the language and author boxes likewise, the placeholder check, and
// the keys that move the row from the translation box.

#include "EditorDocument.h"

#include <QObject>

#include <string>
#include <string_view>

class QLineEdit;

namespace halvorn {

class TextBox;
class TfrmMain;

class RowEditing : public QObject {
    Q_OBJECT
public:
    RowEditing(TfrmMain &window, EditorDocument &document);

    // Follows the document and the boxes; the controls must exist.
    void connectControls();

    void refreshGrid();
    void showRow(int row);
    void translatedChanged();
    void fieldBoxChanged(EditorDocument::Field field);
    bool parametersMatch() const;
    bool validateTranslated();
    bool translatedKeyDown(int key, Qt::KeyboardModifiers shift);
    // Whether the translation box losing the focus for reason is the user
    // leaving it for another control of the window.
    bool leavesTranslated(Qt::FocusReason reason) const;

    // The text of a grid cell (empty outside the data rows).
    std::string_view cellText(int column, int row) const;

signals:
    // A row is about to be shown in the boxes.
    void rowShowing(int row);

private:
    // The whole text of the box that shows column of the current row: the
    // entry's own when the box holds just that, else the box's, put into copy.
    std::string_view boxText(const TextBox *box, int column, std::string &copy) const;
    QLineEdit *fieldBox(EditorDocument::Field field) const;

    TfrmMain &window_;
    EditorDocument &document_;
    // The translation box is being emptied by the program, not left.
    bool suppressExit_ = false;
};

// The bytes of a box, which takes only the code page's characters.
std::string BoxBytes(const QLineEdit *box);

}  // namespace halvorn
