#pragma once

// What a spreadsheet makes of a text that it took for a number, a date or a
// formula, looked for in the translations of an imported CSV file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrx {

// Why the translation looks changed by a spreadsheet, or empty: an error
// value such as "#NAME?" (a text that started with "=" became a formula), a
// date or time where the English text has none (or one without the seconds,
// the AM/PM or the year the translation has), or a number that lost the
// leading zeros its English text keeps. Both texts in UTF-8; the message
// quotes the translation as shown.
// The English column is looked at too: an error value, a text that came
// back as a bare (unquoted) value where englishBare (qrx quotes every text,
// and a spreadsheet quotes the cells it keeps as text), an English text
// that lost the leading zeros its translation keeps; and a translation of
// question marks only where the English text has letters (a code page that
// lacks them).
std::optional<std::string> SpreadsheetDamage(std::string_view english, std::string_view translated,
                                             bool englishBare = false);

// The usual changes of a text on its way through a spreadsheet or an editor,
// undone as far as they can be: two texts with the same key are the same
// text before those changes. A number in any form (leading zeros, "1.0",
// "1e5", "1,234", "$5.00", "50.00%", "(5)") gives the key of its value, and
// so does a time ("01:00", "01:00:00 AM") or a month and day ("1/2", "Jan 2",
// "01/02/26"); a formula ("=...") and a
// spreadsheet's error value give one key; otherwise CR LF and CR count as
// LF, the escapes \n, \r, \t, \\ and \" as what they stand for, and 0 bytes
// (which a spreadsheet drops) not at all. Works on
// UTF-8 and on the code pages alike (only ASCII is looked at).
std::string WayKey(std::string_view text);
// Every key of a text: a number, date or truth value can be read in more
// than one way ("1,234" is 1234 in English and 1.234 in German; "01/02/24"
// is the second of January or the first of February; "Jan 2" is also
// January 2002 to a German spreadsheet), each giving a key; numbers and
// dates also in the forms of the common European locales (a decimal comma,
// "." or a space between thousands, a currency before or after the amount,
// "%" after a space, "01.05.2024", "2. Jan."), and truth values in their
// languages ("WAHR", "VRAI", "VERO", ...). The first is WayKey's.
std::vector<std::string> WayKeys(std::string_view text);

// Why `now` looks like `before` after such a change on its way, or empty
// when it looks like a change a person made: question marks where `before`
// has characters beyond ASCII (a code page that lacked them), the text up
// to its first 0 byte (as gettext's tools cut texts), a number in
// another form, an error value, a date or time made of a number, other line
// breaks or escapes. Texts in the same encoding; the reason names no text.
std::optional<std::string> ChangedOnItsWay(std::string_view before, std::string_view now);

}  // namespace qrx
