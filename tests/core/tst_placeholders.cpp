// The placeholder rule: the one-pass check against the rule read literally,
// a search for "{0}", "{1}", ... in turn.

#include "Placeholders.h"

#include <QRandomGenerator>
#include <QtTest>

#include <string>

using namespace halvorn;

namespace {

// The rule as written: for n = 0, 1, 2, ... stop at the first "{n}" the
// English text lacks; fail at the first the translation lacks.
std::optional<long long> LiteralMissing(std::string_view english, std::string_view translated)
{
    // Ends because the English text is finite and n goes up only while both texts hold "{n}". For
    // "{0} and {2}" it stops at n = 1, so {2} is never asked for.
    for (long long n = 0;; ++n) {
        const std::string p = "{" + std::to_string(n) + "}";
        // The English text has to be asked first: a number missing from both ends the search as a
        // pass, not as a failure.
        if (english.find(p) == std::string_view::npos)
            return std::nullopt;
        if (translated.find(p) == std::string_view::npos)
            return n;
    }
}

// An empty translation passes here although LiteralMissing still names {0} for it, so the two
// answers are checked separately throughout.
bool LiteralMatch(std::string_view english, std::string_view translated)
{
    return translated.empty() || !LiteralMissing(english, translated);
}

}  // namespace

class TestPlaceholders : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void sameAsLiteralRule();
};

void TestPlaceholders::rule_data()
{
    QTest::addColumn<QByteArray>("english");
    QTest::addColumn<QByteArray>("translated");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<int>("missing");  // -1: none

    // The texts are taken as C strings, so a row can't hold a 0 byte.
    auto row = [](const char *name, const char *english, const char *translated, bool passes, int missing) {
        QTest::newRow(name) << QByteArray(english) << QByteArray(translated) << passes << missing;
    };
    row("both empty", "", "", true, -1);
    // The one row that passes and still has a missing number.
    row("empty translation passes", "Set {0} watched by {1}?", "", true, 0);
    row("no placeholders", "About", "Info", true, -1);
    row("other order", "Set {0} watched by {1}?", "{1} hat {0} gesehen?", true, -1);
    row("second dropped", "Set {0} watched by {1}?", "{0} gesehen?", false, 1);
    row("first dropped", "Set {0} watched by {1}?", "{1} gesehen?", false, 0);
    row("gap: only {0} required", "{0} and {2}", "{0} und", true, -1);
    row("gap: {2} alone requires nothing", "{2} and {3}", "nichts", true, -1);
    row("repeats in English", "{0}{0}{1}{0}", "{1}{0}", true, -1);
    row("extra in translation", "{0}", "{0} {1} {7}", true, -1);
    row("leading zero is another number", "{01}", "x", true, -1);
    // Placeholders are compared as written, not by value: "{00}" does not contain "{0}".
    row("leading zero does not stand for {0}", "{0}", "{00}", false, 0);
    row("{01} in English is not {0}", "{01} {0}", "{0}", true, -1);
    row("braces around", "{{0}}", "{0}", true, -1);
    row("braces around in translation", "{0}", "{{0}}", true, -1);
    row("open brace only", "{0", "x", true, -1);
    row("open brace in translation", "{0}", "{0", false, 0);
    row("sign is not a digit", "{+0}", "x", true, -1);
    row("space inside", "{ 0}", "x", true, -1);
    row("beyond 32 bits", "{0}{4294967296}", "{0}", true, -1);
    // The number is 2^64 + 1, which would wrap to 1 in 64 bits. {1} would then seem required and
    // the row would fail; in the next row the same number in the translation would wrongly stand
    // for {1}.
    row("beyond 64 bits", "{0}{18446744073709551617}", "{0}", true, -1);
    row("translation with a huge number", "{0}{1}", "{0}{18446744073709551617}", false, 1);
    // "{1" is broken off by another brace, which itself opens a real {0}. A scan has to start
    // again at that inner brace, not after it.
    row("nested digits", "{1{0}}", "{1}", false, 0);
    row("ten in a row", "{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}", "{10}{9}{8}{7}{6}{5}{4}{3}{2}{1}{0}", true, -1);
    // {1} comes twice, so both texts have eleven placeholders; counting them would not notice that
    // {10} is gone.
    row("ten in a row, {10} dropped", "{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}", "{9}{8}{7}{6}{5}{4}{3}{2}{1}{0}{1}", false, 10);
    row("{1} of {10} is not {1}", "{0}{1}", "{0}{10}", false, 1);
    row("end of text", "{0}", "{", false, 0);
}

