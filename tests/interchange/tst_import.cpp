// The import and export called as a library, in this process: what each
// input gives (the status, the diagnostics in order, the entries) with and
// without a base, and what the export writes.

#include "CsvFormat.h"
#include "Import.h"
#include "PoFormat.h"
#include "XliffFormat.h"

#include <QtTest>

#include <climits>
#include <optional>
#include <string>
#include <variant>

using namespace qrx;

// QTest::addColumn and QFETCH keep table values by their meta-type, so the enum has to be declared
// as one before import_data() uses it. The macro specialises a Qt template and must stand at
// global scope, which is why it comes before the unnamed namespace and names the type in full.
Q_DECLARE_METATYPE(qrx::ImportStatus)

namespace {

// The code page is loaded on the first call and shared by all later ones, so callers may keep the
// reference. The result of Load is dereferenced at once: the tests need CP1252 to be available on
// the machine they run on.
const halvorn::CodePage &Cp1252()
{
    static const halvorn::CodePage codePage = *halvorn::CodePage::Load("CP1252");
    return codePage;
}

// The base of the cases that have one, in CP1252: "Hinzufügen" has a
// letter beyond ASCII, "007" leading zeros, "Add" comes twice, "Delete all
// files" has words to edit.
halvorn::TranslationFile Base()
{
    // The order of the entries is part of the tests. CSV rows refer to them by number (2 is
    // "007"), the k-th "Add" of an input goes with the k-th "Add" here, import() changes
    // Entries[3], and expected messages speak of "entry 4". A new entry anywhere but at the end
    // shifts all of these. In "\xFCgen" the escape ends before the "g" because that is no
    // hexadecimal digit; a letter from a to f there would be read as part of it.
    halvorn::TranslationFile base;
    base.Language = "Deutsch";
    base.Author = "Jane";
    for (const auto &[english, translated] :
         {std::pair<std::string, std::string>{"Add", "Hinzuf\xFCgen"}, {"007", "007"}, {"Add", "Neu"}, {"Delete all files", ""}}) {
        halvorn::TTranslationEntry e;
        e.English = english;
        e.Translated = translated;
        base.Entries.push_back(std::move(e));
    }
    return base;
}

// A diagnostic as the table writes it: "KIND|FILE|LINE|TEXT", KIND E, W or
// N with "*" for a line of a list, LINE "-" for none.
QString Shown(const Diagnostic &d)
{
    // arg() replaces the lowest-numbered mark still in the string, so the calls must follow the
    // order of the fields. The text goes in last; a "%1" inside it is therefore left alone. A
    // listed line gives "E*", and a diagnostic without a file leaves its field empty, as in
    // "N||-|...".
    const char kind = d.kind == DiagnosticKind::Error ? 'E' : d.kind == DiagnosticKind::Warning ? 'W' : 'N';
    return QString("%1%2|%3|%4|%5")
        .arg(kind)
        .arg(d.listed ? "*" : "")
        .arg(QString::fromStdString(d.file))
        .arg(d.line ? QString::number(*d.line) : QString("-"))
        .arg(QString::fromStdString(d.text));
}

// "ENGLISH=TRANSLATED" for each entry, in UTF-8, then "language=..." and
// "author=..." and "version=N".
QStringList Shown(const halvorn::TranslationFile &file)
{
    // The entries hold CP1252 bytes while the expected lists in this source are UTF-8, so each
    // text is converted before it is compared: the byte FC becomes the "ü" of "Hinzufügen". The
    // three header values are appended even when empty, so a list for a file without entries still
    // has three items.
    QStringList out;
    const auto utf8 = [](std::string_view bytes) { return QString::fromStdString(Cp1252().toUtf8(bytes)); };
    for (const auto &e : file.Entries)
        out << utf8(e.English.view()) + "=" + utf8(e.Translated.view());
    out << "language=" + utf8(file.Language) << "author=" + utf8(file.Author)
        << "version=" + QString::number(file.Version);
    return out;
}

// An input whose reading fails on the pass given, as a read error or a
// file changed between passes leaves it: from that rewind on, the text ends
// after its first cut bytes and ok() says why.
class FailingInput : public InputText {
public:
    // The text is kept as a view, so the caller's string must outlive the input. Passes are
    // counted by rewinds: pass 0 is the reading before the first rewind, and a failingPass of 2
    // lets passes 0 and 1 read the whole text.
    FailingInput(std::string_view text, int failingPass, std::size_t cut)
        : text_(text), failingPass_(failingPass), cut_(cut)
    {
    }
    // A pass hands out its text as one piece and then empty views, which mean the end.
    // std::exchange returns the old value of given_ while setting it, so only the first call after
    // a rewind gets past the test. On a failing pass the piece is merely shorter; nothing here
    // tells the reader that something went wrong.
    std::string_view next() override
    {
        if (std::exchange(given_, true))
            return {};
        return pass_ >= failingPass_ ? text_.substr(0, cut_) : text_;
    }
    // The rewind itself succeeds even when it begins the failing pass. The reader can learn of the
    // failure only by asking ok(), which is what inputFailingBetweenPasses() checks.
    bool rewind() override
    {
        ++pass_;
        given_ = false;
        return true;
    }
    int rewinds() const { return pass_; }
    // Since pass_ only grows, an input that has failed once stays failed. The error string is
    // written only on failure, so a caller may look at it only after false.
    bool ok(std::string *error) const override
    {
        if (pass_ < failingPass_)
            return true;
        *error = "Cannot read file in.po: Input/output error";
        return false;
    }

private:
    std::string_view text_;
    int failingPass_;
    std::size_t cut_;
    int pass_ = 0;
    bool given_ = false;
};

}  // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is no test
// of its own: it is called first and fills the table for the slot it is named after, which then
// runs once for each row. inputFailingBetweenPasses() has no table because the number of its
// rounds is known only after a first import.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    void import_data();
    void import();
    void inputFailingBetweenPasses();
    void exportReadsBack_data();
    void exportReadsBack();
    void formatFromFileName_data();
    void formatFromFileName();
};

