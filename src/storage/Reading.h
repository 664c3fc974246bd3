#pragma once

// The one reading of a file into memory, for the translation files read
// under their lock and for the editor's recovery journals. Room is reserved
// at once for what the file holds on the disk (its size less its holes), so
// that a whole file is not copied as the buffer grows, while a sparse tail
// takes no room until it is read, if ever; the room about to be read into
// is advised for large pages.

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn::storage {

struct ReadRequest {
    // No more than this many bytes are read.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // Bytes asked of each read, and added to the buffer at a time; 0: the
    // whole file at once, or, with enough, a megabyte and then twice as
    // much each time, up to one byte more than its size.
    std::size_t piece = 0;
    // Asked after each read, with the bytes read so far: true ends it.
    std::function<bool(std::string_view)> enough;
    // Looked at before each read: once set, what was read by then is kept.
    const std::atomic<bool> *cancelled = nullptr;
    // Read at this offset without moving the file's position (so that
    // another thread may read the same file meanwhile); none: from the
    // file's position on.
    std::optional<off_t> at;
};

// Reads fd, whose fstat st gave, until its end or as request says. out
// receives what was read, also when a read failed: then its errno is
// returned, else 0.
int ReadBytes(int fd, std::string &out, const struct stat &st, const ReadRequest &request = {});

}  // namespace halvorn::storage
