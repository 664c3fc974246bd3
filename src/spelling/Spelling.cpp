/*
 * Finds the misspelt words of a text held in a one-byte code page, using a Hunspell dictionary
 * that may be in another encoding. The text is cut into words by a table of byte classes, each
 * word is translated byte by byte into the dictionary's encoding, and Hunspell's verdict is
 * remembered. Words that also occur in the English text are let through. A Speller is ready only
 * once Load has returned it. One mutex guards Hunspell, the remembered verdicts and the buffer
 * used for lookups, while the tables stay as Load filled them.
 */
#include "Spelling.h"

#include <hunspell.hxx>

#include <QChar>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace halvorn {

namespace {

// Past this many words remembered, the verdicts start again from none.
constexpr std::size_t kMaxVerdicts = 1u << 18;

// Hunspell's constructor reports no error for a file it cannot open, so Load tries both files
// first.
bool Readable(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// The code page an encoding named in a dictionary's SET line stands for.
std::optional<CodePage> DictionaryCodePage(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // "microsoft-cp1251" becomes "CP1251" after the change to capitals.
    if (name.rfind("MICROSOFT-", 0) == 0)
        name.erase(0, 10);
    if (auto cp = CodePage::Load(name))
        return cp;
    // Some dictionaries leave out the first hyphen: "ISO8859-1" is loaded as "ISO-8859-1".
    if (name.rfind("ISO8859-", 0) == 0)
        return CodePage::Load("ISO-8859-" + name.substr(8));
    return std::nullopt;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    // Only the text is lowered, so the prefix must be given in lower case.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// A URL or an e-mail address, written without spaces.
bool IsAddress(std::string_view token)
{
    return token.find("://") != std::string_view::npos || token.find('@') != std::string_view::npos ||
           StartsWithNoCase(token, "www.");
}

}  // namespace

// Sorts all 256 bytes once, so that scanning a text needs only a table lookup per byte. The order
// of the tests matters: U+02BC is a letter to Unicode and would end up Caseless if apostrophes
// were not tested first. Marks count as letters, so a combining accent does not split its word.
WordClasses::WordClasses(const CodePage &codePage)
{
    for (int b = 0; b < 256; ++b) {
        const char32_t c = codePage.toUnicode(static_cast<std::uint8_t>(b));
        Class k = Other;
        // Control characters and the no-break space separate words as a plain space does.
        if (c < 0x20 || c == 0x7F || QChar::isSpace(c))
            k = Space;
        else if (c == U'\'' || c == U'\u2019' || c == U'\u02BC')
            k = Apostrophe;
        else if (c == U'&')
            k = Ampersand;
        else if (QChar::isDigit(c))
            k = Digit;
        else if (QChar::isLower(c))
            k = Lower;
        else if (QChar::isUpper(c) || QChar::isTitleCase(c))
            k = Upper;
        else if (QChar::isLetter(c) || QChar::isMark(c))
            k = Caseless;
        table_[static_cast<std::size_t>(b)] = k;
    }
}

// Calls found with the word's place in the text and the word without its access key marks:
// "&Datei" gives a span of six bytes and the word "Datei". The word lies in a buffer that is
// reused, so found must copy it to keep it. When found returns false the whole scan ends.
void ForEachWordToCheck(const WordClasses &classes, std::string_view text,
                        const std::function<bool(WordSpan, std::string_view)> &found)
{
    using C = WordClasses;
    const std::size_t n = text.size();
    std::string word;
    std::size_t i = 0;
    while (i < n) {
        // One token: the bytes between spaces.
        while (i < n && classes.of(text[i]) == C::Space)
            ++i;
        const std::size_t tokenStart = i;
        while (i < n && classes.of(text[i]) != C::Space)
            ++i;
        const std::size_t tokenEnd = i;
        const std::string_view token = text.substr(tokenStart, tokenEnd - tokenStart);
        if (token.empty() || IsAddress(token))
            continue;
        // Answers false from the token's end on, so looking one byte ahead never leaves the token.
        auto letterAt = [&](std::size_t k) { return k < tokenEnd && C::isLetter(classes.of(text[k])); };
        std::size_t k = tokenStart;
        bool closes = true;  // a '}' may still come in this token
        while (k < tokenEnd) {
            if (text[k] == '{' && closes) {
                // A placeholder goes to its closing brace.
                const std::size_t close = token.find('}', k - tokenStart + 1);
                // With no closing brace left, later '{' in the token are stepped over without
                // searching again.
                closes = close != std::string_view::npos;
                // close counts from the token's start. With "{0}s" at 10, close is 2 and k becomes
                // 13, so the "s" is still read as a word.
                k = closes ? tokenStart + close + 1 : k + 1;
                continue;
            }
            const C::Class c = classes.of(text[k]);
            // A digit may begin a word so that "3D" is gathered whole and dropped below, instead
            // of leaving "D" to be checked.
            if (!C::isLetter(c) && c != C::Digit && !(c == C::Ampersand && letterAt(k + 1))) {
                ++k;
                continue;
            }
            const std::size_t start = k;
            bool digit = false;
            bool lower = false;
            bool upper = false;
            word.clear();
            while (k < tokenEnd) {
                const C::Class d = classes.of(text[k]);
                if (C::isLetter(d)) {
                    // Letters without case count as lower, or words in scripts that have no
                    // capitals could be taken for abbreviations.
                    lower |= d == C::Lower || d == C::Caseless;
                    upper |= d == C::Upper;
                    word += text[k];
                } else if (d == C::Digit) {
                    digit = true;
                    word += text[k];
                } else if (d == C::Ampersand && letterAt(k + 1)) {
                    // an access key: not part of the word looked up
                } else if (d == C::Apostrophe && k > start && letterAt(k - 1) && letterAt(k + 1)) {
                    // With a letter on both sides the apostrophe belongs to the word, as in
                    // "don't". A closing quote ends the word instead.
                    word += text[k];
                } else {
                    break;
                }
                ++k;
            }
            // Passes over words such as "MP3" and "USB", and also a single capital letter.
            if (digit || (upper && !lower))
                continue;
            if (!found({start, k - start}, word))
                return;
        }
    }
}

// Leaves hunspell_ and the encoding tables to Load, so an object made here alone cannot look up
// words.
Speller::Speller(const DictionaryInfo &dictionary, const CodePage &codePage)
    : dictionary_(dictionary), codePage_(codePage), classes_(codePage)
{
}

Speller::~Speller() = default;

std::unique_ptr<Speller> Speller::Load(const DictionaryInfo &dictionary, const CodePage &codePage,
                                       std::string *error)
{
    // error is written only on failure, but without a null test, so callers must pass a string.
    for (const std::string *path : {&dictionary.affixPath, &dictionary.wordsPath})
        if (!Readable(*path)) {
            *error = "cannot read the dictionary file " + *path;
            return nullptr;
        }
    std::unique_ptr<Speller> s(new Speller(dictionary, codePage));
    s->hunspell_ = std::make_unique<Hunspell>(dictionary.affixPath.c_str(), dictionary.wordsPath.c_str());
    const std::string encoding = s->hunspell_->get_dict_encoding();
    std::string upper = encoding;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    s->utf8_ = upper == "UTF-8" || upper == "UTF8";
    if (!s->utf8_) {
        s->dictionaryCodePage_ = DictionaryCodePage(encoding);
        if (!s->dictionaryCodePage_) {
            *error = "the dictionary " + dictionary.name + " is in the encoding " + encoding +
                     ", which this system cannot convert";
            return nullptr;
        }
    }
    // Works out once what each byte of the text's code page becomes in the dictionary's encoding.
    // For a UTF-8 dictionary, the CP1252 byte E4 (ä) becomes the two bytes C3 A4. A byte whose
    // character the dictionary's code page lacks is not marked encodable.
    for (int b = 0; b < 256; ++b) {
        const char32_t c = codePage.toUnicode(static_cast<std::uint8_t>(b));
        std::string &out = s->encoded_[static_cast<std::size_t>(b)];
        if (s->utf8_) {
            AppendUtf8(out, c);
            s->encodable_[static_cast<std::size_t>(b)] = true;
        } else if (const auto byte = s->dictionaryCodePage_->fromUnicode(c)) {
            out.assign(1, static_cast<char>(*byte));
            s->encodable_[static_cast<std::size_t>(b)] = true;
        }
    }
    return s;
}

std::optional<std::string> Speller::toDictionary(std::string_view word) const
{
    std::string out;
    out.reserve(word.size() * (utf8_ ? 2 : 1));
    for (const char c : word) {
        const auto b = static_cast<unsigned char>(c);
        // One such byte rejects the whole word, since dropping it would look up a different word.
        if (!encodable_[b])
            return std::nullopt;
        out += encoded_[b];
    }
    return out;
}

std::optional<std::string> Speller::fromDictionary(const std::string &word) const
{
    if (utf8_)
        return codePage_.fromUtf8(word);
    // UTF-8 is the bridge between the two code pages. The result is empty if the text's code page
    // cannot hold the word.
    return codePage_.fromUtf8(dictionaryCodePage_->toUtf8(word));
}

// Takes a word as it stands in the text, access key included, to the form ForEachWordToCheck looks
// up: "&Datei" becomes "Datei". An '&' at the very end stays.
std::string Speller::LookupForm(std::string_view word)
{
    std::string form;
    form.reserve(word.size());
    for (std::size_t i = 0; i < word.size(); ++i)
        if (word[i] != '&' || i + 1 == word.size())
            form += word[i];
    return form;
}

bool Speller::known(std::string_view word, bool periodFollows) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Before a period the word is looked up with it: Hunspell then takes
    // the word with its period ("usw.", "Std.") as well as without it.
    std::string_view key = word;
    if (periodFollows) {
        // key points into this shared buffer, so the lock must be held until the verdict is
        // stored. "usw" and "usw." are remembered as separate entries.
        withPeriod_.assign(word);
        withPeriod_ += '.';
        key = withPeriod_;
    }
    if (const auto it = verdicts_.find(key); it != verdicts_.end())
        return it->second;
    const std::optional<std::string> encoded = toDictionary(key);
    // A word the dictionary's encoding can't express is not its to judge.
    const bool verdict = !encoded || hunspell_->spell(*encoded);
    // Emptied before the new entry goes in. This costs only repeated lookups, as added words are
    // also held by Hunspell.
    if (verdicts_.size() >= kMaxVerdicts)
        verdicts_.clear();
    verdicts_.emplace(key, verdict);
    return verdict;
}

// Cuts the English text by the same rules as the translation. Words with digits or in capitals are
// left out here, but they are never asked for either.
EnglishWords::EnglishWords(const WordClasses &classes, std::string_view english)
{
    ForEachWordToCheck(classes, english, [this](WordSpan, std::string_view word) {
        words_.emplace(word);
        return true;
    });
}

void Speller::forEachUnknown(const std::function<bool(std::string_view)> &inEnglish, std::string_view translation,
                             const std::function<bool(WordSpan)> &found) const
{
    ForEachWordToCheck(classes_, translation, [&](WordSpan span, std::string_view word) {
        const std::size_t end = span.start + span.length;
        // The span's end may be the text's end, so the bound is tested before the byte is read.
        const bool periodFollows = end < translation.size() && translation[end] == '.';
        // The dictionary is asked first, so inEnglish runs only for words it rejects. The lock is
        // released when known returns, so found may call suggestions without a deadlock.
        if (known(word, periodFollows) || inEnglish(word))
            return true;
        return found(span);
    });
}

void Speller::forEachUnknown(std::string_view english, std::string_view translation,
                             const std::function<bool(WordSpan)> &found) const
{
    std::optional<EnglishWords> words;  // gathered when first needed
    forEachUnknown(
        [&](std::string_view word) {
            // If the dictionary knows every word of the translation, the English text is never
            // split.
            if (!words)
                words.emplace(classes_, english);
            return words->contains(word);
        },
        translation, found);
}

// Takes English words already gathered, which saves splitting the same text again for several
// translations.
std::vector<WordSpan> Speller::unknownWords(const EnglishWords &english, std::string_view translation) const
{
    std::vector<WordSpan> spans;
    forEachUnknown([&](std::string_view word) { return english.contains(word); }, translation, [&](WordSpan span) {
        spans.push_back(span);
        return true;
    });
    return spans;
}

std::vector<WordSpan> Speller::unknownWords(std::string_view english, std::string_view translation) const
{
    std::vector<WordSpan> spans;
    forEachUnknown(english, translation, [&](WordSpan span) {
        spans.push_back(span);
        return true;
    });
    return spans;
}

bool Speller::hasUnknownWord(std::string_view english, std::string_view translation) const
{
    bool any = false;
    forEachUnknown(english, translation, [&](WordSpan) {
        any = true;
        // Stops at the first unknown word, as one is enough for the answer.
        return false;
    });
    return any;
}

std::vector<std::string> Speller::suggestions(std::string_view word, std::size_t max) const
{
    const std::optional<std::string> encoded = toDictionary(LookupForm(word));
    // A max of 0 must be caught here, because the size test below comes after an entry is added
    // and would never meet it.
    if (!encoded || max == 0)
        return {};
    std::vector<std::string> found;
    {
        // Held only around Hunspell, as the conversion below uses no guarded state.
        std::lock_guard<std::mutex> lock(mutex_);
        found = hunspell_->suggest(*encoded);
    }
    std::vector<std::string> out;
    for (const std::string &s : found) {
        std::optional<std::string> bytes = fromDictionary(s);
        // Drops suggestions the text's code page cannot hold and those that repeat an earlier one,
        // keeping Hunspell's order.
        if (!bytes || bytes->empty() || std::find(out.begin(), out.end(), *bytes) != out.end())
            continue;
        out.push_back(std::move(*bytes));
        if (out.size() == max)
            break;
    }
    return out;
}

bool Speller::addWord(std::string_view word)
{
    const std::string form = LookupForm(word);
    const std::optional<std::string> encoded = toDictionary(form);
    if (!encoded || form.empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Hunspell adds the word in memory only; the dictionary files stay unchanged.
    hunspell_->add(*encoded);
    verdicts_[form] = true;
    // Erased, not set to true, so that the next lookup asks Hunspell again.
    verdicts_.erase(form + '.');  // judged before the word was known
    return true;
}

// Reads UTF-8 with one word per line, skipping blank lines and those starting with '#'. It must
// not hold the mutex, as addWord locks it for each word.
bool Speller::addWordList(const std::string &path, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the word list " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // A word that the text's code page cannot hold is passed over without an error, as it
        // could not occur in such a text.
        if (const auto bytes = codePage_.fromUtf8(std::string_view(line).substr(first)))
            addWord(*bytes);
    }
    // getline ends the loop both at the file's end and on a read error, and bad tells them apart.
    // Words added before the error remain.
    if (in.bad()) {
        *error = "cannot read the word list " + path;
        return false;
    }
    return true;
}

}  // namespace halvorn
