// Runs the built qrx program on the fixtures in data/ and checks its output,
// its exit status and the files it writes.

#include "CodePage.h"
#include "Input.h"
#include "TranslationDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <variant>

using namespace halvorn;

namespace {

// The outcome of one qrx process as run() hands it back. status keeps -1 when the process could
// not be started, ran past the time limit or crashed, and since the tests expect only 0, 1 or 2,
// such a run fails whatever comparison is made with it. out and err hold raw bytes, because some
// tests compare output byte for byte; the others decode it as UTF-8 themselves.
struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// QRX_DATA is a string literal set by the build, so the path is joined at compile time but for the
// name. Needed by the test process itself, whose working folder is not changed: run() starts qrx
// inside the data folder, so the bare fixture name in its arguments and Data(name) here mean the
// same file.
QString Data(const QString &name)
{
    return QStringLiteral(QRX_DATA "/") + name;
}

// A file that cannot be opened gives an empty array, the same as a file of zero length. Where that
// difference matters, a test asks QFileInfo::exists as well, as the tests do that expect no output
// to have been written.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The checks inside return from this helper only: a failed write marks the running test as failed,
// yet the caller goes on with its next statement. The file is closed when f leaves scope, so its
// bytes are on their way to the system before the caller starts qrx on it.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate matters where a test writes the same name twice, as importCodePageFromLanguage does
    // with its PO file: the second text is shorter, and without it the end of the first would
    // remain behind it.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Takes the length from the string and not from a terminator, because texts and whole translation
// files hold 0 bytes: a version number alone has three of them. The bytes are copied, so the
// string may be a temporary, as the result of SerializeTranslationFile is in most calls.
QByteArray Bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The way back from Bytes(), for the functions linked into the test, which work on std::string.
// The size is passed here too, so that a text such as "Nul", a 0 byte and "inside" keeps all ten
// characters.
std::string Std(const QByteArray &b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Asks the C library for the wording, so that an expected message can name an errno value such as
// ENOENT and need not spell out a text that differs between systems.
QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads a file in the test process, with the same parser whose messages checkUnreadable compares
// with qrx's. If the parser gives a ReadError, the caller gets a default TranslationFile, without
// entries, so a test that expects entries fails at its own comparison and no variant is accessed
// wrongly.
TranslationFile Parse(const QByteArray &bytes)
{
    auto parsed = ParseTranslationFile(Std(bytes));
    if (auto *file = std::get_if<TranslationFile>(&parsed))
        return *file;
    return {};
}

// An XLIFF document around the given trans-units.
QByteArray Xliff(const QByteArray &units)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
           "<file original=\"x\" source-language=\"en\" datatype=\"plaintext\"><body>\n" +
           units + "</body></file></xliff>\n";
}

// A CSV file whose rows start `before` bytes before the end of the first
// piece that qrx reads: blank lines after the header row push them there.
QByteArray CsvAcrossPieces(const QByteArray &rows, int before)
{
    const QByteArray header = "Entry,English,Translation\r\n";
    // Taken from the reader itself, so that the cut stays where the rows want it if the piece size
    // changes; only the expected line numbers would then have to be worked out again. The cast
    // keeps the subtraction below in int, as `before` is one.
    const auto piece = static_cast<int>(halvorn::storage::InputFile::kPiece);
    return header + QByteArray(piece - before - static_cast<int>(header.size()), '\n') + rows;
}

// What translate-toolkit's converters do to the texts of a translation file
// (code page bytes). xliff2po reads each control placeholder's "&#xH;" as
// its character, but for U+0000, which stays the text "&#x0;". Its PO
// reader takes only the escapes \t, \n, \r, \\ and \" of qrx's PO files;
// every other control character stays the text of its escape, \a or \001.
// po2xliff also drops msgctxt, so the texts of an entry with the byte 0x04
// (escaped) keep that layer: "\\" for a backslash, "\x04" for the byte.
std::string ThroughToolkit(const std::string &text, bool fromPo, bool escaped)
{
    // Works byte by byte on code page text, which is enough because every code page used in these
    // tests has one byte per character. toolkitRoundTrip applies it to both texts of each entry to
    // work out what should come back from the converter.
    std::string out;
    for (const char ch : text) {
        // Without the unsigned type, a letter beyond ASCII such as 0xFC would be negative where
        // char is signed, count as less than 0x20 and be turned into an octal escape.
        const auto c = static_cast<unsigned char>(ch);
        // On the way from XLIFF to PO only the 0 byte changes. The size 1 in the other case makes
        // a string of that single character, whatever its value.
        if (!fromPo) {
            out += c == 0 ? std::string("&#x0;") : std::string(1, ch);
        } else if (escaped && (c == '\\' || c == 0x04)) {
            // Has to come before the general control character case: 0x04 would otherwise become
            // \004. A backslash turns into two and the byte 0x04 into the four characters \x04,
            // but only for an entry that has 0x04 in one of its texts, which the caller finds out.
            out += c == '\\' ? "\\\\" : "\\x04";
        } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            // The four control characters with a letter escape of their own; the others get three
            // octal digits. So 7 gives \a, while 1 gives \001, 0x1F gives \037 and 0x7F gives
            // \177. Tab, line feed and carriage return never arrive here, as the condition above
            // lets them through unchanged.
            static const std::map<unsigned char, std::string> named = {{7, "\\a"}, {8, "\\b"}, {11, "\\v"}, {12, "\\f"}};
            // Room for a backslash, three digits and the terminator: an unsigned char is at most
            // octal 377, so five of the eight bytes are used.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += named.count(c) ? named.at(c) : std::string(octal);
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

// Qt Test finds the private slots by name and runs them in the order they are declared. A slot
// X_data fills a table, and X then runs once for each row, fetching the row's values by column
// name with QFETCH. Each test drives the built program through run() and looks at what it printed
// and wrote; the translation file functions linked in here only prepare inputs and expected
// results. The one piece of shared state is the temporary folder, emptied by init().
class TestQrx : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // Runs qrx in the data folder, so that fixtures are named as they are
    // and messages start with the bare name.
    Result run(const QStringList &args, const QString &locale = QStringLiteral("C"),
               const QString &stdoutFile = {})
    {
        // Each call is a new process, so nothing carries over between runs but the files on disk.
        // Many tests use that: they run qrx two or three times in a row, each run reading what the
        // one before it wrote.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // qrx takes its default code page from the locale, so the caller's own settings must not
        // reach it. LC_ALL outranks the other two variables; with them removed as well, the locale
        // argument alone decides. Under the default "C" the tests expect CP1252, and under a
        // Russian locale CP1251.
        env.remove(QStringLiteral("LC_CTYPE"));
        env.remove(QStringLiteral("LANG"));
        env.insert(QStringLiteral("LC_ALL"), locale);
        p.setProcessEnvironment(env);
        // Lets a test write "translated.qrx" and get messages that begin with just that name.
        // Files in the temporary folder are passed with their full path, so for them the working
        // folder makes no difference.
        p.setWorkingDirectory(QStringLiteral(QRX_DATA));
        // With a file as its standard output the process has nothing to hand back there, and r.out
        // stays empty. Only writesAreAtomic uses it, to give qrx an output that refuses every
        // write.
        if (!stdoutFile.isEmpty())
            p.setStandardOutputFile(stdoutFile);
        p.start(QStringLiteral(QRX_PROGRAM), args);
        Result r;
        // A minute is far more than a run needs; it is there so that a reader waiting for ever,
        // say on a named pipe, ends as a failed test and not as a hung one. On the early return
        // the destructor of p kills a process that is still running.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.status = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // Only forms the path; nothing is created. The folder itself is removed with everything in it
    // when tmp is destroyed at the end of the run.
    QString temp(const QString &name) const { return tmp.filePath(name); }

    // The files in the temporary folder, to see that nothing is left behind.
    QStringList tempFiles() const
    {
        // Hidden files are listed so that a temporary file with a leading dot, left over from an
        // interrupted write, would be seen. Folders are not listed, which writesAreAtomic counts
        // on after it has made one. Sorting by name gives the lists a fixed order to compare with.
        return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // entryList gives bare names, so each goes through temp() to be removed from the right folder.
    // A subfolder stays until the end of the run.
    void clearTemp()
    {
        for (const QString &name : tempFiles())
            QFile::remove(temp(name));
    }

private slots:
    void initTestCase()
    {
        // If one of these checks fails, Qt Test runs none of the test functions, so a missing
        // program shows up as one clear failure here and not as a status of -1 in every test.
        QVERIFY(tmp.isValid());
        QVERIFY2(QFileInfo::exists(QStringLiteral(QRX_PROGRAM)), QRX_PROGRAM);
    }
    // Called before each test function and before each row of a table. That is why rows can share
    // fixed names such as out.qrx: a leftover would make "nothing was written" checks fail, and
    // "qrx new" would refuse to overwrite the file of the row before.
    void init() { clearTemp(); }

    void checkPassesFreshDocument()
    {
        // The count of 344 is the size of the built-in catalogue. newWritesEditorBytes holds the
        // same number as bytes, 0x158 with the low byte first, so both change together when a text
        // is added to the catalogue or removed from it.
        const QString file = temp(QStringLiteral("fresh.qrx"));
        QCOMPARE(run({"new", file}).status, 0);
        const Result r = run({"check", file});
        QCOMPARE(r.status, 0);
        // Every catalogue text once, nothing else: no problem and no note.
        QCOMPARE(r.out, (file + ": 344 entries, 0 translated, 0 problems\n").toUtf8());
    }

    void check_data()
    {
        // `present` and `absent` hold pieces of the output that must and must not occur; the
        // output as a whole is not compared. The status expected is 0 where there are only notes,
        // 1 where a translation lacks a placeholder and 2 where a file could not be read.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("dropped placeholders")
            << QStringList{"placeholder.qrx"} << 1
            << QStringList{
                   "placeholder.qrx: entry 2 (\"Set {0} DVDs watched by {1}?\"): "
                   "the translation \"{0} DVDs gesehen?\" lacks {1}, which its English text has\n",
                   "placeholder.qrx: entry 4 (\"File not found: [{0}.DVD]\"): "
                   "the translation \"Datei fehlt\" lacks {0}, which its English text has\n",
                   "placeholder.qrx: 5 entries, 4 translated, 2 problems\n"}
            // Both placeholders in another order, and an empty translation, pass.
            << QStringList{"entry 3 (", "entry 5 ("};
        // Shows the line between notes and problems: repeated texts, texts outside the catalogue
        // and catalogue texts that are absent all leave the status at 0. The absent strings make
        // sure that entry 2, whose text the catalogue has, gets no note, and that a catalogue text
        // the document does hold is not called lacking.
        QTest::newRow("notes are information only")
            << QStringList{"translated.qrx"} << 0
            << QStringList{
                   "translated.qrx: entry 3 (\"Add\"): note: the same English text as entry 1\n",
                   "translated.qrx: entry 4 (\"\"): note: not in the catalogue",
                   "translated.qrx: entry 8 (\"Nul\\x00inside\"): note: not in the catalogue",
                   "translated.qrx: note: lacks the catalogue text \"Action\"; the editor adds it untranslated\n",
                   "translated.qrx: 18 entries, 17 translated, 0 problems\n"}
            << QStringList{"lacks {", "lacks the catalogue text \"Accessories\"",
                           "entry 2 (\"Set {0} watched by {1}?\"): note"};
        // Versions below 1 are read and only noted, and a document without entries counts as 0 of
        // everything. Version 2 is another matter: checkUnreadable expects it to be refused.
        QTest::newRow("other version numbers")
            << QStringList{"version-7.qrx", "version0.qrx"} << 0
            << QStringList{"version-7.qrx: note: version -7;", "version0.qrx: note: version 0;",
                           "version0.qrx: 0 entries, 0 translated, 0 problems\n"}
            << QStringList{};
        // The worst result decides the status: 2 for the unreadable file wins over 1 for the
        // problems found before it. The files after it are still checked, as the last line
        // expected shows. The cannot-open line goes to standard output among the others, at the
        // start of a line and without the file name in front.
        QTest::newRow("a problem and an unreadable file")
            << QStringList{"placeholder.qrx", "missing.qrx", "translated.qrx"} << 2
            << QStringList{"placeholder.qrx: 5 entries, 4 translated, 2 problems\n",
                           "\nCannot open file missing.qrx: " + Reason(ENOENT) + "\n",
                           "translated.qrx: 18 entries, 17 translated, 0 problems\n"}
            << QStringList{"missing.qrx: Cannot open"};
    }

    void check()
    {
        QFETCH(QStringList, files);
        QFETCH(int, status);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // All files of a row go into a single run, so the status compared is the one for all of
        // them together. The output is searched as decoded text because the messages quote
        // translations, which may go beyond ASCII.
        const Result r = run(QStringList{"check"} + files);
        QCOMPARE(r.status, status);
        const QString out = QString::fromUtf8(r.out);
        for (const QString &s : present)
            QVERIFY2(out.contains(s), qPrintable(s + "\n--- not in ---\n" + out));
        for (const QString &s : absent)
            QVERIFY2(!out.contains(s), qPrintable(s));
    }

    // Notes that each entry can have are listed for the first 10 entries;
    // one line counts the rest, so that a file of a million entries outside
    // the catalogue does not give a million notes.
    void checkSumsNotesPerEntry_data()
    {
        // Entries are numbered with the outside texts first, then the first "Add", then its
        // repeats. With 11 and 11, entry 12 is the first "Add" and 13 to 23 repeat it; ten of
        // those are listed, up to entry 22, and entry 23 is only counted.
        QTest::addColumn<int>("outside");  // entries not in the catalogue, "Text 1", ...
        QTest::addColumn<int>("repeats");  // entries "Add" after the first
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The marker takes the count together with its verb, since the wording differs for one
        // entry and for several: "1 more entry is" against "4990 more entries are". The count is
        // what remains after the ten listed, so 5000 outside texts give 4990 and 3000 repeats give
        // 2990.
        const QString outsideSum = "sums.qrx: note: %1 not in the catalogue; the editor keeps them as they are\n";
        const QString repeatSum = "sums.qrx: note: %1 the same English text as an earlier entry\n";
        QTest::newRow("ten of each: all listed")
            << 10 << 10
            << QStringList{"sums.qrx: entry 10 (\"Text 10\"): note: not in the catalogue;",
                           "sums.qrx: entry 21 (\"Add\"): note: the same English text as entry 11\n"}
            << QStringList{"more entr"};
        // One over the limit, the smallest case in which a counting line appears, and the only one
        // that needs the singular. The row before it stops exactly at the limit, where no counting
        // line may show up at all.
        QTest::newRow("eleven of each: one counted")
            << 11 << 11
            << QStringList{"sums.qrx: entry 10 (\"Text 10\"): note: not in the catalogue;",
                           "sums.qrx: entry 22 (\"Add\"): note: the same English text as entry 12\n",
                           outsideSum.arg("1 more entry is"), repeatSum.arg("1 more entry has")}
            << QStringList{"entry 11 (\"Text 11\")", "entry 23 (\"Add\")"};
        QTest::newRow("thousands") << 5000 << 3000
                                   << QStringList{outsideSum.arg("4990 more entries are"),
                                                  repeatSum.arg("2990 more entries have")}
                                   << QStringList{"entry 11 (\"Text 11\")", "entry 5012 (\"Add\")"};
    }

    void checkSumsNotesPerEntry()
    {
        QFETCH(int, outside);
        QFETCH(int, repeats);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        TEntryList entries;
        for (int i = 1; i <= outside; ++i)
            entries.push_back({"Text " + std::to_string(i), ""});
        // Runs from 0 up to and including `repeats`, which makes one "Add" more than there are
        // repeats: the first is the entry that the others are compared with. That is the + 1 in
        // the total expected at the end.
        for (int i = 0; i <= repeats; ++i)
            entries.push_back({"Add", ""});
        const QString file = temp(QStringLiteral("sums.qrx"));
        WriteAll(file, Bytes(SerializeTranslationFile("", "", entries)));
        const Result r = run({"check", file});
        QCOMPARE(r.status, 0);
        QString out = QString::fromUtf8(r.out);
        // The messages name the full path of the temporary folder, which differs from run to run.
        // Cutting it down to the bare name lets the table hold fixed texts.
        out.replace(file, QStringLiteral("sums.qrx"));
        // Counted as well as searched for: the pieces in the table would also be found if an
        // eleventh entry were listed with some other wording of its number.
        QCOMPARE(out.count(QStringLiteral("note: not in the catalogue;")), std::min(outside, 10));
        QCOMPARE(out.count(QStringLiteral("note: the same English text as entry ")), std::min(repeats, 10));
        for (const QString &s : present)
            QVERIFY2(out.contains(s), qPrintable(s + "\n--- not in ---\n" + out.left(4000)));
        for (const QString &s : absent)
            QVERIFY2(!out.contains(s), qPrintable(s));
        // The counting lines come before the count of the file.
        QVERIFY(out.endsWith(QString("sums.qrx: %1 entries, 0 translated, 0 problems\n").arg(outside + repeats + 1)));
    }

    // The tables that find an English text's first entry grow many times
    // over a large file: repeats at its end still name their first entry,
    // and --strict still compares their translations with its.
    void repeatsFoundInALargeFile()
    {
        // The repeats come as entries 50001 to 50003, after all the distinct texts, and refer to
        // the first entry, one in the lower part and the last one before them. By then the tables
        // have grown to their full size, so an entry lost or moved while growing would lose its
        // repeat here.
        TEntryList entries;
        for (int i = 0; i < 50000; ++i)
            entries.push_back({"Text " + std::to_string(i), "Texte " + std::to_string(i)});
        for (int i : {0, 4095, 49999})
            entries.push_back({"Text " + std::to_string(i), "Autre " + std::to_string(i)});
        const QString file = temp(QStringLiteral("repeats.qrx"));
        WriteAll(file, Bytes(SerializeTranslationFile("", "", entries)));
        const Result r = run({"check", "--strict", "--code-page", "CP1252", file});
        QCOMPARE(r.status, 1);
        const QString out = QString::fromUtf8(r.out);
        int repeat = 50001;
        // i counts from 0 and entries from 1: text 4095 stands first in entry 4096, with the
        // translation "Texte 4095". Each repeat must give two lines, the note with the first
        // entry's number and the warning that also quotes the first entry's translation. The
        // prefix `where` is shared by both.
        for (int i : {0, 4095, 49999}) {
            const QString where = QString("%1: entry %2 (\"Text %3\"): ").arg(file).arg(repeat++).arg(i);
            QVERIFY2(out.contains(where + QString("note: the same English text as entry %1\n").arg(i + 1)),
                     qPrintable(where));
            QVERIFY2(out.contains(where + QString("warning: translated otherwise than in entry %1 (\"Texte %2\")\n")
                                              .arg(i + 1)
                                              .arg(i)),
                     qPrintable(where));
        }
        // Exactly three of each: none of the 50000 distinct texts may be taken for a repeat of
        // another.
        QCOMPARE(out.count("note: the same English text"), 3);
        QCOMPARE(out.count("translated otherwise"), 3);
    }

    // A file the reader refuses is reported with the reader's own message.
    void checkUnreadable_data()
    {
        // Rows either name a fixture in the data folder or bring their own bytes; checkUnreadable
        // looks which of the two it is. No message is given here, because the expected wording is
        // taken from the parser.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("contents");  // written to a temporary file when not empty
        QTest::newRow("damaged") << QString("damaged.qrx") << QByteArray();
        QTest::newRow("version 2") << QString("version2.qrx") << QByteArray();
        QTest::newRow("empty") << QString("empty.qrx") << QByteArray("", 0);
        // The size is spelled out because the bytes hold zeros, at which a QByteArray made from a
        // bare literal would end. The first four are the version number 1, the same that
        // newWritesEditorBytes expects at the start of a good file, so the reader gets past it and
        // fails on the length behind it.
        QTest::newRow("overlong length") << QString("overlong.qrx")
                                         << QByteArray("\x01\x00\x00\x00\x80\x80\x80\x80\x80\x01", 10);
    }

    void checkUnreadable()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, contents);
        QString path = Data(file);
        // Goes by the data folder and not by whether the row has bytes: the row "empty" has none,
        // and still needs a file of zero length to be made for it.
        if (!QFileInfo::exists(path)) {
            path = temp(file);
            WriteAll(path, contents);
        }
        // The parser is run in this process on the same bytes to learn its message; the program
        // must then print that message word for word after the path. A new wording in the parser
        // therefore needs no change here.
        auto parsed = ParseTranslationFile(Std(ReadAll(path)));
        QVERIFY(std::holds_alternative<ReadError>(parsed));
        const std::string &message = std::get<ReadError>(parsed).message;

        const QByteArray line = (path + ": ").toUtf8() + Bytes(message) + "\n";
        const Result r = run({"check", path});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, line);

        // Every command that reads it refuses it with the same line, and
        // writes nothing.
        const QString out = temp(QStringLiteral("out"));
        // "check" reports on standard output, while these three commands report on standard error
        // with "qrx: " in front of the same line, and leave standard output empty. In the import
        // the unreadable file is the base, so a good input does not save the run.
        const QList<QStringList> commands{{"dump", path},
                                          {"export", path, "--to", "po", "-o", out},
                                          {"import", "update.po", "--base", path, "-o", out}};
        for (const QStringList &args : commands) {
            const Result refused = run(args);
            QCOMPARE(refused.status, 2);
            QVERIFY(refused.out.isEmpty());
            QCOMPARE(refused.err, "qrx: " + line);
            QVERIFY(!QFileInfo::exists(out));
        }
    }

    // Compares with a stored dump, so any change in the escapes or the layout of a dump shows up
    // here.
    void dumpIsStableAndOneLinePerEntry()
    {
        const Result first = run({"dump", "translated.qrx"});
        QCOMPARE(first.status, 0);
        // The reviewed view of this file: escapes for the line breaks, 0 bytes,
        // control bytes and invisible characters, quotes inside texts.
        QCOMPARE(first.out, ReadAll(Data("translated.dump")));

        // The same bytes from another run and from a copy elsewhere.
        const QString copy = temp(QStringLiteral("copy.qrx"));
        // A copy under another path gives the same dump, which therefore cannot contain the name
        // or the folder of its file.
        QVERIFY(QFile::copy(Data("translated.qrx"), copy));
        QCOMPARE(run({"dump", "translated.qrx"}).out, first.out);
        QCOMPARE(run({"dump", copy}).out, first.out);

        // Header lines plus exactly one line per entry.
        QCOMPARE(first.out.count('\n'), 4 + 18);
    }

    // --code-page and its aliases, and the default taken from the locale.
    void dumpCodePage_data()
    {
        // Four spellings of one code page, one of them joined to the option with an equals sign,
        // and a last row without the option, where the locale is Russian. All rows share the
        // output expected in dumpCodePage.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("locale");
        QTest::newRow("CP1251") << QStringList{"--code-page", "CP1251"} << "C";
        QTest::newRow("windows-1251") << QStringList{"--code-page=windows-1251"} << "C";
        QTest::newRow("cp-1251") << QStringList{"--code-page", "cp-1251"} << "C";
        QTest::newRow("1251") << QStringList{"--code-page", "1251"} << "C";
        QTest::newRow("Russian locale") << QStringList{} << "ru_RU.UTF-8";
    }

    void dumpCodePage()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, locale);
        // The options stand between the command and the file, so this also shows that they need
        // not come last. The output is UTF-8 whatever the code page of the file, with the
        // placeholders and the quotation marks of the texts left alone.
        const Result r = run(QStringList{"dump"} + options + QStringList{"cyrillic.qrx"}, locale);
        QCOMPARE(r.status, 0);
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8("version 1\n"
                                                             "language \"Русский\"\n"
                                                             "author \"Иван Петров\"\n"
                                                             "entries 3\n"
                                                             "\"Add\" = \"Добавить\"\n"
                                                             "\"About\" = \"О программе «Ёж»\"\n"
                                                             "\"Set {0} watched by {1}?\" = \"{1} посмотрел {0}?\"\n"));
    }

    // Without --code-page, a file's texts are taken in the code page its
    // language implies, by its name in its own letters, in English or as a
    // code, and a line says so where that is not the system's code page.
    void codePageFromLanguage_data()
    {
        // The columns describe how a file is made and then how it is read: written in the code
        // page of the first column, read without naming one. The last column is the whole of
        // standard error, not a part of it.
        QTest::addColumn<QString>("written");   // the code page the file is made in
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QStringList>("options");  // the command and options that read it
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("said");  // on standard error; empty: nothing
        // Its three markers are filled in a single arg call: the code page used, the language as
        // the file has it, and the system's code page. The English name follows in parentheses
        // only where the file's own wording is something else, so "Greek" stands alone and "pl_PL"
        // is explained as Polish.
        const QString note = "its texts are taken as %1, the code page of its language %2; the system's is %3 "
                             "(--code-page names another)\n";
        QTest::newRow("Russian in its own letters, export")
            << "CP1251" << "Русский" << "Иван Петров" << QStringList{"export", "--to", "po"} << "C"
            << note.arg("CP1251", "\"Русский\" (Russian)", "CP1252");
        QTest::newRow("Greek by its English name, dump")
            << "CP1253" << "Greek" << "Νίκος" << QStringList{"dump"} << "C"
            << note.arg("CP1253", "\"Greek\"", "CP1252");
        QTest::newRow("Polish as a code, dump")
            << "CP1250" << "pl_PL" << "Łukasz" << QStringList{"dump"} << "C"
            << note.arg("CP1250", "\"pl_PL\" (Polish)", "CP1252");
        // No line is due here: the language implies CP1251, and under a Russian locale the
        // system's code page is CP1251 as well. The next row is silent for another reason: the
        // language is none that qrx knows, so the system's CP1252 is used.
        QTest::newRow("the system's own code page") << "CP1251" << "Русский" << "Иван Петров" << QStringList{"dump"}
                                                    << "ru_RU.UTF-8" << QString();
        QTest::newRow("no language known") << "CP1252" << "Hausdeutsch" << "Jörg" << QStringList{"dump"} << "C"
                                           << QString();
    }

    void codePageFromLanguage()
    {
        QFETCH(QString, written);
        QFETCH(QString, language);
        QFETCH(QString, author);
        QFETCH(QStringList, options);
        QFETCH(QString, locale);
        QFETCH(QString, said);
        const QString file = temp(QStringLiteral("lang.qrx"));
        // The file is made with its code page named, so the bytes of language and author are
        // certain. The second run has to arrive at that code page by itself.
        QCOMPARE(run({"new", file, "--code-page", written, "--language", language, "--author", author}).status, 0);
        const Result r = run(options + QStringList{file}, locale);
        QCOMPARE(r.status, 0);
        QCOMPARE(QString::fromUtf8(r.err), said.isEmpty() ? QString() : "qrx: " + file + ": " + said);
        // The author's letters go beyond ASCII in every row, so the name appears in the output
        // only if the bytes were decoded in the code page they were written in; another one would
        // give other letters or none.
        QVERIFY2(QString::fromUtf8(r.out).contains(author), r.out.left(600).constData());
        // A code page named on the command line is taken as it is, silently.
        const Result named = run(QStringList{"dump", "--code-page", written, file}, "C");
        QCOMPARE(named.err, QByteArray());
        QVERIFY(QString::fromUtf8(named.out).contains(author));
    }

    // An import takes the code page of the language its input carries,
    // else of its base's language.
    void importCodePageFromLanguage()
    {
        const QString po = temp(QStringLiteral("ru.po")), out = temp(QStringLiteral("ru.qrx"));
        // The PO file is UTF-8 and its header says "ru". The code page matters only for the
        // result: the translation must come out as CP1251 bytes, where the first letter of the
        // text is 0xC4, although the system's CP1252 is the default.
        WriteAll(po, QString::fromUtf8("msgid \"\"\nmsgstr \"Language: ru\\n\"\n\nmsgid \"Add\"\nmsgstr \"Добавить\"\n")
                         .toUtf8());
        Result r = run({"import", po, "-o", out});
        QCOMPARE(r.status, 0);
        QCOMPARE(QString::fromUtf8(r.err), "qrx: " + po + ": its texts are taken as CP1251, the code page of its "
                                          "language \"ru\" (Russian); the system's is CP1252 (--code-page names "
                                          "another)\n");
        QVERIFY((Parse(ReadAll(out)).Entries == TEntryList{{"Add", "\xC4\xEE\xE1\xE0\xE2\xE8\xF2\xFC"}}));

        // Now the input has no header, so the language has to come from the base, which is the
        // file the first import wrote. That also shows that the first import stored "ru" in it.
        // Base and output are the same path: the base is read before the result replaces it.
        WriteAll(po, QString::fromUtf8("msgid \"Add\"\nmsgstr \"Прибавить\"\n").toUtf8());
        r = run({"import", po, "--base", out, "-o", out});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains(": its texts are taken as CP1251"), r.err.constData());
        QVERIFY((Parse(ReadAll(out)).Entries ==
                 TEntryList{{"Add", "\xCF\xF0\xE8\xE1\xE0\xE2\xE8\xF2\xFC"}}));
    }

    void roundTrip_data()
    {
        // Each of the three formats gets 17 rows: seven fixtures in the code page they were made
        // in, and allbytes.qrx once in each of ten code pages. The row names hold all three
        // values, so a failure tells which combination broke.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("codePage");
        for (const char *format : {"po", "csv", "xliff"}) {
            auto row = [&](const char *file, const char *codePage) {
                QTest::addRow("%s %s %s", file, codePage, format) << file << format << codePage;
            };
            row("translated.qrx", "CP1252");
            row("placeholder.qrx", "CP1252");
            row("cyrillic.qrx", "CP1251");
            // A document with no entries at all still has to survive the trip. importEmptyPo
            // refuses a PO file that has neither entries nor header values, so here the version in
            // the header is what makes the export worth importing.
            row("version0.qrx", "CP1252");
            row("version-7.qrx", "CP1252");
            row("numbers.qrx", "CP1252");
            row("russian.qrx", "CP1251");
            // One fixture under ten code pages, because they differ in which bytes stand for a
            // character. A byte that means nothing in one of them must come back unchanged all the
            // same.
            for (const char *cp : {"CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256",
                                   "CP1257", "CP1258", "CP874"})
                row("allbytes.qrx", cp);
        }
    }

    void roundTrip()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(QString, codePage);
        // The format name serves as the extension, and the import below is given no --from, so
        // this also checks that qrx tells po, csv and xliff apart by the name of the input.
        const QString exported = temp("exported." + format);
        const QString back = temp(QStringLiteral("back.qrx"));

        const Result out = run({"export", file, "--to", format, "-o", exported, "--code-page", codePage});
        QCOMPARE(out.status, 0);
        QVERIFY(out.out.isEmpty());
        // The first way back has no base to lean on: version, language, author, order and texts
        // must all be in the exported file, or the bytes compared afterwards would differ. The
        // word "spreadsheet" in a message would mean that qrx took its own CSV export for a
        // damaged one.
        const Result in = run({"import", exported, "-o", back, "--code-page", codePage});
        QCOMPARE(in.status, 0);
        QVERIFY2(!in.err.contains("spreadsheet"), in.err.constData());
        QCOMPARE(ReadAll(back), ReadAll(Data(file)));

        // Onto the file itself: nothing of an untouched export looks changed.
        QVERIFY(QFile::remove(back));
        const Result onBase = run({"import", exported, "--base", file, "-o", back, "--code-page", codePage});
        QVERIFY2(onBase.status == 0 && !onBase.err.contains("changed") && !onBase.err.contains("spreadsheet"),
                 onBase.err.constData());
        QCOMPARE(ReadAll(back), ReadAll(Data(file)));

        // Standard output gets the same text as -o.
        const Result toStdout = run({"export", file, "--to", format, "--code-page", codePage});
        QCOMPARE(toStdout.status, 0);
        QCOMPARE(toStdout.out, ReadAll(exported));
    }

    // Files that went through a spreadsheet or another editor and back,
    // imported onto the file they were exported from: every text that
    // changed on the way is listed, and nothing is written unless
    // --accept-damage. The sheet-*.csv files are qrx's CSV exports of their
    // base opened with LibreOffice Calc 7.4's default CSV import (headless,
    // --infilter="CSV:44,34,76,1", with ",,1031" for German and ",,1036"
    // for French as the language of the import) and saved as CSV, in UTF-8
    // (76) or in Windows-1252 (1): what a spreadsheet makes of numbers, formulas,
    // dates and times, of CR LF and CR inside a cell, of 0 bytes, and of
    // Cyrillic in a code page without it. The toolkit-* files are
    // translated.qrx exported by qrx and converted once by translate-
    // toolkit's po2xliff and xliff2po, which write some control characters
    // as escapes. The editor-* files hold the bytes other editors write: an
    // XLIFF writer's LF for CR LF, a PO editor's escapes written as text.
    void importAgainstBase_data()
    {
        // Each report is the part of a line after "qrx: INPUT:", beginning with the place in the
        // input. englishChanged says how many reports of the row are about the English text; those
        // entries find no partner in the base, which decides how large the result is in
        // importAgainstBase.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QStringList>("reports");  // after "qrx: INPUT:"
        QTest::addColumn<int>("englishChanged");
        const QString marks = QStringLiteral("question marks where the base has letters: it was saved in a code page "
                                             "that lacks them");
        // Line and entry go in first, then both texts in one arg call. That call fills its markers
        // in a single pass, so a percent sign in a text such as "50%" is not looked at as a
        // marker. No translation is quoted, because an entry whose English text changed can't be
        // matched and its translation is not used.
        auto english = [](int line, int entry, const char *was, const char *now) {
            return QString("%1: entry %2: the English text was changed on its way (\"%3\" became \"%4\"); its "
                           "translation was not taken")
                .arg(line).arg(entry).arg(QString::fromUtf8(was), QString::fromUtf8(now));
        };
        // The counterpart for an entry whose English text is intact: it can be matched, so the
        // message names it by that text, shows both translations and gives the reason for the
        // suspicion in `why`.
        auto translation = [&](int line, int entry, const char *text, const char *was, const char *now,
                               const QString &why) {
            return QString("%1: entry %2 (\"%3\"): the translation was changed on its way (\"%4\" became \"%5\"): %6")
                .arg(line).arg(entry).arg(QString::fromUtf8(text), QString::fromUtf8(was), QString::fromUtf8(now), why);
        };
        QTest::newRow("spreadsheet saved in Windows-1252")
            << "sheet-question-marks.csv" << "russian.qrx" << "CP1251"
            << QStringList{"3: the language was changed on its way (\"Русский\" became \"???????\"): " + marks,
                           "4: the author was changed on its way (\"Иван Петров\" became \"???? ??????\"): " + marks,
                           translation(5, 1, "Add", "Добавить", "????????", marks),
                           translation(6, 2, "About", "О программе", "? ?????????", marks),
                           translation(7, 3, "Set {0} watched by {1}?", "{1} посмотрел {0}?", "{1} ????????? {0}?",
                                       marks),
                           translation(8, 4, "Version {0}", "Версия {0}", "?????? {0}", marks)}
            << 0;
        QTest::newRow("spreadsheet numbers, formulas and times")
            << "sheet-numbers.csv" << "numbers.qrx" << "CP1252"
            << QStringList{english(5, 1, "007", "7"), english(6, 2, "0123", "123"),
                           english(7, 3, "=Total", "#NAME?"), english(8, 4, "1e5", "1.00E+05"),
                           english(9, 5, "1.0", "1"), english(10, 6, "1,234", "1234"),
                           english(11, 7, "01:00", "01:00:00 AM"), english(12, 8, "00:30", "12:30:00 AM"),
                           english(15, 11, "12:30 PM", "12:30:00 PM"),
                           english(16, 12, "One\\r\\nTwo", "One\\nTwo"),
                           translation(20, 14, "Code", "0042", "42",
                                       "the number lost its leading zeros, as a spreadsheet does with numbers"),
                           english(22, 16, "1/2", "01/02/26"), english(23, 17, "Jan 2", "01/02/26"),
                           english(24, 18, "50%", "50.00%"), english(25, 19, "$5", "$5.00"),
                           english(26, 20, "(5)", "-5"), english(27, 21, "1:2", "01:02:00 AM")}
            << 16;
        QTest::newRow("spreadsheet line breaks and 0 bytes")
            << "sheet-controls.csv" << "translated.qrx" << "CP1252"
            << QStringList{english(10, 6, "Two\\r\\nlines", "Two\\nlines"),
                           english(14, 7, "Bare CR\\rand LF\\n", "Bare CR\\nand LF\\n"),
                           english(18, 8, "Nul\\x00inside", "Nulinside")}
            << 3;
        // Reports show texts with escapes, as a dump does, so a backslash in a text appears
        // doubled. The converter wrote the 0 byte as the four characters \000, which the message
        // shows as \\000, whereas the real 0 byte of the base is shown as \x00.
        QTest::newRow("po2xliff's control characters as escapes")
            << "toolkit-po2xliff.xlf" << "translated.qrx" << "CP1252"
            << QStringList{english(62, 8, "Nul\\x00inside", "Nul\\\\000inside"),
                           english(67, 9, "Controls \\x01\\x1F\\x7F\\x81\\x8D",
                                   "Controls \\\\001\\\\037\\\\177\\x81\\x8D")}
            << 2;
        // One file through LibreOffice Calc under three locales (the CSV
        // import's language 1031, none, 1036): the forms of each are listed.
        const QString locale = "the same %1 in another form, as a spreadsheet writes it under its locale";
        const QString number = "the same number in another form, as a spreadsheet writes numbers";
        // The same fixture as in the next two rows, and what is damaged depends on the locale
        // alone. A German import reads "9,99 €" and "WAHR" as values and rewrites them, whereas
        // "VRAI" passes untouched; under French it is the other way round for the truth values.
        QTest::newRow("spreadsheet under German")
            << "sheet-locale-de.csv" << "locale-forms.qrx" << "CP1252"
            << QStringList{translation(5, 1, "Price", "9,99 €", "9.99 ", locale.arg("number")),
                           translation(6, 2, "Date", "01.05.2024", "05/01/24", locale.arg("date or time")),
                           translation(7, 3, "Yes", "WAHR", "TRUE", locale.arg("truth value")),
                           translation(8, 4, "Amount", "3,50", "3.5", locale.arg("number")),
                           translation(9, 5, "Rate", "10 %", "10.00%", number),
                           translation(11, 7, "Day", "2. Jan.", "01/02/26", locale.arg("date or time")),
                           translation(12, 8, "Sum", "1.234,5", "1234.5", locale.arg("number")),
                           english(15, 11, "1,234", "1.234"), english(16, 12, "Jan 2", "01/01/02")}
            << 2;
        QTest::newRow("spreadsheet under its default locale")
            << "sheet-locale-en.csv" << "locale-forms.qrx" << "CP1252"
            << QStringList{translation(9, 5, "Rate", "10 %", "10.00%", number),
                           translation(10, 6, "Cost", "5 $", "$5.00", number), english(13, 9, "True", "TRUE"),
                           english(15, 11, "1,234", "1234"), english(16, 12, "Jan 2", "01/02/26")}
            << 3;
        QTest::newRow("spreadsheet under French")
            << "sheet-locale-fr.csv" << "locale-forms.qrx" << "CP1252"
            << QStringList{translation(5, 1, "Price", "9,99 €", "9.99 ", locale.arg("number")),
                           translation(6, 2, "Date", "01.05.2024", "05/01/24", locale.arg("date or time")),
                           translation(8, 4, "Amount", "3,50", "3.5", locale.arg("number")),
                           translation(9, 5, "Rate", "10 %", "10.00%", number),
                           translation(13, 9, "True", "VRAI", "TRUE", locale.arg("truth value")),
                           english(15, 11, "1,234", "1.234")}
            << 1;
        // msgcat (and msgmerge) end a text at its first 0 byte; the fixture
        // is msgcat's output for qrx's export of translated.qrx.
        QTest::newRow("msgcat's text cut at its 0 byte")
            << "gettext-msgcat.po" << "translated.qrx" << "CP1252"
            << QStringList{english(46, 8, "Nul\\x00inside", "Nul")} << 1;
        QTest::newRow("xliff2po's character reference")
            << "toolkit-xliff2po.po" << "translated.qrx" << "CP1252"
            << QStringList{english(46, 8, "Nul\\x00inside", "Nul&#x0;inside")} << 1;
        QTest::newRow("XLIFF writer's LF for CR LF")
            << "editor-lf.xlf" << "numbers.qrx" << "CP1252"
            << QStringList{english(60, 12, "One\\r\\nTwo", "One\\nTwo")} << 1;
        // The editor wrote \r, \n and \" as text, so the imported texts hold real backslashes. In
        // the report each of those is doubled, and the quotation mark is escaped as well, which is
        // where the long runs of backslashes come from.
        QTest::newRow("PO editor's escapes as text")
            << "editor-escapes.po" << "numbers.qrx" << "CP1252"
            << QStringList{english(59, 12, "One\\r\\nTwo", "One\\\\r\\\\nTwo"),
                           english(67, 13, "Say \\\"hi\\\"", "Say \\\\\\\"hi\\\\\\\"")}
            << 2;
    }

    void importAgainstBase()
    {
        QFETCH(QString, input);
        QFETCH(QString, base);
        QFETCH(QString, codePage);
        QFETCH(QStringList, reports);
        QFETCH(int, englishChanged);
        const QString target = temp(QStringLiteral("out.qrx"));
        // Kept in a variable since it runs three times: as it is, then with --accept-damage, then
        // with --add-new too. The code page is always named, so no remark about it can come before
        // the reports.
        const QStringList import{"import", input, "--base", base, "-o", target, "--code-page", codePage};

        Result r = run(import);
        QCOMPARE(r.status, 1);
        QVERIFY(!QFileInfo::exists(target));
        QString expected;
        for (const QString &report : reports)
            expected += "qrx: " + input + ":" + report + "\n";
        const QString err = QString::fromUtf8(r.err);
        // startsWith compares all reports at once, in the order of the file and with nothing
        // before or between them. What is left over must then be the summary alone.
        QVERIFY2(err.startsWith(expected), qPrintable(err));
        const QString rest = err.mid(expected.size());
        // The summary agrees in number with the reports, "1 text looks" or "16 texts look", and
        // names both the base and the input. Its middle is left open; only its beginning, its end
        // and the fact that it is a single line are fixed.
        QVERIFY2(rest.startsWith(QString("qrx: %1 changed on the way from %2 to %3; nothing was written. Correct %3")
                                     .arg(reports.size() == 1 ? QString("1 text looks")
                                                              : QString("%1 texts look").arg(reports.size()),
                                          base, input)) &&
                     rest.endsWith(", or use --accept-damage to take it as it is\n") && rest.count('\n') == 1,
                 qPrintable(rest));

        // Taken as it is: the base's entries, those with a changed English
        // text left out, or added at the end with --add-new.
        const TranslationFile had = Parse(ReadAll(Data(base)));
        // Accepting the damage changes the status to 0 and lets the file be written, but the
        // reports still appear. An entry whose English text changed has no partner in the base and
        // is dropped, so the result has exactly as many entries as the base.
        r = run(import + QStringList{"--accept-damage"});
        QVERIFY2(r.status == 0 && r.err.startsWith(expected.toUtf8()), r.err.constData());
        QCOMPARE(Parse(ReadAll(target)).Entries.size(), had.Entries.size());
        // With --add-new those entries are appended and not dropped, which makes the result larger
        // by englishChanged: 16 more for the spreadsheet's numbers, none for the question marks,
        // where only translations were hit.
        r = run(import + QStringList{"--accept-damage", "--add-new"});
        QCOMPARE(r.status, 0);
        const TranslationFile got = Parse(ReadAll(target));
        QCOMPARE(got.Entries.size(), had.Entries.size() + std::size_t(englishChanged));
        // Walks over the base's entries only. Their English texts must be the base's and in its
        // order; whatever was added comes after them.
        for (std::size_t i = 0; i < had.Entries.size(); ++i)
            QCOMPARE(got.Entries[i].English, had.Entries[i].English);
    }

    // What PO tools rely on: the header fields, and no two entries with the
    // same msgctxt and msgid (nor an entry that looks like the header).
    void exportPoForOtherTools()
    {
        // The export goes to standard output, since no -o is given. Leading spaces of the author
        // are kept: the field has the one space that separates name and value, then the two that
        // belong to the value.
        const Result r = run({"export", "translated.qrx", "--to", "po", "--code-page", "CP1252"});
        QCOMPARE(r.status, 0);
        const QString po = QString::fromUtf8(r.out);
        for (const char *s : {"\"Content-Type: text/plain; charset=UTF-8\\n\"\n", "\"Language: Deutsch\\n\"\n",
                              "\"Last-Translator:   Jane Doe \\n\"\n", "\"X-QRX-Version: 1\\n\"\n",
                              "\nmsgid \"Add\"\nmsgstr \"Hinzufügen\"\n",
                              "\nmsgctxt \"entry 3\"\nmsgid \"Add\"\nmsgstr \"Neu\"\n",
                              "\nmsgctxt \"entry 4\"\nmsgid \"\"\nmsgstr \"leer\"\n",
                              "\nmsgid \"Nul\\000inside\"\n"})
            QVERIFY2(po.contains(QString::fromUtf8(s)), s);
        // Entry 3 repeats the text of entry 1, and entry 4 has an empty English text, which
        // without a context would look like the header. Every other entry goes without msgctxt, so
        // that other tools see the plain text as the key.
        QCOMPARE(po.count(QStringLiteral("msgctxt")), 2);
    }

    // PO files that qrx wrote before its header had every field gettext
    // asks for (and an empty language as "Language: ") read as they did.
    void importOldHeader_data()
    {
        // One file with a language and one without: they differ in how the old header wrote that
        // field. An empty language is "und" in a new export and was an empty value before.
        QTest::addColumn<QString>("file");
        QTest::newRow("translated") << "translated.qrx";
        QTest::newRow("no language") << "version-7.qrx";
    }

    void importOldHeader()
    {
        QFETCH(QString, file);
        const Result r = run({"export", file, "--to", "po", "--code-page", "CP1252"});
        QCOMPARE(r.status, 0);
        // The old header: its fields in their old order, the rest as now.
        const qsizetype headerEnd = r.out.indexOf("\n\n");
        // Only these three lines carry values of the translation file; they are lifted from a
        // fresh export, so that the old header is built with the values and the escapes of the
        // fixture at hand.
        QByteArray language, translator, version;
        for (const QByteArray &line : r.out.left(headerEnd).split('\n')) {
            if (line.startsWith("\"Language: "))
                language = line == "\"Language: und\\n\"" ? QByteArray("\"Language: \\n\"") : line;
            else if (line.startsWith("\"Last-Translator: "))
                translator = line;
            else if (line.startsWith("\"X-QRX-Version: "))
                version = line;
        }
        // If the export stopped writing one of the fields, the rebuilt header would be incomplete
        // and the comparison at the end would fail for a reason hard to see; this names it at
        // once.
        QVERIFY(!language.isEmpty() && !translator.isEmpty() && !version.isEmpty());
        // The fields in the order the old header had, with a comment line above them. No line feed
        // is added after the version, because the remainder of the export begins with the one that
        // ends this line.
        const QByteArray old = "# Translation exported by qrx; read it back with \"qrx import\".\nmsgid \"\"\nmsgstr \"\"\n"
                               "\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                               "\"Content-Transfer-Encoding: 8bit\\n\"\n" +
                               language + "\n" + translator + "\n" + version + r.out.mid(headerEnd);
        const QString po = temp(QStringLiteral("old.po")), back = temp(QStringLiteral("back.qrx"));
        WriteAll(po, old);
        QCOMPARE(run({"import", po, "-o", back, "--code-page", "CP1252"}).status, 0);
        QCOMPARE(ReadAll(back), ReadAll(Data(file)));
    }

    // What XLIFF tools rely on: units numbered in file order, white space
    // kept, a carriage return that survives a parser, control characters
    // that XML can't hold as placeholders, the header values in a unit not
    // to be translated, every repeated or empty English text with a
    // location of its own.
    void exportXliffForOtherTools()
    {
        // The tag is given with an underscore and expected with a hyphen: pt_BR becomes pt-BR in
        // the target-language attribute, which is the form XLIFF asks for.
        const Result r = run({"export", "translated.qrx", "--to", "xliff", "--code-page", "CP1252",
                              "--target-language", "pt_BR"});
        QCOMPARE(r.status, 0);
        const QString xliff = QString::fromUtf8(r.out);
        // The line number of the location is the number of the entry, so a text that occurs again
        // gets a place that differs from any other's. Tools that key on source and location can
        // then keep both.
        const auto location = [](int n) {
            return QString("<context-group name=\"po-reference\" purpose=\"location\"><context context-type=\"sourcefile\">"
                           "entry</context><context context-type=\"linenumber\">%1</context></context-group>").arg(n);
        };
        // Exact pieces with their indentation. Among them: spaces at the ends of the author are
        // written as \x20 inside the header unit, a carriage return is a character reference,
        // U+0000 and the other characters XML cannot hold are placeholders, while U+007F, U+0081
        // and U+008D are allowed and stand as they are.
        for (const QString &s : {
                 QString("<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"),
                 QString("<file original=\"translated.qrx\" source-language=\"en\" target-language=\"pt-BR\" "
                         "datatype=\"plaintext\">"),
                 QString("<trans-unit id=\"header\" restype=\"x-gettext-domain-header\" translate=\"no\" "
                         "approved=\"yes\" xml:space=\"preserve\">\n"
                         "        <source>Language: Deutsch\nLast-Translator: \\x20\\x20Jane Doe\\x20\nX-QRX-Version: 1\n</source>"),
                 QString("<trans-unit id=\"1\" approved=\"yes\" xml:space=\"preserve\">\n        <source>Add</source>\n"
                         "        <target state=\"translated\">Hinzufügen</target>\n      </trans-unit>"),
                 "<source>Add</source>\n        <target state=\"translated\">Neu</target>\n        " + location(3),
                 "<source></source>\n        <target state=\"translated\">leer</target>\n        " + location(4),
                 QString("<source>Two&#13;\nlines</source>"),
                 QString("<source>Nul<ph id=\"1\" ctype=\"x-qrx-control\">&amp;#x0;</ph>inside</source>"),
                 QString("<source>Controls <ph id=\"1\" ctype=\"x-qrx-control\">&amp;#x1;</ph>"
                         "<ph id=\"2\" ctype=\"x-qrx-control\">&amp;#x1f;</ph>\u007F\u0081\u008D</source>"),
                 QString("<source>  padded  </source>\n        <target state=\"translated\">  gepolstert </target>"),
                 QString("<source>Say \"hi\", \\o/ #msgid</source>"),
                 QString("<trans-unit id=\"13\" xml:space=\"preserve\">\n        <source>About</source>\n"
                         "        <target state=\"needs-translation\"></target>")})
            QVERIFY2(xliff.contains(s), qPrintable(s + "\n--- not in ---\n" + xliff));
        // One unit for the header and one for each of the 18 entries. Only entries 3 and 4, the
        // repeated and the empty text, have a location.
        QCOMPARE(xliff.count("<trans-unit "), 1 + 18);
        QCOMPARE(xliff.count("<context-group "), 2);
        // Each location in a <file> of its own: a context-group's name is
        // unique within its file.
        QCOMPARE(xliff.count("<file "), 2);
        // A raw carriage return would come back as a line feed.
        QVERIFY(!r.out.contains('\r'));
    }

    // Every XLIFF file qrx writes is valid XLIFF 1.2, by the strict and the
    // transitional schema: each fixture, and a large file in which every
    // text is repeated or empty, so that most entries carry a location.
    void exportIsValidXliff_data()
    {
        // An empty file name marks the row whose document is generated by the test. The other rows
        // are fixtures; allbytes.qrx comes with four code pages, since the characters that reach
        // the XML depend on the code page.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codePage");
        for (const char *file : {"translated.qrx", "placeholder.qrx", "version0.qrx", "version-7.qrx", "numbers.qrx"})
            QTest::addRow("%s", file) << file << "CP1252";
        QTest::newRow("cyrillic.qrx") << "cyrillic.qrx" << "CP1251";
        for (const char *cp : {"CP1250", "CP1252", "CP1255", "CP874"})
            QTest::addRow("allbytes.qrx %s", cp) << "allbytes.qrx" << cp;
        QTest::newRow("100000 entries") << QString() << "CP1252";
    }

    void exportIsValidXliff()
    {
        QFETCH(QString, file);
        QFETCH(QString, codePage);
        // Validation needs an outside program; where it is not installed the row is skipped and
        // not failed.
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        if (xmllint.isEmpty())
            QSKIP("xmllint (libxml2-utils) is not installed");
        // Every third entry is empty, 33334 in all, and the others share at most 1000 different
        // texts. Nearly every entry therefore needs a location, and with it the arrangement into
        // several file elements that exportXliffForOtherTools shows on a small scale.
        if (file.isEmpty()) {
            TEntryList entries;
            for (int i = 0; i < 100000; ++i)
                entries.push_back({i % 3 == 0 ? std::string() : "Text " + std::to_string(i % 1000), "T"});
            file = temp(QStringLiteral("large.qrx"));
            WriteAll(file, Bytes(SerializeTranslationFile("Deutsch", "", entries)));
        }
        const QString xliff = temp(QStringLiteral("out.xlf"));
        // Neither format nor header is looked at here; the extension .xlf selects the format. The
        // target language is given because the language stored in a translation file may be any
        // wording.
        QCOMPARE(run({"export", file, "-o", xliff, "--code-page", codePage, "--target-language", "de"}).status, 0);
        for (const char *schema : {"xliff-core-1.2-strict.xsd", "xliff-core-1.2-transitional.xsd"}) {
            QProcess lint;
            lint.setProcessChannelMode(QProcess::MergedChannels);
            // --huge lifts the parser's built-in size limits, which the document of 100000 entries
            // could reach. Both schemas are tried on the same output: what the transitional one
            // allows, the strict one may still refuse.
            lint.start(xmllint, {"--noout", "--huge", "--schema", QStringLiteral(QRX_XLIFF_SCHEMAS "/") + schema, xliff});
            QVERIFY(lint.waitForFinished(120000));
            const QByteArray said = lint.readAll();
            // A large document can produce a flood of messages, so only the last 2000 bytes go
            // into the failure.
            QVERIFY2(lint.exitCode() == 0, said.right(2000).constData());
        }
    }

    // Rows sorted another way in a spreadsheet still give the file's order:
    // by number, not by text, with gaps allowed.
    void importCsvOrdersByEntryNumber()
    {
        const QString csv = temp(QStringLiteral("de.csv"));
        // The literal is split after the byte order mark, because the E of "Entry" is a
        // hexadecimal digit and would be read as part of the escape before it. The row of an
        // author between two entries and the row of empty fields are there to show that neither
        // disturbs the order.
        WriteAll(csv, "\xEF\xBB\xBF" "Entry,English,Translation\r\n"
                      "10,\"About\",\"C\"\r\n"
                      "Author,,\"me\"\r\n"
                      "2,Add,A\r\n"
                      ",,\r\n"
                      "7,\"Add\",\"B, \"\"b\"\"\"\r\n");
        const QString back = temp(QStringLiteral("back.qrx"));
        QCOMPARE(run({"import", csv, "-o", back}).status, 0);
        const TranslationFile got = Parse(ReadAll(back));
        QCOMPARE(got.Author, "me");
        QCOMPARE(got.Language, "");
        // Numbers 10, 2 and 7 come out as 2, 7, 10. Sorted as text, 10 would have come first. Both
        // entries with the text "Add" are kept, since their numbers differ, and the doubled quotes
        // of the last row are back to single ones.
        QVERIFY((got.Entries == TEntryList{{"Add", "A"}, {"Add", "B, \"b\""}, {"About", "C"}}));
    }

    void importRefusesUnencodable_data()
    {
        // The same five entries as PO and as CSV, so both readers have to report the same
        // characters and differ only in the place. Each character is shown and given with its code
        // point, and two in one text are listed on one line.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("po") << "unencodable.po"
                            << QStringList{
                                   "unencodable.po:3: the author: \"Ł\" (U+0141)\n",
                                   "unencodable.po:12: entry 2 (\"About\"): the translation: \"Ω\" (U+03A9), \"→\" (U+2192)\n",
                                   "unencodable.po:18: entry 4 (\"Actions\"): the translation: \"😀\" (U+1F600)\n",
                                   "unencodable.po:23: entry 5 (\"Sum ∑\"): the English text: \"∑\" (U+2211)\n"};
        QTest::newRow("csv") << "unencodable.csv"
                             << QStringList{
                                    "unencodable.csv:3: the author: \"Ł\" (U+0141)\n",
                                    "unencodable.csv:5: entry 2 (\"About\"): the translation: \"Ω\" (U+03A9), \"→\" (U+2192)\n",
                                    "unencodable.csv:7: entry 4 (\"Actions\"): the translation: \"😀\" (U+1F600)\n",
                                    "unencodable.csv:9: entry 5 (\"Sum ∑\"): the English text: \"∑\" (U+2211)\n"};
    }

    void importRefusesUnencodable()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, listed);
        const QString target = temp(QStringLiteral("out.qrx"));

        // Nothing may be replaced by a question mark without being asked: one character outside
        // the code page stops the whole import, even though other entries would fit.
        Result r = run({"import", input, "-o", target, "--code-page", "CP1252"});
        QCOMPARE(r.status, 1);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.startsWith("qrx: " + input + ": CP1252 cannot hold these characters; nothing was written:\n"),
                 qPrintable(err));
        for (const QString &line : listed)
            QVERIFY2(err.contains(line), qPrintable(line + "\n--- not in ---\n" + err));
        // Only those: four lines after the first.
        QCOMPARE(err.count('\n'), 1 + listed.size());
        // An empty folder, hidden files included: neither the output nor a temporary file that was
        // begun for it may remain.
        QCOMPARE(tempFiles(), QStringList());

        // An existing file stays as it was.
        WriteAll(target, "old");
        // The second run has an existing output to lose. Its content must be the old one, and no
        // second file may stand beside it, which rules out one written first and left there after
        // the refusal.
        r = run({"import", input, "-o", target, "--code-page", "CP1252"});
        QCOMPARE(r.status, 1);
        QCOMPARE(ReadAll(target), QByteArray("old"));
        QCOMPARE(tempFiles(), QStringList{"out.qrx"});

        // Every one of those characters is in CP1250 but the arrow, the emoji and the sum.
        r = run({"import", input, "-o", target, "--code-page", "CP1250"});
        QCOMPARE(r.status, 1);
        // Another code page gives another list: the author's Ł exists in CP1250, so that report
        // has to disappear while the import is still refused for the characters that CP1250 lacks
        // too.
        QVERIFY(!r.err.contains("the author"));
    }

    // A version the editor refuses is not written: not as a new file, and
    // not over a good one given as the base.
    void importRefusesVersion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");
        QTest::newRow("po 2") << "v.po" << QByteArray("msgid \"\"\nmsgstr \"X-QRX-Version: 2\\n\"\n\nmsgid \"Add\"\nmsgstr \"A\"\n")
                              << "v.po:1: version 2: the editor refuses translation files of version 2 or more";
        QTest::newRow("csv 2") << "v.csv" << QByteArray("Entry,English,Translation\r\n1,Add,A\r\nVersion,,2\r\n")
                               << "v.csv:3: version 2: the editor refuses";
        // The largest value an int of 32 bits can hold, with a space in front: it must be read as
        // a number and refused for its size, and not be called a malformed number.
        QTest::newRow("csv largest") << "v.csv" << QByteArray("Entry,English,Translation\r\nVersion,, 2147483647\r\n")
                                     << "v.csv:2: version 2147483647: the editor refuses";
        QTest::newRow("xliff 2") << "v.xlf"
                                 << Xliff("<trans-unit id=\"1\"><source>Add</source></trans-unit>\n"
                                          "<trans-unit id=\"h\" restype=\"x-gettext-domain-header\"><source/>"
                                          "<target>X-QRX-Version: 2\n</target></trans-unit>")
                                 << "v.xlf:5: version 2: the editor refuses";
    }

    void importRefusesVersion()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        const QString input = temp(name);
        WriteAll(input, contents);
        const QString target = temp(QStringLiteral("out.qrx"));
        Result r = run({"import", input, "-o", target});
        QCOMPARE(r.status, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(tmp.path() + "/" + message), r.err.constData());
        QVERIFY(r.err.contains("nothing was written"));
        QVERIFY(!QFileInfo::exists(target));

        // The base is also the output, the case in which a careless write would cost the user the
        // only copy. It is compared byte for byte with the fixture it was copied from.
        const QString good = temp(QStringLiteral("good.qrx"));
        QVERIFY(QFile::copy(Data("translated.qrx"), good));
        r = run({"import", input, "--base", good, "-o", good});
        QCOMPARE(r.status, 1);
        QCOMPARE(ReadAll(good), ReadAll(Data("translated.qrx")));
    }

    // Inputs that are well-formed however odd: a million strings side by
    // side on one PO line, a CSV row of a million empty fields (blank, so
    // skipped), rows out of order.
    void importDegenerate_data()
    {
        // Every row ends in a document with exactly one entry, whose two texts are given as code
        // page bytes, so one comparison of the entry list covers them all. What is tested is that
        // unusual but valid input is neither refused nor read wrongly.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("translated");
        QByteArray strings;
        for (int i = 0; i < 1000000; ++i)
            strings += "\"\" ";
        // The million empty strings add nothing, and "x" and "y" at their end are joined to "xy",
        // as PO joins all strings that follow a keyword.
        QTest::newRow("po adjacent strings") << "d.po" << "msgid \"Add\"\nmsgstr " + strings + "\"x\" \"y\"\n"
                                             << QByteArray("Add") << QByteArray("xy");
        // As deep as elements may be nested: xliff, file, body, trans-unit,
        // source and 1019 inline elements.
        QTest::newRow("xliff deep inline nesting")
            << "d.xlf" << Xliff("<trans-unit id=\"1\"><source>" + QByteArray("<g>").repeated(1019) + "Add" +
                                QByteArray("</g>").repeated(1019) + "</source><target>xy</target></trans-unit>")
            << QByteArray("Add") << QByteArray("xy");
        // Namespace declarations that close again do not add up.
        QTest::newRow("xliff a declaration on every element")
            << "d.xlf" << Xliff("<trans-unit id=\"1\"><source>" + QByteArray("<g xmlns:q=\"urn:q\" q:a=\"1\">A</g>").repeated(1000) +
                                "</source><target>xy</target></trans-unit>")
            << QByteArray("A").repeated(1000) << QByteArray("xy");
        // A million commas make a row of a million and one fields. Rows with too few or wrong
        // fields are errors elsewhere, but a row in which every field is empty is skipped whatever
        // its length.
        QTest::newRow("csv row of empty fields")
            << "d.csv" << "Entry,English,Translation\r\n" + QByteArray(1000000, ',') + "\r\n1,Add,xy\r\n"
            << QByteArray("Add") << QByteArray("xy");
        // A long text reaches the XML reader cut in runs of 64 KB; where the
        // 65536th byte of a run would leave the cut inside a reference, a
        // CRLF, a character or "]]", the cut comes after it.
        const QByteArray run(65535, 'x');
        QTest::newRow("xliff a long text cut after a reference")
            << "d.xlf" << Xliff("<trans-unit id=\"1\"><source>Add</source><target>" + run + "&amp;y</target></trans-unit>")
            << QByteArray("Add") << run + "&y";
        QTest::newRow("xliff a long text cut after a CRLF")
            << "d.xlf" << Xliff("<trans-unit id=\"1\"><source>Add</source><target>" + run + "\r\ny</target></trans-unit>")
            << QByteArray("Add") << run + "\ny";
        QTest::newRow("xliff a long text cut after a character")  // U+20AC, 0x80 in CP1252
            << "d.xlf" << Xliff("<trans-unit id=\"1\"><source>Add</source><target>" + run + "\xE2\x82\xACy</target></trans-unit>")
            << QByteArray("Add") << run + "\x80y";
        QTest::newRow("xliff a long text cut after ]]")
            << "d.xlf" << Xliff("<trans-unit id=\"1\"><source>Add</source><target>" + run + "]]y</target></trans-unit>")
            << QByteArray("Add") << run + "]]y";
        // What the end of a piece of the reading cuts in two: a character,
        // a doubled quote, a quoted line break, a CRLF.
        QTest::newRow("csv a character across two pieces")  // U+20AC, 0x80 in CP1252
            << "d.csv" << CsvAcrossPieces("1,Add,\"\xE2\x82\xACuro\"\r\n", 8) << QByteArray("Add")
            << QByteArray("\x80uro");
        // Nine bytes reach up to the first quote of the doubled pair. At that moment the reader
        // cannot know whether the field ends or a quote is meant; it has to carry the question
        // over to the next piece.
        QTest::newRow("csv a doubled quote across two pieces")
            << "d.csv" << CsvAcrossPieces("1,Add,\"x\"\"y\"\r\n", 9) << QByteArray("Add") << QByteArray("x\"y");
        // Seven bytes end exactly with the quote that closes "Add". Here the comma that follows in
        // the next piece settles that the field was over.
        QTest::newRow("csv a closing quote at the end of a piece")
            << "d.csv" << CsvAcrossPieces("1,\"Add\",xy\r\n", 7) << QByteArray("Add") << QByteArray("xy");
        // The ninth byte is the carriage return, and the line feed opens the next piece. Taken
        // separately they would count as two line ends, and a stray carriage return must not end
        // up in the translation.
        QTest::newRow("csv CRLF across two pieces")
            << "d.csv" << CsvAcrossPieces("1,Add,xy\r\n", 9) << QByteArray("Add") << QByteArray("xy");
    }

    void importDegenerate()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, translated);
        const QString input = temp(name);
        WriteAll(input, contents);
        const QString target = temp(QStringLiteral("out.qrx"));
        // No code page is named and no row has a language, so the bytes expected, such as 0x80 for
        // the euro sign, are those of CP1252, the default under the "C" locale.
        const Result r = run({"import", input, "-o", target});
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY((Parse(ReadAll(target)).Entries == TEntryList{{Std(english), Std(translated)}}));
    }

    void importWithBase()
    {
        // Updating a copy of a file in place: entries matched by English text
        // in turn, the new one added at the end with --add-new, the rest kept.
        const QString file = temp(QStringLiteral("de.qrx"));
        QVERIFY(QFile::copy(Data("translated.qrx"), file));
        // Without --add-new, a text that the base lacks refuses the whole import and not just that
        // entry; the file, base and output in one, must be untouched afterwards. The same command
        // is then repeated with the option.
        const Result refused = run({"import", "update.po", "--base", file, "-o", file, "--code-page", "CP1252"});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("1 entry of update.po has an English text that " + file.toUtf8() +
                                      " lacks; nothing was written"),
                 refused.err.constData());
        QCOMPARE(ReadAll(file), ReadAll(Data("translated.qrx")));
        const Result r = run({"import", "update.po", "--base", file, "-o", file, "--code-page", "CP1252", "--use-fuzzy",
                              "--add-new"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains("update.po:4: entry 1 (\"Add\"): marked fuzzy"), r.err.constData());
        QVERIFY2(r.err.contains("(\"Brand new\"): the base has no such English text; added at the end"),
                 r.err.constData());

        // The expected file is the fixture with four changes. The positions are checked before
        // each change, so that an altered fixture fails here and not in the long byte comparison.
        // "Add" occurs at 0 and at 2: the first "Add" of the input goes to the first, the second
        // to the second.
        TranslationFile expected = Parse(ReadAll(Data("translated.qrx")));
        QCOMPARE(expected.Entries.size(), std::size_t(18));
        QCOMPARE(expected.Entries[0].English, "Add");
        expected.Entries[0].Translated = "Plus";
        QCOMPARE(expected.Entries[2].English, "Add");
        expected.Entries[2].Translated = "Noch neuer";
        QCOMPARE(expected.Entries[12].English, "About");
        // Split after the escape because the following b is a hexadecimal digit; written in one
        // piece, the compiler would read a longer escape. The same is done with \xDC and \xD6 in
        // other places.
        expected.Entries[12].Translated = "\xDC" "ber";
        expected.Entries.push_back({"Brand new", "Ganz neu"});
        // Comparing all bytes also covers what the entry list does not show: language and author
        // stay the base's, and the entries not mentioned in the input keep their translations.
        QCOMPARE(ReadAll(file), Bytes(SerializeTranslationFile(expected.Language, expected.Author, expected.Entries)));

        // Without a base: the import alone, in its own order, no language or author.
        const QString alone = temp(QStringLiteral("alone.qrx"));
        QCOMPARE(run({"import", "update.po", "-o", alone, "--code-page", "CP1252", "--use-fuzzy"}).status, 0);
        const TranslationFile got = Parse(ReadAll(alone));
        // The order of the input, not that of any catalogue, with both "Add" entries separate and
        // "Brand new" between them where the PO file has it. Without a header in the input the
        // language and the author are empty and the version is 1.
        const TEntryList entries = {
            {"Add", "Plus"}, {"Brand new", "Ganz neu"}, {"Add", "Noch neuer"}, {"About", "\xDC" "ber"}};
        QCOMPARE(got.Version, 1);
        QCOMPARE(got.Language, "");
        QCOMPARE(got.Author, "");
        QVERIFY(got.Entries == entries);

        // An unreadable base stops the import.
        const Result bad = run({"import", "update.po", "--base", "damaged.qrx", "-o", alone});
        QCOMPARE(bad.status, 2);
        QVERIFY(bad.err.contains("damaged.qrx: The file is damaged"));
    }

    // Only regular files are read: what can't be read to an end, or whose
    // size says nothing of its content, is refused before any reading.
    void importRefusesOtherThanFiles_data()
    {
        // The named pipe has no path yet when the table is filled, since init() empties the folder
        // before every row; the test makes it and replaces the marker with its path. A folder gets
        // the system's own reason, the others qrx's.
        QTest::addColumn<QString>("input");  // "FIFO" for a named pipe made here
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "FIFO" << "it is not a regular file";
        QTest::newRow("endless device") << "/dev/zero" << "it is not a regular file";
        QTest::newRow("a /proc file") << "/proc/self/status" << "it is not a regular file";
        QTest::newRow("folder") << "/tmp" << "Is a directory";
    }

    void importRefusesOtherThanFiles()
    {
        QFETCH(QString, input);
        QFETCH(QString, reason);
        if (input == "FIFO") {
            input = temp(QStringLiteral("pipe"));
            QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        }
        const QString target = temp(QStringLiteral("out.qrx"));
        // Each reader is tried, as each could open its input in its own way. --from is needed
        // because none of these names has an extension that tells the format.
        for (const char *format : {"po", "csv", "xliff"}) {
            // A writer held open: a reader that opened the pipe would wait
            // for more for ever, and the run would time out.
            QFile writer(input);
            if (input.endsWith("/pipe")) {
                // Opened for reading and writing, a pipe does not wait for a partner and does not
                // fail for want of one, whereas opening it for writing alone would do one or the
                // other. The descriptor then goes to `writer`, which closes it at the end of each
                // pass.
                const int fd = ::open(QFile::encodeName(input).constData(), O_RDWR | O_NONBLOCK);
                QVERIFY(fd >= 0);
                QVERIFY(writer.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            }
            const Result r = run({"import", input, "--from", format, "-o", target});
            QCOMPARE(r.status, 2);
            // The whole of standard error is compared, so the refusal is the same for all three
            // formats and nothing about the content, such as a syntax error, was found before it.
            QCOMPARE(QString::fromUtf8(r.err), "qrx: Cannot open file " + input + ": " + reason + "\n");
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    // A PO file refused at its first line is read no further: a sparse file
    // of a gigabyte behind it costs nothing (the memory is measured in
    // bench_qrx, BM_ImportPoRefusedEarly).
    void importStopsAtTheFirstRefusal()
    {
        const QString input = temp(QStringLiteral("sparse.po"));
        WriteAll(input, "msgid \"a\"\ngarbage\n");
        QVERIFY(QFile::resize(input, qint64(1) << 30));
        const QString target = temp(QStringLiteral("out.qrx"));
        const Result r = run({"import", input, "-o", target});
        QCOMPARE(r.status, 2);
        QCOMPARE(QString::fromUtf8(r.err), "qrx: " + input + ":2: unknown keyword garbage; nothing was written\n");
        QVERIFY(!QFileInfo::exists(target));
    }

    void importRejectsMalformed_data()
    {
        // Every message starts with file and line, and the line is part of what is tested. Most
        // rows expect only the beginning of a message, since the test searches for it within
        // standard error.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");
        QTest::newRow("po open string") << "a.po" << QByteArray("msgid \"a\"\nmsgstr \"b\n") << "a.po:2: the string has no closing quote";
        QTest::newRow("po plural") << "a.po" << QByteArray("msgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"x\"\n")
                                   << "a.po:2: plural forms are not used";
        QTest::newRow("po no msgstr") << "a.po" << QByteArray("msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"\n")
                                      << "a.po:3: the entry above has no msgstr";
        QTest::newRow("po unknown escape") << "a.po" << QByteArray("msgid \"a\"\nmsgstr \"\\q\"\n") << "a.po:2: unknown escape \\q";
        QTest::newRow("po not UTF-8") << "a.po" << QByteArray("msgid \"a\"\nmsgstr \"\xFF\"\n") << "a.po:2: the file is not valid UTF-8";
        // The bytes of the file are plain ASCII here; the invalid byte 0xFF arises from the octal
        // escape. It is found once the entry is put together, so the message names the line on
        // which the entry starts, not the one with the escape.
        QTest::newRow("po escape not UTF-8") << "a.po" << QByteArray("msgid \"a\"\nmsgstr \"\\377\"\n")
                                             << "a.po:1: an escape in the entry gives text that is not valid UTF-8";
        QTest::newRow("po unknown charset")
            << "a.po" << QByteArray("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=NO-SUCH-CODE\\n\"\n")
            << "a.po:3: the header names the encoding NO-SUCH-CODE, which this system cannot convert; "
               "convert the file to UTF-8";
        QTest::newRow("po not in its charset")  // 0x81 is not a CP1252 character
            << "a.po" << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1252\\n\"\n\n"
                                    "msgid \"a\"\nmsgstr \"\x81\"\n")
            << "a.po:5: the file is not valid CP1252, the encoding its header names; correct the charset";
        // The line of a fault far into a file that is converted a piece at
        // a time, and of one found after the conversion.
        QTest::newRow("po not in its charset, past the first piece")
            << "a.po" << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1252\\n\"\n") +
                             QByteArray("\n").repeated(100000) + "msgid \"a\"\nmsgstr \"\xFC\x81\"\n"
            << "a.po:100004: the file is not valid CP1252";
        // The characters before the unknown keyword grow from one byte to two and three when
        // converted to UTF-8. The line reported must still be that of the input, the sixth.
        QTest::newRow("po CP1252 unknown keyword")
            << "a.po" << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1252\\n\"\n\n"
                                    "msgid \"\xFC\"\nmsgstr \"\x80\"\ngarbage\n")
            << "a.po:6: unknown keyword garbage";
        QTest::newRow("po not UTF-8 as its header says")
            << "a.po" << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                    "msgid \"a\"\nmsgstr \"\xE9\"\n")
            << "a.po:5: the file is not valid UTF-8, the encoding its header names (line 2)";
        QTest::newRow("po not UTF-8 without charset") << "a.po" << QByteArray("msgid \"a\"\nmsgstr \"\xE9\"\n")
                                                      << "a.po:2: the file is not valid UTF-8; PO files without "
                                                         "a charset in their header are read as UTF-8";
        QTest::newRow("csv not UTF-8") << "a.csv" << QByteArray("Entry;English;Translation\r\n1;Add;Hinzuf\xFCgen\r\n")
                                       << "a.csv:2: the file is not valid UTF-8; save it as CSV in UTF-8";
        QTest::newRow("csv other separator") << "a.csv" << QByteArray("Entry|English|Translation\r\n1|Add|x\r\n")
                                             << "a.csv:1: the first row must be the header row "
                                                "Entry,English,Translation, with commas, semicolons or tabs";
        QTest::newRow("csv stray quote") << "a.csv" << QByteArray("Entry;English;Translation\r\n1;Add;say \"x\"\r\n")
                                         << "a.csv:2: a quote inside a field that does not start with one; a field "
                                            "with a quote in it must be quoted whole";
        QTest::newRow("po bad version") << "a.po" << QByteArray("msgid \"\"\nmsgstr \"X-QRX-Version: 1.5\\n\"\n")
                                        << "a.po:1: the header field X-QRX-Version is not a whole number: 1.5";
        QTest::newRow("csv no header") << "a.csv" << QByteArray("1,\"a\",\"b\"\r\n") << "a.csv:1: the first row must be the header row";
        QTest::newRow("csv bad number") << "a.csv" << QByteArray("Entry,English,Translation\r\nx,\"a\",\"b\"\r\n")
                                        << "a.csv:2: the Entry column must hold an entry number";
        QTest::newRow("csv repeated number") << "a.csv" << QByteArray("Entry,English,Translation\r\n1,a,b\r\n1,c,d\r\n")
                                             << "a.csv:3: a second row for entry 1";
        // Rows may come in any order, so a repeat is not always next to the row it repeats. The
        // spaces around the last 3 do not make it another number.
        QTest::newRow("csv repeat out of order") << "a.csv" << QByteArray("Entry,English,Translation\r\n3,a,b\r\n1,c,d\r\n 3 ,e,f\r\n")
                                                 << "a.csv:4: a second row for entry 3";
        QTest::newRow("csv bad row before a repeat")
            << "a.csv" << QByteArray("Entry,English,Translation\r\n1,a,b\r\nx,c,d\r\n1,e,f\r\n")
            << "a.csv:3: the Entry column must hold an entry number";
        QTest::newRow("csv open quote after a bad row")
            << "a.csv" << QByteArray("Entry,English,Translation\r\nx,a,b\r\n1,\"c,d\r\n")
            << "a.csv:3: a quoted field has no closing quote";
        // Text that is not UTF-8 is reported first wherever it is: after a
        // refused row, after a quote that never closes (a character cut off
        // by the end), cut in two by the end of a piece, in the second piece
        // (rows that start 4 or 2 bytes before the end of the first piece
        // start on line 1048547 or 1048549).
        QTest::newRow("csv not UTF-8 after a bad row")
            << "a.csv" << QByteArray("Entry,English,Translation\r\nx,a,b\r\n1,c,\xFF\r\n")
            << "a.csv:3: the file is not valid UTF-8";
        QTest::newRow("csv not UTF-8 after an open quote")
            << "a.csv" << QByteArray("Entry,English,Translation\r\n1,\"a\r\n\r\n\xE2\x82")
            << "a.csv:4: the file is not valid UTF-8";
        // Four bytes before the end of the piece leave x, the comma, the quote and the first byte
        // of a three-byte character in it; the second piece brings one more byte and then a line
        // break. The error is thus only visible with both pieces in view, and belongs to the line
        // where the row starts.
        QTest::newRow("csv not UTF-8 across two pieces")
            << "a.csv" << CsvAcrossPieces("x,\"\xE2\x82\r\n\",b\r\n", 4) << "a.csv:1048547: the file is not valid UTF-8";
        QTest::newRow("csv not UTF-8 in the second piece")
            << "a.csv" << CsvAcrossPieces("x,a,b\r\n\n\n1,\xC3\xA9,\xC3\r\n", 2) << "a.csv:1048552: the file is not valid UTF-8";
        QTest::newRow("csv open quote") << "a.csv" << QByteArray("Entry,English,Translation\r\n1,\"a,b\r\n")
                                        << "a.csv:2: a quoted field has no closing quote";
        QTest::newRow("csv two fields") << "a.csv" << QByteArray("Entry,English,Translation\r\n1,a\r\n") << "a.csv:2: the row has 2 fields; it needs 3";

        // A DTD is refused before the XML reader expands anything in it:
        // entities that grow without bound, or that name other files.
        QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE xliff [\n<!ENTITY l0 \"lol\">\n";
        for (int i = 1; i < 10; ++i)
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
        laughs += "]>\n<xliff version=\"1.2\"><file><body><trans-unit id=\"1\"><source>&l9;</source></trans-unit></body></file></xliff>\n";
        QTest::newRow("xliff entity expansion") << "a.xlf" << laughs << "a.xlf:2: a document type declaration (<!DOCTYPE)";
        // A comment and a processing instruction come first, and a space before the declaration
        // itself, so the search for it cannot just look at the start of the file or of a line.
        QTest::newRow("xliff external entity")
            << "a.xlf" << QByteArray("<!-- a -->\n<?pi x?>\n <!DOCTYPE x SYSTEM \"file:///etc/passwd\"><xliff/>\n")
            << "a.xlf:3: a document type declaration";
        // What the XML reader would take time in the square of the input
        // for is refused first, also after markup that hides quotes.
        QByteArray attributes;
        // 257 attributes with different names, one more than is accepted. Different names matter,
        // because a repeated attribute would be an error of its own kind.
        for (int i = 0; i < 257; ++i)
            attributes += " a" + QByteArray::number(i) + "='1'";
        QTest::newRow("xliff many attributes")
            << "a.xlf" << Xliff("<trans-unit id=\"1\"><source><![CDATA[<a b=\"]]><!-- '\" --></source></trans-unit>\n"
                                "<trans-unit" + attributes + "><source/></trans-unit>")
            << "a.xlf:5: an element with more than 256 attributes";
        // Nested and never closed before the last has opened, so all 257 declarations are in force
        // together. The limit is checked before the missing end tags could be noticed, hence this
        // message and not one about well-formedness.
        QByteArray nested;
        for (int i = 0; i < 257; ++i)
            nested += "<g xmlns:p" + QByteArray::number(i) + "=\"u\">";
        QTest::newRow("xliff many namespaces")
            << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>" + nested + "</source></trans-unit>")
            << "a.xlf:4: more than 256 namespace declarations in force at once";
        // The reader keeps records of every open element: one nested too
        // deep is refused before it reads any, and so is a hundred thousand
        // deep (31 times the file's size in memory, once).
        QTest::newRow("xliff nested one too deep")
            << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>\n" + QByteArray("<g>").repeated(1020) +
                                QByteArray("</g>").repeated(1020) + "</source></trans-unit>")
            << "a.xlf:5: elements nested more than 1024 deep";
        QTest::newRow("xliff nested 100000 deep")
            << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>" + QByteArray("<g>").repeated(100000) + "</source></trans-unit>")
            << "a.xlf:4: elements nested more than 1024 deep";
        QTest::newRow("xliff undefined entity") << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>&nbsp;</source></trans-unit>")
                                                << "a.xlf:4: the file is not well-formed XML: Entity 'nbsp' not declared";
        // The forbidden sequence stands right where a long text would be cut for the XML reader
        // after 65536 bytes. The cut must not hide it: a text with only the two brackets there is
        // accepted in importDegenerate, one with the bracket after them is not.
        QTest::newRow("xliff ]]> far into a text")
            << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>" + QByteArray(65535, 'x') + "]]></source></trans-unit>")
            << "a.xlf:4: the file is not well-formed XML: Sequence ']]>' not allowed in content";
        QTest::newRow("xliff tag mismatch") << "a.xlf" << Xliff("<trans-unit id=\"1\">\n<source>a</target></trans-unit>")
                                            << "a.xlf:5: the file is not well-formed XML: Opening and ending tag mismatch";
        QTest::newRow("xliff reference to a control") << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>&#1;</source></trans-unit>")
                                                      << "a.xlf:4: the file is not well-formed XML: Invalid character reference";
        // The size is given because a QByteArray made from a bare literal ends at the first 0
        // byte, and the byte in question would never get into the file.
        QTest::newRow("xliff 0 byte") << "a.xlf" << Xliff(QByteArray("<trans-unit id=\"1\"><source>\0</source></trans-unit>", 44))
                                      << "a.xlf:4: a 0 byte, which XML does not allow";
        QTest::newRow("xliff not UTF-8") << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>\xE9</source></trans-unit>")
                                         << "a.xlf:4: the file is not valid UTF-8";
        QTest::newRow("xliff other encoding")
            << "a.xlf" << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<xliff version=\"1.2\"/>\n")
            << "a.xlf:1: the file says it is in ISO-8859-1; only UTF-8 XLIFF files are read";
        QTest::newRow("xliff empty") << "a.xlf" << QByteArray() << "a.xlf:1: the file is not well-formed XML: Premature end of document";
        QTest::newRow("xliff other root") << "a.xlf" << QByteArray("<html>\n</html>") << "a.xlf:1: the root element is html, not xliff";
        QTest::newRow("xliff 2.0")
            << "a.xlf" << QByteArray("<xliff version=\"2.0\" xmlns=\"urn:oasis:names:tc:xliff:document:2.0\" srcLang=\"en\"/>")
            << "a.xlf:1: XLIFF version 2.0; only XLIFF 1.x files";
        QTest::newRow("xliff plural") << "a.xlf" << Xliff("<group restype=\"x-gettext-plurals\"></group>")
                                      << "a.xlf:4: plural forms are not used";
        QTest::newRow("xliff two sources") << "a.xlf" << Xliff("<trans-unit id=\"1\"><source>a</source>\n<source>b</source></trans-unit>")
                                           << "a.xlf:5: a second source in one trans-unit";
        QTest::newRow("xliff no source") << "a.xlf" << Xliff("<trans-unit id=\"1\">\n<target>b</target></trans-unit>")
                                         << "a.xlf:4: the trans-unit has no source";
        // The reference is valid, but 0x41 is a letter that XML can carry as it is. Such a
        // placeholder was not written by qrx, so it is refused and not quietly turned into the
        // letter.
        QTest::newRow("xliff control placeholder holds a letter")
            << "a.xlf" << Xliff("<trans-unit id=\"1\"><source><ph id=\"1\" ctype=\"x-qrx-control\">&amp;#x41;</ph></source></trans-unit>")
            << "a.xlf:4: a control placeholder must hold \"&#xH;\" for a character XML cannot carry, not \"&#x41;\"";
        QTest::newRow("xliff control placeholder holds an element")
            << "a.xlf" << Xliff("<trans-unit id=\"1\"><source><ph ctype=\"x-qrx-control\"><x/></ph></source></trans-unit>")
            << "a.xlf:4: an element inside a control placeholder";
        QTest::newRow("xliff bad version")
            << "a.xlf" << Xliff("<trans-unit id=\"h\" restype=\"x-gettext-domain-header\"><source>X-QRX-Version: 1.5</source></trans-unit>")
            << "a.xlf:4: the header field X-QRX-Version is not a whole number: 1.5";
        QTest::newRow("xliff two headers")
            << "a.xlf" << Xliff("<trans-unit id=\"h\" restype=\"x-gettext-domain-header\"><source/></trans-unit>\n"
                                "<trans-unit id=\"i\" restype=\"x-gettext-domain-header\"><source/></trans-unit>")
            << "a.xlf:5: a second header unit";
    }

    void importRejectsMalformed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        const QString input = temp(name);
        WriteAll(input, contents);
        const QString target = temp(QStringLiteral("out.qrx"));
        const Result r = run({"import", input, "-o", target});
        QCOMPARE(r.status, 2);
        // The path of the temporary folder is put before the expected text, which anchors it at
        // the file name. Status 2 stands for an input that could not be read; 1, in other tests,
        // for one that was read but not taken.
        QVERIFY2(QString::fromUtf8(r.err).contains(tmp.path() + "/" + message), r.err.constData());
        QVERIFY(!QFileInfo::exists(target));
    }

    // The same English text twice in the same context is refused with both
    // places, as msgfmt refuses it; another context, or an XLIFF unit
    // without a location (told apart by its place), is a separate entry.
    void importDuplicates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");  // after "qrx: DIR/"; empty: taken
        // One entry is 23 bytes long and the blank line after it makes 24. The rows below cut the
        // text at these places to insert a context, a comment or another entry between the two, so
        // a change to its wording has to change those numbers too.
        const QByteArray twice = "msgid \"Add\"\nmsgstr \"x\"\n\nmsgid \"Add\"\nmsgstr \"y\"\n";
        const QString po = ", in the same context (msgctxt); PO tools refuse such a file (msgfmt: duplicate message "
                           "definition); nothing was written";
        QTest::newRow("po twice") << "d.po" << twice
                                  << "d.po:4: entry 2 (\"Add\"): the same English text as entry 1 at line 1" + po;
        QTest::newRow("po twice in one msgctxt")
            << "d.po" << "msgctxt \"a\"\n" + twice.left(23) + "\n# again\nmsgctxt \"a\"\n" + twice.mid(24)
            << "d.po:6: entry 2 (\"Add\"): the same English text as entry 1 at line 1" + po;
        QTest::newRow("po twice, far apart")
            << "d.po" << twice.left(24) + "msgid \"Other\"\nmsgstr \"\"\n\n" + twice.mid(24)
            << "d.po:7: entry 3 (\"Add\"): the same English text as entry 1 at line 1" + po;
        // Only the first of the two entries gets the context, the second has none, and that is
        // enough to make them different. The next row shows that an empty context is also not the
        // same as no context.
        QTest::newRow("po other msgctxt") << "d.po" << "msgctxt \"a\"\n" + twice << QString();
        QTest::newRow("po empty msgctxt and none") << "d.po" << "msgctxt \"\"\n" + twice << QString();
        const QByteArray location = "<context-group name=\"po-reference\" purpose=\"location\"><context "
                                    "context-type=\"linenumber\">3</context></context-group>";
        QTest::newRow("xliff same location")
            << "d.xlf"
            << Xliff("<trans-unit id=\"1\"><source>Add</source>" + location + "</trans-unit>\n"
                     "<trans-unit id=\"2\"><source>Add</source>" + location + "</trans-unit>\n")
            << "d.xlf:5: entry 2 (\"Add\"): the same English text as entry 1 at line 4, at the same location "
               "(po-reference); nothing was written";
        // replace() changes the array it is called on, so a copy of the constant is made first.
        // Then the two units differ in the line of their location and nothing else.
        QTest::newRow("xliff other location")
            << "d.xlf"
            << Xliff("<trans-unit id=\"1\"><source>Add</source>" + location + "</trans-unit>\n"
                     "<trans-unit id=\"2\"><source>Add</source>" + QByteArray(location).replace(">3<", ">4<") +
                     "</trans-unit>\n")
            << QString();
        QTest::newRow("xliff no location")
            << "d.xlf"
            << Xliff("<trans-unit id=\"1\"><source>Add</source></trans-unit>\n"
                     "<trans-unit id=\"2\"><source>Add</source></trans-unit>\n")
            << QString();
    }

    void importDuplicates()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        const QString input = temp(name);
        WriteAll(input, contents);
        const QString target = temp(QStringLiteral("out.qrx"));
        const Result r = run({"import", input, "-o", target});
        if (message.isEmpty()) {
            // Another tool's context is counted in a note; qrx's own and an
            // empty one are not.
            const QByteArray note = contents.startsWith("msgctxt \"a\"")
                                        ? "qrx: 1 entry has a context (msgctxt) that a translation file cannot hold; "
                                          "each was taken as an entry of its own, without its context\n"
                                        : "";
            QVERIFY2(r.status == 0 && r.err == note, r.err.constData());
            QCOMPARE(Parse(ReadAll(target)).Entries.size(), std::size_t(2));
        } else {
            QCOMPARE(r.status, 2);
            QCOMPARE(QString::fromUtf8(r.err), "qrx: " + tmp.path() + "/" + message + "\n");
            QVERIFY(!QFileInfo::exists(target));
        }
        // gettext's own judgement of the PO files agrees.
        const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
        if (name.endsWith(".po") && !msgfmt.isEmpty()) {
            QProcess check;
            check.start(msgfmt, {"-o", "/dev/null", input});
            QVERIFY(check.waitForFinished(60000));
            QCOMPARE(check.exitCode() != 0, !message.isEmpty());
        }
    }

    // A PO file without entries or header values gives nothing to write,
    // unless onto a base, which it leaves as it is.
    void importEmptyPo_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("no bytes") << QByteArray();
        QTest::newRow("comments and blank lines") << QByteArray("# nothing here\n\n");
        QTest::newRow("header without values")
            << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n");
    }

    void importEmptyPo()
    {
        QFETCH(QByteArray, contents);
        const QString input = temp(QStringLiteral("empty.po")), target = temp(QStringLiteral("out.qrx"));
        WriteAll(input, contents);
        Result r = run({"import", input, "-o", target});
        // Status 1 and not 2: the file could be read, but following it would create a document
        // with nothing in it. In the last row the header has only a content type, which is no
        // value a translation file keeps.
        QCOMPARE(r.status, 1);
        QCOMPARE(QString::fromUtf8(r.err), "qrx: " + input + ": the file holds no entries; nothing was written (a PO "
                                           "file without entries is only taken with --base, which it then leaves as "
                                           "it is)\n");
        QVERIFY(!QFileInfo::exists(target));
        // With a base the same input means no change, so the result is the base byte for byte, and
        // there is nothing to report.
        r = run({"import", input, "--base", "translated.qrx", "-o", target});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), r.err.constData());
        QCOMPARE(ReadAll(target), ReadAll(Data("translated.qrx")));
    }

    // Entries of a PO file in the forms other tools write them: obsolete
    // entries, comments, flags, strings split over lines, CRLF line ends.
    void importReadsOtherToolsPo()
    {
        const QString input = temp(QStringLiteral("tool.po"));
        // The header entry is marked fuzzy as tools leave it in a new file, and its values count
        // nevertheless. The English text is split over two lines and the translation over two
        // strings on one line. The last two lines are an obsolete entry, which must not turn up in
        // the output.
        WriteAll(input, "# translator comment\r\n"
                        "#, fuzzy\r\n"
                        "msgid \"\"\r\n"
                        "msgstr \"\"\r\n"
                        "\"Project-Id-Version: x\\n\"\r\n"
                        "\"Language: de\\n\"\r\n"
                        "\"Last-Translator: Anna \\\\ Bauer\\n\"\r\n\r\n"
                        "#: somewhere.c:12\r\n"
                        "#. extracted\r\n"
                        "msgid \"Ad\"\r\n"
                        "\"d\"\r\n"
                        "msgstr \"Hin\" \"zu\"\r\n"
                        "\r\n"
                        "#~ msgid \"Old\"\r\n"
                        "#~ msgstr \"Alt\"\r\n");
        const QString target = temp(QStringLiteral("out.qrx"));
        const Result r = run({"import", input, "-o", target});
        QCOMPARE(r.status, 0);
        // Silence is part of the result: neither the fuzzy header nor the obsolete entry is
        // counted or mentioned. The language "de" implies CP1252, which is the default here, so no
        // remark about the code page is due either.
        QVERIFY(r.err.isEmpty());
        const TranslationFile got = Parse(ReadAll(target));
        QCOMPARE(got.Language, "de");
        QCOMPARE(got.Author, "Anna \\ Bauer");
        QVERIFY((got.Entries == TEntryList{{"Add", "Hinzu"}}));
    }

    // Fuzzy entries are guesses: left out unless --use-fuzzy, whatever
    // reader set the mark, with a count on standard error.
    void importFuzzy_data()
    {
        // The two translation columns say what the output has for "Add" and "About", the two
        // entries with a guess. The four rows of texts that must or must not be printed tell
        // counting apart from listing one by one.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<QByteArray>("addTranslation");    // of the first "Add"
        QTest::addColumn<QByteArray>("aboutTranslation");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("notSaid");
        const QByteArray guessAdd = "Hinzu (geraten)", guessAbout = "\xDC" "ber (geraten)";
        // Without a base the entries still come into the file, but untranslated, so both columns
        // are empty. The guess itself must not be quoted in the message.
        QTest::newRow("left out, no base")
            << QStringList{} << false << QByteArray() << QByteArray()
            << QStringList{"qrx: 2 fuzzy entries left out (use --use-fuzzy to take them)\n"}
            << QStringList{"marked fuzzy", "geraten"};
        // A guess that is left out does not clear what the base has: "Add" keeps its translation,
        // and "About" stays empty because the base has none for it.
        QTest::newRow("left out, the base keeps its own")
            << QStringList{} << true << QByteArray("Hinzuf\xFCgen") << QByteArray()
            << QStringList{"2 fuzzy entries left out (use --use-fuzzy to take them)"} << QStringList{"marked fuzzy"};
        QTest::newRow("taken with --use-fuzzy")
            << QStringList{"--use-fuzzy"} << true << guessAdd << guessAbout
            << QStringList{"fuzzy.po:8: entry 1 (\"Add\"): marked fuzzy; its translation was taken as it is",
                           "fuzzy.po:12: entry 2 (\"About\"): marked fuzzy"}
            << QStringList{"left out"};
    }

    void importFuzzy()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, withBase);
        QFETCH(QByteArray, addTranslation);
        QFETCH(QByteArray, aboutTranslation);
        QFETCH(QStringList, said);
        QFETCH(QStringList, notSaid);
        // As msgmerge leaves it: a fuzzy header (which counts as none), a
        // guess with the previous English text, flags together.
        const QString po = temp(QStringLiteral("fuzzy.po"));
        // Each entry has its flags in another arrangement: fuzzy first, fuzzy last without a
        // space, another flag alone, and fuzzy on an entry without translation. Only two are
        // therefore guesses. The line with the previous English text must not be read as the text
        // itself.
        WriteAll(po, "#, fuzzy\n"
                     "msgid \"\"\n"
                     "msgstr \"\"\n"
                     "\"Language: Deutsch\\n\"\n"
                     "\n"
                     "#, fuzzy, c-format\n"
                     "#| msgid \"Ad\"\n"
                     "msgid \"Add\"\n"
                     "msgstr \"Hinzu (geraten)\"\n"
                     "\n"
                     "#, no-wrap,fuzzy\n"
                     "msgid \"About\"\n"
                     "msgstr \"\xC3\x9C" "ber (geraten)\"\n"
                     "\n"
                     "#, c-format\n"
                     "msgid \"Legacy text\"\n"
                     "msgstr \"Alt\"\n"
                     "\n"
                     "#, fuzzy\n"
                     "msgid \"Brand new\"\n"
                     "msgstr \"\"\n");
        const QString target = temp(QStringLiteral("de.qrx"));
        QStringList args{"import", po, "-o", target, "--code-page", "CP1252"};
        if (withBase) {
            QVERIFY(QFile::copy(Data("translated.qrx"), target));
            // --add-new is needed because the base lacks "Brand new"; without it the import would
            // be refused, as importWithBase shows, and the test would not get to the fuzzy
            // entries.
            args << "--base" << target << "--add-new";
        }
        const Result r = run(args + options);
        QCOMPARE(r.status, 0);
        for (const QString &s : said)
            QVERIFY2(QString::fromUtf8(r.err).contains(s), r.err.constData());
        for (const QString &s : notSaid)
            QVERIFY2(!QString::fromUtf8(r.err).contains(s), r.err.constData());

        const TranslationFile got = Parse(ReadAll(target));
        QCOMPARE(got.Language, "Deutsch");
        // Gives the translation of the first entry with that English text. The marker for a
        // missing entry keeps it apart from an untranslated one, which gives an empty array; for
        // "Brand new" that difference is the point.
        auto translationOf = [&](const char *english) {
            for (const auto &e : got.Entries)
                if (e.English == english)
                    return Bytes(e.Translated);
            return QByteArray("(missing)");
        };
        QCOMPARE(translationOf("Add"), addTranslation);
        QCOMPARE(translationOf("About"), aboutTranslation);
        QCOMPARE(translationOf("Legacy text"), QByteArray("Alt"));
        // An untranslated fuzzy entry is no guess: nothing to count.
        QCOMPARE(translationOf("Brand new"), QByteArray());
        // Four entries: the header is not one of them, and fuzzy entries are there without their
        // translations. With the base the number would be that of the base and more.
        if (!withBase)
            QCOMPARE(got.Entries.size(), std::size_t(4));
    }

    void importFuzzySingular()
    {
        const QString po = temp(QStringLiteral("one.po"));
        WriteAll(po, "#, fuzzy\nmsgid \"Add\"\nmsgstr \"Neu\"\n");
        const Result r = run({"import", po, "-o", temp("one.qrx")});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QByteArray("qrx: 1 fuzzy entry left out (use --use-fuzzy to take it)\n"));
        // The entry is kept with an empty translation, and the message uses the singular
        // throughout, "entry" and "it".
        QVERIFY((Parse(ReadAll(temp("one.qrx"))).Entries == TEntryList{{"Add", ""}}));
    }

    // Header values that gettext's tools write in place of real ones do not
    // replace the base's language and author; real values do.
    void importHeaderPlaceholders_data()
    {
        // Two pairs of expectations for the same input: language and author when the file is
        // imported onto translated.qrx, and when it is imported alone. A placeholder gives the
        // base's value in the first case and an empty one in the second.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("language");  // with translated.qrx as the base
        QTest::addColumn<QByteArray>("author");
        QTest::addColumn<QByteArray>("aloneLanguage");  // without a base
        QTest::addColumn<QByteArray>("aloneAuthor");
        // A PO header as the tools make it, with the two fields of interest open. The language
        // team carries a placeholder of its own, which must not be mistaken for the language.
        auto po = [](const char *language, const char *translator) {
            return QByteArray("#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: PACKAGE VERSION\\n\"\n") +
                   "\"Language: " + language + "\\n\"\n\"Last-Translator: " + translator + "\\n\"\n" +
                   "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" +
                   "msgid \"Add\"\nmsgstr \"A\"\n";
        };
        const QByteArray deutsch = "Deutsch", jane = "  Jane Doe ";
        QTest::newRow("xgettext template") << "t.po" << po("", "FULL NAME <EMAIL@ADDRESS>") << deutsch << jane
                                           << QByteArray() << QByteArray();
        // The fields are judged one at a time: the real language replaces the base's, while the
        // phrase in place of the translator leaves the base's author as it was. The next row has
        // it the other way round.
        QTest::newRow("msginit") << "t.po" << po("de", "Automatically generated") << QByteArray("de") << jane
                                 << QByteArray("de") << QByteArray();
        QTest::newRow("team placeholder as language") << "t.po" << po("LANGUAGE <LL@li.org>", "Anna") << deutsch
                                                      << QByteArray("Anna") << QByteArray() << QByteArray("Anna");
        QTest::newRow("an undetermined language") << "t.po" << po("und", "") << deutsch << jane << QByteArray()
                                                  << QByteArray();
        QTest::newRow("csv empty rows") << "t.csv"
                                        << QByteArray("Entry,English,Translation\r\nLanguage,,\r\nAuthor,,\"\"\r\n1,Add,A\r\n")
                                        << deutsch << jane << QByteArray() << QByteArray();
        // The PO header as an XLIFF unit, as po2xliff makes of a template.
        QTest::newRow("xliff header unit")
            << "t.xlf"
            << Xliff("<trans-unit id=\"h\" restype=\"x-gettext-domain-header\"><source>Language: \nLast-Translator: FULL "
                     "NAME &lt;EMAIL@ADDRESS&gt;\n</source></trans-unit>\n"
                     "<trans-unit id=\"1\"><source>Add</source><target>A</target></trans-unit>\n")
            << deutsch << jane << QByteArray() << QByteArray();
    }

    void importHeaderPlaceholders()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, author);
        QFETCH(QByteArray, aloneLanguage);
        QFETCH(QByteArray, aloneAuthor);
        const QString input = temp(name);
        WriteAll(input, contents);
        const QString file = temp(QStringLiteral("de.qrx"));
        QVERIFY(QFile::copy(Data("translated.qrx"), file));
        Result r = run({"import", input, "--base", file, "-o", file, "--code-page", "CP1252"});
        QVERIFY2(r.status == 0, r.err.constData());
        TranslationFile got = Parse(ReadAll(file));
        QCOMPARE(Bytes(got.Language), language);
        QCOMPARE(Bytes(got.Author), author);
        // The entry from the same input did arrive, so a header value that was passed over is the
        // decision of that field and not a sign that the import did nothing.
        QCOMPARE(got.Entries[0].Translated, "A");

        const QString alone = temp(QStringLiteral("alone.qrx"));
        r = run({"import", input, "-o", alone, "--code-page", "CP1252"});
        QCOMPARE(r.status, 0);
        got = Parse(ReadAll(alone));
        QCOMPARE(Bytes(got.Language), aloneLanguage);
        QCOMPARE(Bytes(got.Author), aloneAuthor);
    }

    // gettext's own check finds nothing to say about an export: every header
    // field it asks for, with the file's name and time, and no byte it
    // refuses. The one exception is a real fault that it reports: a
    // translation whose line breaks at the start or end differ from its
    // English text's (which "qrx check --strict" reports too).
    void exportPassesMsgfmt_data()
    {
        // The last column has one string for each line that msgfmt prints; an empty list means
        // that it must print nothing whatever. The last row therefore lists the closing line with
        // the number of errors as well.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QStringList>("msgfmtSays");
        QTest::newRow("allbytes CP1252") << "allbytes.qrx" << "CP1252" << QStringList{};
        QTest::newRow("allbytes CP874") << "allbytes.qrx" << "CP874" << QStringList{};
        QTest::newRow("cyrillic") << "cyrillic.qrx" << "CP1251" << QStringList{};
        QTest::newRow("placeholder") << "placeholder.qrx" << "CP1252" << QStringList{};
        QTest::newRow("version-7, no language") << "version-7.qrx" << "CP1252" << QStringList{};
        QTest::newRow("version0, no entries") << "version0.qrx" << "CP1252" << QStringList{};
        QTest::newRow("translated") << "translated.qrx" << "CP1252"
                                    << QStringList{"'msgid' and 'msgstr' entries do not both end with '\\n'",
                                                   "'msgid' and 'msgstr' entries do not both begin with '\\n'",
                                                   "msgfmt: found 2 fatal errors"};
    }

    void exportPassesMsgfmt()
    {
        QFETCH(QString, file);
        QFETCH(QString, codePage);
        QFETCH(QStringList, msgfmtSays);
        const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
        if (msgfmt.isEmpty())
            QSKIP("gettext's msgfmt is not installed");
        // A copy, because its time is changed next and the fixture should keep its own. It has the
        // fixture's name, since the export writes the name of the translation file into the
        // header.
        const QString copy = temp(file);
        QVERIFY(QFile::copy(Data(file), copy));
        // 2026-02-03 04:05:06 UTC
        const struct timespec times[2] = {{1770091506, 0}, {1770091506, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0) == 0);
        const QString po = temp(QStringLiteral("out.po"));
        const Result r = run({"export", copy, "-o", po, "--code-page", codePage});
        QCOMPARE(r.status, 0);
        const QByteArray text = ReadAll(po);
        QVERIFY(text.contains("\n\"Project-Id-Version: " + file.toUtf8() + "\\n\"\n"));
        QVERIFY(text.contains("\n\"PO-Revision-Date: 2026-02-03 04:05+0000\\n\"\n"));

        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // -c switches on the checks of header fields and of line breaks at the ends of texts;
        // without it msgfmt would pass over most of what this test is about. The compiled result
        // is thrown away.
        p.start(msgfmt, {"-c", "-o", "/dev/null", po});
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAll());
        if (msgfmtSays.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        for (const QString &s : msgfmtSays)
            QVERIFY2(said.contains(s), qPrintable(said));
        // Together with the searches above this makes the list complete: one more line, and be it
        // a mere warning, changes the count.
        QCOMPARE(said.count('\n'), msgfmtSays.size());
    }

    // Files as translators' tools write them: PO files in other encodings,
    // CSV files with other separators, byte order marks.
    void importOtherEncodingsAndSeparators_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("translated");  // of the one entry, "Add", in the code page
        // A header whose language begins with the single byte 0xC4, so the header too must be
        // converted from the encoding it names, and not only the entries after it.
        auto header = [](const char *charset) {
            return QByteArray("msgid \"\"\nmsgstr \"\"\n\"Language: ") + "\xC4" "gypten" "\\n\"\n" +
                   "\"Content-Type: text/plain; charset=" + charset + "\\n\"\n\n";
        };
        QTest::newRow("po CP1252") << "a.po" << header("CP1252") + "msgid \"Add\"\nmsgstr \"Hinzuf\xFCgen \x80\"\n"
                                   << "CP1252" << QByteArray("\xC4" "gypten") << QByteArray("Hinzuf\xFCgen \x80");
        // Longer than a piece of the conversion, with characters of two
        // bytes in UTF-8 across each piece's end.
        QTest::newRow("po CP1252, 100 000 letters beyond ASCII")
            << "a.po" << header("CP1252") + "msgid \"Add\"\nmsgstr \"" + QByteArray("\xFC\x80").repeated(50000) + "\"\n"
            << "CP1252" << QByteArray("\xC4" "gypten") << QByteArray("\xFC\x80").repeated(50000);
        // One character with two numbers: the euro sign is 0xA4 in ISO-8859-15 and 0x80 in CP1252.
        // Passing the byte through unchanged would leave the wrong character, so the row fails if
        // no conversion takes place. The name of the encoding is in lower case on purpose.
        QTest::newRow("po ISO-8859-15 lower case") << "a.po" << header("iso-8859-15") + "msgid \"Add\"\nmsgstr \"\xA4\"\n"
                                                   << "CP1252" << QByteArray("\xC4" "gypten") << QByteArray("\x80");
        // Source and target are both Cyrillic code pages with one byte per character, but in a
        // different order: the first letter goes from 0xE4 to 0xC4.
        QTest::newRow("po KOI8-R into CP1251")
            << "a.po" << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=KOI8-R\\n\"\n\n"
                                    "msgid \"Add\"\nmsgstr \"\xE4\xCF\xC2\xC1\xD7\xC9\xD4\xD8\"\n")
            << "CP1251" << QByteArray() << QByteArray("\xC4\xEE\xE1\xE0\xE2\xE8\xF2\xFC");
        QTest::newRow("po UTF-8 with BOM")
            << "a.po" << QByteArray("\xEF\xBB\xBFmsgid \"Add\"\nmsgstr \"\xC3\xBC\"\n") << "CP1252" << QByteArray()
            << QByteArray("\xFC");
        // CHARSET is what a template has before anyone fills it in, and stands for no encoding;
        // the file is read as UTF-8. The replacement turns the one byte of the language name into
        // its two bytes in UTF-8 to match.
        QTest::newRow("po CHARSET placeholder") << "a.po" << header("CHARSET").replace("\xC4", "\xC3\x84")
                                                                 + "msgid \"Add\"\nmsgstr \"\xC3\xBC\"\n"
                                                << "CP1252" << QByteArray("\xC4" "gypten") << QByteArray("\xFC");
        // The words charset=KOI8-R are part of a translation here. If they were obeyed, the two
        // bytes after them would become two Cyrillic letters or signs; read as UTF-8 they are the
        // one letter expected.
        QTest::newRow("po charset named in an entry, not the header")
            << "a.po" << QByteArray("msgid \"Add\"\nmsgstr \"\"\n\"charset=KOI8-R \xC3\xBC\"\n") << "CP1252"
            << QByteArray() << QByteArray("charset=KOI8-R \xFC");
        // The header row decides which separator is used. With semicolons, the comma and the
        // quoted semicolon inside the field remain text; in the rows below the same holds for a
        // comma beside tabs and a semicolon beside commas.
        QTest::newRow("csv semicolons, BOM")
            << "a.csv" << QByteArray("\xEF\xBB\xBF" "Entry;English;Translation\r\nLanguage;;\xC3\x84gypten\r\n"
                                     "1;Add;\"Hinzu, mehr; \"\"mehr\"\"\"\r\n")
            << "CP1252" << QByteArray("\xC4" "gypten") << QByteArray("Hinzu, mehr; \"mehr\"");
        QTest::newRow("csv tabs, quoted header")
            << "a.csv" << QByteArray("\"Entry\"\t\"English\"\t\"Translation\"\n1\tAdd\ta,b;c\n") << "CP1252"
            << QByteArray() << QByteArray("a,b;c");
        QTest::newRow("csv commas after a blank line")
            << "a.csv" << QByteArray("\r\nEntry,English,Translation\r\n1,Add,\"x;y\"\r\n") << "CP1252" << QByteArray()
            << QByteArray("x;y");
    }

    void importOtherEncodingsAndSeparators()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, codePage);
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, translated);
        const QString input = temp(name);
        WriteAll(input, contents);
        const QString target = temp(QStringLiteral("out.qrx"));
        const Result r = run({"import", input, "-o", target, "--code-page", codePage});
        QVERIFY2(r.status == 0, r.err.constData());
        // None of these inputs gives cause for a remark: not the byte order mark, the foreign
        // encoding or the other separator. The encodings differ, yet what is written is always the
        // code page named on the command line.
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        const TranslationFile got = Parse(ReadAll(target));
        QCOMPARE(Bytes(got.Language), language);
        QVERIFY((got.Entries == TEntryList{{"Add", Std(translated)}}));
    }

    // PO files in UTF-16 and UTF-32, told by their byte order mark or the
    // zero bytes of their first characters, are read; in Shift_JIS, Big5
    // and GBK, whose characters' second byte can be 0x5C, the file is
    // decoded before a backslash is looked for (here at the end of a header
    // field and before a closing quote), as gettext does: their characters
    // are found, and listed as the code page cannot hold them.
    void importPoEncodings_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");  // on standard error; with status 0, none
        // The charset in the header is the marker, so that a row can name another encoding than
        // the one its bytes are in. Author and translation have letters beyond ASCII, including
        // the euro sign.
        const QString text = QString::fromUtf8("msgid \"\"\nmsgstr \"\"\n\"Last-Translator: J\u00F6rg\\n\"\n"
                                               "\"Content-Type: text/plain; charset=%1\\n\"\n\n"
                                               "msgid \"Add\"\nmsgstr \"Hinzuf\u00FCgen \u20AC\"\n");
        using Encoding = QStringConverter::Encoding;
        for (const auto &[name, charset, encoding, bom] :
             {std::tuple("UTF-16 with BOM", "UTF-16", Encoding::Utf16LE, true),
              std::tuple("UTF-16BE with BOM", "UTF-16", Encoding::Utf16BE, true),
              std::tuple("UTF-16LE", "UTF-16LE", Encoding::Utf16LE, false),
              std::tuple("UTF-16BE, header says UTF-8", "UTF-8", Encoding::Utf16BE, false),
              std::tuple("UTF-32 with BOM", "UTF-32", Encoding::Utf32LE, true),
              std::tuple("UTF-32BE", "UTF-32BE", Encoding::Utf32BE, false)}) {
            // The encoder writes a byte order mark only when asked. Rows without one depend on the
            // zero bytes in the first characters, and the row whose header says UTF-8 shows that
            // these outweigh the name in the header.
            QStringEncoder encode(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            QTest::newRow(name) << QByteArray(encode(text.arg(QLatin1String(charset)))) << 0 << QString();
        }
        // The marker %1 stands at the end of the author field and again right before a closing
        // quote. The second byte of each character is 0x5C, a backslash: read undecoded, it would
        // swallow the backslash of the \n after it, and in the translation it would escape the
        // quote and leave the string open.
        const QByteArray po = "msgid \"\"\nmsgstr \"\"\n\"Last-Translator: A%1\\n\"\n"
                              "\"Content-Type: text/plain; charset=%2\\n\"\n\nmsgid \"Add\"\nmsgstr \"%1\"\n";
        for (const auto &[charset, bytes, character] :
             {std::tuple("Shift_JIS", "\x8F\x5C", "\"\u5341\" (U+5341)"),
              std::tuple("BIG5", "\xA4\x5C", "\"\u4E48\" (U+4E48)"),
              std::tuple("GBK", "\x81\x5C", "\"\u4E57\" (U+4E57)")})
            QTest::newRow(charset) << QByteArray(po).replace("%1", bytes).replace("%2", charset) << 1
                                   << QString("cannot hold these characters; nothing was written:\n"
                                              "enc.po:1: the author: %1\n"
                                              "enc.po:6: entry 1 (\"Add\"): the translation: %1\n")
                                          .arg(QString::fromUtf8(character));
        QTest::newRow("header says UTF-16, file is not")
            << QByteArray(text.arg("UTF-16").toUtf8()) << 2
            << "enc.po:4: the header names the encoding UTF-16, but the file is not in it: a file in UTF-16 or "
               "UTF-32 starts with a byte order mark or with the zero bytes of its first characters; correct the "
               "charset in the header; nothing was written\n";
    }

    void importPoEncodings()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString input = temp(QStringLiteral("enc.po")), target = temp(QStringLiteral("out.qrx"));
        WriteAll(input, contents);
        const Result r = run({"import", input, "-o", target, "--code-page", "CP1252"});
        QCOMPARE(r.status, status);
        if (status == 0) {
            QVERIFY2(r.err.isEmpty(), r.err.constData());
            const TranslationFile got = Parse(ReadAll(target));
            QCOMPARE(got.Author, "J\xF6rg");
            QVERIFY((got.Entries == TEntryList{{"Add", "Hinzuf\xFCgen \x80"}}));
            return;
        }
        // Only the end of standard error is compared, since the row leaves out how the line
        // begins. The short name in the expected text is replaced by the full path, in each place
        // where it occurs.
        QVERIFY2(QString::fromUtf8(r.err).endsWith(QString(said).replace("enc.po", input)), r.err.constData());
        QVERIFY(!QFileInfo::exists(target));
        // gettext's msgfmt reads the multibyte files too.
        const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
        // Status 1 marks exactly the three multibyte rows: they were read, and refused because
        // CP1252 has none of their characters. That msgfmt accepts the same bytes shows that they
        // are proper PO files.
        if (status == 1 && !msgfmt.isEmpty()) {
            QProcess check;
            check.start(msgfmt, {"-o", "/dev/null", input});
            QVERIFY(check.waitForFinished(60000));
            QCOMPARE(check.exitCode(), 0);
        }
    }

    // What a spreadsheet makes of texts it takes for numbers, dates or
    // formulas, warned of entry by entry; look-alikes that are fine are not.
    // LibreOffice Calc's files imported without a base: every entry it
    // changed is warned of, in either column, and written as it is.
    void importSpreadsheetFixturesWithoutBase_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QStringList>("said");
        // The number of entries warned of, which the last line of the output also names. `said`
        // holds only some of the warnings, so the count guards the rest.
        QTest::addColumn<int>("count");
        // Without a base to compare with, the entry's own English text is the measure: question
        // marks are suspicious where it has letters. The language and author rows have no such
        // partner, so only the four entries are counted.
        QTest::newRow("Cyrillic saved in Windows-1252")
            << "sheet-question-marks.csv" << "CP1251"
            << QStringList{"sheet-question-marks.csv:5: entry 1 (\"Add\"): the translation \"????????\" is question "
                           "marks where the English text has letters: it was saved in a code page that lacks them",
                           "sheet-question-marks.csv:8: entry 4 (\"Version {0}\"): the translation \"?????? {0}\" is "
                           "question marks"}
            << 4;
        // A CSV field without quotes is the hint used here: qrx quotes its texts, and a
        // spreadsheet that made a value of one writes it back bare. In the first warning the lost
        // form is therefore not known and only said to be possibly lost.
        QTest::newRow("numbers, formulas and dates in both columns")
            << "sheet-numbers.csv" << "CP1252"
            << QStringList{"sheet-numbers.csv:5: entry 1 (\"7\"): the English text \"7\" came back as a value, not "
                           "as quoted text: a spreadsheet took it for a number, a date or a truth value, whose "
                           "leading zeros or form may be lost",
                           "sheet-numbers.csv:7: entry 3 (\"#NAME?\"): the English text \"#NAME?\" is a "
                           "spreadsheet's error value: a formula was made of the text",
                           "sheet-numbers.csv:22: entry 16 (\"01/02/26\"): the English text \"01/02/26\" came back "
                           "as a value"}
            << 16;
    }

    void importSpreadsheetFixturesWithoutBase()
    {
        QFETCH(QString, input);
        QFETCH(QString, codePage);
        QFETCH(QStringList, said);
        QFETCH(int, count);
        const QString target = temp(QStringLiteral("out.qrx"));
        const Result r = run({"import", input, "-o", target, "--code-page", codePage});
        QCOMPARE(r.status, 0);
        QVERIFY(QFileInfo::exists(target));
        const QString err = QString::fromUtf8(r.err);
        for (const QString &line : said)
            QVERIFY2(err.contains("qrx: warning: " + line), qPrintable(err));
        QVERIFY2(err.endsWith(QString("qrx: warning: %1 entries look changed by a spreadsheet; import the CSV file "
                                      "into the spreadsheet with every column as Text (see \"qrx import --help\")\n")
                                  .arg(count)),
                 qPrintable(err));
        // One line for each entry and the closing one, so an entry with both columns suspicious is
        // still counted and reported once.
        QCOMPARE(err.count('\n'), count + 1);
    }

    void importSpreadsheetDamage_data()
    {
        // Texts and translations side by side with the end of the warning they should cause. Rows
        // with an empty warning are as important as the others: they hold texts that look like
        // numbers, dates or error values but are good translations.
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("translated");
        QTest::addColumn<QString>("warning");  // empty: none
        const QString error = "is a spreadsheet's error value: a formula was made of the text";
        const QString date = "is a date or time as a spreadsheet writes one, which its English text is not";
        QTest::newRow("formula") << QByteArray("=Germany") << QByteArray("#NAME?") << error;
        for (const char *e : {"#VALUE!", "#REF!", "#DIV/0!", "#N/A", "Err:502"})
            QTest::addRow("error %s", e) << QByteArray("=a+b") << QByteArray(e) << error;
        QTest::newRow("time with seconds") << QByteArray("01:00") << QByteArray("01:00:00 AM") << date;
        QTest::newRow("fraction as date") << QByteArray("1/2") << QByteArray("01/02/26") << date;
        // The warning needs the English text for it: 123 alone is an ordinary number, and only
        // beside 0123 does it look like one that was cut. With the zeros kept, or with no zeros to
        // lose, nothing is said.
        QTest::newRow("leading zeros") << QByteArray("0123") << QByteArray("123")
                                       << "has lost the leading zeros of \"0123\", as a spreadsheet does with numbers";
        QTest::newRow("same time") << QByteArray("01:00") << QByteArray("01:00") << QString();
        // Dates and times as people write them are fine translations: only
        // the forms a spreadsheet writes are warned of.
        for (const char *written : {"01:00", "00:30", "2024-05-01", "31.12.1999", "12:30 PM", "2026-03-04"})
            QTest::addRow("written %s", written) << QByteArray("Week 3-4 at noon") << QByteArray(written) << QString();
        QTest::newRow("other date form") << QByteArray("2026-01-02") << QByteArray("02.01.2026") << QString();
        QTest::newRow("decimal") << QByteArray("1.5") << QByteArray("1,5") << QString();
        QTest::newRow("zeros kept") << QByteArray("0123") << QByteArray("0123") << QString();
        QTest::newRow("hash in a text") << QByteArray("#1 hit") << QByteArray("#1 Hit") << QString();
        QTest::newRow("number without zeros") << QByteArray("123") << QByteArray("124") << QString();
        QTest::newRow("time in a sentence") << QByteArray("Wake at 7:00?") << QByteArray("Um 7:00 wecken?")
                                            << QString();
    }

    void importSpreadsheetDamage()
    {
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, translated);
        QFETCH(QString, warning);
        const QString csv = temp(QStringLiteral("sheet.csv"));
        WriteAll(csv, "Entry;English;Translation\r\n1;Add;Neu\r\n2;\"" + english + "\";" + translated + "\r\n");
        const QString target = temp(QStringLiteral("out.qrx"));
        Result r = run({"import", csv, "-o", target});
        QCOMPARE(r.status, 0);
        // Written as it is: only a person can tell what it was.
        QVERIFY((Parse(ReadAll(target)).Entries == TEntryList{{"Add", "Neu"}, {Std(english), Std(translated)}}));
        const QString err = QString::fromUtf8(r.err);
        if (warning.isEmpty()) {
            QVERIFY2(err.isEmpty(), qPrintable(err));
        } else {
            const QString line = "qrx: warning: " + csv + ":3: entry 2 (\"" + QString::fromUtf8(english) +
                                 "\"): the translation \"" + QString::fromUtf8(translated) + "\" " + warning + "\n";
            QVERIFY2(err.startsWith(line), qPrintable(err));
            QVERIFY2(err.contains("qrx: warning: 1 entry looks changed by a spreadsheet; import the CSV file "
                                  "into the spreadsheet with every column as Text"),
                     qPrintable(err));
        }
        // PO and XLIFF files are no spreadsheet's: the same texts pass
        // without a word.
        const QString po = temp(QStringLiteral("same.po")), xliff = temp(QStringLiteral("same.xlf"));
        // The same pair of texts in two formats that no spreadsheet writes. The English text needs
        // no escaping in either, as none of the rows uses a quote, a backslash, an ampersand or an
        // angle bracket.
        WriteAll(po, "msgid \"" + english + "\"\nmsgstr \"" + translated + "\"\n");
        WriteAll(xliff, Xliff("<trans-unit id=\"1\"><source>" + english + "</source><target>" + translated +
                              "</target></trans-unit>\n"));
        for (const QString &same : {po, xliff}) {
            r = run({"import", same, "-o", target});
            QCOMPARE(r.status, 0);
            QVERIFY2(r.err.isEmpty(), r.err.constData());
            QVERIFY((Parse(ReadAll(target)).Entries == TEntryList{{Std(english), Std(translated)}}));
        }
    }

    void checkStrict_data()
    {
        // English texts and translations alternate in one list, so the fourth item is the
        // translation of entry 2. The warnings are all that the file may cause; a pair without one
        // in the list must pass.
        QTest::addColumn<QByteArrayList>("texts");  // English, translation, English, translation...
        QTest::addColumn<QStringList>("warnings");  // each after "FILE: entry N (...): warning: "
        // Takes both lists by value, so that a row can be written as two brace lists. Without it
        // each list would need its type spelled out.
        auto row = [](const char *name, QByteArrayList texts, QStringList warnings) {
            QTest::newRow(name) << texts << warnings;
        };
        // The placeholder {1} occurs twice in the translation and is reported once. Digits inside
        // placeholders are not numbers either, or a second warning would be due for them here.
        row("extra placeholder", {"Set {0}", "{0} und {1} und {1}"},
            {"entry 1 (\"Set {0}\"): warning: the translation has {1}, which its English text lacks"});
        row("end punctuation", {"Delete?", "L\xF6schen.", "Name:", "Name", "Open", "\xD6" "ffnen!"},
            {"entry 1 (\"Delete?\"): warning: the English text ends with \"?\", the translation with \".\"",
             "entry 2 (\"Name:\"): warning: the English text ends with \":\", the translation with no end punctuation",
             "entry 3 (\"Open\"): warning: the English text ends with no end punctuation, the translation with \"!\""});
        // 0x85 is the single ellipsis character in CP1252 and equals three full stops in either
        // direction. A space before the mark does not count as a difference either, as some
        // languages put one there.
        row("ellipsis either way", {"Save as...", "Speichern unter\x85", "Wait\x85", "Warten ...", "Go!", "Los !"}, {});
        // The number of line breaks is compared first and then their kind. The third pair has the
        // same CR LF on both sides and stays silent.
        row("line breaks", {"One\r\nTwo", "Eins Zwei", "A\nB", "A\r\nB", "C\r\nD", "C\r\nD"},
            {"entry 1 (\"One\\r\\nTwo\"): warning: the English text has 1 line break, the translation 0",
             "entry 2 (\"A\\nB\"): warning: the line breaks differ: LF in the English text, CR LF in the translation"});
        // A number may move within the sentence, and 1,5 equals 1.5, so entries 2 and 5 pass.
        // Numbers are compared whole: 12 does not contain the 1 of entry 6.
        row("numbers", {"Wait 20 seconds", "25 Sekunden warten", "Pay 1.5 {0}", "Zahle 1,5 {0}", "Top 10",
                        "Die besten zehn", "Set {0}", "{0} setzen", "Step 2 of 3", "Schritt 2 von 3",
                        "Page 1", "Seite 12"},
            {"entry 1 (\"Wait 20 seconds\"): warning: the numbers differ: 20 in the English text, 25 in the "
             "translation",
             "entry 3 (\"Top 10\"): warning: the numbers differ: 10 in the English text, none in the translation",
             "entry 6 (\"Page 1\"): warning: the numbers differ: 1 in the English text, 12 in the translation"});
        row("spaces at the ends", {" Name", "Name", "Total ", "Summe", "\tTab", "\tReiter"},
            {"entry 1 (\" Name\"): warning: the spaces at the start differ: \" \" in the English text, \"\" in the translation",
             "entry 2 (\"Total \"): warning: the spaces at the end differ: \" \" in the English text, \"\" in the translation"});
        // Entries 2 and 3 are equal on both sides as well but not warned of: "OK" and a text with
        // a placeholder and a unit are the same in many languages.
        row("kept as it is", {"Add item", "Add item", "OK", "OK", "{0} MB", "{0} MB", "Status", "Status"},
            {"entry 1 (\"Add item\"): warning: the translation is the English text itself",
             "entry 4 (\"Status\"): warning: the translation is the English text itself"});
        // Each later "Add" is compared with the first. The empty translation of entry 2 is just
        // untranslated, and entry 4 agrees with entry 1, so entry 3 alone is reported.
        row("translated two ways", {"Add", "Pl\xFCs", "Add", "", "Add", "Neu", "Add", "Pl\xFCs"},
            {"entry 3 (\"Add\"): warning: translated otherwise than in entry 1 (\"Plüs\")"});
        // Short texts often take long words: only English texts of 10
        // characters or more are measured.
        row("three times as long", {"Add", "Hinzufuegen", "Add it", "Hinzuf\xFCgen, bitte", "Add a file",
                                    "Eine Datei zur Sammlung hinzuf\xFCgen"},
            {"entry 3 (\"Add a file\"): warning: the translation has 34 characters, more than three times the 10 of "
             "its English text"});
        row("untranslated and clean", {"Delete?", "", "Open {0}...", "{0} \xF6" "ffnen\x85"}, {});
    }

    void checkStrict()
    {
        QFETCH(QByteArrayList, texts);
        QFETCH(QStringList, warnings);
        TEntryList entries;
        for (qsizetype i = 0; i + 1 < texts.size(); i += 2)
            entries.push_back({Std(texts[i]), Std(texts[i + 1])});
        const QString file = temp(QStringLiteral("strict.qrx"));
        WriteAll(file, Bytes(SerializeTranslationFile("Deutsch", "", entries)));

        Result r = run({"check", "--strict", file, "--code-page", "CP1252"});
        QCOMPARE(r.status, warnings.isEmpty() ? 0 : 1);
        const QString out = QString::fromUtf8(r.out);
        for (const QString &w : warnings)
            QVERIFY2(out.contains(file + ": " + w + "\n"), qPrintable(w + "\n--- not in ---\n" + out));
        // Counting all warnings turns the list into a complete one. The search text in the next
        // line stops before the plural s, so that it fits "1 warning" and "3 warnings" alike.
        QCOMPARE(out.count(QStringLiteral(": warning: ")), warnings.size());
        QVERIFY2(out.contains(QString(", 0 problems, %1 warning").arg(warnings.size())), qPrintable(out));

        // Without --strict: none of it, and the status of the placeholders alone.
        r = run({"check", file, "--code-page", "CP1252"});
        QCOMPARE(r.status, 0);
        QVERIFY(!r.out.contains("warning"));
    }

    // Other languages' end punctuation, in their code pages: the Greek
    // question mark is ";" (only in a Greek text), Arabic has its own, Thai
    // writes no full stop.
    void checkStrictOtherLanguages_data()
    {
        // Unlike in checkStrict_data the translation is given in UTF-8, readable here, and
        // converted to the code page by the test. Each row is a document with a single entry.
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("translated");  // UTF-8
        QTest::addColumn<QString>("warning");        // empty: none
        QTest::newRow("Greek question") << "CP1253" << QByteArray("Quit?") << QByteArray("Έξοδος;") << QString();
        // The Greek semicolon counts as a question mark, so after an English full stop it is a
        // difference, and the message shows it as "?". The next row has the same character in a
        // German text, where it is no end punctuation at all.
        QTest::newRow("Greek ; for .") << "CP1253" << QByteArray("Done.") << QByteArray("Έγινε;")
                                       << "the English text ends with \".\", the translation with \"?\"";
        QTest::newRow("German ;") << "CP1252" << QByteArray("Quit?") << QByteArray("Beenden;")
                                  << "the English text ends with \"?\", the translation with no end punctuation";
        QTest::newRow("Arabic question") << "CP1256" << QByteArray("Quit?") << QByteArray("خروج؟") << QString();
        QTest::newRow("Thai without full stop") << "CP874" << QByteArray("Done.") << QByteArray("เสร็จ") << QString();
        // Thai may drop the full stop but not the question: the row before it passes without a
        // mark, while here the missing question mark is reported.
        QTest::newRow("Thai question") << "CP874" << QByteArray("Quit?") << QByteArray("ออก")
                                       << "the English text ends with \"?\", the translation with no end punctuation";
    }

    void checkStrictOtherLanguages()
    {
        QFETCH(QString, codePage);
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, translated);
        QFETCH(QString, warning);
        const auto cp = CodePage::Load(codePage.toStdString());
        QVERIFY(cp);
        // The conversion can fail, if a character is not in the code page, and is checked before
        // its value is used; a wrong row thus shows up as such and not as an odd result of qrx.
        const auto bytes = cp->fromUtf8(Std(translated));
        QVERIFY(bytes);
        const QString file = temp(QStringLiteral("lang.qrx"));
        WriteAll(file, Bytes(SerializeTranslationFile("", "", {{Std(english), *bytes}})));
        const Result r = run({"check", "--strict", file, "--code-page", codePage});
        const QString out = QString::fromUtf8(r.out);
        QCOMPARE(r.status, warning.isEmpty() ? 0 : 1);
        QCOMPARE(out.count(QStringLiteral(": warning: ")), warning.isEmpty() ? 0 : 1);
        if (!warning.isEmpty())
            QVERIFY2(out.contains(": warning: " + warning + "\n"), qPrintable(out));
    }

    // check --strict beside translate-toolkit's pofilter on one Greek file
    // of made mistakes, each warning as the pofilter test of the same kind.
    // They must agree on every entry but where qrx differs on purpose:
    //  - long: qrx measures English texts of 10 characters or more (three
    //    times as many); pofilter flags a 1-character text's translation,
    //    and others only from ten times as many
    //  - numbers: qrx compares whole numbers both ways and takes "1,5" for
    //    "1.5"; pofilter counts the English text's numbers as substrings of
    //    the translation ("1" is in "12") and knows only "." as decimal
    //    point
    //  - endwhitespace: a line break at the end is one of the line breaks
    //    for qrx; pofilter also counts it as white space
    void checkStrictAgreesWithPofilter()
    {
        const QString pofilter = QStandardPaths::findExecutable(QStringLiteral("pofilter"));
        if (pofilter.isEmpty())
            QSKIP("translate-toolkit's pofilter is not installed");
        // One entry for each kind of mistake, and some that are right, so agreement is tested in
        // both directions. The position in this list, counted from 1, is the entry number in all
        // that follows; a new text belongs at the end, or the numbers in onPurpose have to be
        // changed.
        const std::vector<std::pair<const char *, const char *>> texts = {
            {"Wait 20 seconds.", "Περιμένετε 25 δευτερόλεπτα."},
            {"Save changes?", "Αποθήκευση αλλαγών;"},
            {"Open the file:", "Άνοιγμα αρχείου."},
            {"Line one\r\nLine two", "Γραμμή ένα\nΓραμμή δύο"},
            {" Name", "Όνομα"},
            {"Total ", "Σύνολο"},
            {"Add", "Προσθήκη αρχείου"},
            {"A", "Άλφα"},
            {"Add a file", "Προσθήκη ενός αρχείου στη συλλογή"},
            {"Version 1.5", "Έκδοση 1,5"},
            {"Status", "Status"},
            {"OK", "OK"},
            {"Step 2 of 3", "Βήμα 3 από 2"},
            {"Top 10", "Κορυφαία δέκα"},
            {"Set {0} watched by {1}", "{1} είδε το {0}"},
            {"Page 1", "Σελίδα 12"},
            {"Two lines\n", "Δύο γραμμές"},
        };
        // Entry (from 1), test, and which of the two reports it.
        const QSet<QString> onPurpose = {"8 long pofilter", "9 long qrx", "10 numbers pofilter", "16 numbers qrx",
                                     "17 endwhitespace pofilter"};

        const auto cp = CodePage::Load("CP1253");
        TEntryList entries;
        for (const auto &[english, translated] : texts)
            entries.push_back({english, *cp->fromUtf8(translated)});
        const QString file = temp(QStringLiteral("el.qrx")), po = temp(QStringLiteral("el.po")),
                      failed = temp(QStringLiteral("failed.po"));
        WriteAll(file, Bytes(SerializeTranslationFile("el", "", entries)));

        // What qrx says, as "ENTRY TEST".
        const std::vector<std::pair<QString, QString>> kinds = {
            {"the numbers differ", "numbers"}, {"the English text ends with", "endpunc"},
            {"line break", "newlines"}, {"the spaces at the start", "startwhitespace"},
            {"the spaces at the end", "endwhitespace"}, {"the English text itself", "unchanged"},
            {"more than three times", "long"}};
        QSet<QString> qrx;
        // Captures the entry number and the warning text from each line; the multiline option
        // makes ^ and $ work at every line of the output. Lines without ": warning: ", such as
        // notes and the closing count, do not match.
        const QRegularExpression warning(QStringLiteral("^.*: entry (\\d+) \\(.*\\): warning: (.*)$"),
                                         QRegularExpression::MultilineOption);
        const Result checked = run({"check", "--strict", file, "--code-page", "CP1253"});
        for (auto it = warning.globalMatch(QString::fromUtf8(checked.out)); it.hasNext();) {
            const auto m = it.next();
            QString test;
            for (const auto &[words, name] : kinds)
                if (m.captured(2).contains(words))
                    test = name;
            // A warning that fits none of the kinds would vanish from the comparison, so it stops
            // the test and asks for a new pair in the list.
            QVERIFY2(!test.isEmpty(), qPrintable(m.captured(0)));
            qrx.insert(m.captured(1) + " " + test);
        }

        // What pofilter says of the same texts, exported as PO.
        QCOMPARE(run({"export", file, "-o", po, "--code-page", "CP1253"}).status, 0);
        QStringList args = {"--language=el", "--progress=none"};
        for (const auto &kind : kinds)
            args << "-t" << kind.second;
        // pofilter writes the entries that failed, with the names of the failed tests in comments,
        // to a PO file of its own. Its progress bar is switched off, and an error of the tool
        // itself ends the test here.
        QProcess filter;
        filter.start(pofilter, args << po << failed);
        QVERIFY(filter.waitForFinished(60000));
        QVERIFY2(filter.exitCode() == 0, filter.readAllStandardError().constData());
        QSet<QString> tool;
        QStringList pending;
        const QString failedText = QString::fromUtf8(ReadAll(failed));
        const QStringList lines = failedText.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The prefix is 13 characters long; after it comes the test's name up to a colon and
            // then an explanation, which is dropped. An entry can have several such lines, and
            // they stand above its msgid, so they are collected until that appears.
            if (lines[i].startsWith(QLatin1String("# (pofilter) ")))
                pending << lines[i].mid(13).section(':', 0, 0);
            if (!lines[i].startsWith(QLatin1String("msgid ")) || pending.isEmpty())
                continue;
            // The msgid, as written: its strings joined.
            QString id = lines[i].mid(7, lines[i].size() - 8);
            for (; i + 1 < lines.size() && lines[i + 1].startsWith('"'); ++i)
                id += lines[i + 1].mid(1, lines[i + 1].size() - 2);
            qsizetype entry = -1;
            for (std::size_t k = 0; k < texts.size(); ++k)
                if (QString::fromUtf8(texts[k].first).replace("\r", "\\r").replace("\n", "\\n") == id)
                    entry = static_cast<qsizetype>(k) + 1;
            QVERIFY2(entry > 0, qPrintable(id));
            for (const QString &test : pending)
                tool.insert(QString::number(entry) + " " + test);
            pending.clear();
        }
        // Entry 1 has a wrong number that both programs are sure to find. If the format of the
        // failure file changed and nothing was recognised, this would say so, and show the file.
        QVERIFY2(tool.contains("1 numbers"), qPrintable(failedText));

        // What only one program reports, labelled with its name: qrx's findings without
        // pofilter's, then the reverse. Findings that both share drop out.
        QSet<QString> differ;
        for (const QString &w : qrx - tool)
            differ.insert(w + " qrx");
        for (const QString &w : tool - qrx)
            differ.insert(w + " pofilter");
        QCOMPARE(differ, onPurpose);
    }

    // Many distinct English texts, each repeated once far from its first
    // entry: only hashes of the texts are kept, so the repeats are found
    // through a table that grows many times; every third repeat is
    // translated otherwise, and named with the first entry's translation.
    void checkStrictManyTexts()
    {
        // The first pass makes entries 1 to 50000 and the second repeats them as 50001 to 100000,
        // so a text is always 50000 entries away from its repeat. In the second pass every third
        // translation gets an ending and differs from the first.
        constexpr int kTexts = 50000;
        TEntryList entries;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < kTexts; ++i)
                entries.push_back({"Text number " + std::to_string(i),
                                   "Texte num\xE9ro " + std::to_string(i) + (pass && i % 3 == 0 ? " bis" : "")});
        const QString file = temp(QStringLiteral("many.qrx"));
        WriteAll(file, Bytes(SerializeTranslationFile("Fran\xE7" "ais", "", entries)));
        const Result r = run({"check", "--strict", file, "--code-page", "CP1252"});
        QCOMPARE(r.status, 1);
        const QString out = QString::fromUtf8(r.out);
        // The numbers below 50000 that 3 divides, counting 0: the division rounded up gives 16667.
        const int otherwise = (kTexts + 2) / 3;
        QCOMPARE(out.count(QStringLiteral(": warning: translated otherwise")), otherwise);
        // The first 10 repeats listed, the rest counted.
        QCOMPARE(out.count(QStringLiteral(": note: the same English text as entry ")), 10);
        // 50000 repeats less the ten listed. The cap is for notes only: all 16667 warnings are
        // printed one by one, as the count above requires.
        QVERIFY(out.contains(file + ": note: 49990 more entries have the same English text as an earlier entry\n"));
        // Entry 50001 is text 0, both a repeat and translated otherwise, so its two lines follow
        // each other. Further down, entry 99999 is text 49998, which 3 divides, and entry 99998 is
        // text 49997, which it does not, so that one has no warning.
        QVERIFY2(out.contains(file + ": entry 50001 (\"Text number 0\"): note: the same English text as entry 1\n" +
                              file + ": entry 50001 (\"Text number 0\"): warning: translated otherwise than in "
                                     "entry 1 (\"Texte num\u00E9ro 0\")\n"),
                 qPrintable(out.left(2000)));
        QVERIFY(out.contains(file + ": entry 99999 (\"Text number 49998\"): warning: translated otherwise than in "
                                    "entry 49999 (\"Texte num\u00E9ro 49998\")\n"));
        QVERIFY(!out.contains(file + ": entry 99998 (\"Text number 49997\"): warning"));
        QVERIFY(out.contains(QString(", %1 warnings\n").arg(otherwise)));
    }

    // The translator's round: export, merge with an updated file's texts by
    // gettext's msgmerge, import onto the updated file, check.
    void gettextWorkflow()
    {
        const QString msgmerge = QStandardPaths::findExecutable(QStringLiteral("msgmerge"));
        const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
        if (msgmerge.isEmpty() || msgfmt.isEmpty())
            QSKIP("gettext's msgmerge and msgfmt are not installed");
        // Runs one of gettext's programs and returns its exit code with all it printed, errors
        // included. The checks are left to the caller, since a QVERIFY in a lambda that returns a
        // value would not compile.
        auto tool = [](const QString &program, const QStringList &args) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, args);
            p.waitForFinished(60000);
            return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAll()));
        };
        const QString de = temp(QStringLiteral("de.qrx")), next = temp(QStringLiteral("next.qrx"));
        WriteAll(de, Bytes(SerializeTranslationFile("Deutsch", "Jane Doe",
                                                    {{"Add", "Hinzuf\xFCgen"},
                                                     {"Set {0} watched by {1}?", "{1} hat {0} gesehen?"},
                                                     {"About", "\xDC" "ber"}})));
        // The next release: one text changed, one new, one gone.
        WriteAll(next, Bytes(SerializeTranslationFile("", "", {{"Add", ""},
                                                              {"Set {0} DVDs watched by {1}?", ""},
                                                              {"Brand new entry", ""}})));
        const QString po = temp(QStringLiteral("de.po")), pot = temp(QStringLiteral("next.pot"));
        QCOMPARE(run({"export", de, "-o", po, "--code-page", "CP1252"}).status, 0);
        QCOMPARE(run({"export", next, "-o", pot, "--code-page", "CP1252"}).status, 0);
        // The old translations are merged with the texts of the next file, and the result replaces
        // the PO file. --previous keeps the old English text in a comment, which the check below
        // looks for; a changed text gets the old translation as a guess, marked fuzzy.
        const auto merged = tool(msgmerge, {"--quiet", "--previous", "-o", po, po, pot});
        QVERIFY2(merged.first == 0, qPrintable(merged.second));
        const QByteArray text = ReadAll(po);
        QVERIFY2(text.contains("#, fuzzy\n#| msgid \"Set {0} watched by {1}?\"\nmsgid \"Set {0} DVDs watched by {1}?\""),
                 text.constData());
        const auto checked = tool(msgfmt, {"-c", "-o", "/dev/null", po});
        QVERIFY2(checked.first == 0 && checked.second.isEmpty(), qPrintable(checked.second));

        // The base has the new texts and no translations, language or author, so all that the
        // result has of these came through the PO file. The text that is gone does not come back,
        // and needs no --add-new.
        const Result r = run({"import", po, "--base", next, "-o", next, "--code-page", "CP1252"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains("1 fuzzy entry left out (use --use-fuzzy to take it)"), r.err.constData());
        const TranslationFile got = Parse(ReadAll(next));
        QCOMPARE(got.Language, "Deutsch");
        QCOMPARE(got.Author, "Jane Doe");
        // "Add" has its translation, the changed text had only a guess and stays empty, the new
        // one is empty too, all in the order of the new file. That makes the one translated entry
        // of the closing line.
        QVERIFY((got.Entries == TEntryList{{"Add", "Hinzuf\xFCgen"},
                                          {"Set {0} DVDs watched by {1}?", ""},
                                          {"Brand new entry", ""}}));
        // Nothing is left to look at: a short English text may take a long word.
        const Result check = run({"check", "--strict", next, "--code-page", "CP1252"});
        const QString said = QString::fromUtf8(check.out);
        QVERIFY2(check.status == 0 && !said.contains(": warning: "), qPrintable(said));
        QVERIFY2(said.endsWith(next + ": 3 entries, 1 translated, 0 problems, 0 warnings\n"), qPrintable(said));
    }

    // XLIFF files as translation tools write them: another namespace,
    // groups and several files, notes, contexts and alternatives (whose
    // texts are no translation), inline codes, CDATA, CRLF line ends, the
    // PO header as a unit; and which target states count as fuzzy: those
    // entries are left out as PO's fuzzy ones are, unless --use-fuzzy.
    void importXliff_data()
    {
        // Two dumps are expected for each input, since the entries are the same with and without
        // --use-fuzzy and only the translations differ. In the first row, which has no fuzzy
        // entry, they are equal.
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("dump");       // without --use-fuzzy
        QTest::addColumn<QByteArray>("fuzzyDump");  // with it
        QTest::addColumn<QStringList>("fuzzy");     // the entries marked fuzzy, as "entry N"

        // The inline element in the source is taken apart and its text kept, so "Ad" and "d" give
        // "Add". In the target the text of the marker and of the CDATA section are joined on. The
        // reference for the carriage return and the line end after it give CR LF, and texts in
        // notes, contexts, alternatives and the segmented source must not appear.
        const QByteArray otherTools =
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                       "<!-- made elsewhere -->\r\n"
                       "<xliff xmlns=\"urn:oasis:names:tc:xliff:document:1.1\" version=\"1.1\">\r\n"
                       "<file original=\"a.po\" source-language=\"en-US\" datatype=\"po\">\r\n"
                       "<header><note>ignored</note></header><body>\r\n"
                       "<trans-unit id=\"7\" restype=\"x-gettext-domain-header\" approved=\"no\"><source>x</source>"
                       "<target>Project-Id-Version: x\nLanguage: de\nLast-Translator:  Anna \\\\ B\\x20\n</target></trans-unit>\r\n"
                       "<group id=\"g\"><group><trans-unit id=\"a\" xml:space=\"preserve\"><source>Ad<g id=\"1\">d</g><x id=\"2\"/></source>\r\n"
                       "<seg-source><mrk mtype=\"seg\">not this</mrk></seg-source>\r\n"
                       "<target state=\"final\">Hin<mrk mtype=\"seg\">zu</mrk><![CDATA[ <&> ]]>&#13;\r\nx</target>\r\n"
                       "<alt-trans><source>Add</source><target>Nein</target></alt-trans>"
                       "<note>nor this</note><context-group><context context-type=\"x\">no</context></context-group>"
                       "</trans-unit></group></group>\r\n"
                       "<bin-unit id=\"b\" mime-type=\"image/png\"><bin-source><internal-file>AA==</internal-file></bin-source></bin-unit>\r\n"
                       "</body></file>\r\n"
                       "<file original=\"b.po\" source-language=\"en\" datatype=\"po\"><body>"
                       "<trans-unit id=\"a\"><source>C<ph id=\"1\" ctype=\"x-qrx-control\">&amp;#x1F;</ph></source></trans-unit>"
                       "</body></file></xliff>\r\n");
        const QByteArray otherToolsDump = "version 1\nlanguage \"de\"\nauthor \" Anna \\\\ B \"\nentries 2\n"
                                          "\"Add\" = \"Hinzu <&> \\r\\nx\"\n\"C\\x1F\" = \"\"\n";
        QTest::newRow("other tools") << otherTools << otherToolsDump << otherToolsDump << QStringList();

        QByteArray units;
        // The order matters: the first seven states make a target with text a guess, the others do
        // not. A state of a tool's own, beginning with x-, is taken as a translation, and
        // approved="no" alone makes no entry fuzzy, as every unit here has it.
        const char *states[] = {"needs-review-translation", "needs-review-adaptation", "needs-review-l10n",
                                "needs-adaptation", "needs-l10n", "needs-translation", "new", "translated",
                                "signed-off", "final", "x-other"};
        const int fuzzyStates = 7;  // the first seven
        QByteArray dump, fuzzyDump;
        int n = 0;
        // Builds input and both expected dumps side by side. The state serves as the English text
        // as well, so a failing line of the dump names the state that was judged wrongly.
        for (const char *state : states) {
            units += QByteArray("<trans-unit id=\"x\" approved=\"no\"><source>") + state + "</source><target state=\"" + state +
                     "\">T</target></trans-unit>\n";
            dump += QByteArray("\"") + state + (n < fuzzyStates ? "\" = \"\"\n" : "\" = \"T\"\n");
            fuzzyDump += QByteArray("\"") + state + "\" = \"T\"\n";
            ++n;
        }
        // Without text, "needs-translation" is simply untranslated.
        units += "<trans-unit id=\"x\"><source>empty</source><target state=\"needs-translation\"/></trans-unit>\n";
        dump += "\"empty\" = \"\"\n";
        fuzzyDump += "\"empty\" = \"\"\n";
        ++n;
        // The entry count in the head is taken from n, which has counted the eleven states and the
        // empty unit; a state added to the list needs no other change here than, for a fuzzy one,
        // its place and the number seven.
        const QByteArray head = "version 1\nlanguage \"\"\nauthor \"\"\nentries " + QByteArray::number(n) + "\n";
        QTest::newRow("target states")
            << Xliff(units) << head + dump << head + fuzzyDump
            << QStringList{"entry 1 (", "entry 2 (", "entry 3 (", "entry 4 (", "entry 5 (", "entry 6 (", "entry 7 ("};
    }

    void importXliff()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, dump);
        QFETCH(QByteArray, fuzzyDump);
        QFETCH(QStringList, fuzzy);
        // An extension that says nothing, so that --from has to decide the format, which no other
        // test of good XLIFF files does.
        const QString input = temp(QStringLiteral("in.txt"));
        WriteAll(input, contents);
        const QString target = temp(QStringLiteral("out.qrx"));
        const QStringList import{"import", input, "--from", "xliff", "-o", target, "--code-page", "CP1252"};

        // Fuzzy entries left out, and counted.
        Result r = run(import);
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(run({"dump", target, "--code-page", "CP1252"}).out, dump);
        if (fuzzy.isEmpty())
            QVERIFY2(r.err.isEmpty(), r.err.constData());
        else
            QCOMPARE(r.err, "qrx: " + QByteArray::number(fuzzy.size()) +
                                " fuzzy entries left out (use --use-fuzzy to take them)\n");

        // Taken with --use-fuzzy, each with a warning.
        r = run(import + QStringList{"--use-fuzzy"});
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(run({"dump", target, "--code-page", "CP1252"}).out, fuzzyDump);
        const QString err = QString::fromUtf8(r.err);
        QCOMPARE(err.count(QStringLiteral("marked fuzzy")), fuzzy.size());
        for (const QString &entry : fuzzy)
            QVERIFY2(err.contains(entry), qPrintable(entry + "\n--- not in ---\n" + err));
    }

    // translate-toolkit's converters, both ways: qrx's XLIFF through
    // xliff2po, and qrx's PO through po2xliff, read back by qrx. All but
    // what ThroughToolkit names survives. A file without entries is left
    // out: the converters write no file for it at all.
    void toolkitRoundTrip_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<bool>("fromPo");
        // Eight rows in each direction. fromPo is true for the way from qrx's PO export through
        // po2xliff, and false for the way from its XLIFF export through xliff2po.
        for (const bool fromPo : {false, true}) {
            auto row = [&](const char *file, const char *codePage) {
                QTest::addRow("%s %s %s", file, codePage, fromPo ? "po2xliff" : "xliff2po") << file << codePage << fromPo;
            };
            row("translated.qrx", "CP1252");
            row("placeholder.qrx", "CP1252");
            row("cyrillic.qrx", "CP1251");
            row("version-7.qrx", "CP1252");
            for (const char *cp : {"CP1250", "CP1252", "CP1255", "CP874"})
                row("allbytes.qrx", cp);
        }
    }

    void toolkitRoundTrip()
    {
        QFETCH(QString, file);
        QFETCH(QString, codePage);
        QFETCH(bool, fromPo);
        const QString tool = QStandardPaths::findExecutable(fromPo ? "po2xliff" : "xliff2po");
        if (tool.isEmpty())
            QSKIP("translate-toolkit is not installed");
        const QString exported = temp(fromPo ? "exported.po" : "exported.xlf");
        const QString converted = temp(fromPo ? "converted.xlf" : "converted.po");
        const QString back = temp(QStringLiteral("back.qrx"));

        QCOMPARE(run({"export", file, "-o", exported, "--code-page", codePage}).status, 0);
        QProcess convert;
        convert.start(tool, {exported, converted});
        QVERIFY(convert.waitForFinished(60000));
        QVERIFY2(convert.exitCode() == 0 && QFileInfo::exists(converted), convert.readAllStandardError().constData());
        const Result in = run({"import", converted, "-o", back, "--code-page", codePage});
        QVERIFY2(in.status == 0, in.err.constData());
        // A converter's output must not turn finished translations into guesses, or they would be
        // left out and the comparison below would show only empty texts.
        QVERIFY(!in.err.contains("fuzzy"));

        TranslationFile expected = Parse(ReadAll(Data(file)));
        for (auto &e : expected.Entries) {
            // Looked up in both texts before either is changed, because the extra layer of escapes
            // applies to the whole entry: a 0x04 in the translation also doubles the backslashes
            // of the English text.
            const bool escaped = e.English.view().find('\x04') != std::string::npos ||
                                 e.Translated.view().find('\x04') != std::string::npos;
            e.English = ThroughToolkit(e.English, fromPo, escaped);
            e.Translated = ThroughToolkit(e.Translated, fromPo, escaped);
        }
        QByteArray expectedBytes;
        // The form that takes a version is used, as version-7.qrx has to come back with its own
        // number and not as version 1. It hands the file over in pieces, which are added up here.
        SerializeTranslationFile(expected.Version, expected.Language, expected.Author, expected.Entries,
                                 [&expectedBytes](std::string_view piece) {
                                     expectedBytes += QByteArray(piece.data(), static_cast<qsizetype>(piece.size()));
                                     return true;
                                 });
        // Two long byte arrays that differ tell little, so on a mismatch the expected file is
        // written out and both are dumped: that comparison fails with readable texts. Should the
        // dumps be equal, the comparison of the bytes after it still fails.
        if (ReadAll(back) != expectedBytes) {
            const QString want = temp(QStringLiteral("expected.qrx"));
            WriteAll(want, expectedBytes);
            QCOMPARE(run({"dump", back, "--code-page", codePage}).out, run({"dump", want, "--code-page", codePage}).out);
        }
        QCOMPARE(ReadAll(back), expectedBytes);
    }

    void newWritesEditorBytes_data()
    {
        // Language and author are given as the bytes that should be in the file. The spaces in
        // front of and behind the author's name must survive, and in the last row the Russian name
        // has to arrive in the code page named by an alias.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("author");
        QTest::newRow("defaults") << QStringList{} << QByteArray() << QByteArray();
        QTest::newRow("language and author") << QStringList{"--language", "Deutsch", "--author=  Jane "}
                                             << QByteArray("Deutsch") << QByteArray("  Jane ");
        QTest::newRow("code page") << QStringList{"--code-page", "windows-1251", "--language", "Русский"}
                                   << QByteArray("\xD0\xF3\xF1\xF1\xEA\xE8\xE9") << QByteArray();
    }

    void newWritesEditorBytes()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, author);
        const QString file = temp(QStringLiteral("new.qrx"));
        const Result r = run(QStringList{"new", file} + options);
        QCOMPARE(r.status, 0);
        const QByteArray bytes = ReadAll(file);

        TEntryList entries;
        // Fills the empty list with the catalogue's texts, which makes the expected file from the
        // same functions the program is built on. The bytes spelled out below do not depend on
        // them.
        MergeEnglishStrings(entries);
        QCOMPARE(bytes, Bytes(SerializeTranslationFile(Std(language), Std(author), entries)));
        // Version 1, the packed language and author, 344 entries.
        const QByteArray head = QByteArray("\x01\x00\x00\x00", 4) + char(language.size()) + language +
                                char(author.size()) + author + QByteArray("\x58\x01\x00\x00", 4);
        QVERIFY(bytes.startsWith(head));
        QVERIFY(bytes.endsWith('\0'));
    }

    void newKeepsExistingFile()
    {
        const QString file = temp(QStringLiteral("mine.qrx"));
        WriteAll(file, "work");
        // Refusing is the default even for a file that is no translation file at all. Only the
        // second run, with --force, may replace it, and then the version number stands at its
        // start.
        Result r = run({"new", file});
        QCOMPARE(r.status, 2);
        QVERIFY(r.err.contains("already exists; use --force"));
        QCOMPARE(ReadAll(file), QByteArray("work"));
        r = run({"new", file, "--force"});
        QCOMPARE(r.status, 0);
        QCOMPARE(ReadAll(file).left(4), QByteArray("\x01\x00\x00\x00", 4));
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The table cannot know the path of the output, so it writes this word and the test puts
        // the real path in its place.
        const QString out = "OUT";  // replaced by a temporary path
        QTest::newRow("no command") << QStringList{} << "Usage: qrx COMMAND";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "unknown command frobnicate";
        QTest::newRow("no file") << QStringList{"check"} << "check needs at least one file";
        QTest::newRow("two files") << QStringList{"dump", "a.qrx", "b.qrx"} << "b.qrx is one too many";
        QTest::newRow("unknown option") << QStringList{"dump", "--bogus", "translated.qrx"} << "unknown option --bogus for dump";
        QTest::newRow("option of another command") << QStringList{"check", "--to", "po", "translated.qrx"} << "unknown option --to for check";
        QTest::newRow("missing value") << QStringList{"check", "translated.qrx", "--code-page"} << "--code-page needs a value";
        QTest::newRow("repeated option") << QStringList{"dump", "--code-page", "CP1252", "--code-page=CP1251", "translated.qrx"}
                                         << "--code-page is given twice";
        QTest::newRow("unknown code page") << QStringList{"dump", "--code-page", "NOPE", "translated.qrx"} << "unknown code page NOPE";
        QTest::newRow("multi-byte code page") << QStringList{"dump", "--code-page", "UTF-8", "translated.qrx"} << "unknown code page UTF-8";
        QTest::newRow("export without format") << QStringList{"export", "translated.qrx", "-o", out} << "export needs --to po, --to csv or --to xliff";
        QTest::newRow("export bad format") << QStringList{"export", "translated.qrx", "--to", "xml", "-o", out} << "--to must be po, csv or xliff, not xml";
        // One tag for each way to be wrong: a space, a hyphen at the end, at the start or doubled,
        // a digit first, too many letters in a part, characters that would break out of the XML
        // attribute, and nothing at all.
        for (const char *tag : {"de DE", "de-", "-de", "1de", "de--DE", "toolongtag", "de\"><x", ""})
            QTest::addRow("target language %s", tag) << QStringList{"export", "translated.qrx", "--to", "xliff", "-o", out, "--target-language", tag}
                                                     << QString("--target-language must be a language tag such as de, pt-BR or sr_Latn");
        QTest::newRow("target language for po") << QStringList{"export", "translated.qrx", "--to", "po", "-o", out, "--target-language", "de"}
                                                << "--target-language is for --to xliff";
        QTest::newRow("import without output") << QStringList{"import", "update.po"} << "import needs -o FILE.qrx";
        // The name has an extension that stands for no format, and no --from is given. The message
        // lists the ways out, and the input is not guessed at from its content.
        QTest::newRow("import unknown format") << QStringList{"import", "update.txt", "-o", out} << "cannot tell the format of update.txt from its name; use --from po, --from csv or --from xliff";
        QTest::newRow("add new without a base") << QStringList{"import", "update.po", "-o", out, "--add-new"}
                                                << "--add-new is for --base";
        QTest::newRow("flag with value") << QStringList{"new", out, "--force=yes"} << "--force takes no value";
        QTest::newRow("language outside code page") << QStringList{"new", out, "--language", "Ω"} << "--language: \"Ω\" (U+03A9)";
    }

    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QString out = temp(QStringLiteral("out"));
        // Replaces the word wherever it occurs in an argument. After that every row is checked
        // alike: status 2, a message on standard error, nothing on standard output and no file,
        // even where an -o was given.
        args.replaceInStrings(QStringLiteral("OUT"), out);
        const Result r = run(args, QStringLiteral("C"));
        QCOMPARE(r.status, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY(!QFileInfo::exists(out));
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("start");
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: qrx COMMAND";
        QTest::newRow("help") << QStringList{"help"} << "Usage: qrx COMMAND";
        for (const char *command : {"check", "dump", "export", "import", "new"}) {
            QTest::addRow("%s --help", command) << QStringList{command, "--help"} << QString("Usage: qrx %1 ").arg(command);
            QTest::addRow("help %s", command) << QStringList{"help", command} << QString("Usage: qrx %1 ").arg(command);
        }
        // --help wins over anything else on the line.
        QTest::newRow("with other arguments") << QStringList{"import", "x.txt", "-h"} << "Usage: qrx import ";
    }

    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, start);
        const Result r = run(args);
        QCOMPARE(r.status, 0);
        QVERIFY2(QString::fromUtf8(r.out).startsWith(start), r.out.constData());
        // Each help text explains the code page option, for the program as a whole as for each
        // command.
        QVERIFY(r.out.contains("--code-page"));
    }

    void writesAreAtomic()
    {
        // Replacing a file keeps its permission bits.
        const QString target = temp(QStringLiteral("de.csv"));
        WriteAll(target, "old");
        // Not what a new file would usually get, so the bits can only be there after the export if
        // they were taken over from the file that was replaced.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        QCOMPARE(run({"export", "translated.qrx", "-o", target}).status, 0);
        QVERIFY(ReadAll(target).startsWith("Entry,English,Translation\r\n"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
        // The mask takes the permission bits alone; st_mode also has the file type in it.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        // A write through a temporary file that is then renamed must leave only the target behind.
        // The list is compared again after the two failing runs below.
        QCOMPARE(tempFiles(), QStringList{"de.csv"});

        // A folder that does not exist, and a folder in the file's place.
        Result r = run({"export", "translated.qrx", "--to", "po", "-o", temp("missing/de.po")});
        QCOMPARE(r.status, 2);
        QVERIFY(r.err.contains("Cannot create file " + temp("missing/de.po").toUtf8()));
        // A folder with the name of the output cannot be replaced by a file; the system's reason
        // is passed on. The folder does not appear in tempFiles(), which lists files only.
        QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("folder.qrx")));
        r = run({"import", "update.po", "-o", temp("folder.qrx")});
        QCOMPARE(r.status, 2);
        QVERIFY(r.err.contains("Is a directory"));
        QCOMPARE(tempFiles(), QStringList{"de.csv"});

        // A failing standard output is an error too.
        if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
            r = run({"dump", "translated.qrx"}, QStringLiteral("C"), QStringLiteral("/dev/full"));
            QCOMPARE(r.status, 2);
            QVERIFY(r.err.contains("Cannot write to standard output"));
        }
    }
};

// Makes a main function with a QCoreApplication, enough for QProcess and without need of a
// display. The include after it brings in the meta-object code that moc makes for a Q_OBJECT class
// declared in a source file; without it the slots could not be found by name.
QTEST_GUILESS_MAIN(TestQrx)
#include "tst_qrx.moc"
