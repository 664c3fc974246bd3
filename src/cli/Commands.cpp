/*
 * Carries out the qrx commands on translation files: checking, dumping, exporting, importing and
 * creating them. A command that reads a translation file goes through Load, asks the
 * CodePageChoice which code page the file's bytes are in, and only then converts texts to UTF-8
 * for output. Results leave through WriteText or WriteTranslationFile, which take a callback that
 * produces them, or the finished bytes for a new file. The CodePageChoice is passed in by
 * reference and keeps the pages it has loaded, so files of one run share them. What a command
 * returns is the exit status: kExitOk, kExitProblem or kExitError.
 */
#include "Commands.h"

#include "Consistency.h"
#include "EnglishStrings.h"
#include "FileAccess.h"
#include "Import.h"
#include "Placeholders.h"
#include "Dictionaries.h"
#include "Spelling.h"
#include "DocumentCheck.h"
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

void Error(const std::string &message)
{
    std::fprintf(stderr, "qrx: %s\n", message.c_str());
}

// Gives nullopt with *message set when the file can't be read or parsed, so message must not be
// null. A parse error gets the path put before it here, while a read error is passed on as
// ReadTranslationFile worded it.
std::optional<TranslationFile> Load(const std::string &path, std::string *message,
                                    halvorn::storage::FileIdentity *identity)
{
    auto bytes = ReadTranslationFile(path, message, identity);
    if (!bytes)
        return std::nullopt;
    auto parsed = halvorn::ParseTranslationFile(std::move(*bytes));
    if (auto *error = std::get_if<halvorn::ReadError>(&parsed)) {
        *message = path + ": " + error->message;
        return std::nullopt;
    }
    // The file is a part of the variant, not a local of its own, so without the move a return
    // would copy all its entries.
    return std::move(std::get<TranslationFile>(parsed));
}

// For commands that end when their one file fails. RunCheck calls Load instead, since there the
// message belongs in the report and the next file is still to be checked.
std::optional<TranslationFile> LoadOrReport(const std::string &path, halvorn::storage::FileIdentity *identity)
{
    std::string message;
    auto file = Load(path, &message, identity);
    if (!file)
        Error(message);
    return file;
}

namespace {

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
    // A line number is written only together with a file name; without one it is dropped.
    if (!d.file.empty())
        line += d.file + (d.line ? ":" + std::to_string(*d.line) : std::string()) + ": ";
    line += d.text;
    std::fprintf(stderr, "%s\n", line.c_str());
}

// The dictionaries of check --spelling: the one for each file, each loaded
// once.
class CheckDictionaries {
public:
    // Keeps a reference to the options, which must outlive this object. options.spelling must be
    // set, since start and forFile dereference it unasked; an empty value means that each file's
    // language decides.
    explicit CheckDictionaries(const Options &options)
        : options_(options), installed_(halvorn::InstalledDictionaries())
    {
    }

    // False, with the reason said, when the dictionary asked for is not installed.
    bool start()
    {
        // Must have succeeded before forFile is called: with a dictionary named, forFile uses what
        // the lookup finds without testing it for null.
        if (!options_.spelling->empty() && !halvorn::DictionaryForLanguage(installed_, *options_.spelling)) {
            Error("no dictionary for " + *options_.spelling + "; installed: " + halvorn::DictionaryNames(installed_));
            return false;
        }
        return true;
    }