void TestImport::import_data()
{
    // Every row must stream its values in the order of these columns and with their types, since
    // Qt Test checks the types at run time. A bare string literal becomes a QString, which is why
    // inputs are wrapped in QByteArray and empty lists are written as QStringList().
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("input");
    // "", "base" (Base()), "base with a 0 byte" (in the last translation)
    // or "unreadable"
    QTest::addColumn<QString>("base");
    // import() looks for each word with contains(), so "accept add" sets two options and the order
    // of the words does not matter.
    QTest::addColumn<QString>("flags");  // any of "fuzzy", "accept", "add"
    QTest::addColumn<ImportStatus>("status");
    // Each diagnostic in order: its kind, file and line exactly, and words
    // its text holds.
    QTest::addColumn<QStringList>("diagnostics");
    QTest::addColumn<QStringList>("entries");  // for an imported file

    using S = ImportStatus;
    // A row with noBase leaves options.baseName unset, and import() then expects the base loader
    // not to be called.
    const QString noBase, base = "base";
    // What Shown() appends for an imported file that got no header values from its input and has
    // no base: empty language and author, and version 1.
    const QString tail = "language=|author=|version=1";
    const auto entries = [](const QString &list) { return list.split('|'); };

    // ---- PO ----
    QTest::newRow("po plain") << "po" << QByteArray("msgid \"Add\"\nmsgstr \"Plus\"\n") << noBase << "" << S::Imported
                              << QStringList() << entries("Add=Plus|" + tail);
    // The input says "Language: de" and gives gettext's template text as the last translator. The
    // first replaces the base's "Deutsch"; the second is no real name, so the base's "Jane" stays.
    // Only "007" is in the input, so the other three entries keep their translations.
    QTest::newRow("po header carried, placeholder values not")
        << "po"
        << QByteArray("msgid \"\"\nmsgstr \"Language: de\\nLast-Translator: FULL NAME <EMAIL@ADDRESS>\\n"
                      "X-QRX-Version: 1\\n\"\n\nmsgid \"007\"\nmsgstr \"Sieben\"\n")
        << base << "" << S::Imported << QStringList()
        << entries("Add=Hinzufügen|007=Sieben|Add=Neu|Delete all files=|language=de|author=Jane|version=1");
    // Leaving a fuzzy entry out drops its translation, not the entry: "Add" is still first in the
    // result, with an empty translation.
    QTest::newRow("po fuzzy left out")
        << "po" << QByteArray("#, fuzzy\nmsgid \"Add\"\nmsgstr \"Plus\"\n\nmsgid \"Ok\"\nmsgstr \"Gut\"\n") << noBase << ""
        << S::Imported << QStringList{"N||-|1 fuzzy entry left out (use --use-fuzzy to take it)"}
        << entries("Add=|Ok=Gut|" + tail);
    // The line reported is that of the msgid, 5, not that of the "#, fuzzy" comment above it, 4.
    QTest::newRow("po fuzzy taken")
        << "po" << QByteArray("msgid \"Ok\"\nmsgstr \"Gut\"\n\n#, fuzzy\nmsgid \"Add\"\nmsgstr \"Plus\"\n") << noBase
        << "fuzzy" << S::Imported
        << QStringList{"W|po-in|5|entry 2 (\"Add\"): marked fuzzy; its translation was taken as it is"}
        << entries("Ok=Gut|Add=Plus|" + tail);
    QTest::newRow("po placeholder lost")
        << "po" << QByteArray("msgid \"{0} files\"\nmsgstr \"Dateien\"\n") << noBase << "" << S::Imported
        << QStringList{"W|po-in|1|entry 1 (\"{0} files\"): the translation \"Dateien\" lacks {0}"}
        << entries("{0} files=Dateien|" + tail);
    QTest::newRow("po bad line") << "po" << QByteArray("msgid \"Add\"\nmsgstr \"x\"\nmsgid \"Ok\" junk\n") << noBase
                                 << "" << S::Unreadable
                                 << QStringList{"E|po-in|3|unexpected text after the closing quote; nothing was written"}
                                 << QStringList();
    // The row has a base although the input already fails on its own: the status is Unreadable, so
    // import() also checks that the base was not loaded.
    QTest::newRow("po same text twice")
        << "po" << QByteArray("msgid \"Add\"\nmsgstr \"Plus\"\n\nmsgid \"Add\"\nmsgstr \"Mehr\"\n") << base << ""
        << S::Unreadable
        << QStringList{"E|po-in|4|entry 2 (\"Add\"): the same English text as entry 1 at line 1, in the same context"}
        << QStringList();
    // Only the contexts "a" and "b" are counted, hence 2. "entry 3" and "entry:4" are not reported
    // as lost. Those two entries have an empty msgid, but with a context it is an entry and not
    // the header, so the result holds "=" twice.
    QTest::newRow("po same text, other contexts: counted in one note")
        << "po"
        << QByteArray("msgctxt \"a\"\nmsgid \"Add\"\nmsgstr \"Plus\"\n\nmsgctxt \"b\"\nmsgid \"Add\"\nmsgstr \"Mehr\"\n\n"
                      "msgctxt \"entry 3\"\nmsgid \"\"\nmsgstr \"\"\n\nmsgctxt \"entry:4\"\nmsgid \"\"\nmsgstr \"\"\n")
        << noBase << "" << S::Imported
        << QStringList{"N||-|2 entries have a context (msgctxt) that a translation file cannot hold; each was taken as "
                       "an entry of its own, without its context"}
        << entries("Add=Plus|Add=Mehr|=|=|" + tail);
    QTest::newRow("po empty") << "po" << QByteArray() << noBase << "" << S::Refused
                              << QStringList{"E|po-in|-|the file holds no entries; nothing was written"}
                              << QStringList();
    // The same empty input that is refused without a base is accepted here, and the result is the
    // base unchanged.
    QTest::newRow("po empty over a base") << "po" << QByteArray() << base << "" << S::Imported << QStringList()
                                          << entries("Add=Hinzufügen|007=007|Add=Neu|Delete all files=|language=Deutsch|"
                                                     "author=Jane|version=1");
    QTest::newRow("po version 2")
        << "po" << QByteArray("msgid \"\"\nmsgstr \"X-QRX-Version: 2\\n\"\n\nmsgid \"Add\"\nmsgstr \"Plus\"\n")
        << noBase << "" << S::Refused
        << QStringList{"E|po-in|1|version 2: the editor refuses translation files of version 2 or more"}
        << QStringList();
    QTest::newRow("po characters CP1252 lacks, each listed once")
        << "po"
        << QByteArray("msgid \"\"\nmsgstr \"Language: \xE4\xB8\xAD\\n\"\n\nmsgid \"Add\"\nmsgstr \"\xE6\xB7\xBB\xE6\xB7\xBB"
                      "\xE5\x8A\xA0\"\n\nmsgid \"Ok\"\nmsgstr \"Gut\"\n")
        << noBase << "" << S::Refused
        << QStringList{"E|po-in|-|CP1252 cannot hold these characters; nothing was written:",
                       "E*|po-in|1|the language: \"\xE4\xB8\xAD\" (U+4E2D)",
                       "E*|po-in|4|entry 1 (\"Add\"): the translation: \"\xE6\xB7\xBB\" (U+6DFB), \"\xE5\x8A\xA0\" (U+52A0)"}
        << QStringList();
    // The first "Add" updates base entry 1 and the second base entry 3, so "Neu" becomes "Mehr"
    // while "007" between them is untouched. "Brand new" is the third entry of the input, which is
    // the number its message gives, though it ends up fifth in the result.
    QTest::newRow("po over a base: k-th text updates the k-th, new ones appended with --add-new")
        << "po" << QByteArray("msgid \"Add\"\nmsgstr \"Plus\"\n\nmsgctxt \"entry 3\"\nmsgid \"Add\"\nmsgstr \"Mehr\"\n\n"
                              "msgid \"Brand new\"\nmsgstr \"Ganz neu\"\n")
        << base << "add" << S::Imported
        << QStringList{"N|po-in|8|entry 3 (\"Brand new\"): the base has no such English text; added at the end",
                       "N||-|1 entry of po-in has an English text that base.qrx lacks; added at the end (--add-new)"}
        << entries("Add=Plus|007=007|Add=Mehr|Delete all files=|Brand new=Ganz neu|language=Deutsch|author=Jane|version=1");
    // English texts edited on the way: each entry the base lacks is listed,
    // with the base entry whose text it looks like (spaces, case,
    // punctuation, a word added, removed or changed), and added only with
    // --add-new.
    {
        QByteArray edited;
        for (const char *english : {"Delete all files ", "delete all files", "Delete all files.",
                                    "Delete all the files", "Delete files", "Delete all folders", "Brand new"})
            edited += QByteArray("msgid \"") + english + "\"\nmsgstr \"x\"\n\n";
        QStringList listed;
        int line = 1, number = 1;
        // The line number is worked out from number before the next arg() increments it: at number
        // 1 nothing is added, later 3 each time. The order of these chained calls therefore
        // matters. The last arg() fills both places marked %3.
        for (const char *english : {"Delete all files ", "delete all files", "Delete all files.",
                                    "Delete all the files", "Delete files", "Delete all folders"})
            listed << QString("po-in|%1|entry %2 (\"%3\"): the base has no such English text; it looks like entry 4's "
                              "English text, changed (\"Delete all files\" became \"%3\"); ")
                          .arg(line += (number > 1 ? 3 : 0))
                          .arg(number++)
                          .arg(english);
        // "Brand new" resembles no base entry, so its message names none. The variable line still
        // holds 16 from the sixth entry, and adding 3 gives 19.
        listed << QString("po-in|%1|entry 7 (\"Brand new\"): the base has no such English text; ").arg(line + 3);
        QStringList refused, added;
        for (const QString &l : listed) {
            refused << "E|" + l + "not added (--add-new adds it)";
            added << "N|" + l + "added at the end";
        }
        // The last message is given only up to "at the end", without its closing bracket. That is
        // enough, because import() asks whether the reported text contains the expected words.
        QTest::newRow("po over a base: English texts edited, refused")
            << "po" << edited << base << "" << S::Refused
            << refused + QStringList{"E||-|7 entries of po-in have an English text that base.qrx lacks; nothing was "
                                     "written (--add-new adds them at the end"}
            << QStringList();
        QTest::newRow("po over a base: English texts edited, added with --add-new")
            << "po" << edited << base << "add" << S::Imported
            << added + QStringList{"N||-|7 entries of po-in have an English text that base.qrx lacks; added at the "
                                   "end (--add-new)"}
            << entries("Add=Hinzufügen|007=007|Add=Neu|Delete all files=|Delete all files =x|delete all files=x|"
                       "Delete all files.=x|Delete all the files=x|Delete files=x|Delete all folders=x|Brand new=x|"
                       "language=Deutsch|author=Jane|version=1");
        // Accepting damage lets the import go on without the unknown entry: its own message is
        // only a note, the summary is a warning instead of an error, and "Add" is still updated to
        // "Plus".
        QTest::newRow("po over a base: English texts edited, left out with --accept-damage")
            << "po" << QByteArray("msgid \"Add\"\nmsgstr \"Plus\"\n\nmsgid \"Brand new\"\nmsgstr \"x\"\n") << base
            << "accept" << S::Imported
            << QStringList{"N|po-in|4|entry 2 (\"Brand new\"): the base has no such English text; not added",
                           "W||-|1 entry of po-in has an English text that base.qrx lacks; left out (--add-new adds "
                           "them)"}
            << entries("Add=Plus|007=007|Add=Neu|Delete all files=|language=Deutsch|author=Jane|version=1");
    }
    QTest::newRow("po over a base: question marks for letters")
        << "po" << QByteArray("msgid \"Add\"\nmsgstr \"Hinzuf?gen\"\n") << base << "" << S::Refused
        << QStringList{"E|po-in|1|entry 1 (\"Add\"): the translation was changed on its way (\"Hinzufügen\" became "
                       "\"Hinzuf?gen\"): question marks",
                       "E||-|1 text looks changed on the way from base.qrx to po-in; nothing was written. Correct po-in, "
                       "or use --accept-damage"}
        << QStringList();
    // In Shift_JIS and Johab iconv reads the byte 0x5C as the yen or won
    // sign and 0x7E as an overline: in a PO file 0x5C starts an escape, as
    // gettext reads it, and the texts keep their backslash and tilde.
    // Bytes as msgconv -t SHIFT_JIS (or JOHAB) writes them.
    for (const char *charset : {"Shift_JIS", "JOHAB", "SHIFT_JISX0213"})
        QTest::addRow("po %s: 0x5C starts escapes", charset)
            << "po"
            << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=") + charset +
                   "\\n\"\n\nmsgid \"Line1\\nLine2\"\nmsgstr \"Say \\\"hi\\\" \\\\ ~\"\n"
            << noBase << "" << S::Imported << QStringList() << entries("Line1\nLine2=Say \"hi\" \\ ~|" + tail);
    // import() gives the base's fourth entry the translation "Alle", a 0 byte and "weg". The input
    // has only the part before the 0 byte, and the message shows that byte as \x00.
    QTest::newRow("po over a base: a translation cut at its 0 byte, as msgcat cuts it")
        << "po" << QByteArray("msgid \"Delete all files\"\nmsgstr \"Alle\"\n") << "base with a 0 byte" << "" << S::Refused
        << QStringList{"E|po-in|1|entry 1 (\"Delete all files\"): the translation was changed on its way (\"Alle\\x00weg\" "
                       "became \"Alle\"): it was cut at its 0 byte, as gettext's tools (msgcat, msgmerge) cut texts",
                       "E||-|1 text looks changed on the way from base.qrx to po-in; nothing was written"}
        << QStringList();
    QTest::newRow("po over an unreadable base")
        << "po" << QByteArray("msgid \"Add\"\nmsgstr \"Plus\"\n") << "unreadable" << "" << S::Unreadable
        << QStringList{"E||-|Cannot open file base.qrx: No such file or directory"} << QStringList();

    // ---- CSV ----
    QTest::newRow("csv rows in the order of their numbers")
        << "csv" << QByteArray("Entry,English,Translation\r\n3,\"c\",\"C\"\r\n1,\"a\",\"A\"\r\n2,\"b\",\"B\"\r\n")
        << noBase << "" << S::Imported << QStringList() << entries("a=A|b=B|c=C|" + tail);
    QTest::newRow("csv spreadsheet damage, without a base")
        << "csv" << QByteArray("Entry,English,Translation\r\n1,\"007\",\"7\"\r\n2,\"x\",\"#NAME?\"\r\n") << noBase << ""
        << S::Imported
        << QStringList{"W|csv-in|2|entry 1 (\"007\"): the translation \"7\" has lost the leading zeros",
                       "W|csv-in|3|entry 2 (\"x\"): the translation \"#NAME?\" is a spreadsheet's error value",
                       "W||-|2 entries look changed by a spreadsheet"}
        << entries("007=7|x=#NAME?|" + tail);
    // Without a base, what a spreadsheet did to either column: Cyrillic
    // saved in Windows-1252 (as LibreOffice Calc saves it), a formula and a
    // number with leading zeros made so in both columns (bare, as the
    // spreadsheet writes the cells it took for values).
    QTest::newRow("csv spreadsheet damage in either column, without a base")
        << "csv"
        << QByteArray("\"Entry\",\"English\",\"Translation\"\n1,\"Add\",\"????????\"\n"
                      "2,\"Set {0} watched by {1}?\",\"{1} ????????? {0}?\"\n3,\"#NAME?\",\"#NAME?\"\n4,7,7\n"
                      "5,\"7\",\"007\"\n6,\"Why?\",\"?\"\n7,\"2024\",\"2024\"\n")
        << noBase << "" << S::Imported
        << QStringList{"W|csv-in|2|entry 1 (\"Add\"): the translation \"????????\" is question marks where the English "
                       "text has letters",
                       "W|csv-in|3|entry 2 (\"Set {0} watched by {1}?\"): the translation \"{1} ????????? {0}?\" is "
                       "question marks",
                       "W|csv-in|4|entry 3 (\"#NAME?\"): the English text \"#NAME?\" is a spreadsheet's error value",
                       "W|csv-in|5|entry 4 (\"7\"): the English text \"7\" came back as a value, not as quoted text",
                       "W|csv-in|6|entry 5 (\"7\"): the English text \"7\" has lost the leading zeros of its "
                       "translation \"007\"",
                       "W||-|5 entries look changed by a spreadsheet"}
        << entries("Add=????????|Set {0} watched by {1}?={1} ????????? {0}?|#NAME?=#NAME?|7=7|7=007|Why?=?|"
                   "2024=2024|" + tail);
    QTest::newRow("csv bad header row")
        << "csv" << QByteArray("Wrong,Header,Row\r\n1,\"a\",\"A\"\r\n") << noBase << "" << S::Unreadable
        << QStringList{"E|csv-in|1|the first row must be the header row Entry,English,Translation"} << QStringList();
    const QByteArray changedEnglish("Entry,English,Translation\r\n2,\"7\",\"sieben\"\r\n1,\"Add\",\"Plus\"\r\n");
    QTest::newRow("csv over a base: English changed on its way")
        << "csv" << changedEnglish << base << "" << S::Refused
        << QStringList{"E|csv-in|2|entry 2: the English text was changed on its way (\"007\" became \"7\"); its "
                       "translation was not taken",
                       "E||-|1 text looks changed on the way from base.qrx to csv-in; nothing was written. Correct "
                       "csv-in (in a spreadsheet"}
        << QStringList();
    // "Plus" is taken for entry 1, but "sieben" belongs to an English text the base does not have,
    // so "007" keeps its old translation and "sieben" is dropped.
    QTest::newRow("csv over a base: damage accepted")
        << "csv" << changedEnglish << base << "accept" << S::Imported
        << QStringList{"N|csv-in|2|entry 2: the English text was changed on its way",
                       "W||-|1 text looks changed on the way from base.qrx to csv-in; taken as it is "
                       "(--accept-damage); entries whose English text changed were left out (--add-new adds them)"}
        << entries("Add=Plus|007=007|Add=Neu|Delete all files=|language=Deutsch|author=Jane|version=1");
    // With both flags the changed row is not lost: "007" stays as it was and "7=sieben" is
    // appended after the base's entries. The warning then no longer speaks of entries left out.
    QTest::newRow("csv over a base: damage accepted, changed entries added")
        << "csv" << changedEnglish << base << "accept add" << S::Imported
        << QStringList{"N|csv-in|2|entry 2: the English text was changed on its way",
                       "W||-|1 text looks changed on the way from base.qrx to csv-in; taken as it is "
                       "(--accept-damage)"}
        << entries("Add=Plus|007=007|Add=Neu|Delete all files=|7=sieben|language=Deutsch|author=Jane|version=1");

    // ---- XLIFF ----
    QTest::newRow("xliff with a header unit and a fuzzy unit")
        << "xliff"
        << QByteArray("<?xml version=\"1.0\"?>\n<xliff version=\"1.2\"><file><body>\n"
                      "<trans-unit id=\"h\" restype=\"x-gettext-domain-header\" translate=\"no\"><source></source>"
                      "<target>Language: fr\nLast-Translator: Ann\n</target></trans-unit>\n"
                      "<trans-unit id=\"1\"><source>a</source><target state=\"needs-review-translation\">A</target>"
                      "</trans-unit>\n<trans-unit id=\"2\"><source>b</source><target>B</target></trans-unit>\n"
                      "</body></file></xliff>\n")
        << noBase << "" << S::Imported << QStringList{"N||-|1 fuzzy entry left out"}
        << entries("a=|b=B|language=fr|author=Ann|version=1");
    QTest::newRow("xliff not well-formed")
        << "xliff" << QByteArray("<?xml version=\"1.0\"?>\n<xliff version=\"1.2\"><file><body>\n<trans-unit id=\"1\">")
        << noBase << "" << S::Unreadable << QStringList{"E|xliff-in|3|the file is not well-formed XML"}
        << QStringList();
    QTest::newRow("xliff same text at the same location")
        << "xliff"
        << QByteArray("<?xml version=\"1.0\"?>\n<xliff version=\"1.2\"><file><body>\n"
                      "<trans-unit id=\"1\"><source>a</source><context-group name=\"po-reference\" purpose=\"location\">"
                      "<context context-type=\"linenumber\">1</context></context-group></trans-unit>\n"
                      "<trans-unit id=\"2\"><source>a</source><context-group name=\"po-reference\" purpose=\"location\">"
                      "<context context-type=\"linenumber\">1</context></context-group></trans-unit>\n"
                      "</body></file></xliff>\n")
        << noBase << "" << S::Unreadable
        << QStringList{"E|xliff-in|4|entry 2 (\"a\"): the same English text as entry 1 at line 3, at the same location"}
        << QStringList();
}

