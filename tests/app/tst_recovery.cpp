// The recovery journal seen from the window: typed changes are kept while
// they are unsaved, offered at the next start when the window went away
// without saving or giving them up, and gone once saved or given up.

#include "CodePage.h"
#include "Signals.h"
#include "Startup.h"
#include "Journal.h"
#include "Recovery.h"
#include "TestPrompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <memory>

using namespace halvorn;

namespace {

struct Window : WindowFixture {
    explicit Window(const QString &folder) { window.setRecoveryFolder(folder); }
    // Puts text into the translation box of the row whose English text is
    // english, as typing does.
    void translate(const std::string &english, const QString &text)
    {
        clickRow(rowOf(english));
        QVERIFY(focus() == window.ebxTranslated);
        window.ebxTranslated->selectAll();
        QTest::keyClick(window.ebxTranslated, Qt::Key_Delete);
        type(window.ebxTranslated, text);
    }
    void flush() { QVERIFY(window.recovery()->flush(std::chrono::seconds(10))); }
};

QStringList Journals(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*") + kJournalSuffix}, QDir::Files | QDir::Hidden);
}

// The ending signals, read as the editor reads them (main() takes them).
int g_endingSignals = -1;

const std::string kCancel = "Actions";
const std::string kOpen = "Set {0} watched by {1}?";

}  // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void changesComeBackAfterTheWindowDies();
    void answersToTheQuestion_data();
    void answersToTheQuestion();
    void savingOrGivingUpRemovesIt_data();
    void savingOrGivingUpRemovesIt();
    void aFileChangedOnDiskIsSaid();
    void twoWindowsKeepTwoJournals();
    void severalAreAskedAboutNewestFirst();
    void sortingKeepsEveryChange();
    void aFolderThatCantBeWrittenIsSaidOnce();
    void journalsLeftBehind_data();
    void journalsLeftBehind();
    void keysGatheredKeepTheLatest();
    void longTextsAreJournalledAsSplices();
    void aKeyRightBeforeSigtermIsKept();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

void TestRecovery::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = dir_->filePath("state/halvorn-translation-editor/recovery");
}

// A new translation and an opened file: typed, then the window goes away
// without a word (as the process would die); the next window restores the
// same document, which saves to the same bytes.
void TestRecovery::changesComeBackAfterTheWindowDies()
{
    const QString file = dir_->filePath("de.qrx");
    std::string expected;
    {
        Window a(folder_);
        a.window.mnuFileNew->trigger();
        a.window.ebxLanguage->setFocus();
        a.type(a.window.ebxLanguage, "Deutsch");
        a.translate(kCancel, "Abbrechen");
        a.translate(kOpen, "{0} von {1}?");
        a.translate(kCancel, "Abbruch");
        a.flush();
        QCOMPARE(Journals(folder_).size(), 1);
        QCOMPARE(QFileInfo(folder_ + "/" + Journals(folder_)[0]).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFileInfo(folder_).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                     QFile::ExeUser);
        expected = SerializeTranslationFile("Deutsch", "", a.window.Entries);
    }
    QCOMPARE(Journals(folder_).size(), 1);

    Window b(folder_);
    b.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(b.window.OfferRecovery());
    QCOMPARE(b.prompts.questions,
             QStringList{"The editor closed without saving your changes to a new translation. Restore them?"});
    QCOMPARE(b.prompts.questionCaptions, QStringList{kAppTitle});
    QVERIFY(b.window.Modified);
    QVERIFY(b.window.FileName.isEmpty());
    QCOMPARE(b.row(), 1);
    QVERIFY(b.prompts.messages.isEmpty());
    QCOMPARE(b.notice(), QString());
    b.prompts.setNextFileName(file);
    b.window.mnuFileSave->trigger();
    QVERIFY(b.prompts.errors.isEmpty());
    QCOMPARE(ReadBytes(file), expected);
    b.flush();
    QVERIFY(Journals(folder_).isEmpty());

    // Now of an opened file.
    {
        Window c(folder_);
        c.window.OpenFile(file);
        c.translate(kOpen, "{1}: {0}?");
        c.flush();
        expected = SerializeTranslationFile("Deutsch", "", c.window.Entries);
    }
    Window d(folder_);
    d.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(d.window.OfferRecovery());
    QCOMPARE(d.prompts.questions,
             QStringList{QString("The editor closed without saving your changes to %1. Restore them?").arg(file)});
    QCOMPARE(d.window.FileName, file);
    d.window.mnuFileSave->trigger();
    QVERIFY(d.prompts.errors.isEmpty());
    QCOMPARE(ReadBytes(file), expected);
}

