// qrx writing translation files when the system fails it, when it is killed,
// and when another program holds the file. The failures are real system
// call failures, made by a library preloaded into qrx (tests/shim).

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <optional>
#include <cstring>
#include <cstddef>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
    int status = -1;
    QByteArray err;
};

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The lines of a file; none when there is no file.
QStringList Lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

mode_t Umask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// What a program prints, or nothing when it fails.
QByteArray Output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

bool Succeeds(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The system's protection of links in sticky, world-writable folders
// (fs.protected_symlinks), turned on while the object lives where it was
// off and may be set. The setting is the whole system's, so a run of these
// tests from another clone, or in another root, would turn it off again in
// the middle of this one: the runs take turns, each holding a name that all
// processes of the system see (an abstract socket's, let go when the process
// ends, however it ends) while the object lives. After two minutes without
// a turn it goes on regardless.
class SymlinkProtection {
public:
    SymlinkProtection()
    {
        turn_ = TakeTurn();
        before_ = ReadAll(kSetting).trimmed();
        on_ = before_ == "1" || before_ == "2" || (Set("1") && ReadAll(kSetting).trimmed() == "1");
    }
    ~SymlinkProtection()
    {
        if (before_ == "0")
            Set("0");
        if (turn_ != -1)
            ::close(turn_);
    }
    bool on() const { return on_; }

private:
    static constexpr char kSetting[] = "/proc/sys/fs/protected_symlinks";
    static bool Set(const QByteArray &value)
    {
        QFile f(kSetting);
        return f.open(QIODevice::WriteOnly) && f.write(value) == value.size();
    }
    static int TakeTurn()
    {
        static constexpr char kName[] = "halvorn-tests-protected-symlinks";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, kName, sizeof kName - 1);  // after a 0: abstract
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + sizeof kName);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const QDeadlineTimer deadline(120000);
        while (fd != -1 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
            if (errno != EADDRINUSE || deadline.hasExpired()) {
                ::close(fd);
                return -1;
            }
            QThread::msleep(20);
        }
        return fd;
    }
    int turn_ = -1;
    QByteArray before_;
    bool on_ = false;
};

// A fresh folder for what another user is to reach (it is made 0755 by the
// test): under /tmp, whatever TMPDIR says, as the build tree and TMPDIR may
// lie in a home folder that only its owner may enter (Debian makes them
// 0700), where that user reaches nothing.
constexpr char kFolderForOthers[] = "/tmp/tst_qrx_saving-XXXXXX";

