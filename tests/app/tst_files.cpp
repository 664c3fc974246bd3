// Opening, saving and closing through the real window, with the dialogs and
// questions answered in place of the user.

#include "TestPrompts.h"

#include "DisplayText.h"
#include "misc.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace halvorn;

namespace {

// Asks the C library for the wording at run time, so the expected messages follow the platform and
// locale the test runs on instead of repeating fixed text.
QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file as another translator's tool might have left it: an entry the
// catalogue lacks, a duplicate, translations with spaces and a 0 byte.
const TEntryList kForeignEntries = {
    {"Add", "  Hinzuf\xFCgen "}, {"Not in the catalogue", "Nicht da"}, {"Add", "zweimal"},
    {"Back", std::string("Zur\0ck", 6)}, {"from", "\tvon"},
};

// The state a failed command must leave alone.
struct Snapshot {
    // Held by value, so what the window does later cannot reach a snapshot already taken.
    TEntryList entries;
    QString fileName, language, author, english, translated;
    int row;
    bool modified;

    // The texts are read from the widgets and not from the document behind them, so a command that
    // left the data alone but changed the screen would still be noticed. Whether menu actions are
    // enabled is not part of the state; the tests check that separately.
    explicit Snapshot(const TfrmMain &w)
        : entries(w.Entries), fileName(w.FileName), language(w.ebxLanguage->text()), author(w.ebxAuthor->text()),
          english(w.ebxEnglish->text()), translated(w.ebxTranslated->text()), row(w.sgTranslation->currentRow()),
          modified(w.Modified)
    {
    }
    // The defaulted comparison goes through the fields one by one, so a field added above is
    // compared without further work, but the constructor has to fill it.
    bool operator==(const Snapshot &) const = default;
};

// The folder is removed with its contents when the fixture goes out of scope, so a test needs no
// clean-up of its own. path() only puts a name together and creates nothing.
struct FilesFixture : WindowFixture {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // New, a language, an author and one translation.
    void makeDocument()
    {
        // New has to come first: a fresh window holds no entries, and rowOf() needs the row for
        // "Add". The row is clicked before typing so that "Hinzu" goes to that entry. The spaces
        // around "Anna" are there on purpose; saveAsWritesTheDocumentAndReopensIt expects them
        // back untrimmed.
        window.mnuFileNew->trigger();
        type(window.ebxLanguage, "German");
        type(window.ebxAuthor, " Anna ");
        clickRow(rowOf("Add"));
        type(window.ebxTranslated, "Hinzu");
    }
    // Computed from the window as it is at the moment of the call. A test whose command replaces
    // the document must therefore call this before the command, as openAsksAboutUnsavedChanges
    // does.
    std::string expectedBytes() const
    {
        return SerializeTranslationFile(FromDisplay(window.ebxLanguage->text()).value(),
                                        FromDisplay(window.ebxAuthor->text()).value(), window.Entries);
    }
    // sendEvent() delivers the event before it returns, so the window's answer can be read at
    // once. True means the window let the close go ahead; the event alone does not hide the
    // window.
    bool tryClose()
    {
        QCloseEvent event;
        QApplication::sendEvent(&window, &event);
        return event.isAccepted();
    }
};

// Holds an exclusive lock on a file, as a second copy of the editor does
// while it reads or writes it.
class OtherEditor {
public:
    // A flock() lock belongs to the open file and not to the process, so this separate open
    // conflicts with the one the window makes, although both run in the same process. The file
    // must already exist, since it is opened without O_CREAT.
    explicit OtherEditor(const QString &path) : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY))
    {
        // LOCK_NB makes a lock held elsewhere fail at once instead of hanging the test. Without
        // the lock the cases that need it would prove nothing, so the whole run ends here.
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            qFatal("could not lock %s", qPrintable(path));
    }
    // Closing the descriptor also releases the lock, so it lasts exactly as long as the object.
    ~OtherEditor() { ::close(fd_); }

