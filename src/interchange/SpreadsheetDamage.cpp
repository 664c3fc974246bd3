// The changes a spreadsheet or an editor makes to a text on its way, found and undone.

#include "SpreadsheetDamage.h"

#include "TextHelpers.h"
#include "TextView.h"

#include <algorithm>
#include <array>

namespace qrx {

namespace {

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
    bool shortYear = false;  // a date with "/" whose last number has two digits: 01/02/26
};

// Reads "N SEP N [SEP N]" from the start of s: how many numbers and the
// separator; leaves s after them.
int Numbers(std::string_view &s, char *separator, std::size_t *lastLength)
{
    int count = 0;
    *separator = 0;
    while (true) {
        std::size_t n = 0;
        while (n < s.size() && IsDigit(s[n]))
            ++n;
        if (n == 0 || n > 4)
            return count == 0 ? 0 : -1;
        *lastLength = n;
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
    for (int part = 0; part < 2 && !s.empty(); ++part) {
        char separator = 0;
        std::size_t lastLength = 0;
        const int count = Numbers(s, &separator, &lastLength);
        if (count < 2 || count > 3)
            return std::nullopt;
        if (separator == ':') {
            if (shape.time)
                return std::nullopt;
            shape.time = true;
            shape.seconds = count == 3;
        } else {
            if (count != 3 || shape.date || shape.time)
                return std::nullopt;
            shape.date = true;
            shape.shortYear = separator == '/' && lastLength == 2;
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

bool IsErrorValue(std::string_view value)
{
    static constexpr std::array<std::string_view, 9> errors = {
        "#NAME?", "#VALUE!", "#REF!", "#DIV/0!", "#N/A", "#NUM!", "#NULL!", "#ERR!", "#NV"};
    for (std::string_view e : errors)
        if (value == e)
            return true;
    return value.size() > 4 && value.substr(0, 4) == "Err:" && AllDigits(value.substr(4));
}

// The forms of date and time that a spreadsheet writes for a cell it took
// for one, and that people rarely type: a time with seconds and AM or PM,
// a date with "/" and a year of two digits.
bool SpreadsheetForm(const DateShape &shape)
{
    return (shape.time && shape.seconds && shape.ampm) || (shape.date && shape.shortYear);
}

std::optional<std::string> DateMadeOf(std::string_view before, std::string_view now)
{
    const auto made = DateOrTime(now);
    if (!made)
        return std::nullopt;
    const auto had = DateOrTime(before);
    if (had ? (made->seconds && !had->seconds) || (made->ampm && !had->ampm) || (made->date && !had->date)
            : SpreadsheetForm(*made))
        return "a date or time as a spreadsheet writes one";
    return std::nullopt;
}

// The value of a text that is wholly a number, with an optional sign,
// thousands separated by commas, a decimal point and an exponent, as
// "[-]DIGITSeEXPONENT" with neither leading nor trailing zeros in DIGITS:
// "007", "7" and "7.0" give "7e0", "1e5" and "100,000" give "1e5".
std::optional<std::string> NumberValue(std::string_view s)
{
    s = Trim(s);
    std::string value, unit;
    // A negative amount in parentheses, as accountants write it: "(5)".
    const bool parenthesised = s.size() > 2 && s.front() == '(' && s.back() == ')';
    if (parenthesised) {
        s = s.substr(1, s.size() - 2);
        value = "-";
    } else if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        if (s[0] == '-')
            value = "-";
        s.remove_prefix(1);
    }
    // A currency or a percentage: "$5" and "$5.00", "50%" and "50.00%".
    if (!s.empty() && s.front() == '$') {
        unit = "$";
        s.remove_prefix(1);
    } else if (!s.empty() && s.back() == '%') {
        unit = "%";
        s.remove_suffix(1);
    }
    std::string digits;
    std::size_t i = 0;
    auto run = [&] {
        const std::size_t start = i;
        while (i < s.size() && IsDigit(s[i]))
            digits.push_back(s[i++]);
        return i - start;
    };
    const std::size_t whole = run();
    while (whole > 0 && whole <= 3 && i < s.size() && s[i] == ',') {
        ++i;
        if (run() != 3)
            return std::nullopt;
    }
    long exponent = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        exponent = -static_cast<long>(run());
    }
    if (digits.empty())
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        const std::size_t start = i;
        long e = 0;
        while (i < s.size() && IsDigit(s[i]) && i - start < 4)
            e = e * 10 + (s[i++] - '0');
        if (i == start)
            return std::nullopt;
        exponent += negative ? -e : e;
    }
    if (i != s.size())
        return std::nullopt;
    const auto nonZero = digits.find_first_not_of('0');
    if (nonZero == std::string::npos)
        return "0" + unit;
    const auto last = digits.find_last_not_of('0');
    exponent += static_cast<long>(digits.size() - 1 - last);
    return value + digits.substr(nonZero, last - nonZero + 1) + "e" + std::to_string(exponent) + unit;
}

// The month and day of a text that is wholly a date a spreadsheet takes
// for one and writes as MM/DD/YY: "M/D", "M/D/YYYY" (whose year is left
// out: "1/2" gets this year's), or a month's name and a day ("Jan 2").
std::optional<std::string> MonthDay(std::string_view text)
{
    std::string_view s = Trim(text);
    auto number = [&s](std::size_t most) -> std::optional<int> {
        std::size_t n = 0;
        int v = 0;
        while (n < s.size() && n < most && IsDigit(s[n]))
            v = v * 10 + (s[n++] - '0');
        if (n == 0 || (n < s.size() && IsDigit(s[n])))
            return std::nullopt;
        s.remove_prefix(n);
        return v;
    };
    std::optional<int> month, day;
    if (!s.empty() && IsDigit(s[0])) {
        month = number(2);
        if (!month || s.empty() || s[0] != '/')
            return std::nullopt;
        s.remove_prefix(1);
        day = number(2);
        if (!day)
            return std::nullopt;
        if (!s.empty()) {
            if (s[0] != '/')
                return std::nullopt;
            s.remove_prefix(1);
            const std::size_t digits = s.size();
            if (!number(4) || !s.empty() || (digits != 2 && digits != 4))
                return std::nullopt;
        }
    } else {
        // A month's name, whole or its first three letters.
        static constexpr std::array<std::string_view, 12> names = {
            "january", "february", "march", "april", "may", "june", "july", "august", "september", "october",
            "november", "december"};
        std::size_t n = 0;
        while (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z')))
            ++n;
        if (n < 3 || n >= s.size() || s[n] != ' ')
            return std::nullopt;
        std::string name(s.substr(0, n));
        for (char &c : name)
            c = static_cast<char>(c | 0x20);
        for (std::size_t m = 0; m < names.size(); ++m)
            if (name == names[m] || name == names[m].substr(0, 3))
                month = static_cast<int>(m + 1);
        s.remove_prefix(n + 1);
        day = number(2);
        if (!month || !day || !s.empty())
            return std::nullopt;
    }
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    return std::to_string(*month) + "/" + std::to_string(*day);
}

// The second of the day of a text that is wholly a time, "H:MM", "H:MM:SS",
// either with AM or PM: "01:00" and "01:00:00 AM" are the same.
std::optional<long> TimeValue(std::string_view text)
{
    std::string_view s = Trim(text);
    long parts[3] = {0, 0, 0};
    int count = 0;
    while (count < 3) {
        std::size_t n = 0;
        long v = 0;
        while (n < s.size() && n < 2 && IsDigit(s[n]))
            v = v * 10 + (s[n++] - '0');
        if (n == 0)
            return std::nullopt;
        parts[count++] = v;
        s.remove_prefix(n);
        if (s.empty() || s[0] != ':')
            break;
        s.remove_prefix(1);
    }
    if (count < 2 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    if (!s.empty() && s[0] == ' ')
        s.remove_prefix(1);
    if (s == "AM" || s == "am" || s == "PM" || s == "pm") {
        if (parts[0] < 1 || parts[0] > 12)
            return std::nullopt;
        parts[0] = parts[0] % 12 + (s[0] == 'P' || s[0] == 'p' ? 12 : 0);
    } else if (!s.empty() || parts[0] > 23) {
        return std::nullopt;
    }
    return (parts[0] * 60 + parts[1]) * 60 + parts[2];
}

// The byte that an escape at the start of text stands for, and its length:
// C's \n, \r, \t, \a, \b, \f, \v, \\, \", octal \NNN and \xHH, and XML's
// &#N; and &#xH; for an ASCII character. Length 0 for none.
std::pair<char, std::size_t> Escape(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '\\') {
        static constexpr std::string_view named = "n\nr\rt\ta\ab\bf\fv\v\\\\\"\"";
        for (std::size_t k = 0; k < named.size(); k += 2)
            if (text[1] == named[k])
                return {named[k + 1], 2};
        std::size_t n = 1;
        int value = 0;
        while (n < text.size() && n < 4 && text[n] >= '0' && text[n] <= '7')
            value = value * 8 + (text[n++] - '0');
        if (n > 1 && value < 256)
            return {static_cast<char>(value), n};
        if (text[1] == 'x') {
            n = 2;
            value = 0;
            while (n < text.size() && n < 4 && HexDigitValue(text[n]) >= 0)
                value = value * 16 + HexDigitValue(text[n++]);
            if (n > 2)
                return {static_cast<char>(value), n};
        }
        return {0, 0};
    }
    if (text.size() >= 4 && text[0] == '&' && text[1] == '#') {
        const bool hex = text[2] == 'x' || text[2] == 'X';
        std::size_t n = hex ? 3 : 2;
        int value = 0;
        while (n < text.size() && n < 8 && (hex ? HexDigitValue(text[n]) >= 0 : IsDigit(text[n]))) {
            value = value * (hex ? 16 : 10) + (hex ? HexDigitValue(text[n]) : text[n] - '0');
            ++n;
        }
        if (n > (hex ? 3u : 2u) && n < text.size() && text[n] == ';' && value < 0x80)
            return {static_cast<char>(value), n + 1};
    }
    return {0, 0};
}

// The text with its escapes read (see Escape), CR LF and CR made LF, and
// without 0 bytes, which a spreadsheet drops.
std::string PlainLines(std::string_view text)
{
    std::string read;
    read.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto [byte, length] = Escape(text.substr(i));
        if (length) {
            read.push_back(byte);
            i += length;
        } else {
            read.push_back(text[i++]);
        }
    }
    std::string out;
    out.reserve(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == '\0')
            continue;
        if (read[i] != '\r')
            out.push_back(read[i]);
        else if (i + 1 == read.size() || read[i + 1] != '\n')
            out.push_back('\n');
    }
    return out;
}

std::size_t CountOf(std::string_view text, char c)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

std::size_t BeyondAscii(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
}

}  // namespace

