#include "Location.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>

namespace halvorn::storage {

namespace {

// As many links in a row as the kernel follows.
constexpr int kMaxHops = 40;

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only found, not opened for reading: a folder that a link leads through
// needs no more than search permission, as when the kernel follows it.
int FindFolder(int at, const std::string &path, Fd &folder)
{
    // The kernel follows any link on the way, with its protections.
    const int fd = ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    folder.reset(fd);
    return 0;
}

// The folder that holds the file, opened for reading, so that it can be
// flushed once the file has its name.
int Settle(Fd &folder, std::string &name, Location &where)
{
    const int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    where.folder.reset(fd);
    where.name = std::move(name);
    return 0;
}

bool IsPlainName(const std::string &name)
{
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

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

int Locate(const std::string &path, Location &where)
{
    where = Location{};
    std::string name = NameOf(path);
    if (!IsPlainName(name))
        return EISDIR;
    Fd folder;
    if (const int e = FindFolder(AT_FDCWD, FolderOf(path), folder))
        return e;

    // Where the kernel says the rest of the path leads, once a link is met:
    // the file it reached, or nothing (a link that dangles).
    bool linked = false;
    std::optional<struct stat> reached;
    for (int hops = 0; hops <= kMaxHops; ++hops) {
        struct stat st {};
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errno;
            if (reached)
                return kPathChanged;  // the file the kernel reached has gone
            return Settle(folder, name, where);
        }
        if (!S_ISLNK(st.st_mode)) {
            if (linked && !(reached && SameFile(*reached, st)))
                return kPathChanged;
            where.exists = true;
            where.st = st;
            return Settle(folder, name, where);
        }

        // A link: the kernel follows it, and it refuses where the system's
        // protections say so.
        linked = true;
        {
            Fd followed(::openat(folder.get(), name.c_str(), O_PATH | O_CLOEXEC));
            if (followed.valid()) {
                struct stat end {};
                if (::fstat(followed.get(), &end) != 0)
                    return errno;
                reached = end;
            } else if (errno == ENOENT) {
                reached.reset();
            } else {
                where.linkRefused = errno == EACCES;
                return errno;
            }
        }
        // The link read is the one the kernel followed: its name still
        // refers to the same link afterwards. (Where the protections apply,
        // only the link's owner could have swapped it, and the kernel
        // refuses that owner's links.)
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
        if (n < 0)
            return errno == EINVAL ? kPathChanged : errno;  // EINVAL: no longer a link
        if (static_cast<std::size_t>(n) >= target.size())
            return ENAMETOOLONG;
        target.resize(static_cast<std::size_t>(n));
        struct stat again {};
        if (::fstatat(folder.get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, again))
            return kPathChanged;
        if (target.empty())
            return ENOENT;
        // A relative target is relative to the link's own folder.
        Fd next;
        if (const int e = FindFolder(folder.get(), FolderOf(target), next))
            return e;
        folder = std::move(next);
        name = NameOf(target);
        if (!IsPlainName(name))
            return EISDIR;
    }
    return ELOOP;
}

int StillThere(const Location &where)
{
    struct stat now {};
    if (::fstatat(where.folder.get(), where.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        return where.exists ? kPathChanged : 0;
    }
    return where.exists && SameFile(now, where.st) ? 0 : kPathChanged;
}

}  // namespace halvorn::storage
