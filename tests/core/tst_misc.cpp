// Integers and packed strings: the encodings every translation file is made
// of; and the keyed hash of the tables of texts read from files.

#include "TextHash.h"
#include "misc.h"

#include "Bytes.h"

#include <QtTest>

#include <climits>
#include <string>
#include <unordered_set>

using namespace halvorn;

// Checks integer powers, four-byte integers, length-prefixed strings and the keyed hash against
// fixed expected values. Qt Test runs a slot ending in _data first and then the slot of the same
// name once for each row it added, so the column names and types in the two must agree. The write
// functions append to a std::string, and a ByteReader over such bytes takes the values back while
// keeping its position and its first error. A failed read returns 0 or an empty text, which good
// input can give too, so the tests ask ok() as well as comparing the value.
class TestMisc : public QObject {
    Q_OBJECT

private slots:
    void intPow_data();
    void intPow();
    void int32_data();
    void int32();
    void packedLength_data();
    void packedLength();
    void readPackedLengthOnly_data();
    void readPackedLengthOnly();
    void readerFailure_data();
    void readerFailure();
    void sipHashReference_data();
    void sipHashReference();
    void keyedTableTellsTextsApart();
};

void TestMisc::intPow_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("expected");

    QTest::newRow("exponent 0") << 128 << 0 << 1;
    QTest::newRow("0^0") << 0 << 0 << 1;
    QTest::newRow("128^1") << 128 << 1 << 128;
    QTest::newRow("128^2") << 128 << 2 << 16384;
    QTest::newRow("128^4") << 128 << 4 << 268435456;
    QTest::newRow("negative base") << -3 << 3 << -27;
    // 2^31 is 2147483648, one more than an int holds, and 128^5 is 2^35, whose low 32 bits are all
    // 0. Signed overflow is undefined in C++, so a plain int product could not be relied on for
    // these two rows.
    QTest::newRow("2^31 wraps") << 2 << 31 << INT_MIN;
    QTest::newRow("128^5 wraps to 0") << 128 << 5 << 0;
}

void TestMisc::intPow()
{
    QFETCH(int, base);
    QFETCH(int, exponent);
    QFETCH(int, expected);
    QCOMPARE(IntPow(base, exponent), expected);
}

void TestMisc::int32_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("1") << 1 << QByteArray::fromHex("01 00 00 00");
    // 344 is 1 * 256 + 88, and 88 is 0x58: the lowest byte comes first.
    QTest::newRow("344") << 344 << QByteArray::fromHex("58 01 00 00");
    QTest::newRow("byte order") << 0x12345678 << QByteArray::fromHex("78 56 34 12");
    QTest::newRow("-1") << -1 << QByteArray::fromHex("FF FF FF FF");
    QTest::newRow("-2") << -2 << QByteArray::fromHex("FE FF FF FF");
    QTest::newRow("min") << INT_MIN << QByteArray::fromHex("00 00 00 80");
    QTest::newRow("max") << INT_MAX << QByteArray::fromHex("FF FF FF 7F");
}

// Writes the value, compares the exact bytes, then reads the expected bytes rather than the
// written ones, so an error made alike in both directions can't cancel out.
void TestMisc::int32()
{
    QFETCH(int, value);
    QFETCH(QByteArray, bytes);

    std::string out;
    WriteInt32(out, value);
    QCOMPARE(Bytes(out), bytes);

    ByteReader in(View(bytes));
    QCOMPARE(in.ReadInt32({"the number"}), value);
    QVERIFY2(in.ok(), in.error().c_str());
    // The read must use up exactly four bytes; one that took fewer would put whatever follows the
    // integer in a file out of step.
    QVERIFY(in.atEnd());
}

// A length is stored seven bits to a byte, lowest group first, with the high bit set on all bytes
// but the last. 200 is 1 * 128 + 72, so it becomes 0x48 with the high bit, C8, and then 01. The
// rows stand on both sides of the steps from one byte to two (127, 128) and from two to three
// (16383, 16384).
void TestMisc::packedLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("prefix");

    QTest::newRow("0") << 0 << QByteArray::fromHex("00");
    QTest::newRow("5") << 5 << QByteArray::fromHex("05");
    QTest::newRow("127") << 127 << QByteArray::fromHex("7F");
    QTest::newRow("128") << 128 << QByteArray::fromHex("80 01");
    QTest::newRow("200") << 200 << QByteArray::fromHex("C8 01");
    QTest::newRow("16383") << 16383 << QByteArray::fromHex("FF 7F");
    QTest::newRow("16384") << 16384 << QByteArray::fromHex("80 80 01");
    QTest::newRow("2097152") << 2097152 << QByteArray::fromHex("80 80 80 01");
}