QProcessEnvironment Environment(const QMap<QString, QString> &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    if (!extra.isEmpty()) {
        env.insert("LD_PRELOAD", FAULT_SHIM);
        // Under AddressSanitizer the preloaded library comes before its runtime.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    }
    return env;
}

Result Run(const QStringList &args, const QMap<QString, QString> &faults = {})
{
    QProcess p;
    p.setProcessEnvironment(Environment(faults));
    p.setWorkingDirectory(QStringLiteral(QRX_DATA));
    p.start(QStringLiteral(QRX_PROGRAM), args);
    Result r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace

class TestQrxSaving : public QObject {
    Q_OBJECT
private slots:
    void faultAtEveryCall_data();
    void faultAtEveryCall();
    void restoreThatFailsNamesTheBackup();
    void killedAtAnyMoment();
    void copiesLeftBeside_data();
    void copiesLeftBeside();
    void fileRules_data();
    void fileRules();
    void linkSwappedDuringSaves();
    void fileInUse();
    void longestFileName();
    void nothingReadAfterTheLastEntry();
    void inputRefusedAtItsFirstZeroByte_data();
    void inputRefusedAtItsFirstZeroByte();
    void inputCutShortBetweenPasses_data();
    void inputCutShortBetweenPasses();
    void failuresOfTheSystemAreErrors_data();
    void failuresOfTheSystemAreErrors();
};

void TestQrxSaving::faultAtEveryCall_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("error");
    for (const char *way : {"replace", "in place"}) {
        QTest::addRow("%s, EIO", way) << QString(way) << EIO;
        QTest::addRow("%s, ENOSPC", way) << QString(way) << ENOSPC;
    }
}

// Updates a file from a PO file while the n-th call of the save fails, for
// every n until one gets through.
void TestQrxSaving::faultAtEveryCall()
{
    QFETCH(QString, way);
    QFETCH(int, error);
    QTemporaryDir dir, logs;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = folder + "/de.qrx";
    QVERIFY(QFile::copy(QStringLiteral(QRX_DATA "/translated.qrx"), file));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QStringList files{"de.qrx"};
    if (way == "in place") {
        QCOMPARE(::link(QFile::encodeName(file), QFile::encodeName(folder + "/second.qrx")), 0);
        files << "second.qrx";
    }
    const QString po = logs.filePath("de.po");
    QVERIFY(WriteAll(po, "msgid \"Add\"\nmsgstr \"Plus\"\n\nmsgid \"About\"\nmsgstr \"Info\"\n"));
    const QStringList update{"import", po, "--base", file, "-o", file};
    const QString log = logs.filePath("calls");
    const QByteArray before = ReadAll(file);
    const QString fresh = logs.filePath("fresh.qrx");
    QVERIFY(QFile::copy(file, fresh));
    QCOMPARE(Run({"import", po, "--base", fresh, "-o", fresh}).status, 0);
    const QByteArray after = ReadAll(fresh);
    QVERIFY(after != before);

    for (int n = 1;; ++n) {
        QVERIFY2(n < 100, "the save never got through");
        QVERIFY(WriteAll(file, before));  // into the same inode, which keeps the hard link
        QFile::remove(log);
        const Result r = Run(update, {{"HALVORN_FAULT_DIR", folder},
                                      {"HALVORN_FAULT_LOG", log},
                                      {"HALVORN_FAULT", QString("%1:%2:%3").arg(n).arg(n).arg(error)}});
        const QStringList calls = Lines(log);
        const QString failed = calls.filter(" failed ").value(0);
        if (!failed.startsWith("unlinkat"))
            QCOMPARE(FilesIn(folder), files);
        if (failed.isEmpty()) {
            QVERIFY2(r.status == 0, r.err.constData());
            QCOMPARE(ReadAll(file), after);
            qInfo("%s: the save makes %lld calls: %s", qPrintable(way), qlonglong(calls.size()),
                  qPrintable(calls.join(", ")));
            break;
        }
        QCOMPARE(r.status, 2);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.startsWith("qrx: Cannot create file " + file + ": "), qPrintable(err));
        QVERIFY2(err.contains(Reason(error)), qPrintable(err));
        const bool inPlace = err.contains("the new content is in place");
        QCOMPARE(ReadAll(file), inPlace ? after : before);
        if (failed.startsWith("unlinkat")) {
            // The backup of the old content could not be removed: it is
            // named, and a later save is not misled by it, nor touches it.
            QCOMPARE(err, "qrx: Cannot create file " + file + ": the new content is in place, but de.qrx~, the copy "
                          "of the previous content made for the save, could not be removed (" + Reason(error) +
                          "); it is out of date\n");
            QStringList withBackup = files + QStringList{"de.qrx~"};
            withBackup.sort();
            QCOMPARE(FilesIn(folder), withBackup);
            QCOMPARE(ReadAll(folder + "/de.qrx~"), before);
            QVERIFY(WriteAll(file, before));
            const Result again = Run(update);
            QVERIFY2(again.status == 0, again.err.constData());
            QCOMPARE(ReadAll(file), after);
            QCOMPARE(ReadAll(folder + "/de.qrx~"), before);
            QVERIFY(QFile::remove(folder + "/de.qrx~"));
        }
        qInfo("%s: call %d (%s) fails: status 2, %s", qPrintable(way), n, qPrintable(failed),
              inPlace ? "new content in place" : "old file byte for byte");
    }
    QCOMPARE(QFile::permissions(file) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}

// Writing into a file in place (it has a second hard link) on a disk that
// fails from some call on for good: the rewrite fails, and so does writing
// the old content back, so the message names the backup that holds it, and
// the backup is left. A failure before the rewrite leaves the old file and
// nothing beside it but a backup begun that the failing disk would not let
// be removed, which the message names.
void TestQrxSaving::restoreThatFailsNamesTheBackup()
{
    QTemporaryDir dir, logs;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = folder + "/de.qrx";
    QVERIFY(QFile::copy(QStringLiteral(QRX_DATA "/translated.qrx"), file));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(::link(QFile::encodeName(file), QFile::encodeName(folder + "/second.qrx")), 0);
    const QByteArray before = ReadAll(file);
    const QStringList update{"new", file, "--force", "--language", "Deutsch"};

    for (int n = 1;; ++n) {
        QVERIFY2(n < 100, "no failure reached the rewrite");
        QVERIFY(WriteAll(file, before));
        const Result r = Run(update, {{"HALVORN_FAULT_DIR", folder},
                                      {"HALVORN_FAULT_LOG", logs.filePath("calls")},
                                      {"HALVORN_FAULT", QString("%1:%1+:%2").arg(n).arg(EIO)}});
        QCOMPARE(r.status, 2);
        const QString err = QString::fromUtf8(r.err);
        if (!err.contains("kept")) {
            // Before the rewrite: the old file, and a backup begun is
            // removed, or named where the disk would not let it go.
            const bool left = err.contains("could not be removed");
            QCOMPARE(err, "qrx: Cannot create file " + file + ": " + Reason(EIO) +
                              (left ? "; de.qrx~, a copy made for the save, could not be removed (" + Reason(EIO) + ")"
                                    : QString()) +
                              "\n");
            QCOMPARE(ReadAll(file), before);
            QCOMPARE(FilesIn(folder), left ? QStringList({"de.qrx", "de.qrx~", "second.qrx"})
                                           : QStringList({"de.qrx", "second.qrx"}));
            if (left)
                QVERIFY(QFile::remove(folder + "/de.qrx~"));
            continue;
        }
        QCOMPARE(err, "qrx: Cannot create file " + file + ": " + Reason(EIO) +
                          "; the previous content is kept in de.qrx~\n");
        QCOMPARE(FilesIn(folder), QStringList({"de.qrx", "de.qrx~", "second.qrx"}));
        QCOMPARE(ReadAll(folder + "/de.qrx~"), before);
        qInfo("from call %d on every call fails: the rewrite and the restore fail", n);
        break;
    }
}

// Kills qrx import at random moments, on a disk slow enough that a save
// takes a while: the file is always either the whole old one or the whole
// new one, and nothing is left beside it but, after a kill between the two
// calls that name the new file and rename it, a complete copy of the new
// one, which the next save removes. Half of the kills come at any
// moment of the run; the other half wait until the save has begun the k-th
// of its slow writes and flushes (the log has its line, and the call waits
// after logging it), for a k drawn anew each time, so that they land inside
// the save however long reading the input takes on a busy machine.
// The loop stops after 50 runs or 30 seconds, and fails unless some kills
// landed inside the save.
void TestQrxSaving::killedAtAnyMoment()
{
    QTemporaryDir dir, logs;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = folder + "/de.qrx";
    const QString po = logs.filePath("big.po");
    const QString log = logs.filePath("calls");

    // A few megabytes, so that the file is written in several pieces.
    QByteArray text;
    for (int i = 0; i < 60000; ++i)
        text += "msgid \"Text number " + QByteArray::number(i) + " of many\"\nmsgstr \"Text Nummer " +
                QByteArray::number(i) + " von vielen, mit etwas mehr Inhalt\"\n\n";
    QVERIFY(WriteAll(po, text));
    QVERIFY(QFile::copy(QStringLiteral(QRX_DATA "/translated.qrx"), file));
    const QByteArray old = ReadAll(file);
    const QMap<QString, QString> slow{
        {"HALVORN_FAULT_DIR", folder}, {"HALVORN_FAULT_LOG", log}, {"HALVORN_FAULT_SLOW", "15000"}};

    auto start = [&](QProcess &p) {
        QFile::remove(log);
        p.setProcessEnvironment(Environment(slow));
        p.start(QStringLiteral(QRX_PROGRAM), {"import", po, "-o", file});
        return p.waitForStarted();
    };
    // Returns once the save has begun its calls-th slow call (each is logged
    // before it waits), or once the run has ended.
    auto waitForTheSave = [&](QProcess &p, int calls) {
        const QDeadlineTimer deadline(120000);
        while (Lines(log).size() < calls && p.state() == QProcess::Running && !deadline.hasExpired())
            p.waitForFinished(1);
    };

    // The new content, and how long the whole run and its save take.
    QElapsedTimer timer;
    qint64 runUs = 0, saveUs = 0;
    int saveCalls = 0;
    {
        QProcess p;
        timer.start();
        QVERIFY(start(p));
        waitForTheSave(p, 1);
        const qint64 saveFrom = timer.nsecsElapsed();
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(QFileInfo::exists(log), "the save made no call in the folder");
        runUs = timer.nsecsElapsed() / 1000;
        saveUs = (timer.nsecsElapsed() - saveFrom) / 1000;
        saveCalls = int(Lines(log).size());
    }
    const QByteArray updated = ReadAll(file);
    QVERIFY(updated != old);
    const QStringList files{"de.qrx"};

    QMap<QString, int> killedAt;  // the last call begun when the kill came
    int runs = 0, keptOld = 0, gotNew = 0, inTheSave = 0, leftCopies = 0;
    const QRegularExpression copyName("^\\.qrx-[a-z0-9]{8}$");
    QElapsedTimer budget;
    budget.start();
    for (; runs < 50 && (runs < 4 || !budget.hasExpired(30000)); ++runs) {
        QVERIFY(WriteAll(file, old));
        QProcess p;
        QVERIFY(start(p));
        auto *random = QRandomGenerator::global();
        if (runs % 2) {
            waitForTheSave(p, 1 + int(random->bounded(saveCalls)));
        } else {
            QThread::usleep(random->bounded(quint64(runUs) * 11 / 10 + 1));
        }
        p.kill();
        // Waiting for the save may have seen the run end already.
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(120000));
        const QByteArray now = ReadAll(file);
        QVERIFY2(now == old || now == updated, qPrintable(QString("run %1: neither old nor new").arg(runs)));
        (now == old ? keptOld : gotNew) += 1;
        QStringList beside = FilesIn(folder);
        beside.removeOne("de.qrx");
        for (const QString &copy : std::as_const(beside)) {
            QVERIFY2(copyName.match(copy).hasMatch(), qPrintable(QString("run %1 left %2").arg(runs).arg(copy)));
            QVERIFY2(ReadAll(folder + "/" + copy) == updated, qPrintable(QString("run %1 left part of a copy").arg(runs)));
            ++leftCopies;
        }
        const QStringList calls = Lines(log);
        const bool finished = p.exitStatus() == QProcess::NormalExit;
        inTheSave += !finished && !calls.isEmpty();
        killedAt[finished            ? QString("after the end")
                 : calls.isEmpty()   ? QString("before the save")
                                     : "in " + calls.constLast()] += 1;
    }
    QStringList where;
    for (auto it = killedAt.begin(); it != killedAt.end(); ++it)
        where << QString("%1 %2").arg(it.value()).arg(it.key());
    qInfo("%d runs in %lld s, each %lld ms with a save of %lld ms and %d slow calls, killed at random moments (%s), %d inside "
          "the save: %d left the old file, %d the new one, %d a complete copy beside it, none anything else",
          runs, budget.elapsed() / 1000, runUs / 1000, saveUs / 1000, saveCalls, qPrintable(where.join(", ")), inTheSave,
          keptOld, gotNew, leftCopies);
    QVERIFY2(inTheSave > 0, "no kill landed inside the save");
    // The next save leaves nothing beside the file.
    const Result r = Run({"import", po, "-o", file});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(FilesIn(folder), files);
}

