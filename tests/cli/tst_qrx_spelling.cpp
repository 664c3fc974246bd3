// qrx check --spelling, the real program: its report, the dictionary it
// takes, and the same words flagged as "hunspell -l" flags.

#include "CodePage.h"
#include "TranslationDocument.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace halvorn;

namespace {

// The status stays -1 when the program did not start, crashed or ran out of time, so a comparison
// with 0, 1 or 2 fails in those cases too.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

// The tests go through the same steps: write() makes a translation file in dir_, run() starts a
// program on it, and the exit status and the text it printed are compared. The rows of a
// data-driven test reuse one file name, so each row overwrites the file of the row before.
class TestQrxSpelling : public QObject {
    Q_OBJECT
private slots:
    void init();
    void report();
    void sameWordsAsHunspell_data();
    void sameWordsAsHunspell();
    void dictionaryOfTheFile_data();
    void dictionaryOfTheFile();
    void wordList();
    void cyrillicCodePage();
    void abbreviationsWithTheirPeriod_data();
    void abbreviationsWithTheirPeriod();
    void abbreviationInAnotherEncoding();
    void suggestionsWithinTheirTime();
    void suggestOption_data();
    void suggestOption();

private:
    // Writes a translation file of the given entries (texts in UTF-8,
    // stored in the code page) and returns its path.
    QString write(const QString &name, const std::vector<std::pair<QString, QString>> &entries,
                  const QString &language = {}, const char *codePage = "CP1252");
    // Runs a program to its end and collects what it printed. By default that is the qrx under
    // test; HunspellList() passes another program and its input.
    Result run(const QStringList &args, const QString &locale = QStringLiteral("C.UTF-8"), const QByteArray &input = {},
               const QString &program = QStringLiteral(QRX_PROGRAM), const QString &dictionaryPath = {});
    // hunspell -l of the texts: the words it lists, a period at their end
    // left out (hunspell keeps one that its dictionary takes as a word's).
    std::set<QString> HunspellList(const QString &dictionary, const QStringList &texts);
    // The different words a report calls unknown, without their entry numbers, order or
    // repetitions.
    static std::set<QString> UnknownIn(const QString &report);

