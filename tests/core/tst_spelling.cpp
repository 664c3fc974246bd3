// The word rules, the choice of a dictionary and the conversion of texts to
// the dictionary's encoding, against the dictionaries installed on the
// system (en_US, de_DE and ru_RU) and a small KOI8-R one of our own.

#include "CodePage.h"
#include "Dictionaries.h"
#include "Spelling.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fstream>

using namespace halvorn;

namespace {

// Runs the spell checker over short texts and compares the words it reports with the expected
// ones. Most tests load a dictionary found on the system together with a code page, turn the texts
// into that code page's bytes and read back the byte spans of the unknown words. Other tests look
// up dictionaries by language, locale and folder, or read a KOI8-R dictionary through a Cyrillic
// code page. The folder search depends on an environment variable, which is cleared before each
// test so that one test's folders don't reach the next.
const char *const kFixtures = HALVORN_SPELLING_FIXTURES;

// Each code page is loaded once and kept for the whole run. A std::map doesn't move its elements,
// so the references handed out stay valid when further pages are added.
const CodePage &Cp(const char *name)
{
    static std::map<std::string, CodePage> pages;
    auto it = pages.find(name);
    if (it == pages.end())
        it = pages.emplace(name, CodePage::Load(name).value()).first;
    return it->second;
}

// The text must fit the code page: the result is unwrapped without a check, so a character that cp
// lacks can't be used here.
std::string Bytes(const CodePage &cp, const QString &text)
{
    return cp.fromUtf8(text.toStdString()).value();
}

// Searches the folders in force at the time of the call. A missing dictionary or a failed load
// ends the whole program through qFatal, not just the running test, so callers needn't check the
// result.
std::unique_ptr<Speller> Load(const std::string &name, const CodePage &cp)
{
    const auto all = InstalledDictionaries();
    for (const DictionaryInfo &d : all)
        if (d.name == name) {
            std::string error;
            auto speller = Speller::Load(d, cp, &error);
            if (!speller)
                qFatal("%s", error.c_str());
            return speller;
        }
    qFatal("the dictionary %s is not installed", name.c_str());
}

// The unknown words of a text, as the text shows them, joined by "|".
QString Unknown(const Speller &speller, const CodePage &cp, const QString &english, const QString &translation)
{
    const std::string bytes = Bytes(cp, translation);
    QStringList words;
    // The spans count bytes of the encoded text, so each word is cut from those bytes and decoded
    // afterwards; cutting the QString by them would go wrong wherever a character's size differs.
    for (const WordSpan &w : speller.unknownWords(Bytes(cp, english), bytes))
        words << QString::fromStdString(cp.toUtf8(std::string_view(bytes).substr(w.start, w.length)));
    return words.join(u'|');
}

}  // namespace

// Qt Test runs the private slots in the order of declaration, with init() before each test and
// each data row; a slot ending in _data supplies the rows of the test it is named after.
class TestSpelling : public QObject {
    Q_OBJECT
private slots:
    void init();
    void wordRules_data();
    void wordRules();
    void spansAreWhereTheWordsAre();
    void dictionaryForLanguage_data();
    void dictionaryForLanguage();
    void dictionaryFolders();
    void cyrillicUnderACyrillicCodePage();
    void dictionaryInAnotherEncoding();
    void addedWordsAndSuggestions();
};

void TestSpelling::init()
{
    // dictionaryFolders() leaves the variable set. Without this, the Cyrillic test after it would
    // not find ru_RU and would end the program.
    qunsetenv("HALVORN_DICTIONARY_PATH");
}

