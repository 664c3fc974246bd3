// Whole translation files: the exact bytes written, what the reader accepts,
// and every way a damaged file is refused.

#include "EnglishStrings.h"
#include "ReferenceSort.h"
#include "TranslationDocument.h"
#include "misc.h"

#include "Bytes.h"

#include <QtTest>

#include <optional>

using namespace halvorn;

namespace {

// Little helpers to lay out test files byte by byte.
QByteArray Int32(std::int32_t v)
{
    std::string s;
    // WriteInt32 does the encoding here, so rows built from Int32 can't show a wrong byte order by
    // themselves. The hex literals in newDocumentBytes and languageBytes pin it: 1 must come out
    // as 01 00 00 00.
    WriteInt32(s, v);
    return Bytes(s);
}

QByteArray Str(const QByteArray &text)
{
    // Lengths are stored in groups of 7 bits, low group first, with the high bit meaning that
    // another byte follows. A single byte therefore reaches 127; at 128 the cast below would
    // produce 80, an unfinished prefix.
    Q_ASSERT(text.size() < 128);
    return char(text.size()) + text;
}

// With the default texts the header takes 15 bytes: version at 0, language at 4, author at 7,
// count at 11. The byte positions expected in damaged_data rest on these lengths, so changing a
// default shifts them.
QByteArray Header(std::int32_t count, const QByteArray &language = "de", const QByteArray &author = "Ann")
{
    return Int32(1) + Str(language) + Str(author) + Int32(count);
}

// A refusal ends the whole run through qFatal. QVERIFY can't be used here, because it leaves the
// function with a plain return and this one must return a value.
TranslationFile ParseOk(const QByteArray &bytes)
{
    auto result = ParseTranslationFile(View(bytes));
    if (auto *error = std::get_if<ReadError>(&result))
        qFatal("unexpected refusal: %s", error->message.c_str());
    return std::get<TranslationFile>(std::move(result));
}

// A small document using all sorts of bytes, not sorted, with texts the
// catalogue lacks and a duplicate.
TEntryList MixedEntries()
{
    // The long texts sit on the edges of the length prefix: 127 is the last one-byte length (7F),
    // 128 the first of two bytes (80 01), 16384 the first of three (80 80 01). Texts with a 0 byte
    // inside are given their size, since a string built from a bare literal would stop at the 0.
    return {
        {"Zebra crossing", "Zebrastreifen"},
        {"Add", "Hinzuf\xFCgen"},
        {"Add", ""},
        {std::string("nul\0inside", 10), std::string("\0", 1)},
        {std::string(127, 'a'), std::string(128, 'b')},
        {std::string(16384, 'c'), "\x80\xFF"},
        {"About", "  spaces kept  "},
    };
}

}  // namespace

class TestFileFormat : public QObject {
    Q_OBJECT

private slots:
    void newDocumentBytes();
    void languageBytes();
    void roundTrip();
    void textsStayInTheFileBytes();
    void accepted_data();
    void accepted();
    void versionRefused_data();
    void versionRefused();
    void damaged_data();
    void damaged();
    void everyPrefixIsDamaged();
};

// The expected entries come from the catalogue table and the reference sort, not from
// MergeEnglishStrings, so a wrong order or a lost text there shows up. The hex start is version 1,
// two zero lengths for the empty language and author, and the count 0x158, which is 344.
void TestFileFormat::newDocumentBytes()
{
    TEntryList entries;
    MergeEnglishStrings(entries);
    const QByteArray actual = Bytes(SerializeTranslationFile("", "", entries));

    // Built by hand: every catalogue text is shorter than 128 bytes, so its
    // length is a single byte.
    QByteArray expected = QByteArray::fromHex("01000000 00 00 58010000");
    TEntryList table;
    for (std::string_view text : EnglishStringTable)
        table.push_back({std::string(text), std::string()});
    for (const auto &e : reference::Sorted(table, CompareByEnglish)) {
        QVERIFY(e.English.size() < 128);
        // The final 0 is the length of the empty translation, not a terminator.
        expected += char(e.English.size()) + Bytes(e.English) + '\0';
    }
    // The entries start at byte 10, after 4 + 1 + 1 + 4 bytes of header. The 14 bytes compared
    // next are a length of 11, the 11 characters with their quotes, an empty translation, and the
    // length of the second text.
    QCOMPARE(actual, expected);
    // The first pair is the quoted name of the quiz game, which sorts first.
    QCOMPARE(actual.mid(10, 14), QByteArray("\x0B\"Vexadrill\"\x00", 13) + char(0x06));
}

