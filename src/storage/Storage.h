#pragma once

// The one way both programs read and write translation files on disk.
//
// Reading and writing hold an exclusive advisory lock (flock) on the file,
// so that two programs never read a file another is writing, nor write it at
// the same time. The lock is taken without waiting: a file held by another
// program is reported as in use.
//
// Writing replaces the file atomically: the new content goes into an unnamed
// file in the same folder, every write, the flush and the close are checked,
// the file takes the old one's name by a rename, and the folder is flushed
// last. A failure before the rename leaves the old file byte for byte and
// nothing beside it. The new file gets what the old one had: its mode, owner
// and group, extended attributes and ACL. Where a replacement can't keep
// that (someone else's file, a second hard link, an attribute the system
// won't let us set), the new content is written into the file itself
// instead, after a backup copy of the old content has reached the disk; the
// backup is removed once the new content has too.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace halvorn::storage {

// What tells one version of a file from another: a program that replaces it
// gives it a new inode, one that rewrites it changes its size or its time.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity &) const = default;
    // The same file, whatever has been done to its content since.
    bool sameFileAs(const FileIdentity &other) const
    {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

enum class Status {
    Ok,
    InUse,       // another program holds the file
    NotFile,     // a folder, a device, a pipe...
    ReadOnly,    // an existing file without write permission: never replaced
    Changed,     // differs from the identity the caller expected; nothing written
    SystemError, // the system refused a call; see error
    NotDurable,  // the new content is in place, but the folder's flush failed
    BackupLeft,  // the new content is in place, but the backup of the old could not be removed: leftBackup
    LinkRefused, // the system refused to follow a symbolic link on the way; nothing written
};

struct Outcome {
    Status status = Status::Ok;
    int error = 0;             // errno of the failed call, when there was one
    FileIdentity identity;     // the file's identity after reading, or once the new content is in place
    std::string keptBackup;    // a backup left beside the file because it could not be restored
    std::string leftBackup;    // a backup made for the save that could not be removed, in the file's folder
    int leftBackupError = 0;   // and why

    bool ok() const { return status == Status::Ok; }
    // A plain-English reason for the user, without the path.
    std::string reason() const;
};

// Reads a regular file under the lock: the whole file, or, with enough,
// only until enough(bytes read so far) says they are enough. It is asked
// after each piece read (a megabyte or more), with a longer view each time.
// bytes may then hold some bytes beyond what enough needed.
Outcome ReadTranslationFile(const std::string &path, std::string &bytes,
                            const std::function<bool(std::string_view)> &enough = {});

// Replaces (or creates) the file with data. With expected.known, a file on
// disk whose identity differs is left alone and Status::Changed returned.
//
// A symbolic link is followed as the kernel follows it (so that a link the
// system's protections forbid is refused: Status::LinkRefused), and the file
// it points to is written (created when the link dangles); the link stays.
// The file is then written relative to the folder that really holds it, and
// its name there is checked to name the same file just before the new one
// takes its place, so that a link swapped in meanwhile is never followed
// (Status::Changed). An existing file keeps its permission bits (setuid and
// setgid dropped), owner, group, extended attributes and ACL; a new one gets
// 0666 less the umask. Read-only files, folders and special files are
// refused.
Outcome ReplaceTranslationFile(const std::string &path, std::string_view data,
                               const FileIdentity &expected = {});

// The same, for content made as it is written: content calls write with one
// piece after another (write returns 0, or the errno of a failed write,
// which content passes on), so that it never has to be whole in memory.
// content is called at most once.
using ContentWriter = std::function<int(const std::function<int(std::string_view)> &write)>;
Outcome ReplaceTranslationFile(const std::string &path, const ContentWriter &content,
                               const FileIdentity &expected = {});

// The identity of the file the path names now (following links); unknown
// when there is none.
FileIdentity IdentityOf(const std::string &path);

// Input files (PO, CSV, XLIFF) are read through InputFile, in Input.h.

}  // namespace halvorn::storage
