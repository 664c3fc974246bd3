// The checks of a document's entries, called as the window calls them: the
// findings of a whole document and of one entry by itself, each with its
// kind, its entry and the words qrx prints.

#include "CodePage.h"
#include "Dictionaries.h"
#include "DocumentCheck.h"
#include "EnglishStrings.h"

#include <QtTest>

#include <memory>
#include <vector>

using namespace halvorn;

namespace {

const CodePage &Cp1252()
{
    static const CodePage codePage = CodePage::Load("CP1252").value();
    return codePage;
}

std::unique_ptr<Speller> EnglishSpeller()
{
    for (const DictionaryInfo &d : InstalledDictionaries())
        if (d.name == "en_US") {
            std::string error;
            auto speller = Speller::Load(d, Cp1252(), &error);
            if (!speller)
                qFatal("%s", error.c_str());
            return speller;
        }
    qFatal("the dictionary en_US is not installed");
}

TranslationFile Document(const std::vector<std::pair<std::string, std::string>> &entries, std::int32_t version = 1)
{
    TranslationFile file;
    file.Version = version;
    for (const auto &[english, translated] : entries) {
        TTranslationEntry e;
        e.English = english;
        e.Translated = translated;
        file.Entries.push_back(std::move(e));
    }
    return file;
}

const char *KindName(FindingKind kind)
{
    switch (kind) {
    case FindingKind::Problem: return "problem";
    case FindingKind::Note: return "note";
    case FindingKind::Warning: return "warning";
    case FindingKind::UnknownWord: return "unknown word";
    }
    return "?";
}

// A finding on one line, so that a difference shows where it is.
QString Shown(const Finding &f)
{
    return QStringLiteral("%1 | %2 | %3")
        .arg(f.entry ? QString::number(*f.entry) : QStringLiteral("file"), QString::fromLatin1(KindName(f.kind)),
             QString::fromStdString(f.text));
}

QStringList Shown(const std::vector<Finding> &findings)
{
    QStringList lines;
    for (const Finding &f : findings)
        lines << Shown(f);
    return lines;
}

std::vector<Finding> RunDocument(const TranslationFile &file, const CheckOptions &options,
                                 DocumentCheck *check = nullptr)
{
    std::vector<Finding> found;
    std::unique_ptr<DocumentCheck> own;
    if (!check)
        check = (own = std::make_unique<DocumentCheck>(file, Cp1252(), options)).get();
    check->run([&](const Finding &f) { found.push_back(f); });
    return found;
}

// The notes on the catalogue texts a file lacks, taken out of findings.
std::vector<std::string> TakeLackedTexts(std::vector<Finding> &findings)
{
    std::vector<std::string> lacked;
    std::vector<Finding> rest;
    const std::string before = "lacks the catalogue text \"", after = "\"; the editor adds it untranslated";
    for (Finding &f : findings) {
        if (!f.entry && f.text.starts_with(before) && f.text.ends_with(after))
            lacked.push_back(f.text.substr(before.size(), f.text.size() - before.size() - after.size()));
        else
            rest.push_back(std::move(f));
    }
    findings = std::move(rest);
    return lacked;
}

}  // namespace

class TestChecks : public QObject {
    Q_OBJECT
private slots:
    void findingsOfADocument();
    void notesListedAndCounted_data();
    void notesListedAndCounted();
    void suggestionsWhileTheTimeLasts();
};

// One document with each kind of finding. Each finding is listed with
// whether an entry checked by itself has it too: what compares an entry
// with earlier ones needs the whole document.
void TestChecks::findingsOfADocument()
{
    const TranslationFile file = Document({
        {"Add", "Append"},                   // in the catalogue, fine
        {"Copy {0} to {1}", "Copy {1}"},     // a placeholder lacking
        {"Add", "Appendd"},                  // repeated, translated otherwise, misspelt
        {"Saved.", "Saved!"},                // other end punctuation
        {"Audio", "Audio"},                  // the English text itself
        {"Line\r\nbreak 2", ""},             // untranslated: no warnings, no words
    }, 0);
    struct Expected {
        std::optional<std::size_t> entry;
        FindingKind kind;
        const char *text;
        bool alone;  // also found for the entry by itself
    };
    const Expected expected[] = {
        {std::nullopt, FindingKind::Note, "version 0; the editor reads it like version 1 and saves version 1", false},
        {1, FindingKind::Problem, "the translation \"Copy {1}\" lacks {0}, which its English text has", true},
        {1, FindingKind::Note, "not in the catalogue; the editor keeps it as it is", true},
        {2, FindingKind::Note, "the same English text as entry 1", false},
        {2, FindingKind::Warning, "translated otherwise than in entry 1 (\"Append\")", false},
        {2, FindingKind::UnknownWord, "unknown word \"Appendd\"", true},
        {3, FindingKind::Note, "not in the catalogue; the editor keeps it as it is", true},
        {3, FindingKind::Warning, "the English text ends with \".\", the translation with \"!\"", true},
        {4, FindingKind::Warning, "the translation is the English text itself", true},
        {5, FindingKind::Note, "not in the catalogue; the editor keeps it as it is", true},
    };

    const auto speller = EnglishSpeller();
    Suggestions none(0.0);
    const CheckOptions options{true, speller.get(), &none};
    DocumentCheck check(file, Cp1252(), options);
    std::vector<Finding> found = RunDocument(file, options, &check);

    // Every catalogue text but the two the file has, in the catalogue's
    // order (those with a quote or a backslash are shown escaped).
    std::vector<std::string> catalogue;
    for (std::string_view text : EnglishStringTable)
        if (text != "Add" && text != "Audio")
            catalogue.emplace_back(text);
    const std::vector<std::string> lacked = TakeLackedTexts(found);
    QCOMPARE(lacked.size(), catalogue.size());
    for (std::size_t i = 0; i < lacked.size(); ++i)
        if (lacked[i].find('\\') == std::string::npos)
            QCOMPARE(lacked[i], catalogue[i]);

    QStringList whole, alone;
    for (const Expected &e : expected) {
        const Finding f{e.kind, e.entry, e.text, {}};
        whole << Shown(f);
        if (e.alone)
            alone << Shown(f);
    }
    QCOMPARE(Shown(found), whole);
    // The unknown word is found where it stands.
    for (const Finding &f : found)
        if (f.kind == FindingKind::UnknownWord)
            QCOMPARE(f.word, (WordSpan{0, 7}));

    QCOMPARE(QString::fromStdString(check.summary()),
             QStringLiteral("6 entries, 5 translated, 1 problem, 3 warnings, 1 unknown word"));
    QVERIFY(check.foundAny());

    // Each entry by itself, as a row is checked while it is typed.
    std::vector<Finding> byEntry;
    for (std::size_t i = 0; i < file.Entries.size(); ++i)
        CheckEntry(i, file.Entries[i], Cp1252(), options, [&](const Finding &f) { byEntry.push_back(f); });
    QCOMPARE(Shown(byEntry), alone);

    // Without the strict rules and the dictionary: the problem and the notes.
    DocumentCheck plain(file, Cp1252(), CheckOptions{});
    found = RunDocument(file, {}, &plain);
    TakeLackedTexts(found);
    QStringList kinds;
    for (const Finding &f : found)
        kinds << QString::fromLatin1(KindName(f.kind));
    QCOMPARE(kinds, (QStringList{"note", "problem", "note", "note", "note", "note"}));
    QCOMPARE(QString::fromStdString(plain.summary()), QStringLiteral("6 entries, 5 translated, 1 problem"));
    QVERIFY(plain.foundAny());
}