void TestFileFormat::languageBytes()
{
    QCOMPARE(Bytes(SerializeTranslationFile("German", "", {})),
             QByteArray::fromHex("01000000 06 4765726D616E 00 00000000"));
}

void TestFileFormat::roundTrip()
{
    const TEntryList entries = MixedEntries();
    const std::string bytes = SerializeTranslationFile(" German ", "\xC9mile", entries);

    // The 0 byte inside a text is stored with the rest of it.
    QVERIFY(Bytes(bytes).contains(QByteArray("\x0Anul\0inside\x01\0", 13)));
    // 80 80 01 holds the groups 0, 0 and 1, so the length is 1 shifted left by 14, or 16384.
    QVERIFY(Bytes(bytes).contains(QByteArray("\x80\x80\x01") + QByteArray(16384, 'c')));

    const TranslationFile file = ParseOk(Bytes(bytes));
    QCOMPARE(file.Version, 1);
    QCOMPARE(file.Language, std::string(" German "));
    QCOMPARE(file.Author, std::string("\xC9mile"));
    QCOMPARE(file.Entries, entries);  // in file order, nothing dropped or merged
    // Writing what was read must give the same bytes again, including the spaces around the
    // language.
    QCOMPARE(SerializeTranslationFile(file.Language, file.Author, file.Entries), bytes);
}

// A document read from a file keeps its texts in the file's bytes, each
// followed by a 0 byte; they outlive the reader's own variables, go with the
// list when it moves, and copies and edits own their texts.
void TestFileFormat::textsStayInTheFileBytes()
{
    TEntryList entries = MixedEntries();
    // 40000 lies above the 32767 bytes up to which the loop below expects a text to refer to the
    // buffer, so this one has to own its bytes.
    entries.push_back({std::string(40000, 'd'), "too long to refer to"});
    std::optional<TranslationFile> file;
    {
        // The inner block destroys both the string and the parse result before anything is
        // checked. Texts still pointing into either would dangle.
        std::string bytes = SerializeTranslationFile("de", "Ann", entries);
        auto parsed = ParseTranslationFile(std::move(bytes));
        file = std::move(std::get<TranslationFile>(parsed));
    }
    TEntryList &read = file->Entries;
    QCOMPARE(read, entries);
    for (const TTranslationEntry &e : read) {
        for (const ByteString *text : {&e.English, &e.Translated}) {
            // In the file, a text is followed directly by the next length: after "Zebra crossing"
            // comes 0D, the length of "Zebrastreifen". The 0 checked here is therefore not a byte
            // the file has in that place.
            QCOMPARE(text->c_str()[text->size()], '\0');
            QCOMPARE(text->inBuffer(), !text->empty() && text->size() <= 32767);
        }
    }

    TEntryList copy = read;
    TEntryList moved = std::move(read);
    // This also destroys the list that `read` refers to, so `read` must not be used from here on.
    // The copy was taken before the move, while the list still had its entries.
    file.reset();
    QCOMPARE(copy, entries);
    QCOMPARE(moved, entries);
    QVERIFY(!copy[1].English.inBuffer());

    // Sorting moves the texts about within the list; completing and editing
    // add texts of their own beside them.
    TEntryList expected = entries;
    MergeEnglishStrings(expected);
    MergeEnglishStrings(moved);
    QCOMPARE(moved, expected);
    moved[0].Translated = "edited";
    copy = moved;
    moved.clear();
    QVERIFY(moved.empty());
    QCOMPARE(copy[0].Translated, std::string("edited"));

    // A document large enough to be freed on a thread of its own, as New
    // and Open throw it away: the list is empty at once, and what was
    // copied out of it before stays whole.
    TEntryList many;
    // The literal is split after \xDC because b and e are hex digits and would otherwise be taken
    // into the escape.
    for (int i = 0; i < 70000; ++i)
        many.push_back({"Text " + std::to_string(i), i % 3 ? "" : "\xDC" "bersetzung"});
    auto large = ParseTranslationFile(SerializeTranslationFile("de", "", many));
    TEntryList &document = std::get<TranslationFile>(large).Entries;
    // The copy has to be made before ClearEntries, as it stands for a text taken out of a document
    // that is then thrown away.
    const TTranslationEntry kept = document[69999];
    ClearEntries(document);
    QVERIFY(document.empty());
    QCOMPARE(kept.English, std::string("Text 69999"));
    QVERIFY(!kept.English.inBuffer());
}

