// Saving when the disk or the file system refuses, when the file belongs to
// someone else, and when another window or program saved it meanwhile.
//
// The system calls fail for real: this test runs with a preloaded library
// (tests/shim) that makes the n-th call of the save fail, so the window's
// own save path runs unchanged. Every failure leaves the old file exactly as
// it was and nothing beside it, keeps the document marked as modified, and
// tells the user the path and the reason.

#include "TestPrompts.h"

#include "DisplayText.h"
#include "Journal.h"
#include "Recovery.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace halvorn;

namespace {

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct stat StatOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        qFatal("no file %s", qPrintable(path));
    return st;
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Runs a block as an unprivileged user when the tests run as root, so that
// permission bits stop it as they stop a translator.
class Unprivileged {
public:
    Unprivileged() : wasRoot_(::geteuid() == 0)
    {
        if (wasRoot_ && ::seteuid(65534) != 0)
            qFatal("could not drop privileges");
    }
    ~Unprivileged()
    {
        if (wasRoot_ && ::seteuid(0) != 0)
            qFatal("could not restore privileges");
    }

private:
    bool wasRoot_;
};

// Steers the preloaded fault library for one folder.
class Faults {
public:
    explicit Faults(const QString &folder)
    {
        qputenv("HALVORN_FAULT_DIR", QFile::encodeName(QFileInfo(folder).canonicalFilePath()));
        qputenv("HALVORN_FAULT_LOG", QFile::encodeName(log_.filePath("calls")));
    }
    ~Faults()
    {
        for (const char *name : {"HALVORN_FAULT_DIR", "HALVORN_FAULT_LOG", "HALVORN_FAULT", "HALVORN_FAULT_RUN",
                                 "HALVORN_NO_TMPFILE", "HALVORN_FAULT_FSTATAT"})
            qunsetenv(name);
    }
    // The n-th call from now fails with error (0: none does).
    void failNth(int n, int error) { set(QByteArray::number(n) + ':' + QByteArray::number(error)); }
    // The n-th call from now and every one after it fail with error.
    void failFrom(int n, int error) { set(QByteArray::number(n) + "+:" + QByteArray::number(error)); }
    // The n-th call from now first runs command.
    void runAt(int n, const QByteArray &command)
    {
        qputenv("HALVORN_FAULT_RUN", command);
        set(QByteArray::number(n) + ":run");
    }
    // The n-th look at a name in the folder from now fails with error.
    void failLook(int n, int error)
    {
        qputenv("HALVORN_FAULT_FSTATAT", QByteArray::number(n) + ':' + QByteArray::number(error));
    }
    // The n-th look at a name in the folder from now is made, then command
    // runs.
    void runAfterLook(int n, const QByteArray &command)
    {
        qputenv("HALVORN_FAULT_RUN", command);
        qputenv("HALVORN_FAULT_FSTATAT", QByteArray::number(n) + ":run");
    }
    // The calls counted since the last failNth or runAt, one a line:
    // "fdatasync", "write failed 5", "fdatasync ran".
    QStringList calls() const
    {
        QFile file(log_.filePath("calls"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    void set(const QByteArray &rule)
    {
        QFile::remove(log_.filePath("calls"));
        qputenv("HALVORN_FAULT", QByteArray::number(++tag_) + ':' + rule);
    }
    QTemporaryDir log_;
    int tag_ = 0;
};

// A window whose document was saved once to dir/old.qrx and then edited.
struct SavedFixture : WindowFixture {
    QTemporaryDir dir;
    QString folder;
    QString file;
    std::string old;

    explicit SavedFixture(QString where = {})
    {
        folder = where.isEmpty() ? dir.path() : where;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
        file = folder + "/old.qrx";
        window.mnuFileNew->trigger();
        prompts.setNextFileName(file);
        window.mnuFileSaveAs->trigger();
        old = ReadBytes(file);
        clickRow(rowOf("Add"));
        type(window.ebxTranslated, "Hinzu");
        type(window.ebxLanguage, "Deutsch");
        QVERIFY(window.Modified);
        QVERIFY(prompts.errors.isEmpty());
    }

    std::string document() const
    {
        return SerializeTranslationFile(FromDisplay(window.ebxLanguage->text()).value(),
                                        FromDisplay(window.ebxAuthor->text()).value(), window.Entries);
    }

    // Saves and checks that it failed as a failed save must.
    void saveFails(const QString &reason)
    {
        prompts.errors.clear();
        window.mnuFileSave->trigger();
        QCOMPARE(prompts.errors.size(), 1);
        QCOMPARE(prompts.errors[0].caption, kAppTitle);
        const QString prefix = "Cannot create file " + file + ": ";
        QVERIFY2(prompts.errors[0].text.startsWith(prefix), qPrintable(prompts.errors[0].text));
        QVERIFY2(prompts.errors[0].text.contains(reason, Qt::CaseInsensitive), qPrintable(prompts.errors[0].text));
        QVERIFY(window.Modified);
        QCOMPARE(ReadBytes(file), old);
        QCOMPARE(FilesIn(folder), QStringList{"old.qrx"});
    }
};

}  // namespace

class TestSaveFailures : public QObject {
    Q_OBJECT
private slots:
    void faultAtEveryCall_data();
    void faultAtEveryCall();
    void restoreThatFailsNamesTheBackup();
    void fullFileSystem();
    void folderThatCannotBeWritten();
    void readOnlyTarget();
    void targetThatIsNotAFile();
    void symbolicLinks_data();
    void symbolicLinks();
    void failedSaveThroughALinkKeepsBoth();
    void ownerGroupAndLinksKept_data();
    void ownerGroupAndLinksKept();
    void changedByAnotherWindow();
    void looksAtTheName();
    void saveAsToAnotherNameOfTheOpenFile();
    void qrxWaitsForNothingWhileTheEditorSaves();
    void recoveryJournalFaults();
    void journalFlushedASecondAfterAChange();
    void failedJournalRetriedAfterAPause();
    void journalSeenOnlyWhole_data();
    void journalSeenOnlyWhole();
    void typingGoesOnPastAJournalFailure();
};

void TestSaveFailures::faultAtEveryCall_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("error");
    for (const char *way : {"replace", "named temporary file", "in place"}) {
        QTest::addRow("%s, EIO", way) << QString(way) << EIO;
        QTest::addRow("%s, ENOSPC", way) << QString(way) << ENOSPC;
    }
}

// Fails the first call of the save, then the second, and so on, until one
// save gets through; like a disk that gives up at any moment. Prints the
// calls and what each failure left.
void TestSaveFailures::faultAtEveryCall()
{
    QFETCH(QString, way);
    QFETCH(int, error);
    SavedFixture f;
    QStringList files{"old.qrx"};
    const QString second = f.folder + "/second.qrx";
    if (way == "in place") {
        // A second name for the file: only a write into it keeps both.
        QCOMPARE(::link(QFile::encodeName(f.file), QFile::encodeName(second)), 0);
        files << "second.qrx";
    }
    Faults faults(f.folder);
    if (way == "named temporary file")
        qputenv("HALVORN_NO_TMPFILE", "1");
    const ino_t inode = StatOf(f.file).st_ino;

    for (int n = 1;; ++n) {
        QVERIFY2(n < 100, "the save never got through");
        // A new text each time, so that old and new content always differ.
        f.type(f.window.ebxTranslated, "x");
        const std::string before = ReadBytes(f.file);
        const std::string after = f.document();
        QVERIFY(before != after);

        faults.failNth(n, error);
        f.prompts.errors.clear();
        f.window.mnuFileSave->trigger();
        const QStringList calls = faults.calls();
        const QString failed = calls.filter(" failed ").value(0);

        if (!failed.startsWith("unlinkat"))
            QCOMPARE(FilesIn(f.folder), files);
        QVERIFY2(f.prompts.questions.isEmpty(), "its own save taken for another program's");
        if (way == "in place")
            QCOMPARE(StatOf(f.file).st_ino, inode);
        if (failed.isEmpty()) {
            QVERIFY2(f.prompts.errors.isEmpty(), qPrintable(f.prompts.errors.value(0).text));
            QVERIFY(!f.window.Modified);
            QCOMPARE(ReadBytes(f.file), after);
            if (way == "in place")
                QCOMPARE(ReadBytes(second), after);
            qInfo("%s: the save makes %lld calls: %s", qPrintable(way), qlonglong(calls.size()),
                  qPrintable(calls.join(", ")));
            break;
        }
        QCOMPARE(f.prompts.errors.size(), 1);
        const QString text = f.prompts.errors[0].text;
        QVERIFY2(text.startsWith("Cannot create file " + f.file + ": "), qPrintable(text));
        QVERIFY2(text.contains(Reason(error)), qPrintable(text));
        QVERIFY(f.window.Modified);
        // Before the new file has taken the old one's place, the old one
        // stays byte for byte; after, only a failed flush is left to tell.
        const bool inPlace = text.contains("the new content is in place");
        QCOMPARE(ReadBytes(f.file), inPlace ? after : before);
        if (failed.startsWith("unlinkat")) {
            // The backup of the old content could not be removed: it is
            // named, and a later save is not misled by it, nor touches it.
            QCOMPARE(text, "Cannot create file " + f.file + ": the new content is in place, but old.qrx~, the copy of "
                           "the previous content made for the save, could not be removed (" + Reason(error) +
                           "); it is out of date.");
            QStringList withBackup = files + QStringList{"old.qrx~"};
            withBackup.sort();
            QCOMPARE(FilesIn(f.folder), withBackup);
            QCOMPARE(ReadBytes(f.folder + "/old.qrx~"), before);
            faults.failNth(0, error);
            f.type(f.window.ebxTranslated, "y");
            const std::string next = f.document();
            f.prompts.errors.clear();
            f.window.mnuFileSave->trigger();
            QVERIFY2(f.prompts.errors.isEmpty(), qPrintable(f.prompts.errors.value(0).text));
            QVERIFY(!f.window.Modified);
            QCOMPARE(ReadBytes(f.file), next);
            QCOMPARE(ReadBytes(f.folder + "/old.qrx~"), before);
            QVERIFY(QFile::remove(f.folder + "/old.qrx~"));
        }
        qInfo("%s: call %d (%s) fails: %s", qPrintable(way), n, qPrintable(failed),
              inPlace ? "new content in place, error shown, still modified"
                      : "old file byte for byte, error shown, still modified");
    }
}

// Writing into the file (it has a second hard link) on a disk that fails
// for good from some call on: the rewrite fails and so does putting the old
// content back, so the message names the backup that holds it, and the
// backup stays. Every failure before the rewrite leaves the old file alone.
void TestSaveFailures::restoreThatFailsNamesTheBackup()
{
    SavedFixture f;
    QCOMPARE(::link(QFile::encodeName(f.file), QFile::encodeName(f.folder + "/second.qrx")), 0);
    Faults faults(f.folder);
    for (int n = 1;; ++n) {
        QVERIFY2(n < 100, "no failure reached the rewrite");
        faults.failFrom(n, EIO);
        f.prompts.errors.clear();
        f.window.mnuFileSave->trigger();
        QCOMPARE(f.prompts.errors.size(), 1);
        QVERIFY(f.window.Modified);
        const QString text = f.prompts.errors[0].text;
        if (!text.contains("kept")) {
            // A backup begun that the failing disk would not let be removed
            // is named (the message then ends in a parenthesis: no full stop).
            const bool left = text.contains("could not be removed");
            QCOMPARE(text, "Cannot create file " + f.file + ": " + Reason(EIO) +
                               (left ? "; old.qrx~, a copy made for the save, could not be removed (" + Reason(EIO) + ")"
                                     : QString(".")));
            QCOMPARE(ReadBytes(f.file), f.old);
            QCOMPARE(FilesIn(f.folder), left ? QStringList({"old.qrx", "old.qrx~", "second.qrx"})
                                             : QStringList({"old.qrx", "second.qrx"}));
            if (left)
                QVERIFY(QFile::remove(f.folder + "/old.qrx~"));
            continue;
        }
        QCOMPARE(text, "Cannot create file " + f.file + ": " + Reason(EIO) +
                           "; the previous content is kept in old.qrx~.");
        QCOMPARE(FilesIn(f.folder), QStringList({"old.qrx", "old.qrx~", "second.qrx"}));
        QCOMPARE(ReadBytes(f.folder + "/old.qrx~"), f.old);
        break;
    }
}

void TestSaveFailures::fullFileSystem()
{
    QTemporaryDir mountPoint;
    // A file system of three pages: the old document takes two, the new one
    // needs three beside it.
    if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=12k") != 0)
        QSKIP("mounting a small file system needs root; the injected failures cover the same path");
    auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH); });

    SavedFixture f(mountPoint.path());
    f.type(f.window.ebxAuthor, QString(5000, 'a'));  // makes the new file larger than the free room
    const QStringList before = FilesIn(mountPoint.path());
    f.prompts.errors.clear();
    f.window.mnuFileSave->trigger();
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY2(f.prompts.errors[0].text.contains(Reason(ENOSPC)), qPrintable(f.prompts.errors[0].text));
    QVERIFY(f.window.Modified);
    QCOMPARE(ReadBytes(f.file), f.old);
    QCOMPARE(FilesIn(mountPoint.path()), before);
}

