/*
 * Tests how an asked English text is rated against a stored one, how its numbers and placeholders
 * are carried into the stored translation, and how language names are brought to one form. Most
 * tests are tables: a data function fills rows, and the function of the same name runs once for
 * each. The expected percents follow from the edit distance, so the tables for tokens and for the
 * bounded distance pin down the parts that the percent table relies on. Expected texts are held as
 * QString and turned into UTF-8 for the calls.
 */
#include "Dictionaries.h"
#include "Matching.h"

#include <QtTest>

#include <chrono>

using namespace halvorn::memory;

// Qt Test finds the private slots by name. A column name must match the variable that QFETCH
// declares, and its type must match too, or the row fails at run time.
class TestMatching : public QObject {
    Q_OBJECT
private slots:
    void percentAndCarry_data();
    void percentAndCarry();
    void tokens_data();
    void tokens();
    void boundedDistance_data();
    void boundedDistance();
    void words();
    void megabyteTexts();
    void languages_data();
    void languages();
};

namespace {
// Takes the length from the view, so a piece of a longer string converts without a terminating
// zero.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString &s) { return s.toStdString(); }
}  // namespace

// Each row gives a stored pair, the asked text, and the percent and translation expected for it.
void TestMatching::percentAndCarry_data()
{
    QTest::addColumn<QString>("storedEnglish");
    QTest::addColumn<QString>("storedTranslation");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("percent");  // -1: no suggestion
    QTest::addColumn<QString>("offered");

    // At 100 percent the asked text's numbers and placeholders are carried.
    QTest::newRow("same text") << "Save file" << "Datei speichern" << "Save file" << 100 << "Datei speichern";
    QTest::newRow("number carried") << "2 hours" << "2 Stunden" << "3 hours" << 100 << "3 Stunden";
    QTest::newRow("longer number carried") << "Delete 2 files" << "2 Dateien löschen" << "Delete 1024 files" << 100
                                           << "1024 Dateien löschen";
    QTest::newRow("placeholders renumbered")
        << "Set {0} watched by {1}?" << "{0} als gesehen von {1} markieren?" << "Set {1} watched by {0}?" << 100
        << "{1} als gesehen von {0} markieren?";
    // Both numbers must be replaced in one pass. Replacing 1 by 2 and then 2 by 1 would give "1
    // nimmt 1 auf".
    QTest::newRow("numbers swap places") << "Move 1 to 2" << "2 nimmt 1 auf" << "Move 2 to 1" << 100
                                         << "1 nimmt 2 auf";
    QTest::newRow("unchanged number twice, changed once")
        << "2 of 2 done, 5 left" << "2 von 2 fertig, 5 übrig" << "2 of 2 done, 6 left" << 100
        << "2 von 2 fertig, 6 übrig";
    // The 3 is matched as a whole number. Replacing it as plain characters would turn 33 into 44.
    QTest::newRow("number inside a longer one stays") << "Page 3" << "Seite 3 (von 33)" << "Page 4" << 100
                                                      << "Seite 4 (von 33)";
    // Two empty texts have a longer length of zero, so the distance formula has nothing to divide
    // by. They count as equal.
    QTest::newRow("empty texts") << "" << "" << "" << 100 << "";

    // A number or placeholder that can't be placed with certainty: fuzzy,
    // the stored translation as it is, never 100.
    QTest::newRow("changed number twice in English") << "2 of 2 files" << "2 von 2 Dateien" << "3 of 3 files" << 83
                                                     << "2 von 2 Dateien";
    QTest::newRow("number missing in translation") << "Delete 1 file" << "Eine Datei löschen" << "Delete 2 file" << 92
                                                   << "Eine Datei löschen";
    QTest::newRow("number twice in translation") << "Page 3" << "Seite 3 (3)" << "Page 4" << 83 << "Seite 3 (3)";
    QTest::newRow("placeholder missing in translation")
        << "Open {0} now" << "Jetzt öffnen" << "Open {1} now" << 90 << "Jetzt öffnen";

    // Fuzzy: 100 - distance over the longer text, rounded down.
    QTest::newRow("punctuation changed") << "Save file" << "Datei speichern" << "Save file?" << 90
                                         << "Datei speichern";
    // One symbol of nine differs: 100 - 11.1 is 88.9, rounded down to 88.
    QTest::newRow("case changed") << "Save File" << "Datei speichern" << "Save file" << 88 << "Datei speichern";
    // The placeholder counts as one symbol, so one of seven differs and 85.7 becomes 85.
    QTest::newRow("placeholder for a number") << "5 items" << "5 Elemente" << "{0} items" << 85 << "5 Elemente";
    QTest::newRow("exactly 70") << "abcdefghij" << "x" << "abcdefgxyz" << 70 << "x";
    // Four of ten symbols differ, which gives 60. One difference fewer, as in the row above, is
    // the lowest percent still offered.
    QTest::newRow("just below 70") << "abcdefghij" << "x" << "abcdefwxyz" << -1 << "";
    QTest::newRow("different words") << "Open" << "Öffnen" << "Save" << -1 << "";
    QTest::newRow("empty asked") << "Save" << "Speichern" << "" << -1 << "";
    QTest::newRow("empty stored") << "" << "" << "Save" << -1 << "";
    // One of 13 characters is new, giving 92. Counted in UTF-8 bytes it would be one of 16, giving
    // 93.
    QTest::newRow("letters beyond ASCII count once") << "Größe ändern" << "Resize" << "Größe ändern!" << 92
                                                     << "Resize";
    // The asked text is two symbols against one, so at least half differs and the percent is at
    // most 50.
    QTest::newRow("a placeholder is one symbol") << "{0}" << "{0}" << "{12}x" << -1 << "";
}