void TestRecovery::answersToTheQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("kept");  // for the next start
    QTest::newRow("No gives them up") << int(Answer::No) << false;
    QTest::newRow("Cancel keeps them for later") << int(Answer::Cancel) << true;
}

void TestRecovery::answersToTheQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, kept);
    {
        Window a(folder_);
        a.window.mnuFileNew->trigger();
        a.translate(kCancel, "Abbrechen");
        a.flush();
    }
    Window b(folder_);
    b.prompts.setNextAnswer(Answer(answer));
    QVERIFY(!b.window.OfferRecovery());
    QCOMPARE(b.prompts.questions.size(), 1);
    QVERIFY(b.window.Entries.empty());
    QVERIFY(!b.window.Modified);
    QCOMPARE(Journals(folder_).size(), kept ? 1 : 0);
    Window c(folder_);
    QCOMPARE(c.window.OfferRecovery(), false);
    QCOMPARE(c.prompts.questions.size(), kept ? 1 : 0);
}

void TestRecovery::savingOrGivingUpRemovesIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Save") << "save";
    QTest::newRow("No, then New") << "new";
    QTest::newRow("No, then close") << "close";
    QTest::newRow("a failed save keeps it") << "failed save";
    QTest::newRow("ended by a signal, it stays") << "signal";
}

void TestRecovery::savingOrGivingUpRemovesIt()
{
    QFETCH(QString, how);
    Window a(folder_);
    a.window.mnuFileNew->trigger();
    a.translate(kCancel, "Abbrechen");
    a.flush();
    QCOMPARE(Journals(folder_).size(), 1);
    if (how == "save") {
        a.prompts.setNextFileName(dir_->filePath("de.qrx"));
        a.window.mnuFileSave->trigger();
    } else if (how == "signal") {
        a.window.EndUnasked();
        QTRY_VERIFY(!a.window.isVisible());
    } else if (how == "failed save") {
        a.prompts.setNextFileName(dir_->filePath("no such folder/de.qrx"));
        a.window.mnuFileSave->trigger();
        QCOMPARE(a.prompts.errors.size(), 1);
    } else {
        a.prompts.setNextAnswer(Answer::No);
        if (how == "new")
            a.window.mnuFileNew->trigger();
        else
            QVERIFY(a.window.close());
    }
    a.flush();
    QCOMPARE(Journals(folder_).size(), how == "failed save" || how == "signal" ? 1 : 0);
}

// The file was saved by another program after the window opened it: the
// question says so, and the restored translations go over the new content.
void TestRecovery::aFileChangedOnDiskIsSaid()
{
    const QString file = dir_->filePath("de.qrx");
    TEntryList entries{{"Actions", "Abbrechen"}, {"Add", "Gut"}};
    QVERIFY(WriteBytes(file, SerializeTranslationFile("Deutsch", "Ann", entries)));
    {
        Window a(folder_);
        a.window.OpenFile(file);
        a.translate(kCancel, "Abbruch");
        a.flush();
    }
    entries[1].Translated = "In Ordnung";
    QVERIFY(WriteBytes(file, SerializeTranslationFile("Deutsch", "Bob", entries)));
    Window b(folder_);
    b.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(b.window.OfferRecovery());
    QVERIFY2(b.prompts.questions.value(0).endsWith(
                 QString("\n\n%1 was changed by another program since then; the restored translations will be put "
                         "over its current content.")
                     .arg(file)),
             qPrintable(b.prompts.questions.value(0)));
    QCOMPARE(b.window.Entries[std::size_t(b.rowOf(kCancel) - 1)].Translated, std::string("Abbruch"));
    QCOMPARE(b.window.Entries[std::size_t(b.rowOf("Add") - 1)].Translated, std::string("In Ordnung"));
    QCOMPARE(b.window.ebxAuthor->text(), QString("Bob"));
}

