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

    // The word's length in bytes.
    std::size_t size() const noexcept { return word_.size(); }

    // True when the text holds the word, compared through the fold. An empty
    // word is in every text.
    bool foundIn(std::string_view text) const;

    // True when no byte of the word matches a 0 byte: the word is then never
    // found across one.
    bool avoidsZero() const noexcept { return avoidsZero_; }

    // For a word that is not empty and avoids 0 bytes: appends to `starts`,
    // in order, where the word last starts in each run of bytes without a 0
    // byte, in each run that holds it; so a text followed by a 0 byte holds
    // the word if and only if one of these lies within its first
    // size - size() + 1 bytes. One pass over the bytes. Returns false, with
    // `starts` holding `limit` places, when there are more than that.
    bool lastInEachRun(std::string_view bytes, std::vector<const char *> &starts, std::size_t limit) const;

private:
    // Calls found(start) at every place where the word starts in [p, end),
    // until it returns false. Linear: the matching reads each byte once, and
    // the skip ahead of it at most 17 bytes past where it stops.
    template <class Found>
    void scan(const std::uint8_t *p, const std::uint8_t *end, Found found) const;
    // The first place from p up to lastStart where the word's first two
    // bytes (its only byte, for a word of one) match; lastStart + 1 if none.
    const std::uint8_t *nextStart(const std::uint8_t *p, const std::uint8_t *lastStart) const;

    ByteFold fold_;
    std::string word_;                // folded
    std::vector<std::size_t> border_;  // border_[i]: the longest proper border of word_[0..i]
    bool avoidsZero_ = true;
    // The bytes that fold to the word's first and second bytes, repeated to
    // fill four places; none when more than four do (then a byte at a time).
    std::array<std::uint8_t, 4> first_{}, second_{};
    bool fewFirst_ = false;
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
                                       std::size_t first, std::size_t last, const Test &test,
                                       const Ahead &ahead, const std::atomic<bool> *stop)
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

// Tests the steps from `first` on, to the end of the way; on two threads
// when kParallelSearch steps or more are left.
template <class Test, class Ahead>
std::optional<std::size_t> SearchFrom(const TEntryList &entries, std::size_t from, bool forward,
                                      std::size_t first, const Test &test, const Ahead &ahead)
{
    const std::size_t n = entries.size();
    if (n - first < kParallelSearch)
        return SearchSteps(entries, from, forward, first, n, test, ahead, nullptr);

    const std::size_t half = first + (n - first) / 2;
    std::atomic<bool> nearerFound{false};
    std::optional<std::size_t> further;
    std::thread other;
    try {
        other = std::thread([&] {
            further = SearchSteps(entries, from, forward, half, n, test, ahead, &nearerFound);
        });
    } catch (const std::system_error &) {
        // No thread to be had: all the way on this one.
        return SearchSteps(entries, from, forward, first, n, test, ahead, nullptr);
    }
    const auto nearer = SearchSteps(entries, from, forward, first, half, test, ahead, nullptr);
    if (nearer)
        nearerFound.store(true, std::memory_order_relaxed);
    other.join();
    return nearer ? nearer : further;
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
    return detail::SearchFrom(entries, from, direction == SearchDirection::Forward, 0, test, ahead);
}

// The next entry, after `from` in the direction given, whose texts in the
// columns given hold the word.
//
// The first kStepsBeforeScan entries are searched text by text, as the
// word is often near. Past those, in a list whose texts lie in buffers (a
// document read from a file), the texts are not read in the list's order:
// once sorted, the list leaves them scattered over the buffers, and reading
// them in its order would wait on memory at nearly every one. The buffers
// are read once from end to end instead, for the places where the word lies
// (TextPattern::lastInEachRun); then each entry asks those places whether
// its texts in the buffers hold the word, and only its texts of their own
// (edited ones) are read. The entries are visited in the same order either
// way, so the same one is found.
inline constexpr std::size_t kStepsBeforeScan = 4096;
std::optional<std::size_t> FindText(const TEntryList &entries, std::size_t from, SearchDirection direction,
                                    const TextPattern &word, SearchColumns columns);

// An entry with an English text and no translation yet. One without an
// English text has nothing to translate.
bool IsUntranslated(const TTranslationEntry &entry);

// The next untranslated entry after `from` in the direction given.
std::optional<std::size_t> FindUntranslated(const TEntryList &entries, std::size_t from,
                                            SearchDirection direction);

}  // namespace halvorn
