#pragma once

// The window's recovery journal: the file in which it keeps its unsaved
// changes while it has any, so that they can be put back if the editor dies
// before they are saved. The window hands it bytes (the journal's format is
// in Journal.h); a thread of its own writes them, and flushes them to the
// disk within a second, so that the window never waits for the disk.
// Records added while typing are gathered for a fifth of a second and
// handed over together, so that a keystroke does not wake the thread.

#include "Journal.h"
#include "PrivateFiles.h"
#include "Storage.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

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
    // Records added at the end.
    void append(std::string records);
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

private:
    struct Job {
        enum Kind { Append, Rewrite, Discard, Adopt } kind;
        std::string data;
        storage::LeftFile file;
        bool asWritten = false;  // Adopt: the file's content stands
    };
    void run();
    void handOver();
    void perform(Job &job);
    void fail(int error);
    void failFolder(int error);
    int openFolder();

    const QString folder_;
    // The window's thread's own: records not yet handed over, and when.
    std::string gathered_;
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
    bool unflushed_ = false;
    std::chrono::steady_clock::time_point writtenSince_;
};

}  // namespace halvorn
