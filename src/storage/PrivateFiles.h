#pragma once

// The program's own files, in a folder only this user may enter: the
// editor's recovery journals. Each is held by the program that writes it
// under an exclusive lock (flock) for as long as it exists; a file whose
// lock can be taken was left by a program that is gone.

#include "Descriptor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn::storage {

// Opens the folder at path (absolute), made with mode 0700 when missing,
// along with any missing parent. The folder itself must belong to this user
// and not be a symbolic link; it is given mode 0700. Returns 0 or an errno.
int OpenPrivateFolder(const std::string &path, Fd &folder);

// Creates a file in the folder, mode 0600, that holds content: written,
// flushed to the disk and locked before it is given a fresh name that ends
// in suffix (never one another file has), and the folder flushed after, so
// that it is never seen unheld, nor without its content. It comes back in
// fd, open for appending. Returns 0 or an errno; on failure nothing is left
// in the folder.
int CreatePrivateFile(int dirFd, std::string_view suffix, std::string_view content, Fd &fd, std::string &name);

// Appends all of data (short writes and interruptions gone through), and
// flushes the file's data to the disk. Each returns 0 or an errno.
int AppendAll(int fd, std::string_view data);
int FlushData(int fd);

// Replaces the file called name in the folder with content, atomically as
// translation files are replaced: the new file is complete and on the disk
// before it takes the name, and it is locked before it does, so that it is
// never seen unheld. It comes back in fd, open for appending; the old one
// is closed by the caller. Returns 0 or an errno; on failure the old file is
// as it was.
int ReplacePrivateFile(int dirFd, const std::string &name, std::string_view content, Fd &fd);

// Removes the file's name; the caller closes it afterwards, so that its lock
// is given up only once nobody can find it. Returns 0 or an errno.
int RemovePrivateFile(int dirFd, const std::string &name);

// A file left by a program that is gone, now locked by this one.
struct LeftFile {
    Fd fd;  // open for reading and writing
    std::string name;
    std::int64_t modifiedNs = 0;
};

// The files of the folder whose names end in suffix and whose lock could be
// taken, newest first. A file that another program replaced or removed
// while it was being looked at is passed over.
std::vector<LeftFile> TakeLeftFiles(int dirFd, std::string_view suffix);

}  // namespace halvorn::storage