private:
    // Owned by this object and closed once; the tests keep the object behind a unique_ptr rather
    // than copy it.
    int fd_;
};

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row. Tests that need a window build their own
// fixture, so nothing carries over from one test or row to the next.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void saveAsWritesTheDocumentAndReopensIt();
    void untouchedEntriesSurviveByteForByte();
    void openedFileCanBeCompletedAndSavedAs();
    void hugeTextIsShownInPartAndSavedWhole();
    void saveAfterSaveAsUsesTheName();
    void openCancelledStillEnablesSave();
    void openAsksAboutUnsavedChanges();
    void versions_data();
    void versions();
    void failedOpenChangesNothing_data();
    void failedOpenChangesNothing();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void saveKeepsPermissionBits();
    void closing_data();
    void closing();
    void errorTextGetsAFullStop_data();
    void errorTextGetsAFullStop();
    void boxesAndDialogsAreSetUp();
    void saveDialogRemembersItsPath();
};

void TestFiles::saveAsWritesTheDocumentAndReopensIt()
{
    FilesFixture f;
    f.makeDocument();
    const QString file = f.path("german.qrx");
    // Queued before the command, because the dialog is answered while trigger() runs. With no name
    // queued the dialog counts as cancelled.
    f.prompts.setNextFileName(file);
    f.window.mnuFileSaveAs->trigger();
    QVERIFY(f.prompts.errors.isEmpty());
    QCOMPARE(ReadBytes(file), f.expectedBytes());
    QCOMPARE(f.window.FileName, file);
    QVERIFY(!f.window.Modified);

    // Reading ends with the completion and its sort, which may reorder
    // texts that compare equal ("due" and "Due").
    TEntryList saved = f.window.Entries;
    MergeEnglishStrings(saved);
    // A second window starts empty, so what it shows afterwards can only have come from the file.
    WindowFixture g;
    g.prompts.setNextFileName(file);
    g.window.mnuFileOpen->trigger();
    QVERIFY(g.prompts.errors.isEmpty());
    QCOMPARE(g.window.Entries, saved);
    QCOMPARE(g.window.ebxLanguage->text(), QString("German"));
    QCOMPARE(g.window.ebxAuthor->text(), QString(" Anna "));
    QCOMPARE(g.window.FileName, file);
    // Rows count from 1 while Entries counts from 0, so this is the first entry.
    QCOMPARE(g.row(), 1);
    QVERIFY(!g.window.Modified);
}

void TestFiles::untouchedEntriesSurviveByteForByte()
{
    FilesFixture f;
    const QString file = f.path("foreign.QRX");
    QVERIFY(WriteBytes(file, SerializeTranslationFile("Deutsch", "", kForeignEntries)));
    f.prompts.setNextFileName(file);
    f.window.mnuFileOpen->trigger();
    // Of the five foreign entries, the first "Add", "Back" and "from" take their places among the
    // 344 texts. "Not in the catalogue" and the second "Add" come on top, which makes 346.
    QCOMPARE(f.window.Entries.size(), std::size_t(344 + 2));  // the unknown text and the duplicate
    // Sorting and moving the focus touch the grid and the edit boxes without editing anything.
    // Neither may trim a space, turn the tab into something else or cut "Zur" off at its 0 byte.
    f.window.mnuSortByTranslated->trigger();
    f.window.sgTranslation->setFocus();
    f.window.mnuFileSave->trigger();
    QVERIFY(f.prompts.errors.isEmpty());

    auto reread = ParseTranslationFile(ReadBytes(file));
    // std::get throws if the parser returned an error instead of a file, so a damaged save cannot
    // pass unnoticed.
    TEntryList saved = std::get<TranslationFile>(reread).Entries;
    // Both texts of an entry are compared, so the two "Add" entries are looked for separately and
    // losing either one fails. Order is not checked, since the sort has changed it.
    for (const TTranslationEntry &e : kForeignEntries)
        QVERIFY2(std::find(saved.begin(), saved.end(), e) != saved.end(), e.English.c_str());
}

// The file has no entries and New was never chosen, so whatever is enabled here was enabled by
// Open alone.
void TestFiles::openedFileCanBeCompletedAndSavedAs()
{
    FilesFixture f;
    const QString file = f.path("a.qrx");
    QVERIFY(WriteBytes(file, SerializeTranslationFile("x", "y", {})));
    f.prompts.setNextFileName(file);
    f.window.mnuFileOpen->trigger();
    QVERIFY(f.window.mnuFileSave->isEnabled());
    QVERIFY(f.window.mnuFileSaveAs->isEnabled());
    QVERIFY(f.window.ebxLanguage->isEnabled());
    QVERIFY(f.window.ebxAuthor->isEnabled());
}

