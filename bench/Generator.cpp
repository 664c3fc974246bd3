/*
 * Builds synthetic translation documents from fixed word lists and fixed random seeds, so that
 * runs can be compared. MakeEntries draws the texts, MakeFileBytes puts them in the asked order
 * and serializes them, and TemporaryFile writes the bytes once per count and order and remembers
 * the path until the process ends. MakeWordEntries stands apart: it fills translations from the
 * caller's words and mixes in misspellings.
 */
#include "Generator.h"

#include "Adversary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string_view>
#include <unistd.h>

namespace halvorn::bench {

namespace {

constexpr std::array<std::string_view, 48> kWords = {
    "the", "file", "could", "not", "be", "saved", "watch", "list", "settings", "account", "Delete",
    "message", "Are", "you", "sure", "to", "remove", "this", "item", "from", "your", "device", "Sync",
    "now", "every", "minute", "hour", "day", "Connection", "lost", "Retry", "later", "new", "version",
    "available", "Download", "photos", "contacts", "and", "Share", "with", "friends", "Open", "Close",
    "Error", "while", "loading", "data"};

// Accented letters are single bytes here, so a cut at any byte never splits one. A literal is
// broken where the letter after an escape is a hex digit and would be read into it.
constexpr std::array<std::string_view, 12> kForeign = {
    "Datei", "konnte", "nicht", "gespeichert", "werden", "L\xF6schen", "\xFC" "ber", "Ger\xE4t",
    "Nachricht", "Einstellungen", "Stra\xDF" "e", "m\xF6" "chten"};

// Most interface texts are short: the length leans towards 5 bytes.
std::size_t TextLength(std::mt19937 &random)
{
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    // The fourth power pulls lengths down: u = 0.5 gives 75 * 0.0625 + 0.5 = 5.19, so 10 bytes; u
    // close to 1 gives 80.
    return 5 + static_cast<std::size_t>(75.0 * u * u * u * u + 0.5);
}

template <std::size_t N>
std::string MakeText(std::mt19937 &random, const std::array<std::string_view, N> &words, std::size_t length,
                     bool placeholders)
{
    std::string text;
    int placeholder = 0;
    while (text.size() < length) {
        if (!text.empty())
            text += ' ';
        if (placeholders && random() % 9 == 0)
            text += "{" + std::to_string(placeholder++) + "}";
        else
            text += words[random() % N];
    }
    // The last piece may overshoot, so a text can end inside a word or a placeholder.
    text.resize(length);
    return text;
}

const char *Suffix(FileOrder order)
{
    switch (order) {
    case FileOrder::Generated:
        break;
    case FileOrder::Saved:
        return "-saved";
    case FileOrder::Killer:
        return "-killer";
    case FileOrder::KillerShuffled:
        return "-killer-shuffled";
    }
    return "";
}

}  // namespace

TEntryList MakeEntries(std::size_t count)
{
    // One generator serves the entries in turn, so a shorter list is the beginning of a longer
    // one. An added or removed draw changes all that follows.
    std::mt19937 random(20240611u);
    TEntryList entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        TTranslationEntry e;
        e.English = MakeText(random, kWords, TextLength(random), true);
        if (random() % 10 < 4)
            e.Translated = MakeText(random, kForeign, TextLength(random), false);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string Misspelled(std::string word)
{
    if (word.size() >= 2)
        std::swap(word[0], word[1]);
    if (!word.empty())
        word += word.back();
    return word;
}

TEntryList MakeWordEntries(const std::vector<std::string> &words, std::size_t count, std::size_t length,
                           std::size_t misspelledEvery, std::size_t distinct)
{
    std::mt19937 random(7);
    // Needs a non-empty word list, as a remainder by zero is undefined.
    auto any = [&]() -> const std::string & { return words[random() % words.size()]; };
    std::vector<std::string> pool;
    for (std::size_t i = 0; i < distinct; ++i)
        pool.push_back(Misspelled(any()));
    TEntryList entries;
    entries.reserve(count);
    std::size_t misspelled = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        // With misspelledEvery 10, entries 5, 15, 25 and so on begin with a misspelling; with 1,
        // every entry does.
        if (misspelledEvery && i % misspelledEvery == misspelledEvery / 2)
            text = pool.empty() ? Misspelled(any()) : pool[misspelled++ % pool.size()];
        // Whole words are added until length is reached, so a text may run past it and a
        // misspelling is never cut.
        while (text.size() < length) {
            if (!text.empty())
                text += ' ';
            text += any();
        }
        entries.push_back({"Text " + std::to_string(i), std::move(text)});
    }
    return entries;
}

std::string MakeFileBytes(std::size_t count, FileOrder order)
{
    TEntryList entries;
    switch (order) {
    case FileOrder::Generated:
        entries = MakeEntries(count);
        break;
    case FileOrder::Saved:
        entries = MakeEntries(count);
        MergeEnglishStrings(entries);
        break;
    case FileOrder::Killer:
        entries = MakeKillerEntries(count);
        break;
    case FileOrder::KillerShuffled:
        entries = MakeKillerEntries(count);
        std::shuffle(entries.begin(), entries.end(), std::mt19937(20240612u));
        break;
    }
    return SerializeTranslationFile("Deutsch", "Benchmark", entries);
}

std::string TemporaryFile(std::size_t count, FileOrder order)
{
    static std::map<std::pair<std::size_t, FileOrder>, std::string> made;
    if (auto it = made.find({count, order}); it != made.end())
        return it->second;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("halvorn-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count) +
         Suffix(order) + ".qrx");
    // Built before the file is opened: MakeKillerEntries throws for too small a count, and then
    // neither a file nor a map entry is left.
    const std::string bytes = MakeFileBytes(count, order);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    made.emplace(std::pair(count, order), path.string());
    // Removed when the process ends.
    static struct Cleanup {
        // cleanup is constructed after made and so destroyed before it, which keeps the map
        // readable here.
        ~Cleanup()
        {
            for (const auto &[n, p] : made)
                std::remove(p.c_str());
        }
    } cleanup;
    return path.string();
}

}  // namespace halvorn::bench
