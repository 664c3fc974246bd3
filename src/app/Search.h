#pragma once

// Moving to a row by what it holds: Find (the Find window, made the first
// time and placed beside the grid, kept off the current row), Find Next and
// Previous, Next and Previous Untranslated; and what every such search
// shares: the check before leaving the row, the move to the row found, the
// message when nothing is.

#include "TextSearch.h"

#include <QObject>
#include <QRect>
#include <QString>

namespace halvorn {

class EditorDocument;
class TfrmMain;

class Search : public QObject {
    Q_OBJECT
public:
    Search(TfrmMain &window, EditorDocument &document);

    void find();
    void findText(SearchDirection direction);
    void findUntranslated(SearchDirection direction);

    // The placeholder check before a move to a found row; on failure the
    // main window is brought back to the front, with the focus in the box.
    bool mayLeaveRow();
    // Moves to a data row as the translation box's keys do, scrolls it into
    // view and gives the translation box the focus.
    void goToRow(int row);
    // Messages about a search go to the window it was started from.
    void showSearchMessage(const QString &text);

private:
    // Moves the Find window off the current row when it covers it.
    void keepFindOffCurrentRow();
    // Moves the Find window to the frame given, kept on the screen.
    void placeFind(QRect frame);

    TfrmMain &window_;
    EditorDocument &document_;
};

}  // namespace halvorn
