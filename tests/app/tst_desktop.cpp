// How the editor meets the desktop: a file given on the command line or
// dropped on the window, the real file dialogs, and the end of the session.

#include "TestPrompts.h"
#include "XSession.h"

#include "Journal.h"
#include "Startup.h"
#include "Version.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMap>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <random>

using namespace halvorn;

namespace {

// A translation file whose first row, once opened, holds "  x  ".
std::string FileWithPaddedFirstTranslation()
{
    TEntryList entries;
    MergeEnglishStrings(entries);
    entries[0].Translated = "  x  ";
    return SerializeTranslationFile("Deutsch", "Anna", entries);
}

// Answers the window's questions as TestPrompts does, but shows the real
// file dialogs.
class RealDialogs : public TestPrompts {
public:
    QString chooseOpenFile(QWidget *parent, FileDialogState &state) override
    {
        return DialogPrompts().chooseOpenFile(parent, state);
    }
    QString chooseSaveFile(QWidget *parent, FileDialogState &state) override
    {
        return DialogPrompts().chooseSaveFile(parent, state);
    }
};

// Acts on modal windows as they come up: each step gets the next one that
// appears (a dialog, then a message box over it, ...).
class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget *)>;
    explicit ModalDriver(QList<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    bool done() const { return steps_.isEmpty(); }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == last_ || steps_.isEmpty())
            return;
        last_ = modal;
        // Out of the timer's own call, so that a modal loop the step opens
        // does not hold up the next step.
        QTimer::singleShot(0, modal, [modal, step = steps_.takeFirst()] { step(modal); });
    }
    QList<Step> steps_;
    QTimer timer_;
    QWidget *last_ = nullptr;
};

// Types a path into a file dialog's name box and presses Enter.
void ChooseInDialog(QWidget *modal, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    QVERIFY2(dialog, "no file dialog");
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
}

// The top-level windows an X server shows, found by their titles, and keys
// typed on its keyboard (by xdotool).
class XDisplay {
public:
    explicit XDisplay(const QString &display) : display_(display) {}

    // The windows on screen whose title is title, oldest first.
    QStringList windowsTitled(const QString &title) const
    {
        return run({"search", "--onlyvisible", "--name", '^' + QRegularExpression::escape(title) + '$'})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // The editor's windows: the main window, titled with the program's
    // name alone or after a file's ("*de.qrx \u2013 ..."), and its message
    // boxes, which have the program's name.
    QStringList editorWindows() const
    {
        return run({"search", "--onlyvisible", "--name", "^(.* )?" + QRegularExpression::escape(kAppTitle) + '$'})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // Gives window the keyboard, then presses keys (xdotool key names).
    bool type(const QString &window, const QStringList &keys) const
    {
        run({"windowfocus", "--sync", window});
        if (error_.isEmpty())
            run(QStringList{"key", "--clearmodifiers"} + keys);
        return error_.isEmpty();
    }
    // Clicks at x, y within window.
    bool click(const QString &window, int x, int y) const
    {
        run({"mousemove", "--sync", "--window", window, QString::number(x), QString::number(y), "click", "1"});
        return error_.isEmpty();
    }
    QString error() const { return error_; }

private:
    QString run(const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        if (!p.waitForFinished(kChildTimeoutMs)) {
            p.kill();
            p.waitForFinished();
            error_ = "xdotool " + args.join(u' ') + " did not finish";
        }
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    QString display_;
    mutable QString error_;
};

// The environment of the editor run on the virtual display, in no session
// and on no other display, with recovery files of its own in stateHome
// (so that it offers none that this test program's windows left).
QProcessEnvironment OnDisplay(const VirtualDisplay &display, const QString &stateHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER"})
        env.remove(var);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display.display());
    env.insert("XDG_STATE_HOME", stateHome);
    return env;
}

QDropEvent *Drop(QEvent::Type type, QMimeData *data)
{
    if (type == QEvent::DragEnter)
        return new QDragEnterEvent(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    return new QDropEvent(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier, type);
}

}  // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void fileOnTheCommandLine_data();
    void fileOnTheCommandLine();
    void fileOnTheCommandLineOfTheProgram_data();
    void fileOnTheCommandLineOfTheProgram();
    void commandLineOptions_data();
    void commandLineOptions();
    void droppedFile();
    void openThroughTheRealDialogWithTheFocusInTheTranslationBox();
    void saveDialogRefusesAFolderThatDoesNotExist();
    void sessionEnding_data();
    void sessionEnding();
    void signalDuringASaveInPlace_data();
    void signalDuringASaveInPlace();
    void killedWhileTyping();
};

void TestDesktop::fileOnTheCommandLine_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");  // empty: opens
    QTest::newRow("a translation file") << QByteArray::fromStdString(FileWithPaddedFirstTranslation()) << "";
    QTest::newRow("a damaged file") << QByteArray("\x01\x00\x00\x00\x05" "Deu", 8) << "The file is damaged";
}