void TestFileFormat::accepted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("english");  // of the entries read, in file order

    const QByteArray pair = Str("Add") + Str("Hinzu");
    QTest::newRow("version 1") << Header(1) + pair << 1 << QStringList{"Add"};
    // Header writes version 1, so rows with another version spell out the same fields themselves.
    QTest::newRow("version 0") << Int32(0) + Str("de") + Str("Ann") + Int32(1) + pair << 0 << QStringList{"Add"};
    QTest::newRow("version -1") << Int32(-1) + Str("de") + Str("Ann") + Int32(1) + pair << -1 << QStringList{"Add"};
    QTest::newRow("lowest version") << Int32(INT32_MIN) + Str("de") + Str("Ann") + Int32(0) << INT32_MIN << QStringList{};
    QTest::newRow("count 0") << Header(0) << 1 << QStringList{};
    // A count of zero or less means no entries, and whatever follows it is left unread, even a
    // well-formed pair.
    QTest::newRow("count 0, pairs ignored") << Header(0) + pair << 1 << QStringList{};
    QTest::newRow("negative count") << Header(-1) + pair << 1 << QStringList{};
    QTest::newRow("lowest count") << Header(INT32_MIN) << 1 << QStringList{};
    QTest::newRow("bytes after the last pair") << Header(1) + pair + "\xFF\xFF\xFF" << 1 << QStringList{"Add"};
    QTest::newRow("two pairs in file order") << Header(2) + Str("b") + Str("") + Str("A") + Str("") << 1
                                            << QStringList{"b", "A"};
    // 83 80 00 decodes to 3 + 0 + 0, the same as the single byte 03. The reader takes the longer
    // form as long as it stays within 5 bytes.
    QTest::newRow("overlong length prefix") << Header(1) + QByteArray::fromHex("83 80 00") + "Add" + Str("") << 1
                                           << QStringList{"Add"};
}

void TestFileFormat::accepted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, version);
    QFETCH(QStringList, english);

    const TranslationFile file = ParseOk(bytes);
    QCOMPARE(file.Version, version);
    QCOMPARE(file.Language, std::string("de"));
    QCOMPARE(file.Author, std::string("Ann"));
    QStringList actual;
    for (const auto &e : file.Entries)
        actual << QString::fromStdString(e.English);
    QCOMPARE(actual, english);
}

void TestFileFormat::versionRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("version 2") << Int32(2) + Str("de") + Str("Ann") + Int32(0);
    // The version has to be judged before anything after it is read; otherwise this row would be
    // reported as damaged for its missing language. The same goes for the FF bytes in the next
    // row, which would be an unfinished length.
    QTest::newRow("version 2, nothing more") << Int32(2);
    QTest::newRow("highest version") << Int32(INT32_MAX) + QByteArray(3, '\xFF');
}

void TestFileFormat::versionRefused()
{
    QFETCH(QByteArray, bytes);
    auto result = ParseTranslationFile(View(bytes));
    QVERIFY(std::holds_alternative<ReadError>(result));
    const ReadError &error = std::get<ReadError>(result);
    QCOMPARE(error.kind, ReadError::Kind::VersionRefused);
    QCOMPARE(error.message, std::string("File version not recognized.  Please ensure you have the latest "
                                        "translation editor program."));
}