// A translation of megabytes: its cell shows the beginning, the entry and
// the saved file keep all of it.
void TestFiles::hugeTextIsShownInPartAndSavedWhole()
{
    FilesFixture f;
    const QString file = f.path("huge.qrx");
    std::string huge;
    // Grows the text to at least 4 MiB (4 << 20 is 4194304 bytes). The running number makes the
    // pieces differ, so a lost or repeated piece would show, and "Ende" marks the tail that a cut
    // would lose.
    for (int i = 0; huge.size() < (4u << 20); ++i)
        huge += "Zeile " + std::to_string(i) + " \xFC\xDF ";
    huge += "Ende";
    QVERIFY(WriteBytes(file, SerializeTranslationFile("Deutsch", "", {{"Add", huge}, {"About", "Info"}})));
    f.prompts.setNextFileName(file);
    f.window.mnuFileOpen->trigger();
    QVERIFY(f.prompts.errors.isEmpty());

    const int row = f.rowOf("Add");
    QCOMPARE(f.window.Entries[static_cast<std::size_t>(row - 1)].Translated, huge);
    TranslationGrid *grid = f.window.sgTranslation;
    const QModelIndex cell = grid->model()->index(row - 1, TranslationGrid::colTranslated);
    const QString shown = grid->model()->data(cell, Qt::DisplayRole).toString();
    // The expected cell text is cut from the stored bytes first and converted afterwards, so the
    // limit counts bytes of the entry. The string_view avoids copying the megabytes just to take
    // their beginning.
    QCOMPARE(shown, ToDisplay(std::string_view(huge).substr(0, TranslationGrid::kMaxCellChars)));
    const QModelIndex short_ = grid->model()->index(f.rowOf("About") - 1, TranslationGrid::colTranslated);
    QCOMPARE(grid->model()->data(short_, Qt::DisplayRole).toString(), QString("Info"));
    // The row painted on screen.
    grid->setCurrentRow(row);
    // grab() paints the grid into a pixmap straight away, so the drawing code really runs over the
    // huge text instead of waiting for the event loop.
    QVERIFY(!grid->grab().isNull());

    f.window.mnuFileSave->trigger();
    QVERIFY(f.prompts.errors.isEmpty());
    auto reread = ParseTranslationFile(ReadBytes(file));
    const TEntryList saved = std::get<TranslationFile>(reread).Entries;
    QVERIFY(std::find(saved.begin(), saved.end(), TTranslationEntry{"Add", huge}) != saved.end());
}

void TestFiles::saveAfterSaveAsUsesTheName()
{
    FilesFixture f;
    f.makeDocument();
    const QString file = f.path("named.qrx");
    f.prompts.setNextFileName(file);
    f.window.mnuFileSaveAs->trigger();
    f.type(f.window.ebxTranslated, "!");
    f.window.mnuFileSave->trigger();
    // Still the one dialog from Save As: the second save had a name and did not ask. The "!" typed
    // in between gives it something new to write.
    QCOMPARE(f.prompts.saveDialogs.size(), 1);
    QCOMPARE(ReadBytes(file), f.expectedBytes());
    QVERIFY(!f.window.Modified);
}

void TestFiles::openCancelledStillEnablesSave()
{
    FilesFixture f;
    f.window.mnuFileOpen->trigger();  // no file name: cancelled
    QCOMPARE(f.prompts.openDialogs.size(), 1);
    QVERIFY(f.window.mnuFileSave->isEnabled());
    // Unlike Save, Save As stays disabled until a document exists;
    // openedFileCanBeCompletedAndSavedAs shows the other side.
    QVERIFY(!f.window.mnuFileSaveAs->isEnabled());

    // Save then asks for a name and writes what is on screen.
    const QString file = f.path("empty.qrx");
    f.prompts.setNextFileName(file);
    f.window.mnuFileSave->trigger();
    // Neither New nor a successful Open came before, so the file holds empty texts and no entries.
    QCOMPARE(ReadBytes(file), SerializeTranslationFile("", "", {}));
}

