#pragma once

// Small helpers on the ASCII part of texts, shared by the readers and the
// import: the names of header fields, columns and file endings, and the
// version number as the formats write it.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

inline bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// s without the spaces and tabs at either end.
inline std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// s with its ASCII letters in lower case.
inline std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = LowerAscii(c);
    return out;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// A version number: a whole number in decimal that fits 32 bits, with an
// optional sign and white space before it (as strtoll reads it) and nothing
// after it up to the end of the C string. Empty when it is none.
inline std::optional<std::int32_t> ParseVersion(const std::string &text)
{
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

}  // namespace qrx