void TestQrxSaving::copiesLeftBeside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a save of the file killed before its rename") << "killed" << true;
    QTest::newRow("left by a save of the file killed as it began to write, on a file system without unnamed files")
        << "killed, named" << true;
    QTest::newRow("left by a killed save of another file") << "another file's" << false;
    QTest::newRow("left by a killed save, held by another program") << "held" << false;
    QTest::newRow("a file of such a name that no save made") << "not a save's" << false;
}

// What a killed save left beside the file, the next save of that file
// removes; only that. The kill comes from the shim's run, so it lands at a
// chosen call of the save.
void TestQrxSaving::copiesLeftBeside()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir dir, logs;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = folder + "/de.qrx", other = folder + "/other.qrx";
    QVERIFY(QFile::copy(QStringLiteral(QRX_DATA "/translated.qrx"), file));
    QVERIFY(QFile::copy(QStringLiteral(QRX_DATA "/translated.qrx"), other));
    const QStringList files{"de.qrx", "other.qrx"};
    auto save = [](const QString &path) { return QStringList{"new", path, "--force", "--language", "Deutsch"}; };

    QString left;
    if (kind == "not a save's") {
        left = ".qrx-abcd1234";
        QVERIFY(QFile::copy(file, folder + "/" + left));
    } else {
        // The save's calls, then the same save killed before one of them.
        const QString target = kind == "another file's" ? other : file;
        const QString call = kind == "killed, named" ? "write" : "renameat";
        QMap<QString, QString> shim{{"HALVORN_FAULT_DIR", folder}, {"HALVORN_FAULT_LOG", logs.filePath("calls")}};
        if (kind == "killed, named")
            shim.insert("HALVORN_NO_TMPFILE", "1");
        QVERIFY(WriteAll(logs.filePath("calls"), {}));
        const QByteArray before = ReadAll(target);
        QCOMPARE(Run(save(target), shim).status, 0);
        const int n = int(Lines(logs.filePath("calls")).indexOf(call)) + 1;
        QVERIFY2(n > 0, qPrintable(Lines(logs.filePath("calls")).join(", ")));
        QVERIFY(WriteAll(target, before));
        shim.insert("HALVORN_FAULT", QString("k:%1:run").arg(n));
        shim.insert("HALVORN_FAULT_RUN", "kill -KILL $PPID");
        QCOMPARE(Run(save(target), shim).status, -1);
        QCOMPARE(ReadAll(target), before);
        QStringList beside = FilesIn(folder);
        for (const QString &f : files)
            beside.removeOne(f);
        QCOMPARE(beside.size(), 1);
        left = beside[0];
        QVERIFY2(QRegularExpression("^\\.qrx-[a-z0-9]{8}$").match(left).hasMatch(), qPrintable(left));
    }
    const QByteArray leftBytes = ReadAll(folder + "/" + left);

    Result r;
    if (kind == "held") {
        // flock (util-linux) holds the copy's lock while qrx saves.
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start("flock", QStringList{folder + "/" + left, QStringLiteral(QRX_PROGRAM)} + save(file));
        QVERIFY(p.waitForFinished(120000));
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = p.readAllStandardError();
    } else {
        r = Run(save(file));
    }
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY(ReadAll(file).contains("Deutsch"));
    QStringList expected = files;
    if (!removed) {
        expected << left;
        expected.sort();
        QCOMPARE(ReadAll(folder + "/" + left), leftBytes);
    }
    QCOMPARE(FilesIn(folder), expected);
}