void TestImport::import()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, input);
    QFETCH(QString, base);
    QFETCH(QString, flags);
    QFETCH(ImportStatus, status);
    QFETCH(QStringList, diagnostics);
    QFETCH(QStringList, entries);

    // The path is only a name for the messages ("po-in"); the bytes come from the WholeText below.
    // baseName is set only for rows with a base, including the one whose base cannot be read.
    ImportOptions options;
    options.format = format.toStdString();
    options.path = format.toStdString() + "-in";
    if (!base.isEmpty())
        options.baseName = "base.qrx";
    options.useFuzzy = flags.contains("fuzzy");
    options.acceptDamage = flags.contains("accept");
    options.addNew = flags.contains("add");
    int baseLoads = 0;
    // The loader returns either the file or the text of an error. Counting its calls lets the last
    // check see both a base read too early and one read more than once.
    const BaseLoader loadBase = [&]() -> std::variant<halvorn::TranslationFile, std::string> {
        ++baseLoads;
        if (base == "unreadable")
            return std::string("Cannot open file base.qrx: No such file or directory");
        halvorn::TranslationFile file = Base();
        // The length 8 is given because the constructor without it would stop at the 0 byte: four
        // letters, the 0 byte and three letters.
        if (base == "base with a 0 byte")
            file.Entries[3].Translated = std::string("Alle\0weg", 8);
        return file;
    };
    QStringList reported;
    // The view takes the size from the byte array instead of looking for a terminating 0.
    WholeText in(std::string_view(input.constData(), static_cast<std::size_t>(input.size())));
    const ImportResult result =
        Import(in, Cp1252(), options, loadBase, [&](const Diagnostic &d) { reported << Shown(d); });

    QCOMPARE(result.status, status);
    // This check must come before the loop, which uses one index for both lists. When the counts
    // differ, it prints everything that was reported.
    QVERIFY2(reported.size() == diagnostics.size(), qPrintable(reported.join('\n')));
    for (qsizetype i = 0; i < reported.size(); ++i) {
        // Kind, file and line exactly; the text's start as the table gives it.
        const QStringList want = diagnostics[i].split('|');
        // The first three fields must be equal. The rest is joined again, so a "|" within a
        // message does no harm, and the expected words may stand anywhere in it. "E*" and "E"
        // differ here, so a list line cannot pass for a plain error.
        const QStringList got = reported[i].split('|');
        QVERIFY2(got.mid(0, 3) == want.mid(0, 3) && got.mid(3).join('|').contains(want.mid(3).join('|')),
                 qPrintable(reported[i] + "\nwanted: " + diagnostics[i]));
    }
    if (status == ImportStatus::Imported)
        QCOMPARE(Shown(result.file), entries);
    // The base is read only once the input has passed its first look.
    QCOMPARE(baseLoads, !base.isEmpty() && (status != ImportStatus::Unreadable || base == "unreadable") ? 1 : 0);
}

