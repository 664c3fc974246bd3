#pragma once

#include <string_view>

namespace halvorn {

// True when the translation keeps the numbered placeholders of its English
// text: "{0}", "{1}", ... are looked for in turn, stopping at the first
// number the English text lacks; each one it has must occur in the
// translation too (case-sensitive substring, any order, any count). An empty
// translation always passes.
bool ParametersMatch(std::string_view english, std::string_view translated);

// The text without the bytes 0 to 32 (control characters and the space) at
// either end; bytes from 127 up stay.
std::string_view TrimControl(std::string_view text);

inline constexpr std::string_view kParametersMismatch =
    "Parameters in the English text must be in the translated text.  Example: {0}";

}  // namespace halvorn
