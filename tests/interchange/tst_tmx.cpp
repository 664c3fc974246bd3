// TMX files read and written through the library, in this process: the
// units each file gives and what it skips, the files refused and where,
// texts written and read back, and both ways with translate-toolkit, the
// converter that other tools' TMX files most often come from.

#include "TmxFormat.h"
#include "Version.h"

#include <QtTest>

#include <string>
#include <tuple>
#include <variant>
#include <vector>

using namespace qrx;

namespace {

// A file of the translation units given, around the header given.
QByteArray Tmx(const QByteArray &units, const QByteArray &header = "<header srclang=\"en\"/>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\">" + header + "<body>\n" + units +
           "</body></tmx>\n";
}

// The size is passed along because some rows hold 0 bytes, at which a conversion from a plain char
// pointer would stop.
std::string Std(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// "LANGUAGE|ENGLISH|TRANSLATED@LINE" for each unit.
QStringList Shown(const std::vector<TmxUnit> &units)
{
    QStringList out;
    for (const TmxUnit &u : units)
        out << QString::fromStdString(u.language + "|" + u.English + "|" + u.Translated + "@" +
                                      std::to_string(u.line));
    return out;
}

// "TUS UNITS WITHOUT-ENGLISH EMPTY-ENGLISH EMPTY-TRANSLATIONS @FIRST-SKIPPED-LINE".
QString Shown(const TmxSummary &s)
{
    // The last number is 0 when nothing was skipped. A file with one good pair therefore shows as
    // "1 1 0 0 0 @0".
    return QString("%1 %2 %3 %4 %5 @%6")
        .arg(s.translationUnits)
        .arg(s.units)
        .arg(s.withoutEnglish)
        .arg(s.emptyEnglish)
        .arg(s.emptyTranslations)
        .arg(s.firstSkippedLine);
}

// Texts that an escaping fault or a reader that trims would change.
struct HardText {
    // Names a test row, and in the translate-toolkit tests also makes the English text "English "
    // + name. Two texts with the same name would give two units with the same English there.
    const char *name;
    std::string text;
};

std::vector<HardText> HardTexts()
{
    // Some literals are split, as in "a\x7F" "b", because a hex escape takes in all hex digits
    // that follow it and would swallow the b. The Cyrillic, Japanese, Arabic and emoji texts are
    // spelled out as UTF-8 bytes.
    return {
        {"quotes", "Remove \"{0}\" from 'your' collection?"},
        {"markup characters", "Tom & Jerry <b>bold</b> a > b &amp; ]]> &#13;"},
        {"line breaks", "line one\nline two\n"},
        {"carriage returns", "crlf\r\nand a lone \r here"},
        {"tabs", "\tindented\tand\t"},
        {"spaces at either end", "  padded  "},
        {"only spaces", "   "},
        {"leading line break", "\nstarts on the second line"},
        {"non-Latin scripts", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
                              "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9"},
        {"emoji", "Saved \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"placeholders", "{0} of {1} files, %1$s and %d"},
        {"delete and next line", "a\x7F" "b\xC2\x85" "c"},
        {"backslashes", "C:\\path\\n is not a line break"},
    };
}

// A text XML cannot carry: no TMX file holds it.
std::vector<HardText> UncarriedTexts()
{
    // XML 1.0 excludes these characters even as numeric references, so escaping cannot help. The 0
    // byte text needs its length of 3, or the string would end after "a". U+FFFF is well-formed
    // UTF-8 and still not an XML character.
    return {
        {"U+0001", "a\x01" "b"},
        {"vertical tab", "a\x0B" "b"},
        {"0 byte", std::string("a\0b", 3)},
        {"U+FFFF", "a\xEF\xBF\xBF"},
    };
}

// translate-toolkit's TMX reader, run by Debian's own Python, or empty
// with why it cannot be.
QString ToolkitPython()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        return {};
    // Importing the module is the check: Python exits with a code other than 0 when it is not
    // there. A process that does not start or runs past a minute also counts as no toolkit, so the
    // callers skip instead of failing.
    QProcess p;
    p.start(python, {"-c", "from translate.storage import tmx"});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return python;
}

const char *kToolkitMissing = "translate-toolkit is not installed (Debian package translate-toolkit)";

// Each unit translate-toolkit reads from the file, as [source, target].
QJsonArray ToolkitUnits(const QString &python, const QString &path)
{
    QProcess p;
    // The path goes in as an argument of its own, so it needs no quoting inside the script. The
    // file is opened as bytes, which leaves the decoding to the toolkit, and json.dumps writes
    // other characters as ASCII escapes by default, so the encoding of standard output does not
    // matter.
    p.start(python, {"-c",
                     "import json, sys\n"
                     "from translate.storage import tmx\n"
                     "f = tmx.tmxfile(open(sys.argv[1], 'rb').read())\n"
                     "sys.stdout.write(json.dumps([[u.source, u.target] for u in f.units]))\n",
                     path});
    // A failed run gives an empty array, not an error of its own. The caller has to compare the
    // number of units before it indexes into them, and that comparison is where the test fails;
    // the warning carries Python's own message.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// A PO string literal of the UTF-8 text.
QByteArray PoString(const std::string &text)
{
    QByteArray out = "\"";
    // Going byte by byte is enough for UTF-8: the characters escaped here are all ASCII, and the
    // bytes of a multi-byte character are 0x80 or above. A line break becomes \n, so a literal
    // stays on one line of the PO file, and C:\path becomes "C:\\path".
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

}  // namespace

// Each test builds its input in memory, except the two that exchange files with translate-toolkit.
// Those share the temporary directory, which is removed with the object, and use different file
// names in it.
class TestTmx : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    // Qt Test runs a slot named with _data first and then calls the slot of the same name without
    // it once for each row added. The column names and types there have to match the QFETCH lines
    // in the test.
    void read_data();
    void read();
    void refused_data();
    void refused();
    void sinkStops();
    void skipNotes_data();
    void skipNotes();
    void longSegment();
    void writtenReadsBack_data();
    void writtenReadsBack();
    void writerHeader();
    void toolkitReadsWritten();
    void readsToolkitWritten();
};

void TestTmx::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QString>("summary");

    // German stands before English here, so a pair cannot be given out when its tuv is read: the
    // English text has to be known first. The order of the pairs still follows the tuvs, de and
    // then fr.
    QTest::newRow("a pair for each language but English, in tuv order")
        << Tmx("<tu><tuv xml:lang=\"de\"><seg>Plus</seg></tuv><tuv xml:lang=\"en\"><seg>Add</seg></tuv>"
               "<tuv xml:lang=\"fr\"><seg>Ajouter</seg></tuv></tu>\n")
        << QStringList{"de|Add|Plus@3", "fr|Add|Ajouter@3"} << "1 2 0 0 0 @0";
    QTest::newRow("English of any region and case, the language as written")
        << Tmx("<tu><tuv xml:lang=\"EN-us\"><seg>Add</seg></tuv><tuv xml:lang=\"pt_BR\"><seg>A</seg></tuv></tu>\n"
               "<tu><tuv xml:lang=\"de-DE\"><seg>B</seg></tuv><tuv xml:lang=\"en_GB\"><seg>Colour</seg></tuv></tu>\n"
               "<tu><tuv xml:lang=\"eng\"><seg>C</seg></tuv><tuv xml:lang=\"enx\"><seg>D</seg></tuv></tu>\n")
        << QStringList{"pt_BR|Add|A@3", "de-DE|Colour|B@4"} << "3 2 1 0 0 @5";
    // The header's en_US matches the tuv's en-us despite case and separator, so Color is the
    // English text and the en-GB tuv turns into a translation with its language as written. The
    // second tu has no en_US text, so its first English tuv, Gray, is taken instead.
    QTest::newRow("the header's English source language before the first English tuv")
        << Tmx("<tu><tuv xml:lang=\"en-GB\"><seg>Colour</seg></tuv><tuv xml:lang=\"en-us\"><seg>Color</seg></tuv>"
               "<tuv xml:lang=\"de\"><seg>Farbe</seg></tuv></tu>\n"
               "<tu><tuv xml:lang=\"en\"><seg>Gray</seg></tuv><tuv xml:lang=\"de\"><seg>Grau</seg></tuv></tu>\n",
               "<header srclang=\"en_US\"/>")
        << QStringList{"en-GB|Color|Colour@3", "de|Color|Farbe@3", "de|Gray|Grau@4"} << "2 3 0 0 0 @0";
    // The header alone would choose Color. The tu's en-GB wins, so Colour is the English text and
    // the en-US tuv becomes the translation.
    QTest::newRow("a tu's own source language over the header's")
        << Tmx("<tu srclang=\"en-GB\"><tuv xml:lang=\"en-US\"><seg>Color</seg></tuv>"
               "<tuv xml:lang=\"en-GB\"><seg>Colour</seg></tuv></tu>\n",
               "<header srclang=\"en-US\"/>")
        << QStringList{"en-US|Colour|Color@3"} << "1 1 0 0 0 @0";
    // The pair still runs from English to German though the header names German as the source.
    QTest::newRow("a source language other than English changes nothing")
        << Tmx("<tu><tuv xml:lang=\"de\"><seg>Plus</seg></tuv><tuv xml:lang=\"en\"><seg>Add</seg></tuv></tu>\n",
               "<header srclang=\"de\"/>")
        << QStringList{"de|Add|Plus@3"} << "1 1 0 0 0 @0";
    QTest::newRow("without English, empty English, empty translations: skipped and counted")
        << Tmx("<tu><tuv xml:lang=\"de\"><seg>Plus</seg></tuv><tuv xml:lang=\"fr\"><seg>Plus</seg></tuv></tu>\n"
               "<tu><tuv xml:lang=\"en\"><seg></seg></tuv><tuv xml:lang=\"de\"><seg>Leer</seg></tuv></tu>\n"
               "<tu><tuv xml:lang=\"en\"><seg>Add</seg></tuv><tuv xml:lang=\"de\"><seg/></tuv>"
               "<tuv xml:lang=\"fr\"><seg>Ajouter</seg></tuv><tuv xml:lang=\"it\"></tuv></tu>\n"
               "<tu><tuv xml:lang=\"en\"><seg>Alone</seg></tuv></tu>\n<tu/>\n")
        << QStringList{"fr|Add|Ajouter@5"} << "5 1 2 1 2 @3";
    // The inline tags go and what they enclose stays, down to a sub inside a bpt. Escaped native
    // code comes out decoded, so &lt;b&gt; in a bpt reads as <b> in the unit's text.
    QTest::newRow("inline markup: its text and native code kept as text")
        << Tmx("<tu><tuv xml:lang=\"en\"><seg>Open <ph x=\"1\">{0}</ph> <bpt i=\"1\">&lt;b&gt;</bpt>now"
               "<ept i=\"1\">&lt;/b&gt;</ept></seg></tuv>"
               "<tuv xml:lang=\"de\"><seg><hi type=\"emph\">Jetzt</hi> <ph>{0}</ph> <it pos=\"begin\">[</it>"
               "<ut>&lt;x&gt;</ut><bpt i=\"2\">&lt;a title=\"<sub>Titel</sub>\"&gt;</bpt>\xC3\xB6" "ffnen</seg></tuv></tu>\n")
        << QStringList{"de|Open {0} <b>now</b>|Jetzt {0} [<x><a title=\"Titel\">\xC3\xB6" "ffnen@3"} << "1 1 0 0 0 @0";
    // The carriage return is written as &#13; because an XML parser turns a literal one into a
    // line break. With the real line break after it, the text ends in \r\n. Spaces at both ends
    // and the tab after the CDATA section have to survive too.
    QTest::newRow("references, CDATA, spaces and line breaks as they are")
        << Tmx("<tu><tuv xml:lang=\"en\"><seg>  a &amp; &lt;b&gt; &quot;c&quot; &#x1F600;&#13;\n</seg></tuv>"
               "<tuv xml:lang=\"de\"><seg><![CDATA[<&>]]>\tx </seg></tuv></tu>\n")
        << QStringList{"de|  a & <b> \"c\" \xF0\x9F\x98\x80\r\n|<&>\tx @3"} << "1 1 0 0 0 @0";
    // Notes and properties stand before the tuvs, inside one, and after its seg, so text collected
    // outside a seg would show up in the unit.
    QTest::newRow("notes, properties and the header's contents left out")
        << Tmx("<tu tuid=\"7\"><note>n</note><prop type=\"x\">p</prop><tuv xml:lang=\"en\"><prop type=\"y\">q</prop>"
               "<seg>Add</seg><note>after</note></tuv><tuv xml:lang=\"de\"><seg>Plus</seg></tuv></tu>\n",
               "<header srclang=\"en\"><note>header note</note><ude name=\"u\"><map unicode=\"#xE001\"/></ude>"
               "<prop type=\"z\">v</prop></header>")
        << QStringList{"de|Add|Plus@3"} << "1 1 0 0 0 @0";
    QTest::newRow("a document type that names its definition, and the language as files before 1.4 write it")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE tmx SYSTEM \"tmx14.dtd\">\n<tmx version=\"1.1\">"
                      "<header/><body>\n<tu><tuv lang=\"EN\"><seg>Add</seg></tuv><tuv lang=\"DE\"><seg>Plus</seg>"
                      "</tuv></tu></body></tmx>")
        << QStringList{"DE|Add|Plus@4"} << "1 1 0 0 0 @0";
    // The three bytes of the mark before the root element are no error, and a file without a body
    // reads as one with no units.
    QTest::newRow("a byte order mark, no body") << QByteArray("\xEF\xBB\xBF<tmx version=\"1.4\"><header/></tmx>")
                                                << QStringList() << "0 0 0 0 0 @0";
}

