// The import of a PO, CSV or XLIFF file, alone or over a base, and the
// export in one of them (see Import.h).

#include "Import.h"

#include "CloseTexts.h"
#include "CsvFormat.h"
#include "Placeholders.h"
#include "PoFormat.h"
#include "SpreadsheetDamage.h"
#include "TextHash.h"
#include "TextHelpers.h"
#include "TextView.h"
#include "XliffFormat.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qrx {

using halvorn::CodePage;
using halvorn::TranslationFile;

namespace {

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
    // For an entry that matches none: the base entry whose English text is
    // close to its own (CloseTexts), or kNone.
    std::vector<std::size_t> close;
    std::size_t newCount = 0;  // the entries that match none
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
    m.close.assign(n, BaseMatch::kNone);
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
            // A text the base lacks has an empty run, perhaps at the end.
            if (lo == hi) {
                ++unmatched;
                continue;
            }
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
    // Matches the entries still unmatched to the base entries not taken
    // that share one of their keys (baseKeys, entryKeys: a few for each
    // text, none for a text that takes no part).
    using Keys = std::vector<std::string>;
    const auto matchBy = [&](const auto &baseKeys, const auto &entryKeys) {
        std::unordered_map<std::string, Candidates, halvorn::TextHash> byKey;
        for (std::size_t b = 0; b < first; ++b)
            if (!taken[b])
                for (std::string &key : baseKeys(entries[b].English.view()))
                    byKey[std::move(key)].list.push_back(b);
        if (byKey.empty())
            return;
        for (std::size_t i = 0; i < n; ++i) {
            if (m.match[i] != BaseMatch::kNone)
                continue;
            const Keys keys = entryKeys(entries[first + i].English.view());
            if (keys.empty())
                continue;
            std::size_t pick = BaseMatch::kNone;
            // The base entry at the entry's own number first (an export
            // of the base numbers its entries so), else the first free one.
            const std::int64_t number = where[i].number;
            if (number >= 1 && static_cast<std::uint64_t>(number) <= first && !taken[number - 1]) {
                const Keys own = baseKeys(entries[number - 1].English.view());
                for (const std::string &key : keys)
                    if (std::find(own.begin(), own.end(), key) != own.end())
                        pick = static_cast<std::size_t>(number - 1);
            }
            for (std::size_t k = 0; pick == BaseMatch::kNone && k < keys.size(); ++k) {
                const auto it = byKey.find(keys[k]);
                if (it == byKey.end())
                    continue;
                Candidates &c = it->second;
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
    };
    matchBy(WayKeys, WayKeys);
    // gettext's tools (msgcat, msgmerge) end a text at its first 0 byte:
    // a text that is a base text up to its 0 byte was cut there.
    matchBy(
        [](std::string_view text) -> Keys {
            const auto zero = text.find('\0');
            return zero == std::string_view::npos ? Keys() : Keys{std::string(text.substr(0, zero))};
        },
        [](std::string_view text) -> Keys {
            return text.find('\0') == std::string_view::npos ? Keys{std::string(text)} : Keys();
        });
    // The rest are new to the base: each is told apart from a base entry
    // whose English text was edited on the way by the closest such text.
    std::vector<std::size_t> unmatchedEntries;
    std::vector<std::string_view> asked;
    for (std::size_t i = 0; i < n; ++i)
        if (m.match[i] == BaseMatch::kNone) {
            unmatchedEntries.push_back(i);
            asked.push_back(entries[first + i].English.view());
        }
    m.newCount = unmatchedEntries.size();
    if (asked.empty())
        return m;
    CloseTexts close(asked);
    for (int round = 0; round < 2; ++round)
        for (std::size_t b = 0; b < first; ++b)
            close.offer(round, entries[b].English.view(), b);
    for (std::size_t k = 0; k < unmatchedEntries.size(); ++k)
        if (close.found(k) != CloseTexts::kNone)
            m.close[unmatchedEntries[k]] = close.found(k);
    return m;
}

// A PO context as qrx writes it ("entry N" or "entry N (escaped)"), as
// translate-toolkit's xliff2po writes qrx's locations ("entry:N"), or empty
// (how converters keep an empty English text apart from the header).
bool IsOwnContext(std::string_view context)
{
    if (context.empty())
        return true;
    if (!StartsWith(context, "entry ") && !StartsWith(context, "entry:"))
        return false;
    context.remove_prefix(6);
    if (context.size() > 10 && context.substr(context.size() - 10) == " (escaped)")
        context.remove_suffix(10);
    return !context.empty() && context.find_first_not_of("0123456789") == std::string_view::npos;
}

// One import: the input, what is known of it so far, and the diagnostics
// it gives. Each pass is a member, in the order Import runs them.
class Importer {
public:
    Importer(InputText &in, const CodePage &codePage, const ImportOptions &options, const DiagnosticSink &report)
        : in_(in), codePage_(&codePage), options_(options), report_(report), path_(options.path),
          format_(options.format)
    {
    }

    ImportResult run(const BaseLoader &loadBase);

private:
    std::optional<FormatError> scan(InterchangeDocument *head, const EntrySink &sink, bool checked);
    bool readFailed();
    std::optional<ImportStatus> firstLook();
    std::optional<ImportStatus> loadBase(const BaseLoader &loadBase);
    bool listUnholdable();
    void noteCharacters(std::string_view utf8);
    bool mayHoldAll() const;
    bool make();
    std::optional<ImportStatus> overBase();

    // A diagnostic about the input: at a line of it, or without one about
    // the file as a whole.
    void say(DiagnosticKind kind, std::optional<std::int64_t> line, std::string text, bool listed = false)
    {
        report_(Diagnostic{kind, path_, line, std::move(text), listed});
    }
    // A diagnostic that names no place.
    void sayPlain(DiagnosticKind kind, std::string text)
    {
        report_(Diagnostic{kind, std::string(), std::nullopt, std::move(text), false});
    }
    static std::string EntryName(const InterchangeEntry &e)
    {
        return "entry " + std::to_string(e.number) + " (" + QuoteText(e.English) + ")";
    }

    InputText &in_;
    const CodePage *codePage_;  // chosen once the input's language and the base are known
    const ImportOptions &options_;
    const DiagnosticSink &report_;
    const std::string &path_;
    const std::string &format_;

    InterchangeDocument doc_;  // the version, language and author
    std::size_t count_ = 0;
    std::optional<TranslationFile> base_;
    TranslationFile result_;
    std::string baseLanguage_, baseAuthor_;
    std::size_t first_ = 0;  // the first imported entry of result_
    std::vector<Where> where_;
    std::vector<bool> leftOut_;
    // Every character the first pass met, by its code point: when the code
    // page holds them all, the pass that lists those it cannot hold is not
    // needed.
    std::vector<bool> characters_;
    std::vector<char32_t> distinct_;  // the same, in the order first met
};

void Importer::noteCharacters(std::string_view utf8)
{
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[pos]);
        const char32_t u = c < 0x80 ? (++pos, char32_t(c)) : halvorn::NextUtf8(utf8, pos);
        if (u >= 0x110000)
            continue;
        if (characters_.empty())
            characters_.assign(0x110000, false);
        if (!characters_[u]) {
            characters_[u] = true;
            distinct_.push_back(u);
        }
    }
}

