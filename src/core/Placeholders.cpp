#include "Placeholders.h"

#include <vector>

namespace halvorn {

namespace {

// Calls found(n) for every "{n}" in the text: a "{", the decimal digits of n
// as std::to_string writes them (no leading zero, no sign), and a "}". Only
// numbers up to limit are reported; a longer run of digits can't be one of
// them and is not converted. Each byte is looked at a bounded number of times.
template <class Found>
void ForEachPlaceholder(std::string_view text, std::uint64_t limit, Found found)
{
    const std::size_t size = text.size();
    for (std::size_t i = text.find('{'); i != std::string_view::npos && i + 2 < size; i = text.find('{', i)) {
        std::size_t j = ++i;
        while (j < size && text[j] >= '0' && text[j] <= '9')
            ++j;
        // The digits start right after the "{" and end right before a "}":
        // no other "{" lies in between, so the search goes on from j.
        const std::size_t digits = j - i;
        if (j < size && text[j] == '}' && digits > 0 && (digits == 1 || text[i] != '0') && digits <= 19) {
            std::uint64_t n = 0;
            for (std::size_t k = i; k < j; ++k)
                n = n * 10 + static_cast<std::uint64_t>(text[k] - '0');  // 19 digits fit 64 bits
            if (n <= limit)
                found(n);
        }
        i = j;
    }
}

}  // namespace

std::optional<std::uint64_t> MissingPlaceholder(std::string_view english, std::string_view translated)
{
    // The rule asks for "{0}", "{1}", ... up to the first number the English
    // text lacks. Every placeholder takes at least three bytes, so that
    // number is at most size / 3, and larger ones play no part.
    const std::uint64_t limit = english.size() / 3;
    std::vector<bool> inEnglish(limit + 1, false);
    ForEachPlaceholder(english, limit, [&](std::uint64_t n) { inEnglish[n] = true; });
    std::uint64_t required = 0;  // "{0}" ... "{required - 1}" must be in the translation
    while (required <= limit && inEnglish[required])
        ++required;
    if (required == 0)
        return std::nullopt;

    std::vector<bool> inTranslation(required, false);
    ForEachPlaceholder(translated, required - 1, [&](std::uint64_t n) { inTranslation[n] = true; });
    for (std::uint64_t n = 0; n < required; ++n)
        if (!inTranslation[n])
            return n;
    return std::nullopt;
}

bool ParametersMatch(std::string_view english, std::string_view translated)
{
    return translated.empty() || !MissingPlaceholder(english, translated);
}

std::string_view TrimControl(std::string_view text)
{
    auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isControl(text[begin]))
        ++begin;
    while (end > begin && isControl(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace halvorn