    // The speller for a file of the language given, whose texts are in
    // codePage; none, with *message set, when no dictionary fits or it
    // can't be loaded.
    const halvorn::Speller *forFile(const std::string &language, const CodePage &codePage, std::string *message)
    {
        // A local name for the parameter, not a member: the code page belongs to the file at hand
        // and may change from call to call.
        const CodePage &codePage_ = codePage;
        const halvorn::DictionaryInfo *d = nullptr;
        if (!options_.spelling->empty()) {
            d = halvorn::DictionaryForLanguage(installed_, *options_.spelling);
        } else {
            // The language is in the file's own bytes, so it is converted before the lookup. The
            // file's language goes before the locale, which is asked only when no dictionary fits
            // the language.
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
        // A speller is loaded for one code page, so the page is part of the key: two files that
        // use the same dictionary in different code pages get two spellers.
        const std::string key = d->name + " " + codePage_.name();
        auto it = loaded_.find(key);
        if (it == loaded_.end()) {
            std::string error;
            auto speller = halvorn::Speller::Load(*d, codePage_, &error);
            // The user's words are added before the speller is kept, so one found in loaded_ has
            // them already. If the list fails, the speller is dropped and nothing is stored; a
            // later file tries the load again.
            if (speller && options_.words && !speller->addWordList(*options_.words, &error))
                speller.reset();
            if (!speller) {
                *message = error;
                return nullptr;
            }
            it = loaded_.emplace(key, std::move(speller)).first;
        }
        // The map owns the speller and drops none during the run, so the address stays good.
        // Suggestions relies on that, as it files its words by the speller's address.
        return it->second.get();
    }

private:
    const Options &options_;
    std::vector<halvorn::DictionaryInfo> installed_;
    std::map<std::string, std::unique_ptr<halvorn::Speller>> loaded_;
};

// The findings of a file as check lists them: the file, the entry, and
// for a finding on an entry's texts that entry's English text, shown once
// for all the findings of the entry.
class FindingLines {
public:
    // Holds references only: path, file and code page must live as long as the object.
    FindingLines(const std::string &path, const TranslationFile &file, const CodePage &codePage)
        : path_(path), file_(file), codePage_(codePage)
    {
    }

    // The returned reference is to line_, which the next call overwrites; write it out or copy it
    // before then.
    const std::string &operator()(const halvorn::Finding &finding)
    {
        line_.assign(path_).append(": ");
        if (finding.entry) {
            line_.append("entry ").append(std::to_string(*finding.entry + 1));
            if (finding.kind != halvorn::FindingKind::UnknownWord) {
                // Findings of one entry come one after another, so remembering the last entry is
                // enough to convert and quote its English text once, though each of their lines
                // shows it. shownFor_ starts empty and so differs from the first entry, index 0
                // included.
                if (shownFor_ != finding.entry) {
                    shownEnglish_ = QuoteText(codePage_.toUtf8(file_.Entries[*finding.entry].English));
                    shownFor_ = finding.entry;
                }
                line_.append(" (").append(shownEnglish_).append(")");
            }
            line_.append(": ");
        }
        line_.append(halvorn::Label(finding.kind)).append(finding.text).append("\n");
        return line_;
    }

private:
    const std::string &path_;
    const TranslationFile &file_;
    const CodePage &codePage_;
    std::string line_;
    std::optional<std::size_t> shownFor_;
    std::string shownEnglish_;
};

// check --consistency: the entries translated otherwise than an earlier
// entry of the same English text, once numbers and placeholders are set
// aside. Returns how many.
std::size_t ReportDisagreements(const std::string &path, const TranslationFile &file, const CodePage &codePage,
                                const TextOut &out)
{
    // The matching reads UTF-8: the texts are converted once, in one buffer.
    std::string texts;
    // Offsets, not views, because texts may move its storage as it grows. With "Open" = "Abrir"
    // and then "Save" = "Guardar", the pairs are (4, 9) and (13, 20).
    std::vector<std::pair<std::size_t, std::size_t>> ends;  // of each English text and translation
    ends.reserve(file.Entries.size());
    for (const auto &e : file.Entries) {
        texts += codePage.toUtf8(e.English);
        const std::size_t english = texts.size();
        texts += codePage.toUtf8(e.Translated);
        ends.emplace_back(english, texts.size());
    }
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    entries.reserve(ends.size());
    // Each entry begins where the one before it ended. For the pairs (4, 9) and (13, 20), the
    // first English text is bytes 0 to 3 and its translation 4 to 8; start is then 9, and the
    // second English text takes 13 - 9 = 4 bytes.
    std::size_t start = 0;
    for (const auto &[english, translated] : ends) {
        entries.emplace_back(std::string_view(texts).substr(start, english - start),
                             std::string_view(texts).substr(english, translated - english));
        start = translated;
    }
    // The result names entries by their index from 0, and the lines below add 1. The views in
    // entries point into texts, which must not change from here on.
    const auto found = halvorn::memory::FindDisagreements(entries);
    for (const auto &d : found)
        out(path + ": entries " + std::to_string(d.first + 1) + " and " + std::to_string(d.second + 1) + ": " +
            QuoteText(entries[d.first].first) + " is translated " + QuoteText(entries[d.first].second) + " and " +
            QuoteText(entries[d.second].second) + "\n");
    return found.size();
}

}  // namespace

