#include "Commands.h"

#include "EnglishStrings.h"
#include "FileAccess.h"
#include "FirstIndex.h"
#include "Import.h"
#include "Placeholders.h"
#include "Spelling.h"
#include "StrictCheck.h"
#include "TextHash.h"
#include "TextView.h"
#include "TranslationDocument.h"
#include "misc.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace qrx {

using halvorn::CodePage;
using halvorn::TranslationFile;

namespace {

void Error(const std::string &message)
{
    std::fprintf(stderr, "qrx: %s\n", message.c_str());
}

// Reads and parses a translation file; on failure *message names the path
// once: "Cannot open file PATH: reason" as the editor says it, or "PATH: "
// and the editor's message for a file it refuses.
std::optional<TranslationFile> Load(const std::string &path, std::string *message,
                                    halvorn::storage::FileIdentity *identity = nullptr)
{
    auto bytes = ReadTranslationFile(path, message, identity);
    if (!bytes)
        return std::nullopt;
    auto parsed = halvorn::ParseTranslationFile(std::move(*bytes));
    if (auto *error = std::get_if<halvorn::ReadError>(&parsed)) {
        *message = path + ": " + error->message;
        return std::nullopt;
    }
    return std::move(std::get<TranslationFile>(parsed));
}

// Load, reporting a failure.
std::optional<TranslationFile> LoadOrReport(const std::string &path,
                                            halvorn::storage::FileIdentity *identity = nullptr)
{
    std::string message;
    auto file = Load(path, &message, identity);
    if (!file)
        Error(message);
    return file;
}

void ReportUnless(bool ok, const std::string &error)
{
    if (!ok)
        Error(error);
}

// A diagnostic of the import as qrx prints it on standard error:
// "qrx: FILE:LINE: TEXT", with "warning: " before a warning's place; a
// line of a list under the one before it on its own.
void PrintDiagnostic(const Diagnostic &d)
{
    std::string line = d.listed ? "" : d.kind == DiagnosticKind::Warning ? "qrx: warning: " : "qrx: ";
    if (!d.file.empty())
        line += d.file + (d.line ? ":" + std::to_string(*d.line) : std::string()) + ": ";
    line += d.text;
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The spelling part of check: a dictionary for each file, each loaded once,
// and the suggestions for each unknown word made once, while the time for
// suggestions lasts.
class SpellingCheck {
public:
    SpellingCheck(const Options &options, const CodePage &codePage)
        : options_(options), codePage_(codePage), installed_(halvorn::InstalledDictionaries())
    {
    }

    struct Spelling {
        std::unique_ptr<halvorn::Speller> speller;
        // By the word looked up: "(suggestions: A, B, C)" or "(no
        // suggestions)"; empty for a word left without.
        std::unordered_map<std::string, std::string, halvorn::TextHash> suggestions;
    };

    // "(suggestions: A, B, C)" for a word, in UTF-8; empty, with
    // *leftWithout set, when the time for suggestions was used up before
    // the word was first met.
    const std::string &suggestionsFor(Spelling &spelling, std::string_view word, bool *leftWithout)
    {
        const std::string form = halvorn::Speller::LookupForm(word);
        auto it = spelling.suggestions.find(form);
        if (it == spelling.suggestions.end()) {
            std::string text;
            if (!options_.suggestSeconds || spentSeconds_ < *options_.suggestSeconds) {
                const double start = CpuSeconds();
                for (const std::string &s : spelling.speller->suggestions(form, 5))
                    text += (text.empty() ? "" : ", ") + spelling.speller->codePage().toUtf8(s);
                text = text.empty() ? "(no suggestions)" : "(suggestions: " + text + ")";
                spentSeconds_ += CpuSeconds() - start;
            }
            it = spelling.suggestions.emplace(form, std::move(text)).first;
        }
        *leftWithout = it->second.empty();
        return it->second;
    }

    // False, with the reason said, when the dictionary asked for is not installed.
    bool start()
    {
        if (!options_.spelling->empty() && !halvorn::DictionaryForLanguage(installed_, *options_.spelling)) {
            Error("no dictionary for " + *options_.spelling + "; installed: " + halvorn::DictionaryNames(installed_));
            return false;
        }
        return true;
    }

    // The speller for a file of the language given; empty, with *message
    // set, when no dictionary fits or it can't be loaded.
    Spelling *forFile(const std::string &language, std::string *message)
    {
        const halvorn::DictionaryInfo *d = nullptr;
        if (!options_.spelling->empty()) {
            d = halvorn::DictionaryForLanguage(installed_, *options_.spelling);
        } else {
            d = halvorn::DictionaryForLanguage(installed_, codePage_.toUtf8(language));
            if (!d)
                d = halvorn::DictionaryForLocale(installed_, CodePage::LocaleFromEnvironment());
            if (!d) {
                *message = (language.empty() ? std::string("the file names no language")
                                             : "no dictionary for the file's language " +
                                                   QuoteText(codePage_.toUtf8(language))) +
                           " and none for the locale; name one with --spelling=DICT (installed: " +
                           halvorn::DictionaryNames(installed_) + ")";
                return nullptr;
            }
        }
        auto it = loaded_.find(d->name);
        if (it == loaded_.end()) {
            std::string error;
            auto speller = halvorn::Speller::Load(*d, codePage_, &error);
            if (speller && options_.words && !speller->addWordList(*options_.words, &error))
                speller.reset();
            if (!speller) {
                *message = error;
                return nullptr;
            }
            it = loaded_.emplace(d->name, Spelling{std::move(speller), {}}).first;
        }
        return &it->second;
    }

private:
    // The CPU time of this thread, in seconds.
    static double CpuSeconds()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    const Options &options_;
    const CodePage &codePage_;
    std::vector<halvorn::DictionaryInfo> installed_;
    std::map<std::string, Spelling> loaded_;
    double spentSeconds_ = 0;  // on suggestions, in all files
};

// A number of seconds as people write it: "2 seconds", "0.5 seconds".
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text + std::string(seconds == 1 ? " second" : " seconds");
}

// Of the notes that each entry can have, so many are listed in a file; a
// line counts the rest.
constexpr std::uint64_t kListedNotes = 10;

}  // namespace