void TestQrxSaving::fileRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");  // empty: written
    QTest::newRow("a link to the file") << "link" << "";
    QTest::newRow("a link to a file yet to be made") << "dangling link" << "";
    QTest::newRow("a read-only file") << "read-only" << "the file is read-only";
    QTest::newRow("a folder") << "folder" << Reason(EISDIR);
    QTest::newRow("a named pipe") << "pipe" << "it is not a regular file";
    QTest::newRow("setuid and setgid bits") << "setuid" << "";
    QTest::newRow("a second hard link") << "hard link" << "";
    QTest::newRow("another user's file, saved by root") << "owner" << "";
    QTest::newRow("a file of another group in a setgid folder") << "setgid folder" << "";
    QTest::newRow("a file we may write but not own") << "not ours" << "";
    QTest::newRow("an ACL and an extended attribute") << "acl" << "";
    QTest::newRow("an attribute the system won't set again") << "attribute refused" << "";
    const QString refused = "the system refused to follow the symbolic link (" + Reason(EACCES) + "); nothing was written";
    QTest::newRow("another user's link in a shared folder") << "foreign link" << refused;
    QTest::newRow("another user's link to nothing in a shared folder") << "foreign dangling link" << refused;
}

// What qrx makes of the file it is told to write: links are followed and
// stay, a file keeps its permission bits (less setuid and setgid), owner,
// group and hard links, and what is not a writable regular file is refused
// with the file left as it was. The same rules as the editor's Save.
void TestQrxSaving::fileRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    const bool root = ::geteuid() == 0;
    if ((kind == "owner" || kind == "setgid folder" || kind == "not ours" || kind.startsWith("foreign")) && !root)
        QSKIP("giving a file to another user needs root");
    std::optional<SymlinkProtection> protection;
    if (kind.startsWith("foreign"))
        protection.emplace();
    if (protection && !protection->on())
        QSKIP("the system's protection of links in shared folders (fs.protected_symlinks) is off and can't be set");
    // Run as another user, qrx is a copy in a folder of its own, beside the
    // test's folder; both are where that user may reach them.
    const bool otherUser = kind == "not ours";
    QTemporaryDir dir(otherUser ? QString(kFolderForOthers) : QDir::tempPath() + "/tst_qrx_saving-XXXXXX");
    std::optional<QTemporaryDir> programDir;
    QString program = QStringLiteral(QRX_PROGRAM);
    if (otherUser) {
        programDir.emplace(kFolderForOthers);
        if (!dir.isValid() || !programDir->isValid())
            QSKIP(qPrintable("no folder under /tmp that another user could enter, for qrx to be run as them: " +
                             (dir.isValid() ? programDir->errorString() : dir.errorString())));
        program = programDir->filePath("qrx");
        QCOMPARE(::chmod(QFile::encodeName(programDir->path()), 0755), 0);
        QVERIFY(QFile::copy(QStringLiteral(QRX_PROGRAM), program));
        QCOMPARE(::chmod(QFile::encodeName(program), 0755), 0);
    }
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QCOMPARE(::chmod(QFile::encodeName(folder), 0755), 0);
    const QByteArray bytes = ReadAll(QStringLiteral(QRX_DATA "/translated.qrx"));
    QString path = folder + "/de.qrx";  // what qrx is given
    QString written = path;             // the file that gets the content
    QVERIFY(WriteAll(path, bytes));
    const QByteArray file = QFile::encodeName(path);
    QCOMPARE(::chmod(file, 0644), 0);
    mode_t mode = 0644;
    QMap<QString, QString> faults;
    if (kind == "link" || kind == "dangling link") {
        if (kind == "dangling link")
            written = folder + "/new.qrx";
        path = folder + "/link.qrx";
        QCOMPARE(::symlink(QFile::encodeName(QFileInfo(written).fileName()), QFile::encodeName(path)), 0);
    } else if (kind == "read-only") {
        QCOMPARE(::chmod(file, 0444), 0);
        mode = 0444;
    } else if (kind == "folder") {
        path = folder + "/sub.qrx";
        QVERIFY(QDir(folder).mkdir("sub.qrx"));
    } else if (kind == "pipe") {
        path = folder + "/pipe.qrx";
        QCOMPARE(::mkfifo(QFile::encodeName(path), 0644), 0);
    } else if (kind == "setuid") {
        QCOMPARE(::chmod(file, 06640), 0);
        mode = 0640;
    } else if (kind == "hard link") {
        QCOMPARE(::link(file, QFile::encodeName(folder + "/second.qrx")), 0);
    } else if (kind == "owner") {
        QCOMPARE(::chown(file, 65534, 65534), 0);
        QCOMPARE(::chmod(file, 06640), 0);
        mode = 0640;
    } else if (kind == "setgid folder") {
        QCOMPARE(::chown(QFile::encodeName(folder), 0, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder), 02775), 0);
        QCOMPARE(::chown(file, 0, 0), 0);
    } else if (kind == "acl" || kind == "attribute refused") {
        // The group may read, and one more user write, by the ACL; its mask
        // is what the mode's group bits show.
        if (!Succeeds("setfacl", {"-m", "u:65534:rw,g::r", path}) ||
            !Succeeds("setfattr", {"-n", "user.project", "-v", "x", path}))
            QSKIP("this file system keeps no ACL or extended attribute (or setfacl/setfattr is missing)");
        mode = 0664;
        if (kind == "attribute refused")
            faults = {{"HALVORN_FAULT_DIR", folder}, {"HALVORN_FAULT_XATTR", QString::number(EPERM)}};
    } else if (kind.startsWith("foreign")) {
        QCOMPARE(::chmod(QFile::encodeName(folder), 01777), 0);
        if (kind == "foreign dangling link")
            written = folder + "/new.qrx";
        path = folder + "/link.qrx";
        QCOMPARE(::symlink(QFile::encodeName(written), QFile::encodeName(path)), 0);
        QCOMPARE(::lchown(QFile::encodeName(path), 65534, 65534), 0);
    } else if (kind == "not ours") {
        QCOMPARE(::chmod(QFile::encodeName(folder), 0777), 0);
        QCOMPARE(::chmod(file, 0666), 0);
        mode = 0666;
    }
    struct stat before {};
    const bool existed = ::lstat(QFile::encodeName(written), &before) == 0;
    const QStringList filesBefore = FilesIn(folder);
    const QByteArray aclBefore = Output("getfacl", {"-p", written});

    QProcess p;
    p.setProcessEnvironment(Environment(faults));
    if (otherUser)
        p.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(120);
        });
    // Without --force through a link that leads nowhere: the file is still
    // to be made, as it is for saving.
    const QStringList force = kind == "dangling link" ? QStringList{} : QStringList{"--force"};
    p.start(program, QStringList{"new", path, "--language", "Deutsch"} + force);
    QVERIFY2(p.waitForFinished(120000), qPrintable(p.errorString()));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QByteArray err = p.readAllStandardError();
    if (!error.isEmpty()) {
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(err), "qrx: Cannot create file " + path + ": " + error + "\n");
        QCOMPARE(FilesIn(folder), filesBefore);
        if (kind == "read-only")
            QCOMPARE(ReadAll(path), bytes);
        if (kind.startsWith("foreign"))
            QCOMPARE(ReadAll(written), existed ? bytes : QByteArray("<missing>"));
        return;
    }
    QVERIFY2(p.exitCode() == 0, err.constData());
    const QByteArray now = ReadAll(written);
    QVERIFY(now != bytes);
    QVERIFY(now.contains("Deutsch"));
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(written), &after), 0);
    QCOMPARE(after.st_mode & 07777, kind == "dangling link" ? 0666 & ~Umask() : mode);
    if (existed) {
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }
    if (kind == "link" || kind == "dangling link") {
        QVERIFY(QFileInfo(path).isSymLink());
        QStringList files = filesBefore + QStringList{QFileInfo(written).fileName()};
        files.removeDuplicates();
        files.sort();
        QCOMPARE(FilesIn(folder), files);
        return;
    }
    QCOMPARE(FilesIn(folder), filesBefore);
    if (kind == "hard link") {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(ReadAll(folder + "/second.qrx"), now);
    }
    if (kind == "acl" || kind == "attribute refused") {
        // Replaced where the attributes could be set on the new file,
        // written into where not: kept either way.
        QCOMPARE(after.st_ino == before.st_ino, kind == "attribute refused");
        QCOMPARE(Output("getfacl", {"-p", written}), aclBefore);
        QVERIFY2(aclBefore.contains("user:nobody:rw-\n") && aclBefore.contains("group::r--\n"), aclBefore.constData());
        QCOMPARE(Output("getfattr", {"--only-values", "-n", "user.project", written}), QByteArray("x"));
    }
}

