#pragma once

// Translations as PO files (UTF-8): msgid is the English text, msgstr the
// translation, one entry per translation file entry, in file order.
//
// The header entry carries the language ("Language"), the author
// ("Last-Translator") and the file's version number ("X-QRX-Version"). In
// these header values a backslash is written "\\" and a control character
// "\xHH", so that any language or author fits on its header line; leading
// and trailing spaces are kept. An empty language is written "und" (the
// code for an undetermined language), as gettext warns of an empty one, and
// a language that is "und" itself as "\x75nd". The other fields gettext's
// "msgfmt -c" asks for hold the translation file's name
// (Project-Id-Version), its modification time (PO-Revision-Date) and
// "none" for the team.
//
// An entry whose English text is empty, or repeats an earlier entry's, gets
// msgctxt "entry N" so that every entry stays distinct for PO tools. gettext
// refuses the byte 0x04 (its context separator) anywhere in a text: an
// entry with one gets msgctxt "entry N (escaped)", and in both of its texts
// a backslash is written "\\" and that byte "\x04" (then as PO escapes).
// Reading gives any other msgctxt as the entry's context; the import keeps
// such entries apart and counts them in a note.
//
// Reading takes the encoding from the header's charset: a file in any
// encoding that iconv knows is converted to UTF-8; without a charset (or
// with gettext's placeholder "CHARSET") the file must be UTF-8. The bytes
// 0x5C and 0x7E are a backslash and a tilde in every encoding, as gettext
// reads escapes, also where iconv makes them the yen or won sign and an
// overline (Shift_JIS, Johab).

#include "CodePage.h"
#include "Interchange.h"
#include "TranslationDocument.h"

#include <string>
#include <variant>

namespace qrx {

// What the header says of the translation file the PO file comes from.
struct PoSource {
    std::string name = "translation";  // Project-Id-Version, UTF-8
    std::int64_t modified = 0;         // PO-Revision-Date, in seconds since 1970 (UTC)
};

std::string WritePo(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage,
                    const PoSource &source = {});
// The same text, handed to put a piece (the header, then one entry) at a time.
void WritePo(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const TextOut &put,
             const PoSource &source = {});

// Reads a PO file. Each entry's translation is its msgstr; entries marked
// fuzzy are given too, with InterchangeEntry::fuzzy set. Obsolete entries
// (#~) are left out. Plural forms are refused: these files have none.
std::variant<InterchangeDocument, FormatError> ReadPo(const std::string &text);

// The same, one entry at a time, reading the input a piece at a time as the
// entries are read: each entry goes to sink as soon as it is complete, the
// header's values into *head. A malformed file gives its error after the
// entries before the fault have gone to sink, and has been read up to about
// the line refused. The input is
// rewound twice first (the header, which names the encoding, is read
// before the rest); a failed rewind ends the scan without an error, for
// the input's owner to report.
std::optional<FormatError> ScanPo(InputText &in, InterchangeDocument *head, const EntrySink &sink);

// A header value as the header's lines hold it: "\\" for a backslash and
// "\xHH" for a control character. Also used by the XLIFF header unit.
std::string EscapePoHeaderValue(std::string_view utf8);
// Reads the language, author and version from the lines of a PO header
// (the msgstr of the header entry, which starts at line).
std::optional<FormatError> ReadPoHeaderFields(std::string_view fields, std::int64_t line, InterchangeDocument *doc);

}  // namespace qrx