// Starts as usual, then opens the file as Open does after its dialog.
void TestDesktop::fileOnTheCommandLine()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(WriteBytes(dir.filePath("de.qrx"), contents.toStdString()));

    const StartupRequest request = ParseArguments({"halvorn-translation-editor", "de.qrx"});
    QVERIFY(request.error.isEmpty());
    QCOMPARE(request.file, dir.filePath("de.qrx"));
    TfrmMain window;
    TestPrompts prompts;
    window.setPrompts(&prompts);
    Start(window, request);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (error.isEmpty()) {
        QTRY_COMPARE(window.FileName, dir.filePath("de.qrx"));
        QCOMPARE(window.Entries.size(), std::size_t(344));
        QCOMPARE(window.ebxLanguage->text(), QString("Deutsch"));
        QCOMPARE(window.sgTranslation->currentRow(), 1);
        QVERIFY(window.mnuFileSave->isEnabled());
        QVERIFY(prompts.errors.isEmpty());
    } else {
        QTRY_COMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].text.startsWith(error), qPrintable(prompts.errors[0].text));
        QVERIFY(window.Entries.empty());
        QVERIFY(window.FileName.isEmpty());
        QVERIFY(!window.mnuFileSave->isEnabled());
    }
}

void TestDesktop::fileOnTheCommandLineOfTheProgram_data()
{
    QTest::addColumn<QByteArray>("contents");  // null: no such file
    QTest::addColumn<bool>("opens");
    QTest::newRow("a translation file") << QByteArray::fromStdString(FileWithPaddedFirstTranslation()) << true;
    QTest::newRow("a damaged file") << QByteArray("\x01\x00\x00\x00\x05" "Deu", 8) << false;
    QTest::newRow("a file that does not exist") << QByteArray() << false;
}

