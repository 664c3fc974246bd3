// Saving when the disk or the file system refuses: every failure leaves the
// old file exactly as it was and nothing beside it, keeps the document
// marked as modified, and tells the user the path and the reason.

#include "TestPrompts.h"

#include "FileAccess.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace halvorn;

namespace {

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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
    void cleanup() { SetWriteLimitForTesting(-1); }

    void writeFailingAfterAnyNumberOfBytes();
    void fullFileSystem();
    void folderThatCannotBeWritten();
    void readOnlyTarget();
    void targetThatIsNotAFile();
    void targetThatIsASymbolicLink();
    void failedSaveThroughALinkKeepsBoth();
};

void TestSaveFailures::writeFailingAfterAnyNumberOfBytes()
{
    SavedFixture f;
    const std::size_t size = SerializeTranslationFile("Deutsch", "", f.window.Entries).size();
    for (std::size_t n = 0; n < size; ++n) {
        SetWriteLimitForTesting(qint64(n));
        f.saveFails("No space left on device");
        if (QTest::currentTestFailed())
            qFatal("the save failing after %zu bytes did not fail cleanly", n);
    }
    SetWriteLimitForTesting(qint64(size));
    f.window.mnuFileSave->trigger();
    QVERIFY(!f.window.Modified);
    QCOMPARE(ReadBytes(f.file).size(), size);
}

void TestSaveFailures::fullFileSystem()
{
    QTemporaryDir mountPoint;
    // A file system of three pages: the old document takes two, the new one
    // needs three beside it.
    if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=12k") != 0)
        QSKIP("mounting a small file system needs root; the byte-by-byte failures cover the same path");
    auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH); });

    SavedFixture f(mountPoint.path());
    f.type(f.window.ebxAuthor, QString(5000, 'a'));  // makes the new file larger than the free room
    const QStringList before = FilesIn(mountPoint.path());
    f.prompts.errors.clear();
    f.window.mnuFileSave->trigger();
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY2(f.prompts.errors[0].text.contains("No space left on device"), qPrintable(f.prompts.errors[0].text));
    QVERIFY(f.window.Modified);
    QCOMPARE(ReadBytes(f.file), f.old);
    QCOMPARE(FilesIn(mountPoint.path()), before);
}

void TestSaveFailures::folderThatCannotBeWritten()
{
    SavedFixture f;
    QVERIFY(QFile::setPermissions(f.folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther));
    {
        Unprivileged user;
        f.saveFails("Permission denied");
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

void TestSaveFailures::targetThatIsASymbolicLink()
{
    SavedFixture f;
    const QString link = f.folder + "/link.qrx";
    QVERIFY(QFile::link(f.file, link));
    f.prompts.setNextFileName(link);
    f.window.mnuFileSaveAs->trigger();
    QVERIFY(f.prompts.errors.isEmpty());
    QVERIFY(!f.window.Modified);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), f.file);
    QCOMPARE(ReadBytes(f.file), SerializeTranslationFile("Deutsch", "", f.window.Entries));
    QCOMPARE(FilesIn(f.folder), QStringList({"link.qrx", "old.qrx"}));
}

void TestSaveFailures::failedSaveThroughALinkKeepsBoth()
{
    SavedFixture f;
    const QString link = f.folder + "/link.qrx";
    QVERIFY(QFile::link(f.file, link));
    SetWriteLimitForTesting(10);
    f.prompts.setNextFileName(link);
    f.window.mnuFileSaveAs->trigger();
    QCOMPARE(f.prompts.errors.size(), 1);
    QVERIFY(f.window.Modified);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadBytes(f.file), f.old);
    QCOMPARE(FilesIn(f.folder), QStringList({"link.qrx", "old.qrx"}));
}

QTEST_MAIN(TestSaveFailures)
#include "tst_savefailures.moc"
