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
    AppendJournalSplice(j, 5, 0, 1, "Oe");  // "Oeffne {0}"
    if (ends)
        ends->push_back(j.size());
    AppendJournalSplice(j, 5, 10, 0, " jetzt");
    if (ends)
        ends->push_back(j.size());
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
    void splices_data();
    void splices();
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
                                               "2 5 Open {0}=Oeffne {0} jetzt", "3 0 =Deutsch", "4 0 =Ann"}));
    QVERIFY(!c.headerDamaged);
    // A journal of the first version (no splices yet) reads as ever.
    std::string first = JournalStart(SomeHeader(), 1);
    AppendJournalRecord(first, Kind::Entry, 0, "Cancel", "Abbrechen");
    const JournalContents v1 = ReadJournal(first);
    QCOMPARE(v1.problem, JournalContents::Problem::None);
    QCOMPARE(Describe(v1.changes), QStringList{"2 0 Cancel=Abbrechen"});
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
        if (cut <= ends[0]) {
            // Begun, and nothing written after its header yet.
            QCOMPARE(c.problem, JournalContents::Problem::Unused);
            QVERIFY(c.changes.empty());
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
                // A damaged header takes nothing else with it: every change
                // is still read, of a file that is then unknown. (The magic
                // alone damaged, the header still reads.)
                QCOMPARE(c.problem, JournalContents::Problem::None);
                QCOMPARE(Describe(c.changes), prefix(ends.size() - 1));
                QCOMPARE(c.unreadable, std::size_t(0));
                QCOMPARE(c.headerDamaged, at >= kJournalMagic.size());
                QCOMPARE(c.header.path, at >= kJournalMagic.size() ? std::string() : SomeHeader().path);
                continue;
            }
            // The record the byte lies in and all after it are not applied.
            const std::size_t damaged = std::size_t(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
            QCOMPARE(Describe(c.changes), prefix(damaged - 1));
            // (Counted by the lengths as far as they lead: a damaged length
            // can cut the rest into more pieces than were written.)
            QVERIFY2(c.unreadable >= 1 && c.unreadable <= (whole.size() - ends[damaged - 1]) / 8,
                     qPrintable(QString::number(at)));
        }
    }
}

void TestJournal::refusesWhatIsNoJournal()
{
    using Problem = JournalContents::Problem;
    // Nothing, or a start that announces more than is there: begun and never
    // written. Bytes in which no change can be found: not a journal.
    QCOMPARE(ReadJournal("").problem, Problem::Unused);
    QCOMPARE(ReadJournal("HVRNJRNX").problem, Problem::Unused);
    QCOMPARE(ReadJournal(JournalStart(SomeHeader())).problem, Problem::Unused);
    QCOMPARE(ReadJournal(JournalStart(SomeHeader()).substr(0, 30)).problem, Problem::Unused);
    QCOMPARE(ReadJournal(std::string(4096, 'x')).problem, Problem::NotAJournal);
    QCOMPARE(ReadJournal(JournalStart(SomeHeader()) + std::string(100, '\0')).problem, Problem::None);
    // A later format, whole: left for the editor that wrote it.
    std::string later = JournalStart(SomeHeader(), kJournalVersion + 1);
    AppendJournalRecord(later, Kind::Entry, 0, "Cancel", "Abbrechen");
    QCOMPARE(ReadJournal(later).problem, Problem::NewerVersion);
    QCOMPARE(ReadJournalHeader(later).problem, Problem::NewerVersion);
    QCOMPARE(ReadJournalHeader(SomeJournal()).header, SomeHeader());
    QVERIFY(ReadJournalHeader(SomeJournal()).changes.empty());
    QVERIFY(ReadJournalHeader("HVRNJRNL" + std::string(8, '\1')).headerDamaged);
}

void TestJournal::splices_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("the same") << "abc" << "abc" << 3 << 0 << "";
    QTest::newRow("a key at the end") << "abc" << "abcd" << 3 << 0 << "d";
    QTest::newRow("Backspace at the end") << "abcd" << "abc" << 3 << 1 << "";
    QTest::newRow("a key at the start") << "bc" << "abc" << 0 << 0 << "a";
    QTest::newRow("a letter among the same") << "aaa" << "aaaa" << 3 << 0 << "a";
    QTest::newRow("replaced in the middle") << "one two three" << "one 2 three" << 4 << 3 << "2";
    QTest::newRow("all replaced") << "abc" << "xyz" << 0 << 3 << "xyz";
    QTest::newRow("emptied") << "abc" << "" << 0 << 3 << "";
    QString longText(1000, 'x');
    QTest::newRow("past the blocks compared at once")
        << longText + "a" + longText << longText + "bb" + longText << 1000 << 1 << "bb";
}

// The splice between two texts, written and read back onto the first,
// gives the second; splices that don't fit, or change a text never
// written whole, are counted and not applied.
void TestJournal::splices()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, at);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    const std::string b = before.toStdString(), a = after.toStdString();
    const TextSplice splice = SpliceBetween(b, a);
    QCOMPARE(splice.at, std::size_t(at));
    QCOMPARE(splice.removed, std::size_t(removed));
    QCOMPARE(QString::fromStdString(std::string(splice.inserted)), inserted);

    std::string j = JournalStart(SomeHeader());
    AppendJournalSplice(j, 3, 0, 0, "no text written yet");
    AppendJournalRecord(j, Kind::Entry, 4, "E", b);
    AppendJournalSplice(j, 4, splice.at, splice.removed, splice.inserted);
    const std::string good = j;
    AppendJournalSplice(j, 4, a.size() + 1, 0, "past the end");
    AppendJournalSplice(j, 4, 0, 0, "after one that did not fit");
    const JournalContents c = ReadJournal(j);
    QCOMPARE(Describe(c.changes), QStringList{QString("2 4 E=%1").arg(after)});
    QCOMPARE(c.unreadable, std::size_t(3));
    QCOMPARE(ReadJournal(good).unreadable, std::size_t(1));
    // A whole record written after splices replaces them all.
    AppendJournalRecord(j, Kind::Entry, 4, "E", "whole");
    QCOMPARE(Describe(ReadJournal(j).changes), QStringList{"2 4 E=whole"});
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
