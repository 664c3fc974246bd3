#pragma once

// The problems of the translations, shown as the translator works: the
// checks that "qrx check --strict" makes (the checks library), in the words
// it prints. A translation cell with a problem gets a warning sign and a
// tooltip that lists them, and the translation box the same tooltip while
// its row is shown; nothing is refused or asked (the placeholder check that
// refuses a row stays RowEditing's). Edit > Next Problem and Previous
// Problem (F8, Shift+F8) move to the next row with one, as Find Next does.
//
// A document that is made, opened, restored or reordered is checked whole
// on a thread of its own, its marks shown as its rows are done; a newer
// document stops the check of an older one. The row being typed is checked
// again at each change, on this thread, or, for a row of long texts, on a
// copy on a thread of its own, where a burst of keys gives one check; and
// where one row's translation can change another's findings (an English
// text that several entries have), the whole document is checked again
// once the typing pauses.

#include "TextSearch.h"  // SearchDirection

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QThread;

namespace halvorn {

class EditorDocument;
class Search;
class TfrmMain;

class Problems : public QObject {
    Q_OBJECT
public:
    Problems(TfrmMain &window, EditorDocument &document, Search &search);
    ~Problems() override;

    // Next Problem and Previous Problem, at the end of the Edit menu.
    void createMenu();
    // Follows the document and marks the grid and the box; the controls
    // must exist.
    void connectControls();

    void next(SearchDirection direction);
    // A row is about to be shown in the boxes: the translation box's
    // tooltip lists its problems.
    void showInBox(int row);

    // The problems of entry, in UTF-8, one a line as qrx check words them
    // after the entry ("warning: ..."); empty for none. Of the rows checked
    // so far.
    std::string problemsOf(std::size_t entry) const;
    // Whether the check of the whole document is going on.
    bool checking() const { return thread_ != nullptr && !checked_; }
    // Nothing is being checked: the marks say all there is.
    bool idle() const { return !checking() && !rowThread_ && !recheck_.isActive(); }
    // Ends the check of the document, if one is going on, before the
    // entries go.
    void stop();

signals:
    // The whole document has been checked.
    void documentChecked();

private:
    struct Batch;

    // Checks the whole document anew on a thread of its own; the marks
    // found so far stay until their rows are checked again.
    void startCheck();
    void apply(const std::shared_ptr<Batch> &batch);
    void finished(std::uint64_t generation, bool repeatedEnglish);
    // The row typed in changed: checked again.
    void entryChanged(std::size_t entry);
    void checkRow(std::size_t entry);
    // Checks a copy of entry's texts on a thread of its own.
    void startRowCheck(std::size_t entry);
    void rowChecked(std::uint64_t serial, std::size_t entry, std::string problems);
    void stopRowCheck();
    // The row's problems, found now.
    void showRowProblems(std::size_t entry, std::string problems);
    // Marks entry with problems (empty: none); true when that changed them.
    bool setMarks(std::size_t entry, std::string problems);
    void waitForCheck();

    TfrmMain &window_;
    EditorDocument &document_;
    Search &search_;

    // The problems of each entry that has some, by index.
    std::map<std::size_t, std::string> marks_;
    QThread *thread_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_;
    // Each check of the document has its number: what an older one still
    // sends is dropped.
    std::uint64_t generation_ = 0;
    bool checked_ = false;
    // Batches of rows checked by the thread, numbered as they are done
    // (under the document's lock); and for each entry typed in, the number
    // of the last batch done by the time it was checked here: an older
    // batch no longer knows its text.
    std::shared_ptr<std::atomic<std::uint64_t>> batchesDone_;
    std::unordered_map<std::size_t, std::uint64_t> typedAfter_;
    // Some English text is that of several entries: a translation typed
    // can change the findings of other rows.
    bool repeatedEnglish_ = false;
    QTimer recheck_;
    // The check of a long row's copy, numbered (a document replaced counts
    // too, so that what a check of its rows sends is dropped), and the rows
    // changed since it began, in turn.
    QThread *rowThread_ = nullptr;
    std::uint64_t rowSerial_ = 0;
    std::vector<std::size_t> rowsPending_;
};

}  // namespace halvorn
