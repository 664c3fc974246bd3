// The storage unit in a program of several threads: a save is not cut short
// by a signal that another thread takes, and a recovery journal being made
// is never taken for one that an editor left. And its one reading of a file
// into memory, as the translation files and the journals are read.

#include "Descriptor.h"
#include "PrivateFiles.h"
#include "Reading.h"
#include "Storage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace halvorn;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The next change of the child's state (stopped, or ended), waited for up to
// 30 seconds; 0 when it never came (the child is then killed).
int NextState(pid_t child, int &status)
{
    const QDeadlineTimer deadline(30000);
    for (;;) {
        const pid_t got = ::waitpid(child, &status, WNOHANG | WUNTRACED);
        if (got == child)
            return 1;
        if (got < 0 || deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return 0;
        }
        QThread::msleep(5);
    }
}

}  // namespace

class TestStorage : public QObject {
    Q_OBJECT
private slots:
    void signalsWaitForTheSave_data();
    void signalsWaitForTheSave();
    void journalNeverTakenWhileMade();
    void readingAFile_data();
    void readingAFile();
    void readingASparseFileReservesItsStoredBytes();
};

void TestStorage::signalsWaitForTheSave_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringTheSave");
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        QTest::addRow("%s during the save", sigabbrev_np(s)) << s << true;
    // With the save's handlers in place: the signals' usual effect, at once.
    QTest::newRow("TERM after a save") << SIGTERM << false;
    QTest::newRow("TSTP after a save") << SIGTSTP << false;
}

// A program of two threads, as the editor is (its toolkit's threads, the
// journal's writer), saves a file in one of them; the other takes a signal
// that asks the program to end, or to stop (Ctrl+Z), half way through the
// content. The program ends, or stops, only once the new file is whole in
// its place. Outside a save, the signal has its effect at once.
void TestStorage::signalsWaitForTheSave()
{
    QFETCH(int, signal);
    QFETCH(bool, duringTheSave);
    QTemporaryDir dir;
    const QString file = dir.filePath("de.qrx");
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content") == 11);
    old.close();
    const std::string first(1 << 20, 'a'), second(1 << 20, 'b');
    const std::string path = QFile::encodeName(file).toStdString();

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A program of its own: the signals as a program starts with them
        // (this test's framework handles some), no core file, and a process
        // group of its own, so that a stop is not dropped as in an orphaned
        // group.
        ::setpgid(0, 0);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        sigset_t all;
        sigemptyset(&all);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) {
            ::signal(s, SIG_DFL);
            sigaddset(&all, s);
        }
        ::pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
        int wake[2];
        if (::pipe(wake) != 0)
            ::_exit(10);
        std::thread other([&] {
            char c;
            while (::read(wake[0], &c, 1) < 0 && errno == EINTR) {
            }
        });
        const timespec aWhile{0, 200'000'000};
        const storage::Outcome o = storage::ReplaceTranslationFile(
            path, [&](const std::function<int(std::string_view)> &write) {
                if (const int e = write(first))
                    return e;
                if (duringTheSave) {
                    ::pthread_kill(other.native_handle(), signal);
                    ::nanosleep(&aWhile, nullptr);  // long enough for the signal to end or stop the program
                }
                return write(second);
            });
        if (!duringTheSave)
            ::pthread_kill(other.native_handle(), signal);
        ::nanosleep(&aWhile, nullptr);
        ::close(wake[1]);
        other.join();
        ::_exit(o.ok() ? 0 : 11);
    }

    int status = 0;
    QVERIFY2(NextState(child, status), "the child neither stopped nor ended");
    if (signal == SIGTSTP) {
        QVERIFY2(WIFSTOPPED(status), qPrintable(QString("status %1").arg(status)));
        QCOMPARE(WSTOPSIG(status), SIGTSTP);
    } else {
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString("status %1").arg(status)));
        QCOMPARE(WTERMSIG(status), signal);
    }
    // Stopped or ended, the program had finished its save.
    QCOMPARE(ReadAll(file), QByteArray::fromStdString(first + second));
    QCOMPARE(FilesIn(dir.path()), QStringList{"de.qrx"});
    if (signal == SIGTSTP) {
        QCOMPARE(::kill(child, SIGCONT), 0);
        QVERIFY(NextState(child, status));
        QVERIFY2(WIFEXITED(status), qPrintable(QString("status %1").arg(status)));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
}

// One thread makes journals, one after another, each removed once made, as
// windows come and go; another looks for journals left by an editor that
// is gone, as a starting editor does, and checks every journal it sees. It
// never gets one (nor keeps the maker from locking its own), and never sees
// one without its content. The loop stops after 2000 journals or two
// seconds.
void TestStorage::journalNeverTakenWhileMade()
{
    QTemporaryDir dir;
    storage::Fd folder;
    QCOMPARE(storage::OpenPrivateFolder(QFile::encodeName(dir.filePath("recovery")).toStdString(), folder), 0);
    const std::string content(4096, 'j');
    constexpr std::string_view kSuffix = ".journal";

    std::atomic<bool> done{false};
    std::atomic<int> made{0};
    int failure = 0;
    std::thread maker([&] {
        QElapsedTimer time;
        time.start();
        for (int n = 0; n < 2000 && !time.hasExpired(2000); ++n) {
            storage::Fd fd;
            std::string name;
            if ((failure = storage::CreatePrivateFile(folder.get(), kSuffix, content, fd, name)) ||
                (failure = storage::RemovePrivateFile(folder.get(), name)))
                break;
            made.fetch_add(1);
        }
        done = true;
    });
    int looks = 0, seen = 0;
    QStringList wrong;
    while (!done) {
        ++looks;
        for (const storage::LeftFile &left : storage::TakeLeftFiles(folder.get(), kSuffix))
            wrong << QString::fromStdString(left.name) + " taken";
        DIR *list = ::fdopendir(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(list);
        while (const dirent *entry = ::readdir(list)) {
            const std::string_view name(entry->d_name);
            struct stat st {};
            if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix ||
                ::fstatat(folder.get(), entry->d_name, &st, 0) != 0)
                continue;
            ++seen;
            if (std::size_t(st.st_size) != content.size())
                wrong << QString("%1 seen with %2 bytes").arg(entry->d_name).arg(st.st_size);
        }
        ::closedir(list);
    }
    maker.join();
    if (failure)
        wrong << QString("a journal could not be made (%1)").arg(std::strerror(failure));
    qInfo("%d journals made while %d looks saw %d of them", made.load(), looks, seen);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(", ")));
    QCOMPARE(FilesIn(dir.filePath("recovery")), QStringList());
}

