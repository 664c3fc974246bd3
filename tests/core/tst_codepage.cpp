// The single-byte code pages: every byte has a character and comes back
// unchanged, and a character without a byte is refused.

#include "CodePage.h"

#include <QtTest>

#include <set>

using namespace halvorn;

namespace {

// Loads code pages by name and checks conversion between single bytes and Unicode in both
// directions, for single characters and for whole texts. The other tests cover the choice of a
// code page from a locale name and the report on a character that cannot be encoded. Each test
// takes its rows from the function of the same name ending in _data, which Qt Test runs first.
// This helper turns converted strings into byte arrays, so that failures print readably and 0
// bytes count.
QByteArray Bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void everyByteRoundTrips_data();
    void everyByteRoundTrips();
    void nameForLocale_data();
    void nameForLocale();
    void convertText_data();
    void convertText();
    void refusesCharacterWithoutByte_data();
    void refusesCharacterWithoutByte();
};

void TestCodePage::everyByteRoundTrips_data()
{
    // One known character per code page, so that a table that is merely
    // one-to-one (say, Latin-1 for everything) does not pass.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("byte");
    QTest::addColumn<uint>("codePoint");

    QTest::newRow("CP1250") << "CP1250" << 0xA3 << 0x0141u;      // Ł
    QTest::newRow("CP1251") << "CP1251" << 0xC0 << 0x0410u;      // А
    QTest::newRow("CP1252") << "CP1252" << 0x80 << 0x20ACu;      // €
    QTest::newRow("CP1253") << "CP1253" << 0xC1 << 0x0391u;      // Α
    QTest::newRow("CP1254") << "CP1254" << 0xD0 << 0x011Eu;      // Ğ
    QTest::newRow("CP1255") << "CP1255" << 0xE0 << 0x05D0u;      // א
    QTest::newRow("CP1256") << "CP1256" << 0xC7 << 0x0627u;      // ا
    QTest::newRow("CP1257") << "CP1257" << 0xC0 << 0x0104u;      // Ą
    QTest::newRow("CP1258") << "CP1258" << 0xD0 << 0x0110u;      // Đ
    QTest::newRow("CP874") << "CP874" << 0xA1 << 0x0E01u;        // ก
    // CP1252 assigns no character to 0x81. The byte is expected to become U+0081, the code point
    // of the same value, so that it stays distinct and can be converted back.
    QTest::newRow("CP1252 undefined byte") << "CP1252" << 0x81 << 0x81u;
    // U+0300 combines with the letter before it, which makes this page sensitive to any composing
    // of characters during conversion.
    QTest::newRow("CP1258 accent byte alone") << "CP1258" << 0xCC << 0x0300u;  // combining grave
}

void TestCodePage::everyByteRoundTrips()
{
    QFETCH(QString, name);
    QFETCH(int, byte);
    QFETCH(uint, codePoint);

    const auto cp = CodePage::Load(name.toStdString());
    // Load returns an optional, and a failed check leaves the test function, so the dereferences
    // below are reached only with a loaded page.
    QVERIFY2(cp.has_value(), qPrintable(name));
    QCOMPARE(uint(cp->toUnicode(static_cast<std::uint8_t>(byte))), codePoint);

    // Collects the characters met so far. If two bytes gave the same character, the way back could
    // return only one of them.
    std::set<char32_t> seen;
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const char32_t c = cp->toUnicode(static_cast<std::uint8_t>(b));
        QVERIFY2(seen.insert(c).second, qPrintable(QString("byte %1 shares its character").arg(b)));
        // Comparing with a filled optional checks in one step that a byte was found and that it is
        // the right one.
        QCOMPARE(cp->fromUnicode(c), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b)));
        all.push_back(static_cast<char>(b));
    }
    // Whole texts too: a letter followed by an accent byte stays two bytes.
    const std::string utf8 = cp->toUtf8(all);
    // toUcs4 counts code points, not UTF-8 bytes or UTF-16 units. 256 bytes must give 256 code
    // points, and a letter merged with its accent would make the count smaller.
    QCOMPARE(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4().size(), qsizetype(256));
    const auto back = cp->fromUtf8(utf8);
    QVERIFY(back.has_value());
    QCOMPARE(Bytes(*back), Bytes(all));
}