int RunCheck(const Options &options, const CodePage &codePage)
{
    int status = kExitOk;
    std::string error;
    std::optional<SpellingCheck> spelling;
    if (options.spelling) {
        spelling.emplace(options, codePage);
        if (!spelling->start())
            return kExitError;
    }
    // The report goes out as it is made: a file of millions of entries can
    // have a report many times its size.
    const bool written = WriteText(std::nullopt, [&](const TextOut &out) {
        for (const std::string &path : options.files) {
            std::string message;
            const auto file = Load(path, &message);
            if (!file) {
                out(message + "\n");
                status = kExitError;
                continue;
            }
            auto shown = [&](std::string_view bytes) { return QuoteText(codePage.toUtf8(bytes)); };
            SpellingCheck::Spelling *words = nullptr;
            if (spelling) {
                words = spelling->forFile(file->Language, &message);
                if (!words) {
                    out(path + ": " + message + "\n");
                    status = kExitError;
                    continue;
                }
            }
            std::uint64_t unknownWords = 0;
            // The different unknown words listed without suggestions.
            std::unordered_set<std::string, halvorn::TextHash> withoutSuggestions;
            std::uint64_t outsideCatalogue = 0;
            std::uint64_t repeated = 0;

            if (file->Version != 1)
                out(path + ": note: version " + std::to_string(file->Version) +
                    "; the editor reads it like version 1 and saves version 1\n");
            std::uint64_t problems = 0;
            std::uint64_t translated = 0;
            // The first entry of each English text: its index, kept without
            // a copy of the text, which the document holds.
            FirstIndex firstWith;
            const auto englishAt = [&](std::uint32_t k) { return std::string_view(file->Entries[k].English); };
            std::uint64_t warnings = 0;
            StrictCheck strict([&](std::size_t k, bool english) {
                return codePage.toUtf8(english ? file->Entries[k].English : file->Entries[k].Translated);
            });
            for (std::size_t i = 0; i < file->Entries.size(); ++i) {
                const auto &e = file->Entries[i];
                auto where = [&] { return path + ": entry " + std::to_string(i + 1) + " (" + shown(e.English) + "): "; };
                if (!e.Translated.empty())
                    ++translated;
                if (!halvorn::ParametersMatch(e.English, e.Translated)) {
                    out(where() + PlaceholderProblem(e.English, e.Translated, shown(e.Translated)) + "\n");
                    ++problems;
                }
                if (!InCatalogue(e.English) && ++outsideCatalogue <= kListedNotes)
                    out(where() + "note: not in the catalogue; the editor keeps it as it is\n");
                if (const auto first = firstWith.insert(e.English, static_cast<std::uint32_t>(i), 0, englishAt);
                    first && ++repeated <= kListedNotes)
                    out(where() + "note: the same English text as entry " + std::to_string(first->index + 1) + "\n");
                if (options.strict)
                    strict.entry(i, codePage.toUtf8(e.English), codePage.toUtf8(e.Translated),
                                 [&](const std::string &warning) {
                                     out(where() + "warning: " + warning + "\n");
                                     ++warnings;
                                 });
                if (words && !e.Translated.empty())
                    for (const halvorn::WordSpan &w : words->speller->unknownWords(e.English, e.Translated)) {
                        const std::string_view word = std::string_view(e.Translated).substr(w.start, w.length);
                        bool leftWithout = false;
                        const std::string &suggestions = spelling->suggestionsFor(*words, word, &leftWithout);
                        out(path + ": entry " + std::to_string(i + 1) + ": unknown word \"" + codePage.toUtf8(word) +
                            "\"" + (leftWithout ? std::string() : " " + suggestions) + "\n");
                        if (leftWithout)
                            withoutSuggestions.emplace(halvorn::Speller::LookupForm(word));
                        ++unknownWords;
                    }
            }
            if (outsideCatalogue > kListedNotes)
                out(path + ": note: " + Plural(outsideCatalogue - kListedNotes, "more entry is", "more entries are") +
                    " not in the catalogue; the editor keeps them as they are\n");
            if (repeated > kListedNotes)
                out(path + ": note: " + Plural(repeated - kListedNotes, "more entry has", "more entries have") +
                    " the same English text as an earlier entry\n");
            // Asked for none, none are missed.
            if (!withoutSuggestions.empty() && options.suggestSeconds != 0.0)
                out(path + ": note: " +
                    Plural(withoutSuggestions.size(), "different unknown word is", "different unknown words are") +
                    " listed without suggestions: the " + Seconds(*options.suggestSeconds) +
                    " of CPU time for suggestions were used up (--suggest all suggests for every word)\n");
            for (std::string_view text : halvorn::EnglishStringTable)
                if (!firstWith.find(text, englishAt))
                    out(path + ": note: lacks the catalogue text " + shown(text) +
                        "; the editor adds it untranslated\n");
            out(path + ": " + Plural(file->Entries.size(), "entry", "entries") + ", " + std::to_string(translated) +
                " translated, " + Plural(problems, "problem", "problems") +
                (options.strict ? ", " + Plural(warnings, "warning", "warnings") : std::string()) +
                (words ? ", " + Plural(unknownWords, "unknown word", "unknown words") : std::string()) + "\n");
            if ((problems || warnings || unknownWords) && status == kExitOk)
                status = kExitProblem;
        }
    }, &error);
    if (!written) {
        Error(error);
        return kExitError;
    }
    return status;
}

