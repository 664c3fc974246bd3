#pragma once

// The one-line box of the English text and of its translation. A line edit
// lays out and paints its whole text at every change and at every blink of
// its cursor, which for a text of megabytes takes seconds and keeps a core
// busy while nobody types. So a text longer than kShownChars characters is
// shown in part: the box holds a stretch of kShownChars characters and keeps
// the bytes before and after it aside, unchanged, with a mark (an ellipsis)
// at each side where the text goes on. Edits apply to the stretch shown and
// so to the whole text at that place; Home, End, and the arrow keys,
// Backspace and Delete at either end of the stretch bring another stretch
// into the box. Select All (Ctrl+A, and the row being shown) selects the
// whole text: what is typed over it replaces the whole text, Copy and Cut
// take the whole text, and Undo gives the whole text back. A long text
// pasted goes into the whole text and is shown in part too.
//
// A text of up to kShownChars characters is held whole, exactly as in any
// line edit.

#include "Spelling.h"

#include <QLineEdit>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;

namespace halvorn {

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr qsizetype kShownChars = 4096;

    explicit TextBox(QWidget *parent = nullptr);

    // Replaces the whole text, as setText does: the undo history goes, and
    // changed() is reported when the text differs. The end of a long text
    // is shown, where selecting the whole text puts the cursor.
    void setBytes(std::string_view bytes);
    // The whole text, in the code page's bytes.
    std::string bytes() const;
    // Whether the whole text is these bytes. Compared piece by piece: a
    // long text is not put together for it.
    bool holds(std::string_view bytes) const;
    // The whole text as the box would hold it if it held it whole.
    QString wholeText() const;
    bool isEmptyText() const { return !isShownInPart() && text().isEmpty(); }
    bool isShownInPart() const { return !before_.empty() || !after_.empty(); }
    // Where the stretch shown starts in the whole text.
    std::size_t shownFrom() const { return before_.size(); }
    // Selects the whole text, the parts not shown too.
    void selectWhole();

    // Underlines words of the text shown (positions in its characters)
    // with a red wavy line, as misspelled; none when empty. Set again after
    // every change of the text: the line stays where it was put.
    void setMisspelled(std::vector<WordSpan> words);
    const std::vector<WordSpan> &misspelled() const { return misspelled_; }
    // The underlined word at a position of the text shown, if any.
    const WordSpan *misspelledAt(int position) const;

signals:
    // The whole text changed, typed or set; also when the program sets it.
    void changed();
    // The context menu is about to show, its usual items in it: items can
    // be added. position is where in the text shown it was asked for.
    void contextMenuOpening(QMenu *menu, int position);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;

private:
    // Puts the stretch that starts at start (moved so that it lies within
    // the text) into the box, with the cursor at the whole text's position
    // cursor, as near as the stretch allows.
    void showPart(std::size_t start, std::size_t cursor);
    void showStretch(const std::string &whole, std::size_t start, std::size_t cursor);
    // Pastes a text longer than kShownChars; false for a shorter one, which
    // the box pastes itself.
    bool pasteLong();
    void textEdited();
    void copyWhole();
    void undoRedo(bool redo);
    void updateMarks();

    // The bytes before and after the stretch shown.
    std::string before_;
    std::string after_;
    QString shown_;  // the box's text after the last change
    // The whole text is selected: set by selectWhole, undone by any move of
    // the cursor or the selection.
    bool wholeSelected_ = false;
    bool settingText_ = false;  // the program, not an edit, changes the box
    bool undoing_ = false;
    bool reshowPending_ = false;  // a long text typed in waits to be shown in part

    // A long text replaced whole by an edit: what the box showed of it and
    // the parts not shown, for Undo to give back (and Redo to take again).
    struct Replaced {
        QString shown;
        std::string before;
        std::string after;
    };
    std::vector<Replaced> replaced_;  // for Undo, the last one last
    std::vector<Replaced> restored_;  // given back by Undo, for Redo

    std::vector<WordSpan> misspelled_;

    QAction *markBefore_;
    QAction *markAfter_;
};

}  // namespace halvorn
