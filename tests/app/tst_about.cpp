// The About box: its layout, and each way of closing it.

#include "About.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Drives a real TfrmAbout as a user would meet it: shown, focused, typed into, clicked and
// rendered to an image. The layout tests compare the box and its controls with fixed pixel values,
// and the closing tests check visibility, focus and the finished signal. The data slots supply the
// rows that controls and keysAndClicks run once each, fetching columns by name. Each test builds
// its own box, so they share no state except the application palette, which the dark scheme test
// puts back.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void windowLayout();
    void controls_data();
    void controls();
    void keysAndClicks_data();
    void keysAndClicks();
    void executeFreesTheCentredBox();
    void readsTheSameUnderADarkScheme();
};

namespace {

// One way of acting on the open box. A new value needs both a row in keysAndClicks_data and a case
// in keysAndClicks, whose switch has no default.
enum class Way {
    Escape,
    ShiftEscape,
    CtrlAltEscape,
    EscapeOnWindow,
    EscapeWhileOKHeldDown,
    Return,
    Enter,
    ClickOK,
    CloseBox,
    Letter,
    Tab,
};

} // namespace

// Lets a test data column hold a Way. The macro must stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Way)

void TestAbout::windowLayout()
{
    TfrmAbout box;
    QCOMPARE(box.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(box.windowTitle(), QStringLiteral("About Halvorn Mobile Translation Editor"));
    QCOMPARE(box.minimumSize(), QSize(341, 184));
    QCOMPARE(box.maximumSize(), QSize(341, 184));
    QCOMPARE(box.size(), QSize(341, 184));

    const Qt::WindowFlags flags = box.windowFlags();
    // CustomizeWindowHint drops the default title bar buttons, so the close button has to be
    // requested by a flag of its own.
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                       | Qt::WindowContextHelpButtonHint)));

    // The logo comes through the JPEG image plugin, and the picture control takes its size.
    QVERIFY(!box.imgLogo->pixmap().isNull());
    QCOMPARE(box.imgLogo->pixmap().size(), QSize(332, 80));
    QCOMPARE(box.imgLogo->geometry(), QRect(2, 0, 332, 80));

    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(box.font().pixelSize(), 11);
    QVERIFY(!box.font().bold());

    // What the box paints: white where no control is.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    // This point is clear of the controls: right of Label2, which ends at x 98, below the logo,
    // which ends at y 80, and above OK, which starts at y 152.
    QCOMPARE(shot.pixelColor(300, 120), QColor(Qt::white));

    // The OK button is the default and the only control that takes the focus.
    QVERIFY(box.btnOK->isDefault());
    for (QWidget *w : box.findChildren<QWidget *>()) {
        if (w != box.btnOK)
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }
    // focusWidget() belongs to the active window, so the focus can be checked only after
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.btnOK);
}

void TestAbout::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect"); // a width of 0: the label's width follows its text
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");

    QTest::newRow("name") << "Label1" << QRect(8, 88, 0, 16)
                          << "Halvorn Mobile Translation Editor" << 13 << true;
    QTest::newRow("version") << "Label2" << QRect(8, 110, 90, 16) << "Version 1.0.0" << 13 << true;
    // An empty text means that the wording is not compared; controls() still requires the label to
    // show something.
    QTest::newRow("notice") << "Label3" << QRect(8, 132, 148, 13) << QString() << 11 << false;
    QTest::newRow("OK") << "btnOK" << QRect(258, 152, 75, 25) << "OK" << 11 << false;
}