void TestSaveFailures::folderThatCannotBeWritten()
{
    SavedFixture f;
    // The file itself may be written by anyone; its folder is what stops us.
    QVERIFY(QFile::setPermissions(f.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther));
    QVERIFY(QFile::setPermissions(f.folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther));
    // Writable again at the end, or the folder could not be emptied and
    // removed where the test does not run as root.
    auto writable = qScopeGuard([&] {
        QFile::setPermissions(f.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    {
        Unprivileged user;
        f.saveFails(Reason(EACCES));
    }
}

void TestSaveFailures::readOnlyTarget()
{
    SavedFixture f;
    QVERIFY(QFile::setPermissions(f.file, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    f.saveFails("read-only");
    QCOMPARE(QFile::permissions(f.file) & 0x7077, QFileDevice::ReadOwner | QFileDevice::ReadOther);
}

void TestSaveFailures::targetThatIsNotAFile()
{
    // A named pipe stands for any device: it is never replaced by a file.
    SavedFixture f;
    const QString pipe = f.folder + "/pipe.qrx";
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    f.prompts.setNextFileName(pipe);
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(f.prompts.errors.size(), 1);
    QCOMPARE(f.prompts.errors[0].text, "Cannot create file " + pipe + ": it is not a regular file.");
    QVERIFY(f.window.Modified);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(FilesIn(f.folder), QStringList({"old.qrx", "pipe.qrx"}));
}

void TestSaveFailures::symbolicLinks_data()
{
    QTest::addColumn<QString>("target");  // what the link points to, relative to the folder
    QTest::newRow("to the file") << "old.qrx";
    QTest::newRow("to a file yet to be made") << "new.qrx";
}

// Through a link the file it points to is written, and the link stays.
void TestSaveFailures::symbolicLinks()
{
    QFETCH(QString, target);
    SavedFixture f;
    const QString link = f.folder + "/link.qrx";
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    f.prompts.setNextFileName(link);
    f.window.mnuFileSaveAs->trigger();
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(!f.window.Modified);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), f.folder + "/" + target);
    QCOMPARE(ReadBytes(f.folder + "/" + target), f.document());
    QStringList files{"link.qrx", "old.qrx", target};
    files.removeDuplicates();
    files.sort();
    QCOMPARE(FilesIn(f.folder), files);
}

void TestSaveFailures::failedSaveThroughALinkKeepsBoth()
{
    SavedFixture f;
    const QString link = f.folder + "/link.qrx";
    QVERIFY(QFile::link(f.file, link));
    Faults faults(f.folder);
    faults.failNth(2, EIO);
    f.prompts.setNextFileName(link);
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY(f.window.Modified);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadBytes(f.file), f.old);
    QCOMPARE(FilesIn(f.folder), QStringList({"link.qrx", "old.qrx"}));
}

void TestSaveFailures::ownerGroupAndLinksKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another user's file, saved by root") << "owner";
    QTest::newRow("a file of another group in a setgid folder") << "setgid";
    QTest::newRow("a file we may write but not own") << "not ours";
    QTest::newRow("a second hard link") << "link";
}

void TestSaveFailures::ownerGroupAndLinksKept()
{
    QFETCH(QString, kind);
    if (kind != "link" && ::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    SavedFixture f;
    const QByteArray file = QFile::encodeName(f.file);
    const QByteArray folder = QFile::encodeName(f.folder);
    const QString second = f.folder + "/second.qrx";
    QStringList files{"old.qrx"};
    mode_t mode = 0644;
    if (kind == "owner") {
        QCOMPARE(::chown(file, 65534, 65534), 0);
        QCOMPARE(::chmod(file, 06640), 0);
        mode = 0640;  // setuid and setgid are dropped
    } else if (kind == "setgid") {
        QCOMPARE(::chown(folder, 0, 65534), 0);
        QCOMPARE(::chmod(folder, 02775), 0);
        QCOMPARE(::chown(file, 0, 0), 0);
    } else if (kind == "not ours") {
        QCOMPARE(::chmod(folder, 0777), 0);
        QCOMPARE(::chmod(file, 0666), 0);
        mode = 0666;
    } else {
        QCOMPARE(::link(file, QFile::encodeName(second)), 0);
        files << "second.qrx";
    }
    const struct stat before = StatOf(f.file);
    {
        std::unique_ptr<Unprivileged> user;
        if (kind == "not ours")
            user = std::make_unique<Unprivileged>();
        f.window.mnuFileSave->trigger();
    }
    QVERIFY2(f.prompts.errors.isEmpty(), qPrintable(f.prompts.errors.value(0).text));
    QVERIFY(!f.window.Modified);
    QCOMPARE(ReadBytes(f.file), f.document());
    const struct stat after = StatOf(f.file);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode & 07777, mode);
    QCOMPARE(FilesIn(f.folder), files);
    if (kind == "link") {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(ReadBytes(second), f.document());
    }
}

// Two windows on one file: the second to save is asked before it replaces
// the first one's work; saving its own work again asks nothing.
void TestSaveFailures::changedByAnotherWindow()
{
    const QString question = "The file %1 was changed by another program since it was opened or last saved. "
                             "Replace it with this translation?";
    SavedFixture a;
    a.window.mnuFileSave->trigger();
    QVERIFY(a.prompts.questions.isEmpty());

    WindowFixture b;
    b.prompts.setNextFileName(a.file);
    b.window.mnuFileOpen->trigger();
    b.clickRow(b.rowOf("Back"));
    b.type(b.window.ebxTranslated, "Zur\u00FCck");
    b.window.mnuFileSave->trigger();
    QVERIFY(b.prompts.questions.isEmpty());
    QVERIFY(!b.window.Modified);
    const std::string bSaved = ReadBytes(a.file);

    // No keeps the other window's file and this window's edits.
    a.QVERIFY_ACTIVE();
    a.clickRow(a.rowOf("Add"));
    a.type(a.window.ebxTranslated, "!");
    a.prompts.setNextAnswer(Answer::No);
    a.window.mnuFileSave->trigger();
    QCOMPARE(a.prompts.questions, QStringList{question.arg(a.file)});
    QVERIFY(a.prompts.errors.isEmpty());
    QVERIFY(a.window.Modified);
    QCOMPARE(ReadBytes(a.file), bSaved);

    // Yes replaces it; the next save of the same window does not ask.
    a.prompts.setNextAnswer(Answer::Yes);
    a.window.mnuFileSave->trigger();
    QVERIFY(!a.window.Modified);
    QCOMPARE(ReadBytes(a.file), a.document());
    a.type(a.window.ebxTranslated, "!");
    a.window.mnuFileSave->trigger();
    QCOMPARE(a.prompts.questions.size(), 2);
    QVERIFY(!a.window.Modified);
    const std::string aSaved = ReadBytes(a.file);

    // The real question box: Enter takes its default answer, No.
    DialogPrompts real;
    b.window.setPrompts(&real);
    b.QVERIFY_ACTIVE();
    b.type(b.window.ebxTranslated, "!");
    QString shown;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    b.window.mnuFileSave->trigger();
    QCOMPARE(shown, question.arg(a.file));
    QVERIFY(b.window.Modified);
    QCOMPARE(ReadBytes(a.file), aSaved);

    // Save As to another file is a deliberate choice and replaces it.
    b.window.setPrompts(&b.prompts);
    const QString other = a.folder + "/other.qrx";
    QVERIFY(WriteBytes(other, "someone else's"));
    b.prompts.setNextFileName(other);
    b.window.mnuFileSaveAs->trigger();
    QCOMPARE(b.prompts.questions, QStringList());
    QVERIFY(!b.window.Modified);
    QCOMPARE(ReadBytes(other), SerializeTranslationFile(FromDisplay(b.window.ebxLanguage->text()).value(),
                                                        FromDisplay(b.window.ebxAuthor->text()).value(),
                                                        b.window.Entries));
}

// The looks at the file's name while it is saved, as qrx's (tests/cli,
// tst_qrx_saving): the first finds the file, the last comes just before the
// new content takes the name. A look that fails is the system's error, with
// its reason, and replaces nothing; a link put in the file's place just as
// it is found makes it no read-only file, but a changed one, asked about.
void TestSaveFailures::looksAtTheName()
{
    {
        SavedFixture f;
        Faults faults(f.folder);
        faults.failLook(2, EIO);
        f.saveFails(Reason(EIO));
        QCOMPARE(f.prompts.questions, QStringList());
    }
    SavedFixture f;
    Faults faults(f.folder);
    const QByteArray file = QFile::encodeName(f.file);
    faults.runAfterLook(1, "mv '" + file + "' '" + file + ".kept' && ln -s nowhere '" + file + "'");
    f.prompts.setNextAnswer(Answer::No);
    f.window.mnuFileSave->trigger();
    QCOMPARE(f.prompts.errors.size(), 0);
    QCOMPARE(f.prompts.questions, QStringList{"The file " + f.file + " was changed by another program since it "
                                              "was opened or last saved. Replace it with this translation?"});
    QVERIFY(f.window.Modified);
    QCOMPARE(FilesIn(f.folder), QStringList({"old.qrx", "old.qrx.kept"}));
    QVERIFY(QFileInfo(f.file).isSymLink());
    QCOMPARE(ReadBytes(f.file + ".kept"), f.old);
}

// Save As to another name of the open file is a save of that file: a
// change made by another program is asked about. A new file that was given
// the inode number of the version last read (replaced, so gone) is another
// file, simply replaced.
void TestSaveFailures::saveAsToAnotherNameOfTheOpenFile()
{
    const QString question = "The file %1 was changed by another program since it was opened or last saved. "
                             "Replace it with this translation?";
    SavedFixture f;
    const std::string document = f.document();
    auto inodeOf = [](const QString &path) { return storage::IdentityOf(QFile::encodeName(path).toStdString()).inode; };
    const auto opened = inodeOf(f.file);
    const QString link = f.folder + "/link.qrx";
    QCOMPARE(::symlink(QFile::encodeName(f.file).constData(), QFile::encodeName(link).constData()), 0);
    QVERIFY(WriteBytes(f.file, "changed in place by another program"));
    f.prompts.setNextFileName(link);
    f.prompts.setNextAnswer(Answer::No);
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(f.prompts.questions, QStringList{question.arg(link)});
    QCOMPARE(ReadBytes(f.file), std::string("changed in place by another program"));

    // The file replaced by another program: the inode read is free again.
    const QString replacement = f.folder + "/replacement";
    QVERIFY(WriteBytes(replacement, "replaced by another program"));
    QCOMPARE(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(f.file).constData()), 0);
    QString reused;
    const QDeadlineTimer enough(10000);
    for (int i = 0; i < 200 && reused.isEmpty() && !enough.hasExpired(); ++i) {
        const QString candidate = f.folder + QString("/new%1.qrx").arg(i);
        QVERIFY(WriteBytes(candidate, "someone else's"));
        if (inodeOf(candidate) == opened)
            reused = candidate;
    }
    if (reused.isEmpty())
        QSKIP("the file system gave the inode number to no new file");
    f.prompts.setNextFileName(reused);
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(f.prompts.questions.size(), 1);
    QVERIFY(!f.window.Modified);
    QCOMPARE(ReadBytes(reused), document);
}

