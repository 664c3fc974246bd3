// Looking for a word in texts of bytes, and the order in which the entries
// are visited: after the current one, round the end, the current one last.

#include "TextSearch.h"

#include <QtTest>

#include <random>

using namespace halvorn;

namespace {

// Folds A-Z to a-z; every other byte stays itself.
ByteFold AsciiFold()
{
    ByteFold fold = IdentityFold();
    for (int c = 'A'; c <= 'Z'; ++c)
        fold[c] = static_cast<std::uint8_t>(c - 'A' + 'a');
    return fold;
}

std::string Str(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The plain way: compare the word at every place in the text.
bool NaiveFound(const std::string &text, const std::string &word, const ByteFold &fold)
{
    auto same = [&fold](char a, char b) {
        return fold[static_cast<std::uint8_t>(a)] == fold[static_cast<std::uint8_t>(b)];
    };
    return word.empty() || std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

// Entries "e1".."eN" (N = marks.size()); entry i is translated as "x" when
// marks[i] is 'x', and left untranslated for '.'.
TEntryList Marked(const QString &marks)
{
    TEntryList entries;
    for (qsizetype i = 0; i < marks.size(); ++i)
        entries.push_back({"e" + std::to_string(i + 1), marks[i] == 'x' ? "x" : ""});
    return entries;
}

}  // namespace

class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void wordInText_data();
    void wordInText();
    void agreesWithThePlainSearch();
    void longRepetitiveTexts();
    void visitingOrder_data();
    void visitingOrder();
    void longListsSearchedInTwoHalves_data();
    void longListsSearchedInTwoHalves();
    void columns();
    void untranslated();
};

void TestTextSearch::wordInText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("foldCase");
    QTest::addColumn<bool>("found");
    QTest::newRow("at the start") << QByteArray("Set {0}") << QByteArray("Set") << false << true;
    QTest::newRow("at the end") << QByteArray("Set {0}") << QByteArray("{0}") << false << true;
    QTest::newRow("whole text") << QByteArray("abc") << QByteArray("abc") << false << true;
    QTest::newRow("absent") << QByteArray("Set {0}") << QByteArray("{1}") << false << false;
    QTest::newRow("word longer than the text") << QByteArray("ab") << QByteArray("abc") << false << false;
    QTest::newRow("cut off at the end") << QByteArray("xxab") << QByteArray("abc") << false << false;
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << false << false;
    QTest::newRow("empty word") << QByteArray("abc") << QByteArray() << false << true;
    QTest::newRow("restart inside a partial match") << QByteArray("aaab") << QByteArray("aab") << false << true;
    QTest::newRow("border of a partial match") << QByteArray("abababc") << QByteArray("ababc") << false << true;
    QTest::newRow("border, then a mismatch") << QByteArray("abaabab") << QByteArray("abab") << false << true;
    QTest::newRow("only near misses") << QByteArray("aabaabaab") << QByteArray("aabaaa") << false << false;
    QTest::newRow("case differs") << QByteArray("Hello") << QByteArray("hELLO") << false << false;
    QTest::newRow("case folded") << QByteArray("Hello") << QByteArray("hELLO") << true << true;
    QTest::newRow("folded first byte") << QByteArray("xxHELLO") << QByteArray("hello") << true << true;
    QTest::newRow("bytes above 127") << QByteArray("L\xF6schen") << QByteArray("\xF6s") << false << true;
    QTest::newRow("0 byte") << QByteArray("a\0b", 3) << QByteArray("\0b", 2) << false << true;
    QTest::newRow("0 byte absent") << QByteArray("ab") << QByteArray("\0", 1) << false << false;
}

void TestTextSearch::wordInText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, word);
    QFETCH(bool, foldCase);
    QFETCH(bool, found);
    const TextPattern pattern(Str(word), foldCase ? AsciiFold() : IdentityFold());
    QCOMPARE(pattern.foundIn(Str(text)), found);
}

void TestTextSearch::agreesWithThePlainSearch()
{
    // Small alphabets make many partial matches, where a search that skips
    // ahead wrongly misses a word.
    std::mt19937 random(7);
    const std::string alphabet = "abAB";
    auto make = [&](std::size_t maxLength) {
        std::string s(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), 'a');
        for (char &c : s)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        return s;
    };
    int found = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = make(24), word = make(5);
        const ByteFold fold = i % 2 ? AsciiFold() : IdentityFold();
        const bool expected = NaiveFound(text, word, fold);
        QVERIFY2(TextPattern(word, fold).foundIn(text) == expected, (text + " / " + word).c_str());
        found += expected;
    }
    QVERIFY(found > 2000 && found < 18000);  // both answers were tried often
}

void TestTextSearch::longRepetitiveTexts()
{
    // A megabyte of "a" against a word of a thousand "a" and one "b": a
    // search that starts again after each partial match would compare a
    // billion bytes here.
    const std::string text(1 << 20, 'a');
    const std::string word = std::string(1000, 'a') + 'b';
    QVERIFY(!TextPattern(word, IdentityFold()).foundIn(text));
    QVERIFY(TextPattern(word, IdentityFold()).foundIn(text + "b"));
    QVERIFY(TextPattern(std::string(1000, 'A') + 'B', AsciiFold()).foundIn(text + "b"));
}

