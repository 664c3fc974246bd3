#pragma once

// A byte string in one pointer: the document holds two per entry, a million
// entries and more in a large file, so the entry stays at 16 bytes and a
// text costs one heap block of its length plus five bytes. An empty text
// costs no block at all.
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
    ByteString(std::string_view text) : block_(make(text)) {}
    ByteString(const std::string &text) : ByteString(std::string_view(text)) {}
    ByteString(const char *text) : ByteString(std::string_view(text)) {}
    ByteString(const ByteString &other) : ByteString(other.view()) {}
    ByteString(ByteString &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    ~ByteString() { std::free(block_); }

    ByteString &operator=(const ByteString &other) { return *this = ByteString(other); }
    ByteString &operator=(ByteString &&other) noexcept
    {
        std::swap(block_, other.block_);  // the old text goes with other
        return *this;
    }
    // The text may be a part of this one.
    ByteString &operator=(std::string_view text) { return *this = ByteString(text); }
    ByteString &operator=(const std::string &text) { return *this = std::string_view(text); }
    ByteString &operator=(const char *text) { return *this = std::string_view(text); }

    std::size_t size() const noexcept
    {
        std::uint32_t n = 0;
        if (block_)
            std::memcpy(&n, block_, kHeader);
        return n;
    }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return block_ == nullptr; }
    // Always followed by a 0 byte, as std::string's are.
    const char *data() const noexcept { return block_ ? block_ + kHeader : ""; }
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
    // The block: the length as 4 bytes, the text, a 0 byte.
    static constexpr std::size_t kHeader = sizeof(std::uint32_t);
    static char *make(std::string_view text);

    char *block_ = nullptr;
};

}  // namespace halvorn
