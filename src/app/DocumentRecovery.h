#pragma once

// Keeping the document's unsaved changes for recovery: the journal
// (Recovery.h) written from the document's signals as the user edits, sorts,
// saves or gives the changes up, and rewritten whole after a failure; and,
// at start, the offer of the changes that editors which are gone left
// unsaved, and their restoring into this window.

#include "ChangedEntries.h"
#include "EditorDocument.h"
#include "Journal.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvorn {

namespace storage {
struct LeftFile;
}
class FileCommands;
class JournalReading;
class RecoveryJournal;
class TfrmMain;

class DocumentRecovery : public QObject {
    Q_OBJECT
public:
    DocumentRecovery(TfrmMain &window, EditorDocument &document, FileCommands &files);
    ~DocumentRecovery() override;

    // The journal goes into folder (empty: none is kept).
    void setFolder(const QString &folder);
    RecoveryJournal *journal() const { return journal_.get(); }
    // Whatever the journal was handed reaches the disk; no journal is kept
    // after this.
    void close();
    // The changes need no keeping: saved, or given up.
    void forgetChanges();
    // True when a journal left behind was restored here.
    bool offer();

private:
    void translationChanging(std::size_t entry, std::string_view text);
    void journalEntry(std::size_t entry);
    void journalField(EditorDocument::Field field);
    void addJournalRecord(std::uint64_t key, std::string record, bool whole);
    JournalHeader journalHeader() const;
    void writeJournalWhole();
    void takeChangesByEnglish();
    void rebaseJournal();
    void journalFailed(const QString &reason);
    void restoreJournal(storage::LeftFile &file, const JournalHeader &header, JournalReading &reading);
    // Puts a damaged journal of the recovery folder aside (NAME.damaged),
    // moved or as a copy; its path, or empty when it could not be.
    QString keepAside(const std::string &name, bool copy);

    TfrmMain &window_;
    EditorDocument &document_;
    FileCommands &files_;

    std::unique_ptr<RecoveryJournal> journal_;
    // The entries changed since the file was opened or saved, moved with
    // the entries when they are sorted.
    ChangedEntries changed_;
    // While the entries are sorted: the changed ones by the address of
    // their English text, which moves with them.
    std::vector<std::pair<const char *, std::size_t>> moving_;
    // The change of a long text about to be made, as the journal takes it.
    std::optional<TextSplice> splice_;
    bool languageChanged_ = false;
    bool authorChanged_ = false;
    std::size_t journalSize_ = 0;   // bytes in the journal
    std::size_t journalNeeds_ = 0;  // bytes the entries' records take at least
    bool journalWhole_ = false;     // false: the next change writes it whole
    bool journalWarned_ = false;    // the user was told it can't be written
    bool restoring_ = false;        // a journal's changes are being put back
    // After a failure, the journal is written whole again once this runs
    // out; the pause doubles while it keeps failing.
    QTimer journalRetry_;
    static constexpr std::chrono::milliseconds kFirstJournalPause{1000};
    static constexpr std::chrono::milliseconds kLastJournalPause{60000};
    std::chrono::milliseconds journalPause_ = kFirstJournalPause;
};

}  // namespace halvorn
