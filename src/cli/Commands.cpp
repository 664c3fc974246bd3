#include "Commands.h"

#include "CsvFormat.h"
#include "DocumentCheck.h"
#include "EnglishStrings.h"
#include "FileAccess.h"
#include "Placeholders.h"
#include "PoFormat.h"
#include "Spelling.h"
#include "SpreadsheetDamage.h"
#include "TextHash.h"
#include "TextView.h"
#include "TranslationDocument.h"
#include "XliffFormat.h"
#include "misc.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <numeric>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace qrx {

using halvorn::CodePage;
using halvorn::PlaceholderProblem;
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

std::string Plural(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void ReportUnless(bool ok, const std::string &error)
{
    if (!ok)
        Error(error);
}

std::string CodePointLabel(char32_t c)
{
    char label[16];
    std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(c));
    std::string shown;
    halvorn::AppendUtf8(shown, c);
    return QuoteText(shown) + " (" + label + ")";
}

// Converts UTF-8 texts to the code page, listing every character it cannot
// hold instead of stopping at the first: each text with such characters
// gives one line, "WHERE: CHARACTER, CHARACTER...", to report.
class Converter {
public:
    Converter(const CodePage &codePage, std::function<void(const std::string &)> report)
        : codePage_(codePage), report_(std::move(report))
    {
    }

    // where is only asked for when it is needed.
    std::string convert(std::string_view utf8, const std::function<std::string()> &where)
    {
        std::string out;
        out.reserve(utf8.size());
        // Each character the code page lacks is listed once, in the order
        // of first appearance; the set answers "seen already?" at once.
        std::vector<char32_t> bad;
        std::unordered_set<char32_t, halvorn::TextHash> seen;
        for (std::size_t pos = 0; pos < utf8.size();) {
            const char32_t c = halvorn::NextUtf8(utf8, pos);
            if (auto b = codePage_.fromUnicode(c))
                out.push_back(static_cast<char>(*b));
            else if (seen.insert(c).second)
                bad.push_back(c);
        }
        if (!bad.empty()) {
            std::string line = where() + ": ";
            for (std::size_t i = 0; i < bad.size(); ++i)
                line += (i ? ", " : "") + CodePointLabel(bad[i]);
            failed_ = true;
            report_(line);
        }
        return out;
    }

    bool failed() const { return failed_; }

private:
    const CodePage &codePage_;
    std::function<void(const std::string &)> report_;
    bool failed_ = false;
};

// Puts each entry at place k of the list into place order[k], in place.
void Permute(halvorn::TEntryList::iterator first, const std::vector<std::size_t> &order)
{
    std::vector<bool> placed(order.size(), false);
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start)
            continue;
        halvorn::TTranslationEntry held = std::move(first[static_cast<std::ptrdiff_t>(start)]);
        std::size_t k = start;
        while (order[k] != start) {
            first[static_cast<std::ptrdiff_t>(k)] = std::move(first[static_cast<std::ptrdiff_t>(order[k])]);
            placed[k] = true;
            k = order[k];
        }
        first[static_cast<std::ptrdiff_t>(k)] = std::move(held);
        placed[k] = true;
    }
}

// The file's name without its folders, and the language tag with "-"
// between its parts, as XLIFF wants them.
XliffOptions XliffExportOptions(const Options &options)
{
    XliffOptions xliff;
    const std::string &path = options.files.front();
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!name.empty() && FindInvalidUtf8(name) == std::string::npos)
        xliff.original = name;
    xliff.targetLanguage = options.targetLanguage.value_or("");
    std::replace(xliff.targetLanguage.begin(), xliff.targetLanguage.end(), '_', '-');
    return xliff;
}

// Where an imported entry is in its file: the line it starts on and its
// number, for messages.
struct Where {
    std::int64_t line = 0;
    std::int64_t number = 0;
};

