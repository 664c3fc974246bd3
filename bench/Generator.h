#pragma once

// Large translation documents for the benchmarks: English texts of 5 to 80
// bytes, most of them short as interface texts are, some with numbered
// placeholders; about four entries in ten translated, with letters beyond
// ASCII. A document of 1,000,000 entries is about 30 MB as a file.

#include "TranslationDocument.h"

#include <cstddef>
#include <string>
#include <vector>

namespace halvorn::bench {

// The same count always gives the same entries.
TEntryList MakeEntries(std::size_t count);

// A misspelling of a word that no dictionary knows: its first two bytes
// swapped and its last one doubled.
std::string Misspelled(std::string word);

// Entries for the spelling benchmarks: English "Text N", translated with
// about `length` bytes of the given words (drawn at random, the same for the
// same arguments). One entry in misspelledEvery (0: none) has its first word
// misspelled; the misspellings come from `distinct` different words in turn
// (0: each its own), so that a file of count / misspelledEvery >= distinct
// misspelled entries holds every one of them.
TEntryList MakeWordEntries(const std::vector<std::string> &words, std::size_t count, std::size_t length,
                           std::size_t misspelledEvery, std::size_t distinct = 0);

// The order of the entries in a file: as generated, or as the editor saves
// a document it opened, completed from the catalogue and sorted by English.
// Killer files hold MakeKillerEntries(count) instead (Adversary.h): in the
// order that is the quicksort's worst case, or the same entries shuffled.
enum class FileOrder { Generated, Saved, Killer, KillerShuffled };

// The bytes of a translation file holding MakeEntries(count), or the killer
// entries.
std::string MakeFileBytes(std::size_t count, FileOrder order = FileOrder::Generated);

// Writes MakeFileBytes(count, order) to a file in the system's temporary
// folder (once per process) and returns its path.
std::string TemporaryFile(std::size_t count, FileOrder order = FileOrder::Generated);

}  // namespace halvorn::bench
