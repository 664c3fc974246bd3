#pragma once

// What a spreadsheet makes of a text that it took for a number, a date or a
// formula, looked for in the translations of an imported CSV file.

#include <optional>
#include <string>
#include <string_view>

namespace qrx {

// Why the translation looks changed by a spreadsheet, or empty: an error
// value such as "#NAME?" (a text that started with "=" became a formula), a
// date or time where the English text has none (or one without the seconds,
// the AM/PM or the year the translation has), or a number that lost the
// leading zeros its English text keeps. Both texts in UTF-8; the message
// quotes the translation as shown.
std::optional<std::string> SpreadsheetDamage(std::string_view english, std::string_view translated);

}  // namespace qrx
