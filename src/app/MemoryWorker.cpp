/*
 * Looks for translation suggestions on one background thread, in the translation memory at
 * memoryPath_ and in an index of the open document kept here. The public calls put a job into
 * jobs_ under mutex_, start the thread if need be and wake it. run takes the jobs in order and
 * runJob carries them out without the lock; the index and the memory are used from there alone and
 * need none. Results go out through the callbacks, on the worker's thread. Atomic flags let a
 * running job notice that it is no longer wanted.
 */
#include "MemoryWorker.h"

#include "CodePage.h"
#include "Matching.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <variant>

namespace halvorn {

namespace {

// How many units of the same shape a fill tries for one entry: a document
// crafted with thousands of texts of one shape ("File 1", "File 2", ...)
// costs a bounded time per entry.
constexpr std::size_t kMostOfOneShape = 16;
// A document with more translated entries than this has the memory's
// suggestions shown before its own are looked for.
constexpr std::size_t kLargeDocument = 20000;
// As the memory finds its candidates: a word of more units than this is too
// common to find them by; those sharing the most words are compared.
constexpr std::size_t kCommonWord = 5000;
constexpr std::size_t kMostCandidates = 64;

// Document texts come in the code page's bytes, while the index and the memory's suggestions use
// UTF-8. The way back, fromUtf8, can fail for a character the code page lacks.
std::string Utf8(std::string_view bytes) { return CodePage::System().toUtf8(bytes); }

// Best first: the higher percent, then the open document's before the
// memory's, then the more recently added. One suggestion per translation.
void Rank(std::vector<FoundSuggestion> &found)
{
    // The document's own suggestions carry 0 in added, so those of equal percent compare equal,
    // and the stable sort keeps them in the order they were found.
    std::stable_sort(found.begin(), found.end(), [](const FoundSuggestion &a, const FoundSuggestion &b) {
        if (a.percent != b.percent)
            return a.percent > b.percent;
        const bool aHere = a.origin == kThisFile, bHere = b.origin == kThisFile;
        if (aHere != bHere)
            return aHere;
        return a.added > b.added;
    });
    std::vector<FoundSuggestion> unique;
    for (FoundSuggestion &f : found) {
        // The list is sorted by now, so the first of several equal translations is the best one:
        // the same text at 100 and at 85 percent is kept at 100.
        if (unique.size() == MemoryWorker::kMostSuggestions)
            break;
        if (std::none_of(unique.begin(), unique.end(),
                         [&](const FoundSuggestion &u) { return u.translation == f.translation; }))
            unique.push_back(std::move(f));
    }
    found = std::move(unique);
}

}  // namespace

// The lookup tables refer to a unit by its index in units_, so units are not removed singly. One
// whose translation has been emptied stays and is passed over.
struct MemoryWorker::Unit {
    std::size_t entry;
    std::string english;      // UTF-8
    std::string translation;  // UTF-8; empty: not translated now
    // Counted on the normalised shape, which lets fromDocument rule a unit out by length without
    // normalising it again.
    std::size_t symbols;      // the English text's length in symbols
};

// A request with everything it needs. Texts are held by value, so the caller's may change
// meanwhile; the two atomics of Fill are shared with the caller, one to cancel and one to show
// progress.
struct MemoryWorker::Job {
    struct SetDocument {
        std::vector<DocumentText> entries;
        bool replace;
    };
    struct Update {
        DocumentText text;
    };
    struct LookUp {
        std::uint64_t ticket;
        std::size_t entry;
        std::string english;
        std::string language;
    };
    struct Fill {
        std::uint64_t ticket;
        std::vector<DocumentText> entries;
        std::string language;
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::shared_ptr<std::atomic<std::size_t>> done;
    };
    struct Learn {
        std::string language;
        std::string origin;
        std::vector<DocumentText> entries;
    };
    std::variant<SetDocument, Update, LookUp, Fill, Learn> what;
};

// Neither starts the thread nor opens the memory: the first job does the one, the first job that
// needs it the other.
MemoryWorker::MemoryWorker(std::string memoryPath, Callbacks callbacks)
    : memoryPath_(std::move(memoryPath)), callbacks_(std::move(callbacks))
{
}

MemoryWorker::~MemoryWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // What the user saved is still learned; the rest is of no use any more.
        std::erase_if(jobs_, [](const Job &job) { return !std::holds_alternative<Job::Learn>(job.what); });
        // Makes a look-up now running count as superseded, and quitting_ below ends a running fill
        // or document load. A job that learns is not cut short.
        newestLookUp_ = UINT64_MAX;
        quitting_ = true;
    }
    wake_.notify_all();
    // The join must be outside the lock, which run needs to finish. The thread is not joinable if
    // no job was ever queued.
    if (thread_.joinable())
        thread_.join();
}

