#include "TextSearch.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace halvorn {

ByteFold IdentityFold()
{
    ByteFold fold{};
    for (std::size_t b = 0; b < fold.size(); ++b)
        fold[b] = static_cast<std::uint8_t>(b);
    return fold;
}

TextPattern::TextPattern(std::string_view word, const ByteFold &fold) : fold_(fold), border_(word.size())
{
    word_.reserve(word.size());
    for (char c : word)
        word_.push_back(static_cast<char>(fold_[static_cast<std::uint8_t>(c)]));
    // The prefix function: for each prefix, the length of its longest
    // proper prefix that is also its suffix. Linear in the word's length.
    std::size_t k = 0;
    for (std::size_t i = 1; i < word_.size(); ++i) {
        while (k > 0 && word_[i] != word_[k])
            k = border_[k - 1];
        if (word_[i] == word_[k])
            ++k;
        border_[i] = k;
    }
    avoidsZero_ = word_.find(static_cast<char>(fold_[0])) == std::string::npos;

    // The bytes that fold to the first two of the word, for the skip.
    auto equivalents = [this](std::size_t at, std::array<std::uint8_t, 4> &into) {
        std::size_t count = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            if (fold_[b] != static_cast<std::uint8_t>(word_[at]))
                continue;
            if (count == into.size())
                return false;
            into[count++] = static_cast<std::uint8_t>(b);
        }
        for (std::size_t i = count; i < into.size(); ++i)
            into[i] = into[0];
        return count > 0;
    };
    if (!word_.empty()) {
        fewFirst_ = equivalents(0, first_);
        if (word_.size() >= 2)
            fewFirst_ = fewFirst_ && equivalents(1, second_);
    }
}

const std::uint8_t *TextPattern::nextStart(const std::uint8_t *p, const std::uint8_t *lastStart) const
{
    const auto w0 = static_cast<std::uint8_t>(word_[0]);
#if defined(__SSE2__)
    // Sixteen places at a time: the bytes there, and for a longer word the
    // bytes after them, compared with every byte that folds to the word's
    // first and second.
    if (fewFirst_) {
        const bool two = word_.size() >= 2;
        const __m128i a0 = _mm_set1_epi8(static_cast<char>(first_[0])), a1 = _mm_set1_epi8(static_cast<char>(first_[1])),
                      a2 = _mm_set1_epi8(static_cast<char>(first_[2])), a3 = _mm_set1_epi8(static_cast<char>(first_[3]));
        const __m128i b0 = _mm_set1_epi8(static_cast<char>(second_[0])), b1 = _mm_set1_epi8(static_cast<char>(second_[1])),
                      b2 = _mm_set1_epi8(static_cast<char>(second_[2])), b3 = _mm_set1_epi8(static_cast<char>(second_[3]));
        auto any = [](__m128i v, __m128i x0, __m128i x1, __m128i x2, __m128i x3) {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, x0), _mm_cmpeq_epi8(v, x1)),
                                _mm_or_si128(_mm_cmpeq_epi8(v, x2), _mm_cmpeq_epi8(v, x3)));
        };
        // Places p .. p + 15 must all be starts the word has room for; the
        // bytes read then end at p + 16 at the latest, within the text.
        while (lastStart - p >= 15) {
            __m128i hits = any(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), a0, a1, a2, a3);
            if (two)
                hits = _mm_and_si128(hits, any(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)), b0, b1, b2, b3));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0)
                return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
    }
#endif
    if (word_.size() >= 2) {
        const auto w1 = static_cast<std::uint8_t>(word_[1]);
        while (p <= lastStart && (fold_[p[0]] != w0 || fold_[p[1]] != w1))
            ++p;
    } else {
        while (p <= lastStart && fold_[*p] != w0)
            ++p;
    }
    return p;
}

template <class Found>
void TextPattern::scan(const std::uint8_t *p, const std::uint8_t *end, Found found) const
{
    const std::size_t m = word_.size();
    if (static_cast<std::size_t>(end - p) < m)
        return;
    const auto *lastStart = end - m;  // the word starts here at the latest
    const auto *word = reinterpret_cast<const std::uint8_t *>(word_.data());
    // Knuth-Morris-Pratt: k bytes of the word match the bytes just read, and
    // the matching never reads a byte of the text twice; the skip reads
    // ahead of it, at most 17 bytes past where it stops.
    std::size_t k = 0;
    while (p != end) {
        if (k == 0) {
            // Nothing matched yet: skip to a place that can start the word.
            p = nextStart(p, lastStart);
            if (p > lastStart)
                return;
            ++p;
            k = 1;
        } else {
            const std::uint8_t c = fold_[*p++];
            while (k > 0 && word[k] != c)
                k = border_[k - 1];
            if (word[k] == c)
                ++k;
        }
        if (k == m) {
            if (!found(p - m))
                return;
            k = border_[m - 1];
        }
    }
}