// The program itself, on an X server and in a session: the file it opens
// is the one that a letter typed into its first row is saved to when the
// session ends (answering Yes in the real question box); a file it can't
// open leaves the error box over the window. The end of the session then
// closes it, without asking again.
void TestDesktop::fileOnTheCommandLineOfTheProgram()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString file = dir.filePath("de.qrx");
    if (!contents.isNull())
        QVERIFY(WriteBytes(file, contents.toStdString()));
    const std::string before = ReadBytes(file);
    QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool is not installed (Debian package xdotool)");

    VirtualDisplay display;
    QVERIFY2(display.start(), qPrintable(display.error()));
    SessionManager manager;
    QVERIFY2(manager.start(QStringLiteral(SESSION_MANAGER_PEER), dir.filePath("ICEauthority")),
             qPrintable(manager.error()));
    QProcess editor;
    QProcessEnvironment env = OnDisplay(display, dir.filePath("state"));
    env.insert("SESSION_MANAGER", manager.networkIds());
    env.insert("ICEAUTHORITY", dir.filePath("ICEauthority"));
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(QStringLiteral(EDITOR_PROGRAM), {file});
    auto stop = qScopeGuard([&] {
        editor.kill();
        editor.waitForFinished(kChildTimeoutMs);
    });
    QVERIFY(WaitUntil([&] { return manager.hasReceived("SaveYourselfDone"); }));  // registered
    QCOMPARE(manager.received(), (QStringList{"RegisterClient", "SaveYourselfDone success=1"}));

    XDisplay x(display.display());
    if (opens) {
        QVERIFY(WaitUntil([&] { return x.editorWindows().size() == 1; }));
        // The window shows before the file opens, so on a busy machine the
        // letter can come first and be lost; and the session manager's
        // message can overtake the letter's. The end of the session tells:
        // no question means nothing was unsaved yet, so the manager calls
        // the shutdown off and the letter is typed again.
        const QDeadlineTimer deadline(kChildTimeoutMs);
        for (bool asked = false; !asked;) {
            QVERIFY2(!deadline.hasExpired(), "the letter never made a change to save");
            QVERIFY2(x.type(x.editorWindows()[0], {"y"}), qPrintable(x.error()));
            QVERIFY(manager.send("shutdown"));
            QVERIFY(WaitUntil([&] {
                return manager.hasReceived("InteractRequest") || manager.hasReceived("SaveYourselfDone");
            }));
            asked = manager.hasReceived("InteractRequest");
            if (!asked) {
                QCOMPARE(manager.received(), QStringList{"SaveYourselfDone success=1"});
                QVERIFY(manager.send("cancelled"));
            }
        }
        QVERIFY2(WaitUntil([&] { return x.windowsTitled("Confirm").size() == 1; }), "no question");
        QCOMPARE(x.editorWindows().size(), 1);  // and no error box
        QVERIFY2(x.type(x.windowsTitled("Confirm")[0], {"Return"}), qPrintable(x.error()));  // Yes
        QVERIFY(WaitUntil([&] { return manager.hasReceived("SaveYourselfDone"); }));
        QCOMPARE(manager.received().join(u", "),
                 "InteractRequest, InteractDone cancelShutdown=0, SaveYourselfDone success=1");
        auto saved = ParseTranslationFile(ReadBytes(file));
        QVERIFY(std::holds_alternative<TranslationFile>(saved));
        QCOMPARE(std::get<TranslationFile>(saved).Language, std::string("Deutsch"));
        // The letter took the place of the first row's translation, selected
        // when the row came up (more than once if typed again after it).
        const QString first = QString::fromStdString(std::get<TranslationFile>(saved).Entries[0].Translated);
        QVERIFY2(!first.isEmpty() && first.count(u'y') == first.size(), qPrintable(first));
    } else {
        // The error box: a second window of the program's title.
        QVERIFY2(WaitUntil([&] { return x.editorWindows().size() == 2; }), "no error box");
    }
    QVERIFY(x.error().isEmpty());

    QVERIFY(manager.send("die"));
    QVERIFY(editor.waitForFinished(kChildTimeoutMs));
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 0);
    QVERIFY(WaitUntil([&] { return manager.hasReceived("ConnectionClosed"); }));
    QCOMPARE(manager.received(), QStringList{"ConnectionClosed"});
    if (!opens)
        QCOMPARE(ReadBytes(file), before);
}

void TestDesktop::signalDuringASaveInPlace_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGQUIT") << SIGQUIT;
    QTest::newRow("SIGTSTP, then SIGCONT and SIGTERM") << SIGTSTP;
}

