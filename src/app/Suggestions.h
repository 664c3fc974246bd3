#pragma once

// Suggestions for the row being worked on, from the translation memory of the
// document's language and from the document's other rows: the best one shown
// greyed in the empty translation box, Ctrl+1 ... Ctrl+5 and the Edit >
// Suggestions submenu (and the top of the box's context menu) to take one as
// typing would, Edit > Fill from Translation Memory for every empty
// translation with a 100 % suggestion, and the memory learning each file
// saved. The memory is only ever used on the MemoryWorker's thread; a memory
// that can't be used is told once per run in a notice, and nothing else
// changes.

#include "MemoryWorker.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QTimer;
class QMenu;

namespace halvorn {

class EditorDocument;
class TfrmMain;

class Suggestions : public QObject {
    Q_OBJECT
public:
    Suggestions(TfrmMain &window, EditorDocument &document);
    ~Suggestions() override;

    // The Suggestions submenu and Fill from Translation Memory, at the end
    // of the Edit menu.
    void createMenu();
    // Follows the rows shown, the boxes and the document; the controls must exist.
    void connectControls();

    // Puts suggestion index (from 0) into the translation box as typing would.
    void take(std::size_t index);
    void fillFromMemory();

    // The suggestions for the row shown, best first; empty until they came.
    const std::vector<FoundSuggestion> &current() const { return current_; }
    // The worker, for the benchmarks; null until first needed.
    MemoryWorker *worker() const { return worker_.get(); }

    // A row is about to be shown in the boxes: its suggestions are looked up.
    void rowShowing(int row);

signals:
    // The suggestions for the row shown came (perhaps none).
    void arrived();
    // The worker's answer to a fill came.
    void fillArrived();

private:
    MemoryWorker &ensureWorker();
    // The 100 % suggestions for the empty entries, looked up on the worker
    // with a progress window past a moment; none when cancelled.
    std::vector<DocumentText> waitForFill(std::vector<DocumentText> empty, std::size_t total);
    void lookUp();
    void suggested(std::uint64_t ticket, std::vector<FoundSuggestion> found);
    void showBest();
    void updateMenu();
    void contextMenu(QMenu *menu);
    void failed(const QString &reason);
    // Hands the worker the entry edited last, if any, and starts handing it
    // the document when it was replaced or reordered.
    void sendChanges();
    // Hands the worker the next part of the document (all of it: until done).
    void copyPart();
    void copyRest();
    void learnSaved();
    static QString itemText(const FoundSuggestion &s);

    TfrmMain &window_;
    EditorDocument &document_;
    std::unique_ptr<MemoryWorker> worker_;

    std::uint64_t ticket_ = 0;  // of the newest look-up
    int row_ = 0;               // the row the suggestions are for
    std::vector<FoundSuggestion> current_;
    bool documentStale_ = true;                // the worker's copy of the entries must be made anew
    // The worker has been handed the entries before this one; the rest go
    // in parts, one at each tick of copyTimer_, so that the window's thread
    // never copies a large document at once.
    std::size_t copiedUpTo_ = 0;
    QTimer *copyTimer_ = nullptr;
    std::optional<std::size_t> editedEntry_;  // edited since the worker was last told
    bool toldFailure_ = false;
    std::uint64_t fillTicket_ = 0;
    std::optional<std::vector<DocumentText>> fillResult_;

    QMenu *menu_ = nullptr;
    QAction *none_ = nullptr;
    std::vector<QAction *> items_;
};

}  // namespace halvorn
