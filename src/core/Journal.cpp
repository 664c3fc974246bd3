#include "Journal.h"

#include "misc.h"
#include "TextHash.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ext/rope>
#include <limits>
#include <unordered_map>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define HALVORN_CRC_FOLDING 1
#endif

namespace halvorn {

namespace {

enum : std::uint8_t { kHeaderRecord = 1 };

// Length and checksum before each record's body.
constexpr std::size_t kRecordHead = 8;

// Eight tables, for eight bytes a step: a long translation is checked at
// the speed of memory rather than a byte at a time.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables()
{
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

// The register of the CRC (crc, not inverted) after bytes, eight at a time
// through the tables.
std::uint32_t CrcByTables(std::uint32_t crc, const unsigned char *p, std::size_t n)
{
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                        std::uint32_t(p[3]) << 24);
        crc = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
              kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        crc = kCrc[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

#ifdef HALVORN_CRC_FOLDING
// The same with carry-less multiplication, 64 bytes a step: four 128-bit
// lanes are folded forward by 512 bits, then into one, then reduced to 32
// bits (Barrett). A journal of tens of megabytes is checked several times
// faster than through the tables. n is a multiple of 16, at least 64.
// The constants are x^k mod P(x), bit-reflected, for the k each fold needs.
#define HALVORN_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))
HALVORN_FOLDING_TARGET inline __m128i Load16(const unsigned char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}
// x times the two constants of k, added to next.
HALVORN_FOLDING_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

HALVORN_FOLDING_TARGET std::uint32_t CrcByFolding(std::uint32_t crc, const unsigned char *p, std::size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load16(p + 16), x3 = Load16(p + 32), x4 = Load16(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x1 = Fold(x1, k1k2, Load16(p));
        x2 = Fold(x2, k1k2, Load16(p + 16));
        x3 = Fold(x3, k1k2, Load16(p + 32));
        x4 = Fold(x4, k1k2, Load16(p + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16)
        x1 = Fold(x1, k3k4, Load16(p));

    // 128 bits to 64, then to 32.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5k0, 0x00), x2r);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool CanFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

void PutU32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutU64(std::string &out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutText(std::string &out, std::string_view text)
{
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Seals the body that starts at out[start + kRecordHead]: its length and
// checksum go into the room left before it.
void Seal(std::string &out, std::size_t start)
{
    const std::string_view body = std::string_view(out).substr(start + kRecordHead);
    std::string head;
    PutU32(head, static_cast<std::uint32_t>(body.size()));
    PutU32(head, Crc32(body));
    out.replace(start, kRecordHead, head);
}

// Reads a record body's fields, refusing to run past its end.
class Fields {
public:
    explicit Fields(std::string_view body) : rest_(body) {}
    bool u8(std::uint8_t &v)
    {
        if (rest_.empty())
            return false;
        v = static_cast<std::uint8_t>(rest_[0]);
        rest_.remove_prefix(1);
        return true;
    }
    bool u32(std::uint32_t &v)
    {
        std::uint64_t w = 0;
        if (!bytes(4, w))
            return false;
        v = static_cast<std::uint32_t>(w);
        return true;
    }
    bool u64(std::uint64_t &v) { return bytes(8, v); }
    template <class Text>
    bool text(Text &v)
    {
        std::uint32_t n = 0;
        if (!u32(n) || n > rest_.size())
            return false;
        v = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return true;
    }
    bool done() const { return rest_.empty(); }

private:
    bool bytes(std::size_t n, std::uint64_t &v)
    {
        if (rest_.size() < n)
            return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(rest_[i])) << (8 * i);
        rest_.remove_prefix(n);
        return true;
    }
    std::string_view rest_;
};

bool ReadHeader(std::string_view body, JournalHeader &header, std::uint32_t &version)
{
    Fields f(body);
    std::uint8_t type = 0, known = 0;
    std::uint64_t size = 0, modified = 0;
    if (!f.u8(type) || type != kHeaderRecord || !f.u32(version) || version == 0)
        return false;
    if (version > kJournalVersion)
        return true;  // the caller tells a newer version by its number
    if (!f.text(header.path) || !f.u8(known) || !f.u64(header.device) || !f.u64(header.inode) || !f.u64(size) ||
        !f.u64(modified) || !f.text(header.codePage) || !f.done() || known > 1)
        return false;
    header.identityKnown = known == 1;
    header.size = static_cast<std::int64_t>(size);
    header.modifiedNs = static_cast<std::int64_t>(modified);
    return true;
}

bool ReadChange(std::string_view body, JournalChange &change)
{
    Fields f(body);
    std::uint8_t type = 0;
    if (!f.u8(type))
        return false;
    change.kind = static_cast<JournalChange::Kind>(type);
    switch (change.kind) {
    case JournalChange::Kind::Entry:
        return f.u64(change.position) && f.text(change.english) && f.text(change.text) && f.done();
    case JournalChange::Kind::Language:
    case JournalChange::Kind::Author:
        return f.text(change.text) && f.done();
    case JournalChange::Kind::Splice:
        return f.u64(change.position) && f.u64(change.at) && f.u64(change.removed) && f.text(change.text) &&
               f.done();
    }
    return false;
}

// The record whose head starts at pos: its body, when its length stays
// within bytes and its checksum is right.
bool RecordAt(std::string_view bytes, std::size_t pos, std::string_view &body)
{
    if (pos > bytes.size() || bytes.size() - pos < kRecordHead)
        return false;
    Fields head(bytes.substr(pos, kRecordHead));
    std::uint32_t length = 0, crc = 0;
    head.u32(length);
    head.u32(crc);
    if (length > bytes.size() - pos - kRecordHead)
        return false;
    body = bytes.substr(pos + kRecordHead, length);
    return Crc32(body) == crc;
}

// Where the changes begin in a journal whose header can't be read: the
// first place from where on that holds a whole change record. Each place is
// tried by the record's shape first (its length, type and the lengths of
// its texts), and only a record of the right shape is checksummed, within a
// budget of the file's size twice over: bytes crafted to look like records
// everywhere are still gone through in linear time.
std::size_t FindFirstChange(std::string_view bytes, std::size_t from)
{
    std::size_t budget = 2 * bytes.size() + 4096;
    for (std::size_t pos = from; pos < bytes.size() && bytes.size() - pos >= kRecordHead; ++pos) {
        std::uint32_t length = 0;
        Fields(bytes.substr(pos, 4)).u32(length);
        JournalChange change;
        if (length > bytes.size() - pos - kRecordHead ||
            !ReadChange(bytes.substr(pos + kRecordHead, length), change))
            continue;
        if (length > budget)
            break;
        budget -= length;
        std::string_view body;
        if (RecordAt(bytes, pos, body))
            return pos;
    }
    return std::string_view::npos;
}

// Reads the start of a journal: its header, and where its changes begin
// (pos). False when no change is to be read after it; problem says why.
bool ReadStart(std::string_view bytes, JournalContents &contents, std::size_t &pos, bool headerOnly)
{
    if (bytes.empty()) {
        contents.problem = JournalContents::Problem::Unused;
        return false;
    }
    pos = kJournalMagic.size();
    std::string_view body;
    std::uint32_t version = 0;
    // (A header whose checksum holds is read even under a damaged magic.)
    if (RecordAt(bytes, pos, body) && ReadHeader(body, contents.header, version)) {
        if (version > kJournalVersion) {
            contents.problem = JournalContents::Problem::NewerVersion;
            return false;
        }
        pos += kRecordHead + body.size();
        if (headerOnly)
            return true;
        if (pos == bytes.size()) {
            contents.problem = JournalContents::Problem::Unused;  // begun, no change written
            return false;
        }
        return true;
    }
    contents.header = {};
    contents.headerDamaged = true;
    if (headerOnly)
        return false;
    pos = FindFirstChange(bytes, 0);
    if (pos != std::string_view::npos)
        return true;
    // No change anywhere. A file that ends within the header its start
    // announces was begun and never written; anything else is kept.
    const std::size_t headerEnd = JournalHeaderBytes(bytes);
    const bool begun = bytes.size() <= kJournalLead ||
                       (bytes.substr(0, kJournalMagic.size()) == kJournalMagic && bytes.size() < headerEnd);
    contents.problem = begun ? JournalContents::Problem::Unused : JournalContents::Problem::NotAJournal;
    return false;
}

// The first byte at which a and b differ, of their first n.
std::size_t CommonPrefix(const char *a, const char *b, std::size_t n)
{
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    while (n - i >= kBlock && std::memcmp(a + i, b + i, kBlock) == 0)
        i += kBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// How many of the last n bytes before a and before b are the same.
std::size_t CommonSuffix(const char *aEnd, const char *bEnd, std::size_t n)
{
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    while (n - i >= kBlock && std::memcmp(aEnd - i - kBlock, bEnd - i - kBlock, kBlock) == 0)
        i += kBlock;
    while (i < n && aEnd[-1 - std::ptrdiff_t(i)] == bEnd[-1 - std::ptrdiff_t(i)])
        ++i;
    return i;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc)
{
    crc = ~crc;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t n = bytes.size();
#ifdef HALVORN_CRC_FOLDING
    if (n >= 64 && CanFold()) {
        const std::size_t folded = n & ~std::size_t(15);
        crc = CrcByFolding(crc, p, folded);
        p += folded;
        n -= folded;
    }
#endif
    return ~CrcByTables(crc, p, n);
}

std::string JournalStart(const JournalHeader &header, std::uint32_t version)
{
    std::string out(kJournalMagic);
    const std::size_t start = out.size();
    out.append(kRecordHead, '\0');
    out += static_cast<char>(kHeaderRecord);
    PutU32(out, version);
    PutText(out, header.path);
    out += static_cast<char>(header.identityKnown ? 1 : 0);
    PutU64(out, header.device);
    PutU64(out, header.inode);
    PutU64(out, static_cast<std::uint64_t>(header.size));
    PutU64(out, static_cast<std::uint64_t>(header.modifiedNs));
    PutText(out, header.codePage);
    Seal(out, start);
    return out;
}

std::size_t JournalRecordSize(JournalChange::Kind kind, std::size_t englishSize, std::size_t textSize)
{
    const std::size_t body = 1 + 4 + textSize;
    return kRecordHead + body + (kind == JournalChange::Kind::Entry ? 8 + 4 + englishSize : 0);
}

void AppendJournalRecord(std::string &out, JournalChange::Kind kind, std::uint64_t position,
                         std::string_view english, std::string_view text)
{
    const std::size_t start = out.size();
    out.reserve(start + JournalRecordSize(kind, english.size(), text.size()));
    out.append(kRecordHead, '\0');
    out += static_cast<char>(kind);
    if (kind == JournalChange::Kind::Entry) {
        PutU64(out, position);
        PutText(out, english);
    }
    PutText(out, text);
    Seal(out, start);
}

void AppendJournalSplice(std::string &out, std::uint64_t position, std::uint64_t at, std::uint64_t removed,
                         std::string_view inserted)
{
    const std::size_t start = out.size();
    out.reserve(start + kRecordHead + 1 + 3 * 8 + 4 + inserted.size());
    out.append(kRecordHead, '\0');
    out += static_cast<char>(JournalChange::Kind::Splice);
    PutU64(out, position);
    PutU64(out, at);
    PutU64(out, removed);
    PutText(out, inserted);
    Seal(out, start);
}

TextSplice SpliceBetween(std::string_view before, std::string_view after)
{
    const std::size_t shorter = std::min(before.size(), after.size());
    const std::size_t head = CommonPrefix(before.data(), after.data(), shorter);
    const std::size_t tail =
        CommonSuffix(before.data() + before.size(), after.data() + after.size(), shorter - head);
    return {head, before.size() - head - tail, after.substr(head, after.size() - head - tail)};
}

std::size_t JournalHeaderBytes(std::string_view lead)
{
    static_assert(kJournalLead == kJournalMagic.size() + kRecordHead);
    if (lead.size() < kJournalLead)
        return 0;
    std::uint32_t length = 0;
    Fields(lead.substr(kJournalMagic.size(), 4)).u32(length);
    return kJournalLead + length;
}

JournalContents ReadJournalHeader(std::string read)
{
    JournalContents contents;
    contents.bytes = std::make_shared<const std::string>(std::move(read));
    std::size_t pos = 0;
    ReadStart(*contents.bytes, contents, pos, true);
    return contents;
}

JournalContents ReadJournal(std::string read)
{
    JournalContents contents;
    contents.bytes = std::make_shared<const std::string>(std::move(read));
    const std::string_view bytes = *contents.bytes;
    std::size_t pos = 0;
    if (!ReadStart(bytes, contents, pos, false))
        return contents;
    std::string_view body;
    // The next record's body, or nothing when its length or checksum is wrong.
    auto next = [&](std::string_view &found) { return RecordAt(bytes, pos, found); };

    // Room for as many changes as the records' lengths lead to, so that a
    // journal of a million changes is not moved over again as it grows.
    std::size_t records = 0;
    for (std::size_t at = pos; bytes.size() - at >= kRecordHead; ++records) {
        std::uint32_t length = 0;
        Fields(bytes.substr(at, 4)).u32(length);
        // No change has an empty body: a run of 0 bytes (a hole in the
        // file) is no list of records to make room for.
        if (length == 0 || length > bytes.size() - at - kRecordHead)
            break;
        at += kRecordHead + length;
    }
    std::vector<JournalChange> entries;
    entries.reserve(records);
    AdviseLargePages(entries.data(), entries.capacity() * sizeof(JournalChange));
    std::optional<JournalChange> language, author;
    while (pos < bytes.size()) {
        JournalChange change;
        if (!next(body) || !ReadChange(body, change))
            break;
        pos += kRecordHead + body.size();
        if (change.kind == JournalChange::Kind::Language)
            language = std::move(change);
        else if (change.kind == JournalChange::Kind::Author)
            author = std::move(change);
        else
            entries.push_back(std::move(change));
    }
    // From a damaged record on, the records are counted by their lengths
    // as far as those can be followed.
    while (pos < bytes.size()) {
        ++contents.unreadable;
        std::uint32_t length = 0;
        if (bytes.size() - pos < kRecordHead)
            break;
        Fields head(bytes.substr(pos, 4));
        head.u32(length);
        if (length > bytes.size() - pos - kRecordHead)
            break;
        pos += kRecordHead + length;
    }

    // The latest change of each position. A journal written whole is in
    // position order, so only the records appended after that are sorted;
    // the sort and the merge are stable, which keeps each position's
    // changes in the order written.
    const auto byPosition = [](const JournalChange &a, const JournalChange &b) { return a.position < b.position; };
    const auto appended = std::is_sorted_until(entries.begin(), entries.end(), byPosition);
    std::stable_sort(appended, entries.end(), byPosition);
    std::inplace_merge(entries.begin(), appended, entries.end(), byPosition);
    // Each position's text: its latest whole record's, changed by the
    // splices written after it (in a rope, so that each splice costs the
    // logarithm of the text's length, not its length).
    auto made = std::make_shared<std::deque<std::string>>();
    std::size_t kept = 0;
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t end = first + 1;
        while (end < entries.size() && entries[end].position == entries[first].position)
            ++end;
        std::size_t whole = end;
        for (std::size_t i = end; i-- > first;) {
            if (entries[i].kind == JournalChange::Kind::Entry) {
                whole = i;
                break;
            }
        }
        if (whole == end) {
            contents.unreadable += end - first;  // splices of a text never written
            first = end;
            continue;
        }
        JournalChange change = entries[whole];
        if (whole + 1 < end) {
            __gnu_cxx::crope text(change.text.data(), change.text.size());
            for (std::size_t i = whole + 1; i < end; ++i) {
                const JournalChange &splice = entries[i];
                if (splice.at > text.size() || splice.removed > text.size() - splice.at) {
                    contents.unreadable += end - i;
                    break;
                }
                text.replace(splice.at, splice.removed, __gnu_cxx::crope(splice.text.data(), splice.text.size()));
            }
            std::string &flat = made->emplace_back(text.size(), '\0');
            text.copy(0, text.size(), flat.data());
            change.text = flat;
        }
        entries[kept++] = change;
        first = end;
    }
    entries.resize(kept);
    contents.made = std::move(made);
    contents.changes = std::move(entries);
    if (language)
        contents.changes.push_back(std::move(*language));
    if (author)
        contents.changes.push_back(std::move(*author));
    return contents;
}

JournalRestore ApplyJournal(TEntryList &entries, const std::vector<JournalChange> &changes)
{
    JournalRestore result;
    // Where each entry change goes (npos: nowhere), found first, so that the
    // translations can then be copied into one buffer of the right size.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> target(changes.size(), kNone);
    std::vector<bool> restored(entries.size());
    std::vector<std::size_t> unplaced;
    // First every change whose entry is still where it was, so that a
    // change that has to look for its entry never takes another's.
    // The entries' English texts lie wherever the file had them, in another
    // order than the entries' once these are sorted: each is asked for from
    // memory a few changes before it is compared.
    constexpr std::size_t kAhead = 16;
    for (std::size_t c = 0; c < changes.size(); ++c) {
        if (c + kAhead < changes.size() && changes[c + kAhead].position < entries.size())
            __builtin_prefetch(entries[changes[c + kAhead].position].English.data());
        const JournalChange &change = changes[c];
        if (change.kind == JournalChange::Kind::Language) {
            result.language = std::string(change.text);
        } else if (change.kind == JournalChange::Kind::Author) {
            result.author = std::string(change.text);
        } else if (change.position < entries.size() && !restored[change.position] &&
                   entries[change.position].English == change.english) {
            target[c] = change.position;
            restored[change.position] = true;
        } else {
            unplaced.push_back(c);
        }
    }
    if (!unplaced.empty()) {
        // The entries of each English text that a change looks for, in
        // document order, as a chain: first holds the first entry not yet
        // looked at, next[i] the entry after i with the same text.
        std::unordered_map<std::string_view, std::size_t, TextHash> first;
        first.reserve(unplaced.size());
        for (const std::size_t c : unplaced)
            first.emplace(changes[c].english, kNone);
        std::vector<std::size_t> next(entries.size(), kNone);
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (const auto found = first.find(entries[i].English.view()); found != first.end()) {
                next[i] = found->second;
                found->second = i;
            }
        }
        for (const std::size_t c : unplaced) {
            std::size_t &at = first.find(changes[c].english)->second;
            while (at != kNone && restored[at])
                at = next[at];
            if (at == kNone) {
                ++result.unmatched;
                continue;
            }
            target[c] = at;
            ++result.elsewhere;
            restored[at] = true;
            at = next[at];
        }
    }

    // The translations, each followed by its 0 byte, in one buffer that
    // the list keeps; it is complete before it is kept, and never grows.
    std::size_t size = 0;
    for (std::size_t c = 0; c < changes.size(); ++c)
        if (target[c] != kNone)
            size += changes[c].text.size() + 1;
    auto buffer = std::make_unique<std::string>();
    buffer->reserve(size);
    AdviseLargePages(buffer->data(), buffer->capacity());
    for (std::size_t c = 0; c < changes.size(); ++c) {
        if (target[c] == kNone)
            continue;
        const std::size_t at = buffer->size();
        buffer->append(changes[c].text);
        buffer->push_back('\0');
        const std::string_view text = std::string_view(*buffer).substr(at, changes[c].text.size());
        entries[target[c]].Translated = ByteString::InBuffer(text);
    }
    if (!buffer->empty())
        entries.keep(std::move(buffer));

    result.positions.reserve(std::min(changes.size(), entries.size()));
    for (std::size_t i = 0; i < restored.size(); ++i)
        if (restored[i])
            result.positions.push_back(i);
    return result;
}

}  // namespace halvorn
