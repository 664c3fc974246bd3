#include "TextSearch.h"

namespace halvorn {

ByteFold IdentityFold()
{
    ByteFold fold{};
    for (std::size_t b = 0; b < fold.size(); ++b)
        fold[b] = static_cast<std::uint8_t>(b);
    return fold;
}

TextPattern::TextPattern(std::string_view word, const ByteFold &fold) : fold_(fold), border_(word.size())
{
    word_.reserve(word.size());
    for (char c : word)
        word_.push_back(static_cast<char>(fold_[static_cast<std::uint8_t>(c)]));
    // The prefix function: for each prefix, the length of its longest
    // proper prefix that is also its suffix. Linear in the word's length.
    std::size_t k = 0;
    for (std::size_t i = 1; i < word_.size(); ++i) {
        while (k > 0 && word_[i] != word_[k])
            k = border_[k - 1];
        if (word_[i] == word_[k])
            ++k;
        border_[i] = k;
    }
}

bool TextPattern::foundIn(std::string_view text) const
{
    const std::size_t m = word_.size();
    if (m == 0)
        return true;
    if (text.size() < m)
        return false;
    const auto *p = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto *end = p + text.size();
    const auto *lastStart = end - m;  // the word starts here at the latest
    const auto *word = reinterpret_cast<const std::uint8_t *>(word_.data());
    // Knuth-Morris-Pratt: k bytes of the word match the bytes just read, and
    // no byte of the text is read twice.
    std::size_t k = 0;
    while (p != end) {
        if (k == 0) {
            // Nothing matched yet: skip to a byte that can start the word.
            while (p <= lastStart && fold_[*p] != word[0])
                ++p;
            if (p > lastStart)
                return false;
            ++p;
            k = 1;
        } else {
            const std::uint8_t c = fold_[*p++];
            while (k > 0 && word[k] != c)
                k = border_[k - 1];
            if (word[k] == c)
                ++k;
        }
        if (k == m)
            return true;
    }
    return false;
}

namespace {

void Fetch(const ByteString &text)
{
    __builtin_prefetch(text.data());
}

}  // namespace

std::optional<std::size_t> FindText(const TEntryList &entries, std::size_t from, SearchDirection direction,
                                    const TextPattern &word, SearchColumns columns)
{
    switch (columns) {
    case SearchColumns::English:
        return FindEntry(
            entries, from, direction, [&word](const TTranslationEntry &e) { return word.foundIn(e.English); },
            [](const TTranslationEntry &e) { Fetch(e.English); });
    case SearchColumns::Translated:
        return FindEntry(
            entries, from, direction, [&word](const TTranslationEntry &e) { return word.foundIn(e.Translated); },
            [](const TTranslationEntry &e) { Fetch(e.Translated); });
    case SearchColumns::Both:
        break;
    }
    return FindEntry(
        entries, from, direction,
        [&word](const TTranslationEntry &e) { return word.foundIn(e.English) || word.foundIn(e.Translated); },
        [](const TTranslationEntry &e) {
            Fetch(e.English);
            Fetch(e.Translated);
        });
}

bool IsUntranslated(const TTranslationEntry &entry)
{
    return entry.Translated.empty() && !entry.English.empty();
}

std::optional<std::size_t> FindUntranslated(const TEntryList &entries, std::size_t from,
                                            SearchDirection direction)
{
    return FindEntry(entries, from, direction, IsUntranslated);
}

}  // namespace halvorn
