/*
 * Builds the modeless search dialog and reports what the user chose in it; no searching is done
 * here. The getters read the widgets at the moment of the call, so no second copy of the choices
 * can fall out of step. A change of the box's text runs ebxFindWhatChange, which decides whether
 * the two search buttons can be pressed.
 */
#include "Find.h"

#include "DisplayText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <limits>

namespace halvorn {

namespace {

// Hands the same pointer back with its type kept, so a widget is created, named and stored in one
// expression. Ownership stays with the parent given to the widget's constructor.
template <class T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TfrmFind::TfrmFind(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    if (owner)
        setFont(owner->font());

    Label1 = named(new QLabel(QStringLiteral("Find &what:"), this), "Label1");
    ebxFindWhat = named(new QLineEdit(this), "ebxFindWhat");
    ebxFindWhat->setValidator(new CodePageValidator(ebxFindWhat));  // only what a text can hold
    // QLineEdit holds 32767 characters by default and would cut a longer paste short.
    ebxFindWhat->setMaxLength(std::numeric_limits<int>::max());
    ebxFindWhat->setMinimumWidth(220);
    Label1->setBuddy(ebxFindWhat);

    chkMatchCase = named(new QCheckBox(QStringLiteral("Match &case"), this), "chkMatchCase");

    grpLookIn = named(new QGroupBox(QStringLiteral("Look in"), this), "grpLookIn");
    rbEnglish = named(new QRadioButton(QStringLiteral("&English"), grpLookIn), "rbEnglish");
    rbTranslated = named(new QRadioButton(QStringLiteral("&Translation"), grpLookIn), "rbTranslated");
    rbBoth = named(new QRadioButton(QStringLiteral("&Both"), grpLookIn), "rbBoth");
    // Radio buttons under one parent exclude each other, so with one checked from the start there
    // is always a choice for columns() to report.
    rbBoth->setChecked(true);
    auto *lookIn = new QHBoxLayout(grpLookIn);
    lookIn->addWidget(rbEnglish);
    lookIn->addWidget(rbTranslated);
    lookIn->addWidget(rbBoth);
    lookIn->addStretch();

    btnFindNext = named(new QPushButton(QStringLiteral("Find &Next"), this), "btnFindNext");
    btnFindPrevious = named(new QPushButton(QStringLiteral("Find &Previous"), this), "btnFindPrevious");
    btnClose = named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    btnFindNext->setDefault(true);  // Enter in the box finds the next text
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnFindPrevious);
    buttons->addWidget(btnClose);
    buttons->addStretch();

    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(ebxFindWhat, 0, 1);
    fields->addWidget(chkMatchCase, 1, 0, 1, 2, Qt::AlignLeft);  // only its caption takes a click
    fields->addWidget(grpLookIn, 2, 0, 1, 2);
    fields->setRowStretch(3, 1);

    auto *all = new QHBoxLayout(this);
    all->addLayout(fields, 1);
    all->addLayout(buttons);

    connect(btnFindNext, &QPushButton::clicked, this, &TfrmFind::findNext);
    connect(btnFindPrevious, &QPushButton::clicked, this, &TfrmFind::findPrevious);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ebxFindWhat, &QLineEdit::textChanged, this, &TfrmFind::ebxFindWhatChange);
    // The empty box has sent no textChanged yet; without this call both search buttons would start
    // enabled.
    ebxFindWhatChange();
    // Its size never changes: set once, with the style's margins known.
    ensurePolished();
    setFixedSize(sizeHint());
}

QString TfrmFind::findWhat() const
{
    return ebxFindWhat->text();
}

bool TfrmFind::matchCase() const
{
    return chkMatchCase->isChecked();
}

SearchColumns TfrmFind::columns() const
{
    if (rbEnglish->isChecked())
        return SearchColumns::English;
    if (rbTranslated->isChecked())
        return SearchColumns::Translated;
    return SearchColumns::Both;
}

// Works for a dialog already open too: show() changes nothing then, and the next two calls bring
// it forward. With the old text selected, typing replaces it.
void TfrmFind::showAndFocus()
{
    show();
    raise();
    activateWindow();
    ebxFindWhat->setFocus(Qt::OtherFocusReason);
    ebxFindWhat->selectAll();
}

void TfrmFind::ebxFindWhatChange()
{
    // Nothing to look for, nothing to press.
    const bool any = !ebxFindWhat->text().isEmpty();
    btnFindNext->setEnabled(any);
    btnFindPrevious->setEnabled(any);
}

}  // namespace halvorn
