// A preloaded library (LD_PRELOAD) that makes the system calls of saving
// fail as a failing disk, a full file system or a network file system makes
// them fail, so that tests go through the programs' real save path.
//
// Only calls on one folder count: writes (at an offset too, as a database
// writes its pages), flushes and truncations of files
// in it, its own flush, creations, links, renames and removals in it,
// extended attributes set on its files, and closes of descriptors that were
// written to (or duplicated from one that was: closing any of them runs a
// file system's flush). It is steered by the environment, read
// at every call, so that a test can change it between two saves:
//
//   HALVORN_FAULT_DIR   the folder (its canonical path)
//   HALVORN_FAULT       "TAG:N:ERRNO": the N-th counted call fails with ERRNO
//                       (a close is made, then reported failed); "TAG:N+:ERRNO"
//                       fails the N-th call and every one after it, as a
//                       disk that has gone bad for good; "TAG:N:run"
//                       runs HALVORN_FAULT_RUN with sh before the N-th call.
//                       A new value starts the count again; TAG tells two
//                       runs with the same N apart.
//   HALVORN_FAULT_LOG   a file that gets one line per counted call: its name,
//                       and "failed ERRNO" or "ran" where that happened
//   HALVORN_NO_TMPFILE  when set, unnamed temporary files are refused with
//                       EOPNOTSUPP, as by a file system without them
//   HALVORN_FAULT_SLOW  microseconds that each write and flush waits first, as
//                       on a slow disk (where data is slow to arrive, not names)
//   HALVORN_FAULT_XATTR an errno: every extended attribute (or ACL) set on a
//                       file in the folder is refused with it, as by a
//                       security policy that lets a label be read, not set
//   HALVORN_FAULT_READ_FROM  an offset: a read of a file in the folder that
//                       starts there or beyond fails with EIO, as on a disk
//                       whose sectors past it are damaged
//   HALVORN_FAULT_READ_END "N:SIZE": from the N-th pass over a file in the
//                       folder on (a pass starts with a read from its first
//                       byte), its reads find the file ending at SIZE, as
//                       when another program has cut it short meanwhile;
//                       its status still tells the size it had
//   HALVORN_FAULT_FSTAT "N:ERRNO": the N-th fstat of a file in the folder
//                       fails with ERRNO (counted apart from the calls above,
//                       which it leaves as they are)
//   HALVORN_FAULT_ICONV an errno: every iconv_open fails with it, as on a
//                       system whose character converters are missing
//                       (EINVAL), or that has no descriptors (EMFILE) or
//                       memory (ENOMEM) left to open them
//   HALVORN_FAULT_FSTATAT "N:ERRNO": the N-th look at a name in the folder
//                       (fstatat) fails with ERRNO; "N:run": the N-th look
//                       is made, and then HALVORN_FAULT_RUN runs with sh, as
//                       another program that changes the name just after
//                       it was looked at (counted apart from the calls
//                       above, which it leaves as they are)

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

