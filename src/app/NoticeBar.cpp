/*
 * Builds, fills and paints a notice band. The constructor lays out the icon, text and close button
 * and leaves the bar hidden; showNotice fills and shows it, and dismiss, which a click on the
 * button also runs, hides it. Both emit changed once the new state is in place, so a listener can
 * measure the bar at once. The kind that showNotice stores also sets the colours, which paintEvent
 * gets through accent.
 */
#include "NoticeBar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

namespace halvorn {

namespace {

constexpr int kIconSize = 16;

// A cross in the text's colour, as drawn, so that it looks the same under
// every style and icon theme.
QIcon CrossIcon(const QColor &color)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    painter.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    return QIcon(pixmap);
}

// A share of 0 gives a and 1 gives b; the result is opaque, as no alpha is passed. With white, the
// warning's red of 229 and a share of 0.18, red becomes 255 * 0.82 + 229 * 0.18, about 250.
QColor Mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

}  // namespace

NoticeBar::NoticeBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("barNotice"));
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Notice"));

    icon_ = new QLabel(this);
    icon_->setFixedSize(kIconSize, kIconSize);

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setTextFormat(Qt::PlainText);
    // Wrapping makes the label's height depend on its width, which the layout passes on as the
    // bar's own heightForWidth.
    text_->setWordWrap(true);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("noticeClose"));
    close_->setFocusPolicy(Qt::NoFocus);  // a click leaves the focus where the user is typing
    close_->setAutoRaise(true);
    close_->setIcon(CrossIcon(palette().color(QPalette::WindowText)));
    close_->setIconSize(QSize(kIconSize, kIconSize));
    close_->setFixedSize(kIconSize + 4, kIconSize + 4);
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close"));
    connect(close_, &QToolButton::clicked, this, &NoticeBar::dismiss);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 4, 5);
    layout->setSpacing(8);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1, Qt::AlignVCenter);
    layout->addWidget(close_, 0, Qt::AlignTop);

    // Hidden explicitly, or the bar would appear along with its parent.
    hide();
}

void NoticeBar::showNotice(Kind kind, const QString &text)
{
    kind_ = kind;
    const QStyle::StandardPixmap icon =
        kind == Kind::Warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    icon_->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(QSize(kIconSize, kIconSize),
                                                                       devicePixelRatio()));
    text_->setText(text);
    setAccessibleDescription(text);
    show();
    update();
    emit changed();
    // A screen reader says it, as it would a message box's text.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void NoticeBar::dismiss()
{
    // isHidden, unlike !isVisible, stays false while only the parent is not shown, so a notice can
    // be dismissed then too. A second call emits nothing.
    if (isHidden())
        return;
    hide();
    emit changed();
}

QString NoticeBar::text() const
{
    return text_->text();
}

QColor NoticeBar::accent() const
{
    return kind_ == Kind::Warning ? QColor(0xE5, 0xA5, 0x0A) : QColor(0x35, 0x84, 0xE4);
}

void NoticeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor window = palette().color(QPalette::Window);
    painter.setPen(QPen(Mix(window, accent(), 0.75), 1));
    painter.setBrush(Mix(window, accent(), 0.18));
    // The pen is centred on the path, so half a pixel inwards puts the 1 wide border on whole
    // pixels: at a width of 100 the edges run at 0.5 and 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

}  // namespace halvorn