void MemoryWorker::start()
{
    // Called with the lock held.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

// Without replace, the entries are added to the present index and queued updates stay, as they
// still concern this document. Queued look-ups, fills and learning stay in both cases.
void MemoryWorker::setDocument(std::vector<DocumentText> entries, bool replace)
{
    std::lock_guard lock(mutex_);
    // A document replaced makes the changes to the one before it moot.
    if (replace)
        std::erase_if(jobs_, [](const Job &job) {
            return std::holds_alternative<Job::SetDocument>(job.what) || std::holds_alternative<Job::Update>(job.what);
        });
    jobs_.push_back({Job::SetDocument{std::move(entries), replace}});
    start();
    wake_.notify_one();
}

void MemoryWorker::updateEntry(DocumentText text)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back({Job::Update{std::move(text)}});
    start();
    wake_.notify_one();
}

void MemoryWorker::lookUp(std::uint64_t ticket, std::size_t entry, std::string english, std::string language)
{
    std::lock_guard lock(mutex_);
    // Just the newest look-up counts. Those still queued are dropped without a callback, and one
    // already running sees newestLookUp_ change and gives up.
    std::erase_if(jobs_, [](const Job &job) { return std::holds_alternative<Job::LookUp>(job.what); });
    newestLookUp_ = ticket;
    jobs_.push_back({Job::LookUp{ticket, entry, std::move(english), std::move(language)}});
    start();
    wake_.notify_one();
}

void MemoryWorker::fill(std::uint64_t ticket, std::vector<DocumentText> entries, std::string language,
                        std::shared_ptr<std::atomic<bool>> cancelled, std::shared_ptr<std::atomic<std::size_t>> done)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back({Job::Fill{ticket, std::move(entries), std::move(language), std::move(cancelled), std::move(done)}});
    start();
    wake_.notify_one();
}

void MemoryWorker::learn(std::string language, std::string origin, std::vector<DocumentText> entries)
{
    std::lock_guard lock(mutex_);
    jobs_.push_back({Job::Learn{std::move(language), std::move(origin), std::move(entries)}});
    start();
    wake_.notify_one();
}

void MemoryWorker::waitIdle()
{
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since run takes a job out before working on it. Calling this
    // from a callback would wait forever: busy_ stays set until the callback returns.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

bool MemoryWorker::supersededBy(std::uint64_t ticket) const
{
    // True when ticket is no longer the newest. Relaxed order will do, because no other data is
    // read on the strength of this value; seeing it late costs a little extra work.
    return newestLookUp_.load(std::memory_order_relaxed) != ticket;
}

void MemoryWorker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // While stopping, the wait returns at once and the loop goes on until the queue is empty,
        // so saved texts are still learned.
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;  // stopping, and nothing left to learn
        // Moved out of the queue first, so that calls which erase queued jobs cannot touch the one
        // being run. With the lock then released, those calls need not wait for it.
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        runJob(job);
        lock.lock();
        busy_ = false;
        if (jobs_.empty())
            idle_.notify_all();
    }
}