void TestAbout::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);

    TfrmAbout box;
    auto *control = box.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->pos(), rect.topLeft());
    QCOMPARE(control->height(), rect.height());
    if (rect.width() > 0)
        QCOMPARE(control->width(), rect.width());
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(control->font().bold(), bold);

    // QWidget has no text(), so the control is cast to its own type. A row may name only a QLabel
    // or a QPushButton.
    QString shown;
    if (auto *label = qobject_cast<QLabel *>(control))
        shown = label->text();
    else
        shown = qobject_cast<QPushButton *>(control)->text();
    if (!text.isEmpty())
        QCOMPARE(shown, text);
    QVERIFY(!shown.isEmpty());

    // Every text fits its control, and every control fits the box.
    const QFontMetrics metrics(control->font());
    // Measured with the control's own font, so bold text is measured at its bold width.
    QVERIFY2(metrics.horizontalAdvance(shown) <= control->width(),
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(metrics.horizontalAdvance(shown))
                            .arg(control->width())));
    QVERIFY(metrics.ascent() + metrics.descent() <= control->height());
    // For OK, 258 + 75 = 333 is within 341 and 152 + 25 = 177 within 184. geometry() is relative
    // to the parent, so the controls must be direct children of the box.
    QVERIFY(box.rect().contains(control->geometry()));
}

void TestAbout::keysAndClicks_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("result");

    // Escape must give Accepted too, although a plain QDialog rejects on it.
    const int ok = QDialog::Accepted;
    QTest::newRow("Escape") << Way::Escape << true << ok;
    QTest::newRow("Shift+Escape") << Way::ShiftEscape << true << ok;
    QTest::newRow("Ctrl+Alt+Escape") << Way::CtrlAltEscape << true << ok;
    QTest::newRow("Escape on the window") << Way::EscapeOnWindow << true << ok;
    QTest::newRow("Escape while OK is held down") << Way::EscapeWhileOKHeldDown << true << ok;
    QTest::newRow("Return") << Way::Return << true << ok;
    QTest::newRow("Enter") << Way::Enter << true << ok;
    QTest::newRow("click on OK") << Way::ClickOK << true << ok;
    // The box's result is not used, so the close box may leave any.
    QTest::newRow("close box") << Way::CloseBox << true << -1;
    QTest::newRow("a letter") << Way::Letter << false << 0;
    QTest::newRow("Tab") << Way::Tab << false << 0;
}