// qrx run while the editor is in the middle of saving finds the file in use,
// says so, and writes nothing.
void TestSaveFailures::qrxWaitsForNothingWhileTheEditorSaves()
{
    SavedFixture f;
    QTemporaryDir out;
    const QString po = out.filePath("de.po");
    QVERIFY(WriteBytes(po, "msgid \"Add\"\nmsgstr \"Plus\"\n"));
    Faults faults(f.folder);

    // Where the save flushes the new file, while it holds the old one.
    faults.failNth(0, 0);
    f.window.mnuFileSave->trigger();
    QVERIFY(!f.window.Modified);
    const int flush = int(faults.calls().indexOf("fdatasync")) + 1;
    QVERIFY(flush > 0);
    f.type(f.window.ebxTranslated, "!");
    const std::string before = ReadBytes(f.file);

    auto q = [](const QString &s) { return "'" + s + "'"; };
    const QString qrx = q(QStringLiteral(QRX_PROGRAM));
    const QString command = QString("%1 dump %2 >%3 2>%4; echo $? >%5; "
                                    "%1 import %6 --base %2 -o %2 2>%7; echo $? >%8")
                                .arg(qrx, q(f.file), q(out.filePath("dump.out")), q(out.filePath("dump.err")),
                                     q(out.filePath("dump.status")), q(po), q(out.filePath("import.err")),
                                     q(out.filePath("import.status")));
    faults.runAt(flush, QFile::encodeName(command));
    f.window.mnuFileSave->trigger();
    QVERIFY(faults.calls().contains("fdatasync ran"));
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(!f.window.Modified);

    const std::string inUse = "qrx: " + QFile::encodeName(f.file).toStdString() +
                              ": the file is in use by another program\n";
    QCOMPARE(ReadBytes(out.filePath("dump.status")), std::string("2\n"));
    QCOMPARE(ReadBytes(out.filePath("dump.err")), inUse);
    QCOMPARE(ReadBytes(out.filePath("dump.out")), std::string());
    QCOMPARE(ReadBytes(out.filePath("import.status")), std::string("2\n"));
    QCOMPARE(ReadBytes(out.filePath("import.err")), inUse);
    QVERIFY(ReadBytes(f.file) != before);
    QCOMPARE(ReadBytes(f.file), f.document());
    QCOMPARE(FilesIn(f.folder), QStringList{"old.qrx"});
}

