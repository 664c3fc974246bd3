#pragma once

// The translation memory: the units of translated files (an English text,
// its translation, the language, where it came from and when) in one SQLite
// database, and the suggestions it gives for an English text.
//
// Texts are UTF-8. Nothing here prints: every call returns its result or the
// reason it failed, in words for the user. A failed call leaves the database
// as it was; a damaged database is reported, never written over.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace halvorn::memory {

// Why a call failed: a whole sentence that names the database, and its
// cause alone ("the disk is full"), for a message of the caller's own.
struct Failure {
    std::string sentence;
    std::string cause;
};

// A value or the reason there is none.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    static Result Failed(Failure failure)
    {
        Result r;
        r.reason_ = std::move(failure.sentence);
        r.cause_ = std::move(failure.cause);
        return r;
    }
    template <class U>
    static Result Failed(const Result<U> &other)
    {
        return Failed(Failure{other.reason(), other.cause()});
    }
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T &value() { return *value_; }
    const T &value() const { return *value_; }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }
    // Empty when ok.
    const std::string &reason() const { return reason_; }
    const std::string &cause() const { return cause_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string reason_;
    std::string cause_;
};

// The database's version that this program writes; one written by a newer
// program is refused.
inline constexpr int kSchemaVersion = 1;

// $XDG_DATA_HOME/halvorn-translation-editor/memory.db, with ~/.local/share
// where XDG_DATA_HOME is unset, empty or not absolute. Empty when neither it
// nor HOME is set.
std::string DefaultPath();

struct NewUnit {
    std::string english;
    std::string translation;
};

// Whether a file's entry is worth a unit: it is translated, and keeps the
// placeholders of its English text as the editor's rule asks (a translation
// the editor would refuse is not offered again). Texts in UTF-8 or a code
// page alike.
bool WorthKeeping(std::string_view english, std::string_view translation);

// The units of one language, for AddAll.
struct UnitsOfLanguage {
    std::string languageText;
    std::vector<NewUnit> units;
};

struct AddCounts {
    std::size_t added = 0;
    std::size_t known = 0;  // the same English, translation and language were there
};

struct Suggestion {
    int percent = 0;          // 70 to 100
    std::string translation;  // with the asked text's numbers and placeholders at 100
    std::string english;      // the stored English text
    std::string origin;
    std::int64_t added = 0;   // seconds since the epoch
};

struct LanguageUnits {
    std::string language;
    std::int64_t units = 0;
};

struct StoredUnit {
    std::string english;
    std::string translation;
    std::string origin;
    std::int64_t added = 0;
};

// One connection to the database: used by one thread at a time. Other
// threads and programs open their own; they may read and write at once,
// each waiting a bounded time for another's transaction to end.
class Memory {
public:
    // Opens the database at path, creating it (and its folder, mode 0700;
    // the file 0600) when it does not exist; the default path when empty.
    static Result<Memory> Open(std::string path = {});

    Memory(Memory &&other) noexcept;
    Memory &operator=(Memory &&other) noexcept;
    ~Memory();

    const std::string &path() const { return path_; }

    // Adds one file's units in one transaction: all of them or none. origin
    // is the file's path or "imported from NAME"; when is seconds since the
    // epoch, the current time when empty. The language is LanguageOf the
    // text given; a language that reads empty is refused.
    Result<AddCounts> Add(std::string_view languageText, std::string_view origin, const std::vector<NewUnit> &units,
                          std::optional<std::int64_t> when = std::nullopt);

    // The same for the units of several languages (those of a TMX file), in
    // one transaction: all of them or none; their counts in the same order.
    Result<std::vector<AddCounts>> AddAll(std::string_view origin, const std::vector<UnitsOfLanguage> &groups,
                                          std::optional<std::int64_t> when = std::nullopt);

    // Up to limit suggestions for the English text in the language, best
    // first (the higher percent, then the more recently added).
    Result<std::vector<Suggestion>> Suggest(std::string_view english, std::string_view languageText,
                                            std::size_t limit = 5);

    // The languages with their numbers of units, by name.
    Result<std::vector<LanguageUnits>> Languages();

    // Calls each for the units of the language in the order they were
    // added, until it returns false; the number of units it was given.
    Result<std::size_t> ForEachUnit(std::string_view languageText, const std::function<bool(const StoredUnit &)> &each);

private:
    explicit Memory(std::string path);
    // A language's text and its units.
    using Group = std::pair<std::string_view, const std::vector<NewUnit> *>;
    Result<std::vector<AddCounts>> AddGroups(std::string_view origin, const std::vector<Group> &groups,
                                             std::optional<std::int64_t> when);
    std::string path_;
    sqlite3 *db_ = nullptr;
};

}  // namespace halvorn::memory