    // One directory for the whole run, removed with its contents when the test object is
    // destroyed.
    QTemporaryDir dir_;
};

void TestQrxSpelling::init()
{
    // Qt Test calls init() before each test function and each data row; a failure here skips that
    // function or row instead of letting it write to a bad path.
    QVERIFY(dir_.isValid());
}

QString TestQrxSpelling::write(const QString &name, const std::vector<std::pair<QString, QString>> &entries,
                               const QString &language, const char *codePage)
{
    // The code page has to hold the characters of the texts: CP1252 has the German umlauts, but
    // Cyrillic texts need CP1251.
    const CodePage cp = CodePage::Load(codePage).value();
    TEntryList list;
    for (const auto &[english, translated] : entries)
        list.push_back({cp.fromUtf8(english.toStdString()).value(), cp.fromUtf8(translated.toStdString()).value()});
    const std::string bytes =
        SerializeTranslationFile(cp.fromUtf8(language.toStdString()).value(), "", list);
    const QString path = dir_.filePath(name);
    // The file is closed, and so flushed, when f goes out of scope at the return; the program
    // started afterwards reads complete data.
    QFile f(path);
    // QVERIFY returns without a value and so cannot be used in a function that returns a string;
    // qFatal ends the whole test run instead.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

Result TestQrxSpelling::run(const QStringList &args, const QString &locale, const QByteArray &input,
                            const QString &program, const QString &dictionaryPath)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The settings of whoever runs the tests must not choose the dictionary or the language of
    // messages. LC_ALL, set below, overrides the other locale variables.
    for (const char *name : {"LC_CTYPE", "LANG", "LANGUAGE", "HALVORN_DICTIONARY_PATH"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), locale);
    // Set only on request; otherwise the variable is absent, not empty, and the program looks for
    // dictionaries in its own default way.
    if (!dictionaryPath.isEmpty())
        env.insert(QStringLiteral("HALVORN_DICTIONARY_PATH"), dictionaryPath);
    p.setProcessEnvironment(env);
    // The arguments go to the program as a list, with no shell between, so spaces or quotes in a
    // path need no escaping.
    p.start(program, args);
    p.write(input);
    // Ends the input once the pending bytes are written. hunspell -l reads to the end of its input
    // and would otherwise wait until the time limit below.
    p.closeWriteChannel();
    Result r;
    // The limit is two minutes, in milliseconds. A program that could not be started also ends up
    // here, with empty output and status -1.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::set<QString> TestQrxSpelling::UnknownIn(const QString &report)
{
    // Takes the text between the quotes. The summary line, such as "2 unknown words", has no entry
    // number and does not match.
    static const QRegularExpression line(QStringLiteral(": entry \\d+: unknown word \"([^\"]*)\""));
    std::set<QString> words;
    for (auto it = line.globalMatch(report); it.hasNext();)
        words.insert(it.next().captured(1));
    return words;
}

std::set<QString> TestQrxSpelling::HunspellList(const QString &dictionary, const QStringList &texts)
{
    // The texts go in one per line as UTF-8, and -i makes hunspell read them so whatever encoding
    // the dictionary has.
    const Result r = run({"-d", dictionary, "-i", "UTF-8", "-l"}, QStringLiteral("C.UTF-8"),
                         texts.join(u'\n').toUtf8() + "\n", QStringLiteral("hunspell"));
    // A hunspell that is not installed gives -1 and stops the run here, so it is not mistaken for
    // one that lists no words.
    if (r.status != 0)
        qFatal("hunspell -l failed");
    std::set<QString> listed;
    for (QString w : r.out.split(u'\n', Qt::SkipEmptyParts)) {
        // Only one period is taken off: "Hsua." becomes "Hsua", the form in which the report names
        // the word.
        if (w.endsWith(u'.'))
            w.chop(1);
        listed.insert(w);
    }
    return listed;
}

void TestQrxSpelling::report()
{
    // Entry 1 has a typing error. "Halvornix" is unknown in entry 2, but in entry 3 it also stands
    // in the English text and is not reported. Entry 4 is empty and counts as not translated. This
    // gives the 4 entries, 3 translated and 2 unknown words expected below.
    const QString path = write("report.qrx", {
                                                 {"Open", "Opne"},
                                                 {"Save {0}", "Save {0} to Halvornix"},
                                                 {"Halvornix", "Halvornix is good"},
                                                 {"Close", ""},
                                             });
    const Result r = run({"check", "--spelling=en_US", path});
    QCOMPARE(r.status, 1);
    // The filter also keeps the summary, which contains "unknown words"; hence three lines for two
    // words.
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts).filter("unknown word");
    QCOMPARE(lines.size(), 3);
    // The path is escaped because its periods would match other characters. Up to four suggestions
    // followed by a comma, then one without, allow one to five in the brackets.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(path) +
                                ": entry 1: unknown word \"Opne\" \\(suggestions: ([^,()]+, ){0,4}[^,()]+\\)$")
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    // The characters on both sides make "Open" a whole suggestion; "Opened" alone would not do.
    QVERIFY2(lines[0].contains(QRegularExpression("[ (]Open[,)]")), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(path + ": entry 2: unknown word \"Halvornix\" ("), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(path + ": 4 entries, 3 translated, 0 problems, 2 unknown words"), qPrintable(lines[2]));
    QCOMPARE(r.err, QString());

    // All known: status 0, the count says so.
    const QString clean = write("clean.qrx", {{"Open", "Open the file"}});
    // The option takes a language name as well as a dictionary's code such as en_US.
    const Result ok = run({"check", "--spelling=English", clean});
    QCOMPARE(ok.status, 0);
    QVERIFY2(ok.out.contains(clean + ": 1 entry, 1 translated, 0 problems, 0 unknown words\n"), qPrintable(ok.out));