bool Importer::mayHoldAll() const
{
    for (const char32_t c : distinct_)
        if (!codePage_->canEncode(c))
            return false;
    return true;
}

std::optional<FormatError> Importer::scan(InterchangeDocument *head, const EntrySink &sink, bool checked)
{
    if (!in_.rewind())
        return std::nullopt;
    if (format_ == "xliff")
        return ScanXliff(in_, head, sink);
    if (format_ == "csv")
        return ScanCsv(in_, head, sink, checked);
    return ScanPo(in_, head, sink);
}

// A failed read, or a file changed between two passes, ends the import.
bool Importer::readFailed()
{
    std::string message;
    if (in_.ok(&message))
        return false;
    sayPlain(DiagnosticKind::Error, message + "; nothing was written");
    return true;
}

// The first pass: well-formed, no entry given twice, a file the editor can
// take. Empty when the import goes on.
std::optional<ImportStatus> Importer::firstLook()
{
    // An English text given twice in the same context (msgctxt, or an
    // XLIFF unit's location) names no entry of its own: gettext's tools
    // refuse such a file. XLIFF units without a location are told apart
    // by their place. The texts are held for this first pass only.
    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>, halvorn::TextHash> firstOf;  // key -> line, number
    std::optional<Diagnostic> duplicate;
    // PO contexts other than qrx's own (IsOwnContext): another tool's,
    // which the translation file cannot hold.
    std::size_t otherContexts = 0;
    const std::optional<FormatError> fault = scan(&doc_, [&](InterchangeEntry &&e) {
        ++count_;
        noteCharacters(e.English);
        noteCharacters(e.Translated);
        if (format_ == "po" && e.hasContext && !IsOwnContext(e.context))
            ++otherContexts;
        if (duplicate || format_ == "csv" || (format_ == "xliff" && !e.hasContext))
            return;
        std::string key(1, e.hasContext ? '\1' : '\0');
        key += e.context;
        key += '\x04';
        key += e.English;
        const auto [it, added] = firstOf.try_emplace(std::move(key), e.line, e.number);
        if (!added)
            duplicate = Diagnostic{DiagnosticKind::Error, path_, e.line,
                                   EntryName(e) + ": the same English text as entry " +
                                       std::to_string(it->second.second) + " at line " +
                                       std::to_string(it->second.first) +
                                       (format_ == "po" ? ", in the same context (msgctxt); PO tools refuse such a "
                                                          "file (msgfmt: duplicate message definition)"
                                                        : ", at the same location (po-reference)") +
                                       "; nothing was written"};
    }, false);
    firstOf = {};
    if (readFailed())
        return ImportStatus::Unreadable;
    if (fault) {
        say(DiagnosticKind::Error, fault->line ? std::optional(fault->line) : std::nullopt,
            fault->message + "; nothing was written");
        return ImportStatus::Unreadable;
    }
    if (duplicate) {
        report_(*duplicate);
        return ImportStatus::Unreadable;
    }
    if (otherContexts)
        sayPlain(DiagnosticKind::Note,
                 Plural(otherContexts, "entry has", "entries have") +
                     " a context (msgctxt) that a translation file cannot hold; each was taken as an entry of its "
                     "own, without its context");
    // A PO file without entries, and without a header that carries a
    // version, language or author, is empty or was cut short: on its own
    // it would give an empty translation file.
    if (format_ == "po" && count_ == 0 && !doc_.version && !doc_.language && !doc_.author && !options_.baseName) {
        say(DiagnosticKind::Error, std::nullopt,
            "the file holds no entries; nothing was written (a PO file without entries is only taken with --base, "
            "which it then leaves as it is)");
        return ImportStatus::Refused;
    }
    // Values that a template or a tool left in place of real ones are not
    // carried: the base's stay.
    for (auto *value : {&doc_.language, &doc_.author})
        if (*value && IsPlaceholderHeaderValue(**value))
            value->reset();
    for (auto *value : {&doc_.language, &doc_.author})
        if (*value)
            noteCharacters(**value);
    // The editor refuses a file of version 2 or more: writing one would
    // give a file that nothing here reads.
    if (doc_.version && *doc_.version >= 2) {
        say(DiagnosticKind::Error, doc_.versionLine,
            "version " + std::to_string(*doc_.version) +
                ": the editor refuses translation files of version 2 or more; nothing was written");
        return ImportStatus::Refused;
    }
    return std::nullopt;
}

