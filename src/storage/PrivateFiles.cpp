/*
 * Walks down to a folder of this user's own one path part at a time, and finds and removes files
 * in it. The folder is handed out as an open descriptor, and the other functions name files
 * relative to it, so a folder renamed meanwhile does not lead them elsewhere. Locks belong to open
 * descriptors: a file taken over stays held for as long as the caller keeps its Fd.
 */
#include "PrivateFiles.h"

#include "Outcomes.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvorn::storage {

namespace {

// Opens (making it when missing) one folder below at, this user's own.
int OpenOwnFolder(int at, const std::string &name, bool last, Fd &out)
{
    // Made without looking first, so a folder that another program makes at the same moment is
    // used as it is.
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    // The last one must be the folder itself, not a link to one; the parents
    // are found as any path is.
    Fd fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (last ? O_NOFOLLOW : 0)));
    if (!fd.valid())
        return errno;
    if (last) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            return errno;
        if (st.st_uid != ::geteuid())
            return EACCES;
        // The mask takes in the set-id and sticky bits too: 0755 and 02700 are both reset to 0700.
        if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
            return errno;
    }
    out = std::move(fd);
    return 0;
}

}  // namespace

int OpenPrivateFolder(const std::string &path, Fd &folder)
{
    if (path.empty() || path[0] != '/')
        return EINVAL;
    Fd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid())
        return errno;
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        // Trailing slashes don't count: in "/a/b//", b ends at 4 and only slashes follow, so b
        // gets the strict checks.
        const bool last = path.find_first_not_of('/', end) == std::string::npos;
        Fd next;
        if (const int e = OpenOwnFolder(at.get(), part, last, next))
            return e;
        at = std::move(next);
    }
    folder = std::move(at);
    return 0;
}

int RemovePrivateFile(int dirFd, const std::string &name)
{
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

std::vector<LeftFile> TakeLeftFiles(int dirFd, std::string_view suffix)
{
    std::vector<LeftFile> left;
    // A descriptor of its own, since closedir closes it; dirFd stays open for the caller.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return left;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return left;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The size test also keeps the subtraction from wrapping below zero; a name that is
        // nothing but the suffix is passed over.
        if (name.empty() || name[0] == '.' || name.size() <= suffix.size() ||
            name.substr(name.size() - suffix.size()) != suffix)
            continue;
        LeftFile file;
        file.name = std::string(name);
        file.fd.reset(::openat(dirFd, file.name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        // The name is looked up only once the lock is held. Each continue destroys file, which
        // closes it and gives up a lock just taken.
        struct stat held {}, named {};
        if (!file.fd.valid() || ::fstat(file.fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            Lock(file.fd.get()) != 0)
            continue;
        // Its program may have replaced or removed it just before letting
        // go: only the file that still has the name counts.
        if (::fstatat(dirFd, file.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev)
            continue;
        ::fcntl(file.fd.get(), F_SETFL, ::fcntl(file.fd.get(), F_GETFL) & ~O_NONBLOCK);
        file.modifiedNs = std::int64_t(named.st_mtim.tv_sec) * 1'000'000'000 + named.st_mtim.tv_nsec;
        left.push_back(std::move(file));
    }
    ::closedir(dir);
    std::sort(left.begin(), left.end(), [](const LeftFile &a, const LeftFile &b) {
        // Equal times fall back to the name, so the order doesn't depend on how the folder lists
        // its files.
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs > b.modifiedNs : a.name < b.name;
    });
    return left;
}

}  // namespace halvorn::storage