void TestCodePage::nameForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("codePage");

    QTest::newRow("Polish") << "pl_PL.UTF-8" << "CP1250";
    QTest::newRow("Czech") << "cs_CZ" << "CP1250";
    QTest::newRow("Russian") << "ru_RU.UTF-8" << "CP1251";
    QTest::newRow("Ukrainian") << "uk_UA.UTF-8" << "CP1251";
    // The language and country match the Cyrillic row below; only the @latin modifier leads to
    // CP1250 instead of CP1251.
    QTest::newRow("Serbian Latin") << "sr_RS@latin" << "CP1250";
    QTest::newRow("Serbian Cyrillic") << "sr_RS.UTF-8" << "CP1251";
    QTest::newRow("Greek") << "el_GR" << "CP1253";
    QTest::newRow("Turkish") << "tr_TR" << "CP1254";
    QTest::newRow("Hebrew") << "he_IL" << "CP1255";
    QTest::newRow("Arabic") << "ar_EG" << "CP1256";
    QTest::newRow("Lithuanian") << "lt_LT" << "CP1257";
    QTest::newRow("Vietnamese") << "vi_VN" << "CP1258";
    QTest::newRow("Thai") << "th_TH" << "CP874";
    QTest::newRow("German") << "de_DE" << "CP1252";
    // A bare language without country or encoding has to be enough.
    QTest::newRow("language only") << "ru" << "CP1251";
    // From here on the names carry no language, and CP1252 is the expected fallback, even for an
    // empty name.
    QTest::newRow("C") << "C" << "CP1252";
    QTest::newRow("C.UTF-8") << "C.UTF-8" << "CP1252";
    QTest::newRow("POSIX") << "POSIX" << "CP1252";
    QTest::newRow("empty") << "" << "CP1252";
}

void TestCodePage::nameForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, codePage);
    QCOMPARE(QString::fromStdString(CodePage::NameForLocale(locale.toStdString())), codePage);
}

void TestCodePage::convertText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Six characters take ten bytes in UTF-8, since four of them need two each, but one byte each
    // in the code page.
    QTest::newRow("Polish") << "CP1250" << QString::fromUtf8("zażółć") << QByteArray::fromHex("7A 61 BF F3 B3 E6");
    QTest::newRow("Russian") << "CP1251" << QString::fromUtf8("привет") << QByteArray::fromHex("EF F0 E8 E2 E5 F2");
    QTest::newRow("euro in CP1252") << "CP1252" << QString::fromUtf8("5 €") << QByteArray::fromHex("35 20 80");
    // A string of one character whose value is 0, not an empty string. It passes only if lengths
    // are carried along instead of stopping at the 0 byte.
    QTest::newRow("0 byte") << "CP1252" << QString(QChar(0)) << QByteArray(1, '\0');
}

void TestCodePage::convertText()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const auto cp = CodePage::Load(name.toStdString());
    QVERIFY(cp.has_value());
    const QByteArray utf8 = text.toUtf8();
    const auto encoded = cp->fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    QVERIFY(encoded.has_value());
    QCOMPARE(Bytes(*encoded), bytes);
    // The way back starts from the encoded result and must reproduce the UTF-8 input byte for
    // byte.
    QCOMPARE(Bytes(cp->toUtf8(*encoded)), utf8);
}

void TestCodePage::refusesCharacterWithoutByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<uint>("bad");
    QTest::addColumn<int>("badIndex");  // in characters

    QTest::newRow("Cyrillic in CP1252") << "CP1252" << QByteArray("ab\xD0\xB6") << 0x0436u << 2;
    // Tells characters from bytes: the first two characters take 2 and 3 bytes and both exist in
    // CP1251, so the refused one is character 2 but starts at byte 5.
    QTest::newRow("accent after Cyrillic and euro") << "CP1251" << QByteArray("\xD0\xB6\xE2\x82\xAC\xC3\xA9") << 0x00E9u << 2;
    QTest::newRow("Polish in CP1251") << "CP1251" << QByteArray("\xC5\xBC") << 0x017Cu << 0;
    // A byte that is not valid UTF-8 is reported as the replacement character U+FFFD, at the
    // position where it stood.
    QTest::newRow("malformed UTF-8") << "CP1252" << QByteArray("a\xFF") << 0xFFFDu << 1;
    // Four bytes form one character above U+FFFF, which must be reported whole, not as a surrogate
    // half.
    QTest::newRow("outside the BMP") << "CP1252" << QByteArray("\xF0\x9F\x98\x80") << 0x1F600u << 0;
}

void TestCodePage::refusesCharacterWithoutByte()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, utf8);
    QFETCH(uint, bad);
    QFETCH(int, badIndex);

    const auto cp = CodePage::Load(name.toStdString());
    QVERIFY(cp.has_value());
    char32_t badChar = 0;
    // 99 is no row's expected index. Starting from 0 would let the rows that expect index 0 pass
    // even if the position were never written.
    std::size_t badAt = 99;
    const auto encoded = cp->fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                      &badChar, &badAt);
    QVERIFY(!encoded.has_value());
    QCOMPARE(uint(badChar), bad);
    QCOMPARE(badAt, std::size_t(badIndex));
    // canEncode has to agree with the refusal, including for the U+FFFD that stands in for
    // malformed input.
    QVERIFY(!cp->canEncode(badChar));
}

QTEST_APPLESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