    // Without --spelling nothing of it.
    const Result plain = run({"check", path});
    QVERIFY(!plain.out.contains("unknown word"));
}

void TestQrxSpelling::sameWordsAsHunspell_data()
{
    QTest::addColumn<QString>("dictionary");
    QTest::addColumn<QStringList>("texts");
    // Each row needs at least one misspelt word, since the test refuses an empty list from
    // hunspell.
    QTest::newRow("en_US") << "en_US"
                           << QStringList{"Open the fiel and save it", "The quick brown fox jumsp over the lazy dgo",
                                          "Recieve the mesage when your frend arrives", "Nothing wrong here at all",
                                          "Colour is spelt otherwise in America"};
    QTest::newRow("de_DE") << "de_DE"
                           << QStringList{QString::fromUtf8("Die Datei wurde nicht gespeichert"),
                                          QString::fromUtf8("Bitte wälen Sie eine Dattei aus"),
                                          QString::fromUtf8("Größe und Schlüssel sind richtig"),
                                          QString::fromUtf8("Fehlr beim Öffnen der Verbindnug")};
}

void TestQrxSpelling::sameWordsAsHunspell()
{
    QFETCH(QString, dictionary);
    QFETCH(QStringList, texts);
    std::vector<std::pair<QString, QString>> entries;
    // The English side shares no word with the texts, so no misspelling is excused for standing in
    // both, as "Halvornix" is in report().
    for (int i = 0; i < texts.size(); ++i)
        entries.emplace_back(QStringLiteral("Text %1").arg(i), texts[i]);
    const Result ours = run({"check", "--spelling=" + dictionary, write("same.qrx", entries)});
    const std::set<QString> listed = HunspellList(dictionary, texts);
    // Without this, two empty sets would compare equal and the test would pass without having
    // compared a word.
    QVERIFY(!listed.empty());
    QCOMPARE(UnknownIn(ours.out), listed);
}

void TestQrxSpelling::dictionaryOfTheFile_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");  // on standard output or error
    // "Haus" is German, "house" English: which one is unknown tells the dictionary.
    QTest::newRow("the file's language, own name") << "Deutsch" << "C.UTF-8" << "--spelling" << 1 << "\"house\"";
    // Here the locale is German and the file says English, so "Haus" being unknown shows that the
    // file's language goes before the locale.
    QTest::newRow("the file's language, code") << "en" << "de_DE.UTF-8" << "--spelling" << 1 << "\"Haus\"";
    QTest::newRow("the locale's when the file names none") << "" << "de_DE.UTF-8" << "--spelling" << 1 << "\"house\"";
    QTest::newRow("the locale's for a language not installed")
        << "Japanese" << "en_US.UTF-8" << "--spelling" << 1 << "\"Haus\"";
    QTest::newRow("named, over the file's") << "Deutsch" << "C.UTF-8" << "--spelling=en_US" << 1 << "\"Haus\"";
    // The C locale names no language. The message lists the installed dictionaries up to the
    // closing bracket, so this row needs exactly these five on the machine; one more or less makes
    // it fail.
    QTest::newRow("none fits") << "" << "C.UTF-8" << "--spelling" << 2
                               << "the file names no language and none for the locale; name one with "
                                  "--spelling=DICT (installed: de_BE, de_DE, de_LU, en_US, ru_RU)";
    QTest::newRow("unknown dictionary") << "Deutsch" << "C.UTF-8" << "--spelling=xx_YY" << 2
                                        << "qrx: no dictionary for xx_YY; installed: de_BE, de_DE, de_LU, en_US, ru_RU\n";
    QTest::newRow("words without spelling") << "" << "C.UTF-8" << "--words=list" << 2 << "--words is for --spelling";
}

