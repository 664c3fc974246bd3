// Looking for a word in texts of bytes, and the order in which the entries
// are visited: after the current one, round the end, the current one last.

#include "TextSearch.h"

#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <random>
#include <variant>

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

// A change to one text of a document: entry `at` (from the start or,
// negative, from the end), column 'e' or 't'.
struct TextChange {
    int at;
    char column;
    std::string text;
};

}  // namespace

Q_DECLARE_METATYPE(TextChange)

class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void wordInText_data();
    void wordInText();
    void agreesWithThePlainSearch_data();
    void agreesWithThePlainSearch();
    void lastInEachRun_data();
    void lastInEachRun();
    void documentReadFromBytes_data();
    void documentReadFromBytes();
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

void TestTextSearch::agreesWithThePlainSearch_data()
{
    QTest::addColumn<int>("maxText");
    QTest::addColumn<int>("foldKind");  // 0 as they are, 1 A-Z as a-z, 2 also x, y, z as a
    // Texts of 17 bytes and more are skipped through sixteen places at a
    // time; a class of more than four bytes, one byte at a time.
    for (int maxText : {24, 70})
        for (int foldKind : {0, 1, 2})
            QTest::addRow("texts up to %d bytes, fold %d", maxText, foldKind) << maxText << foldKind;
}

void TestTextSearch::agreesWithThePlainSearch()
{
    QFETCH(int, maxText);
    QFETCH(int, foldKind);
    ByteFold fold = foldKind == 0 ? IdentityFold() : AsciiFold();
    if (foldKind == 2)
        for (char c : std::string("xyz"))
            fold[static_cast<std::uint8_t>(c)] = 'a';
    // Small alphabets make many partial matches, where a search that skips
    // ahead wrongly misses a word.
    std::mt19937 random(7);
    const std::string alphabet = foldKind == 2 ? "abABxz" : "abAB";
    auto make = [&](std::size_t maxLength) {
        std::string s(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), 'a');
        for (char &c : s)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        return s;
    };
    const std::size_t maxWord = maxText > 30 ? 9 : 5;
    int found = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = make(std::size_t(maxText)), word = make(maxWord);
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

void TestTextSearch::lastInEachRun_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QList<int>>("starts");  // offsets; empty with `limit` reached: -1 alone
    QTest::addColumn<int>("limit");
    auto z = [](const char *s, int n) { return QByteArray(s, n); };
    QTest::newRow("none") << QByteArray("abc") << QByteArray("x") << QList<int>{} << 9;
    QTest::newRow("the last of a run") << QByteArray("xaxbx") << QByteArray("x") << QList<int>{4} << 9;
    QTest::newRow("one per run") << z("ax\0xx\0b\0x", 9) << QByteArray("x") << QList<int>{1, 4, 8} << 9;
    QTest::newRow("overlapping") << QByteArray("aaaaa") << QByteArray("aaa") << QList<int>{2} << 9;
    QTest::newRow("not across a 0 byte") << z("ab\0cd", 5) << QByteArray("bc") << QList<int>{} << 9;
    QTest::newRow("at both ends") << z("ab\0\0ab", 6) << QByteArray("ab") << QList<int>{0, 4} << 9;
    QTest::newRow("folded") << z("xAB\0Ab", 6) << QByteArray("ab") << QList<int>{1, 4} << 9;
    QTest::newRow("as many as the limit") << z("x\0x", 3) << QByteArray("x") << QList<int>{0, 2} << 2;
    QTest::newRow("more than the limit") << z("x\0x\0x", 5) << QByteArray("x") << QList<int>{-1} << 2;
}

