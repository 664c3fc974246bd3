#pragma once

// Translations as XLIFF 1.2 files (UTF-8), for translation memories and
// translation platforms.
//
// One <file> (source-language "en", target-language when given) whose
// <body> holds one trans-unit per translation file entry, in file order,
// with id "N", N its position from 1. <source> is the English text and
// <target> the translation: state="translated" and approved="yes" when the
// translation is not empty, state="needs-translation" when it is. Every
// trans-unit has xml:space="preserve", so spaces at either end and line
// breaks are kept as they are; a carriage return is written "&#13;", as an
// XML reader would turn a bare one into a line feed.
//
// XML 1.0 cannot carry the control characters U+0000 to U+001F other than
// tab, line feed and carriage return, not even as character references.
// Each is written as a placeholder for a native code,
//     <ph id="K" ctype="x-qrx-control">&amp;#xH;</ph>
// whose content is the character reference as text: "&#x1;" for U+0001,
// lower-case hexadecimal without leading zeros. Reading turns such an
// element back into its character. translate-toolkit reads the same text as
// the character, so its xliff2po keeps them (all but U+0000, which arrives
// as the text "&#x0;").
//
// The file's language, author and version travel as the first trans-unit,
// restype="x-gettext-domain-header" and translate="no": lines
// "Language: ...", "Last-Translator: ..." and "X-QRX-Version: N" as in a PO
// header (translate-toolkit's po2xliff and xliff2po carry a PO header the
// same way). In these values a backslash is written "\\", a control
// character "\xHH", and a space at either end "\x20"; a language "und",
// which reads as none (as in PO files), is written "\x75nd".
//
// An entry whose English text is empty or repeats an earlier entry's gets
// a location, <context-group name="po-reference" purpose="location"> with
// sourcefile "entry" and linenumber N, so that converters to PO keep every
// entry apart.
//
// Reading takes the trans-units of every <file> and <group> in document
// order, and a header unit (restype x-gettext-domain-header) wherever it is.
// The text of an inline element other than the control placeholder (<g>,
// <mrk>, the native code of a <ph>) is part of the text; <x/>, <bx/> and
// <ex/> give nothing. Text is taken as it is, whatever xml:space says.
// A trans-unit is fuzzy (InterchangeEntry::fuzzy) when its target's state
// is needs-review-translation, needs-review-adaptation, needs-review-l10n,
// needs-adaptation or needs-l10n, or needs-translation or new with a target
// that is not empty (a suggestion, not yet a translation). approved="no"
// alone is not fuzzy: it is XLIFF's default, said out loud.
//
// The XML reader is Qt's QXmlStreamReader. Before it sees the file, the
// markup is looked over for what that reader would take unbounded time on,
// and such a file is refused: a document type declaration (the entities a
// DTD defines can make a few bytes expand without bound, and XLIFF needs
// none), an element with more than 256 attributes, more than 256 namespace
// declarations in force at once (the reader compares attributes pairwise
// and looks names up among the declarations one by one). Only UTF-8 is read.

#include "CodePage.h"
#include "Interchange.h"
#include "TranslationDocument.h"

#include <string>
#include <variant>

namespace qrx {

struct XliffOptions {
    std::string original = "translation.qrx";  // <file original="...">
    std::string targetLanguage;                  // <file target-language="...">; left out when empty
};

std::string WriteXliff(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage,
                       const XliffOptions &options = {});
// The same text, handed to put a piece (the head, then one trans-unit) at a time.
void WriteXliff(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const XliffOptions &options,
                const TextOut &put);

// True for a language tag such as "de", "pt-BR" or "sr_Latn": parts of 1 to
// 8 ASCII letters or digits joined by "-" or "_", the first of letters only.
bool IsLanguageTag(std::string_view tag);

std::variant<InterchangeDocument, FormatError> ReadXliff(const std::string &text);

// The same, one entry at a time: each entry goes to sink as soon as its
// trans-unit ends, the header's values into *head. A malformed file gives its
// error after the entries before the fault have gone to sink. The input is
// read as it goes: once to check it, and again from its start as the XML
// reader reads it, so that it is never held whole. A failure of the input
// ends the scan without an error, for the input's owner to report.
std::optional<FormatError> ScanXliff(InputText &in, InterchangeDocument *head, const EntrySink &sink);

}  // namespace qrx
