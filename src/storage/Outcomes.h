#pragma once

// What the storage unit's files share in making their results.

#include "Descriptor.h"
#include "Storage.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace halvorn::storage {

FileIdentity IdentityFrom(const struct stat &st);
Outcome Fail(Status status, int error = 0);
// prefix and kRandomLetters random letters or digits: a name for a new file.
constexpr std::size_t kRandomLetters = 8;
std::string RandomFileName(std::string_view prefix);
// Takes the file's exclusive lock (flock) without waiting; 0 or an errno.
int Lock(int fd);
// Creates a new, empty file in the folder, named prefix, random letters and
// suffix, refusing to take over any existing name; 0 or an errno.
int CreateNamed(int dirFd, std::string_view prefix, mode_t mode, Fd &fd, std::string &name,
                std::string_view suffix = {});

}  // namespace halvorn::storage
