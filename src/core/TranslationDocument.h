#pragma once

#include "ByteString.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace halvorn {

// One English text of the mobile application and its translation, both as
// bytes in the single-byte code page. An empty translation means "not yet
// translated".
class TTranslationEntry {
public:
    ByteString English;
    ByteString Translated;

    friend bool operator==(const TTranslationEntry &, const TTranslationEntry &) = default;
};

// The entries of a document in display order. The list owns its entries,
// and the buffers that the texts read from a file lie in (see
// ByteString::InBuffer): emptying or replacing a document frees those few
// buffers, not a block per text. It reads and changes like a vector of
// entries. A copy owns copies of the texts; moving the list moves its
// buffers with it. An entry whose text lies in a buffer stays in the list
// (it may move about within it, as sorting moves it); one copied out of it
// owns its texts.
class TEntryList {
    using Items = std::vector<TTranslationEntry>;

public:
    using value_type = TTranslationEntry;
    using size_type = Items::size_type;
    using difference_type = Items::difference_type;
    using reference = Items::reference;
    using const_reference = Items::const_reference;
    using iterator = Items::iterator;
    using const_iterator = Items::const_iterator;

    TEntryList() = default;
    TEntryList(std::initializer_list<TTranslationEntry> entries) : items_(entries) {}
    explicit TEntryList(size_type n) : items_(n) {}
    TEntryList(const TEntryList &other) : items_(other.items_) {}
    TEntryList(TEntryList &&) noexcept = default;
    TEntryList &operator=(const TEntryList &other)
    {
        if (this != &other)
            *this = TEntryList(other);
        return *this;
    }
    // The old entries go before the buffers their texts lie in.
    TEntryList &operator=(TEntryList &&other) noexcept
    {
        items_ = std::move(other.items_);
        buffers_ = std::move(other.buffers_);
        return *this;
    }

    // Keeps buffer as long as the list, for texts that lie in it. It must
    // not change size afterwards.
    void keep(std::unique_ptr<std::string> buffer) { buffers_.push_back(std::move(buffer)); }
    // The buffers kept, in the order they came: every text of the list that
    // lies in a buffer (ByteString::inBuffer) lies in one of these, followed
    // by its 0 byte. A search may read them whole, in memory order, rather
    // than text by text in the order of the list.
    size_type bufferCount() const noexcept { return buffers_.size(); }
    std::string_view buffer(size_type i) const { return *buffers_[i]; }

    size_type size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    reference operator[](size_type i) { return items_[i]; }
    const_reference operator[](size_type i) const { return items_[i]; }
    reference at(size_type i) { return items_.at(i); }
    const_reference at(size_type i) const { return items_.at(i); }
    reference front() { return items_.front(); }
    const_reference front() const { return items_.front(); }
    reference back() { return items_.back(); }
    const_reference back() const { return items_.back(); }
    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    const_iterator cbegin() const noexcept { return items_.cbegin(); }
    const_iterator cend() const noexcept { return items_.cend(); }

    void reserve(size_type n) { items_.reserve(n); }
    size_type capacity() const noexcept { return items_.capacity(); }
    TTranslationEntry *data() noexcept { return items_.data(); }
    void push_back(const TTranslationEntry &entry) { items_.push_back(entry); }
    void push_back(TTranslationEntry &&entry) { items_.push_back(std::move(entry)); }
    template <class... Args>
    reference emplace_back(Args &&...args) { return items_.emplace_back(std::forward<Args>(args)...); }
    void resize(size_type n) { items_.resize(n); }
    // Empties the list and frees its buffers.
    void clear() noexcept
    {
        Items().swap(items_);
        buffers_.clear();
    }

    friend bool operator==(const TEntryList &a, const TEntryList &b) { return a.items_ == b.items_; }

private:
    Items items_;
    std::vector<std::unique_ptr<std::string>> buffers_;
};

using TEntryCompare = int (*)(const TTranslationEntry &, const TTranslationEntry &);

// Frees every entry and empties the list, with the buffers its texts lie in.
void ClearEntries(TEntryList &entries);

// True when some entry's English text equals text byte for byte.
bool HasEnglish(const TEntryList &entries, std::string_view text);

// Appends an untranslated entry for every catalogue text that no entry has
// (compared exactly), in catalogue order, then sorts the list by English.
void MergeEnglishStrings(TEntryList &entries);

// Case-insensitive for ASCII letters only: a-z are folded to A-Z, every
// other byte compares by its unsigned value; a prefix sorts first.
int CompareText(std::string_view a, std::string_view b);
int CompareByEnglish(const TTranslationEntry &a, const TTranslationEntry &b);
int CompareByTranslated(const TTranslationEntry &a, const TTranslationEntry &b);

// How SortEntries gets to its order; every method gives the same order.
// Automatic partitions the list in place (on more than one thread for a
// large list) while counting comparisons; should the list make that take
// more than a few times n log2 n of them, it starts again with Ranked,
// which follows the same steps in O(n log^2 n) on any list. Partition and
// Ranked take only their own way, so that each can be checked alone.
enum class SortMethod { Automatic, Partition, Ranked };

// Sorts in place with the document's quicksort. It is not stable; entries
// whose keys compare equal come out in the order its steps fix, which the
// editor's users see, so the steps must not change. The comparison must
// order the entries consistently (as the comparisons above do).
void SortEntries(TEntryList &entries, TEntryCompare compare, SortMethod method = SortMethod::Automatic);

// A translation file's contents.
struct TranslationFile {
    std::int32_t Version = 1;
    std::string Language;
    std::string Author;
    TEntryList Entries;
};

inline constexpr std::string_view kVersionNotRecognized =
    "File version not recognized.  Please ensure you have the latest translation editor program.";

struct ReadError {
    enum class Kind { VersionRefused, Damaged };
    Kind kind;
    std::string message;  // ready to show to the user
};

// Reads a whole translation file. The result is either the complete file or
// an error; a damaged or refused file never yields part of a document.
// Entries come back in file order; the caller completes and sorts them.
std::variant<TranslationFile, ReadError> ParseTranslationFile(std::string_view bytes);
// The same, taking the bytes over: the document's texts stay in them,
// rewritten in place, rather than in a block each.
std::variant<TranslationFile, ReadError> ParseTranslationFile(std::string &&bytes);

// Follows a translation file's layout while its bytes are read, to tell
// when the reader has all it will look at, so that nothing after the last
// entry is read. Each call gets all the bytes read so far, a longer view
// each time, and goes on where the last call stopped: linear in all.
class TranslationFileEnd {
public:
    // True once the bytes so far hold the whole last entry, or reach the
    // point where the reader refuses the file (a version of 2 or more, a
    // malformed length). A file that ends early needs all its bytes, for
    // the message that says how many are left.
    bool reached(std::string_view soFar);

private:
    std::size_t pos_ = 0;      // where the next item starts
    std::int64_t item_ = 0;    // 0 version, 1 language, 2 author, 3 count, then two texts per entry
    std::int64_t items_ = 4;   // known once the count is read
    bool reached_ = false;
};

// The bytes of a translation file (always version 1) for this document.
std::string SerializeTranslationFile(std::string_view language, std::string_view author,
                                     const TEntryList &entries);

// The same bytes, with the given version number, handed to put a piece at a
// time (about a megabyte each), so that a large document never needs a
// second copy in memory. put returns false to stop; the result is false then.
bool SerializeTranslationFile(std::int32_t version, std::string_view language, std::string_view author,
                              const TEntryList &entries, const std::function<bool(std::string_view)> &put);

}  // namespace halvorn