memory::Memory *MemoryWorker::memory()
{
    // One attempt for the worker's lifetime: a failure is reported once, and later calls return
    // null without trying again.
    if (!memoryTried_) {
        memoryTried_ = true;
        memory::Result<memory::Memory> opened = memory::Memory::Open(memoryPath_);
        if (opened)
            memory_ = std::make_unique<memory::Memory>(std::move(opened.value()));
        else
            fail(opened.cause());
    }
    return memory_.get();
}

void MemoryWorker::fail(const std::string &reason)
{
    if (callbacks_.failed)
        callbacks_.failed(reason);
}

void MemoryWorker::addUnit(const DocumentText &text)
{
    std::string english = Utf8(text.english);
    const memory::Normalised normalised = memory::Normalise(english);
    // The index the unit gets when it is pushed at the end. Indexes only grow, so each list in
    // byWord_ runs from the earliest unit to the latest, which fromDocument relies on.
    const std::size_t unit = units_.size();
    unitOfEntry_[text.entry] = unit;
    byShape_.emplace(memory::ShapeHash(normalised.shape), unit);
    if (normalised.shape.size() <= memory::kLongestFuzzy)
        if (const auto loose = memory::LooseShapeHash(normalised.shape))
            byLooseShape_.emplace(*loose, unit);
    for (std::string &word : memory::Words(normalised.shape))
        byWord_[std::move(word)].push_back(unit);
    units_.push_back({text.entry, std::move(english), Utf8(text.translation), normalised.shape.size()});
}

void MemoryWorker::runJob(Job &job)
{
    if (auto *set = std::get_if<Job::SetDocument>(&job.what)) {
        if (set->replace) {
            // All five go together, as the tables hold indexes into units_.
            units_.clear();
            unitOfEntry_.clear();
            byShape_.clear();
            byLooseShape_.clear();
            byWord_.clear();
        }
        for (DocumentText &t : set->entries) {
            // The index may be left half built here, which does no harm: the destructor has left
            // nothing but learning in the queue.
            if (quitting_.load(std::memory_order_relaxed))
                return;  // no one asks any more
            addUnit(t);
        }
    } else if (auto *update = std::get_if<Job::Update>(&job.what)) {
        const DocumentText &t = update->text;
        // A known entry gets its new translation and keeps its place in the tables, which depend
        // on the English text alone. An unknown one is added once both texts are there.
        if (const auto at = unitOfEntry_.find(t.entry); at != unitOfEntry_.end()) {
            units_[at->second].translation = Utf8(t.translation);
        } else if (!t.translation.empty() && !t.english.empty()) {
            addUnit(t);
        }
    } else if (auto *look = std::get_if<Job::LookUp>(&job.what)) {
        // A newer look-up may have come between this job's leaving the queue and this line.
        if (supersededBy(look->ticket))
            return;
        std::vector<FoundSuggestion> found = suggestionsFor(look->entry, look->english, look->language, look->ticket);
        if (!supersededBy(look->ticket) && callbacks_.suggested)
            callbacks_.suggested(look->ticket, std::move(found));
    } else if (auto *fill = std::get_if<Job::Fill>(&job.what)) {
        std::vector<DocumentText> filled;
        const std::string language = Utf8(fill->language);
        // Without a language the memory is not asked, and the document alone can fill the entries.
        memory::Memory *m = language.empty() ? nullptr : memory();
        bool memoryFailed = false;
        for (DocumentText &t : fill->entries) {
            if (fill->cancelled->load(std::memory_order_relaxed) || quitting_.load(std::memory_order_relaxed))
                break;
            const std::string english = Utf8(t.english);
            std::optional<std::string> best;
            // The document's own, found by the shape of its English text.
            const std::uint64_t shape = memory::ShapeHash(memory::Normalise(english).shape);
            auto [from, to] = byShape_.equal_range(shape);
            for (std::size_t tried = 0; from != to && tried < kMostOfOneShape && !best; ++from, ++tried) {
                const Unit &unit = units_[from->second];
                std::string carried;
                // The entry itself is no source for its own translation. Percent returns an
                // optional, and an empty one never equals 100, so failed and partial matches are
                // both passed over.
                if (unit.entry != t.entry && !unit.translation.empty() &&
                    memory::Percent(unit.english, unit.translation, english, &carried) == 100)
                    best = std::move(carried);
            }
            if (!best && m && !memoryFailed) {
                memory::Result<std::vector<memory::Suggestion>> s = m->Suggest(english, language, 1);
                if (!s) {
                    // Stops further questions to the memory in this fill, so a broken one is
                    // reported once rather than for every entry. The document is still searched.
                    memoryFailed = true;
                    fail(s.cause());
                } else if (!s->empty() && s->front().percent == 100) {
                    best = std::move(s->front().translation);
                }
            }
            // A translation that does not fit the code page, or comes out empty, leaves the entry
            // unfilled.
            if (best)
                if (std::optional<std::string> bytes = CodePage::System().fromUtf8(*best); bytes && !bytes->empty())
                    filled.push_back({t.entry, std::move(t.english), std::move(*bytes)});
            // Counts entries dealt with, whether or not a translation was found.
            fill->done->fetch_add(1, std::memory_order_relaxed);
        }
        // Also called after a cancel, with what was found until then.
        if (callbacks_.filled)
            callbacks_.filled(fill->ticket, std::move(filled));
    } else if (auto *learn = std::get_if<Job::Learn>(&job.what)) {
        // Null means that memory() could not open it and has already reported so.
        memory::Memory *m = memory();
        if (!m)
            return;
        std::vector<memory::NewUnit> units;
        units.reserve(learn->entries.size());
        for (const DocumentText &t : learn->entries)
            if (memory::WorthKeeping(t.english, t.translation))
                units.push_back({Utf8(t.english), Utf8(t.translation)});
        memory::Result<memory::AddCounts> added = m->Add(Utf8(learn->language), learn->origin, units);
        if (!added)
            fail(added.cause());
    }
}