void TestFiles::openAsksAboutUnsavedChanges()
{
    FilesFixture f;
    const QString other = f.path("other.qrx");
    QVERIFY(WriteBytes(other, SerializeTranslationFile("Other", "", {})));
    f.makeDocument();

    // Cancel stops before the dialog.
    f.prompts.setNextAnswer(Answer::Cancel);
    f.window.mnuFileOpen->trigger();
    QVERIFY(f.prompts.openDialogs.isEmpty());

    // Yes with the save dialog cancelled stops too.
    f.prompts.setNextAnswer(Answer::Yes);
    // The document has never been saved, so Yes leads to the save dialog, which is cancelled
    // because no name is queued.
    f.window.mnuFileOpen->trigger();
    QCOMPARE(f.prompts.saveDialogs.size(), 1);
    QVERIFY(f.prompts.openDialogs.isEmpty());
    QVERIFY(f.window.Modified);

    // Yes with a name saves, then opens.
    const QString mine = f.path("mine.qrx");
    f.prompts.setNextAnswer(Answer::Yes);
    // Names are handed out in the order they were queued: the save dialog takes the first and the
    // open dialog the second.
    f.prompts.setNextFileName(mine);
    f.prompts.setNextFileName(other);
    // Taken before the command, since afterwards the window shows the other file.
    const std::string expected = f.expectedBytes();
    f.window.mnuFileOpen->trigger();
    QCOMPARE(ReadBytes(mine), expected);
    QCOMPARE(f.window.FileName, other);
    QCOMPARE(f.window.ebxLanguage->text(), QString("Other"));
    // One question for each of the three Opens: the first two left the changes unsaved, so the
    // next one had to ask again.
    QCOMPARE(f.prompts.questions.size(), 3);
}

void TestFiles::versions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("opens");
    QTest::newRow("1") << 1 << true;
    QTest::newRow("0") << 0 << true;
    // The version has to be compared as a signed number. Written as four bytes, -1 is FF FF FF FF;
    // read as unsigned it would be far above 1 and refused like 0x7fffffff.
    QTest::newRow("-1") << -1 << true;
    QTest::newRow("2") << 2 << false;
    QTest::newRow("0x7fffffff") << 0x7fffffff << false;
}

void TestFiles::versions()
{
    QFETCH(int, version);
    QFETCH(bool, opens);
    FilesFixture f;
    std::string bytes = SerializeTranslationFile("Lang", "", {{"Add", "Hinzu"}});
    std::string prefix;
    WriteInt32(prefix, version);
    // The version is the first four bytes of the file. Swapping exactly those leaves the rest
    // valid, so only the version can decide the outcome.
    bytes.replace(0, 4, prefix);
    const QString file = f.path("v.qrx");
    QVERIFY(WriteBytes(file, bytes));
    const Snapshot before(f.window);
    f.prompts.setNextFileName(file);
    f.window.mnuFileOpen->trigger();
    if (opens) {
        QVERIFY(f.prompts.errors.isEmpty());
        QCOMPARE(f.window.ebxLanguage->text(), QString("Lang"));
    } else {
        QCOMPARE(f.prompts.errors.size(), 1);
        QCOMPARE(f.prompts.errors[0].caption, QString("Error"));
        QCOMPARE(f.prompts.errors[0].text, QString("File version not recognized.  Please ensure you have the "
                                                   "latest translation editor program."));
        QVERIFY(Snapshot(f.window) == before);
    }
    // Holds in both branches: a refused version enables Save just as a cancelled Open does,
    // whereas the failures in failedOpenChangesNothing leave it as it was.
    QVERIFY(f.window.mnuFileSave->isEnabled());
}

void TestFiles::failedOpenChangesNothing_data()
{
    // The test puts the path in place of %1. A message without %1 is only the beginning of the
    // text shown.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // The reason, as Save gives it.
    QTest::newRow("missing") << "missing" << "Cannot open file %1: " + Reason(ENOENT) + ".";
    QTest::newRow("held by another copy") << "locked" << "Cannot open file %1: the file is in use by another program.";
    QTest::newRow("a folder") << "folder" << "Cannot open file %1: " + Reason(EISDIR) + ".";
    QTest::newRow("a named pipe") << "pipe" << "Cannot open file %1: it is not a regular file.";
    QTest::newRow("a device") << "device" << "Cannot open file %1: it is not a regular file.";
    QTest::newRow("damaged") << "damaged" << "The file is damaged";
}