// The base entry that each imported entry (entries [first, end)) updates.
struct BaseMatch {
    static constexpr std::size_t kNone = SIZE_MAX;
    std::vector<std::size_t> match;  // the base entry, or kNone for a new one
    std::vector<bool> changed;       // matched only once its English text's changes were undone
    std::size_t changedCount = 0;
};

// The k-th imported entry of an English text updates the base's k-th entry
// of that text. An entry whose text the base lacks is looked for among the
// base entries that no other entry updates and whose text has the same
// WayKey: the one at the entry's own number (an export of the base numbers
// its entries so) or else the first of them. Each base text is keyed once,
// and once more at most as the one at an entry's number (no two entries of
// a file have the same number), so this stays linear in the texts' length.
BaseMatch MatchBase(const halvorn::TEntryList &entries, std::size_t first, const std::vector<Where> &where)
{
    BaseMatch m;
    const std::size_t n = entries.size() - first;
    m.match.assign(n, BaseMatch::kNone);
    m.changed.assign(n, false);
    std::vector<bool> taken(first, false);
    std::size_t unmatched = 0;
    {
        // The base's entries by English text, each text's in file order: its
        // k-th entry is the k-th of its run. used counts, at the start of
        // each run, the entries of the run given out.
        std::vector<std::size_t> sorted(first);
        std::iota(sorted.begin(), sorted.end(), std::size_t(0));
        struct ByEnglish {
            const halvorn::TEntryList &entries;
            bool operator()(std::size_t a, std::size_t b) const
            {
                return entries[a].English.view() < entries[b].English.view();
            }
            bool operator()(std::size_t a, std::string_view b) const { return entries[a].English.view() < b; }
            bool operator()(std::string_view a, std::size_t b) const { return a < entries[b].English.view(); }
        } const byEnglish{entries};
        std::stable_sort(sorted.begin(), sorted.end(), byEnglish);
        std::vector<std::uint32_t> used(first, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [lo, hi] = std::equal_range(sorted.begin(), sorted.end(), entries[first + i].English.view(),
                                                   byEnglish);
            auto &k = used[static_cast<std::size_t>(lo - sorted.begin())];
            if (k < static_cast<std::size_t>(hi - lo)) {
                m.match[i] = lo[k];
                taken[lo[k]] = true;
                ++k;
                continue;
            }
            ++unmatched;
        }
    }
    if (unmatched == 0)
        return m;
    struct Candidates {
        std::vector<std::size_t> list;
        std::size_t next = 0;  // the ones before it are taken
    };
    std::unordered_map<std::string, Candidates, halvorn::TextHash> byKey;
    for (std::size_t b = 0; b < first; ++b)
        if (!taken[b])
            byKey[WayKey(entries[b].English.view())].list.push_back(b);
    for (std::size_t i = 0; i < n; ++i) {
        if (m.match[i] != BaseMatch::kNone)
            continue;
        const std::string key = WayKey(entries[first + i].English.view());
        const auto it = byKey.find(key);
        if (it == byKey.end())
            continue;
        Candidates &c = it->second;
        std::size_t pick = BaseMatch::kNone;
        const std::int64_t number = where[i].number;
        if (number >= 1 && static_cast<std::uint64_t>(number) <= first && !taken[number - 1] &&
            WayKey(entries[number - 1].English.view()) == key) {
            pick = static_cast<std::size_t>(number - 1);
        } else {
            while (c.next < c.list.size() && taken[c.list[c.next]])
                ++c.next;
            if (c.next < c.list.size())
                pick = c.list[c.next];
        }
        if (pick == BaseMatch::kNone)
            continue;
        taken[pick] = true;
        m.match[i] = pick;
        m.changed[i] = true;
        ++m.changedCount;
    }
    return m;
}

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
    if (ext == "xlf" || ext == "xliff")
        return "xliff";
    return {};
}