void TestMatching::percentAndCarry()
{
    QFETCH(QString, storedEnglish);
    QFETCH(QString, storedTranslation);
    QFETCH(QString, asked);
    QFETCH(int, percent);
    QFETCH(QString, offered);
    // Starts with a text that no row expects, so a call that returns a percent but leaves the
    // translation unwritten fails the comparison.
    std::string carried = "unset";
    const std::optional<int> got = Percent(S(storedEnglish), S(storedTranslation), S(asked), &carried);
    QCOMPARE(got.value_or(-1), percent);
    if (got)
        QCOMPARE(Q(carried), offered);
    // Carry alone agrees: it answers exactly where the percent is 100 for
    // texts of one shape.
    if (Normalise(S(storedEnglish)).shape == Normalise(S(asked)).shape) {
        // For "2 of 2 files" asked as "3 of 3 files" the shapes are equal, yet the percent is 83,
        // so Carry must return nothing.
        const std::optional<std::string> c = Carry(S(storedEnglish), S(storedTranslation), S(asked));
        QCOMPARE(c.has_value(), percent == 100);
    }
}

void TestMatching::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");  // "n:TEXT" or "p:TEXT"
    QTest::newRow("none") << "Save" << QStringList{};
    QTest::newRow("number and placeholder") << "{0} of 12" << QStringList{"p:{0}", "n:12"};
    QTest::newRow("placeholder next to digits") << "7{1}8" << QStringList{"n:7", "p:{1}", "n:8"};
    // The placeholder rule's reading: no leading zero, no sign.
    QTest::newRow("leading zero is no placeholder") << "{01}" << QStringList{"n:01"};
    QTest::newRow("sign is no placeholder") << "{-1}" << QStringList{"n:1"};
    QTest::newRow("unclosed") << "{3" << QStringList{"n:3"};
    // The whole run of digits stays one number token and is compared as text, whatever its length.
    QTest::newRow("twenty digits") << "{12345678901234567890}" << QStringList{"n:12345678901234567890"};
}

void TestMatching::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    const std::string t = S(text);
    QStringList got;
    // The token's text is looked up in the string it was read from, so t has to stay alive and
    // unchanged through the loop.
    for (const Token &token : Tokens(t))
        got << QString(token.kind == Token::Number ? "n:" : "p:") + Q(token.text(t));
    QCOMPARE(got, tokens);
}

void TestMatching::boundedDistance_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("distance");  // -1: more than limit
    QTest::newRow("kitten") << "kitten" << "sitting" << 3 << 3;
    QTest::newRow("kitten over limit") << "kitten" << "sitting" << 2 << -1;
    QTest::newRow("equal") << "abc" << "abc" << 0 << 0;
    QTest::newRow("empty and empty") << "" << "" << 0 << 0;
    QTest::newRow("empty and some") << "" << "abcd" << 4 << 4;
    // The lengths differ by five, and each edit changes the length by at most one, so a limit of
    // four can't be met.
    QTest::newRow("lengths too far apart") << "a" << "abcdef" << 4 << -1;
    QTest::newRow("all replaced") << "abcd" << "wxyz" << 4 << 4;
    // Compared place by place all nine symbols differ, but dropping the first x and adding one at
    // the end takes two edits.
    QTest::newRow("shifted by one") << "xabcdefgh" << "abcdefghx" << 2 << 2;
    // The lengths are equal, so they rule nothing out. The true distance is 2, one more than the
    // limit.
    QTest::newRow("best path leaves the band") << "aaaaaaaaab" << "baaaaaaaaa" << 1 << -1;
}

