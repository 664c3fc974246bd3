#pragma once

// The matching of the translation memory, as pure functions: a text read as
// symbols (its characters, and each number or placeholder as one symbol),
// the carrying of an asked text's numbers and placeholders into a stored
// translation, and the percent of likeness of two texts.
//
// Texts are UTF-8. A number is a run of the digits 0-9; a placeholder is
// "{n}" as the placeholder rule of the core recognises it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn::memory {

// A number or a placeholder of a text, where it stands.
struct Token {
    enum Kind : std::uint8_t { Number, Placeholder };
    Kind kind;
    std::size_t offset;  // in bytes
    std::size_t length;
    std::string_view text(std::string_view of) const { return of.substr(offset, length); }
};

// A text read as symbols. Characters are their code points (a byte that is
// not valid UTF-8 stands for itself above the code points); a number and a
// placeholder are kNumber and kPlaceholder in shape, and in values a symbol
// per distinct token text (from kFirstValue on, the same text the same
// symbol within one Normaliser).
inline constexpr std::uint32_t kNumber = 0x110100;
inline constexpr std::uint32_t kPlaceholder = 0x110101;
inline constexpr std::uint32_t kFirstValue = 0x110200;

struct Normalised {
    std::vector<std::uint32_t> shape;  // numbers and placeholders set aside
    std::vector<Token> tokens;         // in order
};

// The numbers and placeholders of a text, in order.
std::vector<Token> Tokens(std::string_view text);

// The text's symbols with each number and placeholder as its kind.
Normalised Normalise(std::string_view text);

// A 64-bit hash of the shape: equal texts after numbers and placeholders are
// set aside have the same one.
std::uint64_t ShapeHash(const std::vector<std::uint32_t> &shape);

// The stored translation with the asked text's numbers and placeholders put
// where the stored English text's stood; empty when one of them can't be
// placed with certainty (a token that changes appears more than once in the
// stored English text, or not exactly once in the translation). The stored
// and the asked English texts must have the same shape.
std::optional<std::string> Carry(std::string_view storedEnglish, std::string_view storedTranslation,
                                 std::string_view askedEnglish);

// A 64-bit hash of the shape with ASCII letters lowered and spaces and
// punctuation left out: texts that differ only in those have the same one
// ("Open file", "open file.", "Open  file!"). Empty for a shape of nothing
// else.
std::optional<std::uint64_t> LooseShapeHash(const std::vector<std::uint32_t> &shape);

// Edit distance (insert, delete, replace one symbol) between a and b when it
// is at most limit; empty when it is more. Takes time in proportion to
// limit times the shorter length.
std::optional<std::size_t> BoundedDistance(const std::vector<std::uint32_t> &a, const std::vector<std::uint32_t> &b,
                                           std::size_t limit);

// The fuzzy percent shown from this one on.
inline constexpr int kLowestPercent = 70;
// Texts longer than this many symbols are matched only when equal after
// numbers and placeholders are set aside: fuzzy matching them would cost
// time in proportion to their length squared.
inline constexpr std::size_t kLongestFuzzy = 600;

// The whole percent of likeness of a stored English text to the asked one,
// the same as Suggest gives it: 100 when equal after numbers and
// placeholders are set aside and every changed one can be carried into the
// translation (then *carried holds the translation to offer); otherwise
// 100 - distance over the longer length, rounded down and at most 99, with
// each number and placeholder one symbol that equals only the same text.
// Empty below kLowestPercent.
std::optional<int> Percent(std::string_view storedEnglish, std::string_view storedTranslation,
                           std::string_view askedEnglish, std::string *carried = nullptr);

// The words of a shape that the index files a text under: runs of letters
// (digits are numbers, so not in them), ASCII letters lowered, at most
// kMostWords distinct ones in the order they first appear.
inline constexpr std::size_t kMostWords = 24;
std::vector<std::string> Words(const std::vector<std::uint32_t> &shape);

// The language a translation file's Language text stands for: the English
// name of the language it names ("German" for "Deutsch", "german" or
// "de_DE"), else the text itself without the spaces around it. The memory
// compares languages without case.
std::string LanguageOf(std::string_view languageText);

}  // namespace halvorn::memory