namespace {

// The dictionaries of check --spelling: the one for each file, each loaded
// once.
class CheckDictionaries {
public:
    CheckDictionaries(const Options &options, const CodePage &codePage)
        : options_(options), codePage_(codePage), installed_(halvorn::InstalledDictionaries())
    {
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

    // The speller for a file of the language given; none, with *message
    // set, when no dictionary fits or it can't be loaded.
    const halvorn::Speller *forFile(const std::string &language, std::string *message)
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
            it = loaded_.emplace(d->name, std::move(speller)).first;
        }
        return it->second.get();
    }

private:
    const Options &options_;
    const CodePage &codePage_;
    std::vector<halvorn::DictionaryInfo> installed_;
    std::map<std::string, std::unique_ptr<halvorn::Speller>> loaded_;
};

// The findings of a file as check lists them: the file, the entry, and
// for a finding on an entry's texts that entry's English text, shown once
// for all the findings of the entry.
class FindingLines {
public:
    FindingLines(const std::string &path, const TranslationFile &file, const CodePage &codePage)
        : path_(path), file_(file), codePage_(codePage)
    {
    }

    const std::string &operator()(const halvorn::Finding &finding)
    {
        line_.assign(path_).append(": ");
        if (finding.entry) {
            line_.append("entry ").append(std::to_string(*finding.entry + 1));
            if (finding.kind != halvorn::FindingKind::UnknownWord) {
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

}  // namespace

int RunCheck(const Options &options, const CodePage &codePage)
{
    int status = kExitOk;
    std::string error;
    std::optional<CheckDictionaries> dictionaries;
    if (options.spelling) {
        dictionaries.emplace(options, codePage);
        if (!dictionaries->start())
            return kExitError;
    }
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
            const halvorn::Speller *speller = nullptr;
            if (dictionaries) {
                speller = dictionaries->forFile(file->Language, &message);
                if (!speller) {
                    out(path + ": " + message + "\n");
                    status = kExitError;
                    continue;
                }
            }
            const halvorn::CheckOptions checkOptions{options.strict, speller, &suggestions};
            halvorn::DocumentCheck check(*file, codePage, checkOptions);
            FindingLines line(path, *file, codePage);
            check.run([&](const halvorn::Finding &f) { out(line(f)); });
            out(path + ": " + check.summary() + "\n");
            if (check.foundAny() && status == kExitOk)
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
    const std::string &path = options.files.front();
    PoSource source{path.substr(path.rfind('/') + 1), identity.modifiedNs / 1000000000};
    if (FindInvalidUtf8(source.name) != std::string::npos)
        source.name = PoSource().name;
    std::string error;
    const bool written = WriteText(options.output, [&](const TextOut &out) {
        if (*options.to == "po")
            WritePo(*file, codePage, out, source);
        else if (*options.to == "xliff")
            WriteXliff(*file, codePage, XliffExportOptions(options), out);
        else
            WriteCsv(*file, codePage, out);
    }, &error);
    ReportUnless(written, error);
    return written ? kExitOk : kExitError;
}

int RunImport(const Options &options, const CodePage &codePage)
{
    const std::string &path = options.files.front();
    const std::string format = options.from ? *options.from : FormatFromFileName(path);
    // The input is gone through three times, an entry at a time, and never
    // held as a second document: once to see that it is well-formed, once
    // for the characters the code page can't hold, once to make the file.
    // The file is read again on each pass, as it is parsed, so that it is
    // never held whole and a refusal ends what is held where it is found.
    std::string message;
    InputFileText in;
    if (!in.open(path, &message)) {
        Error(message);
        return kExitError;
    }
    auto scan = [&](InterchangeDocument *head, const EntrySink &sink, bool checked) -> std::optional<FormatError> {
        if (!in.rewind())
            return std::nullopt;
        if (format == "xliff")
            return ScanXliff(in, head, sink);
        if (format == "csv")
            return ScanCsv(in, head, sink, checked);
        return ScanPo(in, head, sink);
    };
    // A failed read, or a file changed between two passes, ends the import.
    auto readFailed = [&] {
        if (in.ok(&message))
            return false;
        Error(message + "; nothing was written");
        return true;
    };

    InterchangeDocument doc;  // the version, language and author
    std::size_t count = 0;
    // An English text given twice in the same context (msgctxt, or an
    // XLIFF unit's location) names no entry of its own: gettext's tools
    // refuse such a file. XLIFF units without a location are told apart
    // by their place. The texts are held for this first pass only.
    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>, halvorn::TextHash> firstOf;  // key -> line, number
    std::optional<std::string> duplicate;
    const std::optional<FormatError> fault = scan(&doc, [&](InterchangeEntry &&e) {
        ++count;
        if (duplicate || format == "csv" || (format == "xliff" && !e.hasContext))
            return;
        std::string key(1, e.hasContext ? '\1' : '\0');
        key += e.context;
        key += '\x04';
        key += e.English;
        const auto [it, added] = firstOf.try_emplace(std::move(key), e.line, e.number);
        if (!added)
            duplicate = path + ":" + std::to_string(e.line) + ": entry " + std::to_string(e.number) + " (" +
                        QuoteText(e.English) + "): the same English text as entry " +
                        std::to_string(it->second.second) + " at line " + std::to_string(it->second.first) +
                        (format == "po" ? ", in the same context (msgctxt); PO tools refuse such a file "
                                          "(msgfmt: duplicate message definition)"
                                        : ", at the same location (po-reference)") +
                        "; nothing was written";
    }, false);
    firstOf = {};
    if (readFailed())
        return kExitError;
    if (fault) {
        Error(path + (fault->line ? ":" + std::to_string(fault->line) : std::string()) + ": " + fault->message +
              "; nothing was written");
        return kExitError;
    }
    if (duplicate) {
        Error(*duplicate);
        return kExitError;
    }
    // A PO file without entries, and without a header that carries a
    // version, language or author, is empty or was cut short: on its own
    // it would give an empty translation file.
    if (format == "po" && count == 0 && !doc.version && !doc.language && !doc.author && !options.base) {
        Error(path + ": the file holds no entries; nothing was written (a PO file without entries is only "
                     "taken with --base, which it then leaves as it is)");
        return kExitProblem;
    }
    // Values that a template or a tool left in place of real ones are not
    // carried: the base's stay.
    for (auto *value : {&doc.language, &doc.author})
        if (*value && IsPlaceholderHeaderValue(**value))
            value->reset();
    // The editor refuses a file of version 2 or more: writing one would
    // give a file that nothing here reads.
    if (doc.version && *doc.version >= 2) {
        Error(path + ":" + std::to_string(doc.versionLine) + ": version " + std::to_string(*doc.version) +
              ": the editor refuses translation files of version 2 or more; nothing was written");
        return kExitProblem;
    }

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
        if (out.sameFileAs(baseIdentity))
            expected = baseIdentity;
    }

    auto at = [&](std::int64_t line) { return path + ":" + std::to_string(line); };
    auto entryName = [&](const InterchangeEntry &e) {
        return at(e.line) + ": entry " + std::to_string(e.number) + " (" + QuoteText(e.English) + ")";
    };

    // Every character the code page can't hold, listed as it is found.
    bool listed = false;
    Converter check(codePage, [&](const std::string &line) {
        if (!std::exchange(listed, true))
            Error(path + ": " + codePage.name() + " cannot hold these characters; nothing was written:");
        std::fprintf(stderr, "%s\n", line.c_str());
    });
    if (doc.language)
        check.convert(*doc.language, [&] { return at(doc.languageLine) + ": the language"; });
    if (doc.author)
        check.convert(*doc.author, [&] { return at(doc.authorLine) + ": the author"; });
    InterchangeDocument again;
    scan(&again, [&](InterchangeEntry &&e) {
        check.convert(e.English, [&] { return entryName(e) + ": the English text"; });
        check.convert(e.Translated, [&] { return entryName(e) + ": the translation"; });
    }, true);
    if (readFailed())
        return kExitError;
    if (check.failed())
        return kExitProblem;

    Converter convert(codePage, [](const std::string &) {});  // can't fail now
    TranslationFile result = base ? std::move(*base) : TranslationFile();
    const std::string baseLanguage = result.Language, baseAuthor = result.Author;
    if (doc.version)
        result.Version = *doc.version;
    if (doc.language)
        result.Language = convert.convert(*doc.language, {});
    if (doc.author)
        result.Author = convert.convert(*doc.author, {});

    // The imported entries go after the base's, in the order of the file
    // (PO, XLIFF) or of their numbers (CSV).
    const std::size_t first = result.Entries.size();
    result.Entries.reserve(first + count);
    // Both lists are made to size: grown a push at a time, each would at
    // some point be held twice, old and new, while the entries are made.
    // Where each entry is in IN: for the order of CSV rows and for the
    // reports against the base.
    const bool keepWhere = format == "csv" || base;
    std::vector<Where> where;
    if (keepWhere)
        where.reserve(count);
    bool ordered = true;
    // A fuzzy entry is a guess to review: left out unless --use-fuzzy, so
    // that the base keeps its translation or the entry stays untranslated.
    std::vector<bool> leftOut;
    leftOut.reserve(count);
    std::size_t fuzzyLeftOut = 0, damaged = 0;
    InterchangeDocument third;
    scan(&third, [&](InterchangeEntry &&e) {
        const std::string english = convert.convert(e.English, {});
        const bool skip = e.fuzzy && !options.useFuzzy && !e.Translated.empty();
        leftOut.push_back(skip);
        fuzzyLeftOut += skip;
        const std::string translated = skip ? std::string() : convert.convert(e.Translated, {});
        if (e.fuzzy && !skip && !e.Translated.empty())
            Error("warning: " + entryName(e) + ": marked fuzzy; its translation was taken as it is");
        // With a base, the base tells what changed; without one, only the
        // shapes a spreadsheet leaves can.
        if (format == "csv" && !skip && !base)
            if (const auto why = SpreadsheetDamage(e.English, e.Translated)) {
                Error("warning: " + entryName(e) + ": " + *why);
                ++damaged;
            }
        if (!halvorn::ParametersMatch(english, translated))
            Error("warning: " + entryName(e) + ": " +
                  PlaceholderProblem(english, translated, QuoteText(e.Translated)));
        if (format == "csv")
            ordered = ordered && (where.empty() || where.back().number < e.number);
        if (keepWhere)
            where.push_back({e.line, e.number});
        // The texts as read are let go before the entry takes its copies of
        // the converted ones: a long text is held twice at most, not three
        // times.
        std::string().swap(e.English);
        std::string().swap(e.Translated);
        halvorn::TTranslationEntry entry;
        entry.English = english;
        entry.Translated = translated;
        result.Entries.push_back(std::move(entry));
    }, true);
    if (readFailed())
        return kExitError;
    if (!ordered) {
        std::vector<std::size_t> order(where.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return where[a].number < where[b].number; });
        Permute(result.Entries.begin() + static_cast<std::ptrdiff_t>(first), order);
        std::vector<bool> moved(order.size());
        std::vector<Where> movedWhere(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            moved[k] = leftOut[order[k]];
            movedWhere[k] = where[order[k]];
        }
        leftOut.swap(moved);
        where.swap(movedWhere);
    }
    if (fuzzyLeftOut)
        Error(fuzzyLeftOut == 1 ? std::string("1 fuzzy entry left out (use --use-fuzzy to take it)")
                                : std::to_string(fuzzyLeftOut) + " fuzzy entries left out (use --use-fuzzy to take them)");
    if (damaged)
        Error("warning: " + Plural(damaged, "translation looks", "translations look") +
              " changed by a spreadsheet; import the CSV file into the spreadsheet with every column as Text "
              "(see \"qrx import --help\")");

    // With a base, the k-th entry of an English text takes the place of the
    // base's k-th entry of that text; the others stay at the end.
    if (base) {
        const auto shownText = [&](std::string_view bytes) { return QuoteText(codePage.toUtf8(bytes)); };
        const BaseMatch matched = MatchBase(result.Entries, first, where);
        // Each text that looks changed is reported as it is found: the
        // language and the author, then the entries in the order of IN.
        std::size_t reported = 0;
        const auto report = [&reported](const std::string &line) {
            Error(line);
            ++reported;
        };
        for (const auto &[value, had, lineNo, what] :
             {std::tuple(&doc.language, &baseLanguage, doc.languageLine, "the language"),
              std::tuple(&doc.author, &baseAuthor, doc.authorLine, "the author")})
            if (*value && !had->empty())
                if (const auto why = ChangedOnItsWay(*had, convert.convert(**value, {})))
                    report(at(lineNo) + ": " + what + " was changed on its way (" + shownText(*had) + " became " +
                           QuoteText(**value) + "): " + *why);
        for (std::size_t i = 0; i < matched.match.size(); ++i) {
            const auto &entry = result.Entries[first + i];
            const auto name = [&] { return at(where[i].line) + ": entry " + std::to_string(where[i].number); };
            if (matched.changed[i]) {
                report(name() + ": the English text was changed on its way (" +
                       shownText(result.Entries[matched.match[i]].English) + " became " + shownText(entry.English) +
                       "); its translation was not taken");
            } else if (matched.match[i] != BaseMatch::kNone && !leftOut[i]) {
                const auto &had = result.Entries[matched.match[i]].Translated;
                if (!had.empty())
                    if (const auto why = ChangedOnItsWay(had, entry.Translated))
                        report(name() + " (" + shownText(entry.English) +
                               "): the translation was changed on its way (" + shownText(had) + " became " +
                               shownText(entry.Translated) + "): " + *why);
            }
        }
        if (reported) {
            const std::string count = Plural(reported, "text looks", "texts look") +
                                      " changed on the way from " + *options.base + " to " + path;
            if (!options.acceptDamage) {
                Error(count + "; nothing was written. Correct " + path +
                      (format == "csv" ? " (in a spreadsheet, open it with every column as Text and save it as "
                                         "CSV in UTF-8)"
                                       : std::string()) +
                      ", or use --accept-damage to take it as it is");
                return kExitProblem;
            }
            Error("warning: " + count + "; taken as it is (--accept-damage)" +
                  (matched.changedCount && !options.addNew
                       ? "; entries whose English text changed were left out (--add-new adds them)"
                       : std::string()));
        }

        std::size_t kept = first;
        for (std::size_t i = first; i < result.Entries.size(); ++i) {
            auto &entry = result.Entries[i];
            const std::size_t k = i - first;
            if (matched.changed[k] && !options.addNew)
                continue;
            if (!matched.changed[k] && matched.match[k] != BaseMatch::kNone) {
                if (!leftOut[k])
                    result.Entries[matched.match[k]].Translated = std::move(entry.Translated);
                continue;
            }
            if (kept != i)
                result.Entries[kept] = std::move(entry);
            ++kept;
        }
        result.Entries.resize(kept);
    }

    std::string error;
    const bool written = WriteTranslationFile(*options.output, [&](const std::function<int(std::string_view)> &write) {
        int e = 0;
        halvorn::SerializeTranslationFile(result.Version, result.Language, result.Author, result.Entries,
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
    Converter convert(codePage, [&problems](const std::string &line) { problems.push_back(line); });
    const std::string language = convert.convert(options.language.value_or(""), [] { return "--language"; });
    const std::string author = convert.convert(options.author.value_or(""), [] { return "--author"; });
    if (convert.failed()) {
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