std::vector<FoundSuggestion> MemoryWorker::suggestionsFor(std::size_t entry, const std::string &english,
                                                          const std::string &language, std::uint64_t ticket)
{
    std::vector<FoundSuggestion> found;
    const std::string englishUtf8 = Utf8(english);
    if (!language.empty()) {
        if (memory::Memory *m = memory()) {
            memory::Result<std::vector<memory::Suggestion>> s = m->Suggest(englishUtf8, Utf8(language), kMostSuggestions);
            if (!s) {
                fail(s.cause());
            } else {
                for (memory::Suggestion &one : s.value())
                    // A translation with a character the code page lacks can't be offered.
                    if (std::optional<std::string> bytes = CodePage::System().fromUtf8(one.translation))
                        found.push_back({one.percent, std::move(*bytes), std::move(one.origin), one.added});
            }
        }
    }
    // The empty list goes no further: runJob makes the same check before it calls back.
    if (supersededBy(ticket))
        return {};
    // A large document takes a while to look through: the memory's are
    // shown meanwhile.
    if (units_.size() > kLargeDocument && callbacks_.suggested) {
        // A copy is ranked, since found itself still takes the document's suggestions. One ticket
        // can therefore be answered twice, the second answer being the complete one.
        std::vector<FoundSuggestion> first = found;
        Rank(first);
        callbacks_.suggested(ticket, std::move(first));
    }
    fromDocument(entry, englishUtf8, memory::kLowestPercent, found, [this, ticket] { return supersededBy(ticket); });
    Rank(found);
    return found;
}