const CodePage &CodePageChoice::fallback() const
{
    return named_ ? *named_ : CodePage::System();
}

// A named code page wins over what the file says. Otherwise the language decides, looked up from
// its raw bytes, as the page needed to convert them is what is being sought; an unknown language
// gives the system's page.
const CodePage &CodePageChoice::forFile(const std::string &path, std::string_view languageBytes)
{
    if (named_)
        return *named_;
    const auto found = halvorn::CodePageOfLanguage(languageBytes);
    return found ? implied(path, found->codePage, found->language, found->shown) : fallback();
}

// The same order of choice as forFile, for a language already in UTF-8, such as one given on the
// command line or carried by an import.
const CodePage &CodePageChoice::forLanguageText(const std::string &path, std::string_view utf8)
{
    if (named_)
        return *named_;
    const auto found = halvorn::CodePageOfLanguageText(utf8);
    return found ? implied(path, found->codePage, found->language, found->shown) : fallback();
}

// The code page a language implies, loaded once; the system's where it is
// that one or can't be loaded.
const CodePage &CodePageChoice::implied(const std::string &path, const std::string &codePage,
                                        const std::string &language, const std::string &shown)
{
    const CodePage &system = CodePage::System();
    if (codePage == system.name())
        return system;
    auto it = loaded_.find(codePage);
    if (it == loaded_.end()) {
        auto loaded = CodePage::Load(codePage);
        // The failure is neither reported nor remembered: the caller gets the system's page, and a
        // later call tries the load again.
        if (!loaded)
            return system;
        it = loaded_.emplace(codePage, std::move(*loaded)).first;
    }
    // Said on every call that ends here, also when the page was loaded earlier, so each file
    // checked in one run gets its own line.
    Error(path + ": its texts are taken as " + codePage + ", the code page of its language " + QuoteText(shown) +
          (shown == language ? std::string() : " (" + language + ")") + "; the system's is " + system.name() +
          " (--code-page names another)");
    return it->second;
}

int RunCheck(const Options &options, CodePageChoice &codePages)
{
    // Only ever raised from kExitOk to kExitProblem, while kExitError replaces either. A file that
    // can't be checked thus decides the status, even if files after it have problems.
    int status = kExitOk;
    std::string error;
    std::optional<CheckDictionaries> dictionaries;
    if (options.spelling) {
        dictionaries.emplace(options);
        if (!dictionaries->start())
            return kExitError;
    }
    // One object for all files, so they share one time allowance and the suggestions already made.
    // It is declared after dictionaries and so goes first, before the spellers whose addresses it
    // holds.
    halvorn::Suggestions suggestions(options.suggestSeconds);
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
            const CodePage &codePage = codePages.forFile(path, file->Language);
            const halvorn::Speller *speller = nullptr;
            if (dictionaries) {
                speller = dictionaries->forFile(file->Language, codePage, &message);
                if (!speller) {
                    out(path + ": " + message + "\n");
                    status = kExitError;
                    continue;
                }
            }
            const halvorn::CheckOptions checkOptions{options.strict, speller, &suggestions};
            // Uses file, codePage and the speller by reference until the summary is taken; all of
            // them outlive this turn of the loop.
            halvorn::DocumentCheck check(*file, codePage, checkOptions);
            FindingLines line(path, *file, codePage);
            check.run([&](const halvorn::Finding &f) { out(line(f)); });
            // Taken after the run, as the counts cover only the entries checked so far.
            std::string summary = check.summary();
            if (options.consistency) {
                const std::size_t differing = ReportDisagreements(path, *file, codePage, out);
                summary += ", " + Plural(differing, "translation", "translations") + " differing";
                // foundAny knows nothing of these disagreements, so they have to set the status
                // themselves.
                if (differing && status == kExitOk)
                    status = kExitProblem;
            }
            out(path + ": " + summary + "\n");
            // Notes alone leave the status at kExitOk: foundAny asks for a problem, a warning or
            // an unknown word.
            if (check.foundAny() && status == kExitOk)
                status = kExitProblem;
        }
    }, &error);
    // A report that could not be written is an error whatever the checks found, so status is not
    // looked at.
    if (!written) {
        Error(error);
        return kExitError;
    }
    return status;
}