// Each window has its own journal; one that is still open is never offered.
void TestRecovery::twoWindowsKeepTwoJournals()
{
    auto a = std::make_unique<Window>(folder_);
    a->window.mnuFileNew->trigger();
    a->translate(kCancel, "A");
    a->flush();
    Window b(folder_);
    b.window.mnuFileNew->trigger();
    b.translate(kCancel, "B");
    b.flush();
    QCOMPARE(Journals(folder_).size(), 2);
    a.reset();  // gone without a word
    Window c(folder_);
    c.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(c.window.OfferRecovery());
    QCOMPARE(c.prompts.questions.size(), 1);
    QCOMPARE(c.window.Entries[std::size_t(c.rowOf(kCancel) - 1)].Translated, std::string("A"));
    QCOMPARE(Journals(folder_).size(), 2);  // b's and c's (a's, taken over)
}

// One question each, the newest first; after a Yes the rest wait.
void TestRecovery::severalAreAskedAboutNewestFirst()
{
    for (const char *text : {"old", "middle", "new"}) {
        Window w(folder_);
        w.window.mnuFileNew->trigger();
        w.translate(kCancel, text);
        w.flush();
        QTest::qWait(20);  // a later modification time for the next
    }
    Window b(folder_);
    b.prompts.setNextAnswer(Answer::Cancel);
    b.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(b.window.OfferRecovery());
    QCOMPARE(b.prompts.questions.size(), 2);
    QCOMPARE(b.window.Entries[std::size_t(b.rowOf(kCancel) - 1)].Translated, std::string("middle"));
    b.flush();
    // The newest (kept) and the oldest (not asked about) are offered next
    // time; the middle one is b's.
    Window c(folder_);
    c.prompts.setNextAnswer(Answer::No);
    c.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(c.window.OfferRecovery());
    QCOMPARE(c.window.Entries[std::size_t(c.rowOf(kCancel) - 1)].Translated, std::string("old"));
    QCOMPARE(Journals(folder_).size(), 2);  // b's and c's: the newest was given up
}

// Sorting moves the entries: their changes still come back to them.
void TestRecovery::sortingKeepsEveryChange()
{
    TEntryList typed;
    {
        Window a(folder_);
        a.window.mnuFileNew->trigger();
        a.translate(kCancel, "Zzz");
        a.translate(kOpen, "{0} {1} Aaa");
        a.window.mnuSortByTranslated->trigger();
        a.translate(kCancel, "Mmm");
        a.flush();
        typed = a.window.Entries;
    }
    Window b(folder_);
    b.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(b.window.OfferRecovery());
    // The same translation for each English text (sorted anew, texts that
    // compare equal may come in another order).
    auto byEnglish = [](const TEntryList &entries) {
        std::map<std::string, std::string> m;
        for (const TTranslationEntry &e : entries)
            m[e.English] = e.Translated;
        return m;
    };
    QCOMPARE(byEnglish(b.window.Entries), byEnglish(typed));
    QCOMPARE(b.window.Entries[std::size_t(b.rowOf(kCancel) - 1)].Translated, std::string("Mmm"));
}

// A journal that can't be written: said once, in the window's notice bar,
// typing goes on, Save works.
void TestRecovery::aFolderThatCantBeWrittenIsSaidOnce()
{
    QVERIFY(WriteBytes(dir_->filePath("state"), "a file where the folder would go"));
    Window a(folder_);
    a.window.mnuFileNew->trigger();
    a.translate(kCancel, "Abbrechen");
    a.flush();
    QTRY_VERIFY(!a.notice().isEmpty());
    QVERIFY2(a.notice().startsWith("Your changes can't be kept for recovery: the folder ") &&
                 a.notice().endsWith("(Not a directory). Save often."),
             qPrintable(a.notice()));
    QCOMPARE(a.window.barNotice->kind(), NoticeBar::Kind::Warning);
    // Closed, it stays closed as the journal goes on failing.
    QTest::mouseClick(a.window.barNotice->closeButton(), Qt::LeftButton);
    QCOMPARE(a.notice(), QString());
    a.translate(kOpen, "{0} {1}");
    a.flush();
    QTest::qWait(50);
    QCOMPARE(a.notice(), QString());
    a.prompts.setNextFileName(dir_->filePath("de.qrx"));
    a.window.mnuFileSave->trigger();
    QVERIFY(a.prompts.errors.isEmpty());
    QVERIFY(a.prompts.messages.isEmpty());
    QVERIFY(!a.window.Modified);
}