void TestMatching::boundedDistance()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, limit);
    QFETCH(int, distance);
    auto symbols = [](const QString &s) {
        std::vector<std::uint32_t> v;
        for (const QChar c : s)
            v.push_back(c.unicode());
        return v;
    };
    // The distance is the same in both directions, so each row is also run with its texts
    // exchanged.
    for (const bool swapped : {false, true}) {
        const std::optional<std::size_t> got =
            swapped ? BoundedDistance(symbols(b), symbols(a), static_cast<std::size_t>(limit))
                    : BoundedDistance(symbols(a), symbols(b), static_cast<std::size_t>(limit));
        QCOMPARE(got ? static_cast<int>(*got) : -1, distance);
    }
}

void TestMatching::words()
{
    // Numbers and placeholders split words and are none; ASCII is lowered.
    QCOMPARE(Words(Normalise("Save {0} Files in 2days, save!").shape),
             (std::vector<std::string>{"save", "files", "in", "days"}));
    // The Ä stays a capital because lowering stops at ASCII, so "ändern" and "Ändern" are
    // different words here.
    QCOMPARE(Words(Normalise("Größe: ÄNDERN").shape), (std::vector<std::string>{"größe", "Ändern"}));
    QVERIFY(Words(Normalise("{0} 12 ... !").shape).empty());
    // A text of many words is filed under a bounded number of them.
    std::string many;
    // Two letters give 676 different words, and the last 324 rounds repeat earlier ones. The check
    // below therefore needs kMostWords to be no more than 676.
    for (int i = 0; i < 1000; ++i)
        many += std::string(1, static_cast<char>('a' + i % 26)) + static_cast<char>('a' + i / 26 % 26) + " ";
    QCOMPARE(Words(Normalise(many).shape).size(), kMostWords);
}

void TestMatching::megabyteTexts()
{
    // Megabyte texts match when equal after numbers are set aside, and are
    // not compared fuzzily; neither takes long.
    std::string stored(1 << 20, 'a');
    stored += " 7";
    std::string asked(1 << 20, 'a');
    asked += " 8";
    std::string translation = "x 7";
    std::string carried;
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(Percent(stored, translation, asked, &carried).value_or(-1), 100);
    QCOMPARE(carried, std::string("x 8"));
    // One changed letter in a million would round down to 99 if the distance were computed.
    // Expecting no percent shows that the comparison is skipped.
    asked[10] = 'b';
    QVERIFY(!Percent(stored, translation, asked));
    // Thousands of placeholders are read once each.
    std::string placeholders;
    for (int i = 0; i < 100000; ++i)
        placeholders += "{" + std::to_string(i) + "}";
    QCOMPARE(Percent(placeholders, placeholders, placeholders).value_or(-1), 100);
    // Not a timing assertion: a guard that a quadratic loop would trip long
    // before a loaded machine does.
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(60));
}

void TestMatching::languages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language");
    QTest::newRow("English name") << "German" << "German";
    QTest::newRow("own name") << "Deutsch" << "German";
    QTest::newRow("code with region") << "de_DE" << "German";
    QTest::newRow("code with a dash") << "pt-BR" << "Portuguese";
    QTest::newRow("name with region") << "German (Switzerland)" << "German";
    // The capital Ç lies outside ASCII, so ASCII lowering alone would not bring this to
    // "français".
    QTest::newRow("case and spaces") << "  fRANÇAIS " << "French";
    QTest::newRow("own name beyond Latin") << "русский" << "Russian";
    // Only the outer spaces go. The part in brackets is dropped for a known language, as in the
    // Switzerland row, but kept here.
    QTest::newRow("unknown kept as given") << " Elvish (Sindarin) " << "Elvish (Sindarin)";
    QTest::newRow("empty") << "   " << "";
}

void TestMatching::languages()
{
    QFETCH(QString, text);
    QFETCH(QString, language);
    QCOMPARE(Q(LanguageOf(S(text))), language);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMatching)
#include "tst_matching.moc"
