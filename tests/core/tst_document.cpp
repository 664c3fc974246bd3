// The entry list: the text comparison, the quicksort's exact order of equal
// keys by each of its methods, also on lists that make partitioning slow,
// and completing a list from the catalogue.

#include "Adversary.h"
#include "EnglishStrings.h"
#include "QuickSort.h"
#include "ReferenceSort.h"
#include "TranslationDocument.h"

#include <QtTest>

#include <cstdio>
#include <random>

using namespace halvorn;

namespace {

// "A1 a2 B1": one entry per word; the first letter is the English text (the
// sort key), the whole word the translation, so equal keys stay apart.
TEntryList Tokens(const QString &words)
{
    TEntryList list;
    for (const QString &w : words.split(' ', Qt::SkipEmptyParts))
        list.push_back({w.left(1).toStdString(), w.toStdString()});
    return list;
}

QString Words(const TEntryList &list)
{
    QStringList words;
    for (const auto &e : list)
        words << QString::fromStdString(e.Translated);
    return words.join(' ');
}

QString Describe(const TEntryList &list)
{
    QStringList parts;
    for (const auto &e : list)
        parts << QString::fromLatin1(e.English.data(), static_cast<qsizetype>(e.English.size())) + "=" +
                     QString::fromLatin1(e.Translated.data(), static_cast<qsizetype>(e.Translated.size()));
    return parts.join(", ");
}

TEntryList ProductionSorted(TEntryList list, TEntryCompare compare, SortMethod method = SortMethod::Automatic)
{
    SortEntries(list, compare, method);
    return list;
}

struct Method {
    SortMethod method;
    const char *name;
};
// Automatic, and each of the two ways it can take on its own.
constexpr Method kMethods[] = {{SortMethod::Automatic, "automatic"},
                               {SortMethod::Partition, "partitioning alone"},
                               {SortMethod::Ranked, "ranked steps alone"}};

// The comparisons the plain steps make, counted by the reference sort.
long long g_comparisons = 0;
int CountedByEnglish(const TTranslationEntry &a, const TTranslationEntry &b)
{
    ++g_comparisons;
    return CompareByEnglish(a, b);
}

// An English text for each rank that sorts as the ranks do, "A0000042";
// ranks from `equalFrom` on fall into four groups of texts that compare
// equal within a group, in varied case ("qB", "QB", "qb"), all after the
// others.
std::string RankText(std::uint32_t rank, std::uint32_t equalFrom, std::uint32_t count, std::mt19937 &random)
{
    if (rank < equalFrom) {
        char text[16];
        std::snprintf(text, sizeof text, "A%07u", rank);
        return text;
    }
    const auto group = static_cast<char>('a' + 4 * (rank - equalFrom) / (count - equalFrom));
    std::string text = {'q', group};
    for (char &c : text)
        if (random() % 2)
            c = static_cast<char>(c - 32);
    return text;
}

// Entries whose English texts have the given ranks, place by place; the
// translation tells the entries apart.
TEntryList RankedEntries(const std::vector<std::uint32_t> &ranks, std::uint32_t equalFrom, std::uint32_t count)
{
    std::mt19937 random(ranks.size());
    TEntryList list;
    for (std::size_t i = 0; i < ranks.size(); ++i)
        list.push_back({RankText(ranks[i], equalFrom, count, random), std::to_string(i)});
    return list;
}

// Completion done the long way: a linear scan per catalogue text, appending
// in table order, then the reference sort.
TEntryList ReferenceMerged(TEntryList list)
{
    for (std::string_view text : EnglishStringTable) {
        bool found = false;
        for (const auto &e : list)
            found = found || e.English == text;
        if (!found)
            list.push_back({std::string(text), std::string()});
    }
    return reference::Sorted(list, CompareByEnglish);
}

}  // namespace

class TestDocument : public QObject {
    Q_OBJECT

private slots:
    void compareText_data();
    void compareText();
    void hasEnglish();

