// The translation memory's database, through the calls the programs make:
// opening and its refusals, adding, the languages, suggesting, and the
// faults of the system below it. Other programs working on the same
// database at once are this test run again with "child" arguments.

#include "Memory.h"

#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace halvorn::memory;

namespace {

// A path that is not a regular file gives a fixed text instead of bytes, so a before and after
// comparison also works for a folder.
std::string Bytes(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return "(not a file)";
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content. The stream is flushed and closed when the function returns, so the
// next reader sees all the bytes.
void Write(const QString &path, const std::string &bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// One value of a query on the file, read with SQLite itself.
QString Query(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // Stays the answer when opening or preparing fails and when the statement gives no row. A
    // statement that sets something therefore yields "(error)" even though it ran.
    QString value = "(error)";
    // Without the create flag a missing file is an error, so a query can't bring an empty database
    // into being.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // Waits up to ten seconds for a lock held by another connection instead of failing at
        // once.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        // Must come before the close, which refuses while a statement is still open. Finalizing a
        // null statement does nothing.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
}

// Numbers both sides alike from 0 to count - 1, as in "First 7" and "Erste 7". The units differ in
// nothing but the number, so the number can be carried from one to another.
std::vector<NewUnit> NumberedUnits(const std::string &english, const std::string &translation, int count)
{
    std::vector<NewUnit> units;
    for (int i = 0; i < count; ++i)
        units.push_back({english + " " + std::to_string(i), translation + " " + std::to_string(i)});
    return units;
}

// Letters only, distinct for each n: words for the index.
std::string Word(int n)
{
    std::string w;
    // The body runs once even for 0, which would otherwise give an empty word.
    do {
        w += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return w;
}

// Turns each suggestion into its percent, a space and its translation, so that order, percent and
// text are compared in one go.
QStringList Shown(const Result<std::vector<Suggestion>> &got)
{
    QStringList shown;
    // A failure becomes an entry of its own, so the failed comparison prints the reason.
    if (!got)
        return {"failed: " + QString::fromStdString(got.reason())};
    for (const Suggestion &s : got.value())
        shown << QString::number(s.percent) + " " + QString::fromStdString(s.translation);
    return shown;
}

// Finds the running test program through Linux's /proc, to start it again as a child. An empty
// string means that the link could not be read.
std::string Self()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// Each test works on files in a temporary folder of its own. Tests with several processes start
// this same program with the arguments that main and Child understand.
class TestMemory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void opensPrivateFilesInDataHome();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void damageIsReportedNotRepaired();
    void addsOnceAndCountsLanguages();
    void suggests_data();
    void suggests();
    void degenerateTexts();
    void findsUnitsOnBothSidesOfTheIndexMerge();
    void findsCaseAndPunctuationChangesAmongMany();
    void fullDiskFailsOneCall();
    void killDuringAddLeavesWholeFiles();
    void writersAndReaderAtOnce();

private:
    QString path(const QString &name = "memory.db") const { return dir_->filePath(name); }
    // Deletes its folder and everything in it when it is replaced or destroyed.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Qt Test calls this before each test function and before each row of a table, so no test or row
// sees the database of another.
void TestMemory::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestMemory::opensPrivateFilesInDataHome()
{
    // A value for XDG_DATA_HOME and the data folder that must follow from it. Unset, empty and
    // relative values fall back to the folder under HOME.
    struct Case {
        const char *xdg;  // nullptr: unset
        QString expected;
    };
    const QString home = dir_->filePath("home");
    const QString xdg = dir_->filePath("data");
    // Keeps the bytes that the last case points to alive through the loop.
    const QByteArray xdgBytes = xdg.toUtf8();
    qputenv("HOME", home.toUtf8());
    // The absolute path has to stay last: the variable keeps that value after the loop, and the
    // Open without a path relies on it.
    for (const Case &c : {Case{nullptr, home + "/.local/share"}, Case{"", home + "/.local/share"},
                          Case{"relative/data", home + "/.local/share"},
                          Case{xdgBytes.constData(), xdg}}) {
        if (c.xdg)
            qputenv("XDG_DATA_HOME", c.xdg);
        else
            qunsetenv("XDG_DATA_HOME");
        QCOMPARE(QString::fromStdString(DefaultPath()), c.expected + "/halvorn-translation-editor/memory.db");
    }
    ::umask(022);
    // Under the mask 022 files asked for as 0666 would come out as 0644 and folders as 0755, so
    // the modes checked below must be set by the program itself.
    Result<Memory> memory = Memory::Open();
    QVERIFY2(memory, memory.reason().c_str());
    const QString file = xdg + "/halvorn-translation-editor/memory.db";
    QCOMPARE(QString::fromStdString(memory->path()), file);
    QVERIFY(memory->Add("Deutsch", "/home/u/a.qrx", {{"Open", "Öffnen"}}));

    struct stat st {};
    QCOMPARE(::stat((xdg + "/halvorn-translation-editor").toUtf8().constData(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits together with the
    // set-id and sticky bits.
    QCOMPARE(st.st_mode & 07777, 0700u);
    // The memory must still be open here, since SQLite removes the two side files when the last
    // connection closes normally.
    for (const QString &f : {file, file + "-wal", file + "-shm"}) {
        QCOMPARE(::stat(f.toUtf8().constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0600u);
    }
    QCOMPARE(Query(file, "PRAGMA journal_mode"), QString("wal"));
    QCOMPARE(Query(file, "PRAGMA user_version"), QString::number(kSchemaVersion));
    qunsetenv("XDG_DATA_HOME");

    // Opened again, it holds what was added.
    memory = Result<Memory>::Failed({"closed", "closed"});
    // The assignment above destroyed the first Memory, so this one reads what is on disk. It names
    // the file itself because the environment variable is gone.
    Result<Memory> again = Memory::Open(file.toStdString());
    QVERIFY2(again, again.reason().c_str());
    // Added as "Deutsch" and asked as "de": both lead to the same language.
    QCOMPARE(Shown(again->Suggest("Open", "de")), QStringList{"100 Öffnen"});
}

void TestMemory::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << "text" << "damaged or is not a translation memory";
    QTest::newRow("another program's database") << "other" << "is not a translation memory";
    // The reason is matched as a part of the message, up to the version number. The 2 must stay
    // above kSchemaVersion, here and in the statement that writes it.
    QTest::newRow("newer version") << "newer" << "newer version of this program (its version 2";
    QTest::newRow("a folder") << "folder" << "could not be opened";
}

void TestMemory::refusesWhatItCannotRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString file = path();
    if (kind == "text") {
        std::string text;
        while (text.size() < 10000)
            text += "Not a database at all, only some words.\n";
        Write(file, text);
    } else if (kind == "other") {
        // Builds a sound SQLite file with a foreign table, so it can't be refused as damaged and
        // has to be told apart by what it holds.
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine')", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    } else if (kind == "newer") {
        {
            // The inner scope closes the memory before another connection changes the version.
            Result<Memory> m = Memory::Open(file.toStdString());
            QVERIFY(m && m->Add("German", "a", {{"Open", "Öffnen"}}));
        }
        // The statement takes effect but returns no row, hence the expected "(error)". The next
        // line reads the version back to prove the change.
        QCOMPARE(Query(file, "PRAGMA user_version = 2"), QString("(error)"));  // a statement without rows
        QCOMPARE(Query(file, "PRAGMA user_version"), QString("2"));
    } else {
        // Puts a folder where the database file should be.
        QVERIFY(QDir().mkpath(file));
    }
    const std::string before = Bytes(file);
    const Result<Memory> m = Memory::Open(file.toStdString());
    QVERIFY(!m);
    QVERIFY2(QString::fromStdString(m.reason()).contains(reason), m.reason().c_str());
    QVERIFY(QString::fromStdString(m.reason()).contains(file));
    // A refused file must keep every byte. For the folder both sides are the fixed text from
    // Bytes.
    QCOMPARE(Bytes(file), before);
}

void TestMemory::damageIsReportedNotRepaired()
{
    const QString file = path();
    {
        Result<Memory> m = Memory::Open(file.toStdString());
        QVERIFY(m);
        // Enough units to take the file well past its first page, which the size check below
        // confirms.
        QVERIFY(m->Add("German", "a.qrx", NumberedUnits("Open file", "Datei öffnen", 3000)));
    }
    // Every page past the first, which holds the list of tables, is
    // overwritten.
    std::string bytes = Bytes(file);
    QVERIFY(bytes.size() > 40000);
    // Starts at 4096, the end of the first page, so the header stays readable. The cast keeps the
    // low byte: offset 4096 gives 0x5A and 4097 gives 0x5D.
    for (std::size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(0x5A ^ (i * 7));
    Write(file, bytes);
    {
        Result<Memory> m = Memory::Open(file.toStdString());
        // The damage may show on opening or only on use, and both are accepted. Once open, each of
        // the three calls has to fail rather than answer from damaged pages.
        if (m) {
            const Result<AddCounts> added = m->Add("German", "b.qrx", {{"Close", "Schließen"}});
            QVERIFY(!added);
            QVERIFY2(QString::fromStdString(added.reason()).contains("damaged"), added.reason().c_str());
            QVERIFY(!m->Suggest("Open file 3", "German"));
            QVERIFY(!m->Languages());
        } else {
            QVERIFY2(QString::fromStdString(m.reason()).contains("damaged"), m.reason().c_str());
        }
    }
    // Compared after the memory is closed, so a write made while closing would be noticed too.
    QCOMPARE(Bytes(file), bytes);
}

void TestMemory::addsOnceAndCountsLanguages()
{
    Result<Memory> m = Memory::Open(path().toStdString());
    QVERIFY(m);
    // The third unit repeats the first. The fourth has the same English but another translation,
    // so it is a unit of its own: three added, one known.
    const std::vector<NewUnit> file{{"Open", "Öffnen"}, {"Close", "Schließen"}, {"Open", "Öffnen"}, {"Open", "Aufmachen"}};
    Result<AddCounts> added = m->Add("Deutsch", "/home/u/de.qrx", file, 1000);
    QVERIFY2(added, added.reason().c_str());
    QCOMPARE(added->added, 3u);
    QCOMPARE(added->known, 1u);
    // The same units again, under another name of the language.
    added = m->Add(" de_DE ", "imported from de.po", file, 2000);
    QVERIFY(added);
    QCOMPARE(added->added, 0u);
    // All four count as known, the repeated one included, because every pair is already stored.
    QCOMPARE(added->known, 4u);
    // Another language; a language no name is known for, compared without case.
    QVERIFY(m->Add("Français", "fr.qrx", {{"Open", "Ouvrir"}}, 3000));
    QVERIFY(m->Add("Elvish", "el.qrx", {{"Open", "Edro"}}, 4000));
    // Must find the units stored under "Elvish": Open is known there and Close is new.
    added = m->Add("ELVISH", "el2.qrx", {{"Open", "Edro"}, {"Close", "Holo"}}, 5000);
    QVERIFY(added);
    QCOMPARE(added->added, 1u);
    // A language of nothing but spaces is refused.
    QVERIFY(!m->Add("  ", "x.qrx", {{"Open", "?"}}));

    const Result<std::vector<LanguageUnits>> languages = m->Languages();
    QVERIFY(languages);
    QStringList shown;
    for (const LanguageUnits &l : languages.value())
        shown << QString::fromStdString(l.language) + "=" + QString::number(l.units);
    // Sorted by name, with each language under one name. Elvish keeps the spelling it was first
    // added with.
    QCOMPARE(shown, (QStringList{"Elvish=2", "French=1", "German=3"}));

    QStringList units;
    const Result<std::size_t> given = m->ForEachUnit("german", [&](const StoredUnit &u) {
        // Returning true asks for the next unit.
        units << QString::fromStdString(u.english + "=" + u.translation + " from " + u.origin + " at ") +
                     QString::number(u.added);
        return true;
    });
    QVERIFY(given);
    QCOMPARE(given.value(), 3u);
    // Units come in the order they were added. Origin and time are those of the first add; the
    // repeat at 2000 changed neither.
    QCOMPARE(units, (QStringList{"Open=Öffnen from /home/u/de.qrx at 1000", "Close=Schließen from /home/u/de.qrx at 1000",
                                 "Open=Aufmachen from /home/u/de.qrx at 1000"}));
    // Stopping early.
    int seen = 0;
    // The callback returns false at its first call, since 1 < 1 does not hold. The unit it stopped
    // at is still counted.
    QCOMPARE(m->ForEachUnit("Elvish", [&](const StoredUnit &) { return ++seen < 1; }).value(), 1u);
    // A language without units is an empty answer, not a failure.
    QCOMPARE(m->ForEachUnit("Klingon", [&](const StoredUnit &) { return true; }).value(), 0u);
}

// The expected lists depend on the units and times that suggests() adds, so the two have to be
// changed together.
void TestMemory::suggests_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("number carried") << "3 hours" << "German" << 5 << QStringList{"100 3 Stunden"};
    QTest::newRow("placeholders renumbered") << "Set {1} watched by {0}?" << "de" << 5
                                             << QStringList{"100 {1} als gesehen von {0} markieren?"};
    // All three are one edit away in ten symbols, so all are 90 and the time decides: 300, then
    // 200, then 100.
    QTest::newRow("best first, newer among equals")
        << "Save file?" << "Deutsch" << 5 << QStringList{"90 Datei sichern", "90 Dateien speichern", "90 Datei speichern"};
    QTest::newRow("limit") << "Save file?" << "German" << 2 << QStringList{"90 Datei sichern", "90 Dateien speichern"};
    // Two translations of the very same English both give 100, the newer first. "Save files" is
    // one symbol of ten away.
    QTest::newRow("exact before fuzzy") << "Save file" << "German" << 5
                                        << QStringList{"100 Datei sichern", "100 Datei speichern", "90 Dateien speichern"};
    QTest::newRow("other language") << "Save file" << "French" << 5 << QStringList{"100 Enregistrer le fichier"};
    QTest::newRow("unknown language") << "Save file" << "Klingon" << 5 << QStringList{};
    QTest::newRow("nothing alike") << "Quit" << "German" << 5 << QStringList{};
    // The words are the same once lowered, but seven of nine letters differ in case, which gives
    // 22 percent.
    QTest::newRow("case changed") << "SAVE FILE" << "German" << 5 << QStringList{};
    // Both 2s changed and the translation has two of them, so nothing is carried. Two of 13
    // symbols differ: 84.
    QTest::newRow("number that can't be placed") << "Delete 3 of 3" << "German" << 5
                                                 << QStringList{"84 2 von 2 löschen"};
}

void TestMemory::suggests()
{
    QFETCH(QString, english);
    QFETCH(QString, language);
    QFETCH(int, limit);
    QFETCH(QStringList, shown);
    Result<Memory> m = Memory::Open(path().toStdString());
    QVERIFY(m);
    // The times 100, 200 and 300 passed to the adds fix the order among equal percents, whatever
    // the clock says.
    QVERIFY(m->Add("German", "a.qrx",
                   {{"2 hours", "2 Stunden"},
                    {"Set {0} watched by {1}?", "{0} als gesehen von {1} markieren?"},
                    {"Save file", "Datei speichern"},
                    {"Delete 2 of 2", "2 von 2 löschen"}},
                   100));
    QVERIFY(m->Add("German", "b.qrx", {{"Save files", "Dateien speichern"}}, 200));
    QVERIFY(m->Add("German", "c.qrx", {{"Save file", "Datei sichern"}}, 300));
    QVERIFY(m->Add("French", "f.qrx", {{"Save file", "Enregistrer le fichier"}}, 300));
    const auto got = m->Suggest(english.toStdString(), language.toStdString(), static_cast<std::size_t>(limit));
    QCOMPARE(Shown(got), shown);
}

void TestMemory::degenerateTexts()
{
    Result<Memory> m = Memory::Open(path().toStdString());
    QVERIFY(m);
    // A word in thousands of units, thousands of units of one shape.
    std::vector<NewUnit> units;
    // Starting at 1000 makes every second word three letters long, which keeps these texts clear
    // of the zebra one below.
    for (int i = 0; i < 8000; ++i)
        units.push_back({"common " + Word(i + 1000), "gemein " + Word(i + 1000)});
    // All have one shape, so any "Item" with a number matches thousands of units equally well.
    for (int i = 0; i < 3000; ++i)
        units.push_back({"Item " + std::to_string(i), "Element " + std::to_string(i)});
    units.push_back({"common zebra", "gemeines Zebra"});
    units.push_back({"", ""});
    const std::string huge = std::string(1 << 20, 'x') + " 1";
    units.push_back({huge, "riesig 1"});
    QVERIFY(m->Add("German", "big.qrx", units));

    // The capital and the exclamation mark are two edits in 13 symbols: 84. A text with a
    // three-letter word is at least four edits away, at most 69, so it must not show up.
    QCOMPARE(Shown(m->Suggest("Common zebra!", "German")), QStringList{"84 gemeines Zebra"});
    // The number was never stored. It is carried into a translation of the same shape, and the
    // limit keeps the other equal matches out.
    QCOMPARE(Shown(m->Suggest("Item 123456", "German", 1)), QStringList{"100 Element 123456"});
    // The empty unit matches, and its translation is empty, so nothing follows the space.
    QCOMPARE(Shown(m->Suggest("", "German")), QStringList{"100 "});
    // Matches although it is a megabyte long, since only the number differs.
    QCOMPARE(Shown(m->Suggest(std::string(1 << 20, 'x') + " 2", "German")), QStringList{"100 riesig 2"});
    QCOMPARE(Shown(m->Suggest(std::string(1 << 20, 'y'), "German")), QStringList{});
    // Only the common word: candidates still come, bounded, and none is alike.
    const auto common = m->Suggest("common", "German");
    QVERIFY(common);
    for (const Suggestion &s : common.value())
        QVERIFY(s.percent >= 70);
}

void TestMemory::findsUnitsOnBothSidesOfTheIndexMerge()
{
    // Files of 2000 units, each filed under about six index entries: the
    // recently added part of the index is merged into the rest along the way.
    const QString db = path();
    Result<Memory> m = Memory::Open(db.toStdString());
    QVERIFY(m);
    // Makes the units of file k. The number ends the English but starts the translation, so
    // carrying has to find it by value and not by place.
    auto file = [](int k) {
        std::vector<NewUnit> units;
        for (int i = 0; i < 2000; ++i)
            units.push_back({"Take " + Word(k) + " " + Word(i) + " away " + std::to_string(i),
                             std::to_string(i) + " " + Word(i) + " " + Word(k) + " weg"});
        return units;
    };
    // Files until a merge has been, and entries have come since.
    bool merged = false;
    int files = 0;
    for (; files < 60; ++files) {
        const Result<AddCounts> added = m->Add("German", "file-" + std::to_string(files), file(files));
        QVERIFY2(added && added->added == 2000, added.reason().c_str());
        // Entries under "terms" appear once a merge has moved them there. The flag stays set from
        // then on.
        merged = merged || Query(db, "SELECT entries FROM sizes WHERE name = 'terms'").toInt() > 0;
        if (merged && Query(db, "SELECT entries FROM sizes WHERE name = 'recent_terms'").toInt() > 0) {
            // The break skips the loop's own increment, so the file just added is counted here.
            ++files;
            break;
        }
    }
    QVERIFY(merged);
    QVERIFY(Query(db, "SELECT entries FROM sizes WHERE name = 'recent_terms'").toInt() > 0);
    // Makes sure that the oldest and the newest file, used below, are different ones.
    QVERIFY(files > 2);
    // Units known on either side, found on either side.
    for (const int k : {0, files - 1}) {
        const Result<AddCounts> again = m->Add("Deutsch", "again", file(k));
        QVERIFY(again);
        QCOMPARE(again->known, 2000u);
        // Asks with 99 for the unit numbered 7. For k = 0 the stored "7 h a weg" must come back as
        // "99 h a weg".
        QCOMPARE(Shown(m->Suggest("Take " + Word(k) + " " + Word(7) + " away 99", "German", 1)),
                 QStringList{"100 99 " + QString::fromStdString(Word(7) + " " + Word(k)) + " weg"});
    }
    // The repeated adds must have stored nothing.
    QCOMPARE(Query(db, "SELECT count(*) FROM units"), QString::number(files * 2000));
}

void TestMemory::findsCaseAndPunctuationChangesAmongMany()
{
    // Thousands of texts share each word of the asked ones, too many to find
    // candidates by; those that differ only in case, spaces and punctuation
    // are still found, and still below 100.
    const QString db = path();
    Result<Memory> m = Memory::Open(db.toStdString());
    QVERIFY(m);
    std::vector<NewUnit> units;
    // With the second loop "hours" is in 12001 texts, and "open" and "file" are in 6001 each, so
    // no word of the asked texts is rare.
    for (int i = 0; i < 6000; ++i)
        units.push_back({"hours of " + Word(i) + " file", "Stunden " + Word(i)});
    // Added between the two loops, so looking at just the oldest or the newest units that share a
    // word would miss them.
    units.push_back({"2 hours.", "2 Stunden."});
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of "ffnen" is one.
    units.push_back({"open file!", "Datei \xC3\xB6" "ffnen!"});
    for (int i = 6000; i < 12000; ++i)
        units.push_back({"open " + Word(i) + " hours", "\xC3\xB6" "ffnen " + Word(i)});
    QVERIFY(m->Add("German", "many.qrx", units));
    // One of eight symbols differs: 87.5, rounded down.
    QCOMPARE(Shown(m->Suggest("2 hours", "German", 1)), QStringList{"87 2 Stunden."});
    // The capital and the exclamation mark are two edits in ten symbols.
    QCOMPARE(Shown(m->Suggest("Open file", "German", 1)), QStringList{"80 Datei öffnen!"});
}

// The child's side of the tests below: "child MODE DB [ARGS]". Prints what
// happened, one line a call, and exits 0 when every call did as expected.
static int Child(int argc, char **argv)
{
    // main has checked that argv[2] and argv[3] exist. The modes that read argv[4] rely on the
    // test that starts them to pass it.
    const std::string mode = argv[2];
    Result<Memory> m = Memory::Open(argv[3]);
    if (!m) {
        std::printf("open failed: %s\n", m.reason().c_str());
        return 2;
    }
    if (mode == "full") {
        // The fault is set only now, so that opening is not what fails.
        setenv("HALVORN_FAULT", argv[4], 1);
        const Result<AddCounts> first = m->Add("German", "second.qrx", NumberedUnits("Second", "Zweite", 50));
        // Taken away again so that the second attempt runs without the fault.
        unsetenv("HALVORN_FAULT");
        // The add made fewer calls than the fault's number, so nothing failed. The parent ends its
        // loop at this "added" line.
        if (first) {
            std::printf("added %zu\n", first->added);
            return 0;
        }
        std::printf("failed: %s\n", first.reason().c_str());
        // Uses the same open Memory, which must be usable after the failure. All 50 must count as
        // new, so the failed attempt may leave none behind.
        const Result<AddCounts> again = m->Add("German", "second.qrx", NumberedUnits("Second", "Zweite", 50));
        std::printf("again: %s\n", again ? std::to_string(again->added).c_str() : again.reason().c_str());
        return again && again->added == 50 ? 0 : 3;
    }
    // Adds file after file until the parent kills it. The bound ends the loop should the kill not
    // come.
    if (mode == "forever") {
        for (int k = 0; k < 100000; ++k) {
            const auto added = m->Add("German", "file-" + std::to_string(k), NumberedUnits("Unit of file " + Word(k), "x", 2000));
            if (!added) {
                std::printf("failed: %s\n", added.reason().c_str());
                return 3;
            }
            std::printf("%d\n", k);
            // Output to a pipe is held back in a buffer, and the parent waits for the first line
            // before it kills.
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == "write") {
        for (int k = 0; k < 20; ++k) {
            // The writer's name is part of every text, so two writers at once never add the same
            // unit and all 200 must be new.
            const auto added = m->Add("German", std::string(argv[4]) + "-" + std::to_string(k),
                                      NumberedUnits(std::string("Text of ") + argv[4] + " " + Word(k), "y", 200));
            if (!added || added->added != 200) {
                std::printf("failed: %s\n", added ? "units known" : added.reason().c_str());
                return 3;
            }
        }
        return 0;
    }
    if (mode == "read") {
        // Looks for texts that the first writer may not have added yet, so an empty answer is fine
        // and only a failed call counts.
        for (int k = 0; k < 60; ++k) {
            if (const auto got = m->Suggest("Text of one " + Word(k % 20) + " 7", "German"); !got) {
                std::printf("failed: %s\n", got.reason().c_str());
                return 3;
            }
            if (const auto languages = m->Languages(); !languages) {
                std::printf("failed: %s\n", languages.reason().c_str());
                return 3;
            }
        }
        return 0;
    }
    (void)argc;
    // An unknown mode has an exit code of its own, apart from 2 for a failed opening and 3 for a
    // failed call.
    return 4;
}

void TestMemory::fullDiskFailsOneCall()
{
    // A memory that holds one file, then a second file added by a program
    // whose N-th write or flush in the folder finds the disk full, for N =
    // 1, 2, ... until the add makes fewer calls than N.
    const QString baseline = path("baseline.db");
    {
        Result<Memory> m = Memory::Open(baseline.toStdString());
        QVERIFY(m && m->Add("German", "first.qrx", NumberedUnits("First", "Erste", 100)));
    }
    const std::string baselineBytes = Bytes(baseline);
    // The bytes above are copied without the write-ahead log, so nothing may be left in it, or the
    // copies would lack units.
    QVERIFY(!QFile::exists(baseline + "-wal") || QFileInfo(baseline + "-wal").size() == 0);
    const QString work = dir_->filePath("work");
    QVERIFY(QDir().mkpath(work));
    const QString canonicalWork = QFileInfo(work).canonicalFilePath();
    const QString db = work + "/memory.db";
    int failures = 0;
    bool full = false;
    for (int n = 1; n <= 400; ++n) {
        // The side files of the last round must go before the fresh copy is written, since SQLite
        // could apply an old log to it.
        for (const QString &f : {db, db + "-wal", db + "-shm"})
            QFile::remove(f);
        Write(db, baselineBytes);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Loads the fault library into the child ahead of the others, so that it can stand in
        // front of the system's write and flush calls.
        env.insert("LD_PRELOAD", FAULT_SHIM);
        // A sanitizer build's runtime need not come first.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        env.insert("HALVORN_FAULT_DIR", canonicalWork);
        child.setProcessEnvironment(env);
        // Both %1 take the number and %2 the error code, so on Linux, where ENOSPC is 28, the
        // third round passes "full3:3:28".
        child.start(QString::fromStdString(Self()),
                    {"child", "full", db, QString("full%1:%1:%2").arg(n).arg(ENOSPC)});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitCode() == 0, qPrintable(QString("write %1: %2").arg(n).arg(out)));
        // A failed add must let go of its lock, or the second attempt would find the database
        // locked.
        QVERIFY2(!out.contains("locked"), qPrintable(out));
        // The database is whole and holds the first file and all or none of
        // the second; here, after the failed call, the second added again.
        QCOMPARE(Query(db, "PRAGMA integrity_check"), QString("ok"));
        QCOMPARE(Query(db, "SELECT count(*) FROM units JOIN batches ON batches.id = units.batch"
                           " WHERE origin = 'first.qrx'"),
                 QString("100"));
        // 100 units of the first file and 50 of the second, whether the first attempt succeeded or
        // the second one had to.
        QCOMPARE(Query(db, "SELECT count(*) FROM units"), QString("150"));
        if (out.startsWith("added"))
            break;
        ++failures;
        // The wording may differ with the call that failed, so it is enough that one round names
        // the full disk.
        full = full || out.contains("the disk is full");
        QVERIFY2(out.startsWith("failed: The translation memory " + db + " could not be written: "), qPrintable(out));
    }
    // Without this the test would pass even if the fault library were not loaded and every add
    // succeeded.
    QVERIFY(failures >= 2);
    QVERIFY(full);
}

void TestMemory::killDuringAddLeavesWholeFiles()
{
    const QString db = path();
    {
        // Creates the database and closes it at once, so the children start from a complete, empty
        // one.
        QVERIFY(Memory::Open(db.toStdString()));
    }
    // The database is kept from one delay to the next. A later child starts again at file 0 and
    // first repeats files that are already known.
    for (const int delayMs : {0, 37, 113, 260}) {
        QProcess child;
        child.start(QString::fromStdString(Self()), {"child", "forever", db});
        QVERIFY(child.waitForStarted(10000));
        // Killed once it has added a file, a while into the next one.
        QElapsedTimer waited;
        waited.start();
        // No event loop runs here, so waitForReadyRead is what fetches the child's output.
        while (!child.canReadLine() && waited.elapsed() < 60000)
            child.waitForReadyRead(1000);
        QVERIFY2(child.canReadLine(), child.readAllStandardOutput().constData());
        QThread::msleep(static_cast<unsigned long>(delayMs));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        // Qt reports death by a signal as a crash. A normal exit would mean that the child had
        // ended by itself before the kill.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QCOMPARE(Query(db, "PRAGMA integrity_check"), QString("ok"));
        // Counts the batches that have some other number of units than 2000. One would mean that
        // half a file was kept.
        QCOMPARE(Query(db, "SELECT count(*) FROM (SELECT batch, count(*) AS n FROM units GROUP BY batch"
                           " HAVING n <> 2000)"),
                 QString("0"));
        // Opening must cope with the log that the killed process left behind.
        Result<Memory> m = Memory::Open(db.toStdString());
        QVERIFY2(m, m.reason().c_str());
        const auto languages = m->Languages();
        QVERIFY(languages && languages->size() == 1);
        // The count reported for the language must agree with the units really there after the
        // kill.
        QCOMPARE(QString::number(languages->front().units), Query(db, "SELECT count(*) FROM units"));
        // Word(0) is "a", so this unit is from the first file, which was complete before the first
        // kill.
        QCOMPARE(Shown(m->Suggest("Unit of file a 5", "German", 1)), QStringList{"100 x 5"});
    }
}

void TestMemory::writersAndReaderAtOnce()
{
    const QString db = path();
    {
        // Creates the database first, so the three children don't also compete to set it up.
        Result<Memory> m = Memory::Open(db.toStdString());
        QVERIFY(m && m->Add("German", "start.qrx", {{"Start", "Anfang"}}));
    }
    QProcess one, two, reader;
    one.start(QString::fromStdString(Self()), {"child", "write", db, "one"});
    two.start(QString::fromStdString(Self()), {"child", "write", db, "two"});
    reader.start(QString::fromStdString(Self()), {"child", "read", db});
    // All three were started before the first wait, so they overlap. Each must finish by itself
    // with exit code 0.
    for (QProcess *p : {&one, &two, &reader}) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAllStandardOutput().constData());
    }
    // The start unit and two writers with 20 files of 200 units: 8001.
    QCOMPARE(Query(db, "SELECT count(*) FROM units"), QString::number(1 + 2 * 20 * 200));
    QCOMPARE(Query(db, "PRAGMA integrity_check"), QString("ok"));
}

// Written out instead of using Qt's macro, because the child's arguments must be caught before Qt
// Test would try to read them as its own.
int main(int argc, char **argv)
{
    if (argc >= 4 && std::string(argv[1]) == "child")
        return Child(argc, argv);
    QCoreApplication app(argc, argv);
    TestMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memory.moc"
