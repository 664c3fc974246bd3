/*
 * Checks a translation document entry by entry and hands each finding to a sink as it is made.
 * Check does the work for both uses: CheckEntry runs it on one entry alone, DocumentCheck with a
 * DocumentCheckState that counts and remembers the entries before. A whole check is begin, then
 * entry for the indexes in order, then end, as run does it; end comes last because its closing
 * notes are worked out from what the entries left in the state. The entry list and the code page
 * are held by reference and have to outlive the check.
 */
#include "DocumentCheck.h"

#include "EnglishStrings.h"
#include "FirstIndex.h"
#include "Placeholders.h"
#include "StrictCheck.h"
#include "TextView.h"

#include <cstdio>
#include <ctime>
#include <unordered_set>
#include <utility>

namespace halvorn {

using qrx::PlaceholderProblem;
using qrx::Plural;

namespace {

// A number of seconds as people write it: "2 seconds", "0.5 seconds".
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text + std::string(seconds == 1 ? " second" : " seconds");
}

// The CPU time of this thread, in seconds.
double CpuSeconds()
{
    // Time spent waiting, or used by other threads, doesn't count against the limit for
    // suggestions. Zeroed first, so a failed call reads as 0.
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string Shown(const CodePage &codePage, std::string_view bytes)
{
    return qrx::QuoteText(codePage.toUtf8(bytes));
}

}  // namespace

// What a DocumentCheck keeps between entries.
class DocumentCheckState {
public:
    DocumentCheckState(const TEntryList &entries, std::int32_t version, const CodePage &codePage,
                       const CheckOptions &options)
        : entries(entries), version(version), codePage(codePage), options(options),
          strict([this](std::size_t k, bool english) {
              // this-> is needed: the plain names mean the constructor's parameters, which the
              // lambda doesn't capture. As it holds this, the state must stay at one address,
              // which the unique_ptr in DocumentCheck provides.
              const TTranslationEntry &e = this->entries[k];
              return this->codePage.toUtf8(english ? e.English : e.Translated);
          })
    {
    }

    std::string_view englishAt(std::uint32_t k) const { return entries[k].English; }

