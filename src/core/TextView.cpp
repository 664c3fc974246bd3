// Texts quoted on one line for the dump and for messages.

#include "TextView.h"

#include "CodePage.h"
#include "Placeholders.h"

#include <cstdio>

namespace qrx {

namespace {

bool IsInvisible(char32_t c)
{
    // Every value here is at most U+FFFF, which QuoteText relies on to write exactly four hex
    // digits; a character beyond that range would need five or more.
    return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

}  // namespace

std::string Plural(std::size_t n, std::string_view one, std::string_view many)
{
    // Only exactly 1 takes the singular, so 0 gives "0 entries".
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string PlaceholderProblem(std::string_view english, std::string_view translated,
                               const std::string &shownTranslation)
{
    const auto missing = halvorn::MissingPlaceholder(english, translated);
    // When MissingPlaceholder returns no number, the braces are left empty: "lacks {}".
    return "the translation " + shownTranslation + " lacks {" + (missing ? std::to_string(*missing) : std::string()) +
           "}, which its English text has";
}

std::string QuoteText(std::string_view utf8)
{
    std::string out = "\"";
    // The loop has no step of its own; it advances only because NextUtf8 moves pos.
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = halvorn::NextUtf8(utf8, pos);
        char hex[16];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Line feed, carriage return and tab also lie below 0x20, but the cases above have
            // already taken them. Zero padding keeps the width fixed: U+0001 followed by "2"
            // becomes \x012, read as \x01 and then 2.
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
                out += hex;
            } else if (IsInvisible(c)) {
                std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
                out += hex;
            } else {
                halvorn::AppendUtf8(out, c);
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace qrx
