#include "Placeholders.h"

#include <vector>

namespace halvorn {

std::optional<std::uint64_t> MissingPlaceholder(std::string_view english, std::string_view translated)
{
    // The rule asks for "{0}", "{1}", ... up to the first number the English
    // text lacks. Every placeholder takes at least three bytes, so that
    // number is at most size / 3, and larger ones play no part.
    const std::uint64_t limit = english.size() / 3;
    std::vector<bool> inEnglish(limit + 1, false);
    ForEachPlaceholder(english, limit, [&](std::uint64_t n, std::size_t, std::size_t) { inEnglish[n] = true; });
    std::uint64_t required = 0;  // "{0}" ... "{required - 1}" must be in the translation
    while (required <= limit && inEnglish[required])
        ++required;
    if (required == 0)
        return std::nullopt;

    std::vector<bool> inTranslation(required, false);
    ForEachPlaceholder(translated, required - 1, [&](std::uint64_t n, std::size_t, std::size_t) { inTranslation[n] = true; });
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
