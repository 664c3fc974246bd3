#include "Commands.h"

#include "CsvFormat.h"
#include "EnglishStrings.h"
#include "FileAccess.h"
#include "Placeholders.h"
#include "PoFormat.h"
#include "TextView.h"
#include "TranslationDocument.h"
#include "misc.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace qrx {

using halvorn::CodePage;
using halvorn::TranslationFile;

namespace {

void Error(const std::string &message)
{
    std::fprintf(stderr, "qrx: %s\n", message.c_str());
}

// Reads and parses a translation file; on failure *message is what the
// editor would show (or the reason the file could not be opened).
std::optional<TranslationFile> Load(const std::string &path, std::string *message,
                                    halvorn::storage::FileIdentity *identity = nullptr)
{
    const auto bytes = ReadTranslationFile(path, message, identity);
    if (!bytes)
        return std::nullopt;
    auto parsed = halvorn::ParseTranslationFile(*bytes);
    if (auto *error = std::get_if<halvorn::ReadError>(&parsed)) {
        *message = error->message;
        return std::nullopt;
    }
    return std::move(std::get<TranslationFile>(parsed));
}

// Load, reporting a failure as "PATH: message".
std::optional<TranslationFile> LoadOrReport(const std::string &path,
                                            halvorn::storage::FileIdentity *identity = nullptr)
{
    std::string message;
    auto file = Load(path, &message, identity);
    if (!file)
        Error(path + ": " + message);
    return file;
}

// The first of the placeholders that ParametersMatch requires and the
// translation lacks, for the message only; the verdict is ParametersMatch's.
std::string MissingPlaceholder(std::string_view english, std::string_view translated)
{
    for (long long n = 0;; ++n) {
        const std::string p = "{" + std::to_string(n) + "}";
        if (english.find(p) == std::string_view::npos)
            return {};
        if (translated.find(p) == std::string_view::npos)
            return p;
    }
}

std::string PlaceholderProblem(std::string_view english, std::string_view translated, const std::string &shownTranslation)
{
    return "the translation " + shownTranslation + " lacks " + MissingPlaceholder(english, translated) +
           ", which its English text has";
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The bytes of a translation file with the given version number; the
// writer always writes 1, other versions are patched into the first field.
std::string Serialize(const TranslationFile &file)
{
    std::string bytes = halvorn::SerializeTranslationFile(file.Language, file.Author, file.Entries);
    if (file.Version != 1) {
        std::string version;
        halvorn::WriteInt32(version, file.Version);
        bytes.replace(0, version.size(), version);
    }
    return bytes;
}

bool WriteOutput(const std::optional<std::string> &path, const std::string &data,
                 const halvorn::storage::FileIdentity &expected = {})
{
    std::string error;
    const bool ok =
        path && *path != "-" ? WriteTranslationFile(*path, data, &error, expected) : WriteStdout(data, &error);
    if (!ok)
        Error(error);
    return ok;
}

std::string CodePointLabel(char32_t c)
{
    char label[16];
    std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(c));
    std::string shown;
    halvorn::AppendUtf8(shown, c);
    return QuoteText(shown) + " (" + label + ")";
}

// Converts UTF-8 texts to the code page, collecting every character it
// cannot hold instead of stopping at the first.
class Converter {
public:
    explicit Converter(const CodePage &codePage) : codePage_(codePage) {}

    std::string convert(const std::string &utf8, const std::string &where)
    {
        std::string out;
        std::vector<char32_t> bad;
        for (std::size_t pos = 0; pos < utf8.size();) {
            const char32_t c = halvorn::NextUtf8(utf8, pos);
            if (auto b = codePage_.fromUnicode(c))
                out.push_back(static_cast<char>(*b));
            else if (std::find(bad.begin(), bad.end(), c) == bad.end())
                bad.push_back(c);
        }
        if (!bad.empty()) {
            std::string line = where + ": ";
            for (std::size_t i = 0; i < bad.size(); ++i)
                line += (i ? ", " : "") + CodePointLabel(bad[i]);
            problems_.push_back(std::move(line));
        }
        return out;
    }

    const std::vector<std::string> &problems() const { return problems_; }

private:
    const CodePage &codePage_;
    std::vector<std::string> problems_;
};

}  // namespace

std::string FormatFromFileName(const std::string &path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    if (ext == "po" || ext == "pot")
        return "po";
    if (ext == "csv")
        return "csv";
    return {};
}