// The recovery journal's own calls failing, one at a time: a failure while
// it is written is told once, with its reason; typing goes on, the journal
// is written whole again at the next change, and Save works. One that fails
// as it is removed after a save leaves nothing to offer.
void TestSaveFailures::recoveryJournalFaults()
{
    QTemporaryDir state;
    const QString folder = state.filePath("recovery");
    QVERIFY(QDir().mkpath(folder));
    auto journals = [&] { return QDir(folder).entryInfoList({"*.journal"}, QDir::Files); };
    // Two changes a flush apart, then a save.
    auto run = [&](WindowFixture &f, const QString &file) {
        f.window.setRecoveryFolder(folder);
        f.window.mnuFileNew->trigger();
        f.clickRow(f.rowOf("Add"));
        f.type(f.window.ebxTranslated, "H");
        QVERIFY(f.window.recovery()->flush(std::chrono::seconds(10)));
        f.type(f.window.ebxTranslated, "i");
        QTest::qWait(1100);  // for the flush that comes a second after a write
        QVERIFY(f.window.recovery()->flush(std::chrono::seconds(10)));
        QCoreApplication::processEvents();  // the writer's report, if any
        f.prompts.setNextFileName(file);
        f.window.mnuFileSave->trigger();
        QVERIFY(f.window.recovery()->flush(std::chrono::seconds(10)));
    };

    QStringList calls;
    {
        WindowFixture f;
        Faults faults(folder);
        faults.failNth(0, 0);
        run(f, state.filePath("clean.qrx"));
        calls = faults.calls();
        QVERIFY(f.prompts.errors.isEmpty());
        QCOMPARE(f.notice(), QString());
        QVERIFY(journals().isEmpty());
    }
    // Made without a name, written and flushed, named, its folder flushed;
    // added to; flushed; removed, then closed.
    QCOMPARE(calls, (QStringList{"openat(O_TMPFILE)", "write", "fdatasync", "linkat", "fsync", "write", "fdatasync",
                                 "unlinkat", "close"}));

    for (int n = 1; n <= calls.size(); ++n) {
        const QString call = calls[n - 1];
        const int error = call == "fdatasync" || call == "fsync" ? EIO : ENOSPC;
        WindowFixture f;
        const QString file = state.filePath(QString("saved%1.qrx").arg(n));
        {
            Faults faults(folder);
            faults.failNth(n, error);
            run(f, file);
            QVERIFY2(faults.calls().contains(call + " failed " + QString::number(error)), qPrintable(call));
        }
        QVERIFY2(!f.window.Modified, qPrintable(call));
        QCOMPARE(ReadBytes(file), SerializeTranslationFile("", "", f.window.Entries));
        if (call == "unlinkat") {
            // Emptied instead: nothing in it to offer, and the next start
            // removes it.
            QVERIFY(f.prompts.errors.isEmpty());
            QCOMPARE(f.notice(), QString());
            QCOMPARE(journals().size(), 1);
            QCOMPARE(journals()[0].size(), 0);
            QVERIFY(!f.window.OfferRecovery());
            QVERIFY(f.prompts.questions.isEmpty());
            QVERIFY(journals().isEmpty());
        } else if (call == "close") {
            // Its name was gone before: nothing to lose.
            QVERIFY(f.prompts.errors.isEmpty());
            QCOMPARE(f.notice(), QString());
            QVERIFY(journals().isEmpty());
        } else {
            QVERIFY(f.prompts.errors.isEmpty());
            QCOMPARE(f.notice(), QString("Your changes can't be kept for recovery: %1. Save often.").arg(Reason(error)));
            QVERIFY2(journals().isEmpty(), qPrintable(call));
        }
    }
}