void TestSpelling::wordRules_data()
{
    QTest::addColumn<QString>("dictionary");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("unknown");

    auto row = [](const char *name, const char *dict, const char *english, const char *translation,
                  const char *unknown) {
        QTest::newRow(name) << QString(dict) << QString::fromUtf8(english) << QString::fromUtf8(translation)
                            << QString::fromUtf8(unknown);
    };
    row("known words", "en_US", "", "Open the file, then save it.", "");
    row("unknown words, in order", "en_US", "", "Opne the fiel now", "Opne|fiel");
    row("an apostrophe between letters", "en_US", "", "Don't stop; it's the users' choice", "");
    // "nmae" is no word but stands in a closed pair of braces, so it is passed over; "xyzzy"
    // touches the closing brace and is still checked.
    row("placeholders", "en_US", "", "Delete {0} of {nmae}? {0}xyzzy", "xyzzy");
    row("an unclosed brace", "en_US", "", "{qwzx", "qwzx");
    // "qwzx" lies between an opening and a closing brace and is skipped. No brace closes after
    // "{the{zxqw", so both words there are checked, and "the" is known.
    row("braces opened, one closed", "en_US", "", "{{qwzx} {the{zxqw", "zxqw");
    row("words with digits", "en_US", "", "Copy fil3 2nd MP3 x86", "");
    // The same letters appear twice: "QWZX" passes for its capitals, while "Qwzx" with one capital
    // is reported.
    row("words in capitals only", "en_US", "", "USB QWZX and Qwzx", "Qwzx");
    row("URLs", "en_US", "", "See https://exampel.com/pagee or www.exampel.org", "");
    row("e-mail addresses", "en_US", "", "Write to qwzx@exampel.com", "");
    row("words of the English text", "en_US", "Open Halvornix", "Open Halvornix now", "");
    // "Halvornixes" contains the English word but is not equal to it, so it gets no exemption.
    row("the English text's words are matched whole", "en_US", "Halvornix", "Halvornixes", "Halvornixes");
    // The & doesn't split a word: "Sa&ve" is judged as "Save". A reported word keeps its & because
    // the span covers the text as written.
    row("an & inside a word", "en_US", "", "&Open Sa&ve Fi&el", "Fi&el");
    row("a lone &", "en_US", "", "Save & close &", "");
    row("German", "de_DE", "", "Datei öffnen und schließen", "");
    row("German, unknown", "de_DE", "", "Dattei öfnen", "Dattei|öfnen");
    row("German, the English word kept", "de_DE", "Open Qrxview", "Qrxview öffnen", "");
    row("abbreviations with their period", "de_DE", "", "ca. 5 Min., eine Std. usw.", "");
    // The counterpart of the row above: "Std" and "usw" are accepted there through the period that
    // follows, and are unknown without it.
    row("abbreviations without it", "de_DE", "", "eine Std lang usw", "Std|usw");
    // The period helps just where the dictionary has the word with it; otherwise the word is
    // reported without the period.
    row("an unknown word before a period", "de_DE", "", "Das Hsua. Ende.", "Hsua");
    row("an access key in an abbreviation", "de_DE", "", "&usw. u&sw.", "");
    row("an empty text", "en_US", "", "", "");
    row("spaces and punctuation only", "en_US", "", " \t.,;!? - ", "");
}

void TestSpelling::wordRules()
{
    QFETCH(QString, dictionary);
    QFETCH(QString, english);
    QFETCH(QString, translation);
    QFETCH(QString, unknown);
    const CodePage &cp = Cp("CP1252");
    const auto speller = Load(dictionary.toStdString(), cp);
    QCOMPARE(Unknown(*speller, cp, english, translation), unknown);
    // The yes-or-no answer must agree with the list for the same texts.
    QCOMPARE(speller->hasUnknownWord(Bytes(cp, english), Bytes(cp, translation)), !unknown.isEmpty());
    // The English words gathered beforehand, as the editor's box does.
    QCOMPARE(speller->unknownWords(speller->englishWords(Bytes(cp, english)), Bytes(cp, translation)),
             speller->unknownWords(Bytes(cp, english), Bytes(cp, translation)));
}

void TestSpelling::spansAreWhereTheWordsAre()
{
    const CodePage &cp = Cp("CP1252");
    const auto speller = Load("en_US", cp);
    const std::string text = "{0} Qwzx, a Fi&el.";
    // "{0} " fills bytes 0 to 3, so "Qwzx" starts at 4 with length 4. After ", a " the next word
    // starts at 12, and its length of 5 counts the &.
    QCOMPARE(speller->unknownWords("", text), (std::vector<WordSpan>{{4, 4}, {12, 5}}));
}

