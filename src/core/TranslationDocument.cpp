#include "TranslationDocument.h"

#include "EnglishStrings.h"
#include "QuickSort.h"
#include "misc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <system_error>
#include <thread>
#include <type_traits>

namespace halvorn {

namespace {
// From this many entries on, a list is freed on a thread of its own.
constexpr std::size_t kClearAside = 1 << 16;
}  // namespace

void ClearEntries(TEntryList &entries)
{
    // Giving a large document's memory back to the system takes
    // milliseconds, page by page: a thread of its own does it while the
    // program goes on. Without a thread to be had, it is done here.
    if (entries.size() >= kClearAside) {
        auto old = std::make_unique<TEntryList>(std::move(entries));
        try {
            std::thread([old = std::move(old)]() mutable { old.reset(); }).detach();
        } catch (const std::system_error &) {
        }
    }
    entries.clear();
}

bool HasEnglish(const TEntryList &entries, std::string_view text)
{
    return std::any_of(entries.begin(), entries.end(),
                       [text](const TTranslationEntry &e) { return e.English == text; });
}

namespace {

// Eight bytes from p (fewer when n < 8, the rest zero), the first byte in
// the lowest bits.
inline std::uint64_t LoadWord(const char *p, std::size_t n)
{
    std::uint64_t w = 0;
    std::memcpy(&w, p, n < 8 ? n : 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// Each byte a-z of the word becomes A-Z; every other byte stays.
inline std::uint64_t FoldWord(std::uint64_t w)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low7 = w & ~kHigh;
    const std::uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;    // bit 7 set where low7 >= 'a'
    const std::uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * kOnes;  // bit 7 set where low7 > 'z'
    const std::uint64_t lower = atLeastA & ~aboveZ & ~w & kHigh;    // and the byte itself below 128
    return w - (lower >> 2);                                        // 0x80 >> 2 is 32
}

// The catalogue's texts in an open-addressing table for looking up a
// document's English texts; each text leads to the position of its first
// occurrence in the catalogue.
class CatalogueIndex {
public:
    static constexpr int kNone = -1;

    CatalogueIndex()
    {
        slots_.fill(kNone);
        for (std::size_t i = 0; i < kEnglishStringCount; ++i)
            if (find(EnglishStringTable[i]) == kNone)
                slots_[freeSlot(EnglishStringTable[i])] = static_cast<std::int16_t>(i);
    }

    // The position in the catalogue of the first text equal to text, or kNone.
    int find(std::string_view text) const
    {
        for (std::size_t s = home(text);; s = (s + 1) % kSlots) {
            const int i = slots_[s];
            if (i == kNone || EnglishStringTable[static_cast<std::size_t>(i)] == text)
                return i;
        }
    }

private:
    // A quarter full at most, so that a text not in the catalogue mostly
    // meets an empty slot at once.
    static constexpr std::size_t kSlots = 2048;
    static_assert(kEnglishStringCount * 4 <= kSlots);

    // From the length and the first and last eight bytes: cheap to compute
    // and enough to spread the catalogue's texts.
    static std::size_t home(std::string_view text)
    {
        const std::uint64_t first = text.empty() ? 0 : LoadWord(text.data(), text.size());
        const std::uint64_t last = text.size() > 8 ? LoadWord(text.data() + text.size() - 8, 8) : 0;
        const std::uint64_t h = (first * 0x9E3779B97F4A7C15ull) ^ (last * 0xC2B2AE3D27D4EB4Full) ^ text.size();
        return static_cast<std::size_t>(h >> 40) % kSlots;
    }
    std::size_t freeSlot(std::string_view text) const
    {
        std::size_t s = home(text);
        while (slots_[s] != kNone)
            s = (s + 1) % kSlots;
        return s;
    }

    std::array<std::int16_t, kSlots> slots_;
};

const CatalogueIndex &Catalogue()
{
    static const CatalogueIndex index;
    return index;
}

}  // namespace

void MergeEnglishStrings(TEntryList &entries)
{
    // Which catalogue texts the document already has. Looking each entry up
    // in the catalogue gives the same answers as scanning the list for each
    // catalogue text, in one pass over the list.
    const CatalogueIndex &catalogue = Catalogue();
    std::vector<bool> present(kEnglishStringCount, false);
    for (const auto &e : entries) {
        const int i = catalogue.find(e.English);
        if (i != CatalogueIndex::kNone)
            present[static_cast<std::size_t>(i)] = true;
    }

    // A text the catalogue held twice would be appended once: the first
    // append takes part in the later searches.
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < kEnglishStringCount; ++i) {
        const auto first = static_cast<std::size_t>(catalogue.find(EnglishStringTable[i]));
        if (!present[first]) {
            present[first] = true;
            missing.push_back(EnglishStringTable[i]);
        }
    }
    entries.reserve(entries.size() + missing.size());
    for (std::string_view text : missing)
        entries.push_back(TTranslationEntry{std::string(text), std::string()});

