#include "Journal.h"

#include "misc.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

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
    bool text(std::string &v)
    {
        std::uint32_t n = 0;
        if (!u32(n) || n > rest_.size())
            return false;
        v.assign(rest_.substr(0, n));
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
    if (!f.u8(type) || type != kHeaderRecord || !f.u32(version))
        return false;
    if (version != kJournalVersion)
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
    }
    return false;
}

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc)
{
    crc = ~crc;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                        std::uint32_t(p[3]) << 24);
        crc = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
              kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        crc = kCrc[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string JournalStart(const JournalHeader &header)
{
    std::string out(kJournalMagic);
    const std::size_t start = out.size();
    out.append(kRecordHead, '\0');
    out += static_cast<char>(kHeaderRecord);
    PutU32(out, kJournalVersion);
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

JournalContents ReadJournal(std::string_view bytes)
{
    JournalContents contents;
    if (bytes.substr(0, kJournalMagic.size()) != kJournalMagic) {
        contents.problem = JournalContents::Problem::NotAJournal;
        return contents;
    }
    std::size_t pos = kJournalMagic.size();
    // The next record's body, or nothing when its length or checksum is wrong.
    auto next = [&](std::string_view &body) {
        if (bytes.size() - pos < kRecordHead)
            return false;
        Fields head(bytes.substr(pos, kRecordHead));
        std::uint32_t length = 0, crc = 0;
        head.u32(length);
        head.u32(crc);
        if (length > bytes.size() - pos - kRecordHead)
            return false;
        body = bytes.substr(pos + kRecordHead, length);
        return Crc32(body) == crc;
    };
    std::string_view body;
    std::uint32_t version = 0;
    if (!next(body) || !ReadHeader(body, contents.header, version)) {
        contents.problem = JournalContents::Problem::NotAJournal;
        return contents;
    }
    if (version != kJournalVersion) {
        contents.problem = JournalContents::Problem::NewerVersion;
        return contents;
    }
    pos += kRecordHead + body.size();

    // Room for as many changes as the records' lengths lead to, so that a
    // journal of a million changes is not moved over again as it grows.
    std::size_t records = 0;
    for (std::size_t at = pos; bytes.size() - at >= kRecordHead; ++records) {
        std::uint32_t length = 0;
        Fields(bytes.substr(at, 4)).u32(length);
        if (length > bytes.size() - at - kRecordHead)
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
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].position == entries[i].position)
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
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
    result.positions.reserve(std::min(changes.size(), entries.size()));
    std::vector<bool> restored(entries.size());
    std::vector<const JournalChange *> unplaced;
    // First every change whose entry is still where it was, so that a
    // change that has to look for its entry never takes another's.
    for (const JournalChange &change : changes) {
        if (change.kind == JournalChange::Kind::Language) {
            result.language = change.text;
        } else if (change.kind == JournalChange::Kind::Author) {
            result.author = change.text;
        } else if (change.position < entries.size() && !restored[change.position] &&
                   entries[change.position].English == change.english) {
            entries[change.position].Translated = change.text;
            restored[change.position] = true;
        } else {
            unplaced.push_back(&change);
        }
    }
    if (!unplaced.empty()) {
        // The entries of each English text that a change looks for, in
        // document order, as a chain: first holds the first entry not yet
        // looked at, next[i] the entry after i with the same text.
        constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
        std::unordered_map<std::string_view, std::size_t> first;
        first.reserve(unplaced.size());
        for (const JournalChange *change : unplaced)
            first.emplace(change->english, kNone);
        std::vector<std::size_t> next(entries.size(), kNone);
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (const auto found = first.find(entries[i].English.view()); found != first.end()) {
                next[i] = found->second;
                found->second = i;
            }
        }
        for (const JournalChange *change : unplaced) {
            std::size_t &at = first.find(change->english)->second;
            while (at != kNone && restored[at])
                at = next[at];
            if (at == kNone) {
                ++result.unmatched;
                continue;
            }
            entries[at].Translated = change->text;
            restored[at] = true;
            at = next[at];
        }
    }
    for (std::size_t i = 0; i < restored.size(); ++i)
        if (restored[i])
            result.positions.push_back(i);
    return result;
}

}  // namespace halvorn
