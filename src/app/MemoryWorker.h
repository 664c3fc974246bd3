#pragma once

// The thread that looks suggestions up for the window and teaches the
// translation memory what was saved, so that the window's thread never waits
// for the database. One thread, with the one Memory connection it opens the
// first time it needs it; jobs run in the order given, except that a newer
// look-up takes the place of an older one still waiting (only the row shown
// last matters), and a look-up that a newer one supersedes stops early.
//
// It also keeps its own copy of the open document's translated entries (the
// window hands over the changes), so that the document's other rows can be
// offered as suggestions with the memory's percent.
//
// Texts come and go in the code page's bytes, as the document holds them;
// the memory's UTF-8 is converted here. The results are handed to the
// callbacks on this worker's thread.

#include "Memory.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace halvorn {

// Where a suggestion from the open document says it comes from.
inline constexpr const char *kThisFile = "this file";

struct FoundSuggestion {
    int percent = 0;
    std::string translation;  // in the code page, numbers and placeholders carried at 100
    std::string origin;       // UTF-8: the file it was saved from, or kThisFile
    std::int64_t added = 0;   // seconds since the epoch; 0 for the open document
};

// One entry of the document, in the code page's bytes.
struct DocumentText {
    std::size_t entry = 0;
    std::string english;
    std::string translation;
};

class MemoryWorker {
public:
    struct Callbacks {
        // Up to kMostSuggestions suggestions for the look-up ticket, best
        // first; for a large document, those of the memory come first alone
        // and then again with the document's.
        std::function<void(std::uint64_t ticket, std::vector<FoundSuggestion>)> suggested;
        // For a fill: the entries that have a 100 % suggestion, and it.
        std::function<void(std::uint64_t ticket, std::vector<DocumentText>)> filled;
        // The memory could not be opened, read or written: why.
        std::function<void(std::string reason)> failed;
    };

    static constexpr std::size_t kMostSuggestions = 5;

    // memoryPath empty: the memory's default place. Nothing is opened or
    // started until the first job.
    MemoryWorker(std::string memoryPath, Callbacks callbacks);
    // Drops the look-ups and fills still waiting, finishes what is to be
    // learned, and ends the thread.
    ~MemoryWorker();
    MemoryWorker(const MemoryWorker &) = delete;
    MemoryWorker &operator=(const MemoryWorker &) = delete;

    // The document's translated entries, in place of those held before
    // (replace) or besides them: a large document is handed over in parts.
    void setDocument(std::vector<DocumentText> entries, bool replace = true);
    // One entry's texts changed (an empty translation: no longer translated).
    void updateEntry(DocumentText text);

    // Suggestions for entry's English text, from the memory of the language
    // (none when the language is empty) and from the document's other entries.
    void lookUp(std::uint64_t ticket, std::size_t entry, std::string english, std::string language);
    // For each of the entries (their translations empty), the 100 %
    // suggestion, if there is one. cancelled, while set, stops it.
    void fill(std::uint64_t ticket, std::vector<DocumentText> entries, std::string language,
              std::shared_ptr<std::atomic<bool>> cancelled, std::shared_ptr<std::atomic<std::size_t>> done);
    // Adds the translated entries of a file saved as origin (UTF-8) to the
    // memory of the language.
    void learn(std::string language, std::string origin, std::vector<DocumentText> entries);

    // Waits until every job given so far has run (for the benchmarks).
    void waitIdle();

private:
    struct Job;
    struct Unit;

    void start();
    void run();
    void runJob(Job &job);
    // The memory, opened the first time; null when it can't be used.
    memory::Memory *memory();
    void fail(const std::string &reason);
    std::vector<FoundSuggestion> suggestionsFor(std::size_t entry, const std::string &english,
                                                const std::string &language, std::uint64_t ticket);
    // The document's best suggestions for the English text (UTF-8), at
    // least fromPercent; empty when superseded.
    void fromDocument(std::size_t entry, const std::string &englishUtf8, int fromPercent,
                      std::vector<FoundSuggestion> &out, const std::function<bool()> &superseded);
    void addUnit(const DocumentText &text);
    bool supersededBy(std::uint64_t ticket) const;

    std::string memoryPath_;
    Callbacks callbacks_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
    // The ticket of the newest look-up asked for.
    std::atomic<std::uint64_t> newestLookUp_{0};
    // The window is going: a long job still running stops early.
    std::atomic<bool> quitting_{false};

    // Only the worker's thread touches these.
    bool memoryTried_ = false;
    std::unique_ptr<memory::Memory> memory_;
    std::vector<Unit> units_;
    std::unordered_map<std::size_t, std::size_t> unitOfEntry_;
    // The document's index, as the memory's: shape hash -> units (for the
    // exact matches of a fill too), the shape without case, spaces and
    // punctuation -> units, and each word -> the units that have it.
    std::unordered_multimap<std::uint64_t, std::size_t> byShape_;
    std::unordered_multimap<std::uint64_t, std::size_t> byLooseShape_;
    std::unordered_map<std::string, std::vector<std::size_t>> byWord_;
};

}  // namespace halvorn