void TestAbout::keysAndClicks()
{
    QFETCH(Way, way);
    QFETCH(bool, closes);
    QFETCH(int, result);

    TfrmAbout box;
    QSignalSpy finished(&box, &QDialog::finished);
    // open() returns at once, where exec() would block before any key could be sent. The spy is
    // attached first so that it misses no signal.
    box.open();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(QApplication::focusWidget(), box.btnOK);

    // Keys go where the system would send them: to the focused OK button.
    switch (way) {
    case Way::Escape:
        QTest::keyClick(box.btnOK, Qt::Key_Escape);
        break;
    case Way::ShiftEscape:
        QTest::keyClick(box.btnOK, Qt::Key_Escape, Qt::ShiftModifier);
        break;
    case Way::CtrlAltEscape:
        QTest::keyClick(box.btnOK, Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier);
        break;
    case Way::EscapeOnWindow:
        QTest::keyClick(&box, Qt::Key_Escape);
        break;
    case Way::EscapeWhileOKHeldDown:
        // A held-down button takes Escape to cancel its press; the window sees it first.
        QTest::keyPress(box.btnOK, Qt::Key_Space);
        // Proves that the press is still pending; otherwise this case would only repeat plain
        // Escape.
        QVERIFY(box.btnOK->isDown());
        QTest::keyClick(box.btnOK, Qt::Key_Escape);
        break;
    case Way::Return:
        QTest::keyClick(box.btnOK, Qt::Key_Return);
        break;
    case Way::Enter:
        QTest::keyClick(box.btnOK, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case Way::ClickOK:
        QTest::mouseClick(box.btnOK, Qt::LeftButton);
        break;
    case Way::CloseBox:
        // Closes through the native window's handle, not through a slot of the dialog.
        box.windowHandle()->close();
        break;
    case Way::Letter:
        QTest::keyClick(box.btnOK, Qt::Key_A);
        break;
    case Way::Tab:
        QTest::keyClick(box.btnOK, Qt::Key_Tab);
        break;
    }

    QCOMPARE(box.isVisible(), !closes);
    // Exactly one signal: a key handled by both the button and the window would show up here as
    // two.
    QCOMPARE(finished.count(), closes ? 1 : 0);
    if (closes && result >= 0)
        QCOMPARE(finished.first().first().toInt(), result);
    if (!closes)
        QCOMPARE(QApplication::focusWidget(), box.btnOK);
}

void TestAbout::executeFreesTheCentredBox()
{
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    QPointer<TfrmAbout> seen;
    // Starts non-null, so the check after Execute fails if the lambda never finds the box.
    QWidget *parent = &mainWindow;
    QWindow *transientParent = nullptr;
    QPoint centre;
    int logoWidth = 0;
    // Queued before Execute, which blocks: the lambda runs inside the box's own event loop.
    QTimer::singleShot(0, this, [&] {
        seen = qobject_cast<TfrmAbout *>(QApplication::activeModalWidget());
        if (!seen) {
            // Not the modal window expected: close whatever box there is and fail below.
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // Without this, Execute would never return and the test would hang.
                if (auto *box = qobject_cast<TfrmAbout *>(w))
                    box->reject();
            }
            return;
        }
        parent = seen->parentWidget();
        transientParent = seen->windowHandle()->transientParent();
        centre = seen->frameGeometry().center();
        logoWidth = seen->imgLogo->pixmap().width();
        // Must come last, as the box may be gone once Escape has closed it.
        QTest::keyClick(seen->btnOK, Qt::Key_Escape);
    });
    TfrmAbout::Execute(&mainWindow);

    QVERIFY2(!parent, "the box belongs to no window");
    // Though it has no parent widget, the box's window is still tied to the main window.
    QCOMPARE(transientParent, mainWindow.windowHandle());
    const QPoint screenCentre = mainWindow.screen()->geometry().center();
    // Allows for integer rounding: an offset of (1, 0) passes, (1, 1) adds up to 2 and fails.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 1,
             qPrintable(QStringLiteral("box centred at %1,%2, screen %3,%4").arg(centre.x()).arg(centre.y()).arg(screenCentre.x()).arg(screenCentre.y())));
    QCOMPARE(logoWidth, 332);
    // The QPointer clears itself when the box is destroyed. It is also null if no box was found,
    // but then the parent check has already failed.
    QVERIFY2(!seen, "the box is freed when it closes");
    QVERIFY(mainWindow.isVisible());
}

// A dark colour scheme's light text would vanish on the box's white: the box
// keeps its own colours, and its texts stay dark on white.
void TestAbout::readsTheSameUnderADarkScheme()
{
    const QPalette before = QApplication::palette();
    // A failed check returns early from the test; the guard restores the palette even then, so
    // later tests don't run dark.
    auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x20, 0x20, 0x20));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
    // Set before the box is built, as on a desktop that is already dark.
    QApplication::setPalette(dark);

    TfrmAbout box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    // x 338, y 92: right of OK, which ends at 333, and below the logo.
    QCOMPARE(shot.pixelColor(box.width() - 3, box.height() / 2), QColor(Qt::white));
    for (const char *name : {"Label1", "Label2", "Label3"}) {
        auto *label = box.findChild<QLabel *>(name);
        QVERIFY(label);
        // The darkest pixel of the label is text, and it is dark.
        const QImage text = shot.copy(label->geometry());
        // Starts at white, so a label without text stays at 255 and fails. Light 0xee text on
        // white would give 238 and fail as well; the limit of 100 leaves room for smoothed strokes
        // that are not fully black.
        int darkest = 255;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x)
                darkest = std::min(darkest, qGray(text.pixel(x, y)));
        QVERIFY2(darkest < 100, name);
    }
    QVERIFY(!box.findChild<QLabel *>("imgLogo")->accessibleName().isEmpty());
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
