#pragma once

#include "ByteString.h"

#include <cstdint>
#include <functional>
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

// Follows a translation file's layout while its bytes are read, to tell
// when the reader has all it will look at, so that nothing after the last
// entry is read. Each call gets all the bytes read so far, a longer view
// each time, and goes on where the last call stopped: linear in all.
class TranslationFileEnd {
public:
    // True once the bytes so far hold the whole last entry, or reach the
    // point where the reader refuses the file (a version of 2 or more, a
    // malformed length). A file that ends early needs all its bytes, for
    // the message that says how many are left.
    bool reached(std::string_view soFar);

private:
    std::size_t pos_ = 0;      // where the next item starts
    std::int64_t item_ = 0;    // 0 version, 1 language, 2 author, 3 count, then two texts per entry
    std::int64_t items_ = 4;   // known once the count is read
    bool reached_ = false;
};

// The bytes of a translation file (always version 1) for this document.
std::string SerializeTranslationFile(std::string_view language, std::string_view author,
                                     const TEntryList &entries);

// The same bytes, with the given version number, handed to put a piece at a
// time (about a megabyte each), so that a large document never needs a
// second copy in memory. put returns false to stop; the result is false then.
bool SerializeTranslationFile(std::int32_t version, std::string_view language, std::string_view author,
                              const TEntryList &entries, const std::function<bool(std::string_view)> &put);

}  // namespace halvorn