void TestTmx::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, units);
    QFETCH(QString, summary);
    TmxSummary counts;
    auto read = ReadTmx(Std(file), &counts);
    // QFAIL returns from the test, so the std::get below is reached only when the result holds
    // units.
    if (const auto *error = std::get_if<FormatError>(&read))
        QFAIL(qPrintable(QString("line %1: %2").arg(error->line).arg(QString::fromStdString(error->message))));
    QCOMPARE(Shown(std::get<std::vector<TmxUnit>>(read)), units);
    QCOMPARE(Shown(counts), summary);
}

void TestTmx::refused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");  // the message starts with it

    const QByteArray pair = "<tu><tuv xml:lang=\"en\"><seg>Add</seg></tuv><tuv xml:lang=\"de\"><seg>Plus</seg></tuv></tu>\n";
    QTest::newRow("declarations of its own")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE tmx [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]>\n"
                      "<tmx version=\"1.4\"><header/><body><tu><tuv xml:lang=\"en\"><seg>&b;</seg></tuv></tu>"
                      "</body></tmx>")
        << 2 << "a document type declaration with declarations of its own; TMX files need none";
    QTest::newRow("an entity its definition would define")
        << QByteArray("<!DOCTYPE tmx SYSTEM \"tmx14.dtd\">\n<tmx version=\"1.4\"><header/><body>\n"
                      "<tu><tuv xml:lang=\"en\"><seg>&nbsp;</seg></tuv></tu></body></tmx>")
        << 3 << "a reference to the entity nbsp, which is not defined";
    QTest::newRow("a document type declaration without end")
        << QByteArray("<!DOCTYPE tmx SYSTEM \"") + QByteArray(2000, 'x') + "\">\n<tmx/>" << 1
        << "a document type declaration longer than 1024 bytes";
    // The length of 10 counts the 0 byte: four bytes of start tag, the 0 and five of end tag.
    // Without it the array would end after the start tag.
    QTest::newRow("0 byte") << Tmx(pair + QByteArray("<tu>\0</tu>", 10)) << 4 << "a 0 byte, which XML does not allow";
    // 0xC3 opens a two-byte character, and the bracket after it cannot be its second byte.
    QTest::newRow("invalid UTF-8") << Tmx(pair + "<tu><tuv xml:lang=\"en\"><seg>\xC3(</seg></tuv></tu>\n") << 4
                                   << "the file is not valid UTF-8";
    // Two bytes of little-endian byte order mark and six characters of two bytes each make the 14.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0t\0m\0x\0/\0>\0", 14) << 1 << "the file is in UTF-16";
    QTest::newRow("another encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tmx/>") << 1
                                      << "the file says it is in ISO-8859-1; only UTF-8 TMX files are read";
    QTest::newRow("another root") << QByteArray("<xliff version=\"1.2\"/>") << 1 << "the root element is xliff, not tmx";
    // The rows of read_data() have versions 1.1 and 1.4 accepted; a 2.0 file is refused at its
    // root element.
    QTest::newRow("version 2") << QByteArray("<tmx version=\"2.0\"/>") << 1 << "TMX version 2.0";
    QTest::newRow("a tuv without a language") << Tmx(pair + "<tu><tuv><seg>x</seg></tuv></tu>") << 4
                                              << "a tuv without a language (xml:lang)";
    QTest::newRow("two segments") << Tmx(pair + "<tu><tuv xml:lang=\"en\"><seg>a</seg>\n<seg>b</seg></tuv></tu>") << 5
                                  << "a second seg in one tuv";
    // The expected text stops at the general part of the message, since the test compares just the
    // beginning.
    QTest::newRow("not well-formed") << Tmx(pair + "<tu><tuv xml:lang=\"en\"><seg>a</tuv></tu>\n") << 4
                                     << "the file is not well-formed XML";
}