void MemoryWorker::fromDocument(std::size_t entry, const std::string &englishUtf8, int fromPercent,
                                std::vector<FoundSuggestion> &out, const std::function<bool()> &superseded)
{
    // The candidates come from the index, never from a look at every row:
    // those of the same shape, or nearly, then those sharing the most words.
    const memory::Normalised asked = memory::Normalise(englishUtf8);
    std::vector<std::size_t> candidates;
    // A unit can turn up by shape, by loose shape and by words; this keeps it from being compared
    // more than once.
    std::unordered_set<std::size_t> seen;
    auto take = [&](std::size_t unit) {
        if (seen.insert(unit).second)
            candidates.push_back(unit);
    };
    auto takeRange = [&](auto range) {
        // Units already seen count too, so one range costs at most 64 steps. With the 64 found by
        // words, there are never more than 192 candidates.
        std::size_t tried = 0;
        for (auto it = range.first; it != range.second && tried < kMostOfOneShape * 4; ++it, ++tried)
            take(it->second);
    };
    takeRange(byShape_.equal_range(memory::ShapeHash(asked.shape)));
    if (asked.shape.size() <= memory::kLongestFuzzy) {
        if (const auto loose = memory::LooseShapeHash(asked.shape))
            takeRange(byLooseShape_.equal_range(*loose));
        std::unordered_map<std::size_t, int> shared;
        const std::vector<std::size_t> *common = nullptr;  // the least common word too common to use
        for (const std::string &word : memory::Words(asked.shape)) {
            const auto found = byWord_.find(word);
            if (found == byWord_.end())
                continue;
            if (found->second.size() > kCommonWord) {
                if (!common || found->second.size() < common->size())
                    common = &found->second;
                continue;
            }
            for (const std::size_t unit : found->second)
                ++shared[unit];
        }
        // When nothing but common words matched, the last 5000 units of the shortest such list
        // stand in. The list is longer than that, so the subtraction cannot wrap: with 6000 units
        // the loop runs from index 5999 down to 1000.
        if (shared.empty() && common)
            for (std::size_t i = common->size(); i-- > common->size() - kCommonWord;)
                ++shared[(*common)[i]];
        std::vector<std::pair<std::size_t, int>> ranked(shared.begin(), shared.end());
        const std::size_t keep = std::min(ranked.size(), kMostCandidates);
        // Ties go to the unit added later, which also makes the choice independent of the hash
        // map's order.
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                          [](const auto &a, const auto &b) {
                              return a.second != b.second ? a.second > b.second : a.first > b.first;
                          });
        ranked.resize(keep);
        for (const auto &[unit, words] : ranked)
            take(unit);
    }
    const std::size_t askedSymbols = asked.shape.size();
    for (const std::size_t i : candidates) {
        if (superseded())
            return;
        const Unit &unit = units_[i];
        if (unit.entry == entry || unit.translation.empty())
            continue;
        // The distance is at least the difference of the lengths: a unit
        // too much longer or shorter can't reach fromPercent.
        const std::size_t longer = std::max(askedSymbols, unit.symbols);
        const std::size_t shorter = std::min(askedSymbols, unit.symbols);
        // Written without division to stay exact. If fromPercent were 70, 10 symbols against 14
        // give 400 > 420, which is false, so the texts are compared; against 15 they give 500 >
        // 450 and the unit is skipped. fromPercent must not exceed 100, as the subtraction is
        // unsigned.
        if ((longer - shorter) * 100 > (100 - static_cast<std::size_t>(fromPercent)) * longer)
            continue;
        std::string carried;
        const std::optional<int> percent = memory::Percent(unit.english, unit.translation, englishUtf8, &carried);
        if (!percent || *percent < fromPercent)
            continue;
        // At 100 percent the translation Percent has carried over to the asked text is offered;
        // below that, the unit's own translation as it stands.
        const std::string &offered = *percent == 100 ? carried : unit.translation;
        if (std::optional<std::string> bytes = CodePage::System().fromUtf8(offered))
            out.push_back({*percent, std::move(*bytes), kThisFile, 0});
    }
}

}  // namespace halvorn
