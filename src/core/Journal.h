#pragma once

// The recovery journal's format: what a window writes down of its unsaved
// changes, so that a later start can put them back after the editor died.
//
// A journal is the magic, then records. Each record is its length (4 bytes),
// a CRC-32 of its body (4 bytes) and the body: a type byte and the payload.
// Numbers are little-endian; a text is its length (4 bytes) and its bytes.
// The first record is the header: the format version, the document's path
// (empty for a translation never saved), the identity of the file as last
// opened or saved, and the code page. Later records each hold one change:
// an entry's translation (with the entry's position in the document and its
// English text, to find it again), the language or the author; or a splice
// of an entry's translation (where, how many bytes removed, what inserted),
// which changes the text its position's latest record gave, so that a key
// typed into a long text adds a few bytes, not the whole text again. Later
// records win over earlier ones. A record whose length runs past the end or
// whose checksum is wrong ends what is read: a torn or damaged tail is
// dropped, never applied. A header that can't be read takes nothing else
// with it: the changes after it are still found (the file it was of is then
// unknown).

#include "TranslationDocument.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

inline constexpr std::string_view kJournalMagic{"HVRNJRNL", 8};
// Version 2 added splices; a version 1 journal reads as it always did.
inline constexpr std::uint32_t kJournalVersion = 2;

struct JournalHeader {
    std::string path;  // empty: a new translation
    bool identityKnown = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::string codePage;

    friend bool operator==(const JournalHeader &, const JournalHeader &) = default;
};

// One change, as it was written down.
struct JournalChange {
    enum class Kind : std::uint8_t { Entry = 2, Language = 3, Author = 4, Splice = 5 };
    Kind kind = Kind::Entry;
    std::uint64_t position = 0;  // entries and splices: the index in the document's order
    // The texts lie in the journal they were read from (JournalContents::bytes),
    // or wherever the one who made the change keeps them.
    std::string_view english;  // entries only
    std::string_view text;     // the translation, the language or the author; a splice's insertion
    // Splices only: where in the text, and how many bytes from there are
    // replaced by the insertion.
    std::uint64_t at = 0;
    std::uint64_t removed = 0;
};

// The magic and the header record (of another version only for tests).
std::string JournalStart(const JournalHeader &header, std::uint32_t version = kJournalVersion);
// A change's record, appended to out.
void AppendJournalRecord(std::string &out, JournalChange::Kind kind, std::uint64_t position,
                         std::string_view english, std::string_view text);
// A splice's record, appended to out.
void AppendJournalSplice(std::string &out, std::uint64_t position, std::uint64_t at, std::uint64_t removed,
                         std::string_view inserted);
// How many bytes AppendJournalRecord adds for texts of these lengths.
std::size_t JournalRecordSize(JournalChange::Kind kind, std::size_t englishSize, std::size_t textSize);

// How before became after, as one splice: the bytes they share at the start
// and at the end stay, the rest is replaced. Linear in the shorter text, at
// the speed of memcmp.
struct TextSplice {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::string_view inserted;  // within after
};
TextSplice SpliceBetween(std::string_view before, std::string_view after);

struct JournalContents {
    // NotAJournal: no change record in it can be found (Unused when nothing
    // but a journal's beginning is there, as a file begun and never
    // written, or emptied once its changes were saved, is).
    // NewerVersion: written by a later editor, for it to read.
    enum class Problem { None, Unused, NotAJournal, NewerVersion };
    Problem problem = Problem::None;
    // The header could not be read: header is empty (the file the changes
    // were of is unknown, their code page taken for the system's), and the
    // changes are those found after it.
    bool headerDamaged = false;
    JournalHeader header;
    // The journal as read, which the changes' texts lie in; shared, so that
    // a copy of the contents reads the same texts.
    std::shared_ptr<const std::string> bytes;
    // The texts that splices made, which changes' texts may lie in too.
    std::shared_ptr<const std::deque<std::string>> made;
    // The changes that could be read, each kind's latest only: one per
    // entry position (in position order), then the language, the author.
    std::vector<JournalChange> changes;
    // The records from the first damaged one to the end (0 when the file is
    // whole); a tail whose length can't be followed counts as one. Splices
    // that don't fit the text they change count too.
    std::size_t unreadable = 0;
};

// Reads a journal, which the contents keep; linear in its size, whatever
// the bytes (n log n in the number of splices).
JournalContents ReadJournal(std::string bytes);
// Reads only the header at the start of bytes: problem is None (or
// NewerVersion) when it can be read, else headerDamaged is set. No changes.
JournalContents ReadJournalHeader(std::string bytes);

// A journal's first bytes: the magic and its header record's length and
// checksum. From them, JournalHeaderBytes gives how many bytes from the
// start hold the magic and the header, so that the header can be read
// (with ReadJournal) before the rest; 0 when lead is too short.
inline constexpr std::size_t kJournalLead = kJournalMagic.size() + 8;
std::size_t JournalHeaderBytes(std::string_view lead);

// Puts the entries' changes into the document: each at its position when
// the English text there is the one recorded, otherwise at the first entry
// with that English text that no change has gone to yet. The translations
// are copied into one buffer that the list keeps, not a block each. The
// language and the author are returned through theirs when recorded.
// Returns the positions changed, in the document, ascending; unmatched
// counts the entry changes that found no entry, elsewhere those that went
// to another position than their own.
struct JournalRestore {
    std::vector<std::size_t> positions;
    std::optional<std::string> language;
    std::optional<std::string> author;
    std::size_t unmatched = 0;
    std::size_t elsewhere = 0;
};
JournalRestore ApplyJournal(TEntryList &entries, const std::vector<JournalChange> &changes);

// CRC-32 (the polynomial of zlib and PNG).
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace halvorn