void TestTmx::refused()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, message);
    auto read = ReadTmx(Std(file));
    // This has to come before the std::get below, which throws if the file was read after all. The
    // counts are left out of the call, as the summary argument is optional.
    QVERIFY2(std::holds_alternative<FormatError>(read), "read without an error");
    const FormatError &error = std::get<FormatError>(read);
    QVERIFY2(QString::fromStdString(error.message).startsWith(message), error.message.c_str());
    QCOMPARE(error.line, line);
}

void TestTmx::sinkStops()
{
    // The second unit's tu is not well-formed: a stop before it ends the
    // reading without reaching the fault.
    const QByteArray file = Tmx("<tu><tuv xml:lang=\"en\"><seg>Add</seg></tuv><tuv xml:lang=\"de\"><seg>Plus</seg></tuv>"
                                "<tuv xml:lang=\"fr\"><seg>Ajouter</seg></tuv></tu>\n<tu><tuv></tu>");
    const std::string text = Std(file);
    WholeText in(text);
    std::vector<TmxUnit> units;
    TmxSummary summary;
    // Returning false from the sink stops the scan at once. The first tu gives two pairs, de and
    // fr, and the stop after de means that fr is not delivered either, so a stop works between two
    // units of the same tu.
    const auto error = ScanTmx(in, [&units](TmxUnit &&u) {
        units.push_back(std::move(u));
        return false;
    }, &summary);
    // A stop asked for by the sink is not an error, and the summary counts the one unit delivered.
    QVERIFY(!error);
    QCOMPARE(Shown(units), QStringList{"de|Add|Plus@3"});
    QCOMPARE(summary.units, std::int64_t(1));
}

