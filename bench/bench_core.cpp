// The document operations of the core at the sizes of a normal file (344
// entries), a large one and a huge one.

#include "Adversary.h"
#include "Generator.h"
#include "Journal.h"
#include "Placeholders.h"
#include "TextHash.h"
#include "TextSearch.h"
#include "TranslationDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace halvorn;

namespace {

const TEntryList &Entries(std::size_t count)
{
    static std::map<std::size_t, TEntryList> made;
    auto it = made.find(count);
    if (it == made.end())
        it = made.emplace(count, bench::MakeEntries(count)).first;
    return it->second;
}

const std::string &FileBytes(std::size_t count)
{
    static std::map<std::size_t, std::string> made;
    auto it = made.find(count);
    if (it == made.end())
        it = made.emplace(count, SerializeTranslationFile("Deutsch", "Benchmark", Entries(count))).first;
    return it->second;
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(344)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

void BM_Parse(benchmark::State &state)
{
    const std::string &bytes = FileBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto file = ParseTranslationFile(bytes);
        benchmark::DoNotOptimize(file);
        state.PauseTiming();  // freeing the document is not reading it
        file = ReadError{};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Parse)->Apply(Sizes);

void BM_Serialize(benchmark::State &state)
{
    const TEntryList &entries = Entries(static_cast<std::size_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        std::string bytes = SerializeTranslationFile("Deutsch", "Benchmark", entries);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Serialize)->Apply(Sizes);

void BM_MergeEnglishStrings(benchmark::State &state)
{
    const TEntryList &entries = Entries(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        TEntryList copy = entries;
        state.ResumeTiming();
        MergeEnglishStrings(copy);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = TEntryList();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeEnglishStrings)->Apply(Sizes);

// The sizes for lists in the sort's worst-case order.
void KillerSizes(benchmark::internal::Benchmark *b)
{
    b->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

// Random: as generated. Killer: the entries of MakeKillerEntries in the order
// that is the quicksort's worst case by English; KillerShuffled: the same
// entries shuffled, for comparison.
enum class Keys { Random, Sorted, AllEqual, Killer, KillerShuffled };

// Sorts a fresh copy each time; copying and freeing are not timed.
void SortBenchmark(benchmark::State &state, Keys keys, TEntryCompare compare)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    TEntryList entries = keys == Keys::Killer || keys == Keys::KillerShuffled ? bench::MakeKillerEntries(count)
                                                                              : Entries(count);
    if (keys == Keys::KillerShuffled)
        std::shuffle(entries.begin(), entries.end(), std::mt19937(20240612u));
    if (keys == Keys::Sorted)
        SortEntries(entries, compare);
    if (keys == Keys::AllEqual)
        for (auto &e : entries)
            e.English = e.Translated = "Same text";
    for (auto _ : state) {
        state.PauseTiming();
        TEntryList copy = entries;
        state.ResumeTiming();
        SortEntries(copy, compare);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = TEntryList();
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(SortBenchmark, ByEnglish_Random, Keys::Random, CompareByEnglish)->Apply(Sizes);
BENCHMARK_CAPTURE(SortBenchmark, ByEnglish_Sorted, Keys::Sorted, CompareByEnglish)->Apply(Sizes);
BENCHMARK_CAPTURE(SortBenchmark, ByEnglish_AllEqual, Keys::AllEqual, CompareByEnglish)->Apply(Sizes);
BENCHMARK_CAPTURE(SortBenchmark, ByTranslated_Random, Keys::Random, CompareByTranslated)->Apply(Sizes);
BENCHMARK_CAPTURE(SortBenchmark, ByTranslated_Sorted, Keys::Sorted, CompareByTranslated)->Apply(Sizes);
BENCHMARK_CAPTURE(SortBenchmark, ByTranslated_AllEqual, Keys::AllEqual, CompareByTranslated)->Apply(Sizes);
BENCHMARK_CAPTURE(SortBenchmark, ByEnglish_Killer, Keys::Killer, CompareByEnglish)->Apply(KillerSizes);
BENCHMARK_CAPTURE(SortBenchmark, ByEnglish_KillerShuffled, Keys::KillerShuffled, CompareByEnglish)->Apply(KillerSizes);

// The placeholder check on one entry whose English text holds "{0}" to
// "{n-1}" and whose translation holds them in reverse order: the most work
// an entry of that size can ask for.
void BM_PlaceholderCheck(benchmark::State &state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::string english, translated;
    for (std::size_t i = 0; i < n; ++i) {
        english += "{" + std::to_string(i) + "} ";
        translated += "{" + std::to_string(n - 1 - i) + "} ";
    }
    for (auto _ : state) {
        bool passes = ParametersMatch(english, translated);
        benchmark::DoNotOptimize(passes);
        if (!passes)
            state.SkipWithError("the translation keeps every placeholder");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (english.size() + translated.size())));
}
BENCHMARK(BM_PlaceholderCheck)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

}  // namespace

// A word no text holds, looked for in both columns of every entry, of a
// document as Open leaves it: read from a file, completed and sorted. Read
// from a file in the generated order, a random one, its texts lie all over
// the file's buffer; in the order the editor saves, one after the other.
void FindTextEverywhere(benchmark::State &state, bench::FileOrder order)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    auto file = std::get<TranslationFile>(ParseTranslationFile(bench::MakeFileBytes(count, order)));
    MergeEnglishStrings(file.Entries);
    ByteFold fold = IdentityFold();
    for (int c = 'A'; c <= 'Z'; ++c)
        fold[c] = static_cast<std::uint8_t>(c - 'A' + 'a');
    const TextPattern word("zqxjw", fold);
    for (auto _ : state) {
        auto found = FindText(file.Entries, 0, SearchDirection::Forward, word, SearchColumns::Both);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(FindTextEverywhere, GeneratedOrder, bench::FileOrder::Generated)->Apply(Sizes);
BENCHMARK_CAPTURE(FindTextEverywhere, SavedOrder, bench::FileOrder::Saved)->Apply(Sizes);

// The recovery journal's checksum over 75 MB, the size of a journal of
// 1,000,000 changed entries, read whole when it is restored.
void BM_JournalChecksum(benchmark::State &state)
{
    std::string bytes(75'000'000, '\0');
    std::mt19937 random(3);
    for (char &c : bytes)
        c = static_cast<char>(random());
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_JournalChecksum)->Unit(benchmark::kMillisecond);

// The hash of the tables keyed on texts from files, keyed anew each run
// (SipHash-1-3), against the standard library's unkeyed one, on the
// lengths of a word, a catalogue text and a paragraph: each text hashed
// as a table insert or lookup hashes it.
template <class Hash>
void TextHashes(benchmark::State &state, Hash hash)
{
    const auto length = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> texts(4096);
    std::mt19937 random(7);
    for (std::string &text : texts)
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + random() % 26);
    std::size_t sum = 0;
    for (auto _ : state)
        for (const std::string &text : texts)
            sum += hash(text);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texts.size() * length));
}
BENCHMARK_CAPTURE(TextHashes, Keyed, TextHash{})->Arg(8)->Arg(40)->Arg(400);
BENCHMARK_CAPTURE(TextHashes, StandardUnkeyed, std::hash<std::string_view>{})->Arg(8)->Arg(40)->Arg(400);

// A journal that holds one 4 MB translation and then n splices of it, read
// back: as typing leaves it (each key one byte on at the end, or one byte
// before the last), and crafted (each splice anywhere in the text, taking
// away or putting in up to 64 bytes), where applying each splice to a flat
// text would cost its whole length.
enum class Splices { Typing, Anywhere };

void ReadJournalSplices(benchmark::State &state, Splices kind)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    JournalHeader header;
    header.codePage = "CP1252";
    std::string j = JournalStart(header);
    std::string text(4'000'000, 'x');
    AppendJournalRecord(j, JournalChange::Kind::Entry, 7, "English", text);
    std::mt19937_64 random(11);
    std::size_t length = text.size();
    const std::string inserted(64, 'y');
    for (std::size_t i = 0; i < count; ++i) {
        if (kind == Splices::Typing) {
            const bool letter = i % 2 == 0;
            AppendJournalSplice(j, 7, letter ? length : length - 1, letter ? 0 : 1, letter ? "a" : "");
            length += letter ? 1 : std::size_t(-1);
        } else {
            const std::size_t at = random() % (length + 1);
            const std::size_t removed = std::min<std::size_t>(random() % 65, length - at);
            const std::size_t put = random() % 65;
            AppendJournalSplice(j, 7, at, removed, std::string_view(inserted).substr(0, put));
            length = length - removed + put;
        }
    }
    for (auto _ : state) {
        const JournalContents c = ReadJournal(j);
        if (c.changes.size() != 1 || c.changes[0].text.size() != length || c.unreadable != 0) {
            state.SkipWithError("the splices were not all applied");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * j.size()));
}
BENCHMARK_CAPTURE(ReadJournalSplices, Typing, Splices::Typing)
    ->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadJournalSplices, Anywhere, Splices::Anywhere)
    ->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
