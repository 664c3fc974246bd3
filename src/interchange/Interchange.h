#pragma once

// A translation as read from a PO, CSV or XLIFF file, before it is converted
// to the code page: texts in UTF-8, and each field only if the file carried
// it.

#include "CodePage.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qrx {

struct InterchangeEntry {
    std::string English;     // UTF-8
    std::string Translated;  // UTF-8
    std::int64_t number = 0; // "entry N" in messages: position (PO) or the Entry column (CSV)
    std::int64_t line = 0;   // where the entry starts in the file, from 1
    bool fuzzy = false;      // PO and XLIFF: marked as needing review
    // What tells two entries of the same English text apart: PO's msgctxt,
    // an XLIFF unit's location (a "po-reference" context group); empty
    // when there is none. hasContext says whether there is one at all, as
    // an empty msgctxt is a context of its own.
    std::string context;
    bool hasContext = false;
    // CSV: the field was not in quotes. qrx quotes every text, and a
    // spreadsheet quotes the cells it keeps as text: a bare field is one it
    // took for a number, a date or a truth value.
    bool englishBare = false;
    bool translatedBare = false;
};

struct InterchangeDocument {
    std::optional<std::int32_t> version;
    std::optional<std::string> language;  // UTF-8
    std::optional<std::string> author;    // UTF-8
    // XLIFF: the first <file>'s target-language, as written ("de-DE"). Not
    // the translation's language for an import, which takes the header's;
    // it names the language where nothing else does.
    std::optional<std::string> targetLanguage;
    std::int64_t versionLine = 0;
    std::int64_t languageLine = 0;
    std::int64_t authorLine = 0;
    std::vector<InterchangeEntry> entries;  // in the order of the file to write
};

// A file that is not well-formed: where and why.
struct FormatError {
    std::int64_t line = 0;  // from 1; 0 for the file as a whole
    std::string message;
};

// Takes the entries of a file one at a time, in file order.
using EntrySink = std::function<void(InterchangeEntry &&)>;

// Text handed on a piece at a time: each call gets the next piece.
using TextOut = std::function<void(std::string_view)>;

// True when a language or author read from a file stands for no value: empty,
// or one of the placeholders that gettext's tools put in a
// new file ("FULL NAME <EMAIL@ADDRESS>", "Automatically generated",
// "LANGUAGE <LL@li.org>"). An import does not carry such a value.
bool IsPlaceholderHeaderValue(std::string_view utf8);

// The UTF-8 text in the code page, without the characters it cannot hold.
// With missing, those are listed there, each once in the order of first
// appearance: "\"x\" (U+0078), ..."; empty when there are none.
std::string ToCodePage(const halvorn::CodePage &codePage, std::string_view utf8, std::string *missing = nullptr);


// The first position where text is not valid UTF-8, or npos.
std::size_t FindInvalidUtf8(std::string_view text);
// FindInvalidUtf8 for a text given a piece at a time: a character split
// between two pieces is put together before it is checked. Reports the line
// of the fault, as it is in the whole text.
class Utf8Watch {
public:
    // Checks the next piece, or with an empty piece the end of the text
    // (where a character cut short is a fault). False from the first fault on.
    bool feed(std::string_view piece);
    bool failed() const { return badLine_ != 0; }
    // The line of the first fault, from 1; 0 when there is none.
    std::int64_t badLine() const { return badLine_; }

private:
    bool fail(std::int64_t line)
    {
        badLine_ = line;
        return false;
    }

    std::string held_;          // the first bytes of a character that the next piece ends
    std::int64_t heldLine_ = 0; // the line they are on
    std::int64_t lines_ = 1;    // the line at the start of the next piece
    std::int64_t badLine_ = 0;
};

// The bytes of an input, a piece at a time, for readers that parse as they
// read and so stop reading where they refuse the input.
class InputText {
public:
    virtual ~InputText() = default;
    // The next piece, valid until the following call; empty at the end (or
    // after a failure, which the owner of the input reports).
    virtual std::string_view next() = 0;
    // Back to the start, for another pass; false when that failed.
    virtual bool rewind() = 0;
    // After the reading: false, with *error the whole message, when reading
    // failed or the input changed between two passes.
    virtual bool ok(std::string * /*error*/) const { return true; }
};

// The length of piece up to and with its first 0 byte; the whole piece
// when it holds none. For readers that stop at a 0 byte and must not look
// past it, in whatever pieces their input comes.
inline std::size_t ThroughFirstZero(std::string_view piece)
{
    const void *zero = piece.empty() ? nullptr : std::memchr(piece.data(), '\0', piece.size());
    return zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - piece.data()) + 1 : piece.size();
}

// A reader of an input: ScanPo, ScanCsv or ScanXliff.
using Scan = std::function<std::optional<FormatError>(InputText &, InterchangeDocument *, const EntrySink &)>;

// The whole document that scan reads from text, held whole, or its error.
std::variant<InterchangeDocument, FormatError> ReadWhole(std::string_view text, const Scan &scan);

// A text held whole, as one piece.
class WholeText : public InputText {
public:
    explicit WholeText(std::string_view text) : text_(text) {}
    std::string_view next() override { return std::exchange(given_, true) ? std::string_view() : text_; }
    bool rewind() override
    {
        given_ = false;
        return true;
    }

private:
    std::string_view text_;
    bool given_ = false;
};

}  // namespace qrx