    void sortByHand_data();
    void sortByHand();
    void sortAllSmallLists();
    void sortFreshCatalogueByTranslation();
    void sortLargeRandomLists_data();
    void sortLargeRandomLists();
    void sortManyMidSizeLists();
    void killerRanksAreTheAdversarys();
    void sortHostileLists_data();
    void sortHostileLists();
    void sortHostileHalvesOnTwoThreads();

    void merge_data();
    void merge();
};

void TestDocument::compareText_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("equal") << QByteArray("Add") << QByteArray("Add") << 0;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << 0;
    QTest::newRow("ASCII case folded") << QByteArray("due") << QByteArray("Due") << 0;
    QTest::newRow("mixed case folded") << QByteArray("fRoM") << QByteArray("From") << 0;
    QTest::newRow("first difference") << QByteArray("abc") << QByteArray("ABD") << -1;
    QTest::newRow("folded before subtracting") << QByteArray("b") << QByteArray("A") << 1;
    QTest::newRow("empty first") << QByteArray() << QByteArray("a") << -1;
    QTest::newRow("prefix first") << QByteArray("ab") << QByteArray("ABCD") << -2;
    QTest::newRow("longer after") << QByteArray("Actions") << QByteArray("Action") << 1;
    QTest::newRow("[ after letters") << QByteArray("[none]") << QByteArray("zebra") << 91 - 90;
    QTest::newRow("_ after letters") << QByteArray("_") << QByteArray("z") << 95 - 90;
    QTest::newRow("` after letters, not folded") << QByteArray("`") << QByteArray("@") << 96 - 64;
    QTest::newRow("{ not folded") << QByteArray("{") << QByteArray("[") << 123 - 91;
    QTest::newRow("space before letters") << QByteArray("a b") << QByteArray("ab") << 32 - 66;
    QTest::newRow("high byte after ASCII") << QByteArray("\xE9") << QByteArray("z") << 0xE9 - 90;
    QTest::newRow("high bytes unsigned") << QByteArray("\x80") << QByteArray("\x7F") << 1;
    QTest::newRow("no folding above ASCII") << QByteArray("\xE4") << QByteArray("\xC4") << 0xE4 - 0xC4;
    QTest::newRow("0 byte inside") << QByteArray("a\0b", 3) << QByteArray("a", 1) << 2;
    QTest::newRow("0 byte compares low") << QByteArray("a\0", 2) << QByteArray("a\x01", 2) << -1;
}

void TestDocument::compareText()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, expected);
    const std::string_view va(a.constData(), static_cast<std::size_t>(a.size()));
    const std::string_view vb(b.constData(), static_cast<std::size_t>(b.size()));
    QCOMPARE(CompareText(va, vb), expected);
    QCOMPARE(CompareText(vb, va), -expected);

    const TTranslationEntry x{std::string(va), std::string(vb)};
    const TTranslationEntry y{std::string(vb), std::string(va)};
    QCOMPARE(CompareByEnglish(x, y), expected);
    QCOMPARE(CompareByTranslated(x, y), -expected);
}

void TestDocument::hasEnglish()
{
    const TEntryList list{{"About", ""}, {"Add", "x"}};
    QVERIFY(HasEnglish(list, "About"));
    QVERIFY(HasEnglish(list, "Add"));
    QVERIFY(!HasEnglish(list, "about"));
    QVERIFY(!HasEnglish(list, "Abou"));
    QVERIFY(!HasEnglish(list, "About "));
    QVERIFY(!HasEnglish(list, "x"));  // translations are not looked at
    QVERIFY(!HasEnglish({}, ""));
}