// Writing puts the prefix and then the text; reading takes both back and
// stops right after the text.
void TestMisc::packedLength()
{
    QFETCH(int, length);
    QFETCH(QByteArray, prefix);

    // Steps of 7 go through all 256 byte values before repeating. The first 0 byte comes at i =
    // 73, where 73 * 7 + 1 is 512, so the rows from 127 up contain one and would show a text cut
    // at a terminator.
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char>(i * 7 + 1));  // 0 and bytes >= 128 included

    // The marker shows that writing appends to what is there; the offsets below start at 1 because
    // of it.
    std::string out = "x";
    WritePackedString(out, text);
    QCOMPARE(Bytes(out.substr(1, static_cast<std::size_t>(prefix.size()))), prefix);
    QCOMPARE(out.size(), 1 + static_cast<std::size_t>(prefix.size()) + text.size());
    QVERIFY(out.substr(1 + static_cast<std::size_t>(prefix.size())) == text);

    // Bytes after the text show where reading stopped: the four of "tail" must be all that
    // remains.
    out += "tail";
    ByteReader in(out);
    QCOMPARE(in.ReadByte({"the marker"}), std::uint8_t('x'));
    QVERIFY(in.ReadPackedString({"the text"}) == text);
    QVERIFY2(in.ok(), in.error().c_str());
    QCOMPARE(in.remaining(), std::size_t(4));
}

void TestMisc::readPackedLengthOnly_data()
{
    // Lengths too large to write out in a test: the reader decodes the prefix
    // and then finds that the text is missing, naming the length it read.
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QString>("length");

    QTest::newRow("268435456") << QByteArray::fromHex("80 80 80 80 01") << "268435456";
    // Four FF bytes give 28 one bits, 268435455, and 07 adds 7 * 268435456, which makes
    // 2147483647, the largest length the reader accepts.
    QTest::newRow("2147483647") << QByteArray::fromHex("FF FF FF FF 07") << "2147483647";
}

void TestMisc::readPackedLengthOnly()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QString, length);

    // Three bytes follow the prefix, and the message must count those, not the whole input with
    // its prefix.
    const QByteArray bytes = prefix + "abc";
    ByteReader in(View(bytes));
    QVERIFY(in.ReadPackedString({"the text"}).empty());
    QVERIFY(!in.ok());
    const QString error = QString::fromStdString(in.error());
    QVERIFY2(error.contains("needs " + length + " bytes, but the file has only 3 bytes left"), qPrintable(error));
}

// The byte named in a message is where the failing integer or length begins, not where the input
// ran out. In the truncated 4-byte prefix the input ends at byte 5, but the length began at byte
// 2, after two empty strings.
void TestMisc::readerFailure_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("emptyStringsFirst");  // good "00" strings read before the failing read
    QTest::addColumn<bool>("int32");             // the failing read: an integer or a packed string
    QTest::addColumn<QStringList>("fragments");

    using L = QStringList;
    QTest::newRow("int32 from nothing") << QByteArray() << 0 << true << L{"ends inside the count", "byte 0", "0 bytes left"};
    QTest::newRow("int32 from 3 bytes") << QByteArray::fromHex("01 02 03") << 0 << true << L{"byte 0", "3 bytes left"};
    QTest::newRow("int32 after a string") << QByteArray::fromHex("00 01 02") << 1 << true << L{"byte 1", "2 bytes left"};
    QTest::newRow("no length byte") << QByteArray() << 0 << false << L{"ends inside the length of the text", "byte 0"};
    QTest::newRow("truncated prefix") << QByteArray::fromHex("80") << 0 << false << L{"ends inside the length", "byte 0"};
    QTest::newRow("truncated 4-byte prefix") << QByteArray::fromHex("00 00 FF FF FF") << 2 << false << L{"ends inside the length", "byte 2"};
    QTest::newRow("6-byte prefix") << QByteArray::fromHex("80 80 80 80 80 01 41") << 0 << false << L{"longer than 5 bytes", "byte 0"};
    // The groups here add up to 0, a fine length, yet the prefix is refused because its fifth byte
    // still announces another.
    QTest::newRow("6-byte prefix of zeros") << QByteArray::fromHex("00 80 80 80 80 80 00") << 1 << false << L{"longer than 5 bytes", "byte 1"};
    QTest::newRow("FF FF FF FF 0F") << QByteArray::fromHex("FF FF FF FF 0F") << 0 << false << L{"is 4294967295", "above the largest possible, 2147483647"};
    // 127 * 268435456 + 268435455 is 34359738367, or 2^35 - 1. The message can name it only if the
    // length is summed in more than 32 bits.
    QTest::newRow("largest 5-byte prefix") << QByteArray::fromHex("FF FF FF FF 7F") << 0 << false << L{"is 34359738367", "above the largest"};
    // One above the limit: 8 * 268435456 is 2^31, which would turn negative in an int.
    QTest::newRow("2147483648") << QByteArray::fromHex("80 80 80 80 08") << 0 << false << L{"is 2147483648", "above the largest"};
    QTest::newRow("length past the end") << QByteArray::fromHex("05 41 42") << 0 << false << L{"byte 0", "needs 5 bytes, but the file has only 2 bytes left"};
    QTest::newRow("length past the end, later") << QByteArray::fromHex("00 00 00 02 41") << 3 << false << L{"byte 3", "needs 2 bytes, but the file has only 1 byte left"};
}