// Another user swaps the name root saves to, in a shared sticky folder,
// between a file of their own and a link to a file of root's, as fast as
// they can: whatever moment of the save a swap hits, root's file is never
// written through the link. The loop stops after 40 saves or 20 seconds.
void TestQrxSaving::linkSwappedDuringSaves()
{
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    SymlinkProtection protection;
    if (!protection.on())
        QSKIP("the system's protection of links in shared folders (fs.protected_symlinks) is off and can't be set");
    QTemporaryDir dir(kFolderForOthers);
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QCOMPARE(::chmod(QFile::encodeName(folder), 0755), 0);
    const QString victim = folder + "/root.qrx";
    const QByteArray bytes = ReadAll(QStringLiteral(QRX_DATA "/translated.qrx"));
    QVERIFY(WriteAll(victim, bytes));
    const QString shared = folder + "/shared";
    QVERIFY(QDir(folder).mkdir("shared"));
    QCOMPARE(::chmod(QFile::encodeName(shared), 01777), 0);

    // The other user is one process that starts no other: once it is killed
    // and reaped, nothing of it is left to make a file in the folder while
    // the folder is removed (a shell's ln or mv outlived the shell's kill
    // and left a link behind). Between fork and the end it makes only calls
    // that are safe in the child of a program with threads.
    const QByteArray target = QFile::encodeName(victim), sharedName = QFile::encodeName(shared);
    const pid_t swapper = ::fork();
    QVERIFY(swapper != -1);
    if (swapper == 0) {
        if (::chdir(sharedName.constData()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(120);
        for (;;) {
            ::symlink(target.constData(), "l");
            ::rename("l", "out.qrx");
            const int fd = ::open("f", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd != -1) {
                [[maybe_unused]] const ssize_t written = ::write(fd, "mine\n", 5);
                ::close(fd);
            }
            ::rename("f", "out.qrx");
        }
    }
    auto stop = qScopeGuard([&] {
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
    });
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(shared + "/out.qrx"); }, 10000),
             "the other user's process made no file");

    QMap<QString, int> outcomes;
    QElapsedTimer budget;
    budget.start();
    for (int run = 0; run < 40 && budget.elapsed() < 20000; ++run) {
        const Result r = Run({"new", shared + "/out.qrx", "--force", "--language", "Deutsch"});
        const QString err = QString::fromUtf8(r.err);
        // Whatever the name leads to meanwhile, the file is writable.
        QVERIFY2(!err.contains("read-only"), qPrintable(err));
        outcomes[r.status == 0                    ? QString("saved over their file")
                 : err.contains("refused to follow") ? QString("refused the link")
                 : err.contains("changed by another program") ? QString("saw the name change")
                                                     : "failed: " + err.trimmed()] += 1;
        QCOMPARE(ReadAll(victim), bytes);
    }
    QStringList seen;
    for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
        seen << QString("%1 %2").arg(it.value()).arg(it.key());
    qInfo("%s", qPrintable(seen.join(", ")));
    QVERIFY2(::waitpid(swapper, nullptr, WNOHANG) == 0, "the other user's process ended before the saves did");
}