namespace {

// A new translation whose window keeps its journal in a folder of its own,
// the row "Add" shown, ready for typing.
struct JournalledFixture : WindowFixture {
    QTemporaryDir state;
    const QString folder = state.filePath("recovery");

    JournalledFixture()
    {
        QVERIFY(QDir().mkpath(folder));
        window.setRecoveryFolder(folder);
        window.mnuFileNew->trigger();
        clickRow(rowOf("Add"));
    }
    QStringList journals() const { return QDir(folder).entryList({"*.journal"}, QDir::Files); }
    // The texts of the changes in the folder's journal (or how many
    // journals there are, when not one).
    QStringList journalTexts() const
    {
        const QStringList names = journals();
        if (names.size() != 1)
            return {QString("%1 journals").arg(names.size())};
        QStringList texts;
        for (const JournalChange &c : ReadJournal(ReadBytes(folder + "/" + names[0])).changes)
            texts << QString::fromStdString(std::string(c.text));
        return texts;
    }
};

}  // namespace

// Typing, and nothing else: the change is in the journal, flushed to the
// disk, about a second after it was written (a fifth of a second after the
// key), and not at every key.
void TestSaveFailures::journalFlushedASecondAfterAChange()
{
    JournalledFixture f;
    Faults faults(f.folder);
    faults.failNth(0, 0);
    f.type(f.window.ebxTranslated, "H");
    // Made whole, and flushed as it is made.
    QTRY_VERIFY_WITH_TIMEOUT(faults.calls().contains("fsync"), 10000);
    faults.failNth(0, 0);
    QElapsedTimer typed;
    typed.start();
    f.type(f.window.ebxTranslated, "i");
    QTRY_VERIFY_WITH_TIMEOUT(faults.calls().contains("fdatasync"), 10000);
    const qint64 flushedAfter = typed.elapsed();
    QVERIFY2(flushedAfter >= 1000, qPrintable(QString("flushed %1 ms after the key").arg(flushedAfter)));
    QCOMPARE(faults.calls(), (QStringList{"write", "fdatasync"}));
    QCOMPARE(f.journalTexts(), QStringList{"Hi"});
}

