#pragma once

// Spelling of translations, the same for the editor and for qrx.
//
// Texts are bytes in the document's code page. The words of a translation
// are runs of letters; an apostrophe between letters belongs to its word,
// and an '&' in a word (an access key) is left out when the word is looked
// up. Not looked up:
//   - placeholders, from '{' to the next '}': "{0}", "{name}";
//   - words with a digit: "MP3", "2nd";
//   - words in capitals only: "USB", "OK";
//   - whatever is written without spaces around a "://", an '@' or a
//     leading "www.": URLs and e-mail addresses;
//   - words that the English text has too, such as product names;
//   - words with a character the dictionary's encoding can't express.
// Every other word the dictionary does not know is unknown. A word followed
// by a period is known also when the dictionary has it with the period, as
// it has abbreviations ("usw.", "ca."); the period is never part of the
// word reported.

#include "CodePage.h"
#include "Dictionaries.h"
#include "TextHash.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Hunspell;

namespace halvorn {

// Where a word stands in a text, in bytes (in a single-byte code page also
// in characters).
struct WordSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    bool operator==(const WordSpan &) const = default;
};

// What each byte of a code page is to the word rules.
class WordClasses {
public:
    explicit WordClasses(const CodePage &codePage);

    enum Class : std::uint8_t { Other, Space, Lower, Upper, Caseless, Digit, Apostrophe, Ampersand };
    Class of(char c) const { return table_[static_cast<unsigned char>(c)]; }
    static bool isLetter(Class c) { return c == Lower || c == Upper || c == Caseless; }

private:
    std::array<Class, 256> table_{};
};

// Calls found(span, word) for each word of text that the rules leave to the
// dictionary; word is the word without its '&'. The English text's words
// are not taken out here (see Speller). Stops early when found returns false.
void ForEachWordToCheck(const WordClasses &classes, std::string_view text,
                        const std::function<bool(WordSpan, std::string_view)> &found);

// The words of an English text, which its translation may use unchecked.
class EnglishWords {
public:
    EnglishWords() = default;
    EnglishWords(const WordClasses &classes, std::string_view english);
    bool contains(std::string_view word) const { return words_.count(std::string(word)) != 0; }

private:
    std::unordered_set<std::string, TextHash> words_;
};

// A loaded dictionary, with the words added to it (a personal word list,
// words ignored). Safe to use from several threads at once.
class Speller {
public:
    // Loads the dictionary (a second or so for a large one: not on the
    // thread of a window). Empty, with *error set, when it can't be read.
    static std::unique_ptr<Speller> Load(const DictionaryInfo &dictionary, const CodePage &codePage,
                                         std::string *error);
    ~Speller();

    const DictionaryInfo &dictionary() const { return dictionary_; }
    const CodePage &codePage() const { return codePage_; }

    // The unknown words of a translation, in order.
    std::vector<WordSpan> unknownWords(std::string_view english, std::string_view translation) const;
    bool hasUnknownWord(std::string_view english, std::string_view translation) const;
    // The same with the English text's words gathered beforehand, for
    // checking one translation again and again.
    std::vector<WordSpan> unknownWords(const EnglishWords &english, std::string_view translation) const;
    EnglishWords englishWords(std::string_view english) const { return EnglishWords(classes_, english); }
    // The dictionary's suggestions for a word, in the code page's bytes,
    // best first, at most max of them; those the code page can't hold are
    // left out.
    std::vector<std::string> suggestions(std::string_view word, std::size_t max) const;

    // Makes a word known (bytes in the code page, '&' left out as the
    // rules do). False when the dictionary's encoding can't express it.
    bool addWord(std::string_view word);
    // Adds the words of a list, one a line in UTF-8 ('#' starts a comment
    // line). False, with *error set, when the file can't be read; words the
    // code page can't hold are passed over.
    bool addWordList(const std::string &path, std::string *error);

    // The word as the dictionary would look it up: its '&' left out.
    static std::string LookupForm(std::string_view word);

private:
    Speller(const DictionaryInfo &dictionary, const CodePage &codePage);
    // Whether the dictionary knows the word; a word followed by a period
    // is known also when the dictionary has it with its period.
    bool known(std::string_view word, bool periodFollows) const;
    // The word in the dictionary's encoding; empty when it can't be expressed.
    std::optional<std::string> toDictionary(std::string_view word) const;
    std::optional<std::string> fromDictionary(const std::string &word) const;
    void forEachUnknown(const std::function<bool(std::string_view)> &inEnglish, std::string_view translation,
                        const std::function<bool(WordSpan)> &found) const;
    void forEachUnknown(std::string_view english, std::string_view translation,
                        const std::function<bool(WordSpan)> &found) const;

    DictionaryInfo dictionary_;
    CodePage codePage_;
    WordClasses classes_;
    std::unique_ptr<Hunspell> hunspell_;
    bool utf8_ = true;
    std::optional<CodePage> dictionaryCodePage_;  // when not UTF-8
    std::array<std::string, 256> encoded_;        // each code page byte in the dictionary's encoding
    std::array<bool, 256> encodable_{};

    mutable std::mutex mutex_;
    // What the dictionary said of each word looked up so far, by its form
    // in the code page; forgotten as a whole once it grows large.
    mutable std::unordered_map<std::string, bool, TextHash, std::equal_to<>> verdicts_;
    mutable std::string withPeriod_;  // the word and its period, looked up
};

}  // namespace halvorn