int RunDump(const Options &options, const CodePage &codePage)
{
    const auto file = LoadOrReport(options.files.front());
    if (!file)
        return kExitError;
    auto shown = [&](std::string_view bytes) { return QuoteText(codePage.toUtf8(bytes)); };
    std::string error;
    const bool written = WriteText(options.output, [&](const TextOut &out) {
        out("version " + std::to_string(file->Version) + "\n");
        out("language " + shown(file->Language) + "\n");
        out("author " + shown(file->Author) + "\n");
        out("entries " + std::to_string(file->Entries.size()) + "\n");
        for (const auto &e : file->Entries)
            out(shown(e.English) + " = " + shown(e.Translated) + "\n");
    }, &error);
    ReportUnless(written, error);
    return written ? kExitOk : kExitError;
}

int RunExport(const Options &options, const CodePage &codePage)
{
    halvorn::storage::FileIdentity identity;
    const auto file = LoadOrReport(options.files.front(), &identity);
    if (!file)
        return kExitError;
    // The header names the translation file and the time it was last saved.
    const ExportOptions exportOptions{*options.to, options.files.front(), identity.modifiedNs / 1000000000,
                                      options.targetLanguage.value_or("")};
    std::string error;
    const bool written = WriteText(options.output, [&](const TextOut &out) {
        Export(*file, codePage, exportOptions, out);
    }, &error);
    ReportUnless(written, error);
    return written ? kExitOk : kExitError;
}

