#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;
class QPushButton;

// The About box: logo, program name, version and notice, with one OK button.
// It is made for each showing and freed when it closes; see Execute().
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    // Creates the box, centres it on the screen, runs it modally and frees it
    // again, also when showing it throws. The box belongs to no window;
    // `transientFor` (the main window, may be null) only tells the window
    // manager which window it belongs above.
    static void Execute(QWidget *transientFor = nullptr);

    QLabel *imgLogo = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    // The window sees key presses before the focused control does (like a
    // key preview); FormKeyDown runs on every one and consumes none.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormKeyDown(QKeyEvent *event);
    void centreOnScreen();
};