    const TEntryList &entries;
    const std::int32_t version;
    const CodePage &codePage;
    const CheckOptions options;
    DocumentCheck::Counts counts;
    // The first entry of each English text: its index, kept without a copy
    // of the text, which the document holds.
    qrx::FirstIndex firstWith;
    qrx::StrictCheck strict;
    // The different unknown words given without suggestions.
    std::unordered_set<std::string, TextHash> withoutSuggestions;
};

namespace {

// The findings of an entry. With a document's state, also those that
// compare it with the entries before it, the notes only while so many of
// their kind have been given, and everything counted.
void Check(std::size_t index, const TTranslationEntry &e, const CodePage &codePage, const CheckOptions &options,
           DocumentCheckState *state, const FindingSink &sink)
{
    const auto report = [&](FindingKind kind, std::string text, WordSpan word = {}) {
        sink(Finding{kind, index, std::move(text), word});
    };
    // Without a state the counts go to a throwaway, so the code below can count without asking.
    DocumentCheck::Counts unused;
    DocumentCheck::Counts &counts = state ? state->counts : unused;

    if (!e.Translated.empty())
        ++counts.translated;
    if (!ParametersMatch(e.English, e.Translated)) {
        report(FindingKind::Problem, PlaceholderProblem(e.English, e.Translated, Shown(codePage, e.Translated)));
        ++counts.problems;
    }
    // Counted before the comparison, so entries past the limit still count: with kListedNotes + 3
    // of them, end reports 3 more.
    if (!InCatalogue(e.English) && (++counts.outsideCatalogue <= DocumentCheck::kListedNotes || !state))
        report(FindingKind::Note, "not in the catalogue; the editor keeps it as it is");
    if (state) {
        const auto englishAt = [state](std::uint32_t k) { return state->englishAt(k); };
        // first is set only when an earlier entry has this text, so a first occurrence isn't
        // counted. If indexes 0, 4 and 7 share a text, the notes for 4 and 7 both name entry 1.
        if (const auto first = state->firstWith.insert(e.English, static_cast<std::uint32_t>(index), 0, englishAt);
            first && ++counts.repeated <= DocumentCheck::kListedNotes)
            report(FindingKind::Note, "the same English text as entry " + std::to_string(first->index + 1));
    }
    if (options.strict) {
        const auto warn = [&](std::string warning) {
            report(FindingKind::Warning, std::move(warning));
            ++counts.warnings;
        };
        if (state)
            state->strict.entry(index, codePage.toUtf8(e.English), codePage.toUtf8(e.Translated), warn);
        else
            qrx::StrictCheck::TextWarnings(codePage.toUtf8(e.English), codePage.toUtf8(e.Translated), warn);
    }
    if (options.speller && !e.Translated.empty())
        for (const WordSpan &w : options.speller->unknownWords(e.English, e.Translated)) {
            // The span counts bytes of the translation in the code page, so the word is cut out
            // before it is converted to UTF-8.
            const std::string_view word = std::string_view(e.Translated).substr(w.start, w.length);
            std::string text = "unknown word \"";
            text.append(codePage.toUtf8(word)).append("\"");
            if (options.suggestions) {
                const std::string &suggestions = options.suggestions->of(*options.speller, word);
                // An empty text means the time was used up; a word the speller has no idea for
                // gets "(no suggestions)". Words are kept by lookup form, so one found in five
                // entries counts once in end.
                if (!suggestions.empty())
                    text.append(" ").append(suggestions);
                else if (state)
                    state->withoutSuggestions.emplace(Speller::LookupForm(word));
            }
            report(FindingKind::UnknownWord, std::move(text), w);
            ++counts.unknownWords;
        }
}

}  // namespace

std::string_view Label(FindingKind kind)
{
    // Problems and unknown words go without a prefix: they fall out to the empty view.
    switch (kind) {
    case FindingKind::Note: return "note: ";
    case FindingKind::Warning: return "warning: ";
    case FindingKind::Problem:
    case FindingKind::UnknownWord: break;
    }
    return {};
}

const std::string &Suggestions::of(const Speller &speller, std::string_view word)
{
    // Spellers are told apart by address, each with its own words. lastMade_ saves looking up the
    // speller again for every word in a run with the same one.
    if (&speller != lastSpeller_) {
        lastSpeller_ = &speller;
        lastMade_ = &made_[&speller];
    }
    auto &made = *lastMade_;
    const std::string form = Speller::LookupForm(word);
    auto it = made.find(form);
    if (it == made.end()) {
        std::string text;
        // No limit when seconds_ is unset; with 0 nothing is ever made. The time is tested before
        // a word, not during it: with a limit of 2 and 1.9 spent, a word taking 0.5 is finished,
        // and new words after it get none.
        if (!seconds_ || spent_ < *seconds_) {
            const double start = CpuSeconds();
            for (const std::string &s : speller.suggestions(form, 5))
                text += (text.empty() ? "" : ", ") + speller.codePage().toUtf8(s);
            text = text.empty() ? "(no suggestions)" : "(suggestions: " + text + ")";
            spent_ += CpuSeconds() - start;
        }
        // An empty text is stored too, so a word that came too late keeps it. Words made earlier
        // are still answered after the time is up.
        it = made.emplace(form, std::move(text)).first;
    }
    return it->second;
}

void CheckEntry(std::size_t index, const TTranslationEntry &entry, const CodePage &codePage,
                const CheckOptions &options, const FindingSink &sink)
{
    Check(index, entry, codePage, options, nullptr, sink);
}

DocumentCheck::DocumentCheck(const TranslationFile &file, const CodePage &codePage, const CheckOptions &options)
    : DocumentCheck(file.Entries, file.Version, codePage, options)
{
}

DocumentCheck::DocumentCheck(const TEntryList &entries, std::int32_t version, const CodePage &codePage,
                             const CheckOptions &options)
    : state_(std::make_unique<DocumentCheckState>(entries, version, codePage, options))
{
}

// Defined here, where DocumentCheckState is complete, as the unique_ptr needs to delete it.
DocumentCheck::~DocumentCheck() = default;

void DocumentCheck::run(const FindingSink &sink)
{
    begin(sink);
    for (std::size_t i = 0; i < state_->entries.size(); ++i)
        entry(i, sink);
    end(sink);
}

void DocumentCheck::begin(const FindingSink &sink)
{
    if (state_->version != 1)
        sink(Finding{FindingKind::Note, std::nullopt,
                     "version " + std::to_string(state_->version) +
                         "; the editor reads it like version 1 and saves version 1",
                     {}});
}

// index must lie within the entries, and each entry goes through once: a second pass would count
// it again and note it as a repeat of itself.
void DocumentCheck::entry(std::size_t index, const FindingSink &sink)
{
    Check(index, state_->entries[index], state_->codePage, state_->options, state_.get(), sink);
}

void DocumentCheck::end(const FindingSink &sink)
{
    const auto note = [&](std::string text) { sink(Finding{FindingKind::Note, std::nullopt, std::move(text), {}}); };
    const Counts &c = state_->counts;
    if (c.outsideCatalogue > kListedNotes)
        note(Plural(c.outsideCatalogue - kListedNotes, "more entry is", "more entries are") +
             " not in the catalogue; the editor keeps them as they are");
    if (c.repeated > kListedNotes)
        note(Plural(c.repeated - kListedNotes, "more entry has", "more entries have") +
             " the same English text as an earlier entry");
    // Asked for none, none are missed.
    const auto *suggestions = state_->options.suggestions;
    // Both dereferences hold: Check adds to withoutSuggestions only when suggestions is set, and a
    // text stays empty only when there is a time limit.
    if (!state_->withoutSuggestions.empty() && suggestions->seconds() != 0.0)
        note(Plural(state_->withoutSuggestions.size(), "different unknown word is", "different unknown words are") +
             " listed without suggestions: the " + Seconds(*suggestions->seconds()) +
             " of CPU time for suggestions were used up (--suggest all suggests for every word)");
    const auto englishAt = [this](std::uint32_t k) { return state_->englishAt(k); };
    // Looks for what the entries didn't bring, so all of them must have gone through entry before.
    // These notes have no limit: an empty document gets one for each catalogue text.
    for (std::string_view text : EnglishStringTable)
        if (!state_->firstWith.find(text, englishAt))
            note("lacks the catalogue text " + Shown(state_->codePage, text) + "; the editor adds it untranslated");
}

const DocumentCheck::Counts &DocumentCheck::counts() const
{
    return state_->counts;
}

bool DocumentCheck::foundAny() const
{
    // Notes don't count: a document with only repeated or uncatalogued entries gives false.
    const Counts &c = state_->counts;
    return c.problems || c.warnings || c.unknownWords;
}

std::string DocumentCheck::summary() const
{
    // Warnings and unknown words are named only when they were checked for, so a missing count
    // doesn't read as zero.
    const Counts &c = state_->counts;
    return Plural(state_->entries.size(), "entry", "entries") + ", " + std::to_string(c.translated) +
           " translated, " + Plural(c.problems, "problem", "problems") +
           (state_->options.strict ? ", " + Plural(c.warnings, "warning", "warnings") : std::string()) +
           (state_->options.speller ? ", " + Plural(c.unknownWords, "unknown word", "unknown words") : std::string());
}

}  // namespace halvorn