void TestDocument::sortByHand_data()
{
    // Each expected order was worked out on paper by following the quicksort's
    // steps: the pivot is the middle entry, the scans stop on equal keys, and
    // a stop on both sides swaps (also an entry with itself).
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("one") << "A1" << "A1";
    QTest::newRow("two equal swap") << "A1 A2" << "A2 A1";
    QTest::newRow("three equal") << "A1 A2 A3" << "A3 A2 A1";
    QTest::newRow("four equal") << "A1 A2 A3 A4" << "A3 A4 A1 A2";
    QTest::newRow("case-equal keys") << "a1 A2 a3" << "a3 A2 a1";
    QTest::newRow("two keys") << "B1 A1 B2 A2" << "A2 A1 B1 B2";
    QTest::newRow("three keys") << "C1 A1 B1 A2 C2" << "A1 A2 B1 C2 C1";
    // The pivot C is swapped away mid-pass; B must still be compared with C,
    // not with the entry that took C's place.
    QTest::newRow("pivot moves") << "A1 A2 A3 C1 B1 A4 D1" << "A3 A4 A1 A2 B1 C1 D1";
    QTest::newRow("already sorted, distinct") << "A1 B1 C1 D1 E1" << "A1 B1 C1 D1 E1";
}

void TestDocument::sortByHand()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const TEntryList list = Tokens(input);
    QCOMPARE(Words(reference::Sorted(list, CompareByEnglish)), expected);
    for (const Method &m : kMethods)
        QVERIFY2(Words(ProductionSorted(list, CompareByEnglish, m.method)) == expected, m.name);
}

// Every list of up to 7 entries over the keys A, a (equal to A), B and C.
void TestDocument::sortAllSmallLists()
{
    const char keys[] = {'A', 'a', 'B', 'C'};
    int lists = 0;
    for (int n = 0; n <= 7; ++n) {
        std::vector<int> digits(static_cast<std::size_t>(n), 0);
        for (;;) {
            TEntryList list;
            for (int i = 0; i < n; ++i)
                list.push_back({std::string(1, keys[digits[static_cast<std::size_t>(i)]]), std::to_string(i)});
            const TEntryList expected = reference::Sorted(list, CompareByEnglish);
            for (const Method &m : kMethods) {
                const TEntryList actual = ProductionSorted(list, CompareByEnglish, m.method);
                if (actual != expected)
                    QFAIL(qPrintable(QString(m.name) + ": input " + Describe(list) + "\n   got " +
                                     Describe(actual) + "\nexpected " + Describe(expected)));
            }
            ++lists;
            int i = 0;
            while (i < n && ++digits[static_cast<std::size_t>(i)] == 4)
                digits[static_cast<std::size_t>(i++)] = 0;
            if (i == n)
                break;
        }
    }
    QCOMPARE(lists, 1 + 4 + 16 + 64 + 256 + 1024 + 4096 + 16384);
}

// All translations empty: every comparison is equal, and the sort still
// moves the entries around in its own fixed way.
void TestDocument::sortFreshCatalogueByTranslation()
{
    TEntryList fresh;
    MergeEnglishStrings(fresh);
    QCOMPARE(fresh.size(), std::size_t(344));

    const TEntryList expected = reference::Sorted(fresh, CompareByTranslated);
    QVERIFY(expected != fresh);
    // And back by English, as the sort command does, from that order.
    const TEntryList back = reference::Sorted(expected, CompareByEnglish);
    for (const Method &m : kMethods) {
        QVERIFY2(ProductionSorted(fresh, CompareByTranslated, m.method) == expected, m.name);
        QVERIFY2(ProductionSorted(expected, CompareByEnglish, m.method) == back, m.name);
    }
}

void TestDocument::sortLargeRandomLists_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("keys");  // how many different texts the keys come from
    QTest::addColumn<int>("stream");  // start of the random stream, for repeatable lists

    QTest::newRow("all equal") << 3000 << 1 << 1;
    QTest::newRow("two keys") << 2500 << 2 << 2;
    QTest::newRow("few keys") << 4000 << 6 << 3;
    QTest::newRow("some keys") << 5000 << 40 << 4;
    QTest::newRow("many keys") << 3000 << 2000 << 5;
    // Long enough for the sort to split the work over threads.
    QTest::newRow("large, few keys") << 300000 << 6 << 6;
    QTest::newRow("large, many keys") << 300000 << 100000 << 7;
}

