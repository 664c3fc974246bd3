#pragma once

// The document's quicksort, two ways to the same order.
//
// Partition runs its steps as they are written: a pass takes the record in
// the middle of the part as its pivot, scans from both ends for records
// that are not below (from the left) or not above (from the right) the
// pivot, swaps them, and the two parts it leaves are sorted the same way.
// That is fast on nearly every list, but a crafted order (or one as plain
// as rising then falling keys) makes it compare about n * n / 4 times. It
// counts its comparisons against a budget and gives up when that runs out.
//
// RankedQuickSort follows exactly the same steps without scanning record by
// record: each record gets its rank under the comparison once (equal
// records, equal rank), and a tree of range maxima and minima over the
// ranks finds where a scan stops in log n steps. A pass then costs its
// swaps times log n, and a pass swaps no more records than its smaller part
// holds plus one, so the whole sort takes O(n log^2 n) on any list.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

namespace halvorn::quicksort {

// The comparisons a sort may make before it counts as too slow, shared by
// the threads of one sort. Each thread counts its own comparisons and
// settles with the budget now and then, so the threads don't contend.
class Budget {
public:
    explicit Budget(std::int64_t comparisons) : left_(comparisons) {}

    // A few times n log2 n: more than any common order needs (random keys
    // take about 1.4 n log2 n, sorted and equal keys about n log2 n).
    static std::int64_t For(std::size_t n)
    {
        std::int64_t log2n = 0;
        while ((std::size_t(1) << log2n) < n)
            ++log2n;
        return static_cast<std::int64_t>(n) * (3 * log2n + 4);
    }

    class Meter {
    public:
        // Counts against budget, or without end when budget is null.
        explicit Meter(Budget *budget) : budget_(budget) {}

        // False once the budget has run out.
        bool spend(std::int64_t comparisons)
        {
            if (!budget_)
                return true;
            spent_ += comparisons;
            return spent_ < kSettleEvery || settle();
        }
        bool settle()
        {
            if (!budget_)
                return true;
            const std::int64_t left = budget_->left_.fetch_sub(spent_, std::memory_order_relaxed) - spent_;
            spent_ = 0;
            return left > 0;
        }

    private:
        static constexpr std::int64_t kSettleEvery = 1 << 14;
        Budget *budget_;
        std::int64_t spent_ = 0;
    };

private:
    std::atomic<std::int64_t> left_;
};

// Parts at least this long are worth a thread of their own.
inline constexpr std::ptrdiff_t kParallelPart = 1 << 16;

// The quicksort over [L, R] of a list of records that each stand for one
// entry. The pivot is a record, not a place: it stays the same entry while
// swaps move it around. compare(x, y) must have the sign of the entries'
// comparison; it is always called with the list's record first and the
// pivot second. Returns false, leaving the records in some order, when the
// budget runs out.
template <class Record, class Compare>
bool Partition(std::vector<Record> &a, std::ptrdiff_t L, std::ptrdiff_t R, const Compare &compare,
               Budget *budget, Budget::Meter &meter, unsigned threads)
{
    auto at = [&a](std::ptrdiff_t i) -> Record & { return a[static_cast<std::size_t>(i)]; };
    // Each pass splits [L, R] into two disjoint ranges [L, J] and [I, R] that
    // are sorted independently, so the order in which they are done, or
    // doing them at the same time, does not change the result. Recursing
    // into the smaller and looping on the larger keeps the stack at
    // O(log n).
    while (L < R) {
        std::ptrdiff_t I = L;
        std::ptrdiff_t J = R;
        const Record P = at((L + R) / 2);
        std::int64_t compared = 0;
        do {
            const std::ptrdiff_t fromI = I;
            const std::ptrdiff_t fromJ = J;
            while (compare(at(I), P) < 0)
                ++I;
            while (compare(at(J), P) > 0)
                --J;
            compared += (I - fromI) + (fromJ - J) + 2;
            if (I <= J) {
                std::swap(at(I), at(J));
                ++I;
                --J;
            }
        } while (I <= J);
        if (!meter.spend(compared))
            return false;

        if (threads > 1 && J - L >= kParallelPart && R - I >= kParallelPart) {
            const unsigned mine = threads / 2;
            try {
                bool otherDone = false;
                std::thread other([&a, L, J, &compare, budget, threads, mine, &otherDone] {
                    Budget::Meter otherMeter(budget);
                    otherDone = Partition(a, L, J, compare, budget, otherMeter, threads - mine);
                    otherDone = otherMeter.settle() && otherDone;
                });
                const bool done = Partition(a, I, R, compare, budget, meter, mine);
                other.join();
                return done && otherDone;
            } catch (const std::system_error &) {
                threads = 1;  // no thread to be had: go on alone
            }
        }
        if (J - L < R - I) {
            if (L < J && !Partition(a, L, J, compare, budget, meter, threads))
                return false;
            L = I;
        } else {
            if (I < R && !Partition(a, I, R, compare, budget, meter, threads))
                return false;
            R = J;
        }
    }
    return true;
}

// The whole list; true when sorted, false when the budget ran out first.
template <class Record, class Compare>
bool Partition(std::vector<Record> &a, const Compare &compare, Budget *budget, unsigned threads = 1)
{
    Budget::Meter meter(budget);
    const bool done = Partition(a, 0, static_cast<std::ptrdiff_t>(a.size()) - 1, compare, budget, meter, threads);
    return meter.settle() && done;
}

// Each entry's rank under the comparison: ranks[entry(r)] for every record
// r, 0 for the smallest, the same for records that compare equal. Sorts
// the records themselves, whatever their order was.
template <class Record, class Compare, class Entry>
std::vector<std::uint32_t> Ranks(std::vector<Record> &records, const Compare &compare, const Entry &entry)
{
    std::sort(records.begin(), records.end(), [&compare](const Record &x, const Record &y) { return compare(x, y) < 0; });
    std::vector<std::uint32_t> ranks(records.size());
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < records.size(); ++k) {
        if (k > 0 && compare(records[k - 1], records[k]) < 0)
            ++rank;
        ranks[entry(records[k])] = rank;
    }
    return ranks;
}

// The quicksort's steps on a list whose place i holds a record of rank
// ranks[i]: the places of the given list in the order the sort leaves them.
std::vector<std::uint32_t> RankedQuickSort(std::vector<std::uint32_t> ranks);

}  // namespace halvorn::quicksort