// A file that another program is writing is in use: qrx says so, with
// status 2, and writes nothing. The other program here is qrx itself,
// stopped in the middle of its save while it holds the file.
void TestQrxSaving::fileInUse()
{
    QTemporaryDir dir, logs;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = folder + "/de.qrx";
    QVERIFY(QFile::copy(QStringLiteral(QRX_DATA "/translated.qrx"), file));
    const QString out = logs.filePath("dump.out");
    auto q = [](const QString &s) { return "'" + s + "'"; };
    const QString qrx = q(QStringLiteral(QRX_PROGRAM));
    const QString during = QString("%1 dump %2 >%3 2>%4; echo $? >>%5; "
                                   "%1 import update.po --base %2 -o %2 2>>%4; echo $? >>%5; "
                                   "%1 new %2 --force 2>>%4; echo $? >>%5")
                               .arg(qrx, q(file), q(out), q(logs.filePath("err")), q(logs.filePath("status")));
    const Result r = Run({"import", "update.po", "--base", file, "-o", file, "--add-new"},
                         {{"HALVORN_FAULT_DIR", folder},
                          {"HALVORN_FAULT_LOG", logs.filePath("calls")},
                          {"HALVORN_FAULT", "1:4:run"},
                          {"HALVORN_FAULT_RUN", during}});
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY2(ReadAll(logs.filePath("calls")).contains("fdatasync ran"), ReadAll(logs.filePath("calls")).constData());
    const QByteArray inUse = "qrx: " + QFile::encodeName(file) + ": the file is in use by another program\n";
    QCOMPARE(ReadAll(logs.filePath("status")), QByteArray("2\n2\n2\n"));
    QCOMPARE(ReadAll(logs.filePath("err")), inUse + inUse + inUse);
    QCOMPARE(ReadAll(out), QByteArray());
    QCOMPARE(FilesIn(folder), QStringList{"de.qrx"});
    // The save that held the file went through.
    QVERIFY(ReadAll(file) != ReadAll(QStringLiteral(QRX_DATA "/translated.qrx")));
    QCOMPARE(Run({"check", file}).status, 0);
}

// A name of the longest length the file system takes needs no longer name
// beside it, neither for replacing it nor for a backup when writing into it.
void TestQrxSaving::longestFileName()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString(251, 'n') + ".qrx");
    Result r = Run({"new", file});
    QVERIFY2(r.status == 0, r.err.constData());
    QCOMPARE(::link(QFile::encodeName(file), QFile::encodeName(dir.filePath("second.qrx"))), 0);
    r = Run({"new", file, "--force", "--language", "Deutsch"});
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY(ReadAll(dir.filePath("second.qrx")).contains("Deutsch"));
    QCOMPARE(FilesIn(dir.path()), QStringList({QFileInfo(file).fileName(), "second.qrx"}));
}

// A file followed by many megabytes of other bytes, of which every read
// beyond the first few megabytes fails: the reader stops at the end of the
// last entry, so the file reads, and the bytes after it are never asked for.
void TestQrxSaving::nothingReadAfterTheLastEntry()
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = folder + "/tail.qrx";
    const QByteArray content = ReadAll(QStringLiteral(QRX_DATA "/translated.qrx"));
    QVERIFY(WriteAll(file, content + "trailing bytes"));
    QVERIFY(QFile::resize(file, qint64(2) << 30));  // sparse: no disk taken
    const QMap<QString, QString> damagedDisk{{"HALVORN_FAULT_DIR", folder},
                                             {"HALVORN_FAULT_READ_FROM", QString::number(4 << 20)}};

    QProcess p;
    p.setProcessEnvironment(Environment(damagedDisk));
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(QRX_PROGRAM), {"dump", "tail.qrx"});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QProcess whole;
    whole.setProcessEnvironment(Environment());
    whole.start(QStringLiteral(QRX_PROGRAM), {"dump", QStringLiteral(QRX_DATA "/translated.qrx")});
    QVERIFY(whole.waitForFinished(120000));
    QCOMPARE(p.readAllStandardOutput(), whole.readAllStandardOutput());

    // And the damaged disk is real: a read that goes past the start of the
    // damage fails the command.
    const QString wide = folder + "/wide.qrx";
    const QByteArray big(6 << 20, 'x');
    // One entry whose English text of 6 MiB runs into the damage.
    QVERIFY(WriteAll(wide, content.left(4) + QByteArray("\x00\x00\x01\x00\x00\x00", 6) +
                               QByteArray("\x80\x80\x80\x03", 4) + big));
    const Result r = Run({"dump", wide}, damagedDisk);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains("Cannot open file " + wide.toUtf8() + ": " + Reason(EIO).toUtf8()), r.err.constData());
}

