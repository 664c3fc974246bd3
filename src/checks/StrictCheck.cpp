#include "StrictCheck.h"

#include "CodePage.h"
#include "TextHash.h"
#include "TextView.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace qrx {

namespace {

// Each "{digits}" of the text, in order.
template <class Each>
void ForEachPlaceholder(std::string_view text, Each each)
{
    for (std::size_t pos = text.find('{'); pos != std::string_view::npos; pos = text.find('{', pos + 1)) {
        std::size_t end = pos + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end > pos + 1 && end < text.size() && text[end] == '}')
            each(text.substr(pos, end - pos + 1));
    }
}

std::string_view TrimEnd(std::string_view s, std::string_view chars)
{
    const auto last = s.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool EndsWith(std::string_view s, std::string_view end)
{
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Whether the text has a character of the block [first, last].
bool HasScript(std::string_view utf8, char32_t first, char32_t last)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = halvorn::NextUtf8(utf8, pos);
        if (c >= first && c <= last)
            return true;
    }
    return false;
}

// The punctuation a text ends with, after spaces and line breaks: one of
// ".", ":", "?", "!", "…"; empty for none. The forms other languages write
// count as these: full-width ones, the Greek question mark (also as ";" in
// a Greek text), the Arabic, Armenian and Ethiopic ones, the danda, the
// Khmer, Myanmar and N'Ko ones.
std::string_view EndPunctuation(std::string_view text, bool greek)
{
    text = TrimEnd(text, " \t\r\n");
    if (EndsWith(text, "...") || EndsWith(text, "\u2026"))
        return "\u2026";
    static constexpr std::pair<std::string_view, std::string_view> marks[] = {
        {".", "."}, {":", ":"}, {"?", "?"}, {"!", "!"},
        {"\u3002", "."}, {"\uFF0E", "."}, {"\uFF1A", ":"}, {"\uFF1F", "?"}, {"\uFF01", "!"},
        {"\u037E", "?"},                                                       // Greek question mark
        {"\u061F", "?"},                                                       // Arabic question mark
        {"\u0589", "."}, {"\u055D", ":"}, {"\u055C", "!"}, {"\u055E", "?"},     // Armenian
        {"\u1362", "."}, {"\u1367", "?"}, {"\u1365", ":"},                      // Ethiopic
        {"\u0964", "."},                                                       // danda
        {"\u17D4", "."}, {"\u17D6", ":"},                                      // Khmer
        {"\u104B", "."},                                                       // Myanmar
        {"\u07F9", "!"},                                                       // N'Ko
    };
    for (const auto &[mark, as] : marks)
        if (EndsWith(text, mark))
            return as;
    if (greek && EndsWith(text, ";"))
        return "?";
    return {};
}

// How the text breaks its lines: "CR LF", "LF", "CR", "mixed", or empty
// when it has no line break.
std::string_view LineBreakKind(std::string_view text)
{
    std::string_view kind;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view here;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            here = "CR LF";
            ++i;
        } else if (text[i] == '\n') {
            here = "LF";
        } else if (text[i] == '\r') {
            here = "CR";
        } else {
            continue;
        }
        if (!kind.empty() && kind != here)
            return "mixed";
        kind = here;
    }
    return kind;
}

// The numbers of a text, in order, as their digits: a run of digits with
// "." or "," between digits is one number, and its separators do not count
// ("1,234" and "1.234", "1.5" and "1,5" are the same in their languages).
// The digits of placeholders ("{0}") are no numbers.
std::vector<std::string> Numbers(std::string_view text)
{
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '{') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end > i + 1 && end < text.size() && text[end] == '}') {
                i = end + 1;
                continue;
            }
        }
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::string digits;
        while (i < text.size()) {
            if (text[i] >= '0' && text[i] <= '9')
                digits.push_back(text[i++]);
            else if ((text[i] == '.' || text[i] == ',') && i + 1 < text.size() && text[i + 1] >= '0' &&
                     text[i + 1] <= '9')
                ++i;
            else
                break;
        }
        numbers.push_back(std::move(digits));
    }
    return numbers;
}

std::string Listed(const std::vector<std::string> &items)
{
    std::string out;
    for (const auto &item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out.empty() ? std::string("none") : out;
}

std::size_t LineBreaks(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++n;
    return n;
}

std::string_view Leading(std::string_view s)
{
    return s.substr(0, std::min(s.size(), s.find_first_not_of(" \t")));
}

std::string_view Trailing(std::string_view s)
{
    const auto last = s.find_last_not_of(" \t");
    return last == std::string_view::npos ? s : s.substr(last + 1);
}

std::size_t Characters(std::string_view utf8)
{
    std::size_t n = 0;
    for (char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Letters: ASCII ones and the code points from U+00C0 up (the letters of
// the code pages), but for the multiplication and division signs and the
// punctuation above U+2000.
std::size_t Letters(std::string_view utf8)
{
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = halvorn::NextUtf8(utf8, pos);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF) && c != 0xFFFD))
            ++n;
    }
    return n;
}

