// The recovery journal: what is written reads back, a journal cut short or
// damaged anywhere gives back only the changes before the damage, and the
// changes find their entries again in a document read anew.

#include "Journal.h"

#include <QtTest>

#include <deque>
#include <map>
#include <random>

using namespace halvorn;

namespace {

using Kind = JournalChange::Kind;

JournalHeader SomeHeader()
{
    JournalHeader h;
    h.path = "/home/ann/de.qrx";
    h.identityKnown = true;
    h.device = 0x801;
    h.inode = 123456789012ull;
    h.size = 4096;
    h.modifiedNs = 1'700'000'000'123'456'789;
    h.codePage = "CP1252";
    return h;
}

// A journal of three entry changes (the second entry twice), the language
// and the author; and the end of the header and of each record in it.
std::string SomeJournal(std::vector<std::size_t> *ends = nullptr)
{
    std::string j = JournalStart(SomeHeader());
    if (ends)
        ends->push_back(j.size());
    auto add = [&](Kind kind, std::uint64_t position, std::string_view english, std::string_view text) {
        AppendJournalRecord(j, kind, position, english, text);
        if (ends)
            ends->push_back(j.size());
    };
    add(Kind::Entry, 0, "Cancel", "Abbrechen");
    add(Kind::Entry, 5, "Open {0}", "Off");
    add(Kind::Language, 0, {}, "Deutsch");
    add(Kind::Entry, 5, "Open {0}", std::string("\xD6" "ffne {0}"));
    add(Kind::Author, 0, {}, "Ann");
    add(Kind::Entry, 2, "", std::string("a\0b", 3));
    return j;
}

QStringList Describe(const std::vector<JournalChange> &changes)
{
    QStringList out;
    for (const JournalChange &c : changes)
        out << QString("%1 %2 %3=%4")
                   .arg(int(c.kind))
                   .arg(c.position)
                   .arg(QString::fromLatin1(c.english.data(), qsizetype(c.english.size())),
                        QString::fromLatin1(c.text.data(), qsizetype(c.text.size())));
    return out;
}

}  // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void readsBackWhatWasWritten();
    void cutShortOrDamagedGivesOnlyWhatCameBefore();
    void refusesWhatIsNoJournal();
    void laterRecordsWinInAnyOrder();
    void changesFindTheirEntries();
    void changesFindTheirEntriesAmongMany();
    void knownChecksum();
};

void TestJournal::readsBackWhatWasWritten()
{
    const JournalContents c = ReadJournal(SomeJournal());
    QCOMPARE(c.problem, JournalContents::Problem::None);
    QCOMPARE(c.header.path, SomeHeader().path);
    QCOMPARE(c.header.inode, SomeHeader().inode);
    QCOMPARE(c.header.modifiedNs, SomeHeader().modifiedNs);
    QCOMPARE(c.header.codePage, std::string("CP1252"));
    QVERIFY(c.header.identityKnown);
    QCOMPARE(c.unreadable, std::size_t(0));
    // The latest change of each entry, in position order; then the boxes.
    QCOMPARE(Describe(c.changes), (QStringList{"2 0 Cancel=Abbrechen", QString("2 2 =a") + QChar(0) + "b",
                                               "2 5 Open {0}=\u00D6ffne {0}", "3 0 =Deutsch", "4 0 =Ann"}));
}

// As a power cut leaves it (any length of its start), or with any one byte
// changed: never a change that was not written, nor one older than what
// follows it in the file.
void TestJournal::cutShortOrDamagedGivesOnlyWhatCameBefore()
{
    std::vector<std::size_t> ends;
    const std::string whole = SomeJournal(&ends);
    // What reading the first k records gives.
    auto prefix = [&](std::size_t records) {
        std::string j = whole.substr(0, ends[records]);
        return Describe(ReadJournal(j).changes);
    };
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const JournalContents c = ReadJournal(whole.substr(0, cut));
        if (cut < ends[0]) {
            QCOMPARE(c.problem, JournalContents::Problem::NotAJournal);
            continue;
        }
        const std::size_t complete = std::size_t(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin()) - 1;
        QCOMPARE(Describe(c.changes), prefix(complete));
        QCOMPARE(c.unreadable, std::size_t(cut == ends[complete] ? 0 : 1));
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string j = whole;
            j[at] = char(j[at] ^ flip);
            const JournalContents c = ReadJournal(j);
            if (at < ends[0]) {
                QCOMPARE(c.problem, JournalContents::Problem::NotAJournal);
                continue;
            }
            // The record the byte lies in and all after it are not applied.
            const std::size_t damaged = std::size_t(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
            QCOMPARE(Describe(c.changes), prefix(damaged - 1));
            QVERIFY2(c.unreadable >= 1 && c.unreadable <= ends.size() - damaged, qPrintable(QString::number(at)));
        }
    }
}

void TestJournal::refusesWhatIsNoJournal()
{
    QCOMPARE(ReadJournal("").problem, JournalContents::Problem::NotAJournal);
    QCOMPARE(ReadJournal("HVRNJRNX").problem, JournalContents::Problem::NotAJournal);
    // A later format: left for the editor that wrote it.
    std::string later = JournalStart(SomeHeader());
    later[kJournalMagic.size() + 9] = 2;  // the version, after length, checksum and type
    const std::string_view body = std::string_view(later).substr(kJournalMagic.size() + 8);
    const std::uint32_t crc = Crc32(body);
    for (int i = 0; i < 4; ++i)
        later[kJournalMagic.size() + 4 + i] = char((crc >> (8 * i)) & 0xFF);
    QCOMPARE(ReadJournal(later).problem, JournalContents::Problem::NewerVersion);
}