void TestRecovery::journalsLeftBehind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("question");  // after the path
    QTest::addColumn<QString>("message");   // after restoring
    QTest::newRow("damaged, with a change for no entry")
        << "damaged" << ""
        << "1 of the restored translations matched no text of the document and were left out. The recovery file "
           "was damaged: 1 of its changes could not be read. It was kept as %1/left.journal.damaged.";
    QTest::newRow("its file gone") << "gone" << "\n\n%1 no longer exists; the changes will be restored into a new "
                                                "translation." << "";
    QTest::newRow("written in another code page") << "code page" << "" << "";
    QTest::newRow("in a code page this one can't hold")
        << "cyrillic" << ""
        << "1 of the restored translations hold characters that the code page CP1252 lacks and were left out.";
    QTest::newRow("whole, every change at its entry") << "whole" << "" << "";
    QTest::newRow("its header damaged")
        << "header" << "" << "The recovery file was damaged: the name of the file its changes were made to could "
                             "not be read, so they were restored into a new translation.";
    // Not offered: what is left in the folder instead.
    QTest::newRow("of a later version, kept for it") << "later" << "-left.journal" << "";
    QTest::newRow("empty, removed") << "empty" << "-" << "";
    QTest::newRow("begun, no change written, removed") << "begun" << "-" << "";
    QTest::newRow("no change can be read, kept aside")
        << "unreadable" << "-left.journal.damaged"
        << "A recovery file was found that can't be read. It was kept as %1/left.journal.damaged.";
}