int RunDump(const Options &options, CodePageChoice &codePages)
{
    const auto file = LoadOrReport(options.files.front());
    if (!file)
        return kExitError;
    const CodePage &codePage = codePages.forFile(options.files.front(), file->Language);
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

int RunExport(const Options &options, CodePageChoice &codePages)
{
    // Filled as the file is read, so the time in the header belongs to the contents exported.
    // modifiedNs is in nanoseconds and is divided down to seconds below.
    halvorn::storage::FileIdentity identity;
    const auto file = LoadOrReport(options.files.front(), &identity);
    if (!file)
        return kExitError;
    const CodePage &codePage = codePages.forFile(options.files.front(), file->Language);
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

// options.output must be set, as it is dereferenced when the result is written.
int RunImport(const Options &options, CodePageChoice &codePages)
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
    // The language the input carries decides, else the base's.
    import.chooseCodePage = [&](const std::optional<std::string> &language,
                                const std::string *baseLanguage) -> const CodePage & {
        // An empty language counts as none, so the base's is asked next.
        if (language && !language->empty())
            return codePages.forLanguageText(path, *language);
        // A base language may be passed only when options.base is set, since its path is used for
        // the message about the code page.
        if (baseLanguage)
            return codePages.forFile(*options.base, *baseLanguage);
        return codePages.fallback();
    };
    // Updating the base in place: a program that saves it meanwhile must not
    // lose its work to ours. Its identity is taken as it is read.
    halvorn::storage::FileIdentity expected;
    // Called by Import, so expected is filled in before the result is written. A failure goes back
    // as the string of the variant.
    const auto loadBase = [&]() -> std::variant<TranslationFile, std::string> {
        halvorn::storage::FileIdentity baseIdentity;
        std::string error;
        auto base = Load(*options.base, &error, &baseIdentity);
        if (!base)
            return error;
        if (options.output && *options.output != "-") {
            // Compares the files themselves, not their paths, so the base is recognised under
            // another name too. If the output is a different file, expected stays as constructed.
            const auto out = halvorn::storage::IdentityOf(*options.output);
            if (out.sameFileAs(baseIdentity))
                expected = baseIdentity;
        }
        return std::move(*base);
    };
    const ImportResult result = Import(in, codePages.fallback(), import, loadBase, PrintDiagnostic);
    // Either failure returns before the write below, so the output file is left as it was.
    if (result.status == ImportStatus::Refused)
        return kExitProblem;
    if (result.status == ImportStatus::Unreadable)
        return kExitError;

    std::string error;
    // write answers with a number, 0 for success, but the serializer's callback with a bool. e
    // carries the number past the serializer, so that a failed write can be reported with its
    // cause.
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

int RunNew(const Options &options, CodePageChoice &codePages)
{
    const CodePage &codePage = codePages.forLanguageText(options.files.front(), options.language.value_or(""));
    const std::string &path = options.files.front();
    // Exists as saving sees it: a link is followed, and one that leads
    // nowhere names a file still to be created.
    if (!options.force && halvorn::storage::IdentityOf(path).known) {
        Error(path + " already exists; use --force to replace it");
        return kExitError;
    }
    // Both options are converted before anything is said, so that one run names the characters
    // lacking in either. This happens ahead of the write, which keeps the promise that nothing was
    // written.
    std::vector<std::string> problems;
    // An option not given is converted as an empty text. The brackets around ": " + missing are
    // needed: option is a plain char pointer, and adding the literal to it directly would not
    // compile.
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
    // Merging into an empty list makes the new file's entries from the English strings alone.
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
