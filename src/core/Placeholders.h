#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace halvorn {

// Calls found(n, offset, length) for every placeholder "{n}" in the text: a
// "{", the decimal digits of n as std::to_string writes them (no leading
// zero, no sign), and a "}", at offset and length bytes long. Only numbers
// up to limit are reported; a longer run of digits can't be one of them and
// is not converted. Each byte is looked at a bounded number of times.
template <class Found>
void ForEachPlaceholder(std::string_view text, std::uint64_t limit, Found found)
{
    const std::size_t size = text.size();
    for (std::size_t i = text.find('{'); i != std::string_view::npos && i + 2 < size; i = text.find('{', i)) {
        const std::size_t open = i;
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
                found(n, open, j + 1 - open);
        }
        i = j;
    }
}

// True when the translation keeps the numbered placeholders of its English
// text: "{0}", "{1}", ... are looked for in turn, stopping at the first
// number the English text lacks; each one it has must occur in the
// translation too (case-sensitive substring, any order, any count). An empty
// translation always passes.
//
// Each text is read once: the rule's answer without a search per number.
bool ParametersMatch(std::string_view english, std::string_view translated);

// The first number n that the rule requires ("{n}" is in the English text,
// and so is every "{m}" below it) and that the translation lacks; empty when
// it lacks none. Leaves out the rule's exception for an empty translation.
std::optional<std::uint64_t> MissingPlaceholder(std::string_view english, std::string_view translated);

// The text without the bytes 0 to 32 (control characters and the space) at
// either end; bytes from 127 up stay.
std::string_view TrimControl(std::string_view text);

inline constexpr std::string_view kParametersMismatch =
    "Parameters in the English text must be in the translated text.  Example: {0}";

}  // namespace halvorn
