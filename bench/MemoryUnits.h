#pragma once

// Units for a translation memory of any size, the same at every run: texts
// of 1 to 8 words of a generated vocabulary, one word in four from its ten
// commonest, one unit in six with a number and one in six with a
// placeholder. Shared by the benchmarks of the memory and of the window.

#include "Memory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace halvorn::bench {

using memory::NewUnit;

// A small, fixed random source, so that every run builds the same memory.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Words of 2 to 10 letters; a few are very common, as "the" and "file" are.
inline std::vector<std::string> Vocabulary(Random &random, std::size_t count)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < count; ++i) {
        std::string w;
        const std::size_t length = 2 + random.below(9);
        for (std::size_t k = 0; k < length; ++k)
            w += static_cast<char>('a' + random.below(26));
        words.push_back(w);
    }
    return words;
}

inline NewUnit MakeUnit(Random &random, const std::vector<std::string> &english, const std::vector<std::string> &german)
{
    NewUnit u;
    const std::size_t count = 1 + random.below(8);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t w = random.below(4) == 0 ? random.below(10) : random.below(english.size());
        u.english += (k ? " " : "") + english[w];
        u.translation += (k ? " " : "") + german[w];
    }
    switch (random.below(6)) {
    case 0: {
        const std::string n = std::to_string(random.below(1000));
        u.english += " " + n;
        u.translation = n + " " + u.translation;
        break;
    }
    case 1:
        u.english += " {0}";
        u.translation += ": {0}";
        break;
    default:
        break;
    }
    u.english[0] = static_cast<char>(u.english[0] - 'a' + 'A');
    return u;
}

}  // namespace halvorn::bench