void TestStorage::readingAFile_data()
{
    QTest::addColumn<int>("limit");   // -1: none
    QTest::addColumn<int>("piece");   // 0: the whole file's way
    QTest::addColumn<int>("enoughAt");  // -1: none; else enough once this many bytes are read
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("at");      // -1: from the file's position
    QTest::addColumn<int>("expected");  // bytes read, from the offset
    // The file holds 200 000 bytes; its position is put at 7 first.
    QTest::newRow("whole, from the position") << -1 << 0 << -1 << false << -1 << 200000 - 7;
    QTest::newRow("whole, at an offset") << -1 << 0 << -1 << false << 0 << 200000;
    QTest::newRow("in pieces") << -1 << 65536 << -1 << false << 0 << 200000;
    QTest::newRow("in pieces, a limit within one") << 1000 << 65536 << -1 << false << 0 << 1000;
    QTest::newRow("in pieces, a limit past one") << 70000 << 65536 << -1 << false << 0 << 70000;
    QTest::newRow("a limit past the end") << 300000 << 65536 << -1 << false << 0 << 200000;
    QTest::newRow("at an offset, limited") << 16 << 65536 << -1 << false << 199990 << 10;
    QTest::newRow("cancelled first") << -1 << 65536 << -1 << true << 0 << 0;
    // Enough is asked after each read: the pieces are what is read.
    QTest::newRow("enough, in pieces") << -1 << 65536 << 1 << false << 0 << 65536;
    QTest::newRow("enough, the whole file's way") << -1 << 0 << 1 << false << 0 << 200000;
}

void TestStorage::readingAFile()
{
    QFETCH(int, limit);
    QFETCH(int, piece);
    QFETCH(int, enoughAt);
    QFETCH(bool, cancelled);
    QFETCH(int, at);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("file");
    std::string content(200000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 23);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content.data(), qint64(content.size())), qint64(content.size()));
    }
    storage::Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.valid());
    QCOMPARE(::lseek(fd.get(), 7, SEEK_SET), off_t(7));
    struct stat st {};
    QCOMPARE(::fstat(fd.get(), &st), 0);

    storage::ReadRequest request;
    if (limit >= 0)
        request.limit = std::size_t(limit);
    request.piece = std::size_t(piece);
    if (enoughAt >= 0)
        request.enough = [enoughAt](std::string_view soFar) { return soFar.size() >= std::size_t(enoughAt); };
    const std::atomic<bool> cancel{cancelled};
    request.cancelled = &cancel;
    if (at >= 0)
        request.at = off_t(at);
    std::string out = "left over";
    QCOMPARE(storage::ReadBytes(fd.get(), out, st, request), 0);
    const std::size_t from = at >= 0 ? std::size_t(at) : 7;
    QCOMPARE(out.size(), std::size_t(expected));
    QVERIFY(out == std::string_view(content).substr(from, std::size_t(expected)));
    // Read at an offset, the file's position stays where it was.
    QCOMPARE(::lseek(fd.get(), 0, SEEK_CUR), off_t(at >= 0 ? 7 : 7 + expected));
}

// A file of a gigabyte that holds one block: reading its beginning takes
// room for what it holds, not for its size, whichever way it is read.
void TestStorage::readingASparseFileReservesItsStoredBytes()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("sparse"));
    {
        storage::Fd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(fd.valid());
        QCOMPARE(::write(fd.get(), "head", 4), ssize_t(4));
        QCOMPARE(::ftruncate(fd.get(), off_t(1) << 30), 0);
    }
    storage::Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    QVERIFY(fd.valid());
    struct stat st {};
    QCOMPARE(::fstat(fd.get(), &st), 0);
    if (std::int64_t(st.st_blocks) * 512 >= st.st_size)
        QSKIP("this file system keeps no holes");
    for (const std::size_t piece : {std::size_t(0), std::size_t(65536)}) {
        storage::ReadRequest request;
        request.piece = piece;
        request.at = 0;
        request.enough = [](std::string_view soFar) { return soFar.size() >= 4; };
        std::string out;
        QCOMPARE(storage::ReadBytes(fd.get(), out, st, request), 0);
        QVERIFY(out.starts_with("head"));
        QVERIFY2(out.capacity() <= (std::size_t(4) << 20), qPrintable(QString::number(out.capacity())));
    }
}

QTEST_APPLESS_MAIN(TestStorage)
#include "tst_storage.moc"