    SortEntries(entries, CompareByEnglish);
}

int CompareText(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    // Eight bytes at a time; the first differing folded byte decides.
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t chunk = std::min<std::size_t>(8, n - i);
        const std::uint64_t wa = LoadWord(a.data() + i, chunk);
        const std::uint64_t wb = LoadWord(b.data() + i, chunk);
        if (wa == wb)
            continue;
        const std::uint64_t fa = FoldWord(wa);
        const std::uint64_t fb = FoldWord(wb);
        if (fa == fb)
            continue;
        const int shift = std::countr_zero(fa ^ fb) & ~7;
        return static_cast<int>((fa >> shift) & 0xFF) - static_cast<int>((fb >> shift) & 0xFF);
    }
    // Lengths fit an int: texts are at most 2147483647 bytes.
    return static_cast<int>(static_cast<std::ptrdiff_t>(a.size()) - static_cast<std::ptrdiff_t>(b.size()));
}

int CompareByEnglish(const TTranslationEntry &a, const TTranslationEntry &b)
{
    return CompareText(a.English, b.English);
}

int CompareByTranslated(const TTranslationEntry &a, const TTranslationEntry &b)
{
    return CompareText(a.Translated, b.Translated);
}

namespace {

unsigned SortThreads()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// A text's first 19 bytes, folded, then its length where it ends within
// them (19 or more stands for "longer"), as numbers that compare as the
// texts do (zeros past the end), with the entry's position: 24 bytes, the
// most memory that Open needs beyond the document. Two keys decide a
// comparison on their own unless both texts are longer than 19 bytes and
// begin alike.
constexpr std::size_t kKeyBytes = 19;
struct TextKey {
    std::uint64_t head[2];  // bytes 0 to 15, the first one highest
    std::uint32_t tail;     // bytes 16 to 18, then the length byte
    std::uint32_t entry;
};
static_assert(sizeof(TextKey) == 24);

TextKey MakeKey(std::string_view text, std::uint32_t entry)
{
    TextKey key;
    for (std::size_t w = 0; w < 2; ++w) {
        const std::size_t at = 8 * w;
        key.head[w] = text.size() <= at ? 0 : __builtin_bswap64(FoldWord(LoadWord(text.data() + at, text.size() - at)));
    }
    const std::uint64_t rest = text.size() <= 16 ? 0 : FoldWord(LoadWord(text.data() + 16, std::min<std::size_t>(text.size() - 16, 3)));
    const auto length = static_cast<std::uint32_t>(std::min(text.size(), kKeyBytes));
    key.tail = (static_cast<std::uint32_t>(__builtin_bswap32(static_cast<std::uint32_t>(rest))) & 0xFFFFFF00u) | length;
    key.entry = entry;
    return key;
}

// Puts entry order[k] at place k, one cycle of places at a time, in place:
// no second list of a million entries to allocate. A place once filled is
// marked in order itself (order[k] = k).
void Reorder(TEntryList &entries, std::uint32_t *order)
{
    for (std::uint32_t start = 0; start < entries.size(); ++start) {
        if (order[start] == start)
            continue;
        TTranslationEntry first = std::move(entries[start]);
        std::uint32_t k = start;
        while (order[k] != start) {
            const std::uint32_t from = order[k];
            entries[k] = std::move(entries[from]);
            order[k] = k;
            k = from;
        }
        entries[k] = std::move(first);
        order[k] = k;
    }
}

// The quicksort over records that stand for entries 0 to n - 1, in that
// order at the start; the entries are then put in the order the sort leaves
// the records. entry(record) is the entry a record stands for.
template <class Record, class Compare, class Entry>
void QuickSortEntries(TEntryList &entries, std::vector<Record> &records, const Compare &compare, const Entry &entry,
                      SortMethod method, unsigned threads)
{
    if (method != SortMethod::Ranked) {
        quicksort::Budget budget(quicksort::Budget::For(records.size()));
        if (quicksort::Partition(records, compare, method == SortMethod::Automatic ? &budget : nullptr, threads)) {
            // The order, 4 bytes a place, written over the front of the
            // sorted records: place k's entry is read before its 4 bytes
            // (within record k or an earlier one) are written. Reordering
            // jumps from place to place, and a compact order keeps those
            // jumps in the cache, without a second list beside the records.
            static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) >= sizeof(std::uint32_t));
            auto *order = reinterpret_cast<unsigned char *>(records.data());
            for (std::size_t k = 0; k < records.size(); ++k) {
                const std::uint32_t e = entry(records[k]);
                std::memcpy(order + sizeof e * k, &e, sizeof e);
            }
            Reorder(entries, reinterpret_cast<std::uint32_t *>(order));
            return;
        }
    }
    // The list is one that makes partitioning slow. The ranks don't depend
    // on where partitioning left the records; the ranked steps start again
    // from the order the entries are in.
    std::vector<std::uint32_t> order = quicksort::RankedQuickSort(quicksort::Ranks(records, compare, entry));
    records = std::vector<Record>();
    Reorder(entries, order.data());
}

