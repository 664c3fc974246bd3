#pragma once

// A byte string in one pointer: the document holds two per entry, a million
// entries and more in a large file, so the entry stays at 16 bytes. A text
// either owns a heap block of its length plus five bytes, or lies in a
// buffer that its document keeps (the bytes of the file it was read from):
// then it costs nothing of its own, and throwing the document away frees a
// few buffers instead of a block per text. An empty text costs no block at
// all.
//
// It reads like a const std::string (size, data, c_str, comparisons with
// std::string, std::string_view and string literals) and takes new text by
// assignment; it converts to std::string_view, and to std::string by copy.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace halvorn {

class ByteString {
public:
    ByteString() noexcept = default;
    ByteString(std::string_view text) : bits_(make(text)) {}
    ByteString(const std::string &text) : ByteString(std::string_view(text)) {}
    ByteString(const char *text) : ByteString(std::string_view(text)) {}
    // A copy owns its text, wherever the original's lies.
    ByteString(const ByteString &other) : ByteString(other.view()) {}
    // A moved text stays where it is: one that lies in a document's buffer
    // must stay in a list that keeps that buffer (see TEntryList).
    ByteString(ByteString &&other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    ~ByteString()
    {
        // Only an owned block is freed: not null, and not the top bit set.
        if (static_cast<std::intptr_t>(bits_) > 0)
            std::free(reinterpret_cast<char *>(bits_));
    }

    // The text that lies at text, in a buffer that outlives this string and
    // any string it is moved into; text.data()[text.size()] must be a 0 byte.
    // A text too long to refer to, or at an address that can't be, gets a
    // block of its own instead.
    static ByteString InBuffer(std::string_view text)
    {
        ByteString s;
        const auto address = reinterpret_cast<std::uintptr_t>(text.data());
        if (text.empty())
            return s;
        if (text.size() > kMaxBorrowedSize || address > kAddressMask)
            return ByteString(text);
        s.bits_ = kBorrowed | (static_cast<std::uintptr_t>(text.size()) << kSizeShift) | address;
        return s;
    }

    ByteString &operator=(const ByteString &other) { return *this = ByteString(other); }
    ByteString &operator=(ByteString &&other) noexcept
    {
        std::swap(bits_, other.bits_);  // the old text goes with other
        return *this;
    }
    // The text may be a part of this one.
    ByteString &operator=(std::string_view text) { return *this = ByteString(text); }
    ByteString &operator=(const std::string &text) { return *this = std::string_view(text); }
    ByteString &operator=(const char *text) { return *this = std::string_view(text); }

    std::size_t size() const noexcept
    {
        if (bits_ & kBorrowed)
            return static_cast<std::size_t>((bits_ >> kSizeShift) & kMaxBorrowedSize);
        std::uint32_t n = 0;
        if (bits_)
            std::memcpy(&n, reinterpret_cast<const char *>(bits_), kHeader);
        return n;
    }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return bits_ == 0; }
    // Always followed by a 0 byte, as std::string's are.
    const char *data() const noexcept
    {
        if (bits_ & kBorrowed)
            return reinterpret_cast<const char *>(bits_ & kAddressMask);
        return bits_ ? reinterpret_cast<const char *>(bits_) + kHeader : "";
    }
    // True when the text lies in a document's buffer rather than a block of
    // its own.
    bool inBuffer() const noexcept { return (bits_ & kBorrowed) != 0; }
    // The address of the text when it lies in a buffer, else 0. Unlike
    // data(), it takes no branch, for a loop over many texts of either kind.
    std::uintptr_t bufferAddress() const noexcept
    {
        const std::uintptr_t all = std::uintptr_t(0) - (bits_ >> 63);  // every bit set for a text in a buffer
        return bits_ & kAddressMask & all;
    }
    const char *c_str() const noexcept { return data(); }
    const char *begin() const noexcept { return data(); }
    const char *end() const noexcept { return data() + size(); }
    char operator[](std::size_t i) const noexcept { return data()[i]; }

    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }

    friend bool operator==(const ByteString &a, const ByteString &b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const ByteString &a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const ByteString &a, const std::string &b) noexcept { return a.view() == b; }
    friend bool operator==(const ByteString &a, const char *b) noexcept { return a.view() == b; }

private:
    // An owned text: the address of its block, which holds the length as 4
    // bytes, the text, a 0 byte. A text in a buffer: its address in the low
    // 48 bits (where user-space addresses lie), its length in the 15 above,
    // and the top bit set.
    static constexpr std::size_t kHeader = sizeof(std::uint32_t);
    static_assert(sizeof(std::uintptr_t) == 8, "a text's address and length share 64 bits");
    static constexpr std::uintptr_t kBorrowed = std::uintptr_t(1) << 63;
    static constexpr unsigned kSizeShift = 48;
    static constexpr std::uintptr_t kAddressMask = (std::uintptr_t(1) << kSizeShift) - 1;
    static constexpr std::size_t kMaxBorrowedSize = 0x7FFF;
    static std::uintptr_t make(std::string_view text);

    std::uintptr_t bits_ = 0;
};

}  // namespace halvorn
