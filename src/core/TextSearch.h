#pragma once

// Finding texts in the document: a word in the English texts, the
// translations or both, with or without regard to case, and the texts still
// to translate. Texts are bytes in the single-byte code page, so case is
// folded one byte at a time through a table made for that code page.

#include "TranslationDocument.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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
//
// `ahead` is called, as each entry is tested, with the entry kLookAhead
// places further on, so that it can ask for that entry's texts to be brought
// into the cache: they lie wherever the heap put them, and a search that
// waited for each in turn would spend most of its time waiting.
//
// From kParallelSearch entries on, a second thread tests the second half of
// the way while this one tests the first; it stops soon after this one
// finds an entry, which always wins. `test` and `ahead` must be safe to call
// from two threads at once.
inline constexpr std::size_t kLookAhead = 16;
inline constexpr std::size_t kParallelSearch = 200000;
struct NothingAhead {
    void operator()(const TTranslationEntry &) const {}
};

namespace detail {

// Tests the entries `first` to `last` - 1 steps along the way (step 0 is
// the entry next to `from`); stops early, with nothing, once `stop` is set.
template <class Test, class Ahead>
std::optional<std::size_t> SearchSteps(const TEntryList &entries, std::size_t from, bool forward,
                                       std::size_t first, std::size_t last, Test &test, Ahead &ahead,
                                       const std::atomic<bool> *stop)
{
    const std::size_t n = entries.size();
    auto next = [n, forward](std::size_t i) {
        if (forward)
            return i + 1 == n ? 0 : i + 1;
        return i == 0 ? n - 1 : i - 1;
    };
    // The entry before step `first`, and the one kLookAhead steps further.
    std::size_t i = forward ? (from + first) % n : (from + n - first % n) % n;
    std::size_t later = i;
    for (std::size_t step = 0; step < kLookAhead && step < n; ++step)
        later = next(later);
    for (std::size_t step = first; step < last; ++step) {
        if (stop && (step & 1023) == 0 && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        i = next(i);
        later = next(later);
        ahead(entries[later]);
        if (test(entries[i]))
            return i;
    }
    return std::nullopt;
}

}  // namespace detail

template <class Test, class Ahead = NothingAhead>
std::optional<std::size_t> FindEntry(const TEntryList &entries, std::size_t from, SearchDirection direction,
                                     Test test, Ahead ahead = {})
{
    const std::size_t n = entries.size();
    if (n == 0)
        return std::nullopt;
    if (from >= n)
        from = n - 1;
    const bool forward = direction == SearchDirection::Forward;
    if (n < kParallelSearch)
        return detail::SearchSteps(entries, from, forward, 0, n, test, ahead, nullptr);

    const std::size_t half = n / 2;
    std::atomic<bool> nearerFound{false};
    std::optional<std::size_t> further;
    std::thread other;
    try {
        other = std::thread([&] {
            further = detail::SearchSteps(entries, from, forward, half, n, test, ahead, &nearerFound);
        });
    } catch (const std::system_error &) {
        // No thread to be had: all the way on this one.
        return detail::SearchSteps(entries, from, forward, 0, n, test, ahead, nullptr);
    }
    const auto nearer = detail::SearchSteps(entries, from, forward, 0, half, test, ahead, nullptr);
    if (nearer)
        nearerFound.store(true, std::memory_order_relaxed);
    other.join();
    return nearer ? nearer : further;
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
