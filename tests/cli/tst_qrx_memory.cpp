// qrx memory add, suggest, export and languages, qrx fill and check
// --consistency, run as processes on databases in a temporary folder.

#include "CodePage.h"
#include "TranslationDocument.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cerrno>

using namespace halvorn;

namespace {

// A run that doesn't start, crashes or exceeds the wait leaves status at -1 and both outputs
// empty. The tests compare status with 0, 1 or 2, so such a run can't pass for an ordinary exit.
struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// QVERIFY and QCOMPARE return only from this helper. A failed write marks the running test as
// failed, but the caller goes on. The file is closed on return, so a process started next reads
// the full content.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that can't be opened gives the same empty array as an empty file, so a comparison tells
// them apart only when the expected content isn't empty.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A translation file in CP1252 of (English, translation) pairs.
QByteArray QrxFile(const char *language, const std::vector<std::pair<const char *, const char *>> &pairs)
{
    // The literals are UTF-8 and are converted here, so \xC3\x96 becomes the single byte 0xD6. The
    // result of fromUtf8 is dereferenced unchecked, which means each text passed in must exist in
    // CP1252.
    const auto cp = CodePage::Load("CP1252");
    TEntryList entries;
    for (const auto &[english, translated] : pairs)
        entries.push_back({ByteString(*cp->fromUtf8(english)), ByteString(*cp->fromUtf8(translated))});
    const std::string bytes = SerializeTranslationFile(*cp->fromUtf8(language), "", entries);
    // The constructor copies the bytes, since the std::string ends with this function.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Gives the first column of the first row as text. A failed open, a statement that doesn't compile
// and a result without rows all give an empty string. Opening read-only keeps the check from
// creating a missing database.
QString Query(const QString &db, const char *sql)
{
    sqlite3 *handle = nullptr;
    QString value;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        // Finalizing frees the column text, so value has to be copied out before. A null
        // statement, left by a failed prepare, is accepted.
        sqlite3_finalize(s);
    }
    // SQLite may hand out a handle even when opening fails, so the close stands outside the
    // branch.
    sqlite3_close(handle);
    return value;
}

// Six entries after the header, of which a memory learns four: "Close" is marked fuzzy and
// "Behalten" drops the {0} of its English text. Counts such as "German 4" in the tests rest on
// this. The literal is split after \xB6 because the f of "ffnen" would otherwise be read as
// another hex digit.
const QByteArray kPo = "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                       "msgid \"2 hours\"\nmsgstr \"2 Stunden\"\n\n"
                       "msgid \"Set {0} watched by {1}?\"\nmsgstr \"{0} als gesehen von {1} markieren?\"\n\n"
                       "msgid \"Open window\"\nmsgstr \"Fenster \xC3\xB6" "ffnen\"\n\n"
                       "msgid \"Line\\tone\\nand two\"\nmsgstr \"Zeile\\teins\\nund zwei\"\n\n"
                       "#, fuzzy\nmsgid \"Close\"\nmsgstr \"Zu\"\n\n"
                       "msgid \"Keep {0}\"\nmsgstr \"Behalten\"\n";

}  // namespace

