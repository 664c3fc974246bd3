#pragma once

// The first entry that holds each distinct text, without a copy of any
// text: a table of 12 bytes a slot (open addressing, at most three quarters
// full) that keeps half of a text's hash, which also places it, the entry's
// index and a 32-bit value recorded with it. Where two halves agree, the
// real texts are compared, fetched again through textAt(index), so that
// texts whose hashes collide are still told apart.

#include "TextHash.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qrx {

class FirstIndex {
public:
    struct Found {
        std::uint32_t index;  // the first entry with the text
        std::uint32_t value;  // what was recorded with it
    };

    // Keyed anew each run (see TextHash.h), so that no file can be made
    // whose texts all share a hash and fill one run of slots.
    static std::uint64_t Hash(std::string_view text) { return halvorn::HashText(text); }

    // The first entry recorded with a text equal to text; none when there is
    // none, and then index is recorded for it, with value.
    template <class TextAt>
    std::optional<Found> insert(std::string_view text, std::uint32_t index, std::uint32_t value, const TextAt &textAt)
    {
        if (4 * (count_ + 1) > 3 * slots_.size())
            grow();
        const std::uint64_t hash = Hash(text);
        std::size_t at = probe(text, hash, textAt);
        if (slots_[at].used())
            return Found{slots_[at].index(), slots_[at].value};
        slots_[at] = Slot{static_cast<std::uint32_t>(hash >> 32), index + 1, value};
        ++count_;
        return std::nullopt;
    }

    template <class TextAt>
    std::optional<Found> find(std::string_view text, const TextAt &textAt) const
    {
        if (slots_.empty())
            return std::nullopt;
        const std::size_t at = probe(text, Hash(text), textAt);
        if (!slots_[at].used())
            return std::nullopt;
        return Found{slots_[at].index(), slots_[at].value};
    }

private:
    // 12 bytes, without padding: with millions of texts, two such tables
    // are a large part of what "check --strict" holds.
    struct Slot {
        std::uint32_t tag = 0;       // the hash's upper half
        std::uint32_t indexOne = 0;  // the entry's index + 1; 0 for an empty slot
        std::uint32_t value = 0;

        bool used() const { return indexOne != 0; }
        std::uint32_t index() const { return indexOne - 1; }
    };

    // The slot that holds text, or the empty one where it would go.
    template <class TextAt>
    std::size_t probe(std::string_view text, std::uint64_t hash, const TextAt &textAt) const
    {
        const std::size_t mask = slots_.size() - 1;
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t at = tag & mask;; at = (at + 1) & mask) {
            const Slot &slot = slots_[at];
            if (!slot.used() || (slot.tag == tag && textAt(slot.index()) == text))
                return at;
        }
    }

    // Twice the room. Each slot goes where its half of the hash places it:
    // no text is fetched or hashed again. (The slots number at most 2^32,
    // as the indexes are 32-bit, so the half is enough to place them.)
    void grow()
    {
        std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot &slot : old) {
            if (!slot.used())
                continue;
            std::size_t at = slot.tag & mask;
            while (slots_[at].used())
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace qrx