void TestFiles::failedOpenChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    FilesFixture f;
    const QString good = f.path("good.qrx");
    // Saved under a name and then edited, so the window has a file name, unsaved changes and a
    // question to ask, all of which the failed Open could disturb.
    f.makeDocument();
    f.prompts.setNextFileName(good);
    f.window.mnuFileSaveAs->trigger();
    f.type(f.window.ebxTranslated, " more");
    f.window.mnuFileSave->setEnabled(false);  // to see that a failed Open leaves it alone
    const Snapshot before(f.window);

    QString target = f.path("target.qrx");
    // Lives until the end of the test, so the lock is held throughout the Open. The kind "missing"
    // matches no branch below, and the target is simply never created.
    std::unique_ptr<OtherEditor> other;
    if (kind == "locked") {
        QVERIFY(WriteBytes(target, SerializeTranslationFile("", "", {})));
        other = std::make_unique<OtherEditor>(target);
    } else if (kind == "folder") {
        QVERIFY(QDir(f.dir.path()).mkdir("target.qrx"));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);  // no writer: must not hang
    } else if (kind == "device") {
        // This device never runs out of bytes, so an Open that tried to read it to the end would
        // not return.
        target = "/dev/zero";
    } else if (kind == "damaged") {
        std::string bytes = SerializeTranslationFile("", "", kForeignEntries);
        // Three bytes off the end damage the last of the five entries, which is why the message
        // must name entry 5, counting from 1.
        QVERIFY(WriteBytes(target, bytes.substr(0, bytes.size() - 3)));
    }
    // No gives up the unsaved changes and lets the Open go on to the dialog. As the Open then
    // fails, the changes must still be there, Modified included.
    f.prompts.answers.enqueue(Answer::No);
    f.prompts.setNextFileName(target);
    f.window.mnuFileOpen->trigger();

    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].caption, kAppTitle);
    if (message.contains("%1"))
        QCOMPARE(f.prompts.errors[0].text, message.arg(target));
    else
        QVERIFY2(f.prompts.errors[0].text.startsWith(message), qPrintable(f.prompts.errors[0].text));
    if (kind == "damaged")
        QVERIFY2(f.prompts.errors[0].text.contains("entry 5"), qPrintable(f.prompts.errors[0].text));
    QVERIFY(Snapshot(f.window) == before);
    QVERIFY(!f.window.mnuFileSave->isEnabled());

    // Save still goes to the file that was open.
    f.window.mnuFileSave->setEnabled(true);
    f.window.mnuFileSave->trigger();
    QCOMPARE(ReadBytes(good), f.expectedBytes());
}

void TestFiles::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder missing") << "missing folder";
    QTest::newRow("held by another copy") << "locked";
}

void TestFiles::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, kind);
    FilesFixture f;
    QString file = f.path("old.qrx");
    const std::string old = "old contents";
    QVERIFY(WriteBytes(file, old));
    f.makeDocument();
    std::unique_ptr<OtherEditor> other;
    // Only the target moves to a folder that does not exist; old.qrx stays where it is, so the
    // later checks on it hold for both kinds.
    if (kind == "missing folder")
        file = f.path("no such folder/old.qrx");
    else if (kind == "locked")
        other = std::make_unique<OtherEditor>(file);

    f.prompts.setNextFileName(file);
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].caption, kAppTitle);
    const QString text = f.prompts.errors[0].text;
    QVERIFY2(text.startsWith("Cannot create file " + file + ": "), qPrintable(text));
    // The same message with an empty reason is the shortest possible, so anything longer carries a
    // reason. Its wording is left open because it depends on the cause.
    QVERIFY2(text.size() > QString("Cannot create file " + file + ": .").size(), "no reason given");
    QVERIFY(text.endsWith('.'));
    QVERIFY(f.window.Modified);
    QCOMPARE(f.window.FileName, file);  // the name chosen stays
    QCOMPARE(ReadBytes(f.path("old.qrx")), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up here.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.qrx"});

    // A close answered Yes does not get past the failed save.
    f.prompts.setNextAnswer(Answer::Yes);
    QVERIFY(!f.tryClose());
}