void TestSpelling::dictionaryForLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("English name") << "German" << "de_DE";
    QTest::newRow("own name") << "Deutsch" << "de_DE";
    QTest::newRow("any case, spaces around") << "  german " << "de_DE";
    QTest::newRow("language code") << "de" << "de_DE";
    QTest::newRow("dictionary name") << "de_LU" << "de_LU";
    QTest::newRow("language tag") << "de-BE" << "de_BE";
    QTest::newRow("name with region") << "German (Luxembourg)" << "de_LU";
    // Other German dictionaries are expected on the system too, as the rows above show, yet the
    // fallback for a region without its own must be de_DE.
    QTest::newRow("region without a dictionary") << "de_AT" << "de_DE";
    QTest::newRow("own name in Cyrillic") << QString::fromUtf8("Русский") << "ru_RU";
    QTest::newRow("English") << "English" << "en_US";
    QTest::newRow("language not installed") << "pt-BR" << "";
    QTest::newRow("not a language") << "Klingonish" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSpelling::dictionaryForLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    const auto all = InstalledDictionaries();
    const DictionaryInfo *d = DictionaryForLanguage(all, language.toStdString());
    // No match gives a null pointer, turned into a null QString, which compares equal to the empty
    // string in the rows.
    QCOMPARE(d ? QString::fromStdString(d->name) : QString(), expected);
}

void TestSpelling::dictionaryFolders()
{
    const auto all = InstalledDictionaries();
    const DictionaryInfo *de = DictionaryForLanguage(all, "de_DE");
    QVERIFY(de);
    QCOMPARE(QString::fromStdString(de->displayName), QString("German (Germany)"));
    QCOMPARE(QString::fromStdString(de->affixPath), QString("/usr/share/hunspell/de_DE.aff"));
    // Compares addresses: the locale, with its encoding suffix and a region lacking a dictionary,
    // must lead to the very same entry of the list.
    QCOMPARE(DictionaryForLocale(all, "de_CH.UTF-8"), de);
    QCOMPARE(DictionaryForLocale(all, "en_GB.UTF-8")->name, std::string("en_US"));
    QCOMPARE(DictionaryForLocale(all, "C.UTF-8"), nullptr);
    QCOMPARE(DictionaryForLocale(all, "POSIX"), nullptr);

    // The folders of the variable, the first one first; none of the
    // system's folder then.
    QTemporaryDir other;
    std::ofstream(other.filePath("de_DE.aff").toStdString()) << "SET UTF-8\n";
    std::ofstream(other.filePath("de_DE.dic").toStdString()) << "1\nQwzx\n";
    std::ofstream(other.filePath("fr_FR.aff").toStdString()) << "SET UTF-8\n";  // no word list: not one
    // The double colon leaves an empty entry between the two folders, which must add nothing to
    // the list.
    qputenv("HALVORN_DICTIONARY_PATH", (other.path() + "::" + kFixtures).toLocal8Bit());
    const auto mine = InstalledDictionaries();
    QCOMPARE(DictionaryNames(mine), std::string("de_DE, ru_KOI8"));
    QCOMPARE(QString::fromStdString(mine[0].wordsPath), other.filePath("de_DE.dic"));
    QCOMPARE(QString::fromStdString(mine[1].displayName), QString("Russian [ru_KOI8]"));
    std::string error;
    const auto speller = Speller::Load(mine[0], Cp("CP1252"), &error);
    // This de_DE knows "Qwzx" and not "Datei", the reverse of the system's, so the result shows
    // which folder's files were loaded. "Datei" starts at byte 5, after four letters and a space.
    QVERIFY(speller->unknownWords("", "Qwzx Datei") == (std::vector<WordSpan>{{5, 5}}));
}

void TestSpelling::cyrillicUnderACyrillicCodePage()
{
    const CodePage &cp = Cp("CP1251");
    const auto speller = Load("ru_RU", cp);
    QCOMPARE(Unknown(*speller, cp, "", QString::fromUtf8("Открыть файл")), QString());
    QCOMPARE(Unknown(*speller, cp, "", QString::fromUtf8("Откртыь файл ВИДЕО")), QString::fromUtf8("Откртыь"));
    // Suggestions take and return bytes of the code page, so the word is encoded first and the
    // expected one is encoded for the search below.
    const std::vector<std::string> s = speller->suggestions(Bytes(cp, QString::fromUtf8("Откртыь")), 5);
    QVERIFY(!s.empty());
    QVERIFY(s.size() <= 5);
    QVERIFY(std::find(s.begin(), s.end(), Bytes(cp, QString::fromUtf8("Открыть"))) != s.end());
}