void TestQrxSpelling::dictionaryOfTheFile()
{
    QFETCH(QString, language);
    QFETCH(QString, locale);
    QFETCH(QString, option);
    QFETCH(int, status);
    QFETCH(QString, said);
    const QString path = write("lang.qrx", {{"House", "Haus"}, {"Home", "house"}}, language);
    const Result r = run({"check", option, path}, locale);
    QCOMPARE(r.status, status);
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    // Exactly one of the two words may be unknown. A dictionary that knows neither would also
    // report the expected one, and only the count shows the difference.
    if (status == 1)
        QCOMPARE(UnknownIn(r.out).size(), std::size_t(1));
}

void TestQrxSpelling::wordList()
{
    const QString path = write("words.qrx", {{"Open", "Opne Qwzxly Fnord"}});
    const QString list = dir_.filePath("mine.txt");
    QFile f(list);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# our words\nQwzxly\nFnord\n");
    // Closed before the run, as the words could otherwise still be in the buffer when the program
    // reads the list.
    f.close();
    const Result r = run({"check", "--spelling=en_US", "--words", list, path});
    QCOMPARE(r.status, 1);
    QCOMPARE(UnknownIn(r.out), std::set<QString>{"Opne"});
    // A word list that cannot be read gives status 2, not 1, and the message is on standard output
    // under the translation file's path.
    const Result missing = run({"check", "--spelling=en_US", "--words", dir_.filePath("none.txt"), path});
    QCOMPARE(missing.status, 2);
    QVERIFY2(missing.out.contains(path + ": cannot read the word list " + dir_.filePath("none.txt")),
             qPrintable(missing.out));
}

void TestQrxSpelling::cyrillicCodePage()
{
    // Texts stored in CP1251, the dictionary in UTF-8.
    const QString path = write("ru.qrx", {{"Open file", QString::fromUtf8("Открыть фаил")}},
                               QString::fromUtf8("Русский"), "CP1251");
    const Result r = run({"check", "--code-page", "CP1251", "--spelling", path});
    QCOMPARE(r.status, 1);
    // The quote in the filter leaves out the summary line, so the single line left is the one for
    // the word.
    const QStringList lines = r.out.split(u'\n').filter("unknown word \"");
    QCOMPARE(lines.size(), 1);
    // The word and its suggestions have to come out in UTF-8 although the text is stored in
    // CP1251.
    QVERIFY2(lines[0].contains(QString::fromUtf8("entry 1: unknown word \"фаил\" (suggestions: ")) &&
                 lines[0].contains(QString::fromUtf8("файл")),
             qPrintable(lines[0]));
}

// Abbreviations the dictionary has with their period are known with it, as
// hunspell -l knows them; without it, or a word it does not know before a
// period, are still unknown.
void TestQrxSpelling::abbreviationsWithTheirPeriod_data()
{
    QTest::addColumn<QString>("dictionary");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("unknown");
    // "ca.", "Min.", "Std." and "usw." pass only with their period, also where a comma follows it,
    // as in "Std.,". Nothing is unknown, so the status must be 0.
    QTest::newRow("de_DE, known with the period")
        << "de_DE" << QStringList{"Es dauert ca. 5 Min. oder eine Std. usw.", "Std., Min. und ca. am Anfang"}
        << QStringList{};
    QTest::newRow("de_DE, without it or unknown")
        << "de_DE"
        << QStringList{"Das Hsua. steht dort, eine Std lang usw", "Eine Dattei. Und noch eine Std"}
        << QStringList{"Dattei", "Hsua", "Std", "usw"};
    // "file." is known by its word alone, so the period ending a sentence does no harm; "fiel." is
    // unknown either way and reported without the period.
    QTest::newRow("en_US, a sentence's end") << "en_US" << QStringList{"Save the file. Then close the fiel."}
                                           << QStringList{"fiel"};
}

