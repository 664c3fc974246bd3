#include "FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvorn {

namespace {

qint64 g_writeLimit = -1;
constexpr qint64 kChunk = 1 << 20;

// An open descriptor with an exclusive advisory lock, released on close.
class LockedFd {
public:
    LockedFd(const QString &path, int flags)
    {
        // Non-blocking, so that a named pipe can't hang the open.
        fd_ = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            errno_ = errno;
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            errno_ = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            errno_ = errno == EWOULDBLOCK ? EBUSY : errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LockedFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockedFd(const LockedFd &) = delete;
    LockedFd &operator=(const LockedFd &) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return errno_; }

private:
    int fd_ = -1;
    int errno_ = 0;
};

QString reason(int err)
{
    if (err == EBUSY)
        return QStringLiteral("the file is in use by another program");
    if (err == ENOTSUP)
        return QStringLiteral("it is not a regular file");
    return QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

void SetWriteLimitForTesting(qint64 bytes)
{
    g_writeLimit = bytes;
}

FileResult ReadWholeFile(const QString &path, std::string &bytes)
{
    const FileResult cannotOpen{false, QStringLiteral("Cannot open file %1").arg(path)};
    LockedFd file(path, O_RDONLY);
    if (!file.ok())
        return cannotOpen;
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0)
        return cannotOpen;

    // One byte more than the file holds, so that reading up to its end
    // needs no larger buffer; a file that grew meanwhile gets one.
    std::string data;
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = ::read(file.fd(), data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return cannotOpen;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    bytes.swap(data);
    return {true, {}};
}

FileResult WriteWholeFile(const QString &path, std::string_view bytes)
{
    auto cannotCreate = [&path](const QString &why) {
        return FileResult{false, QStringLiteral("Cannot create file %1: %2").arg(path, why)};
    };

    // Through a symbolic link the file it points to is replaced, and the
    // link stays as it is.
    const QFileInfo info(path);
    QString target = path;
    if (info.isSymLink())
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();

    // Hold the lock on the file being replaced (when there is one) until the
    // new one has taken its place.
    std::unique_ptr<LockedFd> lock;
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        // Only a file is replaced: never a device, a pipe or a folder.
        if (S_ISDIR(st.st_mode))
            return cannotCreate(reason(EISDIR));
        if (!S_ISREG(st.st_mode))
            return cannotCreate(QStringLiteral("it is not a regular file"));
        // A read-only file is not replaced, whoever asks.
        if ((st.st_mode & 0222) == 0 || ::access(QFile::encodeName(target).constData(), W_OK) != 0)
            return cannotCreate(QStringLiteral("the file is read-only"));
        lock = std::make_unique<LockedFd>(target, O_RDONLY);
        if (!lock->ok())
            return cannotCreate(reason(lock->error()));
    }

    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    // Unbuffered, so that each write reports what reached the file system:
    // a buffered write that later fails part-way can go unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return cannotCreate(file.errorString());

    qint64 written = 0;
    const qint64 total = static_cast<qint64>(bytes.size());
    while (written < total) {
        qint64 n = std::min(kChunk, total - written);
        if (g_writeLimit >= 0 && written + n > g_writeLimit) {
            n = g_writeLimit - written;
            if (n > 0)
                file.write(bytes.data() + written, n);
            file.cancelWriting();
            return cannotCreate(reason(ENOSPC));
        }
        // A short write is followed by one more, which names the reason.
        const qint64 done = file.write(bytes.data() + written, n);
        if (done <= 0) {
            const QString why = file.errorString();
            file.cancelWriting();
            return cannotCreate(why);
        }
        written += done;
    }
    if (!file.commit())
        return cannotCreate(file.errorString());
    return {true, {}};
}

}  // namespace halvorn
