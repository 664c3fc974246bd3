#include "Storage.h"

#include "misc.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace halvorn::storage {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// A file read until enough has room made for this much of it at first.
constexpr std::size_t kReserveAtMost = std::size_t(256) << 20;

// A descriptor closed on every way out. Closing a descriptor that was only
// read from can't lose data, so its result is not looked at; the files we
// write are closed with CloseChecked.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Closes and reports the result: on some file systems the close is where a
// failed write shows.
int CloseChecked(Fd &fd)
{
    return ::close(fd.release()) == 0 ? 0 : errno;
}

// Keeps Ctrl+C and the like from ending the program between the moment a
// file appears beside the target and the moment it is gone again; they take
// effect once it is. (Nothing can stop SIGKILL; the unnamed temporary file
// is what covers that.)
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

Outcome Fail(Status status, int error = 0)
{
    Outcome o;
    o.status = status;
    o.error = error;
    return o;
}

Outcome SystemFail(int error)
{
    return Fail(Status::SystemError, error);
}

FileIdentity IdentityFrom(const struct stat &st)
{
    FileIdentity id;
    id.known = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return id;
}

// Writes all of data, going on after short writes and interruptions.
int WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), std::min(data.size(), kChunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Reads until the end of the file, or until enough (when given) is
// satisfied. Reading a whole file, the buffer starts one byte larger than
// the expected size, so that reading up to the end needs no larger one; a
// file that grew meanwhile gets one. Reading until enough, it reads a
// megabyte and then twice as much each time, up to one byte more than the
// expected size, so that trailing bytes that are never needed are never
// read; room for the expected size (up to kReserveAtMost) is made at the
// start, so that what was read is not copied as the buffer grows.
int ReadAll(int fd, std::string &out, std::size_t sizeHint,
            const std::function<bool(std::string_view)> &enough = {})
{
    std::string data;
    // The room is only address space until written.
    if (enough) {
        data.reserve(std::min(sizeHint + 1, kReserveAtMost));
        AdviseLargePages(data.data(), data.capacity());
    }
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            std::size_t next = std::max(enough ? kChunk : sizeHint + 1, 2 * data.size());
            if (data.size() < sizeHint + 1)
                next = std::min(next, sizeHint + 1);
            data.resize(next);
        }
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        if (enough && enough(std::string_view(data.data(), got)))
            break;
    }
    data.resize(got);
    out.swap(data);
    return 0;
}

int SyncData(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int SyncFolder(int dirFd)
{
    while (::fsync(dirFd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: symbolic links are followed, also to a
// target that does not exist yet, which is then the file to create.
bool FollowLinks(const std::string &requested, std::string &path, int &error)
{
    path = requested;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            error = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target[0] != '/') {
            const std::string folder = FolderOf(path);
            target = (folder == "/" ? "" : folder) + "/" + target;
        }
        path = target;
    }
    error = ELOOP;
    return false;
}

// Takes the lock without waiting.
int Lock(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno;
    }
    return 0;
}

std::string RandomName(std::string_view prefix)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != sizeof random) {
        // Unlikely; a clock and the process id are unique enough, and the
        // exclusive create below catches a clash.
        const auto seed = static_cast<unsigned long long>(::getpid()) * 2654435761u ^
                          static_cast<unsigned long long>(::clock());
        std::memcpy(random, &seed, sizeof random);
    }
    std::string name(prefix);
    for (unsigned char c : random)
        name += kLetters[c % (sizeof kLetters - 1)];
    return name;
}

// Creates a new, empty, named file in the folder, refusing to take over any
// existing name.
int CreateNamed(int dirFd, std::string_view prefix, mode_t mode, Fd &fd, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = RandomName(prefix);
        const int f = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (f >= 0) {
            fd.reset(f);
            return 0;
        }
        if (errno != EEXIST && errno != EINTR)
            return errno;
    }
    return EEXIST;
}

// The new file being written: unnamed until it is complete where the file
// system allows, so that nothing is left of it if the program dies.
class TempFile {
public:
    explicit TempFile(int dirFd) : dirFd_(dirFd) {}
    ~TempFile() { discard(); }