// The program, saving into a file that has a second hard link (so the save
// writes into it, after a backup of the old content) on a disk slow enough
// that each write and flush takes 0.3 s, gets a signal that asks it to end
// once the save has begun: the save runs to its end, nothing is left beside
// the file, and the program then ends as a session that may not ask does.
// Ctrl+Z's SIGTSTP stops the program only once the save is done; continued,
// it goes on, and SIGTERM ends it.
void TestDesktop::signalDuringASaveInPlace()
{
    QFETCH(int, signal);
    QTemporaryDir dir, logs;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString file = folder + "/de.qrx";
    QVERIFY(WriteBytes(file, FileWithPaddedFirstTranslation()));
    QCOMPARE(::link(QFile::encodeName(file), QFile::encodeName(folder + "/second.qrx")), 0);
    const QString log = logs.filePath("calls");
    QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool is not installed (Debian package xdotool)");

    VirtualDisplay display;
    QVERIFY2(display.start(), qPrintable(display.error()));
    QProcess editor;
    QProcessEnvironment env = OnDisplay(display, logs.filePath("state"));
    env.insert("LD_PRELOAD", FAULT_SHIM);
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    env.insert("HALVORN_FAULT_DIR", folder);
    env.insert("HALVORN_FAULT_LOG", log);
    env.insert("HALVORN_FAULT_SLOW", "300000");
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    // In a process group of its own, so that a stop is not dropped as in an
    // orphaned group.
    if (signal == SIGTSTP)
        editor.setChildProcessModifier([] { ::setpgid(0, 0); });
    auto stop = qScopeGuard([&] {
        ::kill(static_cast<pid_t>(editor.processId()), SIGCONT);
        editor.kill();
        editor.waitForFinished(kChildTimeoutMs);
    });
    XDisplay x(display.display());
    editor.start(QStringLiteral(EDITOR_PROGRAM), {file});
    QVERIFY(WaitUntil([&] {
        return editor.state() == QProcess::NotRunning || x.editorWindows().size() == 1;
    }));
    QVERIFY2(editor.state() != QProcess::NotRunning,
             qPrintable(QString("the editor ended before its window showed, with status %1 on display %2 (%3)")
                            .arg(editor.exitCode())
                            .arg(display.display(), display.state())));

    // A letter for the first row, then File > Save (a click on the menu, S
    // in it), until a save begins: the file may open only after the window
    // shows, and Save is disabled before (Escape closes the menu then).
    auto saving = [&] { return ReadBytes(log).find(" slow") != std::string::npos; };
    const QDeadlineTimer deadline(kChildTimeoutMs);
    while (!saving()) {
        QVERIFY2(!deadline.hasExpired(), "no save began");
        const QString window = x.editorWindows().value(0);
        QVERIFY2(x.type(window, {"y"}) && x.click(window, 20, 9) && x.type(window, {"s", "Escape"}),
                 qPrintable(x.error()));
        WaitUntil(saving, 2000);
    }
    const QStringList wholeSave{"write slow", "fdatasync slow", "fsync slow", "write slow", "fdatasync slow", "fsync slow"};
    const pid_t pid = static_cast<pid_t>(editor.processId());
    QCOMPARE(::kill(pid, signal), 0);
    if (signal == SIGTSTP) {
        auto state = [&] {
            const QByteArray stat = QByteArray::fromStdString(ReadBytes(QString("/proc/%1/stat").arg(pid)));
            return stat.mid(stat.lastIndexOf(')') + 2, 1);
        };
        QVERIFY2(WaitUntil([&] { return state() == "T"; }), "the program never stopped");
        // Stopped, it had made every call of the save.
        QCOMPARE(QString::fromStdString(ReadBytes(log)).split(u'\n', Qt::SkipEmptyParts), wholeSave);
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY(WaitUntil([&] { return state() != "T"; }));
        QCOMPARE(::kill(pid, SIGTERM), 0);
    }

    QVERIFY(editor.waitForFinished(kChildTimeoutMs));
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
    QCOMPARE(editor.exitCode(), 0);
    // The save went to its end: the backup it made is gone again, and both
    // names hold what the editor had, the letter in the first row.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"de.qrx", "second.qrx"}));
    const std::string saved = ReadBytes(file);
    QCOMPARE(ReadBytes(folder + "/second.qrx"), saved);
    auto parsed = ParseTranslationFile(saved);
    QVERIFY(std::holds_alternative<TranslationFile>(parsed));
    const QString first = QString::fromStdString(std::get<TranslationFile>(parsed).Entries[0].Translated);
    QVERIFY2(!first.isEmpty() && first.count(u'y') == first.size(), qPrintable(first));
    // Every slow call of the save in place came: the backup written and
    // flushed, the file rewritten and flushed, the folder flushed after
    // the backup was removed.
    QCOMPARE(QString::fromStdString(ReadBytes(log)).split(u'\n', Qt::SkipEmptyParts), wholeSave);
}