void TestTmx::skipNotes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("notes");

    // Each of these three lines adds exactly 1 to one count and nothing to the other two, so the
    // numbers in the notes below are the numbers of lines put together.
    const QByteArray noEnglish = "<tu><tuv xml:lang=\"de\"><seg>a</seg></tuv></tu>\n";
    const QByteArray emptyEnglish = "<tu><tuv xml:lang=\"en\"><seg/></tuv><tuv xml:lang=\"de\"><seg>a</seg></tuv></tu>\n";
    const QByteArray emptyTranslation = "<tu><tuv xml:lang=\"en\"><seg>a</seg></tuv><tuv xml:lang=\"de\"><seg/></tuv></tu>\n";
    QTest::newRow("nothing skipped") << Tmx("") << QStringList();
    // A count of 1 takes the singular, in noun and verb, and a kind that was not skipped gives no
    // note at all.
    QTest::newRow("one of each") << Tmx(noEnglish + emptyEnglish + emptyTranslation)
                                 << QStringList{"1 translation unit without an English text was skipped",
                                                "1 translation unit with an empty English text was skipped",
                                                "1 empty translation was skipped"};
    // The second half of the file has the kinds in reverse order. The notes keep their own order,
    // by kind and not by place in the file.
    QTest::newRow("two of each") << Tmx(noEnglish + emptyEnglish + emptyTranslation + emptyTranslation + emptyEnglish +
                                        noEnglish)
                                 << QStringList{"2 translation units without an English text were skipped",
                                                "2 translation units with an empty English text were skipped",
                                                "2 empty translations were skipped"};
}

