#pragma once

// Little-endian integers and packed strings over a bounded byte buffer.
//
// A packed string is its byte length as an unsigned base-128 number (1 to 5
// bytes, least significant group first, bit 7 set on every byte but the last)
// followed by the bytes themselves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvorn {

// Asks the system to back the 2 MB stretches of [data, data + bytes) with
// large pages, and to map the whole of it at once, before it is first
// written: a buffer of many megabytes then costs one call instead of
// thousands of page faults (each of which can cost over 10 µs on a virtual
// machine). For a buffer that is about to be filled whole. Nothing happens
// for a smaller buffer, or where the system does not offer it.
void AdviseLargePages(void *data, std::size_t bytes);

// The bytes that the open file fd holds on the disk, at most its size: its
// size, less what holes (a sparse tail) leave out. A reader that reserves
// this much at once reads a whole file without copying it as it grows, and
// a file made long by a hole costs no more than its stored bytes. 0 where
// it can't be told.
std::size_t StoredBytes(int fd);
// The same from a status already asked for: its size and its blocks of 512
// bytes (st_size and st_blocks of a regular file).
std::size_t StoredBytes(std::int64_t size, std::int64_t blocks);

// Base to the power of exponent (>= 0) in 32-bit signed arithmetic.
std::int32_t IntPow(std::int32_t base, int exponent);

void WriteInt32(std::string &out, std::int32_t value);

// "1 byte", "3 bytes": a number and its noun, for messages.
std::string CountOf(std::uint64_t n, std::string_view noun);
void WritePackedString(std::string &out, std::string_view text);
// The length prefix of a packed string alone.
void WritePackedLength(std::string &out, std::uint64_t length);

// A cursor over a byte buffer that never reads past its end. The first
// failure sticks: later reads return empty values and leave the message of
// the first one, which names the item and the byte offset where it failed.
class ByteReader {
public:
    explicit ByteReader(std::string_view data) : data_(data) {}

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }

    // What is being read, for the error message: "the language", or with an
    // entry number "the English text of entry 3". Only spelled out on failure.
    struct What {
        std::string_view name;
        std::int64_t entry = 0;  // 1-based; 0 for none
        std::string str() const;
    };

    std::uint8_t ReadByte(const What &what);
    std::int32_t ReadInt32(const What &what);
    // Returns a view into the buffer; valid as long as the buffer is.
    std::string_view ReadPackedString(const What &what);

    static constexpr int kMaxLengthBytes = 5;
    static constexpr std::uint32_t kMaxLength = 2147483647u;

private:
    void fail(std::string message);

    std::string_view data_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace halvorn
