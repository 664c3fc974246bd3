#include "QuickSort.h"

#include <bit>
#include <limits>

namespace halvorn::quicksort {

namespace {

// The largest and smallest rank over each range of places that a node of
// a complete binary tree covers; the leaves are the places. Finds the first
// place at or after a given one whose rank is at least a given rank, and
// the last at or before with a rank at most it, in O(log n).
class RankTree {
public:
    explicit RankTree(const std::vector<std::uint32_t> &ranks)
        : leaves_(std::bit_ceil(std::max<std::size_t>(ranks.size(), 1))),
          node_(2 * leaves_, Node{0, std::numeric_limits<std::uint32_t>::max()})
    {
        for (std::size_t i = 0; i < ranks.size(); ++i)
            node_[leaves_ + i] = Node{ranks[i], ranks[i]};
        for (std::size_t k = leaves_ - 1; k > 0; --k)
            node_[k] = Join(node_[2 * k], node_[2 * k + 1]);
    }

    void set(std::size_t place, std::uint32_t rank)
    {
        std::size_t k = leaves_ + place;
        node_[k] = Node{rank, rank};
        // Up to the first node that stays as it was: above it nothing changes.
        for (k /= 2; k > 0; k /= 2) {
            const Node joined = Join(node_[2 * k], node_[2 * k + 1]);
            if (joined == node_[k])
                break;
            node_[k] = joined;
        }
    }

    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::size_t nextAtLeast(std::size_t place, std::uint32_t rank) const
    {
        std::size_t k = leaves_ + place;
        if (node_[k].max >= rank)
            return place;
        // Up while k is a right child, then over to the right sibling, until a
        // subtree to the right of place holds such a rank...
        do {
            while (k & 1)
                k >>= 1;
            if (k == 0)
                return kNone;
            ++k;
        } while (node_[k].max < rank);
        // ...then down to its leftmost leaf that does.
        while (k < leaves_) {
            k *= 2;
            if (node_[k].max < rank)
                ++k;
        }
        return k - leaves_;
    }

    std::size_t previousAtMost(std::size_t place, std::uint32_t rank) const
    {
        std::size_t k = leaves_ + place;
        if (node_[k].min <= rank)
            return place;
        do {
            while (k > 1 && !(k & 1))
                k >>= 1;
            if (k == 1)
                return kNone;
            --k;
        } while (node_[k].min > rank);
        while (k < leaves_) {
            k = 2 * k + 1;
            if (node_[k].min > rank)
                --k;
        }
        return k - leaves_;
    }

private:
    struct Node {
        std::uint32_t max;
        std::uint32_t min;
        friend bool operator==(const Node &, const Node &) = default;
    };
    static Node Join(const Node &a, const Node &b) { return Node{std::max(a.max, b.max), std::min(a.min, b.min)}; }

    std::size_t leaves_;
    std::vector<Node> node_;
};

class Simulation {
public:
    explicit Simulation(std::vector<std::uint32_t> ranks)
        : rank_(std::move(ranks)), place_(rank_.size()), tree_(rank_)
    {
        std::iota(place_.begin(), place_.end(), 0u);
    }

    std::vector<std::uint32_t> run() &&
    {
        if (rank_.size() > 1)
            sort(0, static_cast<std::ptrdiff_t>(rank_.size()) - 1);
        return std::move(place_);
    }

private:
    // Parts shorter than this are sorted by plain scans, without the tree.
    // The tree then keeps their old ranks, which no later scan reads: every
    // later pass works on a part apart from them, and its scans stop inside
    // it (below, the stop is found as the first place with a rank at least
    // the pivot's, and every place between the start and that one is inside
    // the part and up to date).
    static constexpr std::ptrdiff_t kShortPart = 24;
    // A scan steps over this many places one by one before asking the tree:
    // most stops are near.
    static constexpr int kSteps = 8;

    std::uint32_t &rank(std::ptrdiff_t i) { return rank_[static_cast<std::size_t>(i)]; }

    // The scans stop inside [L, R]: the pivot, or a record swapped to the
    // other side earlier in the pass, stops them, as in the plain steps.
    std::ptrdiff_t scanUp(std::ptrdiff_t I, std::uint32_t pivot)
    {
        for (int s = 0; s < kSteps; ++s, ++I)
            if (rank(I) >= pivot)
                return I;
        return static_cast<std::ptrdiff_t>(tree_.nextAtLeast(static_cast<std::size_t>(I), pivot));
    }
    std::ptrdiff_t scanDown(std::ptrdiff_t J, std::uint32_t pivot)
    {
        for (int s = 0; s < kSteps; ++s, --J)
            if (rank(J) <= pivot)
                return J;
        return static_cast<std::ptrdiff_t>(tree_.previousAtMost(static_cast<std::size_t>(J), pivot));
    }

    void swap(std::ptrdiff_t I, std::ptrdiff_t J)
    {
        std::swap(rank(I), rank(J));
        std::swap(place_[static_cast<std::size_t>(I)], place_[static_cast<std::size_t>(J)]);
    }

    void sort(std::ptrdiff_t L, std::ptrdiff_t R)
    {
        while (L < R) {
            if (R - L < kShortPart) {
                sortShort(L, R);
                return;
            }
            std::ptrdiff_t I = L;
            std::ptrdiff_t J = R;
            const std::uint32_t pivot = rank((L + R) / 2);
            do {
                I = scanUp(I, pivot);
                J = scanDown(J, pivot);
                if (I <= J) {
                    if (I < J) {
                        swap(I, J);
                        tree_.set(static_cast<std::size_t>(I), rank(I));
                        tree_.set(static_cast<std::size_t>(J), rank(J));
                    }
                    ++I;
                    --J;
                }
            } while (I <= J);
            if (J - L < R - I) {
                sort(L, J);
                L = I;
            } else {
                sort(I, R);
                R = J;
            }
        }
    }

    void sortShort(std::ptrdiff_t L, std::ptrdiff_t R)
    {
        while (L < R) {
            std::ptrdiff_t I = L;
            std::ptrdiff_t J = R;
            const std::uint32_t pivot = rank((L + R) / 2);
            do {
                while (rank(I) < pivot)
                    ++I;
                while (rank(J) > pivot)
                    --J;
                if (I <= J) {
                    swap(I, J);
                    ++I;
                    --J;
                }
            } while (I <= J);
            if (L < J)
                sortShort(L, J);
            L = I;
        }
    }

    std::vector<std::uint32_t> rank_;
    std::vector<std::uint32_t> place_;
    RankTree tree_;
};

}  // namespace

std::vector<std::uint32_t> RankedQuickSort(std::vector<std::uint32_t> ranks)
{
    return Simulation(std::move(ranks)).run();
}

}  // namespace halvorn::quicksort
