#pragma once

// Texts that are close to one another: the same words after spaces, case
// and punctuation are set aside, or the same but for one word added,
// removed or changed. For the import over a base, which names the base
// entry whose English text an imported one looks like.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qrx {

// Finds, for each of a few texts (the asked ones), the first of many others
// (the offered ones, in order) that is close to it. The asked texts are
// indexed, and each offered text is looked up with as many keys as it has
// words, so that the time is that of reading both once, with a sort of the
// asked texts' keys; the offered texts are not held.
class CloseTexts {
public:
    static constexpr std::size_t kNone = SIZE_MAX;

    explicit CloseTexts(const std::vector<std::string_view> &asked);

    // Offers the texts in order, in two rounds: first every text for a
    // match of the same words (round 0), then every text again for a word
    // more, less or changed (round 1). index is what found() gives back.
    void offer(int round, std::string_view text, std::size_t index);

    // For asked text k, the index of the first offered text close to it
    // (one of the same words before any other), or kNone.
    std::size_t found(std::size_t k) const { return found_[k]; }

private:
    struct Key {
        std::uint64_t hash;
        std::uint32_t asked;
        bool operator<(const Key &o) const { return hash < o.hash || (hash == o.hash && asked < o.asked); }
    };
    // Looks up one key of an offered text among the asked texts' keys;
    // each run of equal keys is given out once, to the first offer.
    void look(const std::vector<Key> &keys, std::vector<bool> &spent, std::uint64_t hash, std::size_t index);

    std::vector<Key> same_;     // each asked text's words
    std::vector<Key> whole_;    // each asked text's words, to compare with others less one
    std::vector<Key> less_;     // each asked text's words less one
    std::vector<Key> changed_;  // each asked text's words with one as any word
    std::vector<bool> sameSpent_, wholeSpent_, lessSpent_, changedSpent_;
    std::vector<std::size_t> found_;
};

}  // namespace qrx
