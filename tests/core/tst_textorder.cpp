// The text comparison and the sorts on long texts: CompareText works eight
// bytes at a time and the sorts by English and by translation compare keys
// made of a text's first 24 bytes, so both must agree with the plain
// byte-by-byte rule at and around those widths.

#include "ReferenceSort.h"
#include "TranslationDocument.h"

#include <QtTest>

#include <random>

using namespace halvorn;

namespace {

// The comparison rule spelled out one byte at a time.
int PlainCompare(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca - cb;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

QByteArray Show(std::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size())).toHex(' ');
}

// Texts that begin alike for a long stretch and differ late, in case only,
// or by a byte next to the folded range.
std::string AlikeText(std::mt19937 &random, std::size_t length)
{
    static const std::string bytes = std::string("aAzZ`{@[\xE1\xC1 ", 11) + std::string(1, '\0');
    std::string text(length, 'q');
    const std::size_t changes = random() % 3;
    for (std::size_t i = 0; i < changes && length > 0; ++i)
        text[length - 1 - random() % std::min<std::size_t>(length, 6)] = bytes[random() % bytes.size()];
    if (random() % 2 && length > 0)
        text[random() % length] = 'Q';  // the same letter in the other case
    return text;
}

}  // namespace

class TestTextOrder : public QObject {
    Q_OBJECT

private slots:
    void everyBytePairAtEveryPosition();
    void randomTexts();
    void sortLongTexts_data();
    void sortLongTexts();
};

// Each pair of byte values in each of the first 25 positions of texts that
// are otherwise alike, also where the text ends right after the pair.
void TestTextOrder::everyBytePairAtEveryPosition()
{
    for (std::size_t length : {9u, 17u, 25u, 28u}) {
        for (std::size_t at = 0; at < std::min<std::size_t>(length, 25); ++at) {
            std::string a(length, 'm');
            std::string b(length, 'm');
            for (int x = 0; x < 256; ++x) {
                for (int y = 0; y < 256; ++y) {
                    a[at] = static_cast<char>(x);
                    b[at] = static_cast<char>(y);
                    const int got = CompareText(a, b);
                    const int expected = PlainCompare(a, b);
                    if (got != expected)
                        QFAIL(qPrintable(QStringLiteral("%1 against %2: %3, expected %4")
                                             .arg(Show(a), Show(b))
                                             .arg(got)
                                             .arg(expected)));
                }
            }
        }
    }
}

void TestTextOrder::randomTexts()
{
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const std::string a = AlikeText(random, random() % 40);
        const std::string b = random() % 4 ? AlikeText(random, random() % 40) : a.substr(0, random() % (a.size() + 1));
        QCOMPARE(CompareText(a, b), PlainCompare(a, b));
        QCOMPARE(CompareText(b, a), PlainCompare(b, a));
    }
}

void TestTextOrder::sortLongTexts_data()
{
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");

    QTest::newRow("around 8 bytes") << 6 << 10;
    QTest::newRow("around 16 bytes") << 14 << 18;
    QTest::newRow("around 24 bytes") << 22 << 26;
    QTest::newRow("beyond 24 bytes") << 25 << 60;
    QTest::newRow("mixed") << 0 << 33;
}

// Many texts alike up to and past the key's 24 bytes, with equal keys among
// them, sorted by English and by translation, by partitioning and by the
// ranked steps: the exact order of the document's quicksort.
void TestTextOrder::sortLongTexts()
{
    QFETCH(int, shortest);
    QFETCH(int, longest);
    std::mt19937 random(static_cast<std::mt19937::result_type>(shortest * 100 + longest));
    auto length = [&] { return static_cast<std::size_t>(shortest + int(random() % unsigned(longest - shortest + 1))); };

    TEntryList list;
    for (int i = 0; i < 3000; ++i)
        list.push_back({AlikeText(random, length()), AlikeText(random, length())});

    for (TEntryCompare compare : {CompareByEnglish, CompareByTranslated}) {
        const TEntryList expected = reference::Sorted(list, compare);
        for (SortMethod method : {SortMethod::Partition, SortMethod::Ranked}) {
            TEntryList actual = list;
            SortEntries(actual, compare, method);
            QVERIFY2(actual == expected, method == SortMethod::Ranked ? "ranked steps" : "partitioning");
        }
    }
}

QTEST_APPLESS_MAIN(TestTextOrder)
#include "tst_textorder.moc"