// The program killed (SIGKILL) at a random moment while a translator types,
// a row further down each time, and started again: it offers what was
// typed, Yes restores it, and the next round goes on from there. Whatever
// was typed two seconds or more before a kill is back; at the end Save
// writes it all. HALVORN_KILLS sets the number of rounds (3 by default).
void TestDesktop::killedWhileTyping()
{
    const int rounds = qEnvironmentVariableIsSet("HALVORN_KILLS") ? qEnvironmentVariableIntValue("HALVORN_KILLS") : 3;
    QTemporaryDir dir;
    const QString file = dir.filePath("de.qrx");
    const QString state = dir.filePath("state");
    const QString recovery = state + "/halvorn-translation-editor/recovery";
    TEntryList entries;
    MergeEnglishStrings(entries);
    QVERIFY(WriteBytes(file, SerializeTranslationFile("Deutsch", "Anna", entries)));
    QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool is not installed (Debian package xdotool)");

    VirtualDisplay display;
    QVERIFY2(display.start(), qPrintable(display.error()));
    XDisplay x(display.display());
    QProcess editor;
    editor.setProcessEnvironment(OnDisplay(display, state));
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    auto stop = qScopeGuard([&] {
        editor.kill();
        editor.waitForFinished(kChildTimeoutMs);
    });
    // The journal the killed program left: its changes.
    auto left = [&] {
        const QFileInfoList files = QDir(recovery).entryInfoList({"*.journal"}, QDir::Files);
        return files.size() == 1 ? ReadJournal(ReadBytes(files[0].filePath())) : JournalContents{};
    };
    // Starts the program and, from the second round on, answers Yes to the
    // question it asks first; then it shows row 1, its text selected.
    auto startAndRestore = [&](bool restore) {
        editor.start(QStringLiteral(EDITOR_PROGRAM), restore ? QStringList() : QStringList{file});
        const int windows = restore ? 2 : 1;
        QVERIFY(WaitUntil([&] {
            return editor.state() == QProcess::NotRunning || x.editorWindows().size() == windows;
        }));
        QVERIFY2(editor.state() != QProcess::NotRunning, qPrintable(display.state()));
        if (restore) {
            QVERIFY2(x.type(x.editorWindows().last(), {"Return"}), qPrintable(x.error()));
            QVERIFY(WaitUntil([&] { return x.editorWindows().size() == 1; }));
        }
    };

    std::mt19937 random(20261215);
    QStringList expected;  // row by row, what must come back
    QStringList table;     // for the record: each round's wait and outcome
    const QDeadlineTimer deadline(std::max(60, 5 * rounds) * 1000);
    for (int round = 0; round < rounds && !deadline.hasExpired(); ++round) {
        startAndRestore(round > 0);
        // Each row typed into is opened first (the row typed into last
        // round came back already), so that nothing typed is lost to a
        // file that is still opening: row 1's text is selected.
        const QString window = x.editorWindows().value(0);
        const QString letters(3, QChar('a' + round % 26));
        QStringList keys(round, "Down");
        for (QChar c : letters)
            keys << QString(c);
        if (round == 0) {
            // The file may open after the window shows: its first letter is
            // typed until it reaches the journal (more than once on a slow
            // machine), then the others.
            QVERIFY(WaitUntil([&] {
                x.type(window, {keys[0]});
                return WaitUntil([&] { return left().changes.size() == 1; }, 2000);
            }));
            keys.removeFirst();
        }
        QVERIFY2(x.type(window, keys), qPrintable(x.error()));
        QElapsedTimer sinceTyped;
        sinceTyped.start();
        const int wait = std::uniform_int_distribution<int>(0, 3000)(random);
        QTest::qWait(wait);
        QCOMPARE(::kill(static_cast<pid_t>(editor.processId()), SIGKILL), 0);
        QVERIFY(editor.waitForFinished(kChildTimeoutMs));
        const qint64 waited = sinceTyped.elapsed();

        const JournalContents j = left();
        QCOMPARE(j.problem, JournalContents::Problem::None);
        QCOMPARE(j.unreadable, std::size_t(0));
        QMap<int, QString> rows;
        for (const JournalChange &c : j.changes)
            if (c.kind == JournalChange::Kind::Entry)
                rows[int(c.position)] = QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
        // The rows of earlier rounds as they came back before; this round's
        // row holds only its letter, and all of what was typed if that was
        // two seconds or more before the kill.
        for (int row = 0; row < round; ++row)
            QCOMPARE(rows.value(row), expected[row]);
        const QString got = rows.value(round);
        QVERIFY2(got.count(letters[0]) == got.size(), qPrintable(got));
        QVERIFY2(waited < 2000 || got.size() >= letters.size(),
                 qPrintable(QString("typed %1 ms before the kill, and only \"%2\" kept").arg(waited).arg(got)));
        QVERIFY2(rows.size() <= round + 1 && rows.lastKey() <= round, "a change that was not typed");
        expected << got;
        table << QString("%1 ms: %2").arg(waited).arg(got.size() >= letters.size() ? "kept" : "not yet");
    }
    qInfo("kills (time from the last key): %s", qPrintable(table.join("; ")));

    // Restored once more and saved through the File menu.
    startAndRestore(true);
    const QString window = x.editorWindows().value(0);
    const std::string before = ReadBytes(file);
    QVERIFY(WaitUntil([&] {
        x.click(window, 20, 9);
        x.type(window, {"s"});
        return WaitUntil([&] { return ReadBytes(file) != before; }, 2000);
    }));
    for (int row = 0; row < expected.size(); ++row)
        entries[std::size_t(row)].Translated = expected[row].toStdString();
    auto saved = ParseTranslationFile(ReadBytes(file));
    QVERIFY(std::holds_alternative<TranslationFile>(saved));
    const TranslationFile &got = std::get<TranslationFile>(saved);
    QCOMPARE(QString::fromStdString(got.Language), QString("Deutsch"));
    QCOMPARE(QString::fromStdString(got.Author), QString("Anna"));
    // Each English text with its translation (the order of texts that
    // differ only in case is the sort's, from the order the file had).
    auto byEnglish = [](const TEntryList &list) {
        std::map<std::string, std::string> m;
        for (const TTranslationEntry &e : list)
            m.emplace(e.English, e.Translated);
        return m;
    };
    QCOMPARE(got.Entries.size(), entries.size());
    QVERIFY(byEnglish(got.Entries) == byEnglish(entries));
    QCOMPARE(::kill(static_cast<pid_t>(editor.processId()), SIGTERM), 0);
    QVERIFY(editor.waitForFinished(kChildTimeoutMs));
    QCOMPARE(editor.exitCode(), 0);
    QVERIFY(QDir(recovery).entryList({"*.journal"}, QDir::Files).isEmpty());
}