// An input whose 0 byte is followed by a sparse tail of 2 GiB, of which
// every read past the first megabytes fails: each reader refuses the file
// at the line of its first 0 byte, and reads nothing past it (a read of the
// tail would end the command with the disk's error instead).
void TestQrxSaving::inputRefusedAtItsFirstZeroByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");  // the bytes before the 0 bytes
    QTest::addColumn<QString>("message");   // after "NAME:"
    const QString po = QStringLiteral("a 0 byte, which a PO file does not hold");
    QTest::newRow("po, first line") << "a.po" << QByteArray() << "1: " + po;
    QTest::newRow("po, in a string") << "a.po" << QByteArray("msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"c") << "4: " + po;
    QTest::newRow("po, after a header naming another encoding")
        << "a.po"
        << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\nmsgid \"\xE9")
        << "4: " + po;
    QTest::newRow("csv, first line") << "a.csv" << QByteArray() << "1: a 0 byte outside a quoted field";
    QTest::newRow("csv, a row's field") << "a.csv" << QByteArray("Entry,English,Translation\r\n1,") << "2: a 0 byte outside a quoted field";
    QTest::newRow("xliff") << "a.xlf" << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff")
                           << "2: a 0 byte, which XML does not allow";
}

void TestQrxSaving::inputRefusedAtItsFirstZeroByte()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString input = folder + "/" + name;
    QVERIFY(WriteAll(input, start));
    QVERIFY(QFile::resize(input, qint64(2) << 30));  // sparse: no disk taken
    const Result r = Run({"import", input, "-o", folder + "/out.qrx"},
                         {{"HALVORN_FAULT_DIR", folder}, {"HALVORN_FAULT_READ_FROM", QString::number(4 << 20)}});
    QCOMPARE(r.status, 2);
    QCOMPARE(QString::fromUtf8(r.err), "qrx: " + input + ":" + message + "; nothing was written\n");
    QCOMPARE(FilesIn(folder), QStringList{name});
}

// An input that another program cuts short while qrx import goes through
// it (twice, once for its form and the characters it holds, once to make
// the file: the pass for the characters a code page cannot hold runs only
// when there is one; the PO reader reads each time from the start three
// times, the others twice): the status still gives the old size, so only the pass
// that meets the early end can tell. What is left is a well-formed file of
// fewer entries, which is never imported as if it were the file.
void TestQrxSaving::inputCutShortBetweenPasses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("cut");   // where the file ends for the passes from pass...
    QTest::addColumn<int>("pass");  // ...on
    const QByteArray po = "msgid \"Add\"\nmsgstr \"Hinzu\"\n\nmsgid \"About\"\nmsgstr \"Info\"\n";
    const QByteArray csv = "Entry,English,Translation\r\n1,Add,Hinzu\r\n2,About,Info\r\n";
    const QByteArray xliff = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
                             "<file original=\"x\" source-language=\"en\" datatype=\"plaintext\"><body>\n"
                             "<trans-unit id=\"1\"><source>Add</source><target>Hinzu</target></trans-unit>\n"
                             "</body></file></xliff>\n";
    QTest::newRow("po, from the second look on") << "a.po" << po << int(po.indexOf("\n\n") + 2) << 4;
    QTest::newRow("po, in the last pass") << "a.po" << po << int(po.indexOf("\n\n") + 2) << 6;
    QTest::newRow("csv, in the last pass") << "a.csv" << csv << int(csv.indexOf("2,")) << 4;
    // Markup must be closed: this file only loses its last line feed.
    QTest::newRow("xliff, in the last pass") << "a.xlf" << xliff << int(xliff.size() - 1) << 4;
}

void TestQrxSaving::inputCutShortBetweenPasses()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, cut);
    QFETCH(int, pass);
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString input = folder + "/" + name;
    QVERIFY(WriteAll(input, content));
    const QString output = folder + "/out.qrx";
    // The part left is a file that imports on its own.
    QVERIFY(WriteAll(folder + "/part-" + name, content.left(cut)));
    Result r = Run({"import", folder + "/part-" + name, "-o", output});
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY(QFile::remove(output));

    r = Run({"import", input, "-o", output},
            {{"HALVORN_FAULT_DIR", folder}, {"HALVORN_FAULT_READ_END", QString::number(pass) + ":" + QString::number(cut)}});
    QCOMPARE(r.status, 2);
    QCOMPARE(QString::fromUtf8(r.err), "qrx: Cannot read file " + input +
                                           ": the file was changed by another program while it was read; nothing "
                                           "was written\n");
    QVERIFY(!QFileInfo::exists(output));

    // One pass later than the last there is none to cut: the file imports.
    r = Run({"import", input, "-o", output},
            {{"HALVORN_FAULT_DIR", folder}, {"HALVORN_FAULT_READ_END", QString::number(pass == 4 ? 10 : pass + 1) + ":" + QString::number(cut)}});
    QVERIFY2(r.status == 0, r.err.constData());
}

