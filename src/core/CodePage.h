#pragma once

// The single-byte code page in which documents hold their texts, and the
// conversion of its bytes to and from Unicode.
//
// Every one of the 256 byte values has a character, so bytes -> text -> bytes
// gives the same bytes back; a byte the code page leaves undefined stands for
// the code point of the same value. A character with no byte is refused,
// never replaced.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvorn {

class CodePage {
public:
    // Why Load gave no code page.
    struct LoadFailure {
        // True: iconv knows no single-byte code page of that name. False:
        // the system's converters could not be opened, so nothing can be
        // told of the name (no descriptors or memory left, or the
        // converters' files missing).
        bool unknown = true;
        int error = 0;  // iconv_open's errno, when not unknown
    };

    // Builds the table for a code page named as iconv names it ("CP1251",
    // "WINDOWS-1251", "CP874"). Empty when iconv doesn't know it, it is not
    // a single-byte code page, or the converters can't be opened; *failure
    // then says which.
    static std::optional<CodePage> Load(std::string_view name, LoadFailure *failure = nullptr);

    // The message for code pages (one name, or "X nor Y") that could not be
    // loaded because the converters could not be opened, with the system's
    // reason where it says more than that.
    static std::string ConvertersMessage(std::string_view names, int error);

    // The code page for a locale name such as "pl_PL.UTF-8" or "sr_RS@latin":
    // the single-byte code page the desktop systems of the locale's language
    // use ("CP1250" for Central European languages, ... "CP1252" otherwise).
    static std::string NameForLocale(std::string_view locale);
    // The locale that decides the character handling: LC_ALL, LC_CTYPE, LANG.
    static std::string LocaleFromEnvironment();

    // The code page the program uses on this system: the locale's, or
    // CP1252 when that one can't be loaded. Throws std::runtime_error, with
    // a message for the user, when not even CP1252 can be loaded (the
    // system's converters are missing or can't be opened); a later call
    // tries again.
    static const CodePage &System();

    const std::string &name() const { return name_; }

    char32_t toUnicode(std::uint8_t byte) const { return toUnicode_[byte]; }
    std::optional<std::uint8_t> fromUnicode(char32_t c) const;
    bool canEncode(char32_t c) const { return fromUnicode(c).has_value(); }

    // Whole texts, as UTF-8 on the Unicode side.
    std::string toUtf8(std::string_view bytes) const;
    // Empty when some character has no byte; *bad gets the first such
    // character and *badIndex its index in code points.
    std::optional<std::string> fromUtf8(std::string_view utf8, char32_t *bad = nullptr,
                                        std::size_t *badIndex = nullptr) const;

private:
    std::string name_;
    std::array<char32_t, 256> toUnicode_{};
    std::unordered_map<char32_t, std::uint8_t> fromUnicode_;
};

// UTF-8 helpers for the Unicode side.
void AppendUtf8(std::string &out, char32_t c);
// Decodes one code point at pos and advances it; malformed input gives U+FFFD.
char32_t NextUtf8(std::string_view s, std::size_t &pos);

}  // namespace halvorn