// A journal that can't be written is tried again after a pause that grows
// while it keeps failing, not at every key; once it can be, it holds every
// change.
void TestSaveFailures::failedJournalRetriedAfterAPause()
{
    JournalledFixture f;
    Faults faults(f.folder);
    faults.failFrom(1, ENOSPC);
    f.type(f.window.ebxTranslated, "H");
    QTRY_VERIFY_WITH_TIMEOUT(!f.notice().isEmpty(), 10000);
    const int tried = faults.calls().count("write failed 28");
    for (const char *key : {"a", "l", "l", "o"}) {
        f.type(f.window.ebxTranslated, key);
        QTest::qWait(20);
    }
    QCOMPARE(faults.calls().count("write failed 28"), tried);  // the keys tried nothing
    // The disk has room again: the next try writes it all.
    faults.failNth(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.journals().isEmpty(), 10000);
    QVERIFY(f.window.recovery()->flush(std::chrono::seconds(10)));
    QCOMPARE(f.journalTexts(), QStringList{"Hallo"});
    QVERIFY(f.prompts.errors.isEmpty());
}

void TestSaveFailures::journalSeenOnlyWhole_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("made without a name") << true;
    QTest::newRow("made under a hidden name") << false;
}

// Before each call that makes a window's journal, another program looks at
// the recovery folder as a starting editor does: every journal it can see
// is held, and whole. Where the file system has no unnamed files, the
// journal is made under a hidden name, which a starting editor passes over.
void TestSaveFailures::journalSeenOnlyWhole()
{
    QFETCH(bool, unnamed);
    QTemporaryDir state;
    // A window's first change makes its journal, here in a folder of its
    // own for each round; before the call-th call in it, look runs.
    auto make = [&](int round, const QByteArray &look, int call, QStringList &calls, qint64 &size) {
        const QString folder = state.filePath(QString("recovery%1").arg(round));
        QVERIFY(QDir().mkpath(folder));
        WindowFixture f;
        f.window.setRecoveryFolder(folder);
        f.window.mnuFileNew->trigger();
        Faults faults(folder);
        if (!unnamed)
            qputenv("HALVORN_NO_TMPFILE", "1");
        if (look.isEmpty())
            faults.failNth(0, 0);
        else
            faults.runAt(call, look);
        f.clickRow(f.rowOf("Add"));
        f.type(f.window.ebxTranslated, "H");
        QVERIFY(f.window.recovery()->flush(std::chrono::seconds(10)));
        QVERIFY(f.prompts.errors.isEmpty());
        calls = faults.calls();
        const QStringList journals = QDir(folder).entryList({"*.journal"}, QDir::Files);
        QCOMPARE(journals.size(), 1);
        QCOMPARE(FilesIn(folder), journals);
        size = QFileInfo(folder + "/" + journals[0]).size();
    };
    QStringList calls;
    qint64 size = 0;
    make(0, {}, 0, calls, size);
    if (QTest::currentTestFailed())
        return;
    // The calls until the folder is flushed, the journal made.
    const QStringList making = calls.mid(0, calls.indexOf("fsync") + 1);
    QVERIFY2(!making.isEmpty() && making[0] == (unnamed ? "openat(O_TMPFILE)" : "openat(O_CREAT)"),
             qPrintable(calls.join(", ")));
    QVERIFY(size > 0);

    const QString seen = state.filePath("seen");
    for (int call = 1; call <= making.size(); ++call) {
        QFile::remove(seen);
        // Each journal's size, and whether its lock is free (flock, of
        // util-linux).
        const QString look = QString("cd '%1/recovery%2' && for f in *.journal; do [ -e \"$f\" ] || continue; "
                                     "if flock -n \"$f\" true; then lock=free; else lock=held; fi; "
                                     "echo \"$(stat -c %s \"$f\") $lock\" >>'%3'; done; echo looked >>'%3'")
                                 .arg(state.path())
                                 .arg(call)
                                 .arg(seen);
        make(call, QFile::encodeName(look), call, calls, size);
        if (QTest::currentTestFailed())
            return;
        QStringList lines = QString::fromUtf8(ReadBytes(seen)).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(lines.size() - 1), QString("looked"));
        lines.removeLast();
        for (const QString &line : lines)
            QCOMPARE(line, QString("%1 held").arg(size));
        qInfo("before %s: %lld journal(s) seen", qPrintable(making[call - 1]), qlonglong(lines.size()));
    }
}