// Sorts by one of the entries' texts. The keys give the same signs as
// CompareText on the texts, so the quicksort takes the same steps, and
// mostly without reading the texts.
void SortByText(TEntryList &entries, ByteString TTranslationEntry::*field, SortMethod method)
{
    std::vector<TextKey> keys;
    keys.reserve(entries.size());
    AdviseLargePages(keys.data(), keys.capacity() * sizeof(TextKey));
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.push_back(MakeKey(entries[i].*field, static_cast<std::uint32_t>(i)));

    auto compare = [&entries, field](const TextKey &x, const TextKey &y) -> int {
        for (std::size_t w = 0; w < 2; ++w)
            if (x.head[w] != y.head[w])
                return x.head[w] < y.head[w] ? -1 : 1;
        if (x.tail != y.tail)
            return x.tail < y.tail ? -1 : 1;
        // Alike over the first 19 bytes and of the same length byte: the
        // same text, unless both go on.
        if ((x.tail & 0xFF) < kKeyBytes || x.entry == y.entry)
            return 0;
        const std::string_view a = entries[x.entry].*field;
        const std::string_view b = entries[y.entry].*field;
        return CompareText(a.substr(kKeyBytes), b.substr(kKeyBytes));
    };
    QuickSortEntries(entries, keys, compare, [](const TextKey &key) { return key.entry; }, method, SortThreads());
}

}  // namespace

void SortEntries(TEntryList &entries, TEntryCompare compare, SortMethod method)
{
    if (entries.size() < 2)
        return;
    if (compare == CompareByEnglish) {
        SortByText(entries, &TTranslationEntry::English, method);
    } else if (compare == CompareByTranslated) {
        SortByText(entries, &TTranslationEntry::Translated, method);
    } else {
        std::vector<std::uint32_t> records(entries.size());
        std::iota(records.begin(), records.end(), 0u);
        QuickSortEntries(
            entries, records,
            [&entries, compare](std::uint32_t x, std::uint32_t y) { return compare(entries[x], entries[y]); },
            [](std::uint32_t x) { return x; }, method, 1);
    }
}

bool TranslationFileEnd::reached(std::string_view soFar)
{
    while (!reached_) {
        if (item_ == items_) {
            reached_ = true;
            break;
        }
        if (item_ == 0 || item_ == 3) {  // the version, the count
            if (soFar.size() - pos_ < 4)
                return false;
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(soFar[pos_ + i])) << (8 * i);
            pos_ += 4;
            const auto value = static_cast<std::int32_t>(v);
            if (item_ == 0 && value >= 2) {
                reached_ = true;  // refused: nothing after the version is read
                break;
            }
            if (item_ == 3)
                items_ = 4 + 2 * std::int64_t(std::max(value, 0));
            ++item_;
            continue;
        }
        // A packed string: its length, then as many bytes.
        std::size_t p = pos_;
        std::uint64_t length = 0;
        for (int i = 0;; ++i) {
            if (i == ByteReader::kMaxLengthBytes) {
                reached_ = true;  // too long a prefix: refused here
                return true;
            }
            if (p >= soFar.size())
                return false;
            const auto b = static_cast<std::uint8_t>(soFar[p++]);
            length |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0)
                break;
        }
        if (length > ByteReader::kMaxLength) {
            reached_ = true;
            break;
        }
        if (soFar.size() - p < length)
            return false;
        pos_ = p + length;
        ++item_;
    }
    return true;
}

namespace {

// How many of count pairs of packed strings from pos on lie whole in bytes.
std::size_t PairsPresent(std::string_view bytes, std::size_t pos, std::int32_t count)
{
    const std::size_t strings = 2 * static_cast<std::size_t>(count);
    std::size_t whole = 0;
    for (; whole < strings; ++whole) {
        std::uint64_t length = 0;
        for (int i = 0;; ++i) {
            if (i == ByteReader::kMaxLengthBytes || pos >= bytes.size())
                return whole / 2;
            const auto b = static_cast<std::uint8_t>(bytes[pos++]);
            length |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0)
                break;
        }
        if (length > bytes.size() - pos)
            return whole / 2;
        pos += length;
    }
    return whole / 2;
}

}  // namespace

