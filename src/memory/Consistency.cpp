#include "Consistency.h"

#include "Matching.h"

#include <cstdint>
#include <unordered_map>

namespace halvorn::memory {

std::vector<Disagreement> FindDisagreements(const std::vector<std::pair<std::string_view, std::string_view>> &entries)
{
    // The first translated entry of each English shape, by the shape's hash;
    // entries whose different shapes share a hash are told apart by
    // comparing the shapes themselves.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> firsts;
    std::vector<Disagreement> found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [english, translation] = entries[i];
        if (translation.empty())
            continue;
        const Normalised shape = Normalise(english);
        std::vector<std::size_t> &sameHash = firsts[ShapeHash(shape.shape)];
        std::optional<std::size_t> first;
        for (std::size_t candidate : sameHash)
            if (Normalise(entries[candidate].first).shape == shape.shape) {
                first = candidate;
                break;
            }
        if (!first) {
            sameHash.push_back(i);
            continue;
        }
        // The translations agree when they differ only in numbers and
        // placeholders, as their English texts do.
        if (Normalise(entries[*first].second).shape != Normalise(translation).shape)
            found.push_back({*first, i});
    }
    return found;
}

}  // namespace halvorn::memory