    int create(mode_t mode)
    {
        // The unnamed file is given a name through /proc; without /proc (a
        // bare chroot) or without support in the file system, a named one.
        if (::access("/proc/self/fd", X_OK) == 0) {
            const int f = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (f >= 0) {
                fd_.reset(f);
                return 0;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
        return CreateNamed(dirFd_, ".qrx-", mode, fd_, name_);
    }

    int fd() const { return fd_.get(); }

    // Flushed and complete: gives it a name (when it has none) and closes it.
    int settle()
    {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            for (int attempt = 0;; ++attempt) {
                const std::string name = RandomName(".qrx-");
                if (::linkat(AT_FDCWD, self.c_str(), dirFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    name_ = name;
                    break;
                }
                if (errno != EEXIST || attempt == 100)
                    return errno;
            }
        }
        return CloseChecked(fd_);
    }

    // Takes the place of the file called name.
    int renameTo(const std::string &name)
    {
        if (::renameat(dirFd_, name_.c_str(), dirFd_, name.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

    void discard()
    {
        fd_.reset();
        if (!name_.empty())
            ::unlinkat(dirFd_, name_.c_str(), 0);
        name_.clear();
    }

private:
    int dirFd_;
    Fd fd_;
    std::string name_;
};

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

ContentWriter Whole(std::string_view data)
{
    return [data](const std::function<int(std::string_view)> &write) { return write(data); };
}

// Rewrites the open file with the content from its start.
int Rewrite(int fd, const ContentWriter &content)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return errno;
    off_t size = 0;
    if (const int e = content([fd, &size](std::string_view piece) {
            size += static_cast<off_t>(piece.size());
            return WriteAll(fd, piece);
        }))
        return e;
    while (::ftruncate(fd, size) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return SyncData(fd);
}

// Writes the new content into the file itself, which keeps its inode, and
// with it its owner, group, every hard link and anything else attached to
// it. First a backup copy of the old content reaches the disk beside it
// (NAME~, or a hidden name if that is taken), so that a crash part-way
// leaves the old content there; after a failure the old content is written
// back and the backup removed.
Outcome WriteInPlace(int dirFd, const std::string &name, Fd &target, const struct stat &st,
                     const ContentWriter &content)
{
    const int fd = target.get();
    std::string old;
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return SystemFail(errno);
    if (const int e = ReadAll(fd, old, static_cast<std::size_t>(st.st_size)))
        return SystemFail(e);

    Fd backup;
    std::string backupName = name + "~";
    int e = 0;
    if (backupName.size() <= NAME_MAX) {
        const int f = ::openat(dirFd, backupName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0600);
        if (f >= 0)
            backup.reset(f);
        else
            e = errno;
    }
    if (!backup.valid()) {
        if (e != 0 && e != EEXIST)
            return SystemFail(e);
        if ((e = CreateNamed(dirFd, ".qrx~", st.st_mode & 0600, backup, backupName)))
            return SystemFail(e);
    }
    auto dropBackup = [&] { ::unlinkat(dirFd, backupName.c_str(), 0); };
    if ((e = WriteAll(backup.get(), old)) || (e = SyncData(backup.get())) || (e = CloseChecked(backup)) ||
        (e = SyncFolder(dirFd))) {
        backup.reset();
        dropBackup();
        return SystemFail(e);
    }

    // The identity of the file as this leaves it, so that the caller does
    // not take its own rewrite for another program's.
    auto identity = [&] {
        struct stat now {};
        return target.valid() && ::fstat(fd, &now) == 0 ? IdentityFrom(now) : FileIdentity{};
    };
    if ((e = Rewrite(fd, content))) {
        Outcome o = SystemFail(e);
        if (Rewrite(fd, Whole(old)) == 0) {
            dropBackup();
            SyncFolder(dirFd);
        } else {
            o.keptBackup = backupName;
        }
        o.identity = identity();
        return o;
    }
    Outcome o;
    o.identity = identity();
    // The new content is on disk; the backup has done its work. A failure
    // from here on can't damage the file, but is still reported, as the
    // close may be the first to tell of a failed write, and a crash before
    // the folder's flush could bring back the backup beside it.
    if ((e = CloseChecked(target)) == 0) {
        dropBackup();
        e = SyncFolder(dirFd);
    } else {
        dropBackup();
    }
    if (e) {
        o.status = Status::NotDurable;
        o.error = e;
    }
    return o;
}

}  // namespace

std::string Outcome::reason() const
{
    switch (status) {
    case Status::Ok:
        return {};
    case Status::InUse:
        return "the file is in use by another program";
    case Status::NotFile:
        return error == EISDIR ? std::strerror(EISDIR) : "it is not a regular file";
    case Status::ReadOnly:
        return "the file is read-only";
    case Status::Changed:
        return "the file was changed by another program";
    case Status::NotDurable:
        return std::string("the new content is in place, but the system could not confirm that it reached the disk (") +
               std::strerror(error) + ")";
    case Status::SystemError:
        break;
    }
    std::string text = std::strerror(error);
    if (!keptBackup.empty())
        text += "; the previous content is kept in " + keptBackup;
    return text;
}

FileIdentity IdentityOf(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return IdentityFrom(st);
}

Outcome ReadTranslationFile(const std::string &path, std::string &bytes,
                            const std::function<bool(std::string_view)> &enough)
{
    // Non-blocking, so that a named pipe can't hang the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return SystemFail(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return SystemFail(errno);
    if (!S_ISREG(st.st_mode))
        return Fail(Status::NotFile, S_ISDIR(st.st_mode) ? EISDIR : 0);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    if (const int e = Lock(fd.get()))
        return e == EWOULDBLOCK ? Fail(Status::InUse, e) : SystemFail(e);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (const int e = ReadAll(fd.get(), bytes, size, enough))
        return SystemFail(e);
    Outcome o;
    if (::fstat(fd.get(), &st) == 0)
        o.identity = IdentityFrom(st);
    return o;
}

Outcome ReplaceTranslationFile(const std::string &requested, std::string_view data, const FileIdentity &expected)
{
    return ReplaceTranslationFile(requested, Whole(data), expected);
}

Outcome ReplaceTranslationFile(const std::string &requested, const ContentWriter &content, const FileIdentity &expected)
{
    std::string path;
    int e = 0;
    if (!FollowLinks(requested, path, e))
        return SystemFail(e);
    const std::string name = NameOf(path);
    if (name.empty() || name == "." || name == "..")
        return Fail(Status::NotFile, EISDIR);

    // Everything below names files relative to the folder, opened once, so
    // that a folder renamed meanwhile can't send a part elsewhere.
    Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return SystemFail(errno);

    // The file being replaced, if there is one: held under the lock until
    // the new one has taken its place.
    Fd target;
    struct stat st {};
    bool exists = false;
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        exists = true;
        // Only a file is replaced: never a device, a pipe or a folder.
        if (S_ISDIR(st.st_mode))
            return Fail(Status::NotFile, EISDIR);
        if (!S_ISREG(st.st_mode))
            return Fail(Status::NotFile);
        // A read-only file is not replaced, whoever asks.
        if ((st.st_mode & 0222) == 0 || ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(Status::ReadOnly);
        target.reset(::openat(dir.get(), name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        if (!target.valid())
            return SystemFail(errno);
        if (::fstat(target.get(), &st) != 0)
            return SystemFail(errno);
        if (!S_ISREG(st.st_mode))
            return Fail(Status::NotFile);
        if ((e = Lock(target.get())))
            return e == EWOULDBLOCK ? Fail(Status::InUse, e) : SystemFail(e);
        if (expected.known && IdentityFrom(st) != expected)
            return Fail(Status::Changed);
    } else if (errno != ENOENT) {
        return SystemFail(errno);
    }

    const mode_t mode = exists ? (st.st_mode & 0777) : NewFileMode();
    SignalsHeld held;

    // A second hard link would go on naming the old content.
    bool inPlace = exists && st.st_nlink > 1;
    TempFile temp(dir.get());
    if (!inPlace) {
        if ((e = temp.create(exists ? 0600 : mode)))
            return SystemFail(e);
        struct stat mine {};
        if (::fstat(temp.fd(), &mine) != 0)
            return SystemFail(errno);
        if (exists && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
            ::fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
            // Someone else's file (or a group we are not in): keep it theirs
            // by writing into it.
            if (errno != EPERM)
                return SystemFail(errno);
            inPlace = true;
            temp.discard();
        }
        if (!inPlace && (exists || mine.st_mode != (S_IFREG | mode)) && ::fchmod(temp.fd(), mode) != 0)
            return SystemFail(errno);
    }
    if (inPlace)
        return WriteInPlace(dir.get(), name, target, st, content);

    const int fd = temp.fd();
    if ((e = content([fd](std::string_view piece) { return WriteAll(fd, piece); })) || (e = SyncData(fd)))
        return SystemFail(e);
    struct stat written {};
    if (::fstat(temp.fd(), &written) != 0)
        return SystemFail(errno);
    if ((e = temp.settle()) || (e = temp.renameTo(name)))
        return SystemFail(e);

    Outcome o;
    o.identity = IdentityFrom(written);
    if ((e = SyncFolder(dir.get()))) {
        o.status = Status::NotDurable;
        o.error = e;
    }
    return o;
}

}  // namespace halvorn::storage