// However far the import has come, a failed read ends it with that one
// message and no file, whatever the passes before had to say: the input
// fails at each of its rewinds in turn.
void TestImport::inputFailingBetweenPasses()
{
    // A fuzzy entry left out gives a note at the end of the last pass, if
    // that pass is not cut short; the input is cut after it.
    const std::string text = "#, fuzzy\nmsgid \"Add\"\nmsgstr \"Plus\"\n\nmsgid \"Ok\"\nmsgstr \"Gut\"\n";
    ImportOptions options;
    options.format = "po";
    options.path = "in.po";
    QStringList reported;
    const auto report = [&](const Diagnostic &d) { reported << Shown(d); };

    // The cut falls just after the blank line that ends the fuzzy entry. What remains is a
    // complete PO text with one entry, so the parser has nothing to complain about and only ok()
    // can reveal that the rest is missing.
    const std::size_t cut = text.find("\n\n") + 2;
    // No pass number reaches INT_MAX, so this input does not fail. It shows the normal result and
    // counts the rewinds of a full import, which sets the range of the loop below. The base loader
    // is an empty function, since no baseName is set.
    FailingInput whole(text, INT_MAX, cut);
    QCOMPARE(Import(whole, Cp1252(), options, {}, report).status, ImportStatus::Imported);
    QCOMPARE(reported, QStringList{"N||-|1 fuzzy entry left out (use --use-fuzzy to take it)"});
    const int rewinds = whole.rewinds();
    QVERIFY(rewinds >= 3);  // at least once a pass

    // Pass 0 comes before the first rewind, so the rounds start at 1. Each round needs a new input
    // because the pass counter is not reset, and an empty list so that the messages of the round
    // before are not counted. The fuzzy note must not appear beside the error.
    for (int failing = 1; failing <= rewinds; ++failing) {
        reported.clear();
        FailingInput in(text, failing, cut);
        QCOMPARE(Import(in, Cp1252(), options, {}, report).status, ImportStatus::Unreadable);
        QCOMPARE(reported, QStringList{"E||-|Cannot read file in.po: Input/output error; nothing was written"});
    }
}

