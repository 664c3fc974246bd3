#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace halvorn {

inline constexpr std::size_t kEnglishStringCount = 344;

// The built-in English user-interface texts of the mobile application.
extern const std::array<std::string_view, kEnglishStringCount> EnglishStringTable;

// True when the English text is one of the catalogue's.
bool InCatalogue(std::string_view english);

}  // namespace halvorn