std::variant<TranslationFile, ReadError> ParseTranslationFile(std::string_view bytes)
{
    return ParseTranslationFile(std::string(bytes));
}

std::variant<TranslationFile, ReadError> ParseTranslationFile(std::string &&bytes)
{
    auto damaged = [](const std::string &why) {
        return ReadError{ReadError::Kind::Damaged, "The file is damaged and was not opened. " + why};
    };
    if (bytes.empty())
        return damaged("The file is empty.");
    // The texts stay in the file's bytes, which the document keeps. Each is
    // moved down over its length prefix, which is read by then, and
    // followed by a 0 byte where its last byte was: the prefix is at least a
    // byte long, so nothing that is still to be read is written over.
    auto buffer = std::make_unique<std::string>(std::move(bytes));
    char *const base = buffer->data();
    ByteReader in(*buffer);
    auto readText = [&in, base](const ByteReader::What &what) -> ByteString {
        const std::size_t at = in.offset();
        const std::string_view text = in.ReadPackedString(what);
        if (text.empty())
            return {};
        std::memmove(base + at, text.data(), text.size());
        base[at + text.size()] = '\0';
        return ByteString::InBuffer(std::string_view(base + at, text.size()));
    };

    TranslationFile file;
    file.Version = in.ReadInt32({"the version number"});
    if (!in.ok())
        return damaged(in.error());
    if (file.Version >= 2)
        return ReadError{ReadError::Kind::VersionRefused, std::string(kVersionNotRecognized)};

    file.Language = in.ReadPackedString({"the language"});
    file.Author = in.ReadPackedString({"the author"});
    const std::int32_t count = in.ReadInt32({"the number of entries"});
    if (!in.ok())
        return damaged(in.error());

    // The count comes from outside: room is made for the entries whose
    // texts the bytes left really hold (their lengths are gone through
    // first), so that neither a count far beyond the file's size nor a few
    // long texts make room for entries that are not there, and a large file
    // is not copied as its list grows. The room includes the catalogue's
    // texts, which completing the document may add.
    if (count > 0) {
        file.Entries.reserve(PairsPresent(*buffer, in.offset(), count) + kEnglishStringCount);
        AdviseLargePages(file.Entries.data(), file.Entries.capacity() * sizeof(TTranslationEntry));
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (in.atEnd())
            return damaged("It announces " + std::to_string(count) + " entries but ends after " +
                           std::to_string(i) + " (at byte " + std::to_string(in.offset()) + ").");
        TTranslationEntry entry;
        entry.English = readText({"the English text", i + 1});
        entry.Translated = readText({"the translation", i + 1});
        if (!in.ok())
            return damaged(in.error());
        file.Entries.push_back(std::move(entry));
    }
    file.Entries.keep(std::move(buffer));
    return file;
}

std::string SerializeTranslationFile(std::string_view language, std::string_view author,
                                     const TEntryList &entries)
{
    std::string out;
    std::size_t size = 4 + 5 + language.size() + 5 + author.size() + 4;
    for (const auto &e : entries)
        size += 10 + e.English.size() + e.Translated.size();
    out.reserve(size);

    WriteInt32(out, 1);
    WritePackedString(out, language);
    WritePackedString(out, author);
    WriteInt32(out, static_cast<std::int32_t>(entries.size()));
    for (const auto &e : entries) {
        WritePackedString(out, e.English);
        WritePackedString(out, e.Translated);
    }
    return out;
}

bool SerializeTranslationFile(std::int32_t version, std::string_view language, std::string_view author,
                              const TEntryList &entries, const std::function<bool(std::string_view)> &put)
{
    constexpr std::size_t kPiece = 1 << 20;
    std::string out;
    out.reserve(kPiece + 64);
    auto flush = [&] {
        const bool ok = put(out);
        out.clear();
        return ok;
    };
    WriteInt32(out, version);
    WritePackedString(out, language);
    WritePackedString(out, author);
    WriteInt32(out, static_cast<std::int32_t>(entries.size()));
    for (const auto &e : entries) {
        // A long text goes out on its own rather than through the buffer.
        for (std::string_view text : {e.English.view(), e.Translated.view()}) {
            if (text.size() < kPiece) {
                WritePackedString(out, text);
            } else {
                WritePackedLength(out, text.size());
                if (!flush() || !put(text))
                    return false;
            }
            if (out.size() >= kPiece && !flush())
                return false;
        }
    }
    return out.empty() || flush();
}

}  // namespace halvorn
