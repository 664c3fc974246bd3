#pragma once

// A band across the window that tells the user something that needs no
// answer (a notice that comes while they work, not the result of a
// command): an icon, the text, wrapped to the band's width, and a button
// that closes it. It never takes the focus, so typing goes on where it was;
// the window makes room for it while it shows (heightForWidth gives the
// height it needs).

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

namespace halvorn {

class NoticeBar : public QFrame {
    Q_OBJECT
public:
    enum class Kind { Information, Warning };

    explicit NoticeBar(QWidget *parent = nullptr);

    // Shows text, in place of whatever the bar showed.
    void showNotice(Kind kind, const QString &text);
    // Hides the bar, as its close button does.
    void dismiss();

    QString text() const;
    Kind kind() const { return kind_; }
    QToolButton *closeButton() const { return close_; }

signals:
    // The bar was shown or hidden, or its text changed: the window places
    // its controls again.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor accent() const;

    Kind kind_ = Kind::Information;
    QLabel *icon_;
    QLabel *text_;
    QToolButton *close_;
};

}  // namespace halvorn
