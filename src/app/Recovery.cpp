#include "Recovery.h"

#include "CodePage.h"
#include "Reading.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace halvorn {

namespace {

// How long written changes may wait before they are flushed to the disk:
// typing is flushed about once a second, not at every key.
constexpr std::chrono::milliseconds kFlushAfter{1000};
// How long records added are gathered before the thread gets them.
constexpr int kGatherMs = 200;

}  // namespace

QString RecoveryFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/halvorn-translation-editor/recovery"));
}

JournalHeader JournalHeaderFor(const std::string &path, const storage::FileIdentity &identity)
{
    JournalHeader header;
    header.path = path;
    header.identityKnown = identity.known;
    header.device = identity.device;
    header.inode = identity.inode;
    header.size = identity.size;
    header.modifiedNs = identity.modifiedNs;
    header.codePage = CodePage::System().name();
    return header;
}

storage::FileIdentity RecordedIdentity(const JournalHeader &header)
{
    return {header.identityKnown, dev_t(header.device), ino_t(header.inode), off_t(header.size), header.modifiedNs};
}

std::string ReadJournalBytes(int fd, std::size_t limit, const std::atomic<bool> *cancelled)
{
    // From its start, whoever else reads it, in pieces of 64 KB, so that a
    // reading given up stops soon.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        st = {};
    storage::ReadRequest request;
    request.limit = limit;
    request.piece = std::size_t(1) << 16;
    request.cancelled = cancelled;
    request.at = 0;
    std::string bytes;
    storage::ReadBytes(fd, bytes, st, request);  // a failed read ends it: what was read is all there is
    return bytes;
}

JournalReading::JournalReading(int fd)
    : thread_([this, fd] {
          std::string bytes = ReadJournalBytes(fd, ~std::size_t(0), &cancelled_);
          if (!cancelled_.load(std::memory_order_relaxed))
              contents_ = ReadJournal(std::move(bytes));
      })
{
}

JournalReading::JournalReading(JournalContents contents) : contents_(std::move(contents)) {}

JournalReading::~JournalReading()
{
    cancelled_ = true;
    if (thread_.joinable())
        thread_.join();
}

JournalContents JournalReading::take()
{
    if (thread_.joinable())
        thread_.join();
    return contents_ ? std::move(*contents_) : JournalContents{};
}

RecoveryJournal::RecoveryJournal(const QString &folder, QObject *parent) : QObject(parent), folder_(folder)
{
    handOverTimer_.setSingleShot(true);
    handOverTimer_.setInterval(kGatherMs);
    connect(&handOverTimer_, &QTimer::timeout, this, &RecoveryJournal::handOver);
    if (enabled())
        thread_ = std::thread([this] { run(); });
}

RecoveryJournal::~RecoveryJournal()
{
    if (!thread_.joinable())
        return;
    handOver();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RecoveryJournal::rewrite(std::string content)
{
    if (!enabled())
        return;
    clearGathered();  // the whole holds them
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A rewrite holds everything: what waits before it need not be
        // written (a discard or an adoption still must be).
        while (!jobs_.empty() && jobs_.back().kind == Job::Append) {
            jobs_.pop_back();
            ++performed_;
        }
        jobs_.push_back({Job::Rewrite, std::move(content), {}});
        ++handed_;
    }
    wake_.notify_all();
}

void RecoveryJournal::append(std::uint64_t key, std::string record, bool whole)
{
    if (!enabled())
        return;
    constexpr std::size_t kNone = ~std::size_t(0);
    const auto newest = newest_.try_emplace(key, kNone).first;
    std::size_t previous = newest->second;
    if (whole) {
        for (std::size_t i = previous; i != kNone; i = gathered_[i].previous) {
            gatheredBytes_ -= gathered_[i].record.size();
            std::string().swap(gathered_[i].record);
        }
        previous = kNone;
    }
    gatheredBytes_ += record.size();
    newest->second = gathered_.size();
    gathered_.push_back({std::move(record), previous});
    if (!handOverTimer_.isActive())
        handOverTimer_.start();
}

void RecoveryJournal::clearGathered()
{
    handOverTimer_.stop();
    gathered_.clear();
    newest_.clear();
    gatheredBytes_ = 0;
}

void RecoveryJournal::handOver()
{
    handOverTimer_.stop();
    if (gathered_.empty())
        return;
    std::string records;
    records.reserve(gatheredBytes_);
    for (const Gathered &g : gathered_)
        records += g.record;
    clearGathered();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({Job::Append, std::move(records), {}});
        ++handed_;
    }
    wake_.notify_all();
}

void RecoveryJournal::discard()
{
    if (!enabled())
        return;
    clearGathered();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        while (!jobs_.empty() && (jobs_.back().kind == Job::Append || jobs_.back().kind == Job::Rewrite)) {
            jobs_.pop_back();
            ++performed_;
        }
        jobs_.push_back({Job::Discard, {}, {}});
        ++handed_;
    }
    wake_.notify_all();
}

