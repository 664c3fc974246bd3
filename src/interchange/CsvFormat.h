#pragma once

// Translations as CSV files (RFC 4180, UTF-8, CRLF between records).
// Reading also takes semicolons or tabs between the columns, as spreadsheets
// write them in many languages: the header row shows which.
//
// Three columns under the header row "Entry,English,Translation". The first
// rows carry the file's version number, language and author, with "Version",
// "Language" and "Author" in the Entry column and the value in the
// Translation column; then one row per entry, numbered from 1 in file order.
// Text fields are always quoted, so that spaces at either end survive, and
// hold line breaks and control characters as they are. Reading puts the
// entries in the order of their numbers, so sorting the rows in a
// spreadsheet changes nothing.

#include "CodePage.h"
#include "Interchange.h"
#include "TranslationDocument.h"

#include <string>
#include <variant>

namespace qrx {

std::string WriteCsv(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage);
// The same text, handed to put a row at a time.
void WriteCsv(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const TextOut &put);

std::variant<InterchangeDocument, FormatError> ReadCsv(const std::string &text);

// The same, one entry at a time, in the order of the rows (not sorted by
// number): each entry goes to sink as its row is read, the version,
// language and author into *head. The error, if any, comes at the end, and
// entries may have gone to sink before it. numbersChecked: the text passed
// this scan before, so the look for repeated entry numbers is left out.
// The input is read as it goes (and again from its start, for the
// separator and for repeated numbers): only the rows up to the first
// refused one are held, one at a time. A failure of the input ends the
// scan without an error, for the input's owner to report.
std::optional<FormatError> ScanCsv(InputText &in, InterchangeDocument *head, const EntrySink &sink,
                                   bool numbersChecked = false);

}  // namespace qrx
