/*
 * Reads texts as sequences of 32-bit symbols and judges from them how alike two texts are and
 * whether a stored translation can serve a new text. Tokens cuts out the placeholders and digit
 * runs. Walk then feeds them and the decoded characters to Normalise, which keeps only each
 * token's kind, or to ValueSymbols, which keeps its text. Percent joins the parts: equal shapes go
 * to Carry, and where that fails or the shapes differ, BoundedDistance compares the value symbols.
 * The two hashes and Words work on a shape from Normalise. LanguageOf stands apart and holds the
 * one state kept between calls, under its own mutex.
 */
#include "Matching.h"

#include "Dictionaries.h"
#include "Placeholders.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace halvorn::memory {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The code point of the UTF-8 sequence at text[i] and its length; a byte that
// does not start a valid sequence is one symbol of its own, above the code
// points.
std::uint32_t Decode(std::string_view text, std::size_t i, std::size_t &length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    length = 1;
    if (b < 0x80)
        return b;
    std::size_t need = 0;
    std::uint32_t cp = 0;
    std::uint32_t least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, cp = b & 0x07, least = 0x10000;
    } else {
        return 0x110000 + b;
    }
    // A sequence cut off by the end of the text. As with the other invalid cases, length is still
    // 1, so the caller resumes at the very next byte. Invalid bytes give 0x110080 to 0x1100FF,
    // below kNumber, so they can't be taken for a token.
    if (i + need >= text.size())
        return 0x110000 + b;
    for (std::size_t k = 1; k <= need; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0x110000 + b;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 would give 0, under the least of 0x800), surrogates and
    // values past the last code point.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0x110000 + b;
    length = need + 1;
    return cp;
}

// Appends cp as UTF-8. It must be at most 0x10FFFF, which Words ensures by passing only what
// IsLetter accepts.
void Encode(std::uint32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Walks the text: each token as itself, each character between them as its
// code point.
template <class OnToken, class OnChar>
void Walk(std::string_view text, const std::vector<Token> &tokens, OnToken onToken, OnChar onChar)
{
    std::size_t i = 0;
    auto next = tokens.begin();
    while (i < text.size()) {
        // The tokens must come from this same text, in ascending order and without overlap: if the
        // walk passed a token's offset, next would stay on it and the later tokens would be read
        // as plain characters. Multi-byte characters can't cause this, as their further bytes are
        // all 0x80 or above, never a digit or a brace.
        if (next != tokens.end() && next->offset == i) {
            onToken(*next);
            i += next->length;
            ++next;
            continue;
        }
        std::size_t length = 1;
        onChar(Decode(text, i, length));
        i += length;
    }
}

// The text's symbols with each token as a symbol of its text, shared through
// values by the texts compared.
std::vector<std::uint32_t> ValueSymbols(std::string_view text,
                                        std::unordered_map<std::string_view, std::uint32_t> &values)
{
    std::vector<std::uint32_t> symbols;
    symbols.reserve(text.size());
    Walk(
        text, Tokens(text),
        [&](const Token &t) {
            // The number offered is used only when the text is new to the map. "2 of 3" followed
            // by "3 of 4" gives 2, 3 and 4 the symbols kFirstValue, +1 and +2, with 3 the same in
            // both. The keys are views, so the texts must outlive the map.
            const auto [it, added] =
                values.try_emplace(t.text(text), kFirstValue + static_cast<std::uint32_t>(values.size()));
            symbols.push_back(it->second);
        },
        [&](std::uint32_t c) { symbols.push_back(c); });
    return symbols;
}

// Tokens' symbols and invalid bytes lie above 0x10FFFF, so they count as no letter and end a word.
bool IsLetter(std::uint32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // Past ASCII: the letters of Latin-1 and every script after it, leaving
    // out the general punctuation block and anything above the code points.
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F) && c <= 0x10FFFF;
}