void TestQrxSpelling::abbreviationsWithTheirPeriod()
{
    QFETCH(QString, dictionary);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, unknown);
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 0; i < texts.size(); ++i)
        entries.emplace_back(QStringLiteral("Text %1").arg(i), texts[i]);
    const Result r = run({"check", "--spelling=" + dictionary, write("abbreviations.qrx", entries)});
    QCOMPARE(r.status, unknown.isEmpty() ? 0 : 1);
    const std::set<QString> expected(unknown.begin(), unknown.end());
    // Program and hunspell are each compared with the words written in the row, so a failure tells
    // which of the two departs from them.
    QCOMPARE(UnknownIn(r.out), expected);
    QCOMPARE(HunspellList(dictionary, texts), expected);
}

// A dictionary in KOI8-R with an abbreviation, for texts in CP1251: the
// word with its period is converted as the word alone is.
void TestQrxSpelling::abbreviationInAnotherEncoding()
{
    const CodePage koi8 = CodePage::Load("KOI8-R").value();
    auto inKoi8 = [&](const char *utf8) { return QByteArray::fromStdString(koi8.fromUtf8(utf8).value()); };
    QFile aff(dir_.filePath("ru_RU.aff")), dic(dir_.filePath("ru_RU.dic"));
    QVERIFY(aff.open(QIODevice::WriteOnly) && dic.open(QIODevice::WriteOnly));
    // SET tells the encoding of both dictionary files; the first line of the .dic file is the
    // number of its words, here 3.
    aff.write("SET KOI8-R\n");
    dic.write("3\n" + inKoi8("колл.") + "\n" + inKoi8("работа") + "\n" + inKoi8("и") + "\n");
    aff.close();
    dic.close();
    const QString path = write("koi8.qrx", {{"Teamwork", QString::fromUtf8("колл. работа и колл и колле.")}},
                               QString::fromUtf8("Русский"), "CP1251");
    // The last argument makes the test's own directory the dictionary path, so that the ru_RU
    // written above is used.
    const Result r = run({"check", "--code-page", "CP1251", "--spelling=ru_RU", path}, QStringLiteral("C.UTF-8"), {},
                         QStringLiteral(QRX_PROGRAM), dir_.path());
    QCOMPARE(r.status, 1);
    QCOMPARE(UnknownIn(r.out), (std::set<QString>{QString::fromUtf8("колл"), QString::fromUtf8("колле")}));
    // The set cannot show "колл" reported twice. Were the first one, with its period, unknown as
    // well, the count would be 3.
    QCOMPARE(r.out.count("unknown word \""), 2);
}

