#pragma once

// Translations as PO files (UTF-8): msgid is the English text, msgstr the
// translation, one entry per translation file entry, in file order.
//
// The header entry carries the language ("Language"), the author
// ("Last-Translator") and the file's version number ("X-QRX-Version"). In
// these header values a backslash is written "\\" and a control character
// "\xHH", so that any language or author fits on its header line; leading
// and trailing spaces are kept. An entry whose English text is empty, or
// repeats an earlier entry's, gets msgctxt "entry N" so that every entry
// stays distinct for PO tools; reading ignores msgctxt.

#include "CodePage.h"
#include "Interchange.h"
#include "TranslationDocument.h"

#include <string>
#include <variant>

namespace qrx {

std::string WritePo(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage);
// The same text, handed to put a piece (the header, then one entry) at a time.
void WritePo(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const TextOut &put);

// Reads a PO file. Each entry's translation is its msgstr; entries marked
// fuzzy are taken too, with InterchangeEntry::fuzzy set. Obsolete entries
// (#~) are left out. Plural forms are refused: these files have none.
std::variant<InterchangeDocument, FormatError> ReadPo(const std::string &text);

// The same, one entry at a time: each entry goes to sink as soon as it is
// complete, the header's values into *head. A malformed file gives its
// error after the entries before the fault have gone to sink.
std::optional<FormatError> ScanPo(const std::string &text, InterchangeDocument *head, const EntrySink &sink);

// A header value as the header's lines hold it: "\\" for a backslash and
// "\xHH" for a control character. Also used by the XLIFF header unit.
std::string EscapePoHeaderValue(std::string_view utf8);
// Reads the language, author and version from the lines of a PO header
// (the msgstr of the header entry, which starts at line).
std::optional<FormatError> ReadPoHeaderFields(std::string_view fields, std::int64_t line, InterchangeDocument *doc);

}  // namespace qrx
