#pragma once

// A file descriptor closed on every way out, for the storage unit's own use.

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace halvorn::storage {

// Closing a descriptor that was only read from can't lose data, so its
// result is not looked at; the files we write are closed with CloseChecked.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Closes and reports the result: on some file systems the close is where a
// failed write shows.
inline int CloseChecked(Fd &fd)
{
    return ::close(fd.release()) == 0 ? 0 : errno;
}

}  // namespace halvorn::storage