// Journals as an editor that died left them, written byte by byte.
void TestRecovery::journalsLeftBehind()
{
    QFETCH(QString, kind);
    QFETCH(QString, question);
    QFETCH(QString, message);
    const QString system = QString::fromStdString(CodePage::System().name());
    if (kind == "cyrillic" && system == "CP1251")
        QSKIP("the system's code page is the journal's");
    if (kind == "code page" && !CodePage::System().fromUtf8("\u00C4"))
        QSKIP("the system's code page has no \u00C4");
    message.replace("CP1252", system);
    const QString file = dir_->filePath("de.qrx");
    TEntryList entries{{"Actions", "Aktionen"}, {"Add", ""}};
    QVERIFY(WriteBytes(file, SerializeTranslationFile("Deutsch", "Ann", entries)));
    const std::string path = QFile::encodeName(file).toStdString();
    JournalHeader header = JournalHeaderFor(path, storage::IdentityOf(path));
    if (kind == "code page" || kind == "cyrillic")
        header.codePage = kind == "code page" ? "CP1250" : "CP1251";
    std::string j = JournalStart(header);
    // At the position "Add" has once the file is opened (merged with the
    // catalogue, sorted). (In CP1250 as in CP1252, 0xC4 is "Ä"; in CP1251
    // it is "Д".)
    const std::size_t addAt = [&] {
        Window opened(QString{});
        opened.window.OpenFile(file);
        return std::size_t(opened.rowOf("Add") - 1);
    }();
    AppendJournalRecord(j, JournalChange::Kind::Entry, addAt, "Add",
                        kind == "code page" || kind == "cyrillic" ? "\xC4" : "Neu");
    AppendJournalRecord(j, JournalChange::Kind::Entry, 2, "No such text", "Nichts");
    if (kind == "damaged") {
        AppendJournalRecord(j, JournalChange::Kind::Author, 0, {}, "Bob");
        j.pop_back();
    } else {
        j.resize(j.size() - JournalRecordSize(JournalChange::Kind::Entry, 12, 6));  // no unmatched change
    }
    if (kind == "later") {
        // As a later editor would write it: its own version in a whole header.
        std::string later = JournalStart(header, kJournalVersion + 1);
        j = later + j.substr(JournalStart(header).size());
    }
    if (kind == "header")
        j[kJournalMagic.size() + 8 + 1 + 4 + 4 + 1] ^= 0x20;  // a letter of the path: its checksum no longer holds
    if (kind == "empty")
        j.clear();
    if (kind == "begun")
        j = JournalStart(header);
    if (kind == "unreadable")
        j = JournalStart(header).substr(0, 20) + std::string(200, 'x');

    if (kind == "gone")
        QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(folder_));
    const QString left = folder_ + "/left" + kJournalSuffix;
    QVERIFY(WriteBytes(left, j));
    const storage::FileIdentity leftBefore = storage::IdentityOf(QFile::encodeName(left).toStdString());

    Window w(folder_);
    w.prompts.setNextAnswer(Answer::Yes);
    const bool offered = !question.startsWith("-");
    QCOMPARE(w.window.OfferRecovery(), offered);
    // Said in the notice bar, not in a box.
    QCOMPARE(w.notice(), message.arg(folder_));
    QVERIFY(w.prompts.messages.isEmpty());
    if (!offered) {
        QVERIFY(w.prompts.questions.isEmpty());
        const QStringList remaining = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(remaining, question.mid(1).isEmpty() ? QStringList() : QStringList{question.mid(1)});
        if (!remaining.isEmpty())
            QCOMPARE(ReadBytes(folder_ + "/" + remaining[0]), j);
        return;
    }
    const QString name = kind == "header" ? QString("a translation whose file name can't be read") : file;
    QCOMPARE(w.prompts.questions,
             QStringList{QString("The editor closed without saving your changes to %1. Restore them?").arg(name) +
                         (question.isEmpty() ? question : question.arg(file))});
    const std::string add = w.window.Entries[std::size_t(w.rowOf("Add") - 1)].Translated;
    if (kind == "code page")
        QCOMPARE(QString::fromStdString(CodePage::System().toUtf8(add)), QString("\u00C4"));
    else if (kind == "cyrillic")
        QCOMPARE(add, std::string());
    else
        QCOMPARE(add, std::string("Neu"));
    QVERIFY(w.window.Modified);
    if (kind == "gone" || kind == "header") {
        QVERIFY(w.window.FileName.isEmpty());
        QCOMPARE(w.window.Entries[std::size_t(w.rowOf("Actions") - 1)].Translated, std::string());
    } else {
        QCOMPARE(w.window.FileName, file);
        QCOMPARE(w.window.Entries[std::size_t(w.rowOf("Actions") - 1)].Translated, std::string("Aktionen"));
    }

    // The journal is the window's now, and what is typed next is added to
    // it: it reads back whole, with both changes. One that holds just what
    // the window would write is kept as it is, not written again.
    w.translate("Actions", "Vorgaenge");
    w.flush();
    const QStringList now = Journals(folder_);
    QCOMPARE(now.size(), 1);
    const std::string nowPath = QFile::encodeName(folder_ + "/" + now[0]).toStdString();
    const JournalContents c = ReadJournal(ReadBytes(folder_ + "/" + now[0]));
    QCOMPARE(c.problem, JournalContents::Problem::None);
    QCOMPARE(c.unreadable, std::size_t(0));
    std::map<std::string, std::string> changes;
    for (const JournalChange &change : c.changes)
        if (change.kind == JournalChange::Kind::Entry)
            changes[std::string(change.english)] = std::string(change.text);
    std::map<std::string, std::string> expected{{"Actions", "Vorgaenge"}};
    if (kind != "cyrillic")
        expected["Add"] = add;
    QCOMPARE(changes, expected);
    if (kind == "whole")
        QVERIFY(storage::IdentityOf(nowPath).inode == leftBefore.inode);
    // A damaged one is kept aside as it was, for what can't be read of it.
    QCOMPARE(QFile::exists(folder_ + "/left.journal.damaged"), kind == "damaged");
    if (kind == "damaged")
        QCOMPARE(ReadBytes(folder_ + "/left.journal.damaged"), j);

    // What the notice said was about this document: a new one takes it away.
    w.prompts.setNextAnswer(Answer::No);
    w.window.mnuFileNew->trigger();
    QCOMPARE(w.notice(), QString());
}