std::optional<ImportStatus> Importer::loadBase(const BaseLoader &loadBase)
{
    if (!options_.baseName)
        return std::nullopt;
    auto loaded = loadBase();
    if (auto *message = std::get_if<std::string>(&loaded)) {
        sayPlain(DiagnosticKind::Error, std::move(*message));
        return ImportStatus::Unreadable;
    }
    base_ = std::move(std::get<TranslationFile>(loaded));
    return std::nullopt;
}

// The second pass: every character the code page can't hold, listed as it
// is found under one line that opens the list. True when there were none.
bool Importer::listUnholdable()
{
    bool listed = false;
    const auto check = [&](std::string_view utf8, std::int64_t line, const auto &what) {
        std::string missing;
        ToCodePage(*codePage_, utf8, &missing);
        if (missing.empty())
            return;
        if (!std::exchange(listed, true))
            say(DiagnosticKind::Error, std::nullopt,
                codePage_->name() + " cannot hold these characters; nothing was written:");
        say(DiagnosticKind::Error, line, what() + ": " + missing, true);
    };
    if (doc_.language)
        check(*doc_.language, doc_.languageLine, [] { return std::string("the language"); });
    if (doc_.author)
        check(*doc_.author, doc_.authorLine, [] { return std::string("the author"); });
    InterchangeDocument again;
    scan(&again, [&](InterchangeEntry &&e) {
        check(e.English, e.line, [&] { return EntryName(e) + ": the English text"; });
        check(e.Translated, e.line, [&] { return EntryName(e) + ": the translation"; });
    }, true);
    return !listed;
}

