#pragma once

// The window's recovery journal: the file in which it keeps its unsaved
// changes while it has any, so that they can be put back if the editor dies
// before they are saved. The window hands it bytes (the journal's format is
// in Journal.h); a thread of its own writes them, and flushes them to the
// disk within a second, so that the window never waits for the disk.
// Records added while typing are gathered for a fifth of a second and
// handed over together, so that a keystroke does not wake the thread; of
// the records gathered for one entry, only those since its latest whole
// record are handed over.

#include "Journal.h"
#include "PrivateFiles.h"
#include "Storage.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <optional>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace halvorn {

// Where the journals are kept: $XDG_STATE_HOME/halvorn-translation-editor/
// recovery, or ~/.local/state/... when that is not set (or not absolute).
QString RecoveryFolder();

// The header of a journal of changes to the file at path (empty for a new
// translation), as identity last knew it, in the system's code page.
JournalHeader JournalHeaderFor(const std::string &path, const storage::FileIdentity &identity);
// The identity a journal's header recorded for its file.
storage::FileIdentity RecordedIdentity(const JournalHeader &header);

// The ending of a journal's file name.
inline constexpr char kJournalSuffix[] = ".journal";

// The first limit bytes of a journal, or all of it; what was read by then
// once *cancelled is set.
std::string ReadJournalBytes(int fd, std::size_t limit = ~std::size_t(0),
                             const std::atomic<bool> *cancelled = nullptr);

// A journal left behind, read whole on a thread of its own while the window
// asks what to do with it. Given up (not taken), the thread stops at its
// next piece, so that no answer but Yes waits for the reading.
class JournalReading {
public:
    // Reads the file fd is open on, which must stay open while this lives.
    explicit JournalReading(int fd);
    // What was read before.
    explicit JournalReading(JournalContents contents);
    ~JournalReading();
    JournalReading(const JournalReading &) = delete;
    JournalReading &operator=(const JournalReading &) = delete;
    // Waits for the reading to end.
    JournalContents take();

private:
    std::atomic<bool> cancelled_{false};
    std::optional<JournalContents> contents_;  // the thread's, until joined
    std::thread thread_;
};

class RecoveryJournal : public QObject {
    Q_OBJECT
public:
    // folder: where the journal goes; empty for none (nothing is kept).
    explicit RecoveryJournal(const QString &folder, QObject *parent = nullptr);
    // Whatever was handed over is written and flushed first; the file stays
    // (the window is going away without its changes being saved or given up).
    ~RecoveryJournal() override;

    bool enabled() const { return !folder_.isEmpty(); }
    QString folder() const { return folder_; }
    // The journal becomes content, whole (a new file the first time).
    void rewrite(std::string content);
    // Whose a record is: an entry's position, or one of these.
    static constexpr std::uint64_t kLanguage = ~std::uint64_t(0);
    static constexpr std::uint64_t kAuthor = ~std::uint64_t(1);
    // A record added at the end. A whole one (not a splice) makes those of
    // the same key gathered before it needless.
    void append(std::uint64_t key, std::string record, bool whole);
    // The journal is removed: its changes were saved or given up.
    void discard();
    // Takes over a journal left by an editor that is gone. Kept as it is
    // (asWritten), records are appended at its end; otherwise a rewrite()
    // should follow, which replaces its content.
    void adopt(storage::LeftFile file, bool asWritten);
    // Waits until everything handed over is written and flushed, for at
    // most the given time; whether it was.
    bool flush(std::chrono::milliseconds within);

signals:
    // The journal could not be written: a reason in plain words. Sent from
    // the writing thread, received in the window's.
    void failed(const QString &reason);
    // A rewrite succeeded after a failure: the journal holds what it was
    // given again.
    void recovered();

private:
    struct Job {
        enum Kind { Append, Rewrite, Discard, Adopt } kind;
        std::string data;
        storage::LeftFile file;
        bool asWritten = false;  // Adopt: the file's content stands
    };
    void run();
    void handOver();
    void clearGathered();
    void perform(Job &job);
    void fail(int error);
    void succeeded();
    void failFolder(int error);
    int openFolder();

    const QString folder_;
    // The window's thread's own: records not yet handed over, and when.
    // Each record knows the one gathered before it of the same key, so
    // that a whole record can drop them (each once).
    struct Gathered {
        std::string record;  // empty: dropped
        std::size_t previous;
    };
    std::vector<Gathered> gathered_;
    std::unordered_map<std::uint64_t, std::size_t> newest_;
    std::size_t gatheredBytes_ = 0;
    QTimer handOverTimer_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    bool flushWanted_ = false;
    std::uint64_t handed_ = 0;     // jobs handed over
    std::uint64_t performed_ = 0;  // jobs done (or made needless by a later one)
    std::uint64_t finished_ = 0;   // jobs done and flushed
    std::thread thread_;

    // The writing thread's own.
    storage::Fd dir_;
    storage::Fd file_;
    std::string name_;
    bool broken_ = false;  // a write failed: appends wait for a rewrite
    bool failedSince_ = false;  // a failure was told, no rewrite succeeded since
    bool unflushed_ = false;
    std::chrono::steady_clock::time_point writtenSince_;
};

}  // namespace halvorn