void TestDocument::sortLargeRandomLists()
{
    QFETCH(int, size);
    QFETCH(int, keys);
    QFETCH(int, stream);

    // Keys of varied case and length, so folding and prefixes take part.
    std::mt19937 random(static_cast<std::mt19937::result_type>(stream));
    std::vector<std::string> pool;
    const std::string letters = "aAbB[_\xE9 ";
    for (int k = 0; k < keys; ++k) {
        std::string key;
        const int length = static_cast<int>(random() % 4);
        for (int i = 0; i < length; ++i)
            key.push_back(letters[random() % letters.size()]);
        pool.push_back(key);
    }
    TEntryList list;
    for (int i = 0; i < size; ++i)
        list.push_back({std::to_string(i), pool[random() % pool.size()]});

    const TEntryList expected = reference::Sorted(list, CompareByTranslated);
    QVERIFY(std::is_sorted(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
        return CompareByTranslated(a, b) < 0;
    }));
    for (const Method &m : kMethods)
        QVERIFY2(ProductionSorted(list, CompareByTranslated, m.method) == expected, m.name);
}

// Lists a little longer than the ranked steps sort by plain scans, of every
// length from there to a few hundred, in random, rising and falling order:
// the tree's searches at the ends of the list and of its levels.
void TestDocument::sortManyMidSizeLists()
{
    std::mt19937 random(11);
    for (int size = 20; size <= 300; ++size) {
        for (int shape = 0; shape < 3; ++shape) {
            const unsigned keys = 1 + random() % static_cast<unsigned>(size);
            TEntryList list;
            for (int i = 0; i < size; ++i) {
                const unsigned key = shape == 0 ? random() % keys : (shape == 1 ? i : size - i) * keys / size;
                list.push_back({std::string(key % 2 ? "k" : "K") + std::to_string(100000 + key), std::to_string(i)});
            }
            const TEntryList expected = reference::Sorted(list, CompareByEnglish);
            for (const Method &m : kMethods)
                if (ProductionSorted(list, CompareByEnglish, m.method) != expected)
                    QFAIL(qPrintable(QStringLiteral("%1: %2 entries, shape %3, %4 keys")
                                         .arg(m.name)
                                         .arg(size)
                                         .arg(shape)
                                         .arg(keys)));
        }
    }
}

// The benchmarks' and the tests' worst-case orders come from the ranks
// worked out in linear time; they must be the ones the adversary reaches.
void TestDocument::killerRanksAreTheAdversarys()
{
    for (std::size_t n = 0; n <= 300; ++n)
        QVERIFY2(bench::KillerRanks(n) == bench::PlayKillerAdversary(n), qPrintable(QString::number(n)));
    for (std::size_t n : {1000u, 4097u})
        QVERIFY2(bench::KillerRanks(n) == bench::PlayKillerAdversary(n), qPrintable(QString::number(n)));
}

void TestDocument::sortHostileLists_data()
{
    QTest::addColumn<TEntryList>("list");

    QTest::newRow("killer order, catalogue texts included") << bench::MakeKillerEntries(3000);
    // Equal keys in the part the adversary settles last: the plain steps are
    // still quadratic, and the order of the equal keys shows whether the
    // ranked steps started from the list as given.
    QTest::newRow("killer order, last quarter of keys equal in four groups")
        << RankedEntries(bench::KillerRanks(4000), 3000, 4000);
    std::vector<std::uint32_t> risingFalling(3001);
    for (std::uint32_t i = 0; i < risingFalling.size(); ++i)
        risingFalling[i] = std::min(i, 3000 - i);
    QTest::newRow("rising then falling, keys in pairs") << RankedEntries(risingFalling, 1200, 1501);
}

