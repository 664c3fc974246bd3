#pragma once

// Translations of one file that disagree: entries whose English texts are
// the same once numbers and placeholders are set aside ("2 hours" and
// "3 hours", "Open" and "Open") but whose translations differ otherwise
// ("Öffnen" and "Aufmachen"; "2 Stunden" and "3 Stunden" agree).

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace halvorn::memory {

struct Disagreement {
    std::size_t first;   // the first translated entry of those English texts
    std::size_t second;  // a later one translated otherwise
};

// The entries' English texts and translations, UTF-8; an entry with an empty
// translation is left out. In the order of the later entries. Time in
// proportion to the texts' length.
std::vector<Disagreement> FindDisagreements(const std::vector<std::pair<std::string_view, std::string_view>> &entries);

}  // namespace halvorn::memory
