#include "Reading.h"

#include "misc.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace halvorn::storage {

namespace {

constexpr std::size_t kFirstStretch = 1 << 20;

}  // namespace

int ReadBytes(int fd, std::string &out, const struct stat &st, const ReadRequest &request)
{
    const auto sizeHint = static_cast<std::size_t>(st.st_size);
    const std::size_t stored = std::min(sizeHint, StoredBytes(st.st_size, st.st_blocks));
    const std::size_t limit = request.limit;
    std::string data;
    // One byte more than the stored bytes, so that reading up to the end
    // needs no larger buffer; a file that grew meanwhile, or whose holes are
    // read, gets one.
    const std::size_t room = std::min(limit, stored + 1);
    data.reserve(room);
    if (request.piece > 0 && room > 1) {
        // All of it is read into, a piece at a time: mapped at once.
        AdviseLargePages(data.data(), data.capacity());
    }
    std::size_t got = 0;
    int error = 0;
    while (got < limit) {
        if (request.cancelled && request.cancelled->load(std::memory_order_relaxed))
            break;
        if (got == data.size()) {
            std::size_t next;
            if (request.piece > 0) {
                // Within the room taken while it lasts: a piece that ran past
                // it would move all that was read to a larger buffer.
                std::size_t piece = std::min(request.piece, limit - got);
                if (got < data.capacity())
                    piece = std::min(piece, data.capacity() - got);
                next = got + piece;
            } else {
                // Only the stretch about to be read into is mapped: until
                // enough, trailing bytes that are never needed are never read.
                next = std::max(request.enough ? kFirstStretch : sizeHint + 1, 2 * data.size());
                if (data.size() < sizeHint + 1)
                    next = std::min(next, sizeHint + 1);
                next = std::min(next, limit);
                if (next > data.capacity()) {
                    // Twice the room at least, so that the copies as it grows
                    // add up to less than the bytes read.
                    data.reserve(std::max(next, 2 * data.capacity()));
                }
                AdviseLargePages(data.data() + got, next - got);
            }
            data.resize(next);
        }
        const std::size_t want = data.size() - got;
        const ssize_t n = request.at ? ::pread(fd, data.data() + got, want, *request.at + off_t(got))
                                     : ::read(fd, data.data() + got, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        if (request.enough && request.enough(std::string_view(data.data(), got)))
            break;
    }
    data.resize(got);
    out.swap(data);
    return error;
}

}  // namespace halvorn::storage
