// The built-in English texts: complete, exact, and in the table's order.

#include "EnglishStrings.h"

#include <QtTest>

#include <set>
#include <string>

using namespace halvorn;

// Pins the contents of EnglishStringTable to fixed positions. Two tests walk the whole table, one
// for its length, empty entries and duplicates, the other for the entries that contain special
// characters. The third compares single entries with expected texts, one data row at a time, with
// Qt Test running texts_data before texts. The tests only read the table and share no other state,
// so none depends on another having run.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void shape();
    void quotedAndPlaceholderTexts();
    void texts_data();
    void texts();
};

void TestCatalogue::shape()
{
    // Positions count from 0, so 344 texts end at 343, the highest index used in the rows of
    // texts_data.
    QCOMPARE(EnglishStringTable.size(), std::size_t(344));
    std::set<std::string_view> distinct;
    for (std::size_t i = 0; i < EnglishStringTable.size(); ++i) {
        QVERIFY2(!EnglishStringTable[i].empty(), qPrintable(QString("text %1 is empty").arg(i)));
        // insert reports false for a text already in the set, so the message gives the index of
        // the repeat, not of the first occurrence.
        QVERIFY2(distinct.insert(EnglishStringTable[i]).second,
                 qPrintable(QString("text %1 occurs twice").arg(i)));
    }
    // The two pairs that differ only in case are separate texts.
    for (std::string_view text : {"due", "Due", "from", "From"})
        QVERIFY2(distinct.count(text) == 1, text.data());
}

// Only these texts carry quotation marks or placeholders; a table that lost
// an escaped quote or a brace shows up here.
void TestCatalogue::quotedAndPlaceholderTexts()
{
    std::vector<std::size_t> quoted, placeholders;
    for (std::size_t i = 0; i < EnglishStringTable.size(); ++i) {
        if (EnglishStringTable[i].find('"') != std::string_view::npos)
            quoted.push_back(i);
        if (EnglishStringTable[i].find('{') != std::string_view::npos)
            placeholders.push_back(i);
    }
    // Whole lists are compared, so an additional match fails just as a lost one does. Text 205 is
    // in both lists because its {0} stands between quotation marks.
    QCOMPARE(quoted, (std::vector<std::size_t>{0, 185, 189, 205}));
    QCOMPARE(placeholders, (std::vector<std::size_t>{101, 205, 220, 221}));
}

void TestCatalogue::texts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("0") << 0 << QByteArray("\"Vexadrill\"");
    QTest::newRow("1") << 1 << QByteArray("[none]");
    QTest::newRow("2") << 2 << QByteArray("[Unknown]");
    QTest::newRow("13") << 13 << QByteArray("A user by that name already exists.");
    QTest::newRow("16") << 16 << QByteArray("Actions");
    // "About" follows "Actions", so a table put into alphabetical order fails here.
    QTest::newRow("17 out of order") << 17 << QByteArray("About");
    QTest::newRow("101") << 101 << QByteArray("File not found: [{0}.DVD]");
    QTest::newRow("185") << 185 << QByteArray("Play \"Vexadrill\"");
    QTest::newRow("189") << 189
        << QByteArray("Please synchronize with Halvorn, selecting \"Recent and Upcoming Releases\".");
    QTest::newRow("205") << 205 << QByteArray("Remove \"{0}\" from your collection?");
    QTest::newRow("220") << 220 << QByteArray("Set {0} DVDs watched by {1}?");
    QTest::newRow("221") << 221 << QByteArray("Set {0} watched by {1}?");
    // These rows mark both edges of each group: languages 272 to 306, audio kinds 307 to 312,
    // countries 313 to 343. A text added or dropped in one group shifts every later group and
    // shows up at its edges.
    QTest::newRow("271 last label") << 271 << QByteArray("Your Score");
    QTest::newRow("272 first language") << 272 << QByteArray("Afrikaans");
    QTest::newRow("306 last language") << 306 << QByteArray("Zulu");
    QTest::newRow("307 first audio kind") << 307 << QByteArray("Commentary");
    QTest::newRow("312 last audio kind") << 312 << QByteArray("Music Only");
    QTest::newRow("313 first country") << 313 << QByteArray("Australia");
    QTest::newRow("317") << 317 << QByteArray("Canada (Quebec)");
    QTest::newRow("343 last") << 343 << QByteArray("United States");
}

void TestCatalogue::texts()
{
    QFETCH(int, index);
    QFETCH(QByteArray, text);
    const std::string_view actual = EnglishStringTable[static_cast<std::size_t>(index)];
    QCOMPARE(QByteArray(actual.data(), static_cast<qsizetype>(actual.size())), text);
}

QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