void TestTmx::skipNotes()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, notes);
    TmxSummary summary;
    // The units are not looked at: skipped entries must leave the file readable, and the notes are
    // made from the summary alone.
    QVERIFY(std::holds_alternative<std::vector<TmxUnit>>(ReadTmx(Std(file), &summary)));
    QStringList shown;
    for (const std::string &note : TmxSkipNotes(summary))
        shown << QString::fromStdString(note);
    QCOMPARE(shown, notes);
}

void TestTmx::longSegment()
{
    // Longer than the pieces the XML reader is given one text in, with
    // references and multi-byte characters across them.
    std::string english;
    // The running number makes a piece that is lost, doubled or moved change the text. Every
    // seventh round adds an ampersand, which has to be escaped, and characters of two and four
    // bytes; the \r\n in each round needs the carriage return kept through the XML.
    for (int i = 0; english.size() < 3'000'000; ++i)
        english += (i % 7 == 0 ? "a & b \xC3\xA9\xF0\x9F\x98\x80 " : "word ") + std::to_string(i) + "\r\n";
    std::string written;
    TmxWriter writer("de", [&written](std::string_view piece) { written += piece; });
    QVERIFY(writer.add(english, "kurz"));
    writer.finish();
    auto read = ReadTmx(written);
    QVERIFY(std::holds_alternative<std::vector<TmxUnit>>(read));
    const auto &units = std::get<std::vector<TmxUnit>>(read);
    QCOMPARE(units.size(), std::size_t(1));
    QVERIFY(units[0].English == english);
    QCOMPARE(units[0].Translated, std::string("kurz"));
}

