// The entries' byte string: one pointer, any bytes, and the behaviour of a
// const std::string wherever the document's texts are read or replaced.

#include "ByteString.h"
#include "TranslationDocument.h"

#include <QtTest>

#include <vector>

using namespace halvorn;

class TestByteString : public QObject {
    Q_OBJECT

private slots:
    void holdsAnyBytes_data();
    void holdsAnyBytes();
    void emptyText();
    void copiesAreIndependent();
    void assignmentFromItsOwnBytes();
    void comparisons();
    void textsInABuffer();
    void entriesStaySmall();
};

void TestByteString::holdsAnyBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("0 bytes inside and at the end") << QByteArray("a\0b\0", 4);
    QTest::newRow("every byte value") << [] {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        return all;
    }();
    QTest::newRow("longer than 64 KiB") << QByteArray(70000, '\xE9');
}

void TestByteString::holdsAnyBytes()
{
    QFETCH(QByteArray, bytes);
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const ByteString s(text);
    QCOMPARE(s.size(), text.size());
    QVERIFY(!s.empty());
    QVERIFY(s.view() == text);
    QCOMPARE(s.c_str()[s.size()], '\0');  // terminated like std::string
    QCOMPARE(static_cast<std::string>(s), std::string(text));
    QCOMPARE(ByteString(std::string(text)).view(), text);
}

void TestByteString::emptyText()
{
    const ByteString fresh;
    const ByteString fromEmpty{std::string_view()};
    for (const ByteString *s : {&fresh, &fromEmpty}) {
        QVERIFY(s->empty());
        QCOMPARE(s->size(), std::size_t(0));
        QVERIFY(s->data() != nullptr);
        QCOMPARE(s->c_str()[0], '\0');
        QVERIFY(*s == "");
    }
    ByteString s("text");
    s = "";
    QVERIFY(s.empty());
}

void TestByteString::copiesAreIndependent()
{
    ByteString a("Hinzuf\xFCgen");
    ByteString b = a;
    b = "other";
    QVERIFY(a == "Hinzuf\xFCgen");

    ByteString c = std::move(a);
    QVERIFY(c == "Hinzuf\xFCgen");
    a = "reused";  // a moved-from text can take a new one
    QVERIFY(a == "reused");

    c = std::move(b);
    QVERIFY(c == "other");
    c = c;  // NOLINT: assigning a text to itself keeps it
    QVERIFY(c == "other");
}

void TestByteString::assignmentFromItsOwnBytes()
{
    ByteString s("  trimmed  ");
    s = s.view().substr(2, 7);
    QVERIFY(s == "trimmed");
    s = std::string(s.view()) + s.view().data();
    QVERIFY(s == "trimmedtrimmed");
}

void TestByteString::comparisons()
{
    const ByteString s("Add");
    const std::string same = "Add";
    const std::string_view view = "Add";
    QVERIFY(s == "Add" && "Add" == s);
    QVERIFY(s == same && same == s);
    QVERIFY(s == view && view == s);
    QVERIFY(s == ByteString("Add"));
    QVERIFY(s != "add" && s != "Ad" && s != "Add " && s != ByteString());
    QVERIFY(ByteString(std::string_view("a\0b", 3)) != ByteString(std::string_view("a\0c", 3)));
    QVERIFY(ByteString(std::string_view("a\0", 2)) != "a");  // the literal stops at its 0 byte
}

// A text in a buffer reads like an owned one; copies own theirs; a text too
// long to refer to gets a block of its own.
void TestByteString::textsInABuffer()
{
    std::string buffer = std::string("Hinzuf\xFCgen") + '\0' + std::string(32767, 'x') + '\0' +
                         std::string(32768, 'y') + '\0';
    const ByteString word = ByteString::InBuffer(std::string_view(buffer.data(), 10));
    const ByteString longest = ByteString::InBuffer(std::string_view(buffer.data() + 11, 32767));
    const ByteString tooLong = ByteString::InBuffer(std::string_view(buffer.data() + 11 + 32768, 32768));
    const ByteString none = ByteString::InBuffer(std::string_view(buffer.data() + 10, 0));
    QVERIFY(word.inBuffer() && longest.inBuffer() && !tooLong.inBuffer());
    QVERIFY(none.empty() && !none.inBuffer());
    // Where a text lies, told only for one in a buffer.
    QCOMPARE(longest.bufferAddress(), reinterpret_cast<std::uintptr_t>(buffer.data() + 11));
    QCOMPARE(tooLong.bufferAddress(), std::uintptr_t(0));
    QCOMPARE(none.bufferAddress(), std::uintptr_t(0));
    QVERIFY(word == "Hinzuf\xFCgen");
    QCOMPARE(word.data(), buffer.data());
    QCOMPARE(longest.size(), std::size_t(32767));
    QCOMPARE(tooLong.view(), std::string_view(std::string(32768, 'y')));
    QCOMPARE(tooLong.c_str()[32768], '\0');

    ByteString copy = word;
    ByteString moved = ByteString(longest);
    ByteString stays = ByteString::InBuffer(std::string_view(buffer.data(), 10));
    ByteString taken = std::move(stays);
    QVERIFY(taken.inBuffer() && stays.empty());
    buffer.assign(buffer.size(), 'z');  // the buffer changes under the texts that refer to it
    QVERIFY(word == std::string(10, 'z'));
    QVERIFY(copy == "Hinzuf\xFCgen" && !copy.inBuffer());
    QCOMPARE(moved.view(), std::string_view(std::string(32767, 'x')));
}

// An entry is two pointers, and a list of them keeps its texts as it grows.
void TestByteString::entriesStaySmall()
{
    QCOMPARE(sizeof(ByteString), sizeof(void *));
    QCOMPARE(sizeof(TTranslationEntry), 2 * sizeof(void *));
    TEntryList list;
    for (int i = 0; i < 1000; ++i)
        list.push_back({std::to_string(i), i % 2 ? std::string(40, char('a' + i % 26)) : std::string()});
    for (int i = 0; i < 1000; ++i) {
        QVERIFY(list[static_cast<std::size_t>(i)].English == std::to_string(i));
        QCOMPARE(list[static_cast<std::size_t>(i)].Translated.size(), std::size_t(i % 2 ? 40 : 0));
    }
}

QTEST_APPLESS_MAIN(TestByteString)
#include "tst_bytestring.moc"
