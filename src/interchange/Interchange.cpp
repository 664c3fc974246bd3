// What the three readers share: the header values, the catalogue, UTF-8 checks.

#include "Interchange.h"

#include "CodePage.h"
#include "EnglishStrings.h"
#include "TextHash.h"
#include "TextView.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace qrx {

namespace {

std::string CodePointLabel(char32_t c)
{
    char label[16];
    std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(c));
    std::string shown;
    halvorn::AppendUtf8(shown, c);
    return QuoteText(shown) + " (" + label + ")";
}

}  // namespace

std::string ToCodePage(const halvorn::CodePage &codePage, std::string_view utf8, std::string *missing)
{
    std::string out;
    out.reserve(utf8.size());
    if (!missing) {
        for (std::size_t pos = 0; pos < utf8.size();)
            if (auto b = codePage.fromUnicode(halvorn::NextUtf8(utf8, pos)))
                out.push_back(static_cast<char>(*b));
        return out;
    }
    // Each character the code page lacks is listed once, in the order of
    // first appearance; the set answers "seen already?" at once.
    std::vector<char32_t> bad;
    std::unordered_set<char32_t, halvorn::TextHash> seen;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = halvorn::NextUtf8(utf8, pos);
        if (auto b = codePage.fromUnicode(c))
            out.push_back(static_cast<char>(*b));
        else if (seen.insert(c).second)
            bad.push_back(c);
    }
    missing->clear();
    for (std::size_t i = 0; i < bad.size(); ++i)
        *missing += (i ? ", " : "") + CodePointLabel(bad[i]);
    return out;
}

bool IsPlaceholderHeaderValue(std::string_view utf8)
{
    return utf8.empty() || utf8 == "FULL NAME <EMAIL@ADDRESS>" || utf8 == "Automatically generated" ||
           utf8 == "LANGUAGE <LL@li.org>";
}

namespace {

// The bytes of the character that starts with lead, as its bits say: 1 for
// a byte that starts none (which the decoder refuses alone).
std::size_t SequenceLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Decodes the character at pos: true when it is malformed. U+FFFD stands
// for malformed input unless it was spelled out.
bool Malformed(std::string_view text, std::size_t &pos)
{
    const std::size_t start = pos;
    return halvorn::NextUtf8(text, pos) == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD";
}

}  // namespace

std::size_t FindInvalidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (Malformed(text, pos))
            return start;
    }
    return std::string::npos;
}

bool Utf8Watch::feed(std::string_view piece)
{
    if (failed())
        return false;
    std::size_t pos = 0;
    if (!held_.empty()) {
        const std::size_t need = SequenceLength(static_cast<unsigned char>(held_[0]));
        const std::size_t take = std::min(need - held_.size(), piece.size());
        held_.append(piece.substr(0, take));
        if (held_.size() < need && !piece.empty())
            return true;  // still cut short: the next piece goes on with it
        // Cut short by the end, or whole: decoded as the whole text would be,
        // from the same first byte.
        std::size_t at = 0;
        if (Malformed(held_, at))
            return fail(heldLine_);
        held_.clear();
        pos = take;
        lines_ += std::count(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take), '\n');
    }
    const std::size_t start = pos;
    while (pos < piece.size()) {
        const auto b = static_cast<unsigned char>(piece[pos]);
        if (b < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        if (pos + SequenceLength(b) > piece.size()) {
            held_.assign(piece.substr(pos));
            heldLine_ = lines_ + std::count(piece.begin() + static_cast<std::ptrdiff_t>(start),
                                            piece.begin() + static_cast<std::ptrdiff_t>(at), '\n');
            break;
        }
        if (Malformed(piece, pos))
            return fail(lines_ + std::count(piece.begin() + static_cast<std::ptrdiff_t>(start),
                                            piece.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    }
    lines_ += std::count(piece.begin() + static_cast<std::ptrdiff_t>(start), piece.end(), '\n');
    return true;
}

std::variant<InterchangeDocument, FormatError> ReadWhole(std::string_view text, const Scan &scan)
{
    WholeText in(text);
    InterchangeDocument doc;
    if (auto error = scan(in, &doc, [&doc](InterchangeEntry &&e) { doc.entries.push_back(std::move(e)); }))
        return *std::move(error);
    return doc;
}

}  // namespace qrx