// What the system refuses, and what another program does, where a command
// only looks: iconv's converters that can't be opened (the code page is
// loaded first, named or not), the status of the file read for export,
// asked once its content is read, and the look at the file's name just
// before the new content takes it. Each says its own reason, with status 2,
// and nothing is written: the file is as it was, or as the other program
// left it.
void TestQrxSaving::failuresOfTheSystemAreErrors_data()
{
    QTest::addColumn<QStringList>("args");    // FOLDER stands for the test's folder
    QTest::addColumn<QStringList>("faults");  // variables of the shim: NAME=VALUE
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("files");   // in the folder after the failure; none: a.po and a.qrx
    const QString converters = "the system's character converters (iconv) are missing or could not be opened";
    const QString einval = QString::number(EINVAL), emfile = QString::number(EMFILE);
    QTest::newRow("code page, new") << QStringList{"new", "FOLDER/new.qrx"} << QStringList{"HALVORN_FAULT_ICONV=" + einval}
                                    << "qrx: cannot load the code page CP1252: " + converters + "\n" << QStringList{};
    QTest::newRow("code page, import")
        << QStringList{"import", "FOLDER/a.po", "-o", "FOLDER/new.qrx"} << QStringList{"HALVORN_FAULT_ICONV=" + einval}
        << "qrx: cannot load the code page CP1252: " + converters + "\n" << QStringList{};
    QTest::newRow("code page, no descriptors left")
        << QStringList{"new", "FOLDER/new.qrx"} << QStringList{"HALVORN_FAULT_ICONV=" + emfile}
        << "qrx: cannot load the code page CP1252: " + converters + " (" + Reason(EMFILE) + ")\n" << QStringList{};
    // A code page named on the command line: not "unknown" where nothing
    // can be known, whichever spelling names it.
    QTest::newRow("named code page, converters missing")
        << QStringList{"dump", "--code-page", "CP1251", "FOLDER/a.qrx"} << QStringList{"HALVORN_FAULT_ICONV=" + einval}
        << "qrx: cannot load the code page CP1251: " + converters + "\n" << QStringList{};
    QTest::newRow("named code page, no memory left")
        << QStringList{"export", "--code-page", "win1251", "FOLDER/a.qrx", "-o", "FOLDER/new.po"}
        << QStringList{"HALVORN_FAULT_ICONV=" + QString::number(ENOMEM)}
        << "qrx: cannot load the code page win1251: " + converters + " (" + Reason(ENOMEM) + ")\n" << QStringList{};
    // The first fstat comes with the open, the second after the reading: it
    // gives the identity a later save compares with, and the time the PO
    // header holds, so the read fails without it.
    QTest::newRow("file status, export to PO")
        << QStringList{"export", "FOLDER/a.qrx", "--to", "po", "-o", "FOLDER/new.po"}
        << QStringList{"HALVORN_FAULT_FSTAT=2:" + QString::number(EIO)}
        << "qrx: Cannot open file FOLDER/a.qrx: " + Reason(EIO) + "\n" << QStringList{};
    // The looks at the name: the first finds the file, the second, just
    // before the rename, sees that it is still there. A failed look is an
    // I/O error, not a change.
    const QStringList update{"import", "FOLDER/a.po", "--base", "FOLDER/a.qrx", "-o", "FOLDER/a.qrx"};
    QTest::newRow("last look fails, replacing")
        << update << QStringList{"HALVORN_FAULT_FSTATAT=2:" + QString::number(EIO)}
        << "qrx: Cannot create file FOLDER/a.qrx: " + Reason(EIO) + "\n" << QStringList{};
    QTest::newRow("last look fails, a new file")
        << QStringList{"import", "FOLDER/a.po", "-o", "FOLDER/new.qrx"}
        << QStringList{"HALVORN_FAULT_FSTATAT=2:" + QString::number(EIO)}
        << "qrx: Cannot create file FOLDER/new.qrx: " + Reason(EIO) + "\n" << QStringList{};
    // A real change is one: the file replaced by a copy (the same bytes in
    // another file) while the new content is written.
    const QString changed =
        "qrx: FOLDER/a.qrx: the file was changed by another program while this command ran; nothing was written\n";
    QTest::newRow("replaced while written")
        << update << QStringList{"HALVORN_FAULT=replaced:1:run", "HALVORN_FAULT_RUN=cp FOLDER/a.qrx FOLDER/b && mv FOLDER/b FOLDER/a.qrx"}
        << changed << QStringList{};
    // A link to nothing put in the file's place just after it was found:
    // the file is not read-only, whatever the link leads to; the name
    // changed.
    QTest::newRow("link put in its place as it is found")
        << update
        << QStringList{"HALVORN_FAULT_FSTATAT=1:run",
                       "HALVORN_FAULT_RUN=mv FOLDER/a.qrx FOLDER/b.qrx && ln -s nowhere FOLDER/a.qrx"}
        << changed << QStringList{"a.po", "a.qrx", "b.qrx"};
}

void TestQrxSaving::failuresOfTheSystemAreErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, faults);
    QFETCH(QString, message);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QByteArray original = ReadAll(QStringLiteral(QRX_DATA "/translated.qrx"));
    auto fixtures = [&] {
        for (const QString &name : FilesIn(folder))
            QVERIFY(QFile::remove(folder + "/" + name));
        QVERIFY(WriteAll(folder + "/a.qrx", original));
        QVERIFY(WriteAll(folder + "/a.po", "msgid \"Add\"\nmsgstr \"Hinzu\"\n"));
    };
    for (QString &arg : args)
        arg.replace("FOLDER", folder);
    QMap<QString, QString> variables;
    for (const QString &fault : faults)
        variables.insert(fault.section('=', 0, 0), fault.section('=', 1).replace("FOLDER", folder));

    // Without the fault (or with it on another folder) the same command
    // succeeds.
    fixtures();
    QMap<QString, QString> elsewhere = variables;
    elsewhere.remove("HALVORN_FAULT_ICONV");
    elsewhere.insert("HALVORN_FAULT_DIR", folder + "/elsewhere");
    Result r = Run(args, elsewhere);
    QVERIFY2(r.status == 0, r.err.constData());

    fixtures();
    variables.insert("HALVORN_FAULT_DIR", folder);
    r = Run(args, variables);
    QCOMPARE(r.status, 2);
    QCOMPARE(QString::fromUtf8(r.err), QString(message).replace("FOLDER", folder));
    QCOMPARE(FilesIn(folder), files.isEmpty() ? QStringList({"a.po", "a.qrx"}) : files);
    // The file's content, wherever the other program put it, is untouched.
    QCOMPARE(ReadAll(folder + (files.contains("b.qrx") ? "/b.qrx" : "/a.qrx")), original);
}

QTEST_GUILESS_MAIN(TestQrxSaving)
#include "tst_qrx_saving.moc"