void TestSpelling::dictionaryInAnotherEncoding()
{
    // Described by hand, so this test doesn't depend on the folder search.
    const DictionaryInfo koi8{"ru_KOI8", std::string(kFixtures) + "/ru_KOI8.aff",
                              std::string(kFixtures) + "/ru_KOI8.dic", "Russian"};
    const CodePage &cp = Cp("CP1251");
    std::string error;
    const auto speller = Speller::Load(koi8, cp, &error);
    QVERIFY2(speller, error.c_str());
    // "Ђ" and "ў" are in CP1251 but not in KOI8-R: the words are passed over.
    QCOMPARE(Unknown(*speller, cp, "", QString::fromUtf8("кот дом окошко Ђак дўм")), QString::fromUtf8("окошко"));
    const std::vector<std::string> s = speller->suggestions(Bytes(cp, QString::fromUtf8("окнн")), 3);
    QCOMPARE(s, std::vector<std::string>{Bytes(cp, QString::fromUtf8("окно"))});
    // A word that can't be written in the dictionary's encoding yields an empty list, not an
    // error.
    QVERIFY(speller->suggestions(Bytes(cp, QString::fromUtf8("Ђак")), 3).empty());

    // A text that is not a dictionary's cannot be loaded.
    const DictionaryInfo missing{"xx", "/nonexistent/xx.aff", "/nonexistent/xx.dic", "xx"};
    QVERIFY(!Speller::Load(missing, cp, &error));
    QCOMPARE(QString::fromStdString(error), QString("cannot read the dictionary file /nonexistent/xx.aff"));
}

void TestSpelling::addedWordsAndSuggestions()
{
    const CodePage &cp = Cp("CP1252");
    const auto speller = Load("de_DE", cp);
    const std::string text = Bytes(cp, QString::fromUtf8("Qwzxwort Blörk Fnord"));
    QCOMPARE(speller->unknownWords("", text).size(), std::size_t(3));

    // A word list in UTF-8, with a comment, blanks and a word the code page
    // can't hold; and one word added alone, given with its access key.
    QTemporaryDir dir;
    const QString list = dir.filePath("words.txt");
    std::ofstream(list.toStdString()) << "# mine\n\n  Blörk \r\nЖук\nQwzxwort\n";
    std::string error;
    // The load succeeds although "Жук" doesn't fit CP1252: such a line is passed over and
    // "Qwzxwort" after it is still added.
    QVERIFY(speller->addWordList(list.toStdString(), &error));
    // In CP1252 "ö" is one byte: 8 for "Qwzxwort", a space, 5 for "Blörk" and a space put "Fnord"
    // at 15. In UTF-8 it would be 16.
    QCOMPARE(speller->unknownWords("", text), (std::vector<WordSpan>{{15, 5}}));
    QVERIFY(speller->hasUnknownWord({}, "Fnord."));  // judged before the word is added
    // Added with its &, the word must then match plain "Fnord", also before a period. The same
    // texts were judged unknown above, so an earlier verdict must not outlive the addition.
    QVERIFY(speller->addWord("Fn&ord"));
    QVERIFY(!speller->hasUnknownWord({}, text));
    QVERIFY(!speller->hasUnknownWord({}, "Fnord."));
    QVERIFY(!speller->addWordList(dir.filePath("none.txt").toStdString(), &error));
    QCOMPARE(QString::fromStdString(error), "cannot read the word list " + dir.filePath("none.txt"));

    const std::vector<std::string> s = speller->suggestions(Bytes(cp, QString::fromUtf8("Dattei")), 5);
    QVERIFY(!s.empty() && s.size() <= 5);
    QCOMPARE(s.front(), std::string("Datei"));
    // "Dattei" is plain ASCII and needs no encoding. The limit of 1 must cut the list, not empty
    // it.
    QCOMPARE(speller->suggestions("Dattei", 1).size(), std::size_t(1));
}

// Starts a QCoreApplication without a GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSpelling)
#include "tst_spelling.moc"
