// The changes a spreadsheet or an editor makes to a text on its way, found and undone.

#include "SpreadsheetDamage.h"

#include "TextHelpers.h"
#include "TextView.h"

#include <algorithm>
#include <array>
#include <vector>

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

// The spaces that group a number's thousands in the European forms: the
// space, and the no-break spaces (U+00A0, U+202F) in UTF-8 or as the code
// pages' byte 0xA0. Each made a plain space.
std::string PlainSpaces(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\xC2\xA0") == 0) {
            out += ' ';
            ++i;
        } else if (s.compare(i, 3, "\xE2\x80\xAF") == 0) {
            out += ' ';
            i += 2;
        } else {
            out += s[i] == '\xA0' ? ' ' : s[i];
        }
    }
    return out;
}

// A currency's sign before or after an amount, with a space or none: "$",
// "EUR", or one character beyond ASCII ("€", "£", in UTF-8 or a code
// page's byte). Taken off s; true when there was one.
bool TakeCurrency(std::string_view &s)
{
    const auto beyond = [](std::string_view part) {
        return !part.empty() && part.size() <= 3 &&
               std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    for (const bool front : {true, false}) {
        for (std::string_view sign : {std::string_view("$"), std::string_view("EUR"), std::string_view("USD")})
            if (front ? StartsWith(s, sign) : (s.size() >= sign.size() && s.substr(s.size() - sign.size()) == sign)) {
                s = Trim(front ? s.substr(sign.size()) : s.substr(0, s.size() - sign.size()));
                return true;
            }
        // A run of bytes beyond ASCII at that end, up to a space or a digit.
        std::size_t n = 0;
        while (n < s.size() && static_cast<unsigned char>(front ? s[n] : s[s.size() - 1 - n]) >= 0x80)
            ++n;
        if (n > 0 && n < s.size() && beyond(front ? s.substr(0, n) : s.substr(s.size() - n))) {
            s = Trim(front ? s.substr(n) : s.substr(0, s.size() - n));
            return true;
        }
    }
    return false;
}

// The value of a text that is wholly a number, with an optional sign,
// thousands grouped, a decimal mark and an exponent, as
// "[-]DIGITSeEXPONENT" with neither leading nor trailing zeros in DIGITS:
// "007", "7" and "7.0" give "7e0", "1e5" and "100,000" give "1e5". In the
// English form (european false) "," groups thousands and "." is the
// decimal point; in the European one "." or a space groups them and "," is
// the decimal comma ("1.234,5", "1 234,5", "9,99"). A currency's sign
// before or after it counts for nothing, as spreadsheets drop or add it
// ("$5", "5 $", "$5.00", "9,99 €" and "9.99" are the same); a percent sign
// is kept ("50%", "50 %" and "50.00%").
std::optional<std::string> NumberValue(std::string_view text, bool european = false)
{
    const std::string spaced = PlainSpaces(text);
    std::string_view s = Trim(spaced);
    std::string value, unit;
    // A negative amount in parentheses, as accountants write it: "(5)".
    const bool parenthesised = s.size() > 2 && s.front() == '(' && s.back() == ')';
    if (parenthesised) {
        s = Trim(s.substr(1, s.size() - 2));
        value = "-";
    }
    TakeCurrency(s);
    if (!parenthesised && !s.empty() && (s[0] == '+' || s[0] == '-')) {
        if (s[0] == '-')
            value = "-";
        s = Trim(s.substr(1));
    }
    if (!s.empty() && s.back() == '%') {
        unit = "%";
        s = Trim(s.substr(0, s.size() - 1));
    } else {
        TakeCurrency(s);
    }
    const char group = european ? '.' : ',', mark = european ? ',' : '.';
    std::string digits;
    std::size_t i = 0;
    auto run = [&] {
        const std::size_t start = i;
        while (i < s.size() && IsDigit(s[i]))
            digits.push_back(s[i++]);
        return i - start;
    };
    const std::size_t whole = run();
    if (whole > 0 && whole <= 3 && i < s.size() && (s[i] == group || (european && s[i] == ' '))) {
        const char used = s[i];
        while (i < s.size() && s[i] == used) {
            ++i;
            if (run() != 3)
                return std::nullopt;
        }
    }
    long exponent = 0;
    if (i < s.size() && s[i] == mark) {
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

// The month a name or its abbreviation stands for, in English, German,
// French, Italian, Spanish or Dutch (the ASCII ones), any case, with or
// without a full stop; 0 for none.
int MonthNamed(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    const std::string lower = Lower(name);
    static constexpr std::array<std::string_view, 12> months = {
        " january jan januar janv janvier gen gennaio ene enero januari ",
        " february feb februar fev fevr febbraio febrero februari ",
        " march mar maerz mrz mars marzo maart ",
        " april apr avr avril aprile abr abril ",
        " may mai mag maggio mayo mei ",
        " june jun juni juin giu giugno junio ",
        " july jul juli juil juillet lug luglio julio ",
        " august aug aout ago agosto augustus ",
        " september sep sept set settembre septiembre septembre ",
        " october oct okt oktober octobre ott ottobre octubre ",
        " november nov novembre noviembre ",
        " december dec dez dezember decembre dic dicembre diciembre "};
    if (lower.empty() || lower.find(' ') != std::string::npos)
        return 0;
    const std::string key = " " + lower + " ";
    for (std::size_t m = 0; m < months.size(); ++m)
        if (months[m].find(key) != std::string_view::npos)
            return static_cast<int>(m + 1);
    return 0;
}

// The months and days that a text which is wholly a date may stand for,
// each as "M/D", in the forms a spreadsheet takes for a date under the
// common locales and those it writes (MM/DD/YY): "M/D", "M/D/YYYY" (also
// read as D/M/YYYY, as the European locales take it), "D.M.YYYY" and
// "D.M.", "YYYY-MM-DD", a month's name and a day ("Jan 2", which a German
// spreadsheet takes for January 2002, its first day), or a day and a
// month's name ("2. Jan.", "2 janv"). The year counts for nothing.
std::vector<std::string> MonthDays(std::string_view text)
{
    std::vector<std::string> out;
    const auto add = [&out](int month, int day) {
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31)
            out.push_back(std::to_string(month) + "/" + std::to_string(day));
    };
    const std::string spaced = PlainSpaces(text);
    std::string_view s = Trim(spaced);
    // The parts: numbers and words, with what separates each from the next.
    struct Part {
        std::string_view text;
        bool number;
        char after;  // '/', '.', '-', ' ' or 0 at the end
    };
    std::vector<Part> parts;
    std::size_t i = 0;
    while (i < s.size() && parts.size() < 4) {
        const bool number = IsDigit(s[i]);
        std::size_t n = i;
        while (n < s.size() && (number ? IsDigit(s[n]) : ((s[n] | 0x20) >= 'a' && (s[n] | 0x20) <= 'z')))
            ++n;
        if (n == i)
            return out;
        Part p{s.substr(i, n - i), number, 0};
        i = n;
        if (i < s.size() && (s[i] == '/' || s[i] == '.' || s[i] == '-'))
            p.after = s[i++];
        while (i < s.size() && s[i] == ' ') {
            p.after = p.after ? p.after : ' ';
            ++i;
        }
        parts.push_back(p);
    }
    if (i != s.size() || parts.size() < 2 || parts.size() > 3)
        return out;
    const auto num = [](std::string_view d) {
        int v = 0;
        for (char c : d)
            v = v * 10 + (c - '0');
        return d.size() <= 4 ? v : -1;
    };
    const Part &a = parts[0], &b = parts[1];
    const bool three = parts.size() == 3;
    const bool yearLast = three && parts[2].number && (parts[2].text.size() == 2 || parts[2].text.size() == 4) &&
                          parts[2].after == 0;
    if (a.number && b.number && a.text.size() <= 2 && b.text.size() <= 2) {
        if (a.after == '/' && (!three ? b.after == 0 : b.after == '/' && yearLast)) {
            add(num(a.text), num(b.text));
            if (three)
                add(num(b.text), num(a.text));
        } else if (a.after == '.' && (three ? b.after == '.' && yearLast : b.after == '.' || b.after == 0)) {
            if (three || b.after == '.')  // "1.5" alone is a number
                add(num(b.text), num(a.text));
        }
    } else if (three && a.number && a.text.size() == 4 && a.after == '-' && b.number && b.after == '-' &&
               parts[2].number && parts[2].after == 0) {
        add(num(b.text), num(parts[2].text));
    } else if (!three && !a.number && b.number && b.after == 0 && b.text.size() <= 2) {
        // "Jan 2": the second of January, or January of the year 2.
        if (const int m = MonthNamed(a.text)) {
            add(m, num(b.text));
            add(m, 1);
        }
    } else if (a.number && !b.number && a.text.size() <= 2 && (a.after == '.' || a.after == ' ') &&
               (!three || (yearLast && (b.after == ' ' || b.after == '.')))) {
        add(MonthNamed(std::string(b.text) + (b.after == '.' ? "." : "")), num(a.text));
    }
    return out;
}

// The truth value of a text that is wholly one, as spreadsheets write it in
// the common locales: "TRUE", "WAHR", "VRAI", "VERO", ...; any case.
std::optional<bool> TruthValue(std::string_view text)
{
    const std::string key = " " + Lower(Trim(text)) + " ";
    if (key.size() < 4)
        return std::nullopt;
    if (std::string_view(" true wahr vrai vero verdadero verdadeiro waar sant prawda ").find(key) !=
        std::string_view::npos)
        return true;
    if (std::string_view(" false falsch faux falso onwaar falsk ").find(key) != std::string_view::npos)
        return false;
    return std::nullopt;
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

namespace {

// The keys of what a text stands for as a value: each reading of it as a
// number (English and European forms), a time, a month and day, or a truth
// value. Empty for a text that is none of them.
std::vector<std::string> ValueKeys(std::string_view text)
{
    std::vector<std::string> keys;
    const auto add = [&keys](std::string key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    };
    for (const bool european : {false, true})
        if (auto number = NumberValue(text, european))
            add("\x01#" + *number);
    if (auto time = TimeValue(Trim(text)))
        add("\x01:" + std::to_string(*time));
    for (std::string &date : MonthDays(text))
        add("\x01/" + date);
    if (auto truth = TruthValue(text))
        add(*truth ? "\x01?1" : "\x01?0");
    return keys;
}

}  // namespace

std::vector<std::string> WayKeys(std::string_view text)
{
    const std::string_view value = Trim(text);
    if (IsErrorValue(value) || (!value.empty() && value[0] == '='))
        return {"\x01="};
    std::vector<std::string> keys = ValueKeys(text);
    if (keys.empty())
        keys.push_back("\x02" + PlainLines(text));
    return keys;
}

std::string WayKey(std::string_view text)
{
    return WayKeys(text).front();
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
    // The same number, date or truth value as a spreadsheet writes it under
    // another locale: "3,50" and "3.5", "9,99 €" and "9.99", "01.05.2024"
    // and "05/01/24", "WAHR" and "TRUE", "10 %" and "10.00%".
    {
        const std::vector<std::string> was = ValueKeys(before), is = ValueKeys(now);
        for (const std::string &key : is)
            if (std::find(was.begin(), was.end(), key) != was.end())
                return std::string("the same ") +
                       (key[1] == '#' ? "number" : key[1] == '?' ? "truth value" : "date or time") +
                       " in another form, as a spreadsheet writes it under its locale";
    }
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

std::optional<std::string> SpreadsheetDamage(std::string_view english, std::string_view translated, bool englishBare)
{
    const std::string_view source = Trim(english);
    // The English column went through the spreadsheet too.
    if (IsErrorValue(source))
        return "the English text " + QuoteText(english) +
               " is a spreadsheet's error value: a formula was made of the text";
    if (englishBare && !ValueKeys(english).empty())
        return "the English text " + QuoteText(english) +
               " came back as a value, not as quoted text: a spreadsheet took it for a number, a date or a truth "
               "value, whose leading zeros or form may be lost";
    const std::string_view value = Trim(translated);
    if (value.size() > 1 && value[0] == '0' && AllDigits(value) && AllDigits(source) && source[0] != '0')
        return "the English text " + QuoteText(english) + " has lost the leading zeros of its translation " +
               QuoteText(translated) + ", as a spreadsheet does with numbers";
    if (value.empty() || value == source)
        return std::nullopt;
    if (IsErrorValue(value))
        return "the translation " + QuoteText(translated) +
               " is a spreadsheet's error value: a formula was made of the text";
    // A code page's stand-in for every letter: nothing but question marks
    // and what is not a letter, where the English text has letters.
    const auto letter = [](char c) {
        return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || static_cast<unsigned char>(c) >= 0x80;
    };
    if (CountOf(value, '?') > CountOf(source, '?') && std::none_of(value.begin(), value.end(), letter) &&
        std::count_if(source.begin(), source.end(), letter) >= 2)
        return "the translation " + QuoteText(translated) +
               " is question marks where the English text has letters: it was saved in a code page that lacks them";
    // Only the forms a spreadsheet writes and people seldom type: a date
    // such as 2024-05-01 or a time such as 12:30 PM is a fine translation.
    if (const auto made = DateOrTime(value); made && SpreadsheetForm(*made)) {
        const auto had = DateOrTime(english);
        if (!had || (made->seconds && !had->seconds) || (made->ampm && !had->ampm) || (made->date && !had->date))
            return "the translation " + QuoteText(translated) +
                   " is a date or time as a spreadsheet writes one, which its English text is not";
    }

    if (source.size() > 1 && source[0] == '0' && AllDigits(source) && AllDigits(value) && value[0] != '0')
        return "the translation " + QuoteText(translated) + " has lost the leading zeros of " + QuoteText(source) +
               ", as a spreadsheet does with numbers";
    return std::nullopt;
}

}  // namespace qrx
