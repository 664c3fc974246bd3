#include "TranslationDocument.h"

#include "EnglishStrings.h"
#include "misc.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

namespace halvorn {

void ClearEntries(TEntryList &entries)
{
    TEntryList().swap(entries);
}

bool HasEnglish(const TEntryList &entries, std::string_view text)
{
    return std::any_of(entries.begin(), entries.end(),
                       [text](const TTranslationEntry &e) { return e.English == text; });
}

void MergeEnglishStrings(TEntryList &entries)
{
    // A set of the English texts present gives the same answers as scanning
    // the list for each catalogue text, without the quadratic cost.
    std::unordered_set<std::string_view> present;
    present.reserve(entries.size() + kEnglishStringCount);
    for (const auto &e : entries)
        present.insert(e.English);

    std::vector<std::string_view> missing;
    for (std::string_view text : EnglishStringTable)
        if (present.insert(text).second)
            missing.push_back(text);
    for (std::string_view text : missing)
        entries.push_back(TTranslationEntry{std::string(text), std::string()});

    SortEntries(entries, CompareByEnglish);
}

int CompareText(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca - cb;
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

// The quicksort works on positions of entries so that the pivot is an entry,
// not a place: it stays the same entry while swaps move it around.
void QuickSort(const TEntryList &entries, std::vector<std::uint32_t> &order, std::ptrdiff_t L,
               std::ptrdiff_t R, TEntryCompare compare)
{
    // Each pass splits [L, R] into two disjoint ranges [L, J] and [I, R] that
    // are sorted independently, so the order in which they are done does not
    // change the result. Recursing into the smaller and looping on the larger
    // keeps the stack at O(log n).
    while (L < R) {
        std::ptrdiff_t I = L;
        std::ptrdiff_t J = R;
        const TTranslationEntry &P = entries[order[static_cast<std::size_t>((L + R) / 2)]];
        do {
            while (compare(entries[order[I]], P) < 0)
                ++I;
            while (compare(entries[order[J]], P) > 0)
                --J;
            if (I <= J) {
                std::swap(order[I], order[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (J - L < R - I) {
            if (L < J)
                QuickSort(entries, order, L, J, compare);
            L = I;
        } else {
            if (I < R)
                QuickSort(entries, order, I, R, compare);
            R = J;
        }
    }
}

}  // namespace

void SortEntries(TEntryList &entries, TEntryCompare compare)
{
    if (entries.size() < 2)
        return;
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    QuickSort(entries, order, 0, static_cast<std::ptrdiff_t>(entries.size()) - 1, compare);

    TEntryList sorted;
    sorted.reserve(entries.size());
    for (std::uint32_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries.swap(sorted);
}

std::variant<TranslationFile, ReadError> ParseTranslationFile(std::string_view bytes)
{
    auto damaged = [](const std::string &why) {
        return ReadError{ReadError::Kind::Damaged, "The file is damaged and was not opened. " + why};
    };
    if (bytes.empty())
        return damaged("The file is empty.");
    ByteReader in(bytes);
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

    // The count comes from outside: entries are added as they are read, so a
    // count far beyond the file's size allocates nothing.
    for (std::int32_t i = 0; i < count; ++i) {
        if (in.atEnd())
            return damaged("It announces " + std::to_string(count) + " entries but ends after " +
                           std::to_string(i) + " (at byte " + std::to_string(in.offset()) + ").");
        TTranslationEntry entry;
        entry.English = in.ReadPackedString({"the English text", i + 1});
        entry.Translated = in.ReadPackedString({"the translation", i + 1});
        if (!in.ok())
            return damaged(in.error());
        file.Entries.push_back(std::move(entry));
    }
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

}  // namespace halvorn