// Suggestions are made for 2 seconds of CPU time unless --suggest says
// otherwise; each different word is suggested for once, in the order met,
// so a word met before the time ran out keeps its suggestions, and the
// words after it are listed bare and counted in a note.
void TestQrxSpelling::suggestionsWithinTheirTime()
{
    // 60 different unknown words; the first one again at the end.
    std::vector<std::pair<QString, QString>> entries;
    QStringList words;
    for (int i = 0; i < 60; ++i) {
        // Two letters number the words: 0 gives "zqxaaing", 27 gives "zqxbbing" and 59 gives
        // "zqxching", so no two are the same.
        const QString word = QStringLiteral("zqx") + QChar(u'a' + i / 26) + QChar(u'a' + i % 26) + QStringLiteral("ing");
        words << word;
        entries.emplace_back(QStringLiteral("Text %1").arg(i), "the " + word);
    }
    entries.emplace_back(QStringLiteral("Text again"), "the " + words.front());
    const QString path = write("many.qrx", entries);
    static const QRegularExpression line(QStringLiteral("^.*: entry (\\d+): unknown word \"([a-z]+)\"( \\(.*\\))?$"));

    // The time has to be too short for 60 words even on a fast machine, because the test needs at
    // least one word left bare.
    const Result r = run({"check", "--spelling=en_US", "--suggest=0.01", path});
    QCOMPARE(r.status, 1);
    int withSuggestions = 0;
    int bare = 0;
    for (const QString &l : r.out.split(u'\n').filter("unknown word \"")) {
        const QRegularExpressionMatch m = line.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        // Entry 61 repeats the first word and is left out of both counts, which therefore add up
        // to the 60 different words.
        if (m.captured(1) == "61") {
            QCOMPARE(m.captured(2), words.front());
            QVERIFY2(!m.captured(3).isEmpty(), qPrintable(l));  // the first word's, made before
            continue;
        }
        // Entries count from 1 and the list from 0: entry 28 has words[27], "zqxbbing".
        QCOMPARE(m.captured(2), words[m.captured(1).toInt() - 1]);
        if (m.captured(3).isEmpty()) {
            ++bare;
        } else {
            QVERIFY2(bare == 0, qPrintable(l));  // none with suggestions after one without
            ++withSuggestions;
        }
    }
    QVERIFY(withSuggestions >= 1);  // the time is not used up before the first
    QVERIFY2(bare >= 1, qPrintable(r.out));
    QCOMPARE(withSuggestions + bare, 60);
    // The second argument carries both the plural and the verb: 1 gives "1 different unknown word
    // is listed", 59 gives "59 different unknown words are listed".
    QVERIFY2(r.out.contains(path + QString(": note: %1 different unknown word%2 listed without suggestions: the 0.01 "
                                           "seconds of CPU time for suggestions were used up (--suggest all suggests "
                                           "for every word)\n")
                                       .arg(bare)
                                       .arg(bare == 1 ? " is" : "s are")),
             qPrintable(r.out));
    // The summary comes after the note and counts occurrences, so the repeated word makes it 61
    // where the note counts different words.
    QVERIFY(r.out.endsWith(path + ": 61 entries, 61 translated, 0 problems, 61 unknown words\n"));

    // All of them, however long it takes; none of them, and no note.
    const Result all = run({"check", "--spelling=en_US", "--suggest", "all", path});
    // Invented words may have nothing close in the dictionary, so "no suggestions" is accepted
    // too; a bare word is not.
    QCOMPARE(all.out.count(QRegularExpression("unknown word \"[a-z]+\" \\((suggestions: .*|no suggestions)\\)\n")),
             61);
    QVERIFY(!all.out.contains("without suggestions"));
    const Result none = run({"check", "--spelling=en_US", "--suggest=none", path});
    QCOMPARE(none.status, 1);
    // The line has to end right after the closing quote, so neither a list nor "no suggestions"
    // may follow.
    QCOMPARE(none.out.count(QRegularExpression("unknown word \"[a-z]+\"\n")), 61);
    QVERIFY(!none.out.contains("suggestions"));
}

void TestQrxSpelling::suggestOption_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    // The messages are compared as the start of standard error, so the program may print more
    // after them.
    QTest::newRow("not a number") << QStringList{"--spelling", "--suggest=soon"}
                                  << "qrx: --suggest must be all, none or a number of seconds such as 10 or 0.5, not "
                                     "\"soon\"\n";
    QTest::newRow("negative") << QStringList{"--spelling", "--suggest=-1"}
                              << "qrx: --suggest must be all, none or a number of seconds such as 10 or 0.5, not \"-1\"\n";
    QTest::newRow("two points") << QStringList{"--spelling", "--suggest=1.2.3"}
                                << "qrx: --suggest must be all, none or a number of seconds such as 10 or 0.5, not "
                                   "\"1.2.3\"\n";
    QTest::newRow("without --spelling") << QStringList{"--suggest=all"} << "qrx: --suggest is for --spelling\n";
    QTest::newRow("twice") << QStringList{"--spelling", "--suggest=all", "--suggest=none"}
                           << "qrx: --suggest is given twice\n";
}

void TestQrxSpelling::suggestOption()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    // The file itself is valid and has an unknown word; the empty output below shows that a wrong
    // option stops the program before it reports on the file.
    const Result r = run(QStringList{"check"} + args + QStringList{write("opt.qrx", {{"Open", "Opne"}})});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.startsWith(error), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

}  // namespace

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the class is declared in this source file, in an unnamed namespace no other source can
// reach.
QTEST_GUILESS_MAIN(TestQrxSpelling)
#include "tst_qrx_spelling.moc"