void RecoveryJournal::adopt(storage::LeftFile file, bool asWritten)
{
    if (!enabled())
        return;
    handOver();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({Job::Adopt, {}, std::move(file), asWritten});
        ++handed_;
    }
    wake_.notify_all();
}

bool RecoveryJournal::flush(std::chrono::milliseconds within)
{
    if (!enabled())
        return true;
    handOver();
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t target = handed_;
    flushWanted_ = true;
    wake_.notify_all();
    return done_.wait_for(lock, within, [&] { return finished_ >= target; });
}

void RecoveryJournal::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Flushed a second after the first write that is not yet (changes
        // that keep coming don't hold it back), or at once when asked or
        // ending, once nothing waits to be written.
        const bool due = unflushed_ && std::chrono::steady_clock::now() >= writtenSince_ + kFlushAfter;
        if (!due && !jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            perform(job);
            lock.lock();
            ++performed_;
            continue;
        }
        if (unflushed_) {
            if (!due && !flushWanted_ && !stop_ &&
                wake_.wait_until(lock, writtenSince_ + kFlushAfter,
                                 [&] { return !jobs_.empty() || stop_ || flushWanted_; }))
                continue;
            lock.unlock();
            if (const int e = storage::FlushData(file_.get())) {
                broken_ = true;  // what reached the disk is unknown: written whole next time
                fail(e);
            }
            unflushed_ = false;
            lock.lock();
            continue;
        }
        finished_ = performed_;
        flushWanted_ = false;
        done_.notify_all();
        if (stop_)
            break;
        wake_.wait(lock, [&] { return !jobs_.empty() || stop_ || flushWanted_; });
    }
}

int RecoveryJournal::openFolder()
{
    if (dir_.valid())
        return 0;
    return storage::OpenPrivateFolder(QFile::encodeName(folder_).toStdString(), dir_);
}

void RecoveryJournal::perform(Job &job)
{
    switch (job.kind) {
    case Job::Append:
        // After a failure, what is in the file can't be added to; the next
        // rewrite puts everything back.
        if (broken_ || !file_.valid())
            return;
        if (const int e = storage::AppendAll(file_.get(), job.data)) {
            broken_ = true;
            fail(e);
            return;
        }
        if (!unflushed_)
            writtenSince_ = std::chrono::steady_clock::now();
        unflushed_ = true;
        return;
    case Job::Rewrite: {
        if (const int e = openFolder()) {
            failFolder(e);
            return;
        }
        if (file_.valid()) {
            storage::Fd replaced;
            const int e = storage::ReplacePrivateFile(dir_.get(), name_, job.data, replaced);
            if (replaced.valid()) {
                file_ = std::move(replaced);
                broken_ = false;
                unflushed_ = false;
            }
            if (e)
                fail(e);
            else
                succeeded();
            return;
        }
        // Named only once written, flushed and held: nothing half written
        // is ever to be found.
        storage::Fd created;
        std::string name;
        if (const int e = storage::CreatePrivateFile(dir_.get(), kJournalSuffix, job.data, created, name)) {
            fail(e);
            return;
        }
        file_ = std::move(created);
        name_ = std::move(name);
        broken_ = false;
        unflushed_ = false;
        succeeded();
        return;
    }
    case Job::Discard:
        if (file_.valid()) {
            // A file that can't be removed is emptied, so that it is not
            // taken for changes to restore.
            if (storage::RemovePrivateFile(dir_.get(), name_) != 0 && ::ftruncate(file_.get(), 0) == 0)
                storage::FlushData(file_.get());
            file_.reset();
        }
        name_.clear();
        broken_ = false;
        unflushed_ = false;
        return;
    case Job::Adopt:
        if (const int e = openFolder()) {
            failFolder(e);
            return;
        }
        file_ = std::move(job.file.fd);
        name_ = std::move(job.file.name);
        unflushed_ = false;
        // Its content stands: what follows is added at its end. Otherwise
        // nothing is added until it is rewritten.
        broken_ = !job.asWritten;
        if (job.asWritten && ::lseek(file_.get(), 0, SEEK_END) < 0) {
            broken_ = true;
            fail(errno);  // the window writes it whole at the next change
        }
        return;
    }
}

void RecoveryJournal::succeeded()
{
    if (std::exchange(failedSince_, false))
        emit recovered();
}

void RecoveryJournal::fail(int error)
{
    failedSince_ = true;
    emit failed(QString::fromLocal8Bit(std::strerror(error)));
}

void RecoveryJournal::failFolder(int error)
{
    failedSince_ = true;
    emit failed(QStringLiteral("the folder %1 can't be used (%2)").arg(folder_, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace halvorn
