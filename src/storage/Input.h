#pragma once

// Reading the files that programs take as input (PO, CSV and XLIFF files), a
// piece at a time, so that a reader that refuses a file early has read
// only what it looked at, and nothing is held whole unless the caller keeps
// it.
//
// Only regular files are read: a folder, a device, a named pipe or a socket
// is refused before anything is read, and so is a file of a pseudo file
// system (/proc, /sys), whose size says nothing of its content. A file that
// gives more bytes than its size said when it was opened is refused as it
// does: it grew meanwhile, or it is not a plain file on disk.

#include "Storage.h"

#include <string>
#include <ctime>
#include <string_view>

namespace halvorn::storage {

class InputFile {
public:
    static constexpr std::size_t kPiece = std::size_t(1) << 20;

    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Opens the file and checks what it is. Status::NotFile (error EISDIR
    // for a folder) for anything but a regular file on a real file system.
    Outcome open(const std::string &path);

    // The next piece of the file, of about kPiece bytes, valid until the
    // next call; empty at the end or after a failure (see error()).
    std::string_view next();

    // Back to the start, for another pass over the same file. A file that
    // another program changed since it was opened is a failure: the passes
    // would not read the same content. So is, at the end of a pass, a file
    // that gave fewer bytes than its size when it was opened, or whose
    // size, times or inode are no longer those it had then.
    bool rewind();

    // 0, or the errno of the failure that ended the reading; EFBIG for a
    // file that gave more than its size, ESTALE for one changed between
    // two passes.
    int error() const { return error_; }
    // The failure as a reason for the user, without the path.
    std::string reason() const;

    // The size the file had when it was opened.
    std::size_t size() const { return size_; }

private:
    // Whether the file is still the one opened, with the size and times it
    // had then; ESTALE in error() when not.
    bool unchanged();

    int fd_ = -1;
    int error_ = 0;
    std::size_t size_ = 0;
    std::size_t read_ = 0;  // bytes given in this pass
    FileIdentity opened_;
    struct timespec changed_ {};  // the status change time at the opening
    std::string buffer_;
};

}  // namespace halvorn::storage