bool TextPattern::foundIn(std::string_view text) const
{
    if (word_.empty())
        return true;
    bool any = false;
    const auto *p = reinterpret_cast<const std::uint8_t *>(text.data());
    scan(p, p + text.size(), [&any](const std::uint8_t *) {
        any = true;
        return false;
    });
    return any;
}

bool TextPattern::lastInEachRun(std::string_view bytes, std::vector<const char *> &starts, std::size_t limit) const
{
    const std::size_t m = word_.size();
    const auto *begin = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const auto *end = begin + bytes.size();
    // The last start found, not yet kept, and where its run ends.
    const std::uint8_t *last = nullptr;
    const std::uint8_t *runEnd = begin;
    bool within = true;
    auto keep = [&]() {
        if (starts.size() == limit)
            return within = false;
        starts.push_back(reinterpret_cast<const char *>(last));
        return true;
    };
    scan(begin, end, [&](const std::uint8_t *start) {
        if (start >= runEnd) {
            // A run of its own. The word holds no byte that matches 0, so
            // the run reaches past it; its end is looked for once, and each
            // byte up to it read once more.
            if (last && !keep())
                return false;
            const auto *zero = static_cast<const std::uint8_t *>(std::memchr(start + m, 0, end - (start + m)));
            runEnd = zero ? zero : end;
        }
        last = start;
        return true;
    });
    if (within && last)
        keep();
    return within;
}

namespace {

void Fetch(const ByteString &text)
{
    __builtin_prefetch(text.data());
}

// The places where a word lies in the buffers of a list, and the test of a
// text against them.
class BufferMatches {
public:
    // Reads the list's buffers; false when the word lies in more than
    // `limit` runs of them, which leaves this empty.
    bool read(const TEntryList &entries, const TextPattern &word, std::size_t limit);

    // True when the text lies in one of the buffers read.
    bool covers(const ByteString &text) const
    {
        const std::uintptr_t p = text.bufferAddress();
        if (buffers_.size() == 1)  // without a branch, for the usual document
            return p - reinterpret_cast<std::uintptr_t>(buffers_[0].data()) < buffers_[0].size();
        if (p == 0)
            return false;
        auto it = std::upper_bound(buffers_.begin(), buffers_.end(), p, [](std::uintptr_t q, std::string_view b) {
            return q < reinterpret_cast<std::uintptr_t>(b.data());
        });
        return it != buffers_.begin() && p - reinterpret_cast<std::uintptr_t>((it - 1)->data()) < (it - 1)->size();
    }
    // True when the text is empty, or lies in the one buffer read and the
    // word lies nowhere in that buffer: the usual text, told by one
    // comparison and no branch, as the texts of either kind come in no
    // order a branch could foresee.
    bool quiet(const ByteString &text) const
    {
        // 0 for an empty text, 1 + the offset for one in the buffer; any
        // other text is further off than the end of the buffer.
        const std::uintptr_t at =
            (text.bufferAddress() - quietBase_ + 1) & (std::uintptr_t(0) - std::uintptr_t(!text.empty()));
        return at < quietEnd_;
    }
    // For a text that the buffers cover: true when it holds the word.
    bool holds(const ByteString &text, std::size_t m) const
    {
        const std::size_t size = text.size();
        if (size < m)
            return false;
        const char *p = text.data();
        auto it = std::lower_bound(starts_.begin(), starts_.end(), p);
        return it != starts_.end() && *it <= p + (size - m);
    }

private:
    std::vector<std::string_view> buffers_;  // by address
    std::vector<const char *> starts_;        // in order
    // quiet(): the buffer's address, and 1 + its size, or 1 when texts in
    // it must be asked.
    std::uintptr_t quietBase_ = 0, quietEnd_ = 1;
};

bool BufferMatches::read(const TEntryList &entries, const TextPattern &word, std::size_t limit)
{
    for (std::size_t i = 0; i < entries.bufferCount(); ++i)
        if (!entries.buffer(i).empty())
            buffers_.push_back(entries.buffer(i));
    std::sort(buffers_.begin(), buffers_.end(), [](std::string_view a, std::string_view b) {
        return reinterpret_cast<std::uintptr_t>(a.data()) < reinterpret_cast<std::uintptr_t>(b.data());
    });
    // One thread: the pass runs at the speed of memory, and a second
    // thread, which a busy machine may start late, gained nothing in the
    // measurements.
    for (std::string_view b : buffers_) {
        if (!word.lastInEachRun(b, starts_, limit)) {
            starts_.clear();
            buffers_.clear();
            return false;
        }
    }
    if (buffers_.size() == 1 && starts_.empty()) {
        quietBase_ = reinterpret_cast<std::uintptr_t>(buffers_[0].data());
        quietEnd_ = buffers_[0].size() + 1;
    }
    return true;
}

// Searches the steps from `first` on with `holds`, a test of one text, in
// the columns given; `fetch` asks for a text to be brought into the cache.
// `quiet` tells, without reading it, that a text does not hold the word: an
// entry whose texts are all quiet is passed over at once.
template <class Quiet, class Holds, class Bring>
std::optional<std::size_t> SearchColumnsFrom(const TEntryList &entries, std::size_t from, bool forward,
                                             std::size_t first, SearchColumns columns, const Quiet &quiet,
                                             const Holds &holds, const Bring &fetch)
{
    switch (columns) {
    case SearchColumns::English:
        return detail::SearchFrom(
            entries, from, forward, first,
            [&](const TTranslationEntry &e) { return !quiet(e.English) && holds(e.English); },
            [&fetch](const TTranslationEntry &e) { fetch(e.English); });
    case SearchColumns::Translated:
        return detail::SearchFrom(
            entries, from, forward, first,
            [&](const TTranslationEntry &e) { return !quiet(e.Translated) && holds(e.Translated); },
            [&fetch](const TTranslationEntry &e) { fetch(e.Translated); });
    case SearchColumns::Both:
        break;
    }
    return detail::SearchFrom(
        entries, from, forward, first,
        [&](const TTranslationEntry &e) {
            // One branch for the usual entry, whose texts need no reading.
            if (quiet(e.English) & quiet(e.Translated))
                return false;
            return holds(e.English) || holds(e.Translated);
        },
        [&fetch](const TTranslationEntry &e) {
            fetch(e.English);
            fetch(e.Translated);
        });
}

}  // namespace