void TestFiles::saveKeepsPermissionBits()
{
    FilesFixture f;
    const QString file = f.path("shared.qrx");
    QVERIFY(WriteBytes(file, "old"));
    // Read and write for the owner, read for the group: mode 0640. QFile::permissions() also
    // reports the User flags, which describe the user running the test, so they must be in the set
    // for the comparison below to match.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadUser | QFile::WriteUser;
    QVERIFY(QFile::setPermissions(file, perms));
    f.makeDocument();
    f.prompts.setNextFileName(file);
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(ReadBytes(file), f.expectedBytes());
    QCOMPARE(QFile::permissions(file), perms);
}

void TestFiles::closing_data()
{
    // "named" means the document was saved under a name before the edit; "written" means the close
    // changed the bytes of that file. In the last row the translation has lost {1}, so the save is
    // refused and the window stays open.
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QList<int>>("answers");  // Answer values
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("badPlaceholder");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    const int yes = int(Answer::Yes), no = int(Answer::No), cancel = int(Answer::Cancel);
    QTest::newRow("nothing unsaved") << false << QList<int>{} << true << false << true << false;
    QTest::newRow("Cancel") << true << QList<int>{cancel} << true << false << false << false;
    QTest::newRow("No") << true << QList<int>{no} << true << false << true << false;
    QTest::newRow("Yes with a name") << true << QList<int>{yes} << true << false << true << true;
    QTest::newRow("Yes, dialog cancelled") << true << QList<int>{yes} << false << false << false << false;
    QTest::newRow("Yes, placeholder dropped") << true << QList<int>{yes} << true << true << false << false;
}

void TestFiles::closing()
{
    QFETCH(bool, edited);
    QFETCH(QList<int>, answers);
    QFETCH(bool, named);
    QFETCH(bool, badPlaceholder);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    FilesFixture f;
    const QString file = f.path("close.qrx");
    f.window.mnuFileNew->trigger();
    if (named) {
        f.prompts.setNextFileName(file);
        f.window.mnuFileSaveAs->trigger();
    }
    if (edited) {
        f.clickRow(f.rowOf("Set {0} watched by {1}?"));
        f.type(f.window.ebxTranslated, badPlaceholder ? "{0}" : "{0} {1}");
    }
    // Read after the first save and before the close, so a difference later can only come from the
    // close. In the unnamed row nothing creates the file, and both reads see the same.
    const std::string before = ReadBytes(file);
    for (int a : answers)
        f.prompts.setNextAnswer(Answer(a));
    f.window.mnuFileExit->trigger();

    QCOMPARE(!f.window.isVisible(), closes);
    QCOMPARE(f.prompts.questions.size(), edited ? 1 : 0);
    QCOMPARE(ReadBytes(file) != before, written);
    QCOMPARE(f.prompts.errors.size(), badPlaceholder ? 1 : 0);
    // A named document has its one dialog from the Save As above, and the close adds none. An
    // unnamed one gets a dialog only when the answer is Yes. The list is checked for being empty
    // before its first answer is read.
    QCOMPARE(f.prompts.saveDialogs.size(), named ? 1 : int(!answers.isEmpty() && answers[0] == int(Answer::Yes)));
}

void TestFiles::errorTextGetsAFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // The last character decides. Hyphen (45) and full stop (46) are left alone while slash (47)
    // gets a full stop, which pins the boundary from both sides. An empty message has no last
    // character and must stay empty.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("letter") << "Cannot open file /a/b.qrx" << "Cannot open file /a/b.qrx.";
    QTest::newRow("full stop") << "Ends." << "Ends.";
    QTest::newRow("slash (47)") << "Cannot open file /a/" << "Cannot open file /a/.";
    QTest::newRow("hyphen (45)") << "name-" << "name-";
    QTest::newRow("parenthesis") << "(x)" << "(x)";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Datei ä") << QString::fromUtf8("Datei ä.");
}

void TestFiles::errorTextGetsAFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ApplicationErrorText(message), shown);
}