// Lists on which the plain steps take more comparisons than Automatic
// allows them: every method still gives their exact order.
void TestDocument::sortHostileLists()
{
    QFETCH(TEntryList, list);
    g_comparisons = 0;
    const TEntryList expected = reference::Sorted(list, CountedByEnglish);
    QVERIFY2(g_comparisons > quicksort::Budget::For(list.size()),
             qPrintable(QStringLiteral("only %1 comparisons").arg(g_comparisons)));
    for (const Method &m : kMethods)
        QVERIFY2(ProductionSorted(list, CompareByEnglish, m.method) == expected, m.name);
}

// A pivot that splits the list into two halves long enough for a thread
// each, and a killer order with equal keys in both halves: both threads run
// out of comparisons, and the sort must start again from the list as given.
void TestDocument::sortHostileHalvesOnTwoThreads()
{
    constexpr std::uint32_t half = quicksort::kParallelPart + 4000;
    const TEntryList part = RankedEntries(bench::KillerRanks(half), half - half / 4, half);
    TEntryList list;
    for (const auto &e : part)
        list.push_back({e.English, std::to_string(list.size())});
    // The first pass's pivot: above every text before it, below every one
    // after it, so the pass moves nothing else.
    list.push_back({"QZ", "pivot"});
    for (const auto &e : part)
        list.push_back({"r" + std::string(e.English), std::to_string(list.size())});

    const TEntryList ranked = ProductionSorted(list, CompareByEnglish, SortMethod::Ranked);
    QCOMPARE(ProductionSorted(list, CompareByEnglish), ranked);
    QCOMPARE(ranked[half].Translated, "pivot");
    QVERIFY(std::is_sorted(ranked.begin(), ranked.end(),
                           [](const auto &a, const auto &b) { return CompareByEnglish(a, b) < 0; }));
}

void TestDocument::merge_data()
{
    QTest::addColumn<QVector<QStringList>>("input");  // {English, translation} pairs
    QTest::addColumn<int>("expectedCount");

    QVector<QStringList> everyText;
    for (auto it = EnglishStringTable.rbegin(); it != EnglishStringTable.rend(); ++it)
        everyText.push_back({QString::fromLatin1(it->data(), static_cast<qsizetype>(it->size())),
                             "T" + QString::number(everyText.size())});

    QTest::newRow("empty list") << QVector<QStringList>{} << 344;
    QTest::newRow("every text already there") << everyText << 344;
    QTest::newRow("differs only in case") << QVector<QStringList>{{"ABOUT", "Info"}, {"due", "fällig"}} << 345;
    QTest::newRow("unknown texts and duplicates")
        << QVector<QStringList>{{"Not in the catalogue", "x"}, {"Add", "one"}, {"Add", "two"}, {"Add", "one"}}
        << 347;
    QTest::newRow("empty English text") << QVector<QStringList>{{"", "nothing"}} << 345;
}

void TestDocument::merge()
{
    QFETCH(QVector<QStringList>, input);
    QFETCH(int, expectedCount);

    TEntryList list;
    for (const QStringList &pair : input)
        list.push_back({pair[0].toLatin1().toStdString(), pair[1].toLatin1().toStdString()});
    const TEntryList before = list;

    MergeEnglishStrings(list);
    QCOMPARE(list.size(), std::size_t(expectedCount));
    QCOMPARE(list, ReferenceMerged(before));

    // Every entry given survives, and every catalogue text is there exactly.
    for (const auto &e : before)
        QVERIFY(std::find(list.begin(), list.end(), e) != list.end());
    for (std::string_view text : EnglishStringTable)
        QVERIFY(HasEnglish(list, text));
    for (std::size_t i = 1; i < list.size(); ++i)
        QVERIFY(CompareByEnglish(list[i - 1], list[i]) <= 0);
}

QTEST_APPLESS_MAIN(TestDocument)
#include "tst_document.moc"
