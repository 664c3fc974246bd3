#pragma once

// The hash of every table keyed on texts that come from outside (files,
// word lists, the journal): SipHash-1-3 under a key drawn once per run from
// the system's random source. Without the key, nobody can write texts that
// fall on one hash, so a file crafted to make all its texts collide costs
// no more than any other file.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvorn {

struct HashKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// SipHash with c rounds per 8 bytes and d at the end (SipHash-c-d).
template <int C, int D>
std::uint64_t SipHash(const HashKey &key, std::string_view bytes);

// This run's key: random, drawn at its first use.
const HashKey &RunHashKey();

// SipHash-1-3 of the bytes under this run's key.
std::uint64_t HashText(std::string_view bytes);

// For std::unordered_map and std::unordered_set of texts and characters.
struct TextHash {
    using is_transparent = void;  // looked up by a std::string_view as well
    std::size_t operator()(std::string_view text) const { return HashText(text); }
    std::size_t operator()(char32_t c) const
    {
        const char bytes[4] = {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16),
                               static_cast<char>(c >> 24)};
        return HashText(std::string_view(bytes, sizeof bytes));
    }
};

}  // namespace halvorn
