/*
 * Encodes and decodes little-endian 32-bit integers and strings prefixed by a base-128 length, and
 * helps size and prepare large buffers. The write functions append to the caller's string. The
 * ByteReader methods share one cursor and one error message: each read tests ok() first, and a
 * failure records its message and moves the cursor to the end. A caller can therefore make several
 * reads in a row and test ok() once after them.
 */
#include "misc.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <utility>

namespace halvorn {

// Takes the smaller of the two sizes: a 1000000-byte file with 8 blocks gives 4096, a 100-byte
// file with 8 blocks gives 100.
std::size_t StoredBytes(std::int64_t size, std::int64_t blocks)
{
    if (size <= 0 || blocks <= 0)
        return 0;
    const auto stored = static_cast<std::uint64_t>(blocks) * 512;
    const auto whole = static_cast<std::uint64_t>(size);
    return static_cast<std::size_t>(stored < whole ? stored : whole);
}

std::size_t StoredBytes(int fd)
{
    struct stat st {};
    // A failed fstat and anything but a regular file, such as a pipe or directory, give 0.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return StoredBytes(st.st_size, st.st_blocks);
}

void AdviseLargePages(void *data, std::size_t bytes)
{
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    // From 4 MB up, a buffer holds at least one whole aligned 2 MB stretch wherever it starts.
    if (bytes < 2 * kLarge)
        return;
#ifdef MADV_HUGEPAGE
    // The start rounds up and the end down, so the advice stays inside the buffer: 5 MB at
    // 0x300000 gives 0x400000 to 0x800000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    // Whole pages only: the memory around the buffer is not this caller's.
    constexpr std::uintptr_t kPage = 4096;
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
    // This comes after the large-page advice because it maps the pages at once. Both results are
    // ignored, as the buffer works the same without them.
    if (first < last)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#endif
#if !defined(MADV_HUGEPAGE) && !defined(MADV_POPULATE_WRITE)
    (void)data;
#endif
}

std::int32_t IntPow(std::int32_t base, int exponent)
{
    // Wrap like 32-bit signed hardware arithmetic instead of overflowing.
    std::uint32_t result = 1;
    // An exponent of 0 leaves 1; 10 to the power of 10 wraps to 1410065408.
    for (int i = 0; i < exponent; ++i)
        result *= static_cast<std::uint32_t>(base);
    return static_cast<std::int32_t>(result);
}

void WriteInt32(std::string &out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void WritePackedString(std::string &out, std::string_view text)
{
    WritePackedLength(out, text.size());
    out.append(text);
}

void WritePackedLength(std::string &out, std::uint64_t length)
{
    // Unsigned base-128, least significant group first; every byte but the
    // last has bit 7 set. A length of 0 is the single byte 00.
    do {
        // 300 leaves 0x2C with 2 still to write, so the bytes are AC 02.
        std::uint8_t group = length & 0x7F;
        length >>= 7;
        if (length != 0)
            group |= 0x80;
        out.push_back(static_cast<char>(group));
    } while (length != 0);
}

std::string CountOf(std::uint64_t n, std::string_view noun)
{
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

std::string ByteReader::What::str() const
{
    std::string s(name);
    if (entry > 0)
        s += " of entry " + std::to_string(entry);
    return s;
}

void ByteReader::fail(std::string message)
{
    if (!ok())
        return;
    error_ = std::move(message);
    // With nothing remaining, atEnd() holds too. offset() then gives the buffer's size, so the
    // place of the failure is only in the message.
    pos_ = data_.size();
}

std::uint8_t ByteReader::ReadByte(const What &what)
{
    if (!ok())
        return 0;
    if (atEnd()) {
        fail("The file ends at byte " + std::to_string(pos_) + ", where " + what.str() + " should be.");
        return 0;
    }
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::int32_t ByteReader::ReadInt32(const What &what)
{
    if (!ok())
        return 0;
    // Tested before any byte is taken, so the message gives the integer's first byte.
    if (remaining() < 4) {
        fail("The file ends inside " + what.str() + " (at byte " + std::to_string(pos_) +
             ", 4 bytes needed, " + CountOf(remaining(), "byte") + " left).");
        return 0;
    }
    std::uint32_t v = 0;
    // The cast to an unsigned byte comes first, or a negative char would set all the higher bits.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return static_cast<std::int32_t>(v);
}

std::string_view ByteReader::ReadPackedString(const What &what)
{
    if (!ok())
        return {};
    const std::size_t start = pos_;
    std::uint64_t length = 0;
    for (int i = 0;; ++i) {
        // Five bytes that all have bit 7 set fail here, before a sixth is read.
        if (i == kMaxLengthBytes) {
            fail("The length of " + what.str() + " (at byte " + std::to_string(start) +
                 ") is longer than 5 bytes.");
            return {};
        }
        if (atEnd()) {
            fail("The file ends inside the length of " + what.str() + " (at byte " +
                 std::to_string(start) + ").");
            return {};
        }
        const auto b = static_cast<std::uint8_t>(data_[pos_++]);
        length |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);  // at most 35 bits
        if ((b & 0x80) == 0)
            break;
    }
    // Five bytes can exceed the limit: FF FF FF FF 0F decodes to 4294967295.
    if (length > kMaxLength) {
        fail("The length of " + what.str() + " (at byte " + std::to_string(start) + ") is " +
             std::to_string(length) + ", above the largest possible, 2147483647.");
        return {};
    }
    // Comparing with what remains avoids a sum that could overflow.
    if (length > remaining()) {
        fail("The file ends inside " + what.str() + " (at byte " + std::to_string(start) + "): it needs " +
             CountOf(length, "byte") + ", but the file has only " + CountOf(remaining(), "byte") + " left.");
        return {};
    }
    // An empty string also gives an empty view, so only ok() tells it from a failure.
    std::string_view text = data_.substr(pos_, length);
    pos_ += length;
    return text;
}

}  // namespace halvorn
