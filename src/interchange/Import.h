#pragma once

// Import and export as calls that both programs can make: a PO, CSV or
// XLIFF file made into a translation file, on its own or over a base, and a
// translation file written as one of them. Nothing here prints, exits or
// opens a file by its name: the input comes as an InputText, the base
// through a callback, the export goes to a TextOut, and what the import
// finds goes to a DiagnosticSink.
//
// Diagnostics go to a sink as they are found, not into a list: an import of
// millions of entries can have a warning for each, and the input is read an
// entry at a time so that it is never held whole; a list would grow with it.

#include "CodePage.h"
#include "Interchange.h"
#include "TranslationDocument.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace qrx {

enum class DiagnosticKind { Error, Warning, Note };

struct Diagnostic {
    DiagnosticKind kind = DiagnosticKind::Error;
    // The file it is about and where in it, from 1; an empty file for a
    // diagnostic that names no place (or names its own, as a message from
    // reading the input or the base does).
    std::string file;
    std::optional<std::int64_t> line;
    std::string text;
    // One line of the list that the diagnostic before it opens (the
    // characters the code page cannot hold), not a diagnostic of its own.
    bool listed = false;
};

using DiagnosticSink = std::function<void(const Diagnostic &)>;

// "po", "csv" or "xliff" for a file name ending in .po, .pot, .csv, .xlf or
// .xliff (in any case); empty otherwise.
std::string FormatFromFileName(const std::string &path);

struct ImportOptions {
    std::string format;  // "po", "csv" or "xliff"
    std::string path;    // the input's name, in diagnostics
    // Set for an import over a base: its name in diagnostics. The base
    // itself comes from the loader given to Import.
    std::optional<std::string> baseName;
    bool useFuzzy = false;      // take entries marked fuzzy, with a warning each
    bool acceptDamage = false;  // take texts that look changed on their way from the base
    bool addNew = false;        // with acceptDamage: add entries whose English text changed on its way
    // Where set, the code page of the texts is asked for once the input
    // has passed its first look and the base is read, instead of the one
    // given to Import: with the language the input carries (UTF-8; empty
    // when it carries none) and the base's language (its bytes; null
    // without a base).
    std::function<const halvorn::CodePage &(const std::optional<std::string> &inputLanguage,
                                            const std::string *baseLanguage)>
        chooseCodePage;
};

// The base, asked for once the input has passed its first look: the file,
// or the whole message why it could not be read.
using BaseLoader = std::function<std::variant<halvorn::TranslationFile, std::string>()>;

enum class ImportStatus {
    Imported,    // file is the translation file to write
    Refused,     // the input holds what the file cannot take (empty, a later version, characters, damage)
    Unreadable,  // the input or the base could not be read, or the input is not well-formed
};

struct ImportResult {
    ImportStatus status = ImportStatus::Unreadable;
    halvorn::TranslationFile file;
};

// Reads in two or three times, an entry at a time: once to see that it is
// well-formed and has no repeated entries, noting the characters it holds;
// once to list the characters the code page cannot hold, only where it
// holds one; once to make the file. A failure of the input that
// in.ok() reports ends the import as Unreadable. Every error, warning and
// note goes to report in the order it is found.
ImportResult Import(InputText &in, const halvorn::CodePage &codePage, const ImportOptions &options,
                    const BaseLoader &loadBase, const DiagnosticSink &report);

struct ExportOptions {
    std::string format;  // "po", "csv" or "xliff"
    // The translation file's path: its name goes into the PO header and
    // XLIFF's <file original>.
    std::string path;
    std::int64_t modified = 0;   // when it was last saved, in seconds since 1970: the PO header
    std::string targetLanguage;  // XLIFF's target-language; "_" is written "-"
};

// Writes file in the format, handing the text to put a piece at a time.
void Export(const halvorn::TranslationFile &file, const halvorn::CodePage &codePage, const ExportOptions &options,
            const TextOut &put);

}  // namespace qrx
