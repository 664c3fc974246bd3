#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvorn {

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