void TestTextSearch::lastInEachRun()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, word);
    QFETCH(QList<int>, starts);
    QFETCH(int, limit);
    const std::string text = Str(bytes);
    std::vector<const char *> found;
    const bool within = TextPattern(Str(word), AsciiFold()).lastInEachRun(text, found, std::size_t(limit));
    if (starts == QList<int>{-1}) {
        QVERIFY(!within);
        QCOMPARE(found.size(), std::size_t(limit));
        return;
    }
    QVERIFY(within);
    QList<int> offsets;
    for (const char *p : found)
        offsets.append(int(p - text.data()));
    QCOMPARE(offsets, starts);
}

namespace {

// A document read from bytes, so that its texts lie in the buffer it keeps,
// each followed by a 0 byte and the leftover bytes of its length prefix. It
// is written in a shuffled order and sorted back by its English texts,
// which begin with the entry's number: entry i is then at i, its texts far
// from its neighbours'. `written` changes texts before writing, `edited`
// after reading (edited texts are the entry's own). The header holds the
// words looked for, where no entry holds them.
TEntryList ReadDocument(int count, const QList<TextChange> &written, const QList<TextChange> &edited, bool dense)
{
    auto index = [count](int at) { return at < 0 ? count + at : at; };
    std::vector<TTranslationEntry> entries(std::size_t(count), TTranslationEntry{});
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%07d", i);
        entries[std::size_t(i)].English = std::string(number) + (dense ? std::string(" q\0q\0q", 6) : " e");
        if (i % 3 != 0)
            entries[std::size_t(i)].Translated = "t" + std::to_string(i);
    }
    for (const TextChange &c : written) {
        auto &e = entries[std::size_t(index(c.at))];
        char number[16];
        std::snprintf(number, sizeof number, "%07d", index(c.at));
        if (c.column == 'e')
            e.English = std::string(number) + c.text;
        else
            e.Translated = c.text;
    }
    std::shuffle(entries.begin(), entries.end(), std::mt19937(11));
    TEntryList shuffled;
    for (auto &e : entries)
        shuffled.push_back(std::move(e));
    auto file = std::get<TranslationFile>(
        ParseTranslationFile(SerializeTranslationFile("zqxjw aaaa", "ZQXJW qxjw", shuffled)));
    TEntryList list = std::move(file.Entries);
    SortEntries(list, CompareByEnglish);
    for (const TextChange &c : edited) {
        auto &e = list[std::size_t(index(c.at))];
        (c.column == 'e' ? e.English : e.Translated) = c.text;
    }
    return list;
}

// The plain way: visit the entries one after the other and compare.
std::optional<std::size_t> PlainFind(const TEntryList &entries, std::size_t from, bool forward,
                                     const std::string &word, const ByteFold &fold, SearchColumns columns)
{
    const std::size_t n = entries.size();
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t i = forward ? (from + step) % n : (from + n - step % n) % n;
        auto holds = [&](std::string_view text) {
            return std::search(text.begin(), text.end(), word.begin(), word.end(), [&fold](char a, char b) {
                       return fold[static_cast<std::uint8_t>(a)] == fold[static_cast<std::uint8_t>(b)];
                   }) != text.end();
        };
        const auto &e = entries[i];
        if ((columns != SearchColumns::Translated && holds(e.English)) ||
            (columns != SearchColumns::English && holds(e.Translated)))
            return i;
    }
    return std::nullopt;
}

}  // namespace

