/*
 * Compares a translation with its English text and returns a message if the translation looks like
 * something a spreadsheet made of it. SpreadsheetDamage runs its tests in turn on the trimmed
 * texts, and the first that applies gives the message: error values, then dates and times, then
 * lost leading zeros. For dates both texts go through DateOrTime, which lets Numbers eat one group
 * of digits and separators at a time from the front. Nothing is stored between calls.
 */
#include "SpreadsheetDamage.h"

#include "TextView.h"

#include <array>

namespace qrx {

namespace {

// Removes spaces and tabs only. The result is a view into the caller's text, and a text of nothing
// but blanks gives an empty one.
std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!IsDigit(c))
            return false;
    return true;
}

// The shape of a text that is wholly a date, a time, or both.
struct DateShape {
    bool date = false;     // three numbers: 1/2/26, 2026-01-02, 02.01.2026
    bool time = false;     // 1:00, 01:00:00
    bool seconds = false;  // a time of three numbers
    bool ampm = false;     // AM or PM after it
};

// Reads "N SEP N [SEP N]" from the start of s: how many numbers and the
// separator; leaves s after them.
int Numbers(std::string_view &s, char *separator)
{
    // Returns 0 if s does not start with a number of one to four digits, and -1 if a later number
    // is too long or the separators differ, as in "1/2-26". "1:30 PM" gives 2 with ':' and leaves
    // " PM" in s.
    int count = 0;
    *separator = 0;
    while (true) {
        std::size_t n = 0;
        while (n < s.size() && IsDigit(s[n]))
            ++n;
        if (n == 0 || n > 4)
            return count == 0 ? 0 : -1;
        s.remove_prefix(n);
        ++count;
        if (s.empty() || (s[0] != '/' && s[0] != '.' && s[0] != '-' && s[0] != ':'))
            return count;
        if (*separator && s[0] != *separator)
            return -1;
        if (s.size() < 2 || !IsDigit(s[1]))
            return count;  // "1." is a number and a full stop, not a date
        *separator = s[0];
        s.remove_prefix(1);
    }
}

std::optional<DateShape> DateOrTime(std::string_view text)
{
    std::string_view s = Trim(text);
    DateShape shape;
    // At most two parts are read, and a date is refused once a time was seen, so "1/2/26 1:00"
    // passes but "1:00 1/2/26" does not.
    for (int part = 0; part < 2 && !s.empty(); ++part) {
        char separator = 0;
        const int count = Numbers(s, &separator);
        if (count < 2 || count > 3)
            return std::nullopt;
        if (separator == ':') {
            if (shape.time)
                return std::nullopt;
            shape.time = true;
            shape.seconds = count == 3;
        } else {
            // Two numbers are not enough for a date, which spares fractions such as "1/2" and
            // decimals such as "1.5".
            if (count != 3 || shape.date || shape.time)
                return std::nullopt;
            shape.date = true;
        }
        if (!s.empty() && s[0] == ' ')
            s.remove_prefix(1);
        if (shape.time && (s == "AM" || s == "PM" || s == "am" || s == "pm")) {
            shape.ampm = true;
            s = {};
        }
    }
    if (!s.empty() || (!shape.date && !shape.time))
        return std::nullopt;
    return shape;
}

}  // namespace

std::optional<std::string> SpreadsheetDamage(std::string_view english, std::string_view translated)
{
    const std::string_view value = Trim(translated);
    if (value.empty() || value == Trim(english))
        return std::nullopt;
    static constexpr std::array<std::string_view, 9> errors = {
        "#NAME?", "#VALUE!", "#REF!", "#DIV/0!", "#N/A", "#NUM!", "#NULL!", "#ERR!", "#NV"};
    for (std::string_view e : errors)
        if (value == e)
            return "the translation " + QuoteText(translated) +
                   " is a spreadsheet's error value: a formula was made of the text";
    if (value.substr(0, 4) == "Err:" && AllDigits(value.substr(4)))
        return "the translation " + QuoteText(translated) +
               " is a spreadsheet's error value: a formula was made of the text";

    if (const auto made = DateOrTime(value)) {
        const auto had = DateOrTime(english);
        // A date or time in the English text excuses one in the translation, but not parts that it
        // lacks: "1:00" turned into "01:00:00" gained seconds and is reported.
        if (!had || (made->seconds && !had->seconds) || (made->ampm && !had->ampm) || (made->date && !had->date))
            return "the translation " + QuoteText(translated) +
                   " is a date or time as a spreadsheet writes one, which its English text is not";
    }

    const std::string_view source = Trim(english);
    // "007" turned into "7" is reported. The size test leaves out a plain "0", which has no
    // leading zero to lose.
    if (source.size() > 1 && source[0] == '0' && AllDigits(source) && AllDigits(value) && value[0] != '0')
        return "the translation " + QuoteText(translated) + " has lost the leading zeros of " + QuoteText(source) +
               ", as a spreadsheet does with numbers";
    return std::nullopt;
}

}  // namespace qrx
