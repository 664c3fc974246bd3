#pragma once

// Texts shown on one line: in the dump and in messages; and the pieces of
// messages that both qrx's check and the import use.

#include <string>
#include <string_view>

namespace qrx {

// The UTF-8 text in double quotes, on one line and unambiguous: a quote and
// a backslash get a backslash before them; line feed, carriage return and tab
// are written \n, \r and \t; every other control character (U+0000 to U+001F,
// U+007F to U+009F) is written \xHH with exactly two hex digits, and the
// invisible characters that could hide a difference or break or reorder a
// line (soft hyphen, zero-width and direction marks, line and paragraph
// separators, byte order mark) \uHHHH with exactly four.
std::string QuoteText(std::string_view utf8);

// "1 entry", "2 entries": n with the word for one or for many.
std::string Plural(std::size_t n, std::string_view one, std::string_view many);

// Why a translation's placeholders do not match its English text: "the
// translation SHOWN lacks {N}, which its English text has", N the first
// placeholder that the rule requires and the translation lacks. The texts
// in the same encoding; shownTranslation is the translation as quoted.
std::string PlaceholderProblem(std::string_view english, std::string_view translated,
                               const std::string &shownTranslation);

// The value of a hexadecimal digit (either case), or -1: for the \xHH and
// &#xH; escapes that the interchange formats read.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace qrx
