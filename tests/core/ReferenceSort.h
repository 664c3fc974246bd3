#pragma once

// The document's quicksort written out step by step, recursing into both
// parts, over pointers to the entries. The production sort recurses only into
// the smaller part and works on indices; both must put equal keys in the same
// order, so the tests compare them.

#include "TranslationDocument.h"

#include <vector>

namespace reference {

using halvorn::TEntryCompare;
using halvorn::TTranslationEntry;

inline void Sort(std::vector<const TTranslationEntry *> &list, long L, long R, TEntryCompare compare)
{
    long I;
    do {
        I = L;
        long J = R;
        // The pivot is the entry itself, remembered for the whole pass.
        const TTranslationEntry *P = list[static_cast<std::size_t>((L + R) / 2)];
        do {
            while (compare(*list[static_cast<std::size_t>(I)], *P) < 0)
                ++I;
            while (compare(*list[static_cast<std::size_t>(J)], *P) > 0)
                --J;
            if (I <= J) {
                std::swap(list[static_cast<std::size_t>(I)], list[static_cast<std::size_t>(J)]);
                ++I;
                --J;
            }
        } while (!(I > J));
        if (L < J)
            Sort(list, L, J, compare);
        L = I;
    } while (!(I >= R));
}

// The entries in the order the document's sort gives them.
inline halvorn::TEntryList Sorted(const halvorn::TEntryList &entries, TEntryCompare compare)
{
    std::vector<const TTranslationEntry *> list;
    for (const auto &e : entries)
        list.push_back(&e);
    if (!list.empty())
        Sort(list, 0, static_cast<long>(list.size()) - 1, compare);
    halvorn::TEntryList out;
    for (const auto *e : list)
        out.push_back(*e);
    return out;
}

}  // namespace reference