void TestPlaceholders::rule()
{
    QFETCH(QByteArray, english);
    QFETCH(QByteArray, translated);
    QFETCH(bool, passes);
    QFETCH(int, missing);
    // Views into the two QByteArrays, which must outlive them; the length is passed, so no
    // terminator is relied on.
    const std::string_view e(english.constData(), static_cast<std::size_t>(english.size()));
    const std::string_view t(translated.constData(), static_cast<std::size_t>(translated.size()));
    // The table itself follows the rule as written.
    QCOMPARE(LiteralMatch(e, t), passes);
    QCOMPARE(ParametersMatch(e, t), passes);
    const auto got = MissingPlaceholder(e, t);
    // -1 stands for no missing number, as in the table.
    QCOMPARE(got ? static_cast<int>(*got) : -1, missing);
}

// Random texts made of the bytes that matter: braces, digits, a letter.
// Most hold several placeholders, some near misses, numbers with leading
// zeros and runs of up to a dozen consecutive numbers.
void TestPlaceholders::sameAsLiteralRule()
{
    // A fixed seed, so a failure comes back with the same texts on the next run.
    QRandomGenerator random(20261215);
    // Adds whole pieces until the length is reached, so a text can run a few bytes over; length 0
    // gives an empty one. The four kinds are {0} to {11}, a single byte, {00} to {02}, and {0} to
    // {3} with the closing brace left off about half the time.
    auto text = [&random](int length) {
        static constexpr char kPieces[] = "{}0123a";
        std::string s;
        while (static_cast<int>(s.size()) < length) {
            const int kind = random.bounded(4);
            if (kind == 0)
                s += "{" + std::to_string(random.bounded(12)) + "}";
            else if (kind == 1)
                s += kPieces[random.bounded(7)];
            else if (kind == 2)
                s += "{0" + std::to_string(random.bounded(3)) + "}";
            else
                s += "{" + std::to_string(random.bounded(4)) + (random.bounded(2) ? "}" : "");
        }
        return s;
    };
    int passed = 0, failed = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string english = text(random.bounded(40));
        std::string translated = text(random.bounded(40));
        // Drops a random part of the English start and adds up to five bytes of the other text,
        // which can cut a placeholder in two. The + 1 lets the whole text be dropped and keeps the
        // bound above 0 when the English is empty.
        if (i % 3 == 0)  // a translation that keeps most of the English
            translated = english.substr(random.bounded(static_cast<int>(english.size()) + 1)) + translated.substr(0, 5);
        const bool literal = LiteralMatch(english, translated);
        QVERIFY2(ParametersMatch(english, translated) == literal, (english + " / " + translated).c_str());
        const auto expected = LiteralMissing(english, translated);
        const auto got = MissingPlaceholder(english, translated);
        // Compared even where the translation is empty and passes, so the number must agree there
        // too.
        QVERIFY2(got.has_value() == expected.has_value() && (!got || static_cast<long long>(*got) == *expected),
                 (english + " / " + translated).c_str());
        // The conditional yields the variable itself, so the chosen counter is the one that goes
        // up.
        ++(literal ? passed : failed);
    }
    // Both answers must be common, or the comparison shows little.
    QVERIFY2(passed > 20000 && failed > 20000, qPrintable(QString("%1 passed, %2 failed").arg(passed).arg(failed)));
}

QTEST_APPLESS_MAIN(TestPlaceholders)
#include "tst_placeholders.moc"
