#pragma once

// The Find window: a small window beside the main window that stays open
// while the translator works on. It only collects what to look for; the
// main window searches and moves its row (Edit > Find Next / Find Previous).

#include "TextSearch.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace halvorn {

class TfrmFind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFind(QWidget *owner);

    // The text as typed, in the code page's characters.
    QString findWhat() const;
    bool matchCase() const;
    SearchColumns columns() const;

    // Shows the window, or brings it back to the front, with the text to
    // find selected for typing over.
    void showAndFocus();

    QLabel *Label1 = nullptr;
    QLineEdit *ebxFindWhat = nullptr;
    QCheckBox *chkMatchCase = nullptr;
    QGroupBox *grpLookIn = nullptr;
    QRadioButton *rbEnglish = nullptr;
    QRadioButton *rbTranslated = nullptr;
    QRadioButton *rbBoth = nullptr;
    QPushButton *btnFindNext = nullptr;
    QPushButton *btnFindPrevious = nullptr;
    QPushButton *btnClose = nullptr;

signals:
    void findNext();
    void findPrevious();

private:
    void ebxFindWhatChange();
};

}  // namespace halvorn