void TestTmx::writtenReadsBack_data()
{
    QTest::addColumn<QByteArray>("text");
    // What TmxWriter::add() must return for the text: true when the unit is written, false when
    // XML cannot hold it.
    QTest::addColumn<bool>("carried");
    for (const HardText &t : HardTexts())
        QTest::newRow(t.name) << QByteArray::fromStdString(t.text) << true;
    for (const HardText &t : UncarriedTexts())
        QTest::newRow(t.name) << QByteArray::fromStdString(t.text) << false;
}

void TestTmx::writtenReadsBack()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, carried);
    const std::string t = Std(text);
    // The text is tried once as the English and once as the translation, since both go through the
    // writer. The second way also has a language with an underscore, which must come back as
    // written and not as sr-Latn.
    const std::vector<std::tuple<std::string, std::string, std::string>> ways = {{t, "plain", "de"},
                                                                                {"Plain", t, "sr_Latn"}};
    for (const auto &[english, translated, language] : ways) {
        std::string written;
        TmxWriter writer(language, [&written](std::string_view piece) { written += piece; });
        // The units before and after show that a refused one leaves nothing behind: add() returns
        // false, the writer can still be used, and the file reads back with exactly these two.
        QVERIFY(writer.add("Before", "Davor"));
        QCOMPARE(writer.add(english, translated), carried);
        QVERIFY(writer.add("After", "Danach"));
        writer.finish();
        auto read = ReadTmx(written);
        if (const auto *error = std::get_if<FormatError>(&read))
            QFAIL(qPrintable(QString("line %1: %2").arg(error->line).arg(QString::fromStdString(error->message))));
        const auto &units = std::get<std::vector<TmxUnit>>(read);
        std::vector<std::pair<std::string, std::string>> expected = {{"Before", "Davor"}};
        if (carried)
            expected.emplace_back(english, translated);
        expected.emplace_back("After", "Danach");
        // The sizes have to agree before the loop, which indexes expected by the position in
        // units.
        QCOMPARE(units.size(), expected.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            QVERIFY2(units[i].English == expected[i].first && units[i].Translated == expected[i].second,
                     qPrintable(QString("unit %1 differs").arg(i + 1)));
            QCOMPARE(units[i].language, language);
        }
    }
}

void TestTmx::writerHeader()
{
    std::string written;
    TmxWriter writer("de", [&written](std::string_view piece) { written += piece; });
    // No unit is added, so a finished file without units must still have its header.
    writer.finish();
    const QString head = QString::fromStdString(written);
    // The whole element is compared as one string, which fixes the order of the attributes as well
    // as their values. The version comes from the same constant as the program's, so a new version
    // needs no change here.
    QVERIFY2(head.contains(QString("<header creationtool=\"Halvorn Mobile Translation Editor\" "
                                   "creationtoolversion=\"%1\" datatype=\"plaintext\" segtype=\"sentence\" "
                                   "adminlang=\"en\" srclang=\"en\" o-tmf=\"halvorn-memory\"/>")
                               .arg(halvorn::kVersion)),
             qPrintable(head));
    QVERIFY(head.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tmx version=\"1.4\">"));
}