template <typename F>
F Real(F, const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Descriptors written to since they were opened; small and fixed, so that
// nothing here allocates.
constexpr int kMaxFd = 4096;
bool g_written[kMaxFd];

// The environment steers this library, and a test changes it while the
// program's other threads make the calls counted here: a getenv that walks
// the list while setenv moves it reads freed memory. Both go through this
// lock (the changes by way of the interposed setenv, unsetenv and putenv
// below); the strings themselves stay where they are.
pthread_rwlock_t g_environment = PTHREAD_RWLOCK_INITIALIZER;

const char *Env(const char *name)
{
    pthread_rwlock_rdlock(&g_environment);
    const char *value = getenv(name);
    pthread_rwlock_unlock(&g_environment);
    return value;
}

char g_lastFault[256];
long g_count;

bool PathIn(const char *path)
{
    const char *dir = Env("HALVORN_FAULT_DIR");
    if (!dir || !*dir || !path)
        return false;
    const size_t n = strlen(dir);
    return strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

bool FdIn(int fd)
{
    if (fd < 0)
        return false;
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, target, sizeof target - 1);
    if (len < 0)
        return false;
    target[len] = '\0';
    return PathIn(target);
}

bool AtIn(int dirFd, const char *path)
{
    if (path && path[0] == '/')
        return PathIn(path);
    if (dirFd == AT_FDCWD) {
        char cwd[4096];
        return getcwd(cwd, sizeof cwd) && PathIn(cwd);
    }
    return FdIn(dirFd);
}

void Log(const char *name, const char *what)
{
    const char *log = Env("HALVORN_FAULT_LOG");
    if (!log || !*log)
        return;
    char line[128];
    const int len = snprintf(line, sizeof line, "%s%s%s\n", name, what ? " " : "", what ? what : "");
    const int fd = static_cast<int>(syscall(SYS_open, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd < 0)
        return;
    syscall(SYS_write, fd, line, static_cast<size_t>(len));
    syscall(SYS_close, fd);
}

// Runs HALVORN_FAULT_RUN with sh, without this library: the command's own
// programs must not fail or count.
void RunCommand()
{
    char command[4096];
    const char *run = Env("HALVORN_FAULT_RUN");
    snprintf(command, sizeof command, "%s", run ? run : "");
    unsetenv("HALVORN_FAULT");
    unsetenv("LD_PRELOAD");
    if (*command && system(command) != 0)
        Log("run", "failed");
}

// Counts a call that concerns the folder; returns the errno it is to fail
// with, or 0.
int Count(const char *name)
{
    const char *fault = Env("HALVORN_FAULT");
    if (!fault)
        fault = "";
    if (strncmp(fault, g_lastFault, sizeof g_lastFault) != 0) {
        snprintf(g_lastFault, sizeof g_lastFault, "%s", fault);
        g_count = 0;
    }
    ++g_count;
    const char *slow = Env("HALVORN_FAULT_SLOW");
    if (slow && (strcmp(name, "write") == 0 || strcmp(name, "fdatasync") == 0 || strcmp(name, "fsync") == 0)) {
        Log(name, "slow");
        usleep(static_cast<useconds_t>(atol(slow)));
    }
    const char *colon = strchr(fault, ':');
    char *end = nullptr;
    const long n = colon ? strtol(colon + 1, &end, 10) : 0;
    const bool onwards = end && *end == '+';
    if (onwards)
        ++end;
    if ((onwards ? g_count < n : g_count != n) || !end || *end != ':') {
        if (!slow)
            Log(name, nullptr);
        return 0;
    }
    if (strcmp(end + 1, "run") == 0) {
        Log(name, "ran");
        RunCommand();
        return 0;
    }
    const int err = static_cast<int>(strtol(end + 1, nullptr, 10));
    char what[32];
    snprintf(what, sizeof what, "failed %d", err);
    Log(name, what);
    return err;
}

// The stat calls on the folder's files, for HALVORN_FAULT_FSTAT.
char g_lastStatFault[64];
long g_statCount;

int StatFault(int fd)
{
    const char *fault = Env("HALVORN_FAULT_FSTAT");
    if (!fault || !*fault || !Env("HALVORN_FAULT_DIR") || !FdIn(fd))
        return 0;
    if (strncmp(fault, g_lastStatFault, sizeof g_lastStatFault) != 0) {
        snprintf(g_lastStatFault, sizeof g_lastStatFault, "%s", fault);
        g_statCount = 0;
    }
    char *end = nullptr;
    const long n = strtol(fault, &end, 10);
    if (++g_statCount != n || !end || *end != ':') {
        Log("fstat", nullptr);
        return 0;
    }
    const int err = static_cast<int>(strtol(end + 1, nullptr, 10));
    char what[32];
    snprintf(what, sizeof what, "failed %d", err);
    Log("fstat", what);
    return err;
}

// The passes over the folder's files, for HALVORN_FAULT_READ_END.
char g_lastReadEnd[64];
long g_passCount;

// How many bytes a read of count bytes at offset at may give, with the file
// cut short as HALVORN_FAULT_READ_END says; count when it is not.
size_t ReadEnd(int fd, size_t count)
{
    const char *fault = Env("HALVORN_FAULT_READ_END");
    if (!fault || !*fault || !Env("HALVORN_FAULT_DIR") || !FdIn(fd))
        return count;
    if (strncmp(fault, g_lastReadEnd, sizeof g_lastReadEnd) != 0) {
        snprintf(g_lastReadEnd, sizeof g_lastReadEnd, "%s", fault);
        g_passCount = 0;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at == 0)
        ++g_passCount;
    char *end = nullptr;
    const long n = strtol(fault, &end, 10);
    if (at < 0 || g_passCount < n || !end || *end != ':')
        return count;
    const off_t size = static_cast<off_t>(atoll(end + 1));
    if (at >= size) {
        Log("read", "cut short");
        return 0;
    }
    return static_cast<size_t>(size - at) < count ? static_cast<size_t>(size - at) : count;
}

// The looks at names in the folder, for HALVORN_FAULT_FSTATAT: the errno
// the look is to fail with, or 0; *run is set where the command is to run
// after it.
char g_lastLookFault[64];
long g_lookCount;

int LookFault(int dirFd, const char *path, bool *run)
{
    const char *fault = Env("HALVORN_FAULT_FSTATAT");
    if (!fault || !*fault) {
        g_lastLookFault[0] = '\0';  // the same value set again counts anew
        return 0;
    }
    if (!Env("HALVORN_FAULT_DIR") || !AtIn(dirFd, path))
        return 0;
    if (strncmp(fault, g_lastLookFault, sizeof g_lastLookFault) != 0) {
        snprintf(g_lastLookFault, sizeof g_lastLookFault, "%s", fault);
        g_lookCount = 0;
    }
    char *end = nullptr;
    const long n = strtol(fault, &end, 10);
    if (++g_lookCount != n || !end || *end != ':') {
        Log("fstatat", nullptr);
        return 0;
    }
    if (strcmp(end + 1, "run") == 0) {
        Log("fstatat", "ran");
        *run = true;
        return 0;
    }
    const int err = static_cast<int>(strtol(end + 1, nullptr, 10));
    char what[32];
    snprintf(what, sizeof what, "failed %d", err);
    Log("fstatat", what);
    return err;
}

// A look at a name through the real call, failed or followed by the
// command as HALVORN_FAULT_FSTATAT says.
template <class Stat>
int Look(int (*real)(int, const char *, Stat *, int), int dirFd, const char *path, Stat *st, int flags)
{
    bool run = false;
    if (const int err = LookFault(dirFd, path, &run)) {
        errno = err;
        return -1;
    }
    const int r = real(dirFd, path, st, flags);
    if (run) {
        const int saved = errno;
        RunCommand();
        errno = saved;
    }
    return r;
}

}  // namespace

extern "C" {

int setenv(const char *name, const char *value, int overwrite)
{
    static const auto real = Real(&setenv, "setenv");
    pthread_rwlock_wrlock(&g_environment);
    const int r = real(name, value, overwrite);
    pthread_rwlock_unlock(&g_environment);
    return r;
}

int unsetenv(const char *name)
{
    static const auto real = Real(&unsetenv, "unsetenv");
    pthread_rwlock_wrlock(&g_environment);
    const int r = real(name);
    pthread_rwlock_unlock(&g_environment);
    return r;
}

int putenv(char *string)
{
    static const auto real = Real(&putenv, "putenv");
    pthread_rwlock_wrlock(&g_environment);
    const int r = real(string);
    pthread_rwlock_unlock(&g_environment);
    return r;
}

iconv_t iconv_open(const char *to, const char *from)
{
    static auto real = Real(&iconv_open, "iconv_open");
    if (const char *missing = Env("HALVORN_FAULT_ICONV"); missing && *missing) {
        Log("iconv_open", "failed");
        errno = atoi(missing);
        return reinterpret_cast<iconv_t>(-1);
    }
    return real(to, from);
}

int fstat(int fd, struct stat *st)
{
    static auto real = Real(&fstat, "fstat");
    if (const int err = StatFault(fd)) {
        errno = err;
        return -1;
    }
    return real(fd, st);
}

int fstat64(int fd, struct stat64 *st)
{
    static auto real = Real(&fstat64, "fstat64");
    if (const int err = StatFault(fd)) {
        errno = err;
        return -1;
    }
    return real(fd, st);
}

int fstatat(int dirFd, const char *path, struct stat *st, int flags)
{
    static auto real = Real(&fstatat, "fstatat");
    return Look(real, dirFd, path, st, flags);
}

int fstatat64(int dirFd, const char *path, struct stat64 *st, int flags)
{
    static auto real = Real(&fstatat64, "fstatat64");
    return Look(real, dirFd, path, st, flags);
}

ssize_t read(int fd, void *buf, size_t count)
{
    static auto real = Real(&read, "read");
    const char *from = Env("HALVORN_FAULT_READ_FROM");
    if (from && Env("HALVORN_FAULT_DIR") && FdIn(fd)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && at >= static_cast<off_t>(atoll(from))) {
            Log("read", "failed 5");
            errno = EIO;
            return -1;
        }
    }
    count = ReadEnd(fd, count);
    if (count == 0)
        return 0;
    return real(fd, buf, count);
}

// A write to a file of the folder under test: counted, and failed with the
// error chosen for it (false, errno set); else the file is marked written.
static bool WriteMayGo(int fd)
{
    if (Env("HALVORN_FAULT_DIR") && FdIn(fd)) {
        if (const int err = Count("write")) {
            errno = err;
            return false;
        }
        if (fd < kMaxFd)
            g_written[fd] = true;
    }
    return true;
}

ssize_t write(int fd, const void *buf, size_t count)
{
    static auto real = Real(&write, "write");
    return WriteMayGo(fd) ? real(fd, buf, count) : -1;
}

// Writes at an offset, as a database writes its pages: counted as writes.
ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    static auto real = Real(&pwrite64, "pwrite64");
    return WriteMayGo(fd) ? real(fd, buf, count, offset) : -1;
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    return pwrite64(fd, buf, count, offset);
}

