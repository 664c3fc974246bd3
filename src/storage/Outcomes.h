#pragma once

// What the storage unit's files share in making their results.

#include "Storage.h"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace halvorn::storage {

FileIdentity IdentityFrom(const struct stat &st);
Outcome Fail(Status status, int error = 0);
// prefix and eight random letters or digits: a name for a new file.
std::string RandomFileName(std::string_view prefix);

}  // namespace halvorn::storage
