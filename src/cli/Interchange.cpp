/*
 * Small checks on text shared by the interchange formats: membership in the English string table,
 * filler header values, malformed UTF-8 and line numbers for messages.
 */
#include "Interchange.h"

#include "CodePage.h"
#include "EnglishStrings.h"

#include <algorithm>
#include <unordered_set>

namespace qrx {

bool InCatalogue(std::string_view english)
{
    // Built once, on the first call; the views point into the table, so no text is copied.
    static const std::unordered_set<std::string_view> catalogue(halvorn::EnglishStringTable.begin(),
                                                                halvorn::EnglishStringTable.end());
    return catalogue.count(english) != 0;
}

bool IsPlaceholderHeaderValue(std::string_view utf8)
{
    return utf8.empty() || utf8 == "FULL NAME <EMAIL@ADDRESS>" || utf8 == "Automatically generated" ||
           utf8 == "LANGUAGE <LL@li.org>";
}

std::size_t FindInvalidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = halvorn::NextUtf8(text, pos);
        // U+FFFD stands for malformed input unless it was spelled out.
        if (c == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD")
            return start;
    }
    return std::string::npos;
}

std::int64_t LineAt(const std::string &text, std::size_t pos)
{
    pos = std::min(pos, text.size());
    return 1 + static_cast<std::int64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

}  // namespace qrx