// The third pass: the entries converted, after the base's, in the order of
// the file (PO, XLIFF) or of their numbers (CSV). False when the input
// failed meanwhile.
bool Importer::make()
{
    result_ = base_ ? std::move(*base_) : TranslationFile();
    base_.reset();
    baseLanguage_ = result_.Language;
    baseAuthor_ = result_.Author;
    if (doc_.version)
        result_.Version = *doc_.version;
    if (doc_.language)
        result_.Language = ToCodePage(*codePage_, *doc_.language);
    if (doc_.author)
        result_.Author = ToCodePage(*codePage_, *doc_.author);

    first_ = result_.Entries.size();
    result_.Entries.reserve(first_ + count_);
    // Both lists are made to size: grown a push at a time, each would at
    // some point be held twice, old and new, while the entries are made.
    // Where each entry is in the input: for the order of CSV rows and for
    // the reports against the base.
    const bool keepWhere = format_ == "csv" || options_.baseName;
    if (keepWhere)
        where_.reserve(count_);
    bool ordered = true;
    // A fuzzy entry is a guess to review: left out unless useFuzzy, so
    // that the base keeps its translation or the entry stays untranslated.
    leftOut_.reserve(count_);
    std::size_t fuzzyLeftOut = 0, damaged = 0;
    InterchangeDocument third;
    scan(&third, [&](InterchangeEntry &&e) {
        const std::string english = ToCodePage(*codePage_, e.English);
        const bool skip = e.fuzzy && !options_.useFuzzy && !e.Translated.empty();
        leftOut_.push_back(skip);
        fuzzyLeftOut += skip;
        const std::string translated = skip ? std::string() : ToCodePage(*codePage_, e.Translated);
        if (e.fuzzy && !skip && !e.Translated.empty())
            say(DiagnosticKind::Warning, e.line, EntryName(e) + ": marked fuzzy; its translation was taken as it is");
        // With a base, the base tells what changed; without one, only the
        // shapes a spreadsheet leaves can.
        if (format_ == "csv" && !skip && !options_.baseName)
            if (const auto why = SpreadsheetDamage(e.English, e.Translated, e.englishBare)) {
                say(DiagnosticKind::Warning, e.line, EntryName(e) + ": " + *why);
                ++damaged;
            }
        if (!halvorn::ParametersMatch(english, translated))
            say(DiagnosticKind::Warning, e.line,
                EntryName(e) + ": " + PlaceholderProblem(english, translated, QuoteText(e.Translated)));
        if (format_ == "csv")
            ordered = ordered && (where_.empty() || where_.back().number < e.number);
        if (keepWhere)
            where_.push_back({e.line, e.number});
        // The texts as read are let go before the entry takes its copies of
        // the converted ones: a long text is held twice at most, not three
        // times.
        std::string().swap(e.English);
        std::string().swap(e.Translated);
        halvorn::TTranslationEntry entry;
        entry.English = english;
        entry.Translated = translated;
        result_.Entries.push_back(std::move(entry));
    }, true);
    if (readFailed())
        return false;
    if (!ordered) {
        std::vector<std::size_t> order(where_.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return where_[a].number < where_[b].number; });
        Permute(result_.Entries.begin() + static_cast<std::ptrdiff_t>(first_), order);
        std::vector<bool> moved(order.size());
        std::vector<Where> movedWhere(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            moved[k] = leftOut_[order[k]];
            movedWhere[k] = where_[order[k]];
        }
        leftOut_.swap(moved);
        where_.swap(movedWhere);
    }
    if (fuzzyLeftOut)
        sayPlain(DiagnosticKind::Note,
                 fuzzyLeftOut == 1
                     ? std::string("1 fuzzy entry left out (use --use-fuzzy to take it)")
                     : std::to_string(fuzzyLeftOut) + " fuzzy entries left out (use --use-fuzzy to take them)");
    if (damaged)
        sayPlain(DiagnosticKind::Warning,
                 Plural(damaged, "entry looks", "entries look") +
                     " changed by a spreadsheet; import the CSV file into the spreadsheet with every column as Text "
                     "(see \"qrx import --help\")");
    return true;
}

