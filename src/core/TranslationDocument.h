#pragma once

#include "ByteString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvorn {

// One English text of the mobile application and its translation, both as
// bytes in the single-byte code page. An empty translation means "not yet
// translated".
class TTranslationEntry {
public:
    ByteString English;
    ByteString Translated;

    friend bool operator==(const TTranslationEntry &, const TTranslationEntry &) = default;
};

// The entries of a document in display order. The list owns its entries.
using TEntryList = std::vector<TTranslationEntry>;

using TEntryCompare = int (*)(const TTranslationEntry &, const TTranslationEntry &);

// Frees every entry and empties the list.
void ClearEntries(TEntryList &entries);

// True when some entry's English text equals text byte for byte.
bool HasEnglish(const TEntryList &entries, std::string_view text);

// Appends an untranslated entry for every catalogue text that no entry has
// (compared exactly), in catalogue order, then sorts the list by English.
void MergeEnglishStrings(TEntryList &entries);

// Case-insensitive for ASCII letters only: a-z are folded to A-Z, every
// other byte compares by its unsigned value; a prefix sorts first.
int CompareText(std::string_view a, std::string_view b);
int CompareByEnglish(const TTranslationEntry &a, const TTranslationEntry &b);
int CompareByTranslated(const TTranslationEntry &a, const TTranslationEntry &b);

// How SortEntries gets to its order; every method gives the same order.
// Automatic partitions the list in place (on more than one thread for a
// large list) while counting comparisons; should the list make that take
// more than a few times n log2 n of them, it starts again with Ranked,
// which follows the same steps in O(n log^2 n) on any list. Partition and
// Ranked take only their own way, so that each can be checked alone.
enum class SortMethod { Automatic, Partition, Ranked };

// Sorts in place with the document's quicksort. It is not stable; entries
// whose keys compare equal come out in the order its steps fix, which the
// editor's users see, so the steps must not change. The comparison must
// order the entries consistently (as the comparisons above do).
void SortEntries(TEntryList &entries, TEntryCompare compare, SortMethod method = SortMethod::Automatic);

// A translation file's contents.
struct TranslationFile {
    std::int32_t Version = 1;
    std::string Language;
    std::string Author;
    TEntryList Entries;
};

inline constexpr std::string_view kVersionNotRecognized =
    "File version not recognized.  Please ensure you have the latest translation editor program.";

struct ReadError {
    enum class Kind { VersionRefused, Damaged };
    Kind kind;
    std::string message;  // ready to show to the user
};

// Reads a whole translation file. The result is either the complete file or
// an error; a damaged or refused file never yields part of a document.
// Entries come back in file order; the caller completes and sorts them.
std::variant<TranslationFile, ReadError> ParseTranslationFile(std::string_view bytes);

// The bytes of a translation file (always version 1) for this document.
std::string SerializeTranslationFile(std::string_view language, std::string_view author,
                                     const TEntryList &entries);

}  // namespace halvorn