int RunCheck(const Options &options, const CodePage &codePage)
{
    int status = kExitOk;
    std::string report;
    for (const std::string &path : options.files) {
        std::string message;
        const auto file = Load(path, &message);
        if (!file) {
            report += path + ": " + message + "\n";
            status = kExitError;
            continue;
        }
        auto shown = [&](std::string_view bytes) { return QuoteText(codePage.toUtf8(bytes)); };

        if (file->Version != 1)
            report += path + ": note: version " + std::to_string(file->Version) +
                      "; the editor reads it like version 1 and saves version 1\n";
        std::size_t problems = 0;
        std::size_t translated = 0;
        std::unordered_map<std::string_view, std::size_t> firstWith;
        for (std::size_t i = 0; i < file->Entries.size(); ++i) {
            const auto &e = file->Entries[i];
            const std::string where = path + ": entry " + std::to_string(i + 1) + " (" + shown(e.English) + "): ";
            if (!e.Translated.empty())
                ++translated;
            if (!halvorn::ParametersMatch(e.English, e.Translated)) {
                report += where + PlaceholderProblem(e.English, e.Translated, shown(e.Translated)) + "\n";
                ++problems;
            }
            if (!InCatalogue(e.English))
                report += where + "note: not in the catalogue; the editor keeps it as it is\n";
            if (auto [it, added] = firstWith.emplace(e.English, i + 1); !added)
                report += where + "note: the same English text as entry " + std::to_string(it->second) + "\n";
        }
        for (std::string_view text : halvorn::EnglishStringTable)
            if (!firstWith.count(text))
                report += path + ": note: lacks the catalogue text " + shown(text) +
                          "; the editor adds it untranslated\n";
        report += path + ": " + Plural(file->Entries.size(), "entry", "entries") + ", " +
                  std::to_string(translated) + " translated, " + Plural(problems, "problem", "problems") + "\n";
        if (problems && status == kExitOk)
            status = kExitProblem;
    }
    std::string error;
    if (!WriteStdout(report, &error)) {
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
    std::string out;
    out += "version " + std::to_string(file->Version) + "\n";
    out += "language " + shown(file->Language) + "\n";
    out += "author " + shown(file->Author) + "\n";
    out += "entries " + std::to_string(file->Entries.size()) + "\n";
    for (const auto &e : file->Entries)
        out += shown(e.English) + " = " + shown(e.Translated) + "\n";
    return WriteOutput(options.output, out) ? kExitOk : kExitError;
}

int RunExport(const Options &options, const CodePage &codePage)
{
    const auto file = LoadOrReport(options.files.front());
    if (!file)
        return kExitError;
    const std::string text = *options.to == "po" ? WritePo(*file, codePage) : WriteCsv(*file, codePage);
    return WriteOutput(options.output, text) ? kExitOk : kExitError;
}

int RunImport(const Options &options, const CodePage &codePage)
{
    const std::string &path = options.files.front();
    std::string message;
    const auto text = ReadInputFile(path, &message);
    if (!text) {
        Error(message);
        return kExitError;
    }
    const std::string format = options.from ? *options.from : FormatFromFileName(path);
    auto parsed = format == "po" ? ReadPo(*text) : ReadCsv(*text);
    if (auto *e = std::get_if<FormatError>(&parsed)) {
        Error(path + (e->line ? ":" + std::to_string(e->line) : std::string()) + ": " + e->message +
              "; nothing was written");
        return kExitError;
    }
    const auto &doc = std::get<InterchangeDocument>(parsed);

    std::optional<TranslationFile> base;
    halvorn::storage::FileIdentity baseIdentity;
    if (options.base) {
        base = LoadOrReport(*options.base, &baseIdentity);
        if (!base)
            return kExitError;
    }
    // Updating the base in place: a program that saves it meanwhile must not
    // lose its work to ours.
    halvorn::storage::FileIdentity expected;
    if (base && options.output && *options.output != "-") {
        const auto out = halvorn::storage::IdentityOf(*options.output);
        if (out.known && out.device == baseIdentity.device && out.inode == baseIdentity.inode)
            expected = baseIdentity;
    }

    auto at = [&](int line) { return path + ":" + std::to_string(line); };
    auto entryName = [&](const InterchangeEntry &e) {
        return at(e.line) + ": entry " + std::to_string(e.number) + " (" + QuoteText(e.English) + ")";
    };

    Converter convert(codePage);
    TranslationFile result = base ? *base : TranslationFile();
    if (doc.version)
        result.Version = *doc.version;
    if (doc.language)
        result.Language = convert.convert(*doc.language, at(doc.languageLine) + ": the language");
    if (doc.author)
        result.Author = convert.convert(*doc.author, at(doc.authorLine) + ": the author");

    // With a base, the k-th entry of an English text takes the place of the
    // base's k-th entry of that text; the others are added at the end.
    std::map<std::string, std::vector<std::size_t>> baseIndexes;
    for (std::size_t i = 0; i < result.Entries.size(); ++i)
        baseIndexes[result.Entries[i].English].push_back(i);
    std::map<std::string, std::size_t> used;
    std::vector<std::string> warnings;
    for (const auto &e : doc.entries) {
        halvorn::TTranslationEntry entry;
        entry.English = convert.convert(e.English, entryName(e) + ": the English text");
        entry.Translated = convert.convert(e.Translated, entryName(e) + ": the translation");
        if (e.fuzzy)
            warnings.push_back(entryName(e) + ": marked fuzzy; its translation was taken as it is");
        if (!halvorn::ParametersMatch(entry.English, entry.Translated))
            warnings.push_back(entryName(e) + ": " +
                               PlaceholderProblem(entry.English, entry.Translated, QuoteText(e.Translated)));
        const std::size_t k = used[entry.English]++;
        const auto it = baseIndexes.find(entry.English);
        if (it != baseIndexes.end() && k < it->second.size())
            result.Entries[it->second[k]].Translated = std::move(entry.Translated);
        else
            result.Entries.push_back(std::move(entry));
    }

    if (!convert.problems().empty()) {
        Error(path + ": " + codePage.name() + " cannot hold these characters; nothing was written:");
        for (const auto &line : convert.problems())
            std::fprintf(stderr, "%s\n", line.c_str());
        return kExitProblem;
    }
    for (const auto &w : warnings)
        Error("warning: " + w);
    return WriteOutput(options.output, Serialize(result), expected) ? kExitOk : kExitError;
}

int RunNew(const Options &options, const CodePage &codePage)
{
    const std::string &path = options.files.front();
    struct stat st {};
    if (!options.force && ::lstat(path.c_str(), &st) == 0) {
        Error(path + " already exists; use --force to replace it");
        return kExitError;
    }
    Converter convert(codePage);
    const std::string language = convert.convert(options.language.value_or(""), "--language");
    const std::string author = convert.convert(options.author.value_or(""), "--author");
    if (!convert.problems().empty()) {
        Error(codePage.name() + " cannot hold these characters; nothing was written:");
        for (const auto &line : convert.problems())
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