// With a base, the k-th entry of an English text takes the place of the
// base's k-th entry of that text; the others stay at the end. Each text
// that looks changed on its way from the base is reported as it is found:
// the language and the author, then the entries in the order of the input.
std::optional<ImportStatus> Importer::overBase()
{
    const auto shownText = [&](std::string_view bytes) { return QuoteText(codePage_->toUtf8(bytes)); };
    const BaseMatch matched = MatchBase(result_.Entries, first_, where_);
    // Without acceptDamage they are the reasons the import is refused.
    const DiagnosticKind kind = options_.acceptDamage ? DiagnosticKind::Note : DiagnosticKind::Error;
    std::size_t reported = 0;
    const auto report = [&](std::int64_t line, std::string text) {
        say(kind, line, std::move(text));
        ++reported;
    };
    // An entry whose English text the base lacks is added only with
    // addNew; without it, it is the reason the import is refused, or with
    // acceptDamage left out.
    const DiagnosticKind newKind =
        options_.addNew || options_.acceptDamage ? DiagnosticKind::Note : DiagnosticKind::Error;
    for (const auto &[value, had, lineNo, what] :
         {std::tuple(&doc_.language, &baseLanguage_, doc_.languageLine, "the language"),
          std::tuple(&doc_.author, &baseAuthor_, doc_.authorLine, "the author")})
        if (*value && !had->empty())
            if (const auto why = ChangedOnItsWay(*had, ToCodePage(*codePage_, **value)))
                report(lineNo, std::string(what) + " was changed on its way (" + shownText(*had) + " became " +
                                   QuoteText(**value) + "): " + *why);
    for (std::size_t i = 0; i < matched.match.size(); ++i) {
        const auto &entry = result_.Entries[first_ + i];
        const auto name = [&] { return "entry " + std::to_string(where_[i].number); };
        if (matched.match[i] == BaseMatch::kNone) {
            std::string text = name() + " (" + shownText(entry.English) + "): the base has no such English text";
            if (const std::size_t close = matched.close[i]; close != BaseMatch::kNone)
                text += "; it looks like entry " + std::to_string(close + 1) + "'s English text, changed (" +
                        shownText(result_.Entries[close].English) + " became " + shownText(entry.English) + ")";
            text += options_.addNew ? "; added at the end" : "; not added (--add-new adds it)";
            say(newKind, where_[i].line, std::move(text));
        } else if (matched.changed[i]) {
            report(where_[i].line, name() + ": the English text was changed on its way (" +
                                       shownText(result_.Entries[matched.match[i]].English) + " became " +
                                       shownText(entry.English) + "); its translation was not taken");
        } else if (matched.match[i] != BaseMatch::kNone && !leftOut_[i]) {
            const auto &had = result_.Entries[matched.match[i]].Translated;
            if (!had.empty())
                if (const auto why = ChangedOnItsWay(had, entry.Translated))
                    report(where_[i].line, name() + " (" + shownText(entry.English) +
                                               "): the translation was changed on its way (" + shownText(had) +
                                               " became " + shownText(entry.Translated) + "): " + *why);
        }
    }
    if (reported) {
        const std::string count = Plural(reported, "text looks", "texts look") + " changed on the way from " +
                                  *options_.baseName + " to " + path_;
        if (!options_.acceptDamage) {
            sayPlain(DiagnosticKind::Error,
                     count + "; nothing was written. Correct " + path_ +
                         (format_ == "csv" ? " (in a spreadsheet, open it with every column as Text and save it as "
                                             "CSV in UTF-8)"
                                           : std::string()) +
                         ", or use --accept-damage to take it as it is");
            return ImportStatus::Refused;
        }
        sayPlain(DiagnosticKind::Warning,
                 count + "; taken as it is (--accept-damage)" +
                     (matched.changedCount && !options_.addNew
                          ? "; entries whose English text changed were left out (--add-new adds them)"
                          : std::string()));
    }

    if (const std::size_t n = matched.newCount) {
        const std::string count = Plural(n, "entry", "entries") + " of " + path_ + " " + (n == 1 ? "has" : "have") +
                                  " an English text that " + *options_.baseName + " lacks";
        if (options_.addNew) {
            sayPlain(DiagnosticKind::Note, count + "; added at the end (--add-new)");
        } else if (options_.acceptDamage) {
            sayPlain(DiagnosticKind::Warning, count + "; left out (--add-new adds them)");
        } else {
            sayPlain(DiagnosticKind::Error, count + "; nothing was written (--add-new adds them at the end, "
                                                    "--accept-damage writes the file without them)");
            return ImportStatus::Refused;
        }
    }

    std::size_t kept = first_;
    for (std::size_t i = first_; i < result_.Entries.size(); ++i) {
        auto &entry = result_.Entries[i];
        const std::size_t k = i - first_;
        if ((matched.changed[k] || matched.match[k] == BaseMatch::kNone) && !options_.addNew)
            continue;
        if (!matched.changed[k] && matched.match[k] != BaseMatch::kNone) {
            if (!leftOut_[k])
                result_.Entries[matched.match[k]].Translated = std::move(entry.Translated);
            continue;
        }
        if (kept != i)
            result_.Entries[kept] = std::move(entry);
        ++kept;
    }
    result_.Entries.resize(kept);
    return std::nullopt;
}