void TestMisc::readerFailure()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, emptyStringsFirst);
    QFETCH(bool, int32);
    QFETCH(QStringList, fragments);

    ByteReader in(View(bytes));
    // These reads move the start of the failing one, so the rows can tell a true offset from a
    // constant 0. They must succeed, or the failure looked for below would be an earlier one.
    for (int i = 0; i < emptyStringsFirst; ++i)
        QVERIFY(in.ReadPackedString({"a leading text"}).empty());
    QVERIFY2(in.ok(), in.error().c_str());

    if (int32)
        QCOMPARE(in.ReadInt32({"the count"}), 0);
    else
        QVERIFY(in.ReadPackedString({"the text"}).empty());
    QVERIFY(!in.ok());
    // A copy, to compare with the reader's message after three more reads have been tried on it.
    const std::string first = in.error();
    for (const QString &fragment : fragments)
        QVERIFY2(QString::fromStdString(first).contains(fragment),
                 qPrintable(QString::fromStdString(first) + " lacks: " + fragment));

    // The first failure sticks: later reads give nothing and keep its message.
    QCOMPARE(in.ReadByte({"the next byte"}), std::uint8_t(0));
    QCOMPARE(in.ReadInt32({"the next number"}), 0);
    QVERIFY(in.ReadPackedString({"the next text"}).empty());
    QCOMPARE(in.error(), first);
}

void TestMisc::sipHashReference_data()
{
    // Key 00 01 .. 0f, message 00 01 .. (n - 1): the reference outputs of
    // SipHash-2-4 that its authors publish, for every way the last block
    // is filled (0 to 7 bytes left, one and two whole blocks).
    QTest::addColumn<int>("length");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("0") << 0 << Q_UINT64_C(0x726fdb47dd0e0e31);
    QTest::newRow("1") << 1 << Q_UINT64_C(0x74f839c593dc67fd);
    QTest::newRow("3") << 3 << Q_UINT64_C(0x85676696d7fb7e2d);
    QTest::newRow("7") << 7 << Q_UINT64_C(0xab0200f58b01d137);
    QTest::newRow("8") << 8 << Q_UINT64_C(0x93f5f5799a932462);
    QTest::newRow("15") << 15 << Q_UINT64_C(0xa129ca6149be45e5);
}

void TestMisc::sipHashReference()
{
    QFETCH(int, length);
    QFETCH(quint64, expected);
    std::string message;
    for (int i = 0; i < length; ++i)
        message += static_cast<char>(i);
    // The key bytes 00 to 0f as two words, lowest byte first: 00 is the low byte of the first word
    // and 08 that of the second.
    const HashKey key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    // The cast gives both sides the one type QCOMPARE needs, as quint64 and std::uint64_t can be
    // different types of the same size. Its parentheses also keep the comma in the template
    // arguments from splitting the macro's arguments.
    QCOMPARE(quint64(SipHash<2, 4>(key, message)), expected);
    // The tables' variant runs fewer rounds under the same key schedule.
    QVERIFY((SipHash<1, 3>(key, message) != SipHash<2, 4>(key, message)));
}

// The run's key is drawn, not left zero, and a table hashed with it holds
// texts that differ only in their tail bytes, 0 bytes, or length apart.
void TestMisc::keyedTableTellsTextsApart()
{
    // Two zero words could also be drawn by chance, but with 128 random bits that is not expected
    // to happen.
    QVERIFY(RunHashKey().k0 != 0 || RunHashKey().k1 != 0);
    std::unordered_set<std::string, TextHash> texts;
    std::string grown;
    for (int i = 0; i < 64; ++i) {
        // Inserted before it grows, so the set gets the lengths 0 to 63; that is why 63 zero bytes
        // are found below and 64 are not.
        texts.insert(grown);
        grown += '\0';
    }
    for (int i = 0; i < 256; ++i)
        texts.insert("Text " + std::string(1, static_cast<char>(i)));
    QCOMPARE(texts.size(), std::size_t(64 + 256));
    QCOMPARE(texts.count(std::string(63, '\0')), std::size_t(1));
    QCOMPARE(texts.count(std::string(64, '\0')), std::size_t(0));
}

// Makes a main() without an application object. The moc output is included after it because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_APPLESS_MAIN(TestMisc)
#include "tst_misc.moc"
