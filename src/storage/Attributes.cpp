#include "Attributes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/xattr.h>

namespace halvorn::storage {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Calls get (a size query when given no room, then the real call) until the
// value fits: it may grow between the two.
template <typename Get>
int ReadSized(std::string &out, Get get)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno;
        out.resize(static_cast<std::size_t>(size));
        if (size == 0)
            return 0;
        const ssize_t got = get(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

int NamesOf(int fd, std::string &names)
{
    const int e = ReadSized(names, [fd](char *room, std::size_t size) { return ::flistxattr(fd, room, size); });
    // A file system without extended attributes has none to keep.
    if (e == ENOTSUP) {
        names.clear();
        return 0;
    }
    return e;
}

int ValueOf(int fd, const char *name, std::string &value)
{
    return ReadSized(value, [fd, name](char *room, std::size_t size) { return ::fgetxattr(fd, name, room, size); });
}

bool Listed(std::string_view names, std::string_view name)
{
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string_view one = names.substr(at, end - at);
        if (one == name)
            return true;
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return false;
}

}  // namespace

int CopyAttributes(int from, int to)
{
    std::string names;
    if (const int e = NamesOf(from, names))
        return e;
    std::string theirs;
    if (const int e = NamesOf(to, theirs))
        return e;
    if (Listed(theirs, kAccessAcl) && !Listed(names, kAccessAcl) && ::fremovexattr(to, kAccessAcl) != 0 &&
        errno != ENODATA)
        return errno;

    std::string value;
    std::string current;
    for (std::size_t at = 0; at < names.size();) {
        const char *name = names.c_str() + at;
        at += std::strlen(name) + 1;
        if (!*name || std::strcmp(name, kSaveMark) == 0)
            continue;
        if (const int e = ValueOf(from, name, value)) {
            if (e == ENODATA)  // removed meanwhile
                continue;
            return e;
        }
        // A label the new file already has (a security label given by the
        // system to every file in the folder) is left alone: setting it may
        // need a privilege that keeping it does not.
        if (Listed(theirs, name) && ValueOf(to, name, current) == 0 && current == value)
            continue;
        if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return errno;
    }
    return 0;
}

}  // namespace halvorn::storage
