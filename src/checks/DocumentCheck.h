#pragma once

// The checks of a translation file's entries, for both programs: qrx check
// prints the findings, and the window is to mark its rows with them, in the
// same words, which are made here and nowhere else. Nothing here prints:
// each finding goes to a sink as it is made.
//
// CheckEntry gives the findings of one entry by itself, for a row while its
// text is typed; a DocumentCheck goes through a whole file in order (on any
// thread) and adds what compares an entry with the ones before it, the
// notes on the whole file and the counts.

#include "CodePage.h"
#include "Spelling.h"
#include "TextHash.h"
#include "TranslationDocument.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvorn {

enum class FindingKind {
    Problem,      // the translation lacks a placeholder of its English text
    Note,         // worth knowing, not wrong: the editor copes with it
    Warning,      // a sign that the translation may be wrong (the strict rules)
    UnknownWord,  // a word of the translation that the dictionary lacks
};

struct Finding {
    FindingKind kind = FindingKind::Note;
    // The entry's index, from 0; none for a note on the whole file.
    std::optional<std::size_t> entry;
    // What was found, in UTF-8: the words that follow the label.
    std::string text;
    // For an unknown word, where it stands in the translation (its bytes).
    WordSpan word;

    friend bool operator==(const Finding &, const Finding &) = default;
};

using FindingSink = std::function<void(const Finding &)>;

// What is written before a finding's text where findings are listed:
// "note: ", "warning: ", or nothing for a problem and an unknown word
// (whose text says what it is).
std::string_view Label(FindingKind kind);

// The suggestions that follow an unknown word, made once for each word of
// a dictionary while the CPU time given to them lasts: without end
// (nullopt), none at all (0), or so many seconds of this thread's time,
// for every document checked with them together.
class Suggestions {
public:
    explicit Suggestions(std::optional<double> seconds) : seconds_(seconds) {}

    // "(suggestions: A, B, C)" or "(no suggestions)", in UTF-8; empty when
    // the time was used up before the word was first met.
    const std::string &of(const Speller &speller, std::string_view word);
    std::optional<double> seconds() const { return seconds_; }

private:
    std::optional<double> seconds_;
    double spent_ = 0;
    // By dictionary, by the word as it is looked up.
    using Made = std::unordered_map<std::string, std::string, TextHash>;
    std::unordered_map<const Speller *, Made> made_;
    // The dictionary of the last word, and its words: most runs have one.
    const Speller *lastSpeller_ = nullptr;
    Made *lastMade_ = nullptr;
};

struct CheckOptions {
    bool strict = false;                  // the warnings of the strict rules too
    const Speller *speller = nullptr;     // the unknown words, by this dictionary
    Suggestions *suggestions = nullptr;   // and the suggestions for them
};

// The findings of the entry at index (texts in the code page's bytes) by
// itself, in the order qrx lists them: the problem of a lacking placeholder,
// the note of an English text outside the catalogue, the strict warnings
// that its own texts give, its unknown words. What compares it with other
// entries needs a DocumentCheck.
void CheckEntry(std::size_t index, const TTranslationEntry &entry, const CodePage &codePage,
                const CheckOptions &options, const FindingSink &sink);

class DocumentCheckState;

// The checks of a whole file, in the order qrx lists them. Of the notes
// that each entry can have (outside the catalogue, the same English text
// as an earlier entry), the first few of each kind are given; a note at
// the end counts the rest.
class DocumentCheck {
public:
    // The file, and the speller and suggestions the options name, are used
    // until the check is done with.
    DocumentCheck(const TranslationFile &file, const CodePage &codePage, const CheckOptions &options);
    // The same for entries held elsewhere (the window's document), read as
    // a file of that version.
    DocumentCheck(const TEntryList &entries, std::int32_t version, const CodePage &codePage,
                  const CheckOptions &options);
    ~DocumentCheck();

    // begin, entry for each entry in order, end.
    void run(const FindingSink &sink);

    // The same in steps, for one that may stop between entries: the note on
    // the file's version; each entry, once, in order from the first; then
    // the notes on what the file lacks and on the notes not listed.
    void begin(const FindingSink &sink);
    void entry(std::size_t index, const FindingSink &sink);
    void end(const FindingSink &sink);

    struct Counts {
        std::uint64_t translated = 0;
        std::uint64_t problems = 0;
        std::uint64_t warnings = 0;
        std::uint64_t unknownWords = 0;
        std::uint64_t outsideCatalogue = 0;  // entries whose English text the catalogue lacks
        std::uint64_t repeated = 0;          // entries with the English text of an earlier one
    };
    // Of the entries checked so far.
    const Counts &counts() const;
    // Whether a problem, a warning or an unknown word was found.
    bool foundAny() const;
    // "3 entries, 2 translated, 1 problem", with the warnings when they are
    // looked for, and the unknown words.
    std::string summary() const;

    // So many notes of each kind are listed.
    static constexpr std::uint64_t kListedNotes = 10;

private:
    std::unique_ptr<DocumentCheckState> state_;
};

}  // namespace halvorn
