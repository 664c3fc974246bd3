#pragma once

// Translation memories as TMX 1.4 files (UTF-8): English texts and their
// translations, for the translation memory to take in and hand out.
//
// Reading gives a unit for every language pair with English as the source.
// In each <tu>, the English <tuv> is the one whose language is the source
// language (the tu's srclang, else the header's) when that language is
// English and the tu has it; otherwise the first tuv whose language is
// English: "en", or "en" followed by "-" or "_" and more ("en-US",
// "en_GB"), in any case. Every other tuv of the tu, English ones of other
// regions too, gives a unit: the English text, its text, and its language
// as written in xml:lang (or lang, as files before TMX 1.4 name it).
// A tu without an English tuv, or whose English segment is empty, gives
// nothing; nor does a tuv whose segment is empty. Each is counted in
// TmxSummary.
//
// A segment's text is all the text inside <seg>, inline elements included:
// the text of <hi> and <sub>, and the native code inside <bpt>, <ept>,
// <it>, <ph> and <ut>, taken as text, as a plain-text tool takes it. A
// placeholder such as "{0}" or "%s" that another tool wrapped in <ph>
// comes back as the "{0}" or "%s" it was; markup that the other tool took
// from its own documents ("<b>" in a <bpt>) is kept as the text it was
// there. Text is taken as it is, spaces at either end and line breaks
// included.
//
// The XML reader and its limits are XLIFF's (see XliffFormat.h): only
// UTF-8, no 0 byte, no entity references. A document type declaration
// that only names its definition, as <!DOCTYPE tmx SYSTEM "tmx14.dtd">
// that TMX files often carry, is stepped over and never fetched; one with
// declarations of its own (in brackets) is refused.
//
// Writing: the header names this program, "plaintext" data in sentences,
// English as the source; then each pair a <tu> with the English <tuv>
// first and the translation's second. Texts are escaped as for XLIFF: a
// carriage return as "&#13;", the rest as it is. XML 1.0 cannot carry the
// control characters U+0000 to U+001F other than tab, line feed and
// carriage return, nor U+FFFE and U+FFFF, not even as references; a pair
// with one of them is not written (TmxWriter::add says so) rather than
// written in a form that other tools would read as other text.

#include "Interchange.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qrx {

// One language pair of a translation unit.
struct TmxUnit {
    std::string English;     // UTF-8
    std::string Translated;  // UTF-8
    std::string language;    // the tuv's xml:lang, as written
    std::int64_t line = 0;   // where its <tu> starts, from 1
};

// What the reading skipped, and how much it gave.
struct TmxSummary {
    std::int64_t translationUnits = 0;  // <tu> elements read
    std::int64_t units = 0;             // units given
    std::int64_t withoutEnglish = 0;    // <tu>s with no English tuv
    std::int64_t emptyEnglish = 0;      // <tu>s whose English segment is empty
    std::int64_t emptyTranslations = 0; // tuvs beside an English one whose segment is empty
    std::int64_t firstSkippedLine = 0;  // the line of the first <tu> or tuv skipped; 0 for none
};

// Takes the units one at a time, in file order; false stops the reading
// there, without an error.
using TmxSink = std::function<bool(TmxUnit &&)>;

// Reads in, a <tu> at a time: each unit goes to sink as soon as its <tu>
// ends. The input is read twice: once to look it over (encoding, a 0 byte,
// the limits of its markup), which gives its error before any unit is
// given; then from its start as the XML reader reads it. A file that is not
// well-formed gives its error after the units before the fault have gone
// to sink. A failure of the input ends the scan without an error, for the
// input's owner to report.
std::optional<FormatError> ScanTmx(InputText &in, const TmxSink &sink, TmxSummary *summary = nullptr);

// The same, of a text held whole, collecting the units.
std::variant<std::vector<TmxUnit>, FormatError> ReadTmx(std::string_view text, TmxSummary *summary = nullptr);

// What the summary says of the skipped parts, one sentence each ("3
// translation units without an English text were skipped"); none when
// nothing was skipped.
std::vector<std::string> TmxSkipNotes(const TmxSummary &summary);

// True for a language tag that stands for English: "en" alone or followed
// by "-" or "_", in any case.
bool IsEnglishTag(std::string_view tag);

// Writes the pairs of one language as a TMX file, a piece at a time: the
// head at once, a <tu> per add, the end at finish (which the destructor
// does not do for it).
class TmxWriter {
public:
    // language: the translations' xml:lang, written as given.
    TmxWriter(std::string language, TextOut put);

    // Writes the pair; false, and nothing written, when a text holds a
    // character that XML cannot carry.
    bool add(std::string_view english, std::string_view translated);
    void finish();

    // Whether XML can carry every character of the UTF-8 text.
    static bool CanCarry(std::string_view utf8);

private:
    std::string language_;  // as an attribute value
    TextOut put_;
    std::string piece_;
};

}  // namespace qrx