std::string WayKey(std::string_view text)
{
    const std::string_view value = Trim(text);
    if (IsErrorValue(value) || (!value.empty() && value[0] == '='))
        return "\x01=";
    if (auto number = NumberValue(value))
        return "\x01#" + *number;
    if (auto time = TimeValue(value))
        return "\x01:" + std::to_string(*time);
    if (auto date = MonthDay(value))
        return "\x01/" + *date;
    return "\x02" + PlainLines(text);
}

std::optional<std::string> ChangedOnItsWay(std::string_view before, std::string_view now)
{
    if (now.empty() || now == before)
        return std::nullopt;
    // gettext's tools end a text at its first 0 byte.
    if (const auto zero = before.find('\0'); zero != std::string_view::npos && now == before.substr(0, zero))
        return std::string("it was cut at its 0 byte, as gettext's tools (msgcat, msgmerge) cut texts");
    // A code page's stand-in for a character it lacks; in UTF-8 a letter is
    // several bytes, so only "fewer" is asked of them.
    if (CountOf(now, '?') > CountOf(before, '?') && BeyondAscii(now) < BeyondAscii(before))
        return std::string("question marks where the base has letters: it was saved in a code page that lacks them");
    if (IsErrorValue(Trim(now)) && !IsErrorValue(Trim(before)))
        return std::string("a spreadsheet's error value: a formula was made of the text");
    const auto wasNumber = NumberValue(before), isNumber = NumberValue(now);
    if (wasNumber && isNumber && *wasNumber == *isNumber) {
        const std::string_view was = Trim(before);
        const std::size_t sign = !was.empty() && (was[0] == '-' || was[0] == '+');
        if (was.size() > sign + 1 && was[sign] == '0' && IsDigit(was[sign + 1]))
            return std::string("the number lost its leading zeros, as a spreadsheet does with numbers");
        return std::string("the same number in another form, as a spreadsheet writes numbers");
    }
    if (Trim(before).find_first_not_of("0123456789/.-: ") == std::string_view::npos)
        if (auto date = DateMadeOf(before, now))
            return date;
    if (PlainLines(before) == PlainLines(now)) {
        if (CountOf(now, '\r') < CountOf(before, '\r'))
            return std::string("its line breaks changed: CR LF became LF");
        if (CountOf(now, '\r') > CountOf(before, '\r'))
            return std::string("its line breaks changed: LF became CR LF");
        if (CountOf(now, '\0') < CountOf(before, '\0'))
            return std::string("its 0 bytes were dropped, as a spreadsheet does");
        return std::string("its escapes changed: \\n, \\\\, \\001, &#x1; and the like were read as text or as "
                           "what they stand for");
    }
    return std::nullopt;
}

std::optional<std::string> SpreadsheetDamage(std::string_view english, std::string_view translated)
{
    const std::string_view value = Trim(translated);
    if (value.empty() || value == Trim(english))
        return std::nullopt;
    if (IsErrorValue(value))
        return "the translation " + QuoteText(translated) +
               " is a spreadsheet's error value: a formula was made of the text";
    // Only the forms a spreadsheet writes and people seldom type: a date
    // such as 2024-05-01 or a time such as 12:30 PM is a fine translation.
    if (const auto made = DateOrTime(value); made && SpreadsheetForm(*made)) {
        const auto had = DateOrTime(english);
        if (!had || (made->seconds && !had->seconds) || (made->ampm && !had->ampm) || (made->date && !had->date))
            return "the translation " + QuoteText(translated) +
                   " is a date or time as a spreadsheet writes one, which its English text is not";
    }

    const std::string_view source = Trim(english);
    if (source.size() > 1 && source[0] == '0' && AllDigits(source) && AllDigits(value) && value[0] != '0')
        return "the translation " + QuoteText(translated) + " has lost the leading zeros of " + QuoteText(source) +
               ", as a spreadsheet does with numbers";
    return std::nullopt;
}

}  // namespace qrx