// Keys typed within the gathering's fifth of a second reach the file as
// the latest record of their entry only.
void TestRecovery::keysGatheredKeepTheLatest()
{
    Window a(folder_);
    a.window.mnuFileNew->trigger();
    a.clickRow(a.rowOf(kCancel));
    a.type(a.window.ebxTranslated, "A");  // the first: written whole
    a.type(a.window.ebxTranslated, "bbr");
    a.flush();
    const std::size_t entry = std::size_t(a.row() - 1);
    std::string expected = JournalStart(JournalHeaderFor({}, {}));
    AppendJournalRecord(expected, JournalChange::Kind::Entry, entry, kCancel, "A");
    AppendJournalRecord(expected, JournalChange::Kind::Entry, entry, kCancel, "Abbr");
    QCOMPARE(Journals(folder_).size(), 1);
    QCOMPARE(ReadBytes(folder_ + "/" + Journals(folder_)[0]), expected);
}

// Keys typed into a long translation add what changed, not the whole text
// again; it comes back whole.
void TestRecovery::longTextsAreJournalledAsSplices()
{
    const QString file = dir_->filePath("de.qrx");
    const std::string longText(20000, 'x');
    QVERIFY(WriteBytes(file, SerializeTranslationFile("Deutsch", "Ann", {{"Add", longText}})));
    std::string typed;
    {
        Window a(folder_);
        a.window.OpenFile(file);
        a.clickRow(a.rowOf("Add"));
        QTest::keyClick(a.window.ebxTranslated, Qt::Key_End);
        for (int key = 0; key < 20; ++key) {
            a.type(a.window.ebxTranslated, "ab");
            QTest::keyClick(a.window.ebxTranslated, Qt::Key_Backspace);
            QTest::qWait(key % 5 == 0 ? 250 : 0);  // some handed over apart
        }
        QTest::keyClick(a.window.ebxTranslated, Qt::Key_Home);
        a.type(a.window.ebxTranslated, "Anfang ");
        a.flush();
        typed = a.window.Entries[std::size_t(a.rowOf("Add") - 1)].Translated;
        QCOMPARE(typed, "Anfang " + longText + std::string(20, 'a'));
        // The text once, whole, as the first change wrote it; the rest small.
        QCOMPARE(Journals(folder_).size(), 1);
        const qint64 size = QFileInfo(folder_ + "/" + Journals(folder_)[0]).size();
        QVERIFY2(size > qint64(longText.size()) && size < qint64(longText.size()) + 8000, qPrintable(QString::number(size)));
    }
    Window b(folder_);
    b.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(b.window.OfferRecovery());
    QCOMPARE(b.window.Entries[std::size_t(b.rowOf("Add") - 1)].Translated, typed);
    QVERIFY(b.prompts.messages.isEmpty());
}

// SIGTERM the moment after a key, before the gathering hands it over: the
// window ends through the signal's own path, and the key is in the journal.
void TestRecovery::aKeyRightBeforeSigtermIsKept()
{
    if (g_endingSignals < 0)
        QSKIP("the system gives no descriptor for signals");
    {
        Window a(folder_);
        EndOnSignals(a.window, g_endingSignals);
        a.window.mnuFileNew->trigger();
        a.translate(kCancel, "Abbreche");
        a.flush();
        a.type(a.window.ebxTranslated, "n");
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!a.window.isVisible(), 10000);
    }
    QCOMPARE(Journals(folder_).size(), 1);
    const JournalContents c = ReadJournal(ReadBytes(folder_ + "/" + Journals(folder_)[0]));
    QCOMPARE(c.changes.size(), std::size_t(1));
    QCOMPARE(std::string(c.changes[0].text), std::string("Abbrechen"));
}

int main(int argc, char **argv)
{
    // As the editor's main() does, before any thread starts.
    g_endingSignals = storage::TakeEndingSignals();
    QApplication app(argc, argv);
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