void TestDesktop::commandLineOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << false << 0 << "Usage: halvorn-translation-editor [FILE]"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << false << 0
                               << QStringLiteral("Halvorn Mobile Translation Editor %1\n").arg(halvorn::kVersion)
                               << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << true << 2 << ""
                                    << "halvorn-translation-editor: unknown option --frobnicate";
    QTest::newRow("two files") << QStringList{"a.qrx", "b.qrx"} << true << 2 << ""
                               << "halvorn-translation-editor: only one file";
    QTest::newRow("no display") << QStringList{"de.qrx"} << false << 1 << "" << "needs a graphical display";
}

// Help and version on standard output, with or without a display; mistakes
// on standard error with status 2.
void TestDesktop::commandLineOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(var);
    if (display)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(EDITOR_PROGRAM), args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), status);
    const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

// A .qrx file dropped anywhere on the window, a box included, opens after
// the same checks as Open; anything else is not taken.
void TestDesktop::droppedFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("de.QRX");
    QVERIFY(WriteBytes(file, FileWithPaddedFirstTranslation()));
    QVERIFY(WriteBytes(dir.filePath("notes.txt"), "notes"));
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    f.clickRow(1);
    f.type(f.window.ebxTranslated, "y");
    QVERIFY(f.window.Modified);

    // A drop comes after the drag has entered the widget, as with a mouse.
    auto send = [](QWidget *target, const QString &path, QEvent::Type type) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        data.setText(QUrl::fromLocalFile(path).toString());
        bool accepted = true;
        for (QEvent::Type step : {QEvent::DragEnter, type}) {
            std::unique_ptr<QDropEvent> event(Drop(step, &data));
            QApplication::sendEvent(target, event.get());
            accepted = event->isAccepted();
            if (step == type || !accepted)
                break;
        }
        return accepted;
    };
    QVERIFY(!send(&f.window, dir.filePath("notes.txt"), QEvent::DragEnter));
    QVERIFY(send(&f.window, file, QEvent::DragEnter));
    QVERIFY(send(f.window.ebxTranslated, file, QEvent::DragEnter));

    // Unsaved changes: the usual question; Cancel keeps everything.
    const QString before = f.window.ebxTranslated->text();
    QVERIFY(send(f.window.ebxTranslated, file, QEvent::Drop));
    QTRY_COMPARE(f.prompts.questions, QStringList{"Changes have been made. Save now?"});
    QCOMPARE(f.window.ebxTranslated->text(), before);  // the box did not take the file's name
    QVERIFY(f.window.FileName.isEmpty());

    // No: the file opens.
    f.prompts.setNextAnswer(Answer::No);
    QVERIFY(send(&f.window, file, QEvent::Drop));
    QTRY_COMPARE(f.window.FileName, file);
    QCOMPARE(f.window.ebxLanguage->text(), QString("Deutsch"));
    QCOMPARE(f.prompts.questions.size(), 2);
}

