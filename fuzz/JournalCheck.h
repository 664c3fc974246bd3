#pragma once

// What must hold for any bytes given to the recovery journal's reader.
// Shared by the fuzz target and by the test that replays its corpus.
//
// - A journal whose changes read (with its header, or after a header that
//   can't be read), written again from what was read (its header, then its
//   changes), reads back as the same, whole (a header alone, when no
//   change could be read, as a journal begun and never written). Splices
//   come out applied.
// - Put into a document, every entry change either goes to exactly one
//   entry or is counted as matching none; nothing else changes.

#include "Journal.h"

#include <string>
#include <string_view>

namespace halvorn {

// Empty when all holds; otherwise what went wrong.
inline std::string CheckJournal(std::string_view bytes)
{
    const JournalContents read = ReadJournal(std::string(bytes));
    if (read.problem != JournalContents::Problem::None)
        return read.changes.empty() ? std::string() : "a journal without a header gave changes";

    std::string again = JournalStart(read.header);
    std::size_t entryChanges = 0;
    for (const JournalChange &c : read.changes) {
        if (c.kind == JournalChange::Kind::Splice)
            return "a splice came out of the reader";
        AppendJournalRecord(again, c.kind, c.position, c.english, c.text);
        entryChanges += c.kind == JournalChange::Kind::Entry;
    }
    const JournalContents reread = ReadJournal(again);
    // (Nothing read, it is a header alone: begun, with nothing written.)
    const auto expected = read.changes.empty() ? JournalContents::Problem::Unused : JournalContents::Problem::None;
    if (reread.problem != expected || reread.unreadable != 0)
        return "a journal written from what was read does not read whole";
    const JournalHeader &a = read.header, &b = reread.header;
    if (a.path != b.path || a.identityKnown != b.identityKnown || a.device != b.device || a.inode != b.inode ||
        a.size != b.size || a.modifiedNs != b.modifiedNs || a.codePage != b.codePage)
        return "the header reads back otherwise";
    if (reread.changes.size() != read.changes.size())
        return "the changes read back otherwise";
    for (std::size_t i = 0; i < read.changes.size(); ++i) {
        const JournalChange &x = read.changes[i], &y = reread.changes[i];
        if (x.kind != y.kind || x.position != y.position || x.english != y.english || x.text != y.text)
            return "change " + std::to_string(i) + " reads back otherwise";
    }

    TEntryList doc{{"Add", ""}, {"Add", "x"}, {"OK", "y"}, {"", ""}, {"Zoom", "z"}};
    const TEntryList before = doc;
    const JournalRestore r = ApplyJournal(doc, read.changes);
    if (r.positions.size() + r.unmatched != entryChanges)
        return "an entry change went nowhere, or to two entries";
    for (std::size_t i = 0, next = 0; i < doc.size(); ++i) {
        const bool listed = next < r.positions.size() && r.positions[next] == i;
        next += listed;
        if (doc[i].English != before[i].English || (!listed && doc[i].Translated != before[i].Translated))
            return "entry " + std::to_string(i) + " changed without a change for it";
    }
    return {};
}

// A fuzz input: its first byte says whether the records' checksums are
// made right first (odd) or left as they are, then the journal. A mutated
// record rarely keeps a right checksum, so that without this the fuzzer
// would seldom get past it to what the records hold.
inline std::string CheckJournalInput(std::string_view input)
{
    if (input.empty())
        return {};
    std::string bytes(input.substr(1));
    for (std::size_t pos = kJournalMagic.size(); (input[0] & 1) && pos <= bytes.size() && bytes.size() - pos >= 8;) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= std::uint32_t(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
        if (length > bytes.size() - pos - 8)
            break;
        const std::uint32_t crc = Crc32(std::string_view(bytes).substr(pos + 8, length));
        for (int i = 0; i < 4; ++i)
            bytes[pos + 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        pos += 8 + length;
    }
    return CheckJournal(bytes);
}

}  // namespace halvorn
