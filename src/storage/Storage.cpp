#include "Storage.h"

#include "Attributes.h"
#include "Descriptor.h"
#include "Location.h"
#include "Outcomes.h"
#include "PrivateFiles.h"
#include "Reading.h"
#include "Signals.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace halvorn::storage {

Outcome Fail(Status status, int error)
{
    Outcome o;
    o.status = status;
    o.error = error;
    return o;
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

namespace {

constexpr std::size_t kChunk = 1 << 20;

Outcome SystemFail(int error)
{
    return Fail(Status::SystemError, error);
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

}  // namespace

std::string RandomFileName(std::string_view prefix)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomLetters] = {};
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

int Lock(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno;
    }
    return 0;
}

int CreateNamed(int dirFd, std::string_view prefix, mode_t mode, Fd &fd, std::string &name, std::string_view suffix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = RandomFileName(prefix);
        name += suffix;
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

namespace {

// The prefix of a new file's name while it has one of its own.
constexpr std::string_view kNewFilePrefix = ".qrx-";

// Whether name is one that RandomFileName(kNewFilePrefix) makes.
bool IsNewFileName(std::string_view name)
{
    if (name.size() != kNewFilePrefix.size() + kRandomLetters || name.substr(0, kNewFilePrefix.size()) != kNewFilePrefix)
        return false;
    return std::all_of(name.begin() + kNewFilePrefix.size(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The new file being written: unnamed until it is complete where the file
// system allows, so that nothing is left of it if the program dies, and
// locked from the start, so that a save under way is never taken for one
// that died.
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
                lockError_ = Lock(f);
                return 0;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return errno;
        }
        if (const int e = CreateNamed(dirFd_, kNewFilePrefix, mode, fd_, name_))
            return e;
        lockError_ = Lock(fd_.get());
        return 0;
    }

    int fd() const { return fd_.get(); }
    // 0, or why the file system would not lock it.
    int lockError() const { return lockError_; }

    // Marks it as the new content of the file called target. A file system
    // that keeps no such mark, or a policy that refuses it, is no failure:
    // a copy left unmarked is only never removed. Nor is one that could not
    // be locked ever marked, as a later save could not tell it from one
    // under way.
    int mark(const std::string &target)
    {
        if (lockError_)
            return 0;
        if (::fsetxattr(fd_.get(), kSaveMark, target.data(), target.size(), 0) == 0) {
            marked_ = true;
            return 0;
        }
        return errno == ENOTSUP || errno == EPERM || errno == EACCES ? 0 : errno;
    }

    // What its last close would check, checked now (a network file system
    // flushes there, and tells of a write that failed): a second descriptor
    // is closed, and this one stays open, and the file locked, until the
    // file has its place.
    int flush()
    {
        Fd second(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        if (!second.valid())
            return errno;
        return CloseChecked(second);
    }

    // Takes the place of the file called name. Unnamed, it is given a name
    // of its own first: only the rename comes after.
    int place(const std::string &name)
    {
        if (name_.empty()) {
            for (int attempt = 0;; ++attempt) {
                const std::string own = RandomFileName(kNewFilePrefix);
                const int e = link(own);
                if (e == 0) {
                    name_ = own;
                    break;
                }
                if (e != EEXIST || attempt == 100)
                    return e;
            }
        }
        if (::renameat(dirFd_, name_.c_str(), dirFd_, name.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

    // Takes the name only where it is free: EEXIST where it is not. An
    // unnamed file is linked to it, which never replaces anything; a named
    // one is renamed without replacing, or, where the file system can't
    // promise that, linked and its own name removed. On a file system with
    // neither, strictly fails; otherwise it is renamed, as the name was seen
    // free just before and a rename never follows a link put there.
    int placeNew(const std::string &name, bool strictly)
    {
        if (name_.empty())
            return link(name);
        if (::renameat2(dirFd_, name_.c_str(), dirFd_, name.c_str(), RENAME_NOREPLACE) == 0) {
            name_.clear();
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        if (::linkat(dirFd_, name_.c_str(), dirFd_, name.c_str(), 0) == 0) {
            if (::unlinkat(dirFd_, name_.c_str(), 0) != 0) {
                const int e = errno;
                ::unlinkat(dirFd_, name.c_str(), 0);
                return e;
            }
            name_.clear();
            return 0;
        }
        if (strictly || errno == EEXIST)
            return errno;
        if (::renameat(dirFd_, name_.c_str(), dirFd_, name.c_str()) != 0)
            return errno;
        name_.clear();
        return 0;
    }

    // In its place: the mark comes off (where it stays, on a failure, it
    // misleads nobody: the name is not a new file's, and no save carries it
    // over), and the descriptor, still locked, is the caller's.
    Fd settle()
    {
        if (marked_)
            ::fremovexattr(fd_.get(), kSaveMark);
        name_.clear();
        return std::move(fd_);
    }

    // Its name goes before its lock.
    void discard()
    {
        if (!name_.empty())
            ::unlinkat(dirFd_, name_.c_str(), 0);
        name_.clear();
        fd_.reset();
    }

private:
    int link(const std::string &name)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        return ::linkat(AT_FDCWD, self.c_str(), dirFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }

    int dirFd_;
    Fd fd_;
    std::string name_;
    int lockError_ = 0;
    bool marked_ = false;
};

// Removes what saves of the file called name left beside it when they were
// killed between naming their new file and giving it its place: a complete
// copy, under a name RandomFileName(kNewFilePrefix) makes. A file goes only
// when every sign says it is such a copy: a regular file with one link, of
// this user or of the file's owner, carrying the mark of a save of this very
// file, whose lock is free (a save under way holds its new file's). Anything
// else is left alone.
void RemoveLeftCopies(int dirFd, const std::string &name, uid_t owner)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::string mark;
    while (const dirent *entry = ::readdir(dir)) {
        if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) || !IsNewFileName(entry->d_name))
            continue;
        auto same = [](const struct stat &a, const struct stat &b) {
            return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        };
        struct stat seen {}, held {}, still {};
        if (::fstatat(dirFd, entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
            seen.st_nlink != 1 || (seen.st_uid != ::geteuid() && seen.st_uid != owner))
            continue;
        Fd copy(::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!copy.valid() || ::fstat(copy.get(), &held) != 0 || !same(seen, held))
            continue;
        mark.resize(name.size() + 1);
        const ssize_t n = ::fgetxattr(copy.get(), kSaveMark, mark.data(), mark.size());
        if (n != static_cast<ssize_t>(name.size()) || mark.compare(0, name.size(), name) != 0 || Lock(copy.get()) != 0)
            continue;
        if (::fstatat(dirFd, entry->d_name, &still, AT_SYMLINK_NOFOLLOW) == 0 && same(still, held))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Returned by OpenFound for a file that this process may not write.
constexpr int kNotWritable = -2;

// Opens the file found as name in dir (found is its status) for reading and
// writing. Returns 0, kPathChanged where the name no longer names that file
// (another file or a link was put in its place), kNotWritable, or the errno
// of a call that failed. Whether it may be written is asked of that very
// file, through a descriptor that holds it, never of what the name leads to
// by then: a link swapped in meanwhile, which the system might refuse to
// follow, never makes a writable file read-only.
int OpenFound(int dir, const std::string &name, const struct stat &found, Fd &target)
{
    Fd held(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!held.valid())
        return errno == ENOENT ? kPathChanged : errno;
    struct stat now {};
    if (::fstat(held.get(), &now) != 0)
        return errno;
    if (now.st_dev != found.st_dev || now.st_ino != found.st_ino)
        return kPathChanged;
    const auto refused = [](int error) { return error == EACCES || error == EROFS || error == EPERM; };
    const std::string self = "/proc/self/fd/" + std::to_string(held.get());
    if (::faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) == 0) {
        target.reset(::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        return target.valid() ? 0 : errno;
    }
    if (errno != ENOENT)
        return refused(errno) ? kNotWritable : errno;
    // Without /proc (a bare chroot), by the name, which was the file's just
    // now; neither call follows a link put there since.
    if (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        return refused(errno) ? kNotWritable : errno;
    target.reset(::openat(dir, name.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
    if (!target.valid())
        return errno == ELOOP ? kPathChanged : errno;
    return 0;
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
    if (const int e = ReadBytes(fd, old, st))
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
    // A backup that can't be removed is named in the outcome, so that
    // nobody takes it for the file's content later.
    auto dropBackup = [&](Outcome &o) {
        if (::unlinkat(dirFd, backupName.c_str(), 0) != 0 && errno != ENOENT) {
            o.leftBackup = backupName;
            o.leftBackupError = errno;
            return false;
        }
        return true;
    };
    if ((e = WriteAll(backup.get(), old)) || (e = SyncData(backup.get())) || (e = CloseChecked(backup)) ||
        (e = SyncFolder(dirFd))) {
        backup.reset();
        Outcome o = SystemFail(e);
        dropBackup(o);
        return o;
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
            if (dropBackup(o))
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
    e = CloseChecked(target);
    if (!dropBackup(o)) {
        o.status = Status::BackupLeft;
        o.error = o.leftBackupError;
        return o;
    }
    if (e == 0)
        e = SyncFolder(dirFd);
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
    case Status::BackupLeft:
        return "the new content is in place, but " + leftBackup +
               ", the copy of the previous content made for the save, could not be removed (" +
               std::strerror(error) + "); it is out of date";
    case Status::LinkRefused:
        return std::string("the system refused to follow the symbolic link (") + std::strerror(error) +
               "); nothing was written";
    case Status::SystemError:
        break;
    }
    std::string text = std::strerror(error);
    if (!keptBackup.empty())
        text += "; the previous content is kept in " + keptBackup;
    else if (!leftBackup.empty())
        text += "; " + leftBackup + ", a copy made for the save, could not be removed (" +
                std::strerror(leftBackupError) + ")";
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
    ReadRequest request;
    request.enough = enough;
    if (const int e = ReadBytes(fd.get(), bytes, st, request))
        return SystemFail(e);
    // The identity is what a later save compares with: without it, another
    // program's changes could be overwritten unnoticed.
    if (::fstat(fd.get(), &st) != 0)
        return SystemFail(errno);
    Outcome o;
    o.identity = IdentityFrom(st);
    return o;
}

Outcome ReplaceTranslationFile(const std::string &requested, std::string_view data, const FileIdentity &expected)
{
    return ReplaceTranslationFile(requested, Whole(data), expected);
}

Outcome ReplaceTranslationFile(const std::string &requested, const ContentWriter &content, const FileIdentity &expected)
{
    // Everything below names files relative to the folder that really holds
    // the file, found through the kernel, so that neither a folder renamed
    // meanwhile nor a link can send a part elsewhere.
    Location where;
    if (const int e = Locate(requested, where)) {
        if (e == kPathChanged)
            return Fail(Status::Changed);
        return Fail(where.linkRefused ? Status::LinkRefused : e == EISDIR ? Status::NotFile : Status::SystemError, e);
    }
    const int dir = where.folder.get();
    const std::string &name = where.name;

    // The file being replaced, if there is one: held under the lock until
    // the new one has taken its place.
    Fd target;
    struct stat st = where.st;
    int e = 0;
    if (where.exists) {
        // Only a file is replaced: never a device, a pipe or a folder.
        if (S_ISDIR(st.st_mode))
            return Fail(Status::NotFile, EISDIR);
        if (!S_ISREG(st.st_mode))
            return Fail(Status::NotFile);
        // A read-only file is not replaced, whoever asks.
        if ((st.st_mode & 0222) == 0)
            return Fail(Status::ReadOnly);
        if ((e = OpenFound(dir, name, st, target)))
            return e == kPathChanged ? Fail(Status::Changed) : e == kNotWritable ? Fail(Status::ReadOnly) : SystemFail(e);
        struct stat opened {};
        if (::fstat(target.get(), &opened) != 0)
            return SystemFail(errno);
        if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
            return Fail(Status::Changed);
        st = opened;
        if (!S_ISREG(st.st_mode))
            return Fail(Status::NotFile);
        if ((e = Lock(target.get())))
            return e == EWOULDBLOCK ? Fail(Status::InUse, e) : SystemFail(e);
        if (expected.known && IdentityFrom(st) != expected)
            return Fail(Status::Changed);
    }

    const mode_t mode = where.exists ? (st.st_mode & 0777) : NewFileMode();
    RemoveLeftCopies(dir, name, where.exists ? st.st_uid : ::geteuid());
    SignalsHeld held;

    // A second hard link would go on naming the old content.
    bool inPlace = where.exists && st.st_nlink > 1;
    TempFile temp(dir);
    if (!inPlace) {
        if ((e = temp.create(where.exists ? 0600 : mode)))
            return SystemFail(e);
        struct stat mine {};
        if (::fstat(temp.fd(), &mine) != 0)
            return SystemFail(errno);
        if (where.exists && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
            ::fchown(temp.fd(), st.st_uid, st.st_gid) != 0) {
            // Someone else's file (or a group we are not in): keep it theirs
            // by writing into it.
            if (errno != EPERM)
                return SystemFail(errno);
            inPlace = true;
        }
        // Its extended attributes and ACL go with it; where the system lets
        // us read but not set one, writing into the file keeps it.
        if (!inPlace && where.exists && CopyAttributes(target.get(), temp.fd()) != 0)
            inPlace = true;
        if (!inPlace && (e = temp.mark(name)))
            return SystemFail(e);
        // The mode last: with an ACL, its group bits are the ACL's mask,
        // which setting the ACL has already given the new file.
        if (!inPlace && (where.exists || mine.st_mode != (S_IFREG | mode)) && ::fchmod(temp.fd(), mode) != 0)
            return SystemFail(errno);
        if (inPlace)
            temp.discard();
    }
    if (inPlace)
        return WriteInPlace(dir, name, target, st, content);

    const int fd = temp.fd();
    if ((e = content([fd](std::string_view piece) { return WriteAll(fd, piece); })) || (e = SyncData(fd)))
        return SystemFail(e);
    struct stat written {};
    if (::fstat(temp.fd(), &written) != 0)
        return SystemFail(errno);
    if ((e = temp.flush()))
        return SystemFail(e);
    // The name must still be the file that was opened (or free, for a new
    // one): never a link or a file put there meanwhile. Checked before the
    // new file is named, so that nothing but the rename comes after.
    if ((e = StillThere(where)))
        return e == kPathChanged ? Fail(Status::Changed) : SystemFail(e);
    if ((e = where.exists ? temp.place(name) : temp.placeNew(name, false)))
        return e == EEXIST ? Fail(Status::Changed) : SystemFail(e);
    Fd placed = temp.settle();

    Outcome o;
    o.identity = IdentityFrom(written);
    if ((e = CloseChecked(placed)) || (e = SyncFolder(dir))) {
        o.status = Status::NotDurable;
        o.error = e;
    }
    return o;
}

int AppendAll(int fd, std::string_view data)
{
    return WriteAll(fd, data);
}

int FlushData(int fd)
{
    return SyncData(fd);
}

int ReplacePrivateFile(int dirFd, const std::string &name, std::string_view content, Fd &fd)
{
    SignalsHeld held;
    TempFile temp(dirFd);
    int e = 0;
    if ((e = temp.create(0600)) || (e = temp.lockError()) || (e = WriteAll(temp.fd(), content)) ||
        (e = SyncData(temp.fd())) || (e = temp.place(name)))
        return e;
    // In place: the new file is the one to go on with, even if the
    // folder's flush fails (a crash could then bring back the old one).
    fd = temp.settle();
    return SyncFolder(dirFd);
}

int CreatePrivateFile(int dirFd, std::string_view suffix, std::string_view content, Fd &fd, std::string &name)
{
    SignalsHeld held;
    TempFile temp(dirFd);
    int e = 0;
    if ((e = temp.create(0600)) || (e = temp.lockError()) || (e = WriteAll(temp.fd(), content)) ||
        (e = SyncData(temp.fd())))
        return e;
    for (int attempt = 0;; ++attempt) {
        name = RandomFileName({});
        name += suffix;
        e = temp.placeNew(name, true);
        if (e != EEXIST || attempt == 100)
            break;
    }
    if (e)
        return e;
    Fd made = temp.settle();
    // Nothing is left to be found that a crash could take away.
    if ((e = SyncFolder(dirFd))) {
        ::unlinkat(dirFd, name.c_str(), 0);
        return e;
    }
    fd = std::move(made);
    return 0;
}

}  // namespace halvorn::storage
