// qrx writing translation files when the system fails it, when it is killed,
// and when another program holds the file. The failures are real system
// call failures, made by a library preloaded into qrx (tests/shim).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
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
    void killedAtAnyMoment();
    void fileInUse();
    void longestFileName();
    void nothingReadAfterTheLastEntry();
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
    QVERIFY(WriteAll(po, "msgid \"Add\"\nmsgstr \"Plus\"\n\nmsgid \"Brand new\"\nmsgstr \"Ganz neu\"\n"));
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
        qInfo("%s: call %d (%s) fails: status 2, %s", qPrintable(way), n, qPrintable(failed),
              inPlace ? "new content in place" : "old file byte for byte");
    }
    QCOMPARE(QFile::permissions(file) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
}

// Kills qrx import at random moments, on a disk slow enough that most of
// the kills land in the middle of the save: the file is always either the
// whole old one or the whole new one, and nothing is left beside it.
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

    // The new content, and how long it takes to make it.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Run({"import", po, "-o", file}, slow).status, 0);
    const qint64 runNs = timer.nsecsElapsed();
    const QByteArray updated = ReadAll(file);
    QVERIFY(updated != old);
    const QStringList files{"de.qrx"};

    QMap<QString, int> killedAt;  // the last call begun when the kill came
    int keptOld = 0, gotNew = 0;
    for (int i = 0; i < 50; ++i) {
        QVERIFY(WriteAll(file, old));
        QFile::remove(log);
        QProcess p;
        p.setProcessEnvironment(Environment(slow));
        p.start(QStringLiteral(QRX_PROGRAM), {"import", po, "-o", file});
        QVERIFY(p.waitForStarted());
        // Half of the moments anywhere in the run, half in its second half,
        // where the save is.
        const quint64 runUs = quint64(runNs / 1000);
        const quint64 from = i % 2 ? runUs / 2 : 0;
        QThread::usleep(from + QRandomGenerator::global()->bounded(runUs * 11 / 10 - from + 1));
        p.kill();
        QVERIFY(p.waitForFinished());
        const QByteArray now = ReadAll(file);
        QVERIFY2(now == old || now == updated, qPrintable(QString("run %1: neither old nor new").arg(i)));
        (now == old ? keptOld : gotNew) += 1;
        QCOMPARE(FilesIn(folder).join(' '), files.join(' '));
        const QStringList calls = Lines(log);
        killedAt[p.exitStatus() == QProcess::NormalExit ? QString("after the end")
                 : calls.isEmpty()                       ? QString("before the save")
                                                         : "in " + calls.constLast()] += 1;
    }
    QStringList where;
    for (auto it = killedAt.begin(); it != killedAt.end(); ++it)
        where << QString("%1 %2").arg(it.value()).arg(it.key());
    qInfo("50 runs killed at random moments within %lld ms (%s): %d left the old file, %d the new one, "
          "none anything else",
          runNs / 1000000, qPrintable(where.join(", ")), keptOld, gotNew);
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
    const Result r = Run({"import", "update.po", "--base", file, "-o", file},
                         {{"HALVORN_FAULT_DIR", folder},
                          {"HALVORN_FAULT_LOG", logs.filePath("calls")},
                          {"HALVORN_FAULT", "1:3:run"},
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
    QVERIFY(QFile::resize(file, qint64(64) << 20));  // sparse: no disk taken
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

QTEST_GUILESS_MAIN(TestQrxSaving)
#include "tst_qrx_saving.moc"