std::string_view TrimSpaces(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<Token> Tokens(std::string_view text)
{
    std::vector<Token> placeholders;
    // Placeholders are found first so that the digit in "{0}" isn't also taken as a number. The
    // merge below needs them in ascending order.
    ForEachPlaceholder(text, std::numeric_limits<std::uint64_t>::max(), [&](std::uint64_t, std::size_t at, std::size_t length) {
        placeholders.push_back({Token::Placeholder, at, length});
    });
    // Numbers are the digit runs outside the placeholders.
    std::vector<Token> tokens;
    tokens.reserve(placeholders.size());
    auto next = placeholders.begin();
    std::size_t i = 0;
    // Going byte by byte is enough, since no byte of a multi-byte character equals a digit. "Copy
    // 12 of {0}" gives a Number at 5 of length 2 and a Placeholder at 11 of length 3.
    while (i < text.size()) {
        if (next != placeholders.end() && next->offset == i) {
            tokens.push_back(*next);
            i += next->length;
            ++next;
        } else if (IsDigit(text[i])) {
            const std::size_t start = i;
            while (i < text.size() && IsDigit(text[i]) && !(next != placeholders.end() && next->offset == i))
                ++i;
            tokens.push_back({Token::Number, start, i - start});
        } else {
            ++i;
        }
    }
    return tokens;
}

// A digit run becomes one symbol whatever its length, so "7 files" and "12 files" have equal
// shapes. A symbol takes at least one byte of text, so the size reserved is enough.
Normalised Normalise(std::string_view text)
{
    Normalised n;
    n.tokens = Tokens(text);
    n.shape.reserve(text.size());
    Walk(
        text, n.tokens, [&](const Token &t) { n.shape.push_back(t.kind == Token::Number ? kNumber : kPlaceholder); },
        [&](std::uint32_t c) { n.shape.push_back(c); });
    return n;
}

// Spaces vanish altogether, so "log in" and "login" share a hash. Only ASCII letters are lowered:
// "Ö" and "ö" stay different. Numbers and placeholders remain as symbols.
std::optional<std::uint64_t> LooseShapeHash(const std::vector<std::uint32_t> &shape)
{
    std::vector<std::uint32_t> loose;
    loose.reserve(shape.size());
    for (std::uint32_t s : shape) {
        const bool asciiOther = s < 0x80 && !((s >= '0' && s <= '9') || (s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z'));
        // Latin-1's spaces and signs (no-break space to inverted question
        // mark), general punctuation and spaces, and CJK punctuation.
        const bool otherPunctuation = (s >= 0xA0 && s <= 0xBF) || s == 0xD7 || s == 0xF7 ||
                                      (s >= 0x2000 && s <= 0x206F) || (s >= 0x3000 && s <= 0x303F);
        if (asciiOther || otherPunctuation)
            continue;
        loose.push_back(s >= 'A' && s <= 'Z' ? s + 32 : s);
    }
    // Otherwise all texts of mere punctuation would share one hash.
    if (loose.empty())
        return std::nullopt;
    // Without the constant, a shape that loosening leaves unchanged, such as "open", would have
    // the same value here as from ShapeHash.
    return ShapeHash(loose) ^ 0x5bd1e9955bd1e995ULL;
}

std::uint64_t ShapeHash(const std::vector<std::uint32_t> &shape)
{
    // FNV-1a over the symbols' bytes, then mixed so that the low bits spread.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::uint32_t s : shape) {
        // Taking the bytes by shifts, lowest first, makes the hash independent of the machine's
        // byte order.
        for (int k = 0; k < 4; ++k) {
            h ^= (s >> (8 * k)) & 0xFF;
            h *= 0x100000001b3ULL;
        }
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// Pairs the tokens of the two English texts by position and swaps the changed ones in the
// translation. "Copy 2 of 5" with "Kopie 2 von 5", asked for "Copy 3 of 5", gives "Kopie 3 von 5".
// Only the tokens are checked here; that the words between them match is for the caller to ensure.
std::optional<std::string> Carry(std::string_view storedEnglish, std::string_view storedTranslation,
                                 std::string_view askedEnglish)
{
    const std::vector<Token> stored = Tokens(storedEnglish);
    const std::vector<Token> asked = Tokens(askedEnglish);
    const std::vector<Token> translated = Tokens(storedTranslation);
    if (stored.size() != asked.size())
        return std::nullopt;

    using Key = std::pair<Token::Kind, std::string_view>;
    struct KeyHash {
        std::size_t operator()(const Key &k) const { return std::hash<std::string_view>()(k.second) ^ k.first; }
    };
    std::unordered_map<Key, std::size_t, KeyHash> inEnglish;
    std::unordered_map<Key, std::size_t, KeyHash> inTranslation;  // count, then where (when once)
    for (const Token &t : stored)
        ++inEnglish[{t.kind, t.text(storedEnglish)}];
    // Holds the last index of each token text, so it is meaningful only where inTranslation counts
    // one.
    std::unordered_map<Key, std::size_t, KeyHash> where;
    for (std::size_t k = 0; k < translated.size(); ++k) {
        const Key key{translated[k].kind, translated[k].text(storedTranslation)};
        ++inTranslation[key];
        where[key] = k;
    }

    // The translation's tokens that take another text, by index.
    std::vector<std::optional<std::string_view>> replacement(translated.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].kind != asked[i].kind)
            return std::nullopt;
        const std::string_view from = stored[i].text(storedEnglish);
        const std::string_view to = asked[i].text(askedEnglish);
        // An unchanged token needs no place, so it may repeat or be absent from the translation.
        if (from == to)
            continue;
        const Key key{stored[i].kind, from};
        // A token absent from the translation reads as 0 and is refused too. "2 of 2" asked as "2
        // of 3" also fails, as either "2" of the translation could be the one to change.
        if (inEnglish[key] != 1 || inTranslation[key] != 1)
            return std::nullopt;
        // Replacements are gathered by index and applied afterwards, so a swap such as "1 of 2" to
        // "2 of 1" can't replace a token twice.
        replacement[where[key]] = to;
    }

    std::string out;
    out.reserve(storedTranslation.size() + askedEnglish.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < translated.size(); ++k) {
        if (!replacement[k])
            continue;
        // The stretch since the last replacement includes any tokens that stay, because at moves
        // only past replaced ones.
        out.append(storedTranslation.substr(at, translated[k].offset - at));
        out.append(*replacement[k]);
        at = translated[k].offset + translated[k].length;
    }
    out.append(storedTranslation.substr(at));
    return out;
}

// Edit distance by rows, keeping two of them and filling only a band around the diagonal. "cat"
// and "cart" with limit 1 give 1; row 3 then fills just columns 2 and 3.
std::optional<std::size_t> BoundedDistance(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b,
                                           std::size_t limit)
{
    const std::vector<std::uint32_t> &s = a.size() <= b.size() ? a : b;  // the shorter, along a row
    const std::vector<std::uint32_t> &t = a.size() <= b.size() ? b : a;  // the longer, down the rows
    const std::size_t n = s.size();
    const std::size_t m = t.size();
    // The distance is at least the difference in length. This also lets the empty case below
    // return m, already known to be within limit.
    if (m - n > limit)
        return std::nullopt;
    if (n == 0)
        return m;
    // Only the cells within limit of the diagonal can hold a distance within
    // limit; those outside count as more.
    const std::size_t over = limit + 1;
    std::vector<std::size_t> previous(n + 1, over);
    std::vector<std::size_t> current(n + 1, over);
    for (std::size_t j = 0; j <= std::min(n, limit); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= m; ++i) {
        const std::size_t from = i > limit ? i - limit : 0;
        const std::size_t to = std::min(n, i + limit);
        if (from > n)
            return std::nullopt;
        std::size_t least = over;
        if (from == 0) {
            current[0] = i <= limit ? i : over;
            least = current[0];
        } else {
            // current still holds the row before the previous one, so the cell left of the band
            // must be reset before the loop reads it.
            current[from - 1] = over;
        }
        for (std::size_t j = std::max<std::size_t>(from, 1); j <= to; ++j) {
            std::size_t best = previous[j - 1] + (t[i - 1] == s[j - 1] ? 0 : 1);
            best = std::min(best, previous[j] + 1);
            best = std::min(best, current[j - 1] + 1);
            // Capping at over makes all distances beyond the limit alike.
            current[j] = std::min(best, over);
            least = std::min(least, current[j]);
        }
        // The next row's band reaches one column further and reads this cell as its upper
        // neighbour.
        if (to < n)
            current[to + 1] = over;
        // A row's least value can't fall in later rows, since each step adds 0 or more.
        if (least > limit)
            return std::nullopt;
        // After the swap the finished row is in previous, which is why the result is read from
        // there.
        std::swap(previous, current);
    }
    return previous[n] <= limit ? std::optional<std::size_t>(previous[n]) : std::nullopt;
}

std::optional<int> Percent(std::string_view storedEnglish, std::string_view storedTranslation,
                           std::string_view askedEnglish, std::string *carried)
{
    const Normalised stored = Normalise(storedEnglish);
    const Normalised asked = Normalise(askedEnglish);
    if (stored.shape == asked.shape) {
        // Equal shapes may still fail here: "Page 2 of 2" asked as "Page 2 of 3" goes on to the
        // fuzzy comparison, where one of 11 symbols differs, giving 90.
        if (std::optional<std::string> translation = Carry(storedEnglish, storedTranslation, askedEnglish)) {
            if (carried)
                *carried = std::move(*translation);
            return 100;
        }
    }
    // Two empty texts have equal shapes and nothing to carry, so they have returned 100 by now and
    // longer isn't 0 in the division below.
    const std::size_t longer = std::max(stored.shape.size(), asked.shape.size());
    if (longer > kLongestFuzzy)
        return std::nullopt;
    // Both texts must go through the same map, or equal numbers would get unrelated symbols.
    std::unordered_map<std::string_view, std::uint32_t> values;
    const std::vector<std::uint32_t> a = ValueSymbols(storedEnglish, values);
    const std::vector<std::uint32_t> b = ValueSymbols(askedEnglish, values);
    // The largest distance that still reaches kLowestPercent: 3 for 10 symbols, which gives
    // exactly 70, and 180 for the longest texts compared.
    const std::size_t limit = longer * (100 - kLowestPercent) / 100;
    const std::optional<std::size_t> distance = BoundedDistance(a, b, limit);
    if (!distance)
        return std::nullopt;
    const int percent = static_cast<int>(100 * (longer - *distance) / longer);
    if (percent < kLowestPercent)
        return std::nullopt;
    // A fuzzy match offers the stored translation as it is, with its own numbers. When nothing is
    // returned, *carried is left untouched.
    if (carried)
        *carried = std::string(storedTranslation);
    return std::min(percent, 99);
}

// "Save 3 files, save all" gives "save", "files" and "all". Letters past ASCII keep their case, so
// "Über" and "über" are two words.
std::vector<std::string> Words(const std::vector<std::uint32_t> &shape)
{
    std::vector<std::string> words;
    std::string word;
    auto finish = [&] {
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
        word.clear();
    };
    for (const std::uint32_t c : shape) {
        if (words.size() >= kMostWords)
            return words;
        if (IsLetter(c))
            Encode(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c, word);
        else
            finish();
    }
    // A word that runs to the end of the text has no symbol after it to finish it.
    if (words.size() < kMostWords)
        finish();
    return words;
}

std::string LanguageOf(std::string_view languageText)
{
    // Reading a language's name goes through every language the system
    // knows, so each text is read once.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> known;
    // Trimmed before the lookup, so that spaces around a name don't make a second entry.
    const std::string_view text = TrimSpaces(languageText);
    // Held until the result has been copied, since another thread's clear would destroy the entry
    // being returned.
    std::lock_guard lock(mutex);
    auto it = known.find(std::string(text));
    if (it == known.end()) {
        std::optional<std::string> named = LanguageNamed(text);
        // Keeps the map to at most 1001 entries. Clearing comes before the insertion, so the new
        // entry survives it.
        if (known.size() > 1000)
            known.clear();
        // A text that names no known language is stored as itself, so it isn't looked up anew each
        // time.
        it = known.emplace(std::string(text), named ? *named : std::string(text)).first;
    }
    return it->second;
}

}  // namespace halvorn::memory