// Through the real dialog the window is not active yet when the file is
// read; the box that holds the focus within the window still counts, and
// the text Open puts into it is an edit: trimmed, and the document modified.
void TestDesktop::openThroughTheRealDialogWithTheFocusInTheTranslationBox()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("de.qrx");
    QVERIFY(WriteBytes(file, FileWithPaddedFirstTranslation()));
    TfrmMain window;
    RealDialogs prompts;
    window.setPrompts(&prompts);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.mnuFileNew->trigger();
    window.ebxTranslated->setFocus();
    QVERIFY(window.ebxTranslated->hasFocus());
    QVERIFY(!window.Modified);

    ModalDriver driver({[&](QWidget *modal) { ChooseInDialog(modal, file); }});
    window.mnuFileOpen->trigger();
    QVERIFY(driver.done());
    QVERIFY(prompts.errors.isEmpty());
    QCOMPARE(window.FileName, file);
    QCOMPARE(window.Entries[0].Translated, std::string("x"));
    QVERIFY(window.Modified);
}

// The save dialog takes no name in a folder that does not exist: it says
// so and stays open, so that the name never becomes the file Save writes to.
void TestDesktop::saveDialogRefusesAFolderThatDoesNotExist()
{
    QTemporaryDir dir;
    TfrmMain window;
    RealDialogs prompts;
    window.setPrompts(&prompts);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.mnuFileNew->trigger();

    const QString missing = dir.filePath("missing/de.qrx");
    const QString good = dir.filePath("de.qrx");
    QString refusal;
    ModalDriver driver({
        [&](QWidget *modal) { ChooseInDialog(modal, missing); },
        [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY2(box, "no message box");
            refusal = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        },
        [&](QWidget *modal) { ChooseInDialog(modal, good); },
    });
    window.mnuFileSaveAs->trigger();
    QVERIFY(driver.done());
    QCOMPARE(refusal, "The folder " + dir.filePath("missing") + " does not exist.");
    QCOMPARE(window.FileName, good);
    QVERIFY(!window.Modified);
    QVERIFY(QFile::exists(good));
    QVERIFY(!QFile::exists(missing));
}

void TestDesktop::sessionEnding_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("mayEnd");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Yes saves, then the session ends") << Answer::Yes << true << true;
    QTest::newRow("No ends it without saving") << Answer::No << true << false;
    QTest::newRow("Cancel keeps it going") << Answer::Cancel << false << false;
}

// Logging out with unsaved changes asks as closing does; the close that
// follows an answer does not ask again.
void TestDesktop::sessionEnding()
{
    QFETCH(Answer, answer);
    QFETCH(bool, mayEnd);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    f.prompts.setNextFileName(dir.filePath("de.qrx"));
    f.window.mnuFileSaveAs->trigger();
    const std::string before = ReadBytes(dir.filePath("de.qrx"));
    f.clickRow(1);
    f.type(f.window.ebxTranslated, "y");

    f.prompts.setNextAnswer(answer);
    QCOMPARE(f.window.SessionEnding(), mayEnd);
    QCOMPARE(f.prompts.questions, QStringList{"Changes have been made. Save now?"});
    QCOMPARE(ReadBytes(dir.filePath("de.qrx")) != before, saved);
    QCOMPARE(f.window.close(), mayEnd);
    QCOMPARE(f.prompts.questions.size(), mayEnd ? 1 : 2);
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