void TestImport::exportReadsBack_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("po") << "po";
    QTest::newRow("csv") << "csv";
    QTest::newRow("xliff") << "xliff";
}

// What Export writes, read back, is the file: its header values and every
// entry in order, and names the file's name without its folders.
void TestImport::exportReadsBack()
{
    QFETCH(QString, format);
    halvorn::TranslationFile file = Base();
    // With 0 the check below tells a version that was written and read back from one that was
    // lost: the reader has to return an optional holding 0, not an empty one.
    file.Version = 0;
    // The values are given by position. 86400 is one day in seconds after the start of 1970, which
    // the PO header must show as 1970-01-02 00:00+0000, and "de_DE" must come out in XLIFF as
    // "de-DE".
    const ExportOptions options{format.toStdString(), "/some/folder/de.qrx", 86400, "de_DE"};
    std::string text;
    // Export hands its output over in pieces, which have to be joined in order before a reader can
    // take the text.
    Export(file, Cp1252(), options, [&](std::string_view piece) { text += piece; });

    const auto read = format == "po" ? ReadPo(text) : format == "csv" ? ReadCsv(text) : ReadXliff(text);
    const auto *doc = std::get_if<InterchangeDocument>(&read);
    // The message may be evaluated even when the check holds, and std::get<FormatError> throws if
    // the variant holds a document. Hence the test of doc inside the argument.
    QVERIFY2(doc, doc ? "" : std::get<FormatError>(read).message.c_str());
    QCOMPARE(doc->version, std::optional<std::int32_t>(0));
    QCOMPARE(doc->language, std::optional<std::string>("Deutsch"));
    QCOMPARE(doc->author, std::optional<std::string>("Jane"));
    // A failed QCOMPARE leaves the function, so the loop runs only when both lists have the same
    // length. The readers return UTF-8, so the CP1252 texts of the file are converted before the
    // comparison.
    QCOMPARE(doc->entries.size(), file.Entries.size());
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        QCOMPARE(doc->entries[i].English, Cp1252().toUtf8(file.Entries[i].English.view()));
        QCOMPARE(doc->entries[i].Translated, Cp1252().toUtf8(file.Entries[i].Translated.view()));
    }
    if (format == "po") {
        // The backslash is doubled because the header is a quoted PO string: the exported text
        // holds a backslash and an "n" here, not a line break.
        QVERIFY(text.find("Project-Id-Version: de.qrx\\n") != std::string::npos);
        QVERIFY(text.find("PO-Revision-Date: 1970-01-02 00:00+0000") != std::string::npos);
    }
    if (format == "xliff")
        QVERIFY(text.find("<file original=\"de.qrx\" source-language=\"en\" target-language=\"de-DE\"") !=
                std::string::npos);
}

void TestImport::formatFromFileName_data()
{
    // Only what follows the last dot of the file name counts, in upper or lower case: "a.b.Csv" is
    // CSV, while the dot in "dir.po/file" belongs to a folder. An empty result means that the
    // format is not known; the others are the names ImportOptions and ExportOptions take.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("format");
    QTest::newRow("po") << "in.po" << "po";
    QTest::newRow("template, upper case") << "dir/IN.POT" << "po";
    QTest::newRow("csv") << "a.b.Csv" << "csv";
    QTest::newRow("xlf") << "x.xlf" << "xliff";
    QTest::newRow("xliff") << "x.XLIFF" << "xliff";
    QTest::newRow("no ending") << "README" << "";
    QTest::newRow("dot in a folder only") << "dir.po/file" << "";
    QTest::newRow("other ending") << "x.qrx" << "";
}

void TestImport::formatFromFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, format);
    QCOMPARE(QString::fromStdString(FormatFromFileName(path.toStdString())), format);
}

// This main creates no application object, which is enough because the tests use neither an event
// loop nor a window. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_APPLESS_MAIN(TestImport)
#include "tst_import.moc"
