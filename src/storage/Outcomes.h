#pragma once

// What the storage unit's files share in making their results.

#include "Storage.h"

#include <sys/stat.h>

namespace halvorn::storage {

FileIdentity IdentityFrom(const struct stat &st);
Outcome Fail(Status status, int error = 0);

}  // namespace halvorn::storage