// The position named is where the unreadable item starts, with its length prefix, not where the
// bytes run out. A pair takes 4 + 6 = 10 bytes, so entries start at 15, 25 and 35, and the
// translation after "About" in entry 2 is at 25 + 6 = 31.
void TestFileFormat::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fragments");  // what the message must say

    using L = QStringList;
    const QByteArray pair = Str("Add") + Str("Hinzu");
    const QByteArray v1 = Int32(1);

    QTest::newRow("empty") << QByteArray() << L{"empty"};
    QTest::newRow("1 byte") << QByteArray("\x01", 1) << L{"version", "byte 0"};
    QTest::newRow("2 bytes") << QByteArray("\x01\x00", 2) << L{"version", "byte 0"};
    QTest::newRow("3 bytes") << QByteArray("\x01\x00\x00", 3) << L{"version", "byte 0"};
    QTest::newRow("no language") << v1 << L{"language", "byte 4"};
    QTest::newRow("6-byte length prefix") << v1 + QByteArray::fromHex("80 80 80 80 80 01") + "x"
                                          << L{"language", "byte 4", "longer than 5 bytes"};
    // The five groups give 28 + 4 set bits, a length of 4294967295, which is beyond the 2147483647
    // the message has to name.
    QTest::newRow("FF FF FF FF 0F") << v1 + QByteArray::fromHex("FF FF FF FF 0F") << L{"language", "byte 4", "2147483647"};
    QTest::newRow("length past the end") << v1 + Str("de") + QByteArray("\x05" "Ann", 4)
                                         << L{"author", "byte 7", "needs 5 bytes"};
    QTest::newRow("no count") << v1 + Str("de") + Str("Ann") << L{"number of entries", "byte 11"};
    QTest::newRow("count cut") << v1 + Str("de") + Str("Ann") + "\x02\x00" << L{"number of entries", "byte 11"};
    // Both pairs are read before the end is noticed, at 15 + 2 * 10 = 35. The announced count
    // can't be relied on for the amount of memory to set aside.
    QTest::newRow("count 2147483647 with two pairs") << Header(INT32_MAX) + pair + pair
                                                     << L{"2147483647 entries", "after 2", "byte 35"};
    QTest::newRow("count past the end") << Header(3) + pair << L{"3 entries", "after 1", "byte 25"};
    // The space after the 1 keeps the fragment from matching a larger number such as 10.
    QTest::newRow("count 1 without pairs") << Header(1) << L{"announces 1 ", "after 0", "byte 15"};
    QTest::newRow("English text cut") << Header(1) + QByteArray("\x0A" "Add", 4)
                                      << L{"English text of entry 1", "byte 15", "needs 10 bytes"};
    QTest::newRow("translation missing") << Header(2) + pair + Str("About")
                                         << L{"translation of entry 2", "byte 31"};
    QTest::newRow("translation cut") << Header(2) + pair + Str("About") + "\x05Ub"
                                     << L{"translation of entry 2", "byte 31", "only 2"};
    QTest::newRow("6-byte prefix in entry 2") << Header(2) + pair + QByteArray::fromHex("FF FF FF FF FF 00")
                                              << L{"English text of entry 2", "byte 25", "longer than 5"};
    // The last group is 8 shifted left by 28, or 2147483648, one more than a signed 32-bit integer
    // can hold.
    QTest::newRow("text too long in entry 1") << Header(1) + QByteArray::fromHex("80 80 80 80 08") + "abc"
                                              << L{"English text of entry 1", "2147483648"};
}

void TestFileFormat::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fragments);

    auto result = ParseTranslationFile(View(bytes));
    QVERIFY(std::holds_alternative<ReadError>(result));
    const ReadError &error = std::get<ReadError>(result);
    QCOMPARE(error.kind, ReadError::Kind::Damaged);
    const QString message = QString::fromStdString(error.message);
    QVERIFY2(message.contains("damaged"), qPrintable(message));
    // Fragments are looked for one by one, so the wording around them may change, but the numbers
    // and field names may not.
    for (const QString &fragment : fragments)
        QVERIFY2(message.contains(fragment), qPrintable(message + "\n lacks: " + fragment));
}

// Every byte of a file is needed, so any strict prefix is damaged, and says so
// with a position.
void TestFileFormat::everyPrefixIsDamaged()
{
    const QByteArray file = Bytes(SerializeTranslationFile("German", "Ann",
                                                           {{"Add", "Hinzuf\xFCgen"}, {"About", ""}, {"", "x"}}));
    // The uncut file must parse first, so that the refusals below come from the cutting alone.
    QCOMPARE(ParseOk(file).Entries.size(), std::size_t(3));

    // Some cuts fall exactly between two entries and leave nothing but whole pairs; there the
    // count of 3 is what gives the loss away.
    for (qsizetype n = 0; n < file.size(); ++n) {
        auto result = ParseTranslationFile(View(file.left(n)));
        QVERIFY2(std::holds_alternative<ReadError>(result), qPrintable(QString("prefix of %1 bytes").arg(n)));
        const ReadError &error = std::get<ReadError>(result);
        QCOMPARE(error.kind, ReadError::Kind::Damaged);
        const QString message = QString::fromStdString(error.message);
        // With no bytes at all there is no position to name, so the message says "empty" instead.
        QVERIFY2(message.contains(n == 0 ? "empty" : "byte"), qPrintable(message));
    }
}

QTEST_APPLESS_MAIN(TestFileFormat)
#include "tst_fileformat.moc"
