#pragma once

// Finding texts in the document: a word in the English texts, the
// translations or both, with or without regard to case, and the texts still
// to translate. Texts are bytes in the single-byte code page, so case is
// folded one byte at a time through a table made for that code page.

#include "TranslationDocument.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// Maps every byte to the byte that stands for all the bytes equal to it
// when case is ignored. IdentityFold() compares bytes as they are.
using ByteFold = std::array<std::uint8_t, 256>;
ByteFold IdentityFold();

// A word to look for. Finding it takes one pass over a text, whatever the
// word and the text hold.
class TextPattern {
public:
    TextPattern(std::string_view word, const ByteFold &fold);

    // True when the text holds the word, compared through the fold. An empty
    // word is in every text.
    bool foundIn(std::string_view text) const;

private:
    ByteFold fold_;
    std::string word_;                // folded
    std::vector<std::size_t> border_;  // border_[i]: the longest proper border of word_[0..i]
};

enum class SearchColumns { English, Translated, Both };
enum class SearchDirection { Forward, Backward };

// The entries are visited starting next to entry `from` in the direction
// given, wrapping round at the end of the list, so that `from` itself comes
// last; the index of the first one that passes `test`, or nothing when none
// does (or the list is empty).
template <class Test>
std::optional<std::size_t> FindEntry(const TEntryList &entries, std::size_t from, SearchDirection direction,
                                     Test test)
{
    const std::size_t n = entries.size();
    if (n == 0)
        return std::nullopt;
    if (from >= n)
        from = n - 1;
    std::size_t i = from;
    for (std::size_t step = 0; step < n; ++step) {
        if (direction == SearchDirection::Forward)
            i = i + 1 == n ? 0 : i + 1;
        else
            i = i == 0 ? n - 1 : i - 1;
        if (test(entries[i]))
            return i;
    }
    return std::nullopt;
}

// The next entry, after `from` in the direction given, whose texts in the
// columns given hold the word.
std::optional<std::size_t> FindText(const TEntryList &entries, std::size_t from, SearchDirection direction,
                                    const TextPattern &word, SearchColumns columns);

// An entry with an English text and no translation yet. One without an
// English text has nothing to translate.
bool IsUntranslated(const TTranslationEntry &entry);

// The next untranslated entry after `from` in the direction given.
std::optional<std::size_t> FindUntranslated(const TEntryList &entries, std::size_t from,
                                            SearchDirection direction);

}  // namespace halvorn