void TestTextSearch::documentReadFromBytes_data()
{
    // Past the first steps, a long document read from bytes is searched
    // through its buffer; the answer must be the one the plain search gives,
    // from every column, in both directions and from several places.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<TextChange>>("written");
    QTest::addColumn<QList<TextChange>>("edited");
    QTest::addColumn<bool>("dense");  // every English text in three runs holding "q"
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("foldCase");
    const int k = int(kStepsBeforeScan);
    const int n = 3 * k + 11;
    using L = QList<TextChange>;
    auto row = [&](const char *name, const L &written, const L &edited, const char *word, bool foldCase = false,
                   int count = 0, bool dense = false) {
        QTest::newRow(name) << (count ? count : n) << written << edited << dense << QByteArray(word) << foldCase;
    };
    row("only in the header", {}, {}, "zqxjw");
    row("within the first steps and past them", {{10, 'e', " zqxjw"}, {2 * k, 't', "zqxjw"}}, {}, "zqxjw");
    row("first and last entries", {{0, 't', "zqxjw"}, {-1, 'e', " zqxjw"}}, {}, "zqxjw");
    row("case folded, in a long text", {{k + 7, 't', std::string(60, 'y') + "ZqXjW" + std::string(40, 'y')}}, {},
        "zqxjw", true);
    row("case not folded", {{k + 7, 't', "ZqXjW"}, {2 * k, 't', "zqxjw"}}, {}, "zqxjw");
    // The buffer still holds a text that an edit replaced.
    row("edited away", {{k + 9, 'e', " zqxjw"}}, {{k + 9, 'e', "0000000 other"}}, "zqxjw");
    row("edited in, in both columns", {}, {{2 * k + 1, 't', "is zqxjw"}, {k + 2, 'e', "zqxjw"}}, "zqxjw");
    // A text of 128 bytes and more has a longer length prefix, whose
    // leftover byte (the text's last) comes right before the next text:
    // "q" + "xjw." is no word of either.
    row("across a leftover byte", {{k + 3, 'e', std::string(200, 'y') + "q"}, {k + 3, 't', "xjw."}}, {}, "qxjw");
    row("after a leftover byte", {{k + 3, 'e', std::string(200, 'y') + "q"}, {k + 3, 't', "xjw qxjw"}}, {},
        "qxjw");
    row("not across a 0 byte in a text", {{k + 5, 't', std::string("zq\0xjw", 6)}}, {}, "zqxjw");
    row("after a 0 byte in a text", {{k + 5, 't', std::string("\0zqxjw", 6)}}, {}, "zqxjw");
    row("a word of one repeated letter", {{k + 1, 't', "aa"}, {k + 4, 't', "a\0aa"}, {2 * k, 't', "aaaa"}}, {},
        "aaa");
    // More runs hold the word than there are entries: searched text by text.
    row("nearly everywhere", {{2 * k, 't', "q"}}, {}, "q", false, n, true);
    row("long enough for two threads", {{k + 5, 't', "zqxjw"}, {-9, 'e', " zqxjw"}}, {}, "zqxjw", false,
        int(kParallelSearch + kStepsBeforeScan) + 100);
}

void TestTextSearch::documentReadFromBytes()
{
    QFETCH(int, count);
    QFETCH(QList<TextChange>, written);
    QFETCH(QList<TextChange>, edited);
    QFETCH(bool, dense);
    QFETCH(QByteArray, word);
    QFETCH(bool, foldCase);
    const TEntryList entries = ReadDocument(count, written, edited, dense);
    QVERIFY(entries.bufferCount() == 1 && entries[std::size_t(count) / 2].English.inBuffer());
    const ByteFold fold = foldCase ? AsciiFold() : IdentityFold();
    const TextPattern pattern(Str(word), fold);
    const std::size_t n = entries.size(), k = kStepsBeforeScan;
    int found = 0;
    for (auto columns : {SearchColumns::English, SearchColumns::Translated, SearchColumns::Both})
        for (bool forward : {true, false})
            for (std::size_t from : {std::size_t(0), k - 1, k + 4, n / 2, n - 1}) {
                const auto expected = PlainFind(entries, from, forward, Str(word), fold, columns);
                const auto direction = forward ? SearchDirection::Forward : SearchDirection::Backward;
                QCOMPARE(FindText(entries, from, direction, pattern, columns), expected);
                found += expected.has_value();
            }
    // Every row but those where nothing is to be found finds something.
    const QByteArray name = QTest::currentDataTag();
    QCOMPARE(found == 0, name == "only in the header" || name.startsWith("edited away") ||
                             name.startsWith("across") || name.startsWith("not across"));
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