void TestTmx::toolkitReadsWritten()
{
    const QString python = ToolkitPython();
    if (python.isEmpty())
        QSKIP(kToolkitMissing);
    const auto texts = HardTexts();
    std::string written;
    TmxWriter writer("pt-BR", [&written](std::string_view piece) { written += piece; });
    for (const HardText &t : texts) {
        // Two units for each text, at places 2i and 2i + 1. In the first it is the source, and the
        // translation has it in brackets, so the two sides differ. In the second it is the bare
        // translation, where spaces or line breaks at its ends are at the ends of the seg.
        QVERIFY(writer.add(t.text, "[" + t.text + "]"));
        QVERIFY(writer.add(std::string("English ") + t.name, t.text));
    }
    writer.finish();
    const QString path = tmp.filePath("written.tmx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(written.data(), static_cast<qint64>(written.size()));
    // Closing writes out what is still buffered; the Python process started next would otherwise
    // read a file cut short.
    file.close();

    const QJsonArray units = ToolkitUnits(python, path);
    // With 13 texts this expects 26 units. It also catches a failed Python run, which gives none,
    // before the loop indexes into the array.
    QCOMPARE(units.size(), static_cast<qsizetype>(2 * texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString text = QString::fromStdString(texts[i].text);
        const QJsonArray first = units[static_cast<qsizetype>(2 * i)].toArray();
        const QJsonArray second = units[static_cast<qsizetype>(2 * i + 1)].toArray();
        QVERIFY2(first[0].toString() == text && first[1].toString() == "[" + text + "]", texts[i].name);
        QVERIFY2(second[0].toString() == QString("English ") + texts[i].name && second[1].toString() == text,
                 texts[i].name);
    }
}

void TestTmx::readsToolkitWritten()
{
    const QString python = ToolkitPython();
    if (python.isEmpty())
        QSKIP(kToolkitMissing);
    // The command is looked up separately, because the Python module can be importable without
    // po2tmx being on the path.
    const QString po2tmx = QStandardPaths::findExecutable("po2tmx");
    if (po2tmx.isEmpty())
        QSKIP(kToolkitMissing);
    const auto texts = HardTexts();
    // The entry with an empty msgid is the PO header. It names the charset for the converter and
    // is no translation, so it must not add a unit to the count checked at the end.
    QByteArray po = "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    for (const HardText &t : texts) {
        // The same two units for each text as in toolkitReadsWritten(), with guillemets for
        // brackets, which puts a two-byte character directly at both ends of the translation.
        po += "msgid " + PoString(t.text) + "\nmsgstr " + PoString("\xC2\xBB" + t.text + "\xC2\xAB") + "\n\n";
        po += "msgid " + PoString(std::string("English ") + t.name) + "\nmsgstr " + PoString(t.text) + "\n\n";
    }
    const QString in = tmp.filePath("toolkit.po"), out = tmp.filePath("toolkit.tmx");
    QFile file(in);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(po);
    file.close();
    QProcess p;
    // The target language is given here with -l, and it is this de that each unit's language is
    // compared with below.
    p.start(po2tmx, {"-l", "de", in, out});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());

    QFile tmx(out);
    QVERIFY(tmx.open(QIODevice::ReadOnly));
    TmxSummary summary;
    auto read = ReadTmx(Std(tmx.readAll()), &summary);
    if (const auto *error = std::get_if<FormatError>(&read))
        QFAIL(qPrintable(QString("line %1: %2").arg(error->line).arg(QString::fromStdString(error->message))));
    const auto &units = std::get<std::vector<TmxUnit>>(read);
    // The order of the PO entries is expected to hold in the TMX file, so the units can be found
    // by place, 2i and 2i + 1, once their number is right.
    QCOMPARE(units.size(), 2 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TmxUnit &first = units[2 * i], &second = units[2 * i + 1];
        QVERIFY2(first.English == texts[i].text && first.Translated == "\xC2\xBB" + texts[i].text + "\xC2\xAB",
                 texts[i].name);
        QVERIFY2(second.English == std::string("English ") + texts[i].name && second.Translated == texts[i].text,
                 texts[i].name);
        QCOMPARE(first.language, std::string("de"));
    }
    // Both %1 are replaced by the one argument, giving "26 26 0 0 0 @0" for 13 texts: one unit
    // from each tu and nothing skipped, not even the translation that is only spaces.
    QCOMPARE(Shown(summary), QString("%1 %1 0 0 0 @0").arg(2 * texts.size()));
}

// This main creates no application object and so runs no event loop. The processes above are
// waited for with waitForFinished(), which works without one; a test that relied on their signals
// would not.
QTEST_APPLESS_MAIN(TestTmx)
#include "tst_tmx.moc"