std::optional<std::size_t> FindText(const TEntryList &entries, std::size_t from, SearchDirection direction,
                                    const TextPattern &word, SearchColumns columns)
{
    const std::size_t n = entries.size();
    if (n == 0)
        return std::nullopt;
    if (from >= n)
        from = n - 1;
    const bool forward = direction == SearchDirection::Forward;
    auto foundIn = [&word](const ByteString &text) { return word.foundIn(text); };
    const bool scanBuffers = n > kStepsBeforeScan && entries.bufferCount() > 0 && word.size() > 0 && word.avoidsZero();
    auto never = [](const ByteString &) { return false; };
    if (!scanBuffers)
        return SearchColumnsFrom(entries, from, forward, 0, columns, never, foundIn, Fetch);

    // The entries nearest first, text by text: often the word is soon found,
    // and reading the buffers whole would cost more.
    const auto near = detail::SearchSteps(
        entries, from, forward, 0, kStepsBeforeScan,
        [&](const TTranslationEntry &e) {
            return (columns != SearchColumns::Translated && word.foundIn(e.English)) ||
                   (columns != SearchColumns::English && word.foundIn(e.Translated));
        },
        [columns](const TTranslationEntry &e) {
            if (columns != SearchColumns::Translated)
                Fetch(e.English);
            if (columns != SearchColumns::English)
                Fetch(e.Translated);
        },
        nullptr);
    if (near)
        return near;

    // A word found in more runs than there are entries is found nearly
    // everywhere; the places would take more memory than they save time.
    BufferMatches matches;
    if (!matches.read(entries, word, n))
        return SearchColumnsFrom(entries, from, forward, kStepsBeforeScan, columns, never, foundIn, Fetch);
    // Texts of their own are not fetched ahead here: they are few in a
    // document read from a file, and where many were made one after the
    // other, they lie in order and the fetching only cost time.
    const std::size_t m = word.size();
    return SearchColumnsFrom(
        entries, from, forward, kStepsBeforeScan, columns,
        [&matches](const ByteString &text) { return matches.quiet(text); },
        [&](const ByteString &text) {
            if (text.empty())
                return false;
            if (matches.covers(text))
                return matches.holds(text, m);
            return word.foundIn(text);
        },
        [](const ByteString &) {});
}

bool IsUntranslated(const TTranslationEntry &entry)
{
    return entry.Translated.empty() && !entry.English.empty();
}

std::optional<std::size_t> FindUntranslated(const TEntryList &entries, std::size_t from,
                                            SearchDirection direction)
{
    return FindEntry(entries, from, direction, IsUntranslated);
}

}  // namespace halvorn