// Each test writes its input files, runs the program through qrx() and compares exit status, both
// outputs and often the database or the written file. The status is 0 for success, 1 for nothing
// suggested or differences found, and 2 for an error. The tests share one temporary folder but
// name their databases differently, so a new test needs names of its own. Slots ending in _data
// supply the rows for the slot of the same name.
class TestQrxMemory : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    QString temp(const QString &name) const { return tmp.filePath(name); }

    // Blocks until the program ends. It runs inside the temporary folder, which is why the tests
    // can pass bare names such as "de.qrx" and find them unchanged in the output.
    Result qrx(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        QProcessEnvironment e = env;
        // LC_ALL outranks LANG and the other LC_ variables, so the caller's locale doesn't affect
        // the run. It is set on a copy and leaves the test's own environment alone.
        e.insert("LC_ALL", "C.UTF-8");
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(tmp.path());
        p.start(QStringLiteral(QRX_PROGRAM), args);
        Result r;
        // waitForFinished is also false when the program could not be started. Returning here
        // keeps the -1 of Result, and a process still running is killed when p is destroyed.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.status = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // A memory that learned kPo.
    QString learned(const QString &name)
    {
        const QString db = temp(name);
        // A database left under the same name would turn "added" into "already known" and shift
        // the counts.
        QFile::remove(db);
        WriteAll(temp("learn.po"), kPo);
        // No --language is given; it comes from the "Language: de" line in the header of kPo.
        const Result r = qrx({"memory", "add", temp("learn.po"), "--memory", db});
        // Only warns, as a function that returns a path can't use QVERIFY. The caller's own
        // comparisons then fail, with this output to explain them.
        if (r.status != 0)
            qWarning() << r.err;
        return db;
    }

private slots:
    // Runs before the other slots. If it fails, Qt Test runs none of them, so they needn't check
    // the folder again.
    void initTestCase() { QVERIFY(tmp.isValid()); }

    // Each kind of file, its counts, its language, and nothing twice.
    void addsEveryKindOfFile()
    {
        const QString db = temp("every.db");
        // Only "Save" is learned. "Quit" has no translation and is passed over without a note,
        // while "Elemente" lacks {0} and gets one.
        WriteAll(temp("de.qrx"), QrxFile("Deutsch", {{"Save", "Speichern"}, {"Quit", ""}, {"{0} items", "Elemente"}}));
        WriteAll(temp("de.po"), kPo);
        // One unit is learned. The state needs-review-translation counts as fuzzy, just like the
        // flag in a PO file.
        WriteAll(temp("fr.xlf"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
                 "<file original=\"x\" source-language=\"en\" target-language=\"fr\" datatype=\"plaintext\"><body>\n"
                 "<trans-unit id=\"1\"><source>Save</source><target>Enregistrer</target></trans-unit>\n"
                 "<trans-unit id=\"2\"><source>Quit</source><target state=\"needs-review-translation\">Q</target>"
                 "</trans-unit>\n</body></file></xliff>\n");
        // The first unit yields two pairs. "Sichern" is new although "Save" already has
        // "Speichern", because another translation of the same text is a unit of its own.
        // "Enregistrer" is already known from fr.xlf.
        WriteAll(temp("m.tmx"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\"><header srclang=\"en\" "
                                "datatype=\"plaintext\" segtype=\"sentence\" adminlang=\"en\" o-tmf=\"x\" "
                                "creationtool=\"x\" creationtoolversion=\"1\"/><body>\n"
                                "<tu><tuv xml:lang=\"en-US\"><seg>Save</seg></tuv><tuv xml:lang=\"de-DE\"><seg>Sichern"
                                "</seg></tuv><tuv xml:lang=\"fr\"><seg>Enregistrer</seg></tuv></tu>\n"
                                "<tu><tuv xml:lang=\"de\"><seg>Ohne Englisch</seg></tuv></tu>\n"
                                "</body></tmx>\n");
        // The order of the files matters to the counts: with m.tmx ahead of fr.xlf, the French
        // pair would be new in the former and known in the latter.
        Result r = qrx({"memory", "add", "de.qrx", "de.po", "fr.xlf", "m.tmx", "--memory", db});
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(r.out, QByteArray("de.qrx: 1 added, 0 already known\n"
                                   "de.po: 4 added, 0 already known\n"
                                   "fr.xlf: 1 added, 0 already known\n"
                                   "m.tmx: 1 added, 1 already known\n"));
        // What was left out is said; a qrx entry without its placeholder
        // and the PO's fuzzy and placeholder-dropping ones.
        for (const char *said : {"qrx: note: de.qrx: 1 translation that lacks a placeholder of its English text was "
                                 "left out",
                                 "qrx: note: de.po: 1 translation marked fuzzy was left out",
                                 "qrx: note: fr.xlf: 1 translation marked fuzzy was left out",
                                 "qrx: note: m.tmx: 1 translation unit without an English text was skipped"})
            QVERIFY2(r.err.contains(said), r.err.constData());
        r = qrx({"memory", "languages", "--memory", db});
        QCOMPARE(r.status, 0);
        // German has 1 from de.qrx, 4 from de.po and 1 from m.tmx; de-DE and de are counted as one
        // language.
        QCOMPARE(r.out, QByteArray("French\t1\nGerman\t6\n"));
        // Origins: the file's path, or the TMX file's name.
        QCOMPARE(Query(db, "SELECT origin FROM batches ORDER BY id LIMIT 1"), temp("de.qrx"));
        QCOMPARE(Query(db, "SELECT origin FROM batches ORDER BY id DESC LIMIT 1"), QString("imported from m.tmx"));

        // The same four files again: what was added before must now be known, and the 2 of m.tmx
        // are its German and its French pair.
        r = qrx({"memory", "add", "de.qrx", "de.po", "fr.xlf", "m.tmx", "--memory", db});
        QCOMPARE(r.out, QByteArray("de.qrx: 0 added, 1 already known\nde.po: 0 added, 4 already known\n"
                                   "fr.xlf: 0 added, 1 already known\nm.tmx: 0 added, 2 already known\n"));
        // The mask covers the owner, user, group and other bits. Qt reports the current user's
        // rights beside the owner's, so this demands read and write for the owner and nothing for
        // group or others.
        QCOMPARE(QFileInfo(db).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                            QFile::WriteUser);

        // A file that names no language needs --language; the others of
        // the command are still added.
        WriteAll(temp("none.qrx"), QrxFile("", {{"Help", "Hilfe"}}));
        // The failing file comes first on purpose of the check: the run must go on to de.qrx and
        // still end with status 2.
        r = qrx({"memory", "add", "none.qrx", "de.qrx", "--memory", db});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("qrx: none.qrx: the file names no language; give it with --language"),
                 r.err.constData());
        QCOMPARE(r.out, QByteArray("de.qrx: 0 added, 1 already known\n"));
        // de_AT is filed under German, which raises the count from 6 to 7.
        r = qrx({"memory", "add", "none.qrx", "--language", "de_AT", "--memory", db});
        QCOMPARE(r.out, QByteArray("none.qrx: 1 added, 0 already known\n"));
        QCOMPARE(qrx({"memory", "languages", "--memory", db}).out, QByteArray("French\t1\nGerman\t7\n"));

        // A file that can't be read adds nothing and says so.
        WriteAll(temp("bad.po"), "msgid \"a\"\nmsgstr \"b\n");
        r = qrx({"memory", "add", "bad.po", "--memory", db});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith("qrx: bad.po:2: "), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    // A TMX file OmegaT exported (its level 2, made by
    // data/omegat-project/make-tmx.sh): languages EN-US and DE-DE, the
    // source language in the header, a document type declaration.
    void addsOmegaTsTmx()
    {
        const QString db = temp("omegat.db");
        Result r = qrx({"memory", "add", QStringLiteral(QRX_DATA "/omegat-level2.tmx"), "--memory", db});
        QVERIFY2(r.status == 0, r.err.constData());
        // The program prints the path as it was given, and that depends on QRX_DATA, so only the
        // end is compared.
        QVERIFY(r.out.endsWith("omegat-level2.tmx: 4 added, 0 already known\n"));
        QCOMPARE(qrx({"memory", "languages", "--memory", db}).out, QByteArray("German\t4\n"));
        // QProcess passes the arguments without a shell, so the quotes, & and < reach the program
        // as they stand. The output must show them as plain text, not as XML entities.
        r = qrx({"memory", "suggest", "Tom & \"Jerry\" <now>", "--language", "de", "--memory", db});
        QCOMPARE(r.out, QByteArray("100\tTom & \xE2\x80\x9EJerry\xE2\x80\x9C <jetzt>\tTom & \"Jerry\" <now>\n"));
        // The stored unit has {0} before {1} and the query has them swapped. The swap is carried
        // into the translation, while the last column keeps the stored English.
        r = qrx({"memory", "suggest", "Set {1} watched by {0}?", "--language", "de", "--memory", db});
        QCOMPARE(r.out, QByteArray("100\t{1} als gesehen von {0} markieren?\tSet {0} watched by {1}?\n"));
    }

    void suggest_data()
    {
        // QFETCH looks columns up by name and type, so these must agree with suggest(). The
        // expected output has the score, the adapted translation and the stored English text,
        // separated by tabs.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("the same text") << QStringList{"2 hours", "--language", "German"} << 0
                                       << QByteArray("100\t2 Stunden\t2 hours\n");
        // The memory holds "2 hours". The 3 replaces the 2 in the translation too, and the match
        // still scores 100.
        QTest::newRow("its number carried") << QStringList{"3 hours", "--language", "Deutsch"} << 0
                                            << QByteArray("100\t3 Stunden\t2 hours\n");
        QTest::newRow("its placeholders renumbered")
            << QStringList{"Set {1} watched by {0}?", "--language", "de_DE"} << 0
            << QByteArray("100\t{1} als gesehen von {0} markieren?\tSet {0} watched by {1}?\n");
        // One added letter brings the score below 100, and the stored translation is given as it
        // is.
        QTest::newRow("fuzzy") << QStringList{"Open windows", "--language", "de"} << 0
                               << QByteArray("91\tFenster \xC3\xB6" "ffnen\tOpen window\n");
        QTest::newRow("case changed") << QStringList{"open window", "--language", "de"} << 0
                                      << QByteArray("90\tFenster \xC3\xB6" "ffnen\tOpen window\n");
        // The argument holds a real tab and line break, but the output spells them \t and \n.
        // Written raw they would break the form of one line per suggestion with tabs between its
        // fields.
        QTest::newRow("tabs and line breaks escaped")
            << QStringList{"Line\tone\nand two", "--language", "de"} << 0
            << QByteArray("100\tZeile\\teins\\nund zwei\tLine\\tone\\nand two\n");
        QTest::newRow("limit") << QStringList{"3 hours", "--language", "de", "--limit", "1"} << 0
                               << QByteArray("100\t3 Stunden\t2 hours\n");
        // Finding nothing is status 1 with both outputs empty, distinct from the 2 of an error.
        QTest::newRow("none") << QStringList{"Something else entirely", "--language", "de"} << 1 << QByteArray();
        QTest::newRow("another language") << QStringList{"2 hours", "--language", "French"} << 1 << QByteArray();
        QTest::newRow("the fuzzy entry was not learned") << QStringList{"Close", "--language", "de"} << 1
                                                         << QByteArray();
    }

    void suggest()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        // Static, so the database is built on the first row and shared by the rest. That holds
        // only as long as suggest leaves the memory's content unchanged.
        static const QString db = learned("suggest.db");
        const Result r = qrx(QStringList{"memory", "suggest"} + args + QStringList{"--memory", db});
        QCOMPARE(r.out, out);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    }

    // Exported TMX is read back by another tool with the same texts, and
    // taken in again as the same units.
    void exportReadsBack()
    {
        const QString db = learned("export.db");
        // Texts that are easily lost in XML: markup characters, quotes, spaces at either end, and
        // carriage returns, which a parser turns into line feeds unless they are escaped. The bell
        // character can't stand in XML 1.0 at all.
        WriteAll(temp("marks.po"), "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n"
                                   "\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                   "msgid \"<b>Tom & \\\"Jerry\\\"</b>\\r\\n \"\n"
                                   "msgstr \" <b>Tom & \\\"Jerry\\\"</b> \xC3\xA9\\r\"\n\n"
                                   "msgid \"Bell\\a\"\nmsgstr \"Glocke\\a\"\n");
        Result r = qrx({"memory", "add", "marks.po", "--memory", db});
        QVERIFY2(r.status == 0, r.err.constData());
        r = qrx({"memory", "export", "--language", "Deutsch", "-o", "out.tmx", "--memory", db});
        QCOMPARE(r.status, 0);
        // The bell unit is in the memory but can't be exported. Leaving it out is a note, and the
        // status stays 0.
        QVERIFY2(r.err.contains("qrx: note: 1 unit was left out: its texts hold a control character"),
                 r.err.constData());
        const QByteArray tmx = ReadAll(temp("out.tmx"));
        QVERIFY(tmx.contains("xml:lang=\"de\""));

        const QString python = QStringLiteral("/usr/bin/python3");
        QProcess probe;
        // A missing interpreter and a missing module both end in the skip. It leaves the test, so
        // the import into a second memory further down isn't run either.
        probe.start(python, {"-c", "from translate.storage import tmx"});
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
            QSKIP("translate-toolkit's Python modules are not installed");
        QProcess p;
        // JSON carries the texts over the pipe, so line breaks, tabs and accented letters inside
        // them arrive unchanged.
        p.start(python, {"-c",
                         "import json, sys\n"
                         "from translate.storage import tmx\n"
                         "store = tmx.tmxfile(open(sys.argv[1], 'rb').read())\n"
                         "print(json.dumps([[u.source, u.target] for u in store.units]))\n",
                         temp("out.tmx")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QJsonArray units = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        QJsonArray expected;
        auto pair = [](const char *english, const char *translated) {
            return QJsonArray{QString::fromUtf8(english), QString::fromUtf8(translated)};
        };
        // The arrays are compared in order, so the export must also list units in the order they
        // were added: the four of kPo, then the one from marks.po.
        expected << pair("2 hours", "2 Stunden") << pair("Set {0} watched by {1}?", "{0} als gesehen von {1} markieren?")
                 << pair("Open window", "Fenster \xC3\xB6" "ffnen") << pair("Line\tone\nand two", "Zeile\teins\nund zwei")
                 << pair("<b>Tom & \"Jerry\"</b>\r\n ", " <b>Tom & \"Jerry\"</b> \xC3\xA9\r");
        QCOMPARE(units, expected);

        // Taken into a new memory, and out again: the same bytes.
        const QString second = temp("export2.db");
        r = qrx({"memory", "add", "out.tmx", "--memory", second});
        QCOMPARE(r.out, QByteArray("out.tmx: 5 added, 0 already known\n"));
        // Without -o the TMX goes to standard output. Equal bytes mean that the export may hold
        // nothing that depends on the database's name, the time or how the language was spelled in
        // the command.
        r = qrx({"memory", "export", "--language", "de", "--memory", second});
        QCOMPARE(r.out, tmx);
    }

    void fill()
    {
        const QString db = learned("fill.db");
        // Four entries count as empty: "5 hours", the one with placeholders, "Open windows" and
        // "Nothing like it". The entry with no English text isn't counted, and "Zwei Stunden" is
        // already filled.
        const QByteArray before = QrxFile("Deutsch", {{"5 hours", ""},
                                                      {"Set {1} watched by {0}?", ""},
                                                      {"Open windows", ""},
                                                      {"2 hours", "Zwei Stunden"},
                                                      {"", ""},
                                                      {"Nothing like it", ""}});
        WriteAll(temp("fill.qrx"), before);
        // The language comes from the file, and "5 hours" is filled from "2 hours" with its number
        // carried, giving "5 Stunden".
        Result r = qrx({"fill", "fill.qrx", "-o", "filled.qrx", "--memory", db});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray("2 of 4 empty translations filled\n"));
        // Only matches at 100 %: the fuzzy one stays empty, and a
        // translation already there stays as it is.
        const QByteArray expected = QrxFile("Deutsch", {{"5 hours", "5 Stunden"},
                                                        {"Set {1} watched by {0}?", "{1} als gesehen von {0} markieren?"},
                                                        {"Open windows", ""},
                                                        {"2 hours", "Zwei Stunden"},
                                                        {"", ""},
                                                        {"Nothing like it", ""}});
        QCOMPARE(ReadAll(temp("filled.qrx")), expected);
        // Writing to another name must leave the input untouched.
        QCOMPARE(ReadAll(temp("fill.qrx")), before);

        // In place; a language named otherwise; one the memory lacks.
        r = qrx({"fill", "fill.qrx", "-o", "fill.qrx", "--language", "fr", "--memory", db});
        // --language outranks the language named in the file: the memory has no French, so nothing
        // is found. This run comes before the German one because that one fills the file in place.
        QCOMPARE(r.out, QByteArray("0 of 4 empty translations filled\n"));
        QCOMPARE(ReadAll(temp("fill.qrx")), before);
        r = qrx({"fill", "fill.qrx", "-o", "fill.qrx", "--memory", db});
        QCOMPARE(r.status, 0);
        QCOMPARE(ReadAll(temp("fill.qrx")), expected);
    }

    void consistency()
    {
        // Texts are grouped with numbers and placeholders set aside. Entries 2, 4 and 8 are one
        // group, and 5 and 6 are another whose translations agree once renumbered. Entry 3 is
        // empty and doesn't count as a different translation of "Open".
        WriteAll(temp("c.qrx"), QrxFile("Deutsch", {{"Open", "\xC3\x96" "ffnen"},
                                                    {"2 hours", "2 Stunden"},
                                                    {"Open", ""},
                                                    {"3 hours", "3 Stunden"},
                                                    {"Set {0} of {1}", "{0} von {1}"},
                                                    {"Set {1} of {0}", "{1} von {0}"},
                                                    {"Open", "Aufmachen"},
                                                    {"10 hours", "10 Std."}}));
        Result r = qrx({"check", "--consistency", "c.qrx"});
        QCOMPARE(r.status, 1);
        const QByteArray out = r.out;
        QVERIFY2(out.contains("c.qrx: entries 1 and 7: \"Open\" is translated \"\xC3\x96" "ffnen\" and \"Aufmachen\"\n"),
                 out.constData());
        // The difference is told against the first entry of the group, so "10 Std." is set beside
        // entry 2 and not beside entry 4.
        QVERIFY2(out.contains("c.qrx: entries 2 and 8: \"2 hours\" is translated \"2 Stunden\" and \"10 Std.\"\n"),
                 out.constData());
        // Exactly two reports, which rules out one for entries 2 and 4 or for 5 and 6.
        QCOMPARE(out.count("entries "), 2);
        QVERIFY2(out.endsWith(", 2 translations differing\n"), out.constData());
        // Without the option, nothing of it.
        r = qrx({"check", "c.qrx"});
        // Differing translations alone don't fail a plain check.
        QCOMPARE(r.status, 0);
        QVERIFY(!r.out.contains("entries 1 and"));
    }

    // A file that is not a translation memory, or a damaged one, is
    // reported by every command and left as it is.
    void damagedMemory()
    {
        const QString good = learned("good.db");
        // A database cut short in its middle.
        QByteArray cut = ReadAll(good);
        // Half of the file must be long enough to keep SQLite's header whole, so the cut copy
        // still begins like a real database.
        QVERIFY(cut.size() > 8192);
        cut = cut.left(cut.size() / 2) + QByteArray(4096, '\x5a');
        // Another program's database.
        const QString other = temp("other.db");
        QFile::remove(other);
        sqlite3 *handle = nullptr;
        QCOMPARE(sqlite3_open(other.toUtf8().constData(), &handle), SQLITE_OK);
        QCOMPARE(sqlite3_exec(handle, "CREATE TABLE t(a); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before its bytes are read for the list below.
        sqlite3_close(handle);
        const QList<std::pair<QByteArray, QByteArray>> files = {
            {"This is a text file.\n", "the file is damaged or is not a translation memory"},
            {cut, "the file is damaged or is not a translation memory"},
            {ReadAll(other), "it is not a translation memory (it is left as it is)"}};
        WriteAll(temp("d.qrx"), QrxFile("Deutsch", {{"2 hours", ""}}));
        for (const auto &[bytes, why] : files) {
            const QString db = temp("damaged.db");
            // SQLite would take a log left by an earlier round as belonging to the new bytes, so
            // the side files go with the database.
            for (const QString &f : {db, db + "-wal", db + "-shm"})
                QFile::remove(f);
            WriteAll(db, bytes);
            // d.qrx itself is valid and names its language, so the memory is the only thing that
            // can fail these commands.
            const QList<QStringList> commands = {{"memory", "add", "d.qrx"},
                                                 {"memory", "suggest", "2 hours", "--language", "de"},
                                                 {"memory", "languages"},
                                                 {"memory", "export", "--language", "de"},
                                                 {"fill", "d.qrx", "-o", "d2.qrx"}};
            for (const QStringList &command : commands) {
                const Result r = qrx(command + QStringList{"--memory", db});
                QCOMPARE(r.status, 2);
                const QByteArray expected = "qrx: the translation memory " + db.toUtf8() + " can't be read: " + why;
                QVERIFY2(r.err.startsWith(expected), qPrintable(command.join(' ') + ": " + r.err));
                // Checked after each command, which also ensures that the next one meets the same
                // damaged bytes.
                QCOMPARE(ReadAll(db), bytes);
            }
            // fill must not leave an output file behind when the memory can't be read.
            QVERIFY(!QFile::exists(temp("d2.qrx")));
        }
    }

    // A full disk fails the one command, says so, and leaves the database
    // as it was.
    void fullDisk()
    {
        QTemporaryDir dir;
        // Resolves symbolic links, so the database path and the folder given in HALVORN_FAULT_DIR
        // are spelled alike.
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        const QString db = folder + "/full.db";
        WriteAll(folder + "/learn.po", kPo);
        QCOMPARE(qrx({"memory", "add", folder + "/learn.po", "--memory", db}).status, 0);
        WriteAll(folder + "/more.qrx", QrxFile("German", {{"More", "Mehr"}, {"Less", "Weniger"}}));
        const QByteArray baseline = ReadAll(db);
        // The main file alone serves as the baseline. Commits still waiting in a log would be
        // missing from it, so the log must be gone or empty.
        QVERIFY(!QFile::exists(db + "-wal") || QFileInfo(db + "-wal").size() == 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // env is passed only to the run under test. The other calls of qrx() use the plain
        // environment, and the checks between rounds run without the preloaded library.
        env.insert("LD_PRELOAD", FAULT_SHIM);
        const QString asan = env.value("ASAN_OPTIONS");
        // AddressSanitizer normally stops a program when another library is loaded ahead of its
        // runtime, as a preloaded one is. This option turns that check off, and options already
        // set are kept, joined by a colon.
        env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        env.insert("HALVORN_FAULT_DIR", folder);
        // The disk full from each write of the command on in turn, until one
        // comes too late to stop it.
        bool added = false, sawWrite = false;
        QElapsedTimer clock;
        clock.start();
        // Ends at the first run that succeeds. The caps on rounds and time only keep the loop
        // finite, and reaching one leaves added false, which fails the test below.
        for (int n = 1; n <= 200 && !added && clock.elapsed() < 120000; ++n) {
            // Each round starts from the same state: no side files, the baseline bytes, and access
            // for the owner alone.
            for (const QString &f : {db, db + "-wal", db + "-shm"})
                QFile::remove(f);
            WriteAll(db, baseline);
            QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            // arg(n) replaces both places marked %1, so the third round on Linux, where ENOSPC is
            // 28, sets "full3:3+:28".
            env.insert("HALVORN_FAULT", QString("full%1:%1+:%2").arg(n).arg(ENOSPC));
            const Result r = qrx({"memory", "add", folder + "/more.qrx", "--memory", db}, env);
            // Must hold after a failed run as well as after a successful one, so it stands before
            // the two are told apart.
            QCOMPARE(Query(db, "PRAGMA integrity_check"), QString("ok"));
            const QByteArray languages = qrx({"memory", "languages", "--memory", db}).out;
            if (r.status == 0) {
                QCOMPARE(r.out, QByteArray(folder.toUtf8() + "/more.qrx: 2 added, 0 already known\n"));
                QCOMPARE(languages, QByteArray("German\t6\n"));
                added = true;
                // Leaves before the checks below, which apply to failed runs only.
                break;
            }
            QCOMPARE(r.status, 2);
            QVERIFY(r.out.isEmpty());
            // Failed at opening (which writes the log's index) or at adding.
            const QByteArray head = "qrx: the translation memory " + db.toUtf8() + " can't be ";
            const QByteArray atOpen = head + "read: the disk is full\n";
            const QByteArray atAdd =
                head + "written: the disk is full; nothing of " + folder.toUtf8() + "/more.qrx was added\n";
            // A flush refused for want of room is the disk's error.
            const QByteArray atFlush = head + "written: the disk reported an error; nothing of " + folder.toUtf8() +
                                       "/more.qrx was added\n";
            QVERIFY2(r.err == atOpen || r.err == atAdd || r.err == atFlush,
                     qPrintable(QString("write %1: %2").arg(n).arg(r.err)));
            // Failures at opening alone would prove nothing about undoing a half-finished add, so
            // at least one round must fail while adding.
            sawWrite = sawWrite || r.err == atAdd;
            // Still the 4 units of kPo: an add counts in full or not at all, so a total of 5 would
            // be an error.
            QCOMPARE(languages, QByteArray("German\t4\n"));
        }
        QVERIFY(added);
        QVERIFY(sawWrite);
    }

    // Two programs adding and one reading, at once: all succeed.
    void addsAndReadsAtOnce()
    {
        const QString db = learned("together.db");
        QList<QByteArray> files;
        for (int f = 0; f < 2; ++f) {
            QByteArray po = "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
            // The file number keeps the English texts of the two files apart. Within a file they
            // differ only in a number, and each must still be stored as its own unit, though
            // suggest can carry numbers over.
            for (int i = 0; i < 3000; ++i)
                po += QByteArray("\nmsgid \"Item ") + QByteArray::number(f) + " number " + QByteArray::number(i) +
                      " of the list\"\nmsgstr \"Element " + QByteArray::number(i) + "\"\n";
            WriteAll(temp(QString("together%1.po").arg(f)), po);
        }
        QElapsedTimer clock;
        clock.start();
        // The first round adds, and later ones find everything known. The time limit is tested
        // between rounds, and the checks after the loop hold after one round too.
        for (int round = 0; round < 3 && clock.elapsed() < 60000; ++round) {
            // QProcess can't be copied or moved, so the vector holds pointers. Their order follows
            // commands, which the indexes below rely on.
            std::vector<std::unique_ptr<QProcess>> running;
            const QList<QStringList> commands = {{"memory", "add", "together0.po"},
                                                 {"memory", "add", "together1.po"},
                                                 {"memory", "suggest", "3 hours", "--language", "de"}};
            for (const QStringList &command : commands) {
                auto p = std::make_unique<QProcess>();
                p->setWorkingDirectory(tmp.path());
                // qrx() would wait for each program before starting the next, so the processes are
                // started here directly and waited for afterwards.
                p->start(QStringLiteral(QRX_PROGRAM), command + QStringList{"--memory", db});
                running.push_back(std::move(p));
            }
            for (auto &p : running) {
                QVERIFY(p->waitForFinished(60000));
                const QByteArray err = p->readAllStandardError();
                QVERIFY2(p->exitCode() == 0, err.constData());
                // A wait for the other writer has to stay unseen, so a message about a locked
                // database fails the test even with exit code 0.
                QVERIFY2(!err.contains("locked"), err.constData());
            }
            QCOMPARE(running[2]->readAllStandardOutput(), QByteArray("100\t3 Stunden\t2 hours\n"));
            QCOMPARE(running[0]->readAllStandardOutput(),
                     round == 0 ? QByteArray("together0.po: 3000 added, 0 already known\n")
                                : QByteArray("together0.po: 0 added, 3000 already known\n"));
        }
        // 4 units from kPo and 3000 from each file. Fewer would mean that one writer's units were
        // lost, and more that repeated adds made duplicates.
        QCOMPARE(qrx({"memory", "languages", "--memory", db}).out, QByteArray("German\t6004\n"));
    }

    void usage_data()
    {
        // Only the last row names a memory, so the others must be refused for their arguments
        // alone.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("suggest without a language")
            << QStringList{"memory", "suggest", "x"} << QByteArray("memory suggest needs --language");
        QTest::newRow("a limit of 0") << QStringList{"memory", "suggest", "x", "--language", "de", "--limit", "0"}
                                      << QByteArray("--limit must be a number of suggestions from 1 on");
        QTest::newRow("an unknown command") << QStringList{"memory", "forget"}
                                            << QByteArray("unknown command memory forget");
        QTest::newRow("fill without -o") << QStringList{"fill", "a.qrx"} << QByteArray("fill needs -o OUT.qrx");
        QTest::newRow("export without a language")
            << QStringList{"memory", "export", "-o", "x.tmx"} << QByteArray("memory export needs --language");
        // No test writes x.csv, so the refusal must come from the kind of file its name shows, not
        // from its content.
        QTest::newRow("a CSV file") << QStringList{"memory", "add", "x.csv", "--memory", "u.db"}
                                    << QByteArray("x.csv: the translation memory takes translation files");
    }

    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, said);
        const Result r = qrx(args);
        QCOMPARE(r.status, 2);
        // Looks for the text anywhere in the error output, so other lines around it don't matter.
        QVERIFY2(r.err.contains(said), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestQrxMemory)
#include "tst_qrx_memory.moc"
