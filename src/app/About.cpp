#include "About.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace {

// The window font: a sans narrow enough that "Version 1.0.0" in bold fits its
// 90 pixels (DejaVu Sans needs 96). Both families come with the build
// dependencies; the style hint finds another sans elsewhere.
QFont sansFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    return label;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Halvorn Mobile Translation Editor"));
    setFixedSize(341, 184);
    setFont(sansFont(11, false));

    // White whatever the desktop's colour scheme, and text that reads on
    // white: a dark scheme's light text would vanish on it.
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Window, Qt::white);
        pal.setColor(group, QPalette::WindowText, Qt::black);
        pal.setColor(group, QPalette::Text, Qt::black);
        pal.setColor(group, QPalette::Base, Qt::white);
    }
    pal.setColor(QPalette::Disabled, QPalette::Window, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::darkGray);
    setPalette(pal);
    setAutoFillBackground(true);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/logo.jpg")));
    imgLogo->setAccessibleName(QStringLiteral("Halvorn Mobile Translation Editor logo"));
    // The picture control takes the size of its picture.
    imgLogo->setGeometry(2, 0, imgLogo->pixmap().width(), imgLogo->pixmap().height());

    const QFont heading = sansFont(13, true);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Halvorn Mobile Translation Editor"), heading);
    Label1->setGeometry(8, 88, Label1->sizeHint().width(), 16);

    Label2 = makeLabel(this, "Label2", QStringLiteral("Version 1.0.0"), heading);
    Label2->setGeometry(8, 110, 90, 16);

    Label3 = makeLabel(this, "Label3", QStringLiteral("Copyright \u00A9 2026 Halvorn"), font());
    Label3->setGeometry(8, 132, 148, 13);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(258, 152, 75, 25);
    btnOK->setDefault(true);
    btnOK->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    setFocusProxy(btnOK);
}

void TfrmAbout::Execute(QWidget *transientFor)
{
    // Owned here, not by the main window: freed when this returns or throws.
    auto box = std::make_unique<TfrmAbout>();
    box->setWindowModality(Qt::ApplicationModal);
    box->winId(); // the native window, for its transient parent and frame size
    if (transientFor) {
        if (QWindow *owner = transientFor->window()->windowHandle())
            box->windowHandle()->setTransientParent(owner);
    }
    box->centreOnScreen();
    box->exec();
}

void TfrmAbout::centreOnScreen()
{
    QWindow *owner = windowHandle() ? windowHandle()->transientParent() : nullptr;
    QScreen *target = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!target)
        return;
    // The frame counts where the window system has told its size already.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize outer = size().grownBy(frame);
    const QRect area = target->geometry();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == btnOK && event->type() == QEvent::KeyPress)
        FormKeyDown(static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // When the OK button had the focus, eventFilter has run FormKeyDown on this
        // key already and the box is closed. QDialog's own Escape handling would
        // reject; this box closes with OK.
        if (isVisible())
            FormKeyDown(event);
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAbout::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        accept();
}
