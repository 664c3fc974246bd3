#include "Input.h"

#include "Outcomes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace halvorn::storage {

namespace {

// File systems whose files are made up as they are read: their sizes are
// 0 or a page, whatever they hold.
bool IsPseudoFileSystem(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

}  // namespace

InputFile::~InputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Outcome InputFile::open(const std::string &path)
{
    // Non-blocking, so that opening a named pipe does not wait for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0)
        return Fail(Status::SystemError, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return Fail(Status::SystemError, errno);
    if (!S_ISREG(st.st_mode) || IsPseudoFileSystem(fd_))
        return Fail(Status::NotFile, S_ISDIR(st.st_mode) ? EISDIR : 0);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::size_t>(st.st_size);
    opened_ = IdentityFrom(st);
    changed_ = st.st_ctim;
    Outcome o;
    o.identity = opened_;
    return o;
}

std::string_view InputFile::next()
{
    if (fd_ < 0 || error_)
        return {};
    buffer_.resize(kPiece);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
            return {};
        }
        read_ += static_cast<std::size_t>(n);
        if (read_ > size_) {
            error_ = EFBIG;
            return {};
        }
        // The end: a pass that read less than the file held when it was
        // opened, or a file that is another since, would give a shorter or
        // another content than the pass before it.
        if (n == 0 && read_ != size_)
            error_ = ESTALE;
        if (n == 0 && (error_ || !unchanged()))
            return {};
        return std::string_view(buffer_.data(), static_cast<std::size_t>(n));
    }
}

bool InputFile::unchanged()
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = errno;
        return false;
    }
    if (IdentityFrom(st) != opened_ || st.st_ctim.tv_sec != changed_.tv_sec ||
        st.st_ctim.tv_nsec != changed_.tv_nsec) {
        error_ = ESTALE;
        return false;
    }
    return true;
}

bool InputFile::rewind()
{
    if (fd_ < 0 || error_)
        return false;
    if (!unchanged())
        return false;
    if (::lseek(fd_, 0, SEEK_SET) < 0) {
        error_ = errno;
        return false;
    }
    read_ = 0;
    return true;
}

std::string InputFile::reason() const
{
    switch (error_) {
    case 0:
        return {};
    case EFBIG:
        return "the file gave more bytes than its size; it grew while it was read, or it is not a plain file";
    case ESTALE:
        return "the file was changed by another program while it was read";
    default:
        return std::strerror(error_);
    }
}

}  // namespace halvorn::storage
