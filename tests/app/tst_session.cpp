// The end of the desktop session as a session manager sees it: the editor
// runs on an X server with a real XSMP connection to the tests' own session
// manager, which asks it to save before a shutdown and reports every
// message the editor sends back.

#include "TestPrompts.h"
#include "XSession.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace halvorn;

namespace {

const QString kInteractRequest = QStringLiteral("InteractRequest");
const QString kMayEnd = QStringLiteral("InteractDone cancelShutdown=0");
const QString kCancelled = QStringLiteral("InteractDone cancelShutdown=1");
const QString kSaved = QStringLiteral("SaveYourselfDone success=1");
const QString kNotSaved = QStringLiteral("SaveYourselfDone success=0");

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
public:
    explicit TestSession(SessionManager &manager) : manager_(manager) {}

private slots:
    void initTestCase();
    void shutdown_data();
    void shutdown();

private:
    SessionManager &manager_;
};

// The application registered when it started, and answered the first save
// the manager asks of every new client without interacting.
void TestSession::initTestCase()
{
    QVERIFY2(!qApp->sessionId().isEmpty(), "the application did not connect to the session manager");
    QVERIFY(WaitUntil([&] { return manager_.hasReceived(kSaved); }));
    QCOMPARE(manager_.received(), (QStringList{QStringLiteral("RegisterClient"), kSaved}));
}

void TestSession::shutdown_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("managerSaw");
    QTest::newRow("Yes saves, and the session may end")
        << true << Answer::Yes << true << QStringList{kInteractRequest, kMayEnd, kSaved};
    QTest::newRow("No writes nothing, and the session may end")
        << true << Answer::No << false << QStringList{kInteractRequest, kMayEnd, kSaved};
    QTest::newRow("Cancel writes nothing, and the shutdown is cancelled")
        << true << Answer::Cancel << false << QStringList{kInteractRequest, kCancelled, kNotSaved};
    QTest::newRow("nothing unsaved: no question, no interaction")
        << false << Answer::Cancel << false << QStringList{kSaved};
}

// A shutdown with the session manager's leave to interact: the editor asks
// as closing does, and tells the manager the answer.
void TestSession::shutdown()
{
    QFETCH(bool, edited);
    QFETCH(Answer, answer);
    QFETCH(bool, saved);
    QFETCH(QStringList, managerSaw);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("de.qrx"));
    WindowFixture f;
    f.window.mnuFileNew->trigger();
    f.prompts.setNextFileName(file);
    f.window.mnuFileSaveAs->trigger();
    const std::string before = ReadBytes(file);
    QCOMPARE_NE(before, "<missing>");
    if (edited) {
        f.clickRow(1);
        f.type(f.window.ebxTranslated, QStringLiteral("y"));
    }
    QCOMPARE(f.window.Modified, edited);

    f.prompts.setNextAnswer(answer);
    QVERIFY(manager_.send("shutdown"));
    QVERIFY(WaitUntil([&] { return manager_.hasReceived(QStringLiteral("SaveYourselfDone")); }));
    // Joined, so that a failure shows both sequences.
    QCOMPARE(manager_.received().join(u", "), managerSaw.join(u", "));
    QCOMPARE(f.prompts.questions.size(), edited ? 1 : 0);
    QCOMPARE(ReadBytes(file) != before, saved);

    // The manager calls the shutdown off for everyone. After its own Cancel
    // the editor is as it was: open, the changes kept, and asked about
    // again on closing.
    QVERIFY(manager_.send("cancelled"));
    if (answer == Answer::Cancel && edited) {
        QVERIFY(f.window.isVisible());
        QVERIFY(f.window.Modified);
        f.prompts.setNextAnswer(Answer::No);
        QVERIFY(f.window.close());
        QCOMPARE(f.prompts.questions.size(), 2);
    }
}

// The session manager and the X server come first: the application
// connects to both as it is constructed.
int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    VirtualDisplay display;
    SessionManager manager;
    const QString iceAuthority = dir.filePath(QStringLiteral("ICEauthority"));  // none: local clients only
    if (!display.start()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(display.error()));
        return 1;
    }
    if (!manager.start(QStringLiteral(SESSION_MANAGER_PEER), iceAuthority)) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(manager.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", display.display().toLocal8Bit());
    qputenv("SESSION_MANAGER", manager.networkIds().toLocal8Bit());
    qputenv("ICEAUTHORITY", iceAuthority.toLocal8Bit());
    qunsetenv("XAUTHORITY");

    QApplication app(argc, argv);
    TestSession test(manager);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_session.moc"