// The disk fails the journal's flush while the translator types: the
// window says so in its notice bar, above the grid, and the keyboard stays
// where it was. "V" and then "x" are typed into whatever control has the
// focus, as a keyboard types them; the window shows its own message boxes
// (not the tests' prompts), and any modal window that comes up is noted
// and closed. The bar's close button hides it, and the window is laid out
// as before.
void TestSaveFailures::typingGoesOnPastAJournalFailure()
{
    QTemporaryDir state;
    const QString folder = state.filePath("recovery");
    QVERIFY(QDir().mkpath(folder));
    WindowFixture f;
    f.window.setPrompts(nullptr);
    QStringList modal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&modal] {
        if (QWidget *window = QApplication::activeModalWidget()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            modal << (box ? box->text() : window->windowTitle());
            window->close();
        }
    });
    watch.start(10);
    f.window.setRecoveryFolder(folder);
    f.window.mnuFileNew->trigger();
    const int row = f.rowOf("Add");
    f.clickRow(row);
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    auto places = [&f] {
        QMap<QString, QRect> at;
        for (QWidget *control : f.window.client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (control != f.window.barNotice)
                at[control->objectName()] = control->geometry();
        return at;
    };
    const QMap<QString, QRect> before = places();
    const QSize size = f.window.size();

    {
        Faults faults(folder);
        faults.failNth(3, EIO);  // made, written, flushed
        f.type(f.focus(), "V");
        QVERIFY(f.window.recovery()->flush(std::chrono::seconds(10)));
        QTRY_VERIFY(!f.notice().isEmpty());
        QVERIFY2(faults.calls().contains("fdatasync failed " + QString::number(EIO)),
                 qPrintable(faults.calls().join(", ")));
        QCOMPARE(f.focus(), f.window.ebxTranslated);
        f.type(f.focus(), "x");
    }
    QCOMPARE(f.translated(), QString("Vx"));
    QCOMPARE(f.window.Entries[std::size_t(row - 1)].Translated, std::string("Vx"));
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    QCOMPARE(modal, QStringList());
    QCOMPARE(f.notice(), QString("Your changes can't be kept for recovery: %1. Save often.").arg(Reason(EIO)));

    // The bar lies above the grid, as wide, and the grid gives up its top
    // to it; everything else stays where it was.
    const QRect bar = f.window.barNotice->geometry();
    QMap<QString, QRect> now = places();
    const QRect grid = now.take("sgTranslation");
    QMap<QString, QRect> others = before;
    const QRect gridBefore = others.take("sgTranslation");
    QCOMPARE(now, others);
    QVERIFY(bar.top() > f.window.ebxLanguage->geometry().bottom());
    QVERIFY(grid.top() > bar.bottom());
    QCOMPARE(grid.bottom(), gridBefore.bottom());
    QCOMPARE(bar.left(), grid.left());
    QCOMPARE(bar.right(), grid.right());
    // So it stays as the window is made narrower.
    f.window.resize(TfrmMain::kMinClientSize.width(), f.window.height());
    QTRY_COMPARE(f.window.client->width(), TfrmMain::kMinClientSize.width());
    QCOMPARE(f.window.barNotice->width(), f.window.sgTranslation->width());
    QVERIFY(f.window.sgTranslation->geometry().top() > f.window.barNotice->geometry().bottom());
    f.window.resize(size);
    QTRY_COMPARE(f.window.size(), size);

    // Closed with its button, which leaves the focus in the box.
    QTest::mouseClick(f.window.barNotice->closeButton(), Qt::LeftButton);
    QCOMPARE(f.notice(), QString());
    QCOMPARE(f.focus(), f.window.ebxTranslated);
    QCOMPARE(places(), before);
    QCOMPARE(modal, QStringList());
}

// The calls this test fails are the ones the program makes into the C
// library, so the library that fails them is loaded before it: the test
// starts itself again with it preloaded.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("HALVORN_FAULT_SHIM_LOADED")) {
        qputenv("HALVORN_FAULT_SHIM_LOADED", "1");
        QByteArray preload = FAULT_SHIM;
        if (qEnvironmentVariableIsSet("LD_PRELOAD"))
            preload += ':' + qgetenv("LD_PRELOAD");
        qputenv("LD_PRELOAD", preload);
        // Under AddressSanitizer the preloaded library comes before its runtime.
        QByteArray asan = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
        // execv ends this image without its destructors: the folder it made
        // for the editor's files (TestStateHome) is removed first.
        QDir(TestStateHome().path()).removeRecursively();
        ::execv("/proc/self/exe", argv);
        qFatal("could not start again with the fault library: %s", std::strerror(errno));
    }
    QApplication app(argc, argv);
    TestSaveFailures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savefailures.moc"