void TestFiles::boxesAndDialogsAreSetUp()
{
    // The boxes are built but never run, so nothing waits for a user. The double space and the {0}
    // show that the text goes in unaltered.
    auto error = DialogPrompts::makeErrorBox(nullptr, "Error", "Text  as is {0}");
    QCOMPARE(error->windowTitle(), QString("Error"));
    QCOMPARE(error->text(), QString("Text  as is {0}"));
    QCOMPARE(error->icon(), QMessageBox::Critical);
    QCOMPARE(error->buttons().size(), 1);
    QCOMPARE(error->buttons()[0]->text(), QString("OK"));
    QCOMPARE(error->defaultButton(), error->button(QMessageBox::Ok));
    QCOMPARE(error->escapeButton(), error->button(QMessageBox::Ok));

    auto information = DialogPrompts::makeInformationBox(nullptr, "Title", "No text contains \"Zebra\".");
    QCOMPARE(information->windowTitle(), QString("Title"));
    QCOMPARE(information->text(), QString("No text contains \"Zebra\"."));
    QCOMPARE(information->icon(), QMessageBox::Information);
    // By default Qt guesses whether a text is rich text. This one can quote what the user searched
    // for, so anything resembling markup must appear as typed.
    QCOMPARE(information->textFormat(), Qt::PlainText);
    QCOMPARE(information->buttons().size(), 1);
    QCOMPARE(information->defaultButton(), information->button(QMessageBox::Ok));
    QCOMPARE(information->escapeButton(), information->button(QMessageBox::Ok));

    auto confirm = DialogPrompts::makeConfirmBox(nullptr, "Changes have been made. Save now?");
    QCOMPARE(confirm->windowTitle(), QString("Confirm"));
    QCOMPARE(confirm->icon(), QMessageBox::Question);
    QStringList buttons;
    for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        buttons << confirm->button(b)->text();
    QCOMPARE(buttons, QStringList({"&Yes", "&No", "Cancel"}));
    QCOMPARE(confirm->defaultButton(), confirm->button(QMessageBox::Yes));
    // Escape means Cancel here and not No, so dismissing the box never throws changes away.
    QCOMPARE(confirm->escapeButton(), confirm->button(QMessageBox::Cancel));

    // Replacing another program's changes takes a deliberate Yes.
    auto question = DialogPrompts::makeQuestionBox(nullptr, "Replace it?");
    QCOMPARE(question->windowTitle(), QString("Confirm"));
    QCOMPARE(question->icon(), QMessageBox::Question);
    QCOMPARE(question->buttons().size(), 2);
    QCOMPARE(question->button(QMessageBox::Yes)->text(), QString("&Yes"));
    QCOMPARE(question->button(QMessageBox::No)->text(), QString("&No"));
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
    QCOMPARE(question->escapeButton(), question->button(QMessageBox::No));

    QTemporaryDir dir;
    const FileDialogState state{dir.filePath("last.qrx"), {}};
    // Both functions share one signature, so one loop can check what the dialogs have in common,
    // and comparing the pointer tells which of the two is being built.
    for (auto make : {&DialogPrompts::makeOpenDialog, &DialogPrompts::makeSaveDialog}) {
        auto dialog = make(nullptr, state);
        QCOMPARE(dialog->defaultSuffix(), QString("QRX"));
        QCOMPARE(dialog->nameFilters(), QStringList{"Halvorn Mobile Translation Files (*.qrx *.QRX)"});
        // The state names a file, and the dialog must start in its folder. Canonical paths are
        // compared because the temporary folder may be reached through a symbolic link.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        const bool save = make == &DialogPrompts::makeSaveDialog;
        QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog->fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Qt's own question before overwriting must stay switched on.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
    }
}

void TestFiles::saveDialogRemembersItsPath()
{
    FilesFixture f;
    QCOMPARE(f.window.dlgSave.initialFolder, QCoreApplication::applicationDirPath() + "/");
    QVERIFY(f.window.dlgOpen.initialFolder.isEmpty());
    f.makeDocument();
    const QString file = f.path("first.qrx");
    f.prompts.setNextFileName(file);
    f.window.mnuFileSaveAs->trigger();
    f.window.mnuFileSaveAs->trigger();  // cancelled
    f.window.mnuFileSaveAs->trigger();
    // Each record holds the state its dialog was opened with: nothing at first, then the saved
    // file. The second dialog was cancelled, and the third still gets the same path, so cancelling
    // does not clear it. The open dialog keeps its own state, which saving leaves untouched.
    QCOMPARE(f.prompts.saveDialogs[0].lastPath, QString());
    QCOMPARE(f.prompts.saveDialogs[1].lastPath, file);
    QCOMPARE(f.prompts.saveDialogs[2].lastPath, file);
    QCOMPARE(f.window.dlgOpen.lastPath, QString());
}

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