int ftruncate(int fd, off_t length)
{
    static auto real = Real(&ftruncate, "ftruncate");
    if (Env("HALVORN_FAULT_DIR") && FdIn(fd)) {
        if (const int err = Count("ftruncate")) {
            errno = err;
            return -1;
        }
        if (fd < kMaxFd)
            g_written[fd] = true;
    }
    return real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    return ftruncate(fd, length);
}

int fdatasync(int fd)
{
    static auto real = Real(&fdatasync, "fdatasync");
    if (Env("HALVORN_FAULT_DIR") && FdIn(fd)) {
        if (const int err = Count("fdatasync")) {
            errno = err;
            return -1;
        }
    }
    return real(fd);
}

int fsync(int fd)
{
    static auto real = Real(&fsync, "fsync");
    if (Env("HALVORN_FAULT_DIR") && FdIn(fd)) {
        if (const int err = Count("fsync")) {
            errno = err;
            return -1;
        }
    }
    return real(fd);
}

int close(int fd)
{
    static auto real = Real(&close, "close");
    const bool written = fd >= 0 && fd < kMaxFd && g_written[fd];
    if (fd >= 0 && fd < kMaxFd)
        g_written[fd] = false;
    if (written && Env("HALVORN_FAULT_DIR") && FdIn(fd)) {
        if (const int err = Count("close")) {
            real(fd);  // the descriptor is gone either way, as with a real failure
            errno = err;
            return -1;
        }
    }
    return real(fd);
}

