#pragma once

// The qrx commands. Each returns the exit status: 0 when all went well, 1
// when the input has a problem that the command reports (a dropped
// placeholder for check, characters the code page cannot hold for import),
// 2 when a file could not be read or written or the arguments are wrong.

#include "CodePage.h"
#include "Import.h"  // FormatFromFileName, for the arguments
#include "Storage.h"
#include "TranslationDocument.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qrx {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;
inline constexpr int kExitError = 2;

// check --spelling: the seconds of suggestions unless --suggest says otherwise.
inline constexpr double kDefaultSuggestSeconds = 2;

struct Options {
    std::string command;
    std::vector<std::string> files;
    std::optional<std::string> codePage;
    std::optional<std::string> output;  // -o
    std::optional<std::string> to;      // export: po, csv or xliff
    std::optional<std::string> from;    // import: po, csv or xliff
    std::optional<std::string> base;    // import
    std::optional<std::string> language;
    std::optional<std::string> author;
    std::optional<std::string> targetLanguage;  // export --to xliff
    bool force = false;                 // new: replace an existing file
    bool strict = false;                // check: the further warnings
    bool consistency = false;           // check: the same English translated otherwise
    std::optional<std::string> memory;  // the translation memory's database, for the default
    std::optional<std::string> limit;   // memory suggest: the most suggestions
    bool useFuzzy = false;              // import: take fuzzy entries
    bool acceptDamage = false;          // import: write although texts look changed on their way
    bool addNew = false;                // import: add entries whose English text was changed on its way
    // check: spelling too, with the dictionary named (empty: the one of
    // the file's language, else of the locale), and the words of a list.
    std::optional<std::string> spelling;
    std::optional<std::string> words;
    // check --spelling: how long the dictionary's suggestions may take, in
    // seconds of CPU time for the whole run; unbounded for "all" (nullopt),
    // 0 for "none".
    std::optional<std::string> suggest;  // as given
    std::optional<double> suggestSeconds = kDefaultSuggestSeconds;
};

// The code page of a file's texts: the one --code-page names; else the one
// that the file's language implies (Russian: CP1251, Greek: CP1253), said
// on standard error where it is not the system's; else the system's.
class CodePageChoice {
public:
    explicit CodePageChoice(std::optional<halvorn::CodePage> named) : named_(std::move(named)) {}

    // For a translation file at path whose Language field holds these bytes.
    const halvorn::CodePage &forFile(const std::string &path, std::string_view languageBytes);
    // For a language given in UTF-8 (a PO header's, --language), said as
    // being the language of path.
    const halvorn::CodePage &forLanguageText(const std::string &path, std::string_view utf8);
    // The named one, else the system's.
    const halvorn::CodePage &fallback() const;

private:
    const halvorn::CodePage &implied(const std::string &path, const std::string &codePage, const std::string &language,
                                     const std::string &shown);

    std::optional<halvorn::CodePage> named_;
    std::map<std::string, halvorn::CodePage> loaded_;
};

int RunFill(const Options &options, CodePageChoice &codePages);
int RunMemoryAdd(const Options &options, CodePageChoice &codePages);
int RunMemorySuggest(const Options &options, CodePageChoice &codePages);
int RunMemoryExport(const Options &options, CodePageChoice &codePages);
int RunMemoryLanguages(const Options &options, CodePageChoice &codePages);

// "qrx: " and the message, on standard error.
void Error(const std::string &message);

// Reads and parses a translation file; on failure *message names the path
// once: "Cannot open file PATH: reason" as the editor says it, or "PATH: "
// and the editor's message for a file it refuses.
std::optional<halvorn::TranslationFile> Load(const std::string &path, std::string *message,
                                             halvorn::storage::FileIdentity *identity = nullptr);

// Load, reporting a failure.
std::optional<halvorn::TranslationFile> LoadOrReport(const std::string &path,
                                                     halvorn::storage::FileIdentity *identity = nullptr);

int RunCheck(const Options &options, CodePageChoice &codePages);
int RunDump(const Options &options, CodePageChoice &codePages);
int RunExport(const Options &options, CodePageChoice &codePages);
int RunImport(const Options &options, CodePageChoice &codePages);
int RunNew(const Options &options, CodePageChoice &codePages);

}  // namespace qrx