std::string Shown(std::string_view text)
{
    return QuoteText(text);
}

// The warnings of an entry, in order; earlier() gives the one that compares
// it with earlier entries, where it belongs among them.
template <class Earlier>
void Warnings(const std::string &english, const std::string &translated, const StrictCheck::Warn &warn,
              const Earlier &earlier)
{
    if (translated.empty())
        return;

    std::unordered_set<std::string_view, halvorn::TextHash> inEnglish;
    ForEachPlaceholder(english, [&](std::string_view p) { inEnglish.insert(p); });
    std::unordered_set<std::string_view, halvorn::TextHash> reported;
    ForEachPlaceholder(translated, [&](std::string_view p) {
        if (!inEnglish.count(p) && reported.insert(p).second)
            warn("the translation has " + std::string(p) + ", which its English text lacks");
    });

    // Thai writes no full stop.
    const auto endEnglish = EndPunctuation(english, false),
               endTranslated = EndPunctuation(translated, HasScript(translated, 0x0370, 0x03FF));
    if (endEnglish != endTranslated &&
        !(endEnglish == "." && endTranslated.empty() && HasScript(translated, 0x0E00, 0x0E7F))) {
        auto shown = [](std::string_view p) { return p.empty() ? std::string("no end punctuation") : Shown(p); };
        warn("the English text ends with " + shown(endEnglish) + ", the translation with " + shown(endTranslated));
    }

    const std::size_t breaksEnglish = LineBreaks(english), breaksTranslated = LineBreaks(translated);
    if (breaksEnglish != breaksTranslated)
        warn("the English text has " + std::to_string(breaksEnglish) + " line break" +
             (breaksEnglish == 1 ? "" : "s") + ", the translation " + std::to_string(breaksTranslated));
    else if (LineBreakKind(english) != LineBreakKind(translated))
        warn("the line breaks differ: " + std::string(LineBreakKind(english)) + " in the English text, " +
             std::string(LineBreakKind(translated)) + " in the translation");

    // Numbers that differ, in any order: each number counts as often as
    // it is written.
    auto numbersEnglish = Numbers(english), numbersTranslated = Numbers(translated);
    if (!numbersEnglish.empty() || !numbersTranslated.empty()) {
        auto sortedEnglish = numbersEnglish, sortedTranslated = numbersTranslated;
        std::sort(sortedEnglish.begin(), sortedEnglish.end());
        std::sort(sortedTranslated.begin(), sortedTranslated.end());
        if (sortedEnglish != sortedTranslated)
            warn("the numbers differ: " + Listed(numbersEnglish) + " in the English text, " +
                 Listed(numbersTranslated) + " in the translation");
    }

    if (Leading(english) != Leading(translated))
        warn("the spaces at the start differ: " + Shown(Leading(english)) + " in the English text, " +
             Shown(Leading(translated)) + " in the translation");
    if (Trailing(english) != Trailing(translated))
        warn("the spaces at the end differ: " + Shown(Trailing(english)) + " in the English text, " +
             Shown(Trailing(translated)) + " in the translation");

    if (translated == english && Letters(english) >= 4)
        warn("the translation is the English text itself");

    earlier();

    // A short text often takes a long word ("Add", "Hinzufügen"): only
    // English texts of 10 characters or more are measured.
    const std::size_t lengthEnglish = Characters(english), lengthTranslated = Characters(translated);
    if (lengthEnglish >= 10 && lengthTranslated > 3 * lengthEnglish)
        warn("the translation has " + std::to_string(lengthTranslated) + " characters, more than three times the " +
             std::to_string(lengthEnglish) + " of its English text");
}

}  // namespace

void StrictCheck::entry(std::size_t index, const std::string &english, const std::string &translated,
                        const Warn &warn)
{
    Warnings(english, translated, warn, [&] {
        const auto earlierEnglish = [this](std::uint32_t i) { return earlier_(i, true); };
        // Half of the translation's hash: where halves agree, the texts decide.
        const auto hashTranslated = static_cast<std::uint32_t>(FirstIndex::Hash(translated));
        if (const auto first = firstTranslation_.insert(english, static_cast<std::uint32_t>(index), hashTranslated,
                                                        earlierEnglish)) {
            // Different hashes: different texts. Equal ones: the texts decide.
            std::string before;
            if (first->value != hashTranslated || (before = earlier_(first->index, false)) != translated) {
                if (before.empty())
                    before = earlier_(first->index, false);
                warn("translated otherwise than in entry " + std::to_string(first->index + 1) + " (" +
                     Shown(before) + ")");
            }
        }
    });
}

void StrictCheck::TextWarnings(const std::string &english, const std::string &translated, const Warn &warn)
{
    Warnings(english, translated, warn, [] {});
}

}  // namespace qrx