int RunImport(const Options &options, const CodePage &codePage)
{
    const std::string &path = options.files.front();
    std::string message;
    InputFileText in;
    if (!in.open(path, &message)) {
        Error(message);
        return kExitError;
    }
    ImportOptions import;
    import.format = options.from ? *options.from : FormatFromFileName(path);
    import.path = path;
    import.baseName = options.base;
    import.useFuzzy = options.useFuzzy;
    import.acceptDamage = options.acceptDamage;
    import.addNew = options.addNew;
    // Updating the base in place: a program that saves it meanwhile must not
    // lose its work to ours. Its identity is taken as it is read.
    halvorn::storage::FileIdentity expected;
    const auto loadBase = [&]() -> std::variant<TranslationFile, std::string> {
        halvorn::storage::FileIdentity baseIdentity;
        std::string error;
        auto base = Load(*options.base, &error, &baseIdentity);
        if (!base)
            return error;
        if (options.output && *options.output != "-") {
            const auto out = halvorn::storage::IdentityOf(*options.output);
            if (out.sameFileAs(baseIdentity))
                expected = baseIdentity;
        }
        return std::move(*base);
    };
    const ImportResult result = Import(in, codePage, import, loadBase, PrintDiagnostic);
    if (result.status == ImportStatus::Refused)
        return kExitProblem;
    if (result.status == ImportStatus::Unreadable)
        return kExitError;

    std::string error;
    const bool written = WriteTranslationFile(*options.output, [&](const std::function<int(std::string_view)> &write) {
        int e = 0;
        halvorn::SerializeTranslationFile(result.file.Version, result.file.Language, result.file.Author,
                                          result.file.Entries,
                                          [&](std::string_view piece) { return (e = write(piece)) == 0; });
        return e;
    }, &error, expected);
    ReportUnless(written, error);
    return written ? kExitOk : kExitError;
}

int RunNew(const Options &options, const CodePage &codePage)
{
    const std::string &path = options.files.front();
    // Exists as saving sees it: a link is followed, and one that leads
    // nowhere names a file still to be created.
    if (!options.force && halvorn::storage::IdentityOf(path).known) {
        Error(path + " already exists; use --force to replace it");
        return kExitError;
    }
    std::vector<std::string> problems;
    const auto convert = [&](const std::optional<std::string> &value, const char *option) {
        std::string missing;
        std::string converted = ToCodePage(codePage, value.value_or(""), &missing);
        if (!missing.empty())
            problems.push_back(option + (": " + missing));
        return converted;
    };
    const std::string language = convert(options.language, "--language");
    const std::string author = convert(options.author, "--author");
    if (!problems.empty()) {
        Error(codePage.name() + " cannot hold these characters; nothing was written:");
        for (const auto &line : problems)
            std::fprintf(stderr, "%s\n", line.c_str());
        return kExitError;
    }
    halvorn::TEntryList entries;
    halvorn::MergeEnglishStrings(entries);
    const std::string bytes = halvorn::SerializeTranslationFile(language, author, entries);
    std::string error;
    if (!WriteTranslationFile(path, bytes, &error)) {
        Error(error);
        return kExitError;
    }
    return kExitOk;
}

}  // namespace qrx