void TestTextSearch::visitingOrder_data()
{
    QTest::addColumn<QString>("marks");  // see Marked()
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("expected");  // -1: none
    QTest::newRow("next") << ".x.x." << 1 << false << 3;
    QTest::newRow("not the current one first") << ".x.x." << 3 << false << 1;
    QTest::newRow("round the end") << "x...." << 3 << false << 0;
    QTest::newRow("current one last") << "..x.." << 2 << false << 2;
    QTest::newRow("previous") << ".x.x." << 3 << true << 1;
    QTest::newRow("previous round the start") << "...x." << 1 << true << 3;
    QTest::newRow("previous, current one last") << "..x.." << 2 << true << 2;
    QTest::newRow("last entry, next") << "x...x" << 4 << false << 0;
    QTest::newRow("none") << "....." << 2 << false << -1;
    QTest::newRow("none, backward") << "....." << 2 << true << -1;
    QTest::newRow("single entry") << "x" << 0 << false << 0;
    QTest::newRow("empty list") << "" << 0 << false << -1;
    QTest::newRow("past the end counts as the last") << "x..x." << 9 << false << 0;
}

void TestTextSearch::visitingOrder()
{
    QFETCH(QString, marks);
    QFETCH(int, from);
    QFETCH(bool, backward);
    QFETCH(int, expected);
    const TEntryList entries = Marked(marks);
    const auto direction = backward ? SearchDirection::Backward : SearchDirection::Forward;
    const auto found = FindText(entries, std::size_t(from), direction, TextPattern("x", IdentityFold()),
                                SearchColumns::Translated);
    QCOMPARE(found ? int(*found) : -1, expected);
}

void TestTextSearch::longListsSearchedInTwoHalves_data()
{
    // Lists this long are searched on two threads, the second half of the way
    // on the second; the answer must be the one a single pass gives.
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("offsets");  // marked entries, as steps from `from`
    const int n = int(kParallelSearch) + 7;
    const int half = n / 2;
    for (int from : {0, 12345, n / 2, n - 1}) {
        auto row = [from](const char *name) -> QTestData & { return QTest::addRow("from %d, %s", from, name); };
        row("none") << from << QList<int>{};
        row("only the current one") << from << QList<int>{0};
        row("first half") << from << QList<int>{10, half + 5};
        row("just before the halfway step") << from << QList<int>{half, half + 1};
        row("second half only") << from << QList<int>{half + 1};
        row("second half, and the current one") << from << QList<int>{half + 9, 0};
        row("the last step before the current one") << from << QList<int>{n - 1};
    }
}

void TestTextSearch::longListsSearchedInTwoHalves()
{
    QFETCH(int, from);
    QFETCH(QList<int>, offsets);
    const std::size_t n = kParallelSearch + 7;
    for (auto direction : {SearchDirection::Forward, SearchDirection::Backward}) {
        const bool forward = direction == SearchDirection::Forward;
        // Step s is the entry s places from `from` in the direction of the search.
        auto at = [&](int s) { return forward ? (std::size_t(from) + s) % n : (std::size_t(from) + n - s) % n; };
        // Empty texts take no memory; only the marked entries have a text.
        TEntryList entries(n);
        for (int s : offsets)
            entries[at(s)].Translated = "x";
        std::optional<std::size_t> expected;
        for (int s = 1; s <= int(n) && !expected; ++s)
            if (!entries[at(s % int(n))].Translated.empty())
                expected = at(s % int(n));
        QCOMPARE(FindText(entries, std::size_t(from), direction, TextPattern("x", IdentityFold()),
                          SearchColumns::Translated),
                 expected);
        // The marked entries untranslated; the others have nothing to translate.
        for (int s : offsets)
            entries[at(s)] = {"e", ""};
        QCOMPARE(FindUntranslated(entries, std::size_t(from), direction), expected);
    }
}

void TestTextSearch::columns()
{
    const TEntryList entries = {{"Open", "Datei"}, {"Datei", "Open"}, {"Close", "Schließen"}};
    const TextPattern word("datei", AsciiFold());
    const auto F = SearchDirection::Forward;
    QCOMPARE(FindText(entries, 2, F, word, SearchColumns::English), std::optional<std::size_t>(1));
    QCOMPARE(FindText(entries, 2, F, word, SearchColumns::Translated), std::optional<std::size_t>(0));
    QCOMPARE(FindText(entries, 0, F, word, SearchColumns::Both), std::optional<std::size_t>(1));
    QCOMPARE(FindText(entries, 1, F, word, SearchColumns::Both), std::optional<std::size_t>(0));
    QCOMPARE(FindText(entries, 0, F, TextPattern("close", IdentityFold()), SearchColumns::Both), std::nullopt);
}

void TestTextSearch::untranslated()
{
    // Entry 1 has no English text: nothing to translate there.
    const TEntryList entries = {{"Open", "Offen"}, {"", ""}, {"Close", ""}, {"Save", "Sichern"}, {"Add", ""}};
    QVERIFY(!IsUntranslated(entries[1]));
    const auto F = SearchDirection::Forward, B = SearchDirection::Backward;
    QCOMPARE(FindUntranslated(entries, 0, F), std::optional<std::size_t>(2));
    QCOMPARE(FindUntranslated(entries, 2, F), std::optional<std::size_t>(4));
    QCOMPARE(FindUntranslated(entries, 4, F), std::optional<std::size_t>(2));
    QCOMPARE(FindUntranslated(entries, 3, B), std::optional<std::size_t>(2));
    QCOMPARE(FindUntranslated(entries, 2, B), std::optional<std::size_t>(4));
    const TEntryList done = {{"Open", "Offen"}, {"", ""}, {"Close", "Zu"}};
    QCOMPARE(FindUntranslated(done, 0, F), std::nullopt);
    QCOMPARE(FindUntranslated(done, 0, B), std::nullopt);
}

QTEST_APPLESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