// Whatever order the positions come in (a journal written whole, then
// changes appended at any position), each position's last record wins.
void TestJournal::laterRecordsWinInAnyOrder()
{
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string j = JournalStart(SomeHeader());
        std::map<std::uint64_t, std::string> latest;
        const int records = 1 + int(random() % 40);
        // Often a sorted run first, as a journal written whole starts.
        const int sortedRun = round % 2 ? int(random() % std::uint32_t(records)) : 0;
        for (int r = 0; r < records; ++r) {
            const std::uint64_t position = r < sortedRun ? std::uint64_t(r / 2) : random() % 12;
            const std::string text = std::to_string(round) + "." + std::to_string(r);
            AppendJournalRecord(j, Kind::Entry, position, "E" + std::to_string(position), text);
            latest[position] = text;
        }
        QStringList expected;
        for (const auto &[position, text] : latest)
            expected << QString("2 %1 E%1=%2").arg(position).arg(QString::fromStdString(text));
        QCOMPARE(Describe(ReadJournal(j).changes), expected);
    }
}

// At its position when the English text there is the same; else at the
// first entry with that text that no change took; the others are counted.
void TestJournal::changesFindTheirEntries()
{
    TEntryList doc{{"Add", ""}, {"Cancel", "X"}, {"OK", ""}, {"OK", ""}, {"Zoom", ""}};
    std::vector<JournalChange> changes{
        {Kind::Entry, 0, "Add", "Hinzu"},       // in place
        {Kind::Entry, 1, "OK", "Gut 1"},        // moved: the first OK
        {Kind::Entry, 3, "OK", "Gut 2"},        // in place: the second OK, which the one above must not take
        {Kind::Entry, 9, "Cancel", "Abbr"},     // past the end: found by its text
        {Kind::Entry, 4, "Gone", "Weg"},        // no such text
        {Kind::Entry, 7, "OK", "Gut 3"},        // no OK left
        {Kind::Language, 0, "", "Deutsch"},
    };
    const JournalRestore r = ApplyJournal(doc, changes);
    QCOMPARE(doc, (TEntryList{{"Add", "Hinzu"}, {"Cancel", "Abbr"}, {"OK", "Gut 1"}, {"OK", "Gut 2"}, {"Zoom", ""}}));
    QCOMPARE(r.positions, (std::vector<std::size_t>{0, 1, 2, 3}));
    QCOMPARE(r.unmatched, std::size_t(2));
    QCOMPARE(r.language, std::optional<std::string>("Deutsch"));
    QVERIFY(!r.author);
}

// Many entries sharing a few English texts, changes at their positions, at
// wrong ones and past the end: as taking, for each change in turn, the
// first entry with its text that no change has gone to, once the changes
// at their own entries have been placed.
void TestJournal::changesFindTheirEntriesAmongMany()
{
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = random() % 30;
        TEntryList doc;
        for (std::size_t i = 0; i < size; ++i)
            doc.push_back({std::string(1, char('a' + random() % 4)), ""});
        // (A change refers to its texts; they are kept here.)
        std::deque<std::string> texts;
        std::vector<JournalChange> changes;
        for (std::uint64_t position = 0, n = random() % 30; position < n; ++position)
            if (random() % 3)
                changes.push_back({Kind::Entry, random() % 2 ? position : position + 30,
                                   texts.emplace_back(1, char('a' + random() % 5)),
                                   texts.emplace_back(std::to_string(position))});

        TEntryList expected = doc;
        std::vector<bool> taken(size);
        std::vector<const JournalChange *> rest;
        std::size_t unmatched = 0;
        for (const JournalChange &c : changes) {
            if (c.position < size && expected[c.position].English == c.english) {
                expected[c.position].Translated = c.text;
                taken[c.position] = true;
            } else {
                rest.push_back(&c);
            }
        }
        for (const JournalChange *c : rest) {
            std::size_t i = 0;
            while (i < size && (taken[i] || expected[i].English != c->english))
                ++i;
            if (i == size) {
                ++unmatched;
                continue;
            }
            expected[i].Translated = c->text;
            taken[i] = true;
        }

        const JournalRestore r = ApplyJournal(doc, changes);
        QCOMPARE(doc, expected);
        QCOMPARE(r.unmatched, unmatched);
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < size; ++i)
            if (taken[i])
                positions.push_back(i);
        QCOMPARE(r.positions, positions);
    }
}

void TestJournal::knownChecksum()
{
    // The check value of CRC-32 (ISO-HDLC).
    QCOMPARE(Crc32("123456789"), 0xCBF43926u);
    // Eight bytes at a time as one at a time, bit by bit, at every length
    // and start around the step.
    auto bitwise = [](std::string_view bytes) {
        std::uint32_t crc = ~0u;
        for (const char c : bytes) {
            crc ^= static_cast<unsigned char>(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    // Long enough for every way through: whole steps of 64 bytes, single
    // steps of 16 after them, and the bytes left over, from starts that
    // are and are not aligned; one checksum also goes on from another.
    std::string bytes;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes += char(seed >> 23);
    }
    const std::string_view all(bytes);
    for (std::size_t start = 0; start < 17; ++start)
        for (std::size_t n = 0; start + n <= all.size(); ++n)
            QCOMPARE(Crc32(all.substr(start, n)), bitwise(all.substr(start, n)));
    for (const std::size_t cut : {0, 1, 63, 64, 100, 333, 600})
        QCOMPARE(Crc32(all.substr(cut), Crc32(all.substr(0, cut))), bitwise(all));
}

QTEST_APPLESS_MAIN(TestJournal)
#include "tst_journal.moc"