int fcntl(int fd, int cmd, ...)
{
    static auto real = reinterpret_cast<int (*)(int, int, ...)>(dlsym(RTLD_NEXT, "fcntl"));
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    const int got = real(fd, cmd, arg);
    if ((cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) && got >= 0 && got < kMaxFd && fd >= 0 && fd < kMaxFd)
        g_written[got] = g_written[fd];
    return got;
}

int fcntl64(int fd, int cmd, ...) __attribute__((alias("fcntl")));

int linkat(int oldDirFd, const char *oldPath, int newDirFd, const char *newPath, int flags)
{
    static auto real = Real(&linkat, "linkat");
    if (Env("HALVORN_FAULT_DIR") && AtIn(newDirFd, newPath)) {
        if (const int err = Count("linkat")) {
            errno = err;
            return -1;
        }
    }
    return real(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int renameat(int oldDirFd, const char *oldPath, int newDirFd, const char *newPath)
{
    static auto real = Real(&renameat, "renameat");
    if (Env("HALVORN_FAULT_DIR") && AtIn(newDirFd, newPath)) {
        if (const int err = Count("renameat")) {
            errno = err;
            return -1;
        }
    }
    return real(oldDirFd, oldPath, newDirFd, newPath);
}

int renameat2(int oldDirFd, const char *oldPath, int newDirFd, const char *newPath, unsigned int flags)
{
    static auto real = Real(&renameat2, "renameat2");
    if (Env("HALVORN_FAULT_DIR") && AtIn(newDirFd, newPath)) {
        if (const int err = Count("renameat2")) {
            errno = err;
            return -1;
        }
    }
    return real(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int unlinkat(int dirFd, const char *path, int flags)
{
    static auto real = Real(&unlinkat, "unlinkat");
    if (Env("HALVORN_FAULT_DIR") && AtIn(dirFd, path)) {
        if (const int err = Count("unlinkat")) {
            errno = err;
            return -1;
        }
    }
    return real(dirFd, path, flags);
}

// Setting an extended attribute (an ACL among them) on a file in the folder.
int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    static auto real = Real(&fsetxattr, "fsetxattr");
    if (Env("HALVORN_FAULT_DIR") && FdIn(fd)) {
        if (const char *refused = Env("HALVORN_FAULT_XATTR")) {
            Log("fsetxattr", "refused");
            errno = atoi(refused);
            return -1;
        }
        if (const int err = Count("fsetxattr")) {
            errno = err;
            return -1;
        }
    }
    return real(fd, name, value, size, flags);
}

int rename(const char *oldPath, const char *newPath)
{
    static auto real = Real(&rename, "rename");
    if (Env("HALVORN_FAULT_DIR") && AtIn(AT_FDCWD, newPath)) {
        if (const int err = Count("rename")) {
            errno = err;
            return -1;
        }
    }
    return real(oldPath, newPath);
}

int openat(int dirFd, const char *path, int flags, ...)
{
    static auto real = reinterpret_cast<int (*)(int, const char *, int, ...)>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    if (creates) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (creates && Env("HALVORN_FAULT_DIR") && AtIn(dirFd, path)) {
        if ((flags & O_TMPFILE) == O_TMPFILE && Env("HALVORN_NO_TMPFILE")) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if (const int err = Count((flags & O_TMPFILE) == O_TMPFILE ? "openat(O_TMPFILE)" : "openat(O_CREAT)")) {
            errno = err;
            return -1;
        }
    }
    const int fd = real(dirFd, path, flags, mode);
    if (fd >= 0 && fd < kMaxFd)
        g_written[fd] = false;
    return fd;
}

int openat64(int dirFd, const char *path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