ImportResult Importer::run(const BaseLoader &loadBase)
{
    // The input is gone through twice (three times where the code page
    // cannot hold some character), an entry at a time, and never
    // held as a second document. It is read again on each pass, as it is
    // parsed, so that it is never held whole and a refusal ends what is
    // held where it is found.
    if (const auto refused = firstLook())
        return {*refused, {}};
    if (const auto failed = this->loadBase(loadBase))
        return {*failed, {}};
    if (options_.chooseCodePage)
        codePage_ = &options_.chooseCodePage(doc_.language, base_ ? &base_->Language : nullptr);
    // Read again only where some character may not fit.
    const bool holdable = mayHoldAll() || listUnholdable();
    if (readFailed())
        return {ImportStatus::Unreadable, {}};
    if (!holdable)
        return {ImportStatus::Refused, {}};
    if (!make())
        return {ImportStatus::Unreadable, {}};
    if (options_.baseName)
        if (const auto refused = overBase())
            return {*refused, {}};
    return {ImportStatus::Imported, std::move(result_)};
}

}  // namespace

std::string FormatFromFileName(const std::string &path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    const std::string ext = Lower(std::string_view(path).substr(dot + 1));
    if (ext == "po" || ext == "pot")
        return "po";
    if (ext == "csv")
        return "csv";
    if (ext == "xlf" || ext == "xliff")
        return "xliff";
    return {};
}

ImportResult Import(InputText &in, const CodePage &codePage, const ImportOptions &options,
                    const BaseLoader &loadBase, const DiagnosticSink &report)
{
    return Importer(in, codePage, options, report).run(loadBase);
}

void Export(const TranslationFile &file, const CodePage &codePage, const ExportOptions &options, const TextOut &put)
{
    const std::string name = options.path.substr(options.path.rfind('/') + 1);
    const bool nameFits = FindInvalidUtf8(name) == std::string::npos;
    if (options.format == "po") {
        PoSource source{name, options.modified};
        if (!nameFits)
            source.name = PoSource().name;
        WritePo(file, codePage, put, source);
    } else if (options.format == "xliff") {
        // The file's name without its folders, and the language tag with "-"
        // between its parts, as XLIFF wants them.
        XliffOptions xliff;
        if (!name.empty() && nameFits)
            xliff.original = name;
        xliff.targetLanguage = options.targetLanguage;
        std::replace(xliff.targetLanguage.begin(), xliff.targetLanguage.end(), '_', '-');
        WriteXliff(file, codePage, xliff, put);
    } else {
        WriteCsv(file, codePage, put);
    }
}

}  // namespace qrx
