#pragma once

// Lists that drive the document's quicksort to its worst case, built with
// McIlroy's "killer adversary" (M. D. McIlroy, A Killer Adversary for
// Quicksort, 1999): the adversary answers each comparison the sort asks,
// deciding the keys' order only as far as it must, so that every pass picks
// a pivot among the smallest keys of its part. Replayed on the keys it
// settles on, the quicksort compares about n * n / 4 times.
//
// Plain C++ on the core, so that the tests can use it at small sizes.

#include "TranslationDocument.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvorn::bench {

// For each place of a list of n, the rank of the key it must hold (0 the
// smallest; all ranks different). Plays the adversary against the
// quicksort's steps, which takes about n * n / 4 comparisons: for checking
// KillerRanks at small sizes.
std::vector<std::uint32_t> PlayKillerAdversary(std::size_t n);

// The same ranks in linear time: while a part holds six keys or more, the
// adversary settles the part's first key and its pivot as the two smallest
// and the pass splits them off, so these passes are worked out directly and
// only the last few keys are played.
std::vector<std::uint32_t> KillerRanks(std::size_t n);

// n entries (at least the catalogue's 344) in the order KillerRanks gives
// for sorting by English. The catalogue's texts are among them, as the
// largest keys, so completing the list from the catalogue adds nothing and
// a file of these entries reaches the sort in this order. The other English
// texts begin with a space and a number, which puts them before every
// catalogue text; some entries are translated.
TEntryList MakeKillerEntries(std::size_t n);

}  // namespace halvorn::bench
