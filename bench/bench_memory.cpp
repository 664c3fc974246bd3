// The translation memory at 1,000,000 units, built in a temporary folder:
// the time to add them (files of 10,000 units, one transaction each), the
// size of the database against the text it holds, and the time of a
// suggestion for typical and for degenerate asked texts (median and worst
// of each kind). Prints its figures; asserts nothing.
//
//   bench_memory [UNITS]        1,000,000 units unless given

#include "Memory.h"
#include "MemoryUnits.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace halvorn::memory;
using namespace halvorn::bench;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs each query once, one after another, so a later query may find caches warmed by an earlier
// one. Only the Suggest call lies between the two clock readings. queries must hold at least one
// text, since the median and the worst are read straight from times.
void Time(Memory &memory, const char *kind, const std::vector<std::string> &queries)
{
    std::vector<double> times;
    std::size_t found = 0;
    std::string slowest;
    // Starts below zero so that the first query is taken as the slowest even if the clock measures
    // 0 ms for it.
    double slowestMs = -1;
    for (const std::string &q : queries) {
        const auto start = Clock::now();
        const auto got = memory.Suggest(q, "German");
        times.push_back(Ms(Clock::now() - start));
        if (times.back() > slowestMs)
            slowestMs = times.back(), slowest = q.substr(0, 40);
        if (!got) {
            std::printf("suggest failed: %s\n", got.reason().c_str());
            std::exit(1);
        }
        // Counts the queries that got a suggestion, not the suggestions: a query with five adds 1.
        found += got->empty() ? 0 : 1;
    }
    // Sorting puts the median in the middle and the worst last. For 100 times the median is taken
    // at index 50, the upper of the two middle ones.
    std::sort(times.begin(), times.end());
    std::printf("  %-44s %5zu asked, %5zu with a suggestion: median %7.2f ms, worst %7.2f ms\n", kind, queries.size(),
                found, times[times.size() / 2], times.back());
    if (std::getenv("SHOW_SLOWEST"))
        std::printf("    slowest: \"%s\"\n", slowest.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    const std::size_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const std::size_t perFile = 10000;
    // mkdtemp writes the folder's name over the X's in place and returns this same array, so it
    // must be writable and must outlive dir.
    char pattern[] = "/tmp/bench-memory-XXXXXX";
    const char *dir = ::mkdtemp(pattern);
    if (!dir)
        return 1;
    const std::string path = std::string(dir) + "/memory.db";

    // The seed is fixed, and both vocabularies and then the units draw from this one generator in
    // turn: another draw put in between changes the texts that follow.
    Random random{0x9E3779B97F4A7C15ULL};
    const std::vector<std::string> english = Vocabulary(random, 20000);
    const std::vector<std::string> german = Vocabulary(random, 20000);
    std::vector<NewUnit> kept;  // every 1000th unit, to ask for later
    std::size_t textBytes = 0;
    double addMs = 0;
    {
        // The enclosing block destroys this Memory before the files are measured and the database
        // is opened again for the queries.
        Result<Memory> memory = Memory::Open(path);
        if (!memory) {
            std::printf("%s\n", memory.reason().c_str());
            return 1;
        }
        std::size_t added = 0;
        for (std::size_t file = 0; added < total; ++file) {
            std::vector<NewUnit> units;
            // The second condition cuts the last file short: 25,000 units make files of 10,000,
            // 10,000 and 5,000.
            for (std::size_t i = 0; i < perFile && added + units.size() < total; ++i)
                units.push_back(MakeUnit(random, english, german));
            // Files 4, 9, 14 and so on are added as French and left out here, because the queries
            // ask for German. A million units make 100 files, 80 of them German, with 10 units
            // kept from each: 800.
            for (std::size_t i = 0; i < units.size() && file % 5 != 4; i += 1000)
                kept.push_back(units[i]);
            for (const NewUnit &u : units)
                textBytes += u.english.size() + u.translation.size();
            // The units are already made and counted, so their making stays out of the time.
            const auto start = Clock::now();
            const auto result = memory->Add(file % 5 == 4 ? "French" : "German", "file-" + std::to_string(file) + ".qrx", units);
            addMs += Ms(Clock::now() - start);
            if (!result) {
                std::printf("add failed: %s\n", result.reason().c_str());
                return 1;
            }
            added += units.size();
        }
    }
    // Sums every file in the folder, so whatever the database keeps beside memory.db counts too.
    std::uintmax_t dbBytes = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        dbBytes += entry.file_size();
    std::printf("== Translation memory of %zu units (files of %zu, one language in five French)\n", total, perFile);
    std::printf("  adding: %.1f s in all, %.2f us a unit\n", addMs / 1000, addMs * 1000 / double(total));
    std::printf("  size: %.1f MB of database for %.1f MB of text: %.2f times\n", double(dbBytes) / 1e6,
                double(textBytes) / 1e6, double(dbBytes) / double(textBytes));

    Result<Memory> memory = Memory::Open(path);
    if (!memory)
        return 1;
    std::vector<std::string> same, number, typo, absent, commonOnly, oneWord, empty, huge, manyWords;
    Random asking{12345};
    for (const NewUnit &u : kept) {
        same.push_back(u.english);
        std::string t = u.english;
        t[asking.below(t.size())] = 'q';
        typo.push_back(t);
        number.push_back(u.english + " 77");
        absent.push_back("Zzzq " + english[asking.below(english.size())] + " xqj");
    }
    for (std::size_t i = 0; i < 100; ++i) {
        // Wraps round within the first ten words: i = 9 takes words 9, 0 and 1. The 100 queries
        // are thus ten texts asked ten times each.
        commonOnly.push_back(english[i % 10] + " " + english[(i + 1) % 10] + " " + english[(i + 2) % 10]);
        oneWord.push_back(english[i % 10]);
        empty.push_back("");
        std::string many;
        for (std::size_t k = 0; k < 40; ++k)
            many += english[asking.below(english.size())] + " ";
        manyWords.push_back(many);
    }
    // Each text is one run of 1,048,576 equal letters, from a to j, followed by a short number.
    for (std::size_t i = 0; i < 10; ++i)
        huge.push_back(std::string(1 << 20, static_cast<char>('a' + i)) + " " + std::to_string(i));
    std::printf("== Suggest, up to 5, in German (%zu units in the memory)\n", total);
    Time(memory.value(), "a stored text", same);
    Time(memory.value(), "a stored text with one letter changed", typo);
    Time(memory.value(), "a stored text with a number added", number);
    // SHOW_SLOWEST=1 names each group's slowest text, and asks this group
    // twice: a stall of the machine falls on another text the second time.
    if (std::getenv("SHOW_SLOWEST"))
        Time(memory.value(), "the same again", number);
    Time(memory.value(), "a text not stored", absent);
    Time(memory.value(), "three of the ten most common words", commonOnly);
    Time(memory.value(), "one of the ten most common words alone", oneWord);
    Time(memory.value(), "an empty text", empty);
    Time(memory.value(), "forty words", manyWords);
    Time(memory.value(), "a text of 1 MB", huge);

    std::filesystem::remove_all(dir);
    return 0;
}
