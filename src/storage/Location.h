#pragma once

// Where a path really leads, found through the kernel.
//
// A symbolic link is followed only as far as the kernel itself follows it,
// so that the system's protections apply (a link that another user left in
// a shared, sticky folder is refused where the system says so), and the
// file is then named relative to the folder that really holds it, so that
// no link is followed again when it is written.

#include "Descriptor.h"

#include <string>
#include <sys/stat.h>

namespace halvorn::storage {

struct Location {
    Fd folder;              // the folder that holds the file, or would hold a new one; open for reading
    std::string name;       // the file's name in it, never a symbolic link
    bool exists = false;    // false: there is no file yet, and one is to be created
    struct stat st {};      // the file's own, when it exists
    bool linkRefused = false;  // the system refused to follow a symbolic link
};

// Returned by Locate when the path changed while it was followed (a link
// swapped for another): not an errno.
constexpr int kPathChanged = -1;

// Finds the file that path names. Returns 0, kPathChanged, or the errno of
// the call that failed.
int Locate(const std::string &path, Location &where);

// Whether the name still refers to the file found (or, for a new file, to
// nothing), so that a link or a file put in its place meanwhile is noticed.
// Returns 0 when it does, kPathChanged when it doesn't, or the errno of a
// look that failed (which tells nothing of the name).
int StillThere(const Location &where);

std::string FolderOf(const std::string &path);
std::string NameOf(const std::string &path);

}  // namespace halvorn::storage
