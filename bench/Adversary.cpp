#include "Adversary.h"

#include "EnglishStrings.h"
#include "Generator.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace halvorn::bench {

namespace {

// The adversary's state. An item is "gas" until a comparison forces its
// place; it is then frozen with the next smallest value. Gas compares above
// every frozen item. Of two gas items compared, it freezes the one it last
// saw as gas in a comparison (the candidate for the pivot), else the second.
class Adversary {
public:
    explicit Adversary(std::size_t n) : value_(n, Gas(n)), gas_(Gas(n)) {}

    int compare(std::uint32_t x, std::uint32_t y)
    {
        if (value_[x] == gas_ && value_[y] == gas_)
            freeze(x == candidate_ ? x : y);
        if (value_[x] == gas_)
            candidate_ = x;
        else if (value_[y] == gas_)
            candidate_ = y;
        return value_[x] < value_[y] ? -1 : (value_[x] > value_[y] ? 1 : 0);
    }

    bool isGas(std::uint32_t x) const { return value_[x] == gas_; }
    std::uint32_t candidate() const { return candidate_; }
    void setCandidate(std::uint32_t x) { candidate_ = x; }
    void freeze(std::uint32_t x) { value_[x] = frozen_++; }

    // Once the sort is done: every item frozen but at most the last gas one,
    // which keeps the largest value.
    std::vector<std::uint32_t> values() const { return value_; }

private:
    static std::uint32_t Gas(std::size_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(n - 1); }

    std::vector<std::uint32_t> value_;
    std::uint32_t gas_;
    std::uint32_t frozen_ = 0;
    std::uint32_t candidate_ = 0;
};

// The document's quicksort, step for step, over items compared by the
// adversary (the list entry first, the pivot second).
void QuickSort(std::vector<std::uint32_t> &a, std::ptrdiff_t L, std::ptrdiff_t R, Adversary &adversary)
{
    auto at = [&a](std::ptrdiff_t i) -> std::uint32_t & { return a[static_cast<std::size_t>(i)]; };
    while (L < R) {
        std::ptrdiff_t I = L;
        std::ptrdiff_t J = R;
        const std::uint32_t P = at((L + R) / 2);
        do {
            while (adversary.compare(at(I), P) < 0)
                ++I;
            while (adversary.compare(at(J), P) > 0)
                --J;
            if (I <= J) {
                std::swap(at(I), at(J));
                ++I;
                --J;
            }
        } while (I <= J);
        if (J - L < R - I) {
            if (L < J)
                QuickSort(a, L, J, adversary);
            L = I;
        } else {
            if (I < R)
                QuickSort(a, I, R, adversary);
            R = J;
        }
    }
}

std::vector<std::uint32_t> Items(std::size_t n)
{
    std::vector<std::uint32_t> items(n);
    for (std::size_t i = 0; i < n; ++i)
        items[i] = static_cast<std::uint32_t>(i);
    return items;
}

}  // namespace

std::vector<std::uint32_t> PlayKillerAdversary(std::size_t n)
{
    Adversary adversary(n);
    std::vector<std::uint32_t> items = Items(n);
    if (n > 1)
        QuickSort(items, 0, static_cast<std::ptrdiff_t>(n) - 1, adversary);
    return adversary.values();
}

std::vector<std::uint32_t> KillerRanks(std::size_t n)
{
    Adversary adversary(n);
    std::vector<std::uint32_t> items = Items(n);
    const auto R = static_cast<std::ptrdiff_t>(n) - 1;
    std::ptrdiff_t L = 0;
    // A pass over [L, R] that holds only gas, with the item at L the
    // candidate: comparing it with the pivot freezes it, the next comparison
    // freezes the pivot, which is then swapped to L + 1. With six items or
    // more the pivot lies at L + 3 or beyond, so the rest of the pass meets
    // only gas above the pivot and ends with [L, L + 1] split off and the
    // item at L + 2 the candidate. [L, L + 1] is then sorted without a
    // question to the adversary.
    while (R - L >= 6) {
        const std::ptrdiff_t m = (L + R) / 2;
        auto at = [&items](std::ptrdiff_t i) -> std::uint32_t & { return items[static_cast<std::size_t>(i)]; };
        if (adversary.candidate() != at(L) || !adversary.isGas(at(L)))
            throw std::logic_error("KillerRanks: the pass does not start as worked out");
        adversary.freeze(at(L));
        adversary.freeze(at(m));
        std::swap(at(L + 1), at(m));
        adversary.setCandidate(at(L + 2));
        L += 2;
    }
    if (L < R)
        QuickSort(items, L, R, adversary);
    return adversary.values();
}

TEntryList MakeKillerEntries(std::size_t n)
{
    if (n < kEnglishStringCount)
        throw std::invalid_argument("MakeKillerEntries: fewer entries than the catalogue has texts");

    // The catalogue's texts in their sorted order take the largest ranks.
    std::vector<std::string_view> catalogue(EnglishStringTable.begin(), EnglishStringTable.end());
    std::stable_sort(catalogue.begin(), catalogue.end(),
                     [](std::string_view a, std::string_view b) { return CompareText(a, b) < 0; });
    const std::size_t generated = n - kEnglishStringCount;

    TEntryList entries = MakeEntries(n);  // their translations, and words for the texts
    const std::vector<std::uint32_t> ranks = KillerRanks(n);
    char number[16];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t rank = ranks[i];
        if (rank >= generated) {
            entries[i].English = catalogue[rank - generated];
            continue;
        }
        std::snprintf(number, sizeof number, " %08zu ", rank);
        entries[i].English = number + std::string(entries[i].English);
        if (CompareText(entries[i].English, catalogue.front()) >= 0)
            throw std::logic_error("MakeKillerEntries: a text does not sort before the catalogue");
    }
    return entries;
}

}  // namespace halvorn::bench