void TestChecks::notesListedAndCounted_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("closing");

    // n entries of one English text outside the catalogue: n notes of that,
    // n - 1 of a repeated text; ten of each kind are listed.
    QTest::newRow("ten of each at most") << 10 << QStringList{};
    QTest::newRow("one outside more") << 11
        << QStringList{"file | note | 1 more entry is not in the catalogue; the editor keeps them as they are"};
    QTest::newRow("more of both") << 13
        << QStringList{"file | note | 3 more entries are not in the catalogue; the editor keeps them as they are",
                       "file | note | 2 more entries have the same English text as an earlier entry"};
}

void TestChecks::notesListedAndCounted()
{
    QFETCH(int, entries);
    QFETCH(QStringList, closing);

    const TranslationFile file = Document(std::vector<std::pair<std::string, std::string>>(entries, {"Elsewhere", ""}));
    DocumentCheck check(file, Cp1252(), CheckOptions{});
    std::vector<Finding> found = RunDocument(file, {}, &check);
    TakeLackedTexts(found);

    int outside = 0, repeated = 0;
    QStringList atTheEnd;
    for (const Finding &f : found) {
        if (!f.entry)
            atTheEnd << Shown(f);
        else if (f.text == "not in the catalogue; the editor keeps it as it is")
            ++outside;
        else if (f.text == "the same English text as entry 1")
            ++repeated;
        else
            QFAIL(qPrintable(Shown(f)));
    }
    QCOMPARE(outside, std::min(entries, 10));
    QCOMPARE(repeated, std::min(entries - 1, 10));
    QCOMPARE(atTheEnd, closing);
    QCOMPARE(check.counts().outsideCatalogue, std::uint64_t(entries));
    QCOMPARE(check.counts().repeated, std::uint64_t(entries - 1));
    QVERIFY(!check.foundAny());
}

// Suggestions are made while their time lasts; a word met again keeps the
// ones it got, and the words left without are counted once each, at the end.
void TestChecks::suggestionsWhileTheTimeLasts()
{
    const auto speller = EnglishSpeller();
    const TranslationFile file = Document({{"One", "Appendd"}, {"Two", "Wrold"}, {"Three", "Appendd Wrold"}});
    // The unknown words and the notes on the whole file.
    const auto wordsAndNotes = [&](Suggestions &suggestions) {
        std::vector<Finding> found = RunDocument(file, CheckOptions{false, speller.get(), &suggestions});
        TakeLackedTexts(found);
        QStringList shown;
        for (const Finding &f : found)
            if (f.kind == FindingKind::UnknownWord || !f.entry)
                shown << Shown(f);
        return shown;
    };

    Suggestions all(std::nullopt);
    const QStringList suggested = wordsAndNotes(all);
    QCOMPARE(suggested.size(), 4);
    for (const QString &word : suggested)
        QVERIFY2(word.contains("\" (suggestions: "), qPrintable(word));

    // Time for one word's suggestions only.
    Suggestions brief(1e-9);
    const QStringList words = wordsAndNotes(brief);
    QVERIFY(!words.isEmpty());
    const QString appendd = words.first();
    QVERIFY2(appendd.startsWith("0 | unknown word | unknown word \"Appendd\" (suggestions: ") &&
                 appendd.contains("Appended"),
             qPrintable(appendd));
    QCOMPARE(words, (QStringList{appendd, "1 | unknown word | unknown word \"Wrold\"",
                                 QString(appendd).replace(0, 1, "2"), "2 | unknown word | unknown word \"Wrold\"",
                                 "file | note | 1 different unknown word is listed without suggestions: the 1e-09 "
                                 "seconds of CPU time for suggestions were used up (--suggest all suggests for "
                                 "every word)"}));
}

QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
