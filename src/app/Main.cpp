#include "Main.h"

#include "About.h"
#include "DisplayText.h"
#include "CodePage.h"
#include "Find.h"
#include "Journal.h"
#include "misc.h"
#include "NoticeBar.h"
#include "Recovery.h"
#include "Storage.h"
#include "Placeholders.h"
#include "SpellingSession.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvorn {

CommandError::CommandError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString CommandError::message() const
{
    return QString::fromStdString(what());
}

QString ApplicationErrorText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();  // the label's width follows its text
    label->resize(label->width(), 13);
    return label;
}

template <class Box = QLineEdit>
Box *makeEdit(QWidget *parent, const char *name, const QRect &place, const QString &accessibleName)
{
    auto *edit = new Box(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    edit->setAccessibleName(accessibleName);
    edit->setValidator(new CodePageValidator(edit));
    edit->setMaxLength(std::numeric_limits<int>::max());  // no length limit: nothing read is cut off
    return edit;
}

QFrame *makePanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFocusPolicy(Qt::NoFocus);
    return panel;
}

// Keeps a control's distance to its parent's right edge as the parent
// resizes.
void anchorRight(QWidget *control, int rightMargin)
{
    control->resize(control->parentWidget()->width() - control->x() - rightMargin, control->height());
}

// While the grid holds the focus, the wheel moves its row wherever the
// pointer is in the window.
class WheelToGrid : public QObject {
public:
    explicit WheelToGrid(TfrmMain *window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *viewport = window_->sgTranslation->viewport();
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget == viewport || !window_->sgTranslation->hasFocus() || !window_->isAncestorOf(widget))
            return false;
        QApplication::sendEvent(viewport, event);
        return true;
    }

private:
    TfrmMain *window_;
};

QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QDir::separator();
}

}  // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent), ownPrompts_(std::make_unique<DialogPrompts>()), prompts_(ownPrompts_.get())
{
    setRecoveryFolder(RecoveryFolder());
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kAppTitle);

    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    setFont(font);

    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addFile(QStringLiteral(":/icons/halvorn-translation-editor-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);

    createMenus();
    createControls();

    const int menuHeight = mnuMain->sizeHint().height();
    setMinimumSize(kMinClientSize.width(), kMinClientSize.height() + menuHeight);
    resize(kClientSize.width(), kClientSize.height() + menuHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    FormCreate();
    sgTranslation->setFocus();
}

TfrmMain::~TfrmMain()
{
    // Whatever the journal was handed reaches the disk before the entries go.
    journal_.reset();
    // FormDestroy: the list frees its entries.
    ClearEntries();
}

void TfrmMain::FormCreate()
{
    ClearEntries();
    Modified = false;
    FileName.clear();
    // New files are saved beside the program when its folder can take them.
    const QString folder = programFolder();
    dlgSave.initialFolder = QFileInfo(folder).isWritable()
                                ? folder
                                : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void TfrmMain::setPrompts(Prompts *prompts)
{
    prompts_ = prompts ? prompts : ownPrompts_.get();
}

void TfrmMain::createMenus()
{
    mnuMain = menuBar();
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    auto addItem = [this](QMenu *menu, const char *name, const QString &text, void (TfrmMain::*handler)()) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Menu titles have no access keys; only the Edit items have shortcuts.
    mnuFile = mnuMain->addMenu(QStringLiteral("File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileNew = addItem(mnuFile, "mnuFileNew", QStringLiteral("&New Translation File"), &TfrmMain::mnuFileNewClick);
    mnuFile->addSeparator();
    mnuFileOpen = addItem(mnuFile, "mnuFileOpen", QStringLiteral("&Open Translation File..."),
                          &TfrmMain::mnuFileOpenClick);
    mnuFile->addSeparator();
    mnuFileSave = addItem(mnuFile, "mnuFileSave", QStringLiteral("&Save"), &TfrmMain::mnuFileSaveClick);
    mnuFileSaveAs = addItem(mnuFile, "mnuFileSaveAs", QStringLiteral("Save &As..."), &TfrmMain::mnuFileSaveAsClick);
    mnuFile->addSeparator();
    mnuFileExit = addItem(mnuFile, "mnuFileExit", QStringLiteral("E&xit"), &TfrmMain::mnuFileExitClick);
    mnuFileSave->setEnabled(false);
    mnuFileSaveAs->setEnabled(false);

    mnuEdit = mnuMain->addMenu(QStringLiteral("Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEditFind = addItem(mnuEdit, "mnuEditFind", QStringLiteral("&Find..."), &TfrmMain::mnuEditFindClick);
    mnuEditFindNext = addItem(mnuEdit, "mnuEditFindNext", QStringLiteral("Find &Next"), &TfrmMain::mnuEditFindNextClick);
    mnuEditFindPrevious = addItem(mnuEdit, "mnuEditFindPrevious", QStringLiteral("Find &Previous"),
                                  &TfrmMain::mnuEditFindPreviousClick);
    mnuEdit->addSeparator();
    mnuEditNextUntranslated = addItem(mnuEdit, "mnuEditNextUntranslated", QStringLiteral("Next &Untranslated"),
                                      &TfrmMain::mnuEditNextUntranslatedClick);
    mnuEditPreviousUntranslated = addItem(mnuEdit, "mnuEditPreviousUntranslated",
                                          QStringLiteral("Previous Un&translated"),
                                          &TfrmMain::mnuEditPreviousUntranslatedClick);
    // None of these keys means anything to the translation box, its key
    // handler or the grid.
    mnuEditFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuEditFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    mnuEditFindPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    mnuEditNextUntranslated->setShortcut(QKeySequence(Qt::Key_F4));
    mnuEditPreviousUntranslated->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F4));
    createSpellingMenu();

    mnuSort = mnuMain->addMenu(QStringLiteral("Sort"));
    mnuSort->setObjectName(QStringLiteral("mnuSort"));
    mnuSortByEnglish = addItem(mnuSort, "mnuSortByEnglish", QStringLiteral("By English"),
                               &TfrmMain::mnuSortByEnglishClick);
    mnuSortByTranslated = addItem(mnuSort, "mnuSortByTranslated", QStringLiteral("By Translated"),
                                  &TfrmMain::mnuSortByTranslatedClick);

    mnuHelp = mnuMain->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelpAbout = addItem(mnuHelp, "mnuHelpAbout", QStringLiteral("&About..."), &TfrmMain::mnuHelpAboutClick);
}

void TfrmMain::createControls()
{
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->resize(kClientSize);
    setCentralWidget(client);

    Label3 = makeLabel(client, "Label3", QStringLiteral("Language:"), 8, 12);
    Label4 = makeLabel(client, "Label4", QStringLiteral("Author:"), 296, 12);

    barNotice = new NoticeBar(client);
    connect(barNotice, &NoticeBar::changed, this, &TfrmMain::noticeChanged);

    sgTranslation = new TranslationGrid(Entries, client);
    sgTranslation->setObjectName(QStringLiteral("sgTranslation"));
    sgTranslation->setAccessibleName(QStringLiteral("Translations"));
    sgTranslation->setGeometry(8, 40, 871, 578);
    sgTranslation->setColumnWidth(TranslationGrid::colEnglish, 434);
    sgTranslation->setColumnWidth(TranslationGrid::colTranslated, 633);
    connect(sgTranslation, &TranslationGrid::rowClicked, this, &TfrmMain::sgTranslationClick);

    ebxLanguage = makeEdit(client, "ebxLanguage", {64, 8, 193, 21}, QStringLiteral("Language"));
    ebxAuthor = makeEdit(client, "ebxAuthor", {336, 8, 249, 21}, QStringLiteral("Author"));
    ebxLanguage->setEnabled(false);
    ebxAuthor->setEnabled(false);
    Label3->setBuddy(ebxLanguage);
    Label4->setBuddy(ebxAuthor);
    connect(ebxLanguage, &QLineEdit::textChanged, this, &TfrmMain::ebxLanguageChange);
    // The language named, typed or read from a file, chooses the dictionary.
    connect(ebxLanguage, &QLineEdit::textChanged, spelling_, &SpellingSession::setLanguage);
    connect(ebxAuthor, &QLineEdit::textChanged, this, &TfrmMain::ebxAuthorChange);

    pnlEdit = makePanel(client, "pnlEdit");
    pnlEdit->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlEdit->setLineWidth(1);
    pnlEdit->setGeometry(0, 622, 886, 39);

    Panel2 = makePanel(pnlEdit, "Panel2");
    Panel2->setGeometry(441, 1, 444, 37);
    Label2 = makeLabel(Panel2, "Label2", QStringLiteral("Translated:"), 4, 11);
    ebxTranslated = makeEdit<TextBox>(Panel2, "ebxTranslated", {64, 8, 372, 21}, QStringLiteral("Translated"));
    ebxTranslated->setEnabled(false);
    Label2->setBuddy(ebxTranslated);
    connect(ebxTranslated, &TextBox::changed, this, &TfrmMain::ebxTranslatedChange);
    // Every change of the text shown, also of the stretch of a long one.
    connect(ebxTranslated, &QLineEdit::textChanged, this, &TfrmMain::checkSpellingOfBox);
    connect(ebxTranslated, &TextBox::contextMenuOpening, this, &TfrmMain::ebxTranslatedContextMenu);
    ebxTranslated->installEventFilter(this);

    pnlEnglish = makePanel(pnlEdit, "pnlEnglish");
    pnlEnglish->setGeometry(1, 1, 440, 37);
    Label1 = makeLabel(pnlEnglish, "Label1", QStringLiteral("English:"), 8, 11);
    ebxEnglish = makeEdit<TextBox>(pnlEnglish, "ebxEnglish", {48, 8, 377, 21}, QStringLiteral("English"));
    ebxEnglish->setReadOnly(true);
    Label1->setBuddy(ebxEnglish);

    // Tab goes grid, language, author, translation, English, and round.
    setTabOrder(sgTranslation, ebxLanguage);
    setTabOrder(ebxLanguage, ebxAuthor);
    setTabOrder(ebxAuthor, ebxTranslated);
    setTabOrder(ebxTranslated, ebxEnglish);
    setTabOrder(ebxEnglish, sgTranslation);

    client->installEventFilter(this);
    pnlEdit->installEventFilter(this);
    for (QLineEdit *box : {ebxLanguage, ebxAuthor, static_cast<QLineEdit *>(ebxEnglish)})
        box->installEventFilter(this);
    setAcceptDrops(true);
    qApp->installEventFilter(new WheelToGrid(this));
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TfrmMain::commitData);
#endif
}

void TfrmMain::layoutClient()
{
    const int w = client->width();
    const int h = client->height();
    pnlEdit->setGeometry(0, h - 39, w, 39);                    // docked to the bottom
    // A notice takes a band where the grid begins, as wide as the grid,
    // and the grid begins below it.
    int top = 40;
    if (!barNotice->isHidden()) {
        const int height = barNotice->heightForWidth(w - 8 - 7);
        barNotice->setGeometry(8, top, w - 8 - 7, height);
        top += height + 6;
    }
    sgTranslation->setGeometry(8, top, w - 8 - 7, std::max(0, h - top - 43));  // anchored to all four sides
    FormResize();
}

void TfrmMain::noticeChanged()
{
    layoutClient();
    // The row being worked on stays in view as the grid grows shorter.
    sgTranslation->scrollTo(sgTranslation->model()->index(sgTranslation->currentRow() - 1, 0));
}

void TfrmMain::layoutEditPanel()
{
    pnlEditResize();
    const int inner = pnlEdit->height() - 2;
    pnlEnglish->setGeometry(1, 1, pnlEnglish->width(), inner);  // docked left
    Panel2->setGeometry(1 + pnlEnglish->width(), 1, pnlEdit->width() - 2 - pnlEnglish->width(), inner);
    anchorRight(ebxEnglish, 15);
    anchorRight(ebxTranslated, 8);
}

void TfrmMain::FormResize()
{
    const int half = sgTranslation->width() / 2;
    sgTranslation->setColumnWidth(TranslationGrid::colEnglish, half);
    sgTranslation->setColumnWidth(TranslationGrid::colTranslated, half);
}

void TfrmMain::pnlEditResize()
{
    pnlEnglish->resize(pnlEdit->width() / 2, pnlEnglish->height());
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == client && event->type() == QEvent::Resize) {
        layoutClient();
    } else if (watched == pnlEdit && event->type() == QEvent::Resize) {
        layoutEditPanel();
    } else if ((event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                event->type() == QEvent::Drop) &&
               !DroppedFile(static_cast<QDropEvent *>(event)->mimeData()).isEmpty()) {
        // A file dropped on a box opens, as anywhere in the window, rather
        // than becoming its text.
        if (event->type() == QEvent::Drop)
            dropEvent(static_cast<QDropEvent *>(event));
        else
            static_cast<QDropEvent *>(event)->acceptProposedAction();
        return true;
    } else if (watched == ebxTranslated) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            return ebxTranslatedKeyDown(key->key(), key->modifiers());
        }
        if (event->type() == QEvent::FocusOut) {
            // Only a move to another control of this window counts, not the
            // window itself losing the focus (menu, message box, dialog,
            // another program).
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (!suppressExit_ && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                reason != Qt::MenuBarFocusReason)
                ebxTranslatedExit();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Document operations ----

void TfrmMain::ClearEntries()
{
    halvorn::ClearEntries(Entries);
}

void TfrmMain::MergeEnglishStrings()
{
    halvorn::MergeEnglishStrings(Entries);
}

// ---- Grid and current row ----

std::string_view TfrmMain::cellText(int column, int row) const
{
    const auto entry = static_cast<std::size_t>(row - 1);
    if (row < 1 || entry >= Entries.size())
        return {};
    return column == TranslationGrid::colEnglish ? Entries[entry].English : Entries[entry].Translated;
}

std::string_view TfrmMain::boxText(const TextBox *box, int column, std::string &copy) const
{
    // Compared where both lie: a box shows a text of megabytes in part, and
    // putting it together would copy all of it.
    const std::string_view cell = cellText(column, sgTranslation->currentRow());
    if (box->holds(cell))
        return cell;
    copy = box->bytes();
    return copy;
}

std::string TfrmMain::boxBytes(const QLineEdit *box) const
{
    // The boxes refuse what the code page can't hold, so this always converts.
    return FromDisplay(box->text()).value_or(std::string());
}

void TfrmMain::RefreshGrid()
{
    sgTranslation->reload();
    sgTranslation->setCurrentRow(1);
    ShowRow(1);
}

void TfrmMain::ShowRow(int row)
{
    englishWords_.reset();
    ebxEnglish->setBytes(cellText(TranslationGrid::colEnglish, row));
    ebxTranslated->setBytes(cellText(TranslationGrid::colTranslated, row));
    const bool enable = !ebxEnglish->isEmptyText();
    if (!enable && holdsFocus(ebxTranslated)) {
        // Disabling the focused box would hand the focus on to the next
        // control; no control holds it afterwards instead.
        QScopedValueRollback<bool> quiet(suppressExit_, true);
        ebxTranslated->clearFocus();
    }
    ebxTranslated->setEnabled(enable);
    if (enable) {
        ebxTranslated->setFocus(Qt::OtherFocusReason);
        ebxTranslated->selectWhole();
    }
}

void TfrmMain::sgTranslationClick()
{
    ShowRow(sgTranslation->currentRow());
}

// ---- Editing and the placeholder check ----

void TfrmMain::ebxTranslatedChange()
{
    // Text put into the box while the focus is elsewhere is not an edit.
    if (!holdsFocus(ebxTranslated))
        return;
    const int row = sgTranslation->currentRow();
    const auto entry = static_cast<std::size_t>(row - 1);
    if (entry >= Entries.size())
        return;
    // (A row shown while the box has the focus comes through here too.)
    std::string typed;
    const std::string_view translated = TrimControl(boxText(ebxTranslated, TranslationGrid::colTranslated, typed));
    const bool same = Entries[entry].Translated == translated;
    // A long text's change goes into the journal as what changed.
    std::optional<TextSplice> splice;
    if (!same && journalTakesSplice(entry, std::max(Entries[entry].Translated.size(), translated.size())))
        splice = SpliceBetween(Entries[entry].Translated.view(), translated);
    if (!same)
        Entries[entry].Translated = translated;
    sgTranslation->translationModel()->translationChanged(static_cast<int>(entry));
    Modified = true;
    leaveUnsaved_ = false;
    if (!same)
        journalEntry(entry, splice ? &*splice : nullptr);
}

void TfrmMain::ebxLanguageChange()
{
    if (holdsFocus(ebxLanguage)) {
        Modified = true;
        leaveUnsaved_ = false;
        journalBox(true);
    }
}

void TfrmMain::ebxAuthorChange()
{
    if (holdsFocus(ebxAuthor)) {
        Modified = true;
        leaveUnsaved_ = false;
        journalBox(false);
    }
}

bool TfrmMain::ParametersMatch() const
{
    std::string english, translated;
    return halvorn::ParametersMatch(boxText(ebxEnglish, TranslationGrid::colEnglish, english),
                                    boxText(ebxTranslated, TranslationGrid::colTranslated, translated));
}

bool TfrmMain::ValidateTranslated()
{
    if (ParametersMatch())
        return true;
    prompts_->showError(this, QStringLiteral("Error"), ToDisplay(kParametersMismatch));
    ebxTranslated->setFocus(Qt::OtherFocusReason);
    return false;
}

void TfrmMain::ebxTranslatedExit()
{
    ValidateTranslated();
}

bool TfrmMain::ebxTranslatedKeyDown(int key, Qt::KeyboardModifiers shift)
{
    const int R = sgTranslation->currentRow();
    const int N = sgTranslation->rowCount();
    const bool ctrl = shift & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Down:
        if (ValidateTranslated() && R < N - 1)
            sgTranslation->setCurrentRow(R + 1);
        return true;
    case Qt::Key_Up:
        if (ValidateTranslated() && R > 1)
            sgTranslation->setCurrentRow(R - 1);
        return true;
    case Qt::Key_Home:
        if (!ctrl || !ValidateTranslated())
            return false;
        sgTranslation->setCurrentRow(1);
        return true;
    case Qt::Key_End:
        if (!ctrl || !ValidateTranslated())
            return false;
        sgTranslation->setCurrentRow(N - 1);
        return true;
    case Qt::Key_PageUp:
        if (ValidateTranslated())
            sgTranslation->setCurrentRow(std::max(1, R - sgTranslation->visibleRowCount()));
        return false;
    case Qt::Key_PageDown:
        if (ValidateTranslated())
            sgTranslation->setCurrentRow(std::min(N - 1, R + sgTranslation->visibleRowCount()));
        return false;
    default:
        return false;
    }
}

// ---- New translation and sorting ----

void TfrmMain::mnuFileNewClick()
{
    runCommand([this] {
        // New throws the open document away: unsaved edits are offered for
        // saving first.
        if (!maybeSave())
            return;
        newDocument();
        ebxLanguage->setFocus(Qt::OtherFocusReason);
    });
}

void TfrmMain::newDocument()
{
    barNotice->dismiss();  // what it said was about the document that goes
    forgetChanges();
    ClearEntries();
    MergeEnglishStrings();
    RefreshGrid();
    ebxLanguage->setEnabled(true);
    ebxAuthor->setEnabled(true);
    mnuFileSave->setEnabled(true);
    mnuFileSaveAs->setEnabled(true);
    FileName.clear();
    fileIdentity_ = {};
}

void TfrmMain::sortEntries(TEntryCompare compare)
{
    if (!ValidateTranslated())
        return;
    MovingChanges moving = changesByEnglish();
    SortEntries(Entries, compare);
    rebaseJournal(std::move(moving));
    RefreshGrid();
}

void TfrmMain::mnuSortByEnglishClick()
{
    sortEntries(CompareByEnglish);
}

void TfrmMain::mnuSortByTranslatedClick()
{
    sortEntries(CompareByTranslated);
}

// ---- Finding texts ----

void TfrmMain::mnuEditFindClick()
{
    const bool first = !frmFind;
    if (first) {
        frmFind = new TfrmFind(this);
        // The Edit keys work in the Find window too.
        frmFind->addActions(mnuEdit->actions());
        frmFind->addAction(mnuEditNextMisspelling);
        connect(frmFind, &TfrmFind::findNext, this, &TfrmMain::mnuEditFindNextClick);
        connect(frmFind, &TfrmFind::findPrevious, this, &TfrmMain::mnuEditFindPreviousClick);
        // Closed, it hands the keyboard back to the main window.
        connect(frmFind, &QDialog::finished, this, [this] { activateWindow(); });
    }
    frmFind->showAndFocus();
    if (first) {
        // At first over the grid's top right corner; its size is known
        // once it is shown.
        const QPoint corner = sgTranslation->mapToGlobal(QPoint(sgTranslation->width(), 0));
        QRect frame = frmFind->frameGeometry();
        frame.moveTopRight(corner + QPoint(-24, 24));
        placeFind(frame);
    }
    keepFindOffCurrentRow();
}

void TfrmMain::mnuEditFindNextClick()
{
    findText(SearchDirection::Forward);
}

void TfrmMain::mnuEditFindPreviousClick()
{
    findText(SearchDirection::Backward);
}

void TfrmMain::mnuEditNextUntranslatedClick()
{
    findUntranslated(SearchDirection::Forward);
}

void TfrmMain::mnuEditPreviousUntranslatedClick()
{
    findUntranslated(SearchDirection::Backward);
}

void TfrmMain::findText(SearchDirection direction)
{
    // Nothing to look for yet: ask what.
    if (!frmFind || frmFind->findWhat().isEmpty()) {
        mnuEditFindClick();
        return;
    }
    if (!mayLeaveRow())
        return;
    const QString what = frmFind->findWhat();
    // The box takes only the code page's characters, so this always converts.
    const std::string bytes = FromDisplay(what).value_or(std::string());
    const TextPattern word(bytes, frmFind->matchCase() ? IdentityFold() : SystemCaseFold());
    const auto current = static_cast<std::size_t>(sgTranslation->currentRow() - 1);
    const auto found = FindText(Entries, current, direction, word, frmFind->columns());
    if (!found) {
        showSearchMessage(QStringLiteral("No text contains \"%1\".").arg(what));
        return;
    }
    goToRow(static_cast<int>(*found) + 1);
}

void TfrmMain::findUntranslated(SearchDirection direction)
{
    if (!mayLeaveRow())
        return;
    const auto current = static_cast<std::size_t>(sgTranslation->currentRow() - 1);
    const auto found = FindUntranslated(Entries, current, direction);
    if (!found) {
        showSearchMessage(QStringLiteral("Every text is translated."));
        return;
    }
    goToRow(static_cast<int>(*found) + 1);
}

bool TfrmMain::mayLeaveRow()
{
    if (ValidateTranslated())
        return true;
    activateWindow();
    return false;
}

void TfrmMain::goToRow(int row)
{
    // As for Down: a different row is shown through the grid's click event.
    sgTranslation->setCurrentRow(row);
    // The row may have been current already (the only match, found after
    // going round): it is still brought into view.
    sgTranslation->scrollTo(sgTranslation->model()->index(row - 1, 0));
    if (ebxTranslated->isEnabled())
        ebxTranslated->setFocus(Qt::OtherFocusReason);
    keepFindOffCurrentRow();
}

void TfrmMain::keepFindOffCurrentRow()
{
    if (!frmFind || !frmFind->isVisible())
        return;
    QWidget *viewport = sgTranslation->viewport();
    const QRect cell = sgTranslation->visualRect(sgTranslation->model()->index(sgTranslation->currentRow() - 1, 0));
    const QRect row(viewport->mapToGlobal(QPoint(0, cell.top())), QSize(viewport->width(), cell.height()));
    QRect frame = frmFind->frameGeometry();
    if (!frame.intersects(row))
        return;
    // Below the row if the screen has room there, else above it.
    const QRect area = frmFind->screen()->availableGeometry();
    const int gap = 2 * TranslationGrid::kRowHeight;
    frame.moveTop(row.bottom() + 1 + gap);
    if (frame.bottom() > area.bottom())
        frame.moveBottom(row.top() - 1 - gap);
    if (frame.top() < area.top())
        return;  // no place on the screen leaves the row free
    placeFind(frame);
}

void TfrmMain::placeFind(QRect frame)
{
    // Wholly on the screen where it fits, its top left corner first.
    const QRect area = frmFind->screen()->availableGeometry();
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    frmFind->move(frame.topLeft());
}

void TfrmMain::showSearchMessage(const QString &text)
{
    // (isActiveWindow() would count the Find window as active along with
    // the main window, whose platform window owns it.)
    QWidget *from = frmFind && QApplication::activeWindow() == frmFind ? static_cast<QWidget *>(frmFind) : this;
    prompts_->showInformation(from, kAppTitle, text);
    // Back where the search started, to go on or try another word.
    from->activateWindow();
}

// ---- Files ----

bool TfrmMain::runCommand(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const CommandError &e) {
        prompts_->showError(this, kAppTitle, ApplicationErrorText(e.message()));
    } catch (const std::bad_alloc &) {
        prompts_->showError(this, kAppTitle, ApplicationErrorText(QStringLiteral("Out of memory")));
    }
    return false;
}

Answer TfrmMain::AskSaveChanges()
{
    return prompts_->confirm(this, QStringLiteral("Changes have been made. Save now?"));
}

bool TfrmMain::maybeSave()
{
    if (!Modified)
        return true;
    switch (AskSaveChanges()) {
    case Answer::Yes:
        SaveDocument();
        return !Modified;  // only a completed save goes on
    case Answer::No:
        return true;
    default:
        return false;
    }
}

void TfrmMain::mnuFileOpenClick()
{
    openDocument([this] { return prompts_->chooseOpenFile(this, dlgOpen); });
}

void TfrmMain::OpenFile(const QString &path)
{
    openDocument([&path] { return path; });
}

void TfrmMain::openDocument(const std::function<QString()> &choosePath)
{
    runCommand([&] {
        if (ValidateTranslated() && maybeSave()) {
            const QString path = choosePath();
            if (!path.isEmpty())
                LoadFromFile(path);
        }
        // Also after a refusal or a change of mind; not after an error.
        mnuFileSave->setEnabled(true);
    });
}

QString TfrmMain::DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).suffix().compare(u"qrx", Qt::CaseInsensitive) != 0)
        return {};
    return url.toLocalFile();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Once the drop is over, so that the program the file came from is not
    // kept waiting by the questions and messages of opening it.
    QTimer::singleShot(0, this, [this, path] { OpenFile(path); });
}

bool TfrmMain::holdsFocus(const QWidget *box) const
{
    // The control that has the focus within this window, whether or not the
    // window is active at this instant (it is not while a dialog closes).
    return focusWidget() == box;
}

void TfrmMain::LoadFromFile(const QString &path)
{
    std::string bytes;
    TranslationFileEnd end;  // the bytes after the last entry are not read
    const storage::Outcome read = storage::ReadTranslationFile(
        QFile::encodeName(path).toStdString(), bytes, [&end](std::string_view soFar) { return end.reached(soFar); });
    if (!read.ok())
        throw CommandError(QStringLiteral("Cannot open file %1: %2").arg(path, QString::fromLocal8Bit(read.reason())));
    auto parsed = ParseTranslationFile(std::move(bytes));
    if (auto *error = std::get_if<ReadError>(&parsed)) {
        if (error->kind == ReadError::Kind::VersionRefused) {
            prompts_->showError(this, QStringLiteral("Error"), ToDisplay(error->message));
            return;
        }
        throw CommandError(ToDisplay(error->message));
    }

    // The file was read whole; only now does the document change.
    TranslationFile &file = std::get<TranslationFile>(parsed);
    barNotice->dismiss();
    forgetChanges();
    FileName = path;
    fileIdentity_ = read.identity;
    ClearEntries();
    ebxLanguage->setText(ToDisplay(file.Language));
    ebxAuthor->setText(ToDisplay(file.Author));
    Entries = std::move(file.Entries);
    MergeEnglishStrings();
    RefreshGrid();
    // An opened translation can be completed and saved under another name.
    ebxLanguage->setEnabled(true);
    ebxAuthor->setEnabled(true);
    mnuFileSaveAs->setEnabled(true);
}

void TfrmMain::WriteDocument()
{
    const std::string bytes =
        SerializeTranslationFile(boxBytes(ebxLanguage), boxBytes(ebxAuthor), Entries);
    const std::string path = QFile::encodeName(FileName).toStdString();
    storage::Outcome written = storage::ReplaceTranslationFile(path, bytes, fileIdentity_);
    if (written.status == storage::Status::Changed) {
        // Another program (or another window) saved this file since we read
        // or wrote it: replacing it would silently throw its work away.
        if (prompts_->ask(this, QStringLiteral("The file %1 was changed by another program since it was opened "
                                               "or last saved. Replace it with this translation?")
                                    .arg(FileName)) != Answer::Yes)
            return;
        written = storage::ReplaceTranslationFile(path, bytes);
    }
    // Once the new content is in place, it is the version later saves
    // compare with, even if the save as a whole failed.
    if (written.identity.known)
        fileIdentity_ = written.identity;
    if (!written.ok())
        throw CommandError(
            QStringLiteral("Cannot create file %1: %2").arg(FileName, QString::fromLocal8Bit(written.reason())));
    Modified = false;
    forgetChanges();
}

bool TfrmMain::chooseFileName()
{
    const QString path = prompts_->chooseSaveFile(this, dlgSave);
    if (path.isEmpty())
        return false;
    // Saving over the file that is open still looks for changes made by
    // others; another file, chosen on purpose, is simply replaced. Another
    // name for the open file is the same file as the one that name holds
    // now (the version last read may be gone, and its inode number given to
    // a new file).
    const storage::FileIdentity chosen = storage::IdentityOf(QFile::encodeName(path).toStdString());
    const bool sameFile =
        path == FileName ||
        (!FileName.isEmpty() && chosen.sameFileAs(storage::IdentityOf(QFile::encodeName(FileName).toStdString())));
    if (!sameFile)
        fileIdentity_ = {};
    FileName = path;
    return true;
}

void TfrmMain::SaveDocument()
{
    if (!ValidateTranslated())
        return;
    if (FileName.isEmpty() && !chooseFileName())
        return;
    WriteDocument();
}

void TfrmMain::mnuFileSaveClick()
{
    runCommand([this] { SaveDocument(); });
}

void TfrmMain::mnuFileSaveAsClick()
{
    runCommand([this] {
        // The check runs again in SaveDocument, and passes.
        if (ValidateTranslated() && chooseFileName())
            SaveDocument();
    });
}

void TfrmMain::mnuFileExitClick()
{
    close();
}

bool TfrmMain::FormCloseQuery()
{
    bool canClose = false;
    if (!runCommand([this, &canClose] { canClose = maybeSave(); }))
        return false;
    return canClose;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!leaveUnsaved_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // Changes the user gave up (or saved) need no keeping; those of a
    // program told to end are kept, for the next start to offer.
    if (!keepJournal_)
        forgetChanges();
}

bool TfrmMain::SessionEnding()
{
    const bool mayEnd = FormCloseQuery();
    // No means no: the close that ends the program does not ask again.
    leaveUnsaved_ = mayEnd && Modified;
    return mayEnd;
}

void TfrmMain::EndUnasked()
{
    endUnasked(0);
}

void TfrmMain::endUnasked(int dialogsDismissed)
{
    leaveUnsaved_ = true;
    keepJournal_ = true;
    // A dialog runs its own event loop inside the command that opened it:
    // that command is let finish first, its dialog answered as by Escape,
    // and then any dialog it opens next. (A bound, in case one keeps
    // coming back: quitting ends every loop.)
    if (QWidget *modal = QApplication::activeModalWidget(); modal && dialogsDismissed < 100) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(0, this, [this, dialogsDismissed] { endUnasked(dialogsDismissed + 1); });
        return;
    }
    close();
    QApplication::quit();
}

#ifndef QT_NO_SESSIONMANAGER
void TfrmMain::commitData(QSessionManager &manager)
{
    // Without leave to ask, the session ends as it must; nothing is written
    // unasked.
    if (!Modified || !manager.allowsInteraction())
        return;
    // The answer reaches the manager as the interaction ends: released, the
    // session may end; cancelled, the shutdown is called off. Releasing
    // before a cancel would first tell the manager the session may end,
    // then ask to interact again only to take that back.
    if (SessionEnding())
        manager.release();
    else
        manager.cancel();
}
#endif

// ---- Recovery ----

namespace {

// A journal is rewritten whole once it holds this much more than its
// changes need: past three times, and a little.
constexpr std::size_t kJournalSlack = 64 * 1024;
// A translation at least this long has its changes written as splices.
constexpr std::size_t kSpliceFrom = 4096;

}  // namespace

void TfrmMain::setRecoveryFolder(const QString &folder)
{
    journal_ = std::make_unique<RecoveryJournal>(folder);
    connect(journal_.get(), &RecoveryJournal::failed, this, &TfrmMain::journalFailed);
    connect(journal_.get(), &RecoveryJournal::recovered, this, [this] { journalPause_ = kFirstJournalPause; });
    journalRetry_.setSingleShot(true);
    connect(&journalRetry_, &QTimer::timeout, this, [this] {
        if (Modified && !journalWhole_)
            writeJournalWhole();
    });
    forgetChanges();
}

void TfrmMain::journalFailed(const QString &reason)
{
    // Written whole again after a pause that grows while it keeps failing
    // (a disk that stays full is not tried at every key).
    journalWhole_ = false;
    journalRetry_.start(journalPause_);
    journalPause_ = std::min(2 * journalPause_, kLastJournalPause);
    if (journalWarned_ || !Modified)
        return;
    journalWarned_ = true;
    // It comes while the user types and asks nothing: said in the window,
    // where it leaves the keyboard alone, not in a box.
    barNotice->showNotice(NoticeBar::Kind::Warning,
                          QStringLiteral("Your changes can't be kept for recovery: %1. Save often.").arg(reason));
}

bool TfrmMain::journalTakesSplice(std::size_t entry, std::size_t longer) const
{
    // Only a text the journal holds whole already, and only a long one: a
    // short text's record is about as small as a splice, and read faster.
    return longer >= kSpliceFrom && journalWhole_ && journal_->enabled() && changed_[entry] != 0;
}

void TfrmMain::journalEntry(std::size_t entry, const TextSplice *splice)
{
    if (!journal_->enabled())
        return;
    const TTranslationEntry &e = Entries[entry];
    const std::size_t size = JournalRecordSize(JournalChange::Kind::Entry, e.English.size(), e.Translated.size());
    journalNeeds_ = journalNeeds_ - changed_[entry] + size;
    changed_.set(entry, size);
    std::string record;
    if (splice)
        AppendJournalSplice(record, entry, splice->at, splice->removed, splice->inserted);
    else
        AppendJournalRecord(record, JournalChange::Kind::Entry, entry, e.English, e.Translated);
    addJournalRecord(entry, std::move(record), !splice);
}

void TfrmMain::journalBox(bool language)
{
    if (!journal_->enabled() || restoring_)
        return;
    (language ? languageChanged_ : authorChanged_) = true;
    const std::string text = boxBytes(language ? ebxLanguage : ebxAuthor);
    const auto kind = language ? JournalChange::Kind::Language : JournalChange::Kind::Author;
    std::string record;
    AppendJournalRecord(record, kind, 0, {}, text);
    addJournalRecord(language ? RecoveryJournal::kLanguage : RecoveryJournal::kAuthor, std::move(record), true);
}

void TfrmMain::addJournalRecord(std::uint64_t key, std::string record, bool whole)
{
    if (!journalWhole_) {
        // After a failure, the retry writes everything.
        if (!journalRetry_.isActive())
            writeJournalWhole();
        return;
    }
    if (journalSize_ + record.size() > 3 * journalNeeds_ + kJournalSlack) {
        writeJournalWhole();
        return;
    }
    journalSize_ += record.size();
    journal_->append(key, std::move(record), whole);
}

// The header of this document's journal as it stands.
JournalHeader TfrmMain::journalHeader() const
{
    return JournalHeaderFor(
        FileName.isEmpty() ? std::string() : QFile::encodeName(QFileInfo(FileName).absoluteFilePath()).toStdString(),
        fileIdentity_);
}

void TfrmMain::writeJournalWhole()
{
    const JournalHeader header = journalHeader();
    // The entries' records in the document's order, which the journal
    // reads back without sorting.
    journalNeeds_ = 0;
    changed_.forEach([&](std::size_t, std::size_t size) { journalNeeds_ += size; });
    std::string content = JournalStart(header);
    content.reserve(content.size() + journalNeeds_);
    AdviseLargePages(content.data(), content.capacity());
    changed_.forEach([&](std::size_t position, std::size_t) {
        const TTranslationEntry &e = Entries[position];
        AppendJournalRecord(content, JournalChange::Kind::Entry, position, e.English, e.Translated);
    });
    if (languageChanged_)
        AppendJournalRecord(content, JournalChange::Kind::Language, 0, {}, boxBytes(ebxLanguage));
    if (authorChanged_)
        AppendJournalRecord(content, JournalChange::Kind::Author, 0, {}, boxBytes(ebxAuthor));
    journalSize_ = content.size();
    journalWhole_ = true;
    journal_->rewrite(std::move(content));
}

// The changed entries by the address of their English text, which stays
// with the entry as it moves (only entries with an English text can be
// edited), taken before the entries are sorted.
TfrmMain::MovingChanges TfrmMain::changesByEnglish() const
{
    MovingChanges moving;
    changed_.forEach([&](std::size_t i, std::size_t size) { moving.emplace_back(Entries[i].English.data(), size); });
    std::sort(moving.begin(), moving.end());
    return moving;
}

void TfrmMain::rebaseJournal(MovingChanges moving)
{
    // The entries moved: their records are written again at their new
    // positions.
    if (moving.empty())
        return;
    changed_.clear();
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        if (Entries[i].English.empty())
            continue;
        const char *english = Entries[i].English.data();
        const auto it = std::lower_bound(moving.begin(), moving.end(), english,
                                         [](const auto &change, const char *text) { return change.first < text; });
        if (it != moving.end() && it->first == english)
            changed_.set(i, it->second);
    }
    writeJournalWhole();
}

void TfrmMain::forgetChanges()
{
    changed_.clear();
    languageChanged_ = authorChanged_ = false;
    journalSize_ = journalNeeds_ = 0;
    journalWhole_ = false;
    journalWarned_ = false;
    journalRetry_.stop();
    journalPause_ = kFirstJournalPause;
    if (journal_)
        journal_->discard();
}

bool TfrmMain::OfferRecovery()
{
    if (!journal_->enabled())
        return false;
    const QByteArray folder = QFile::encodeName(journal_->folder());
    storage::Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return false;  // none yet
    std::vector<storage::LeftFile> left = storage::TakeLeftFiles(dir.get(), kJournalSuffix);
    for (storage::LeftFile &file : left) {
        // The header first, for the question; the rest is read on a
        // thread of its own while the question waits for its answer and
        // the file opens. A journal whose header can't be read is read
        // whole at once, for what can be read of it.
        const int fd = file.fd.get();
        const std::size_t headerBytes = JournalHeaderBytes(ReadJournalBytes(fd, kJournalLead));
        JournalContents head = ReadJournalHeader(ReadJournalBytes(fd, headerBytes));
        if (struct stat st {}; head.problem == JournalContents::Problem::None && !head.headerDamaged &&
                               ::fstat(fd, &st) == 0 && std::size_t(st.st_size) <= headerBytes)
            head.problem = JournalContents::Problem::Unused;  // nothing after its header
        if (head.headerDamaged)
            head = ReadJournal(ReadJournalBytes(fd));
        if (head.problem == JournalContents::Problem::NewerVersion)
            continue;  // for the editor that wrote it
        if (head.problem == JournalContents::Problem::Unused) {
            // Begun and never written (or emptied once its changes were
            // saved): nothing in it to offer.
            storage::RemovePrivateFile(dir.get(), file.name);
            continue;
        }
        if (head.problem == JournalContents::Problem::NotAJournal ||
            (head.headerDamaged && head.changes.empty())) {
            if (const QString aside = keepAside(file.name, false); !aside.isEmpty())
                barNotice->showNotice(
                    NoticeBar::Kind::Information,
                    QStringLiteral("A recovery file was found that can't be read. It was kept as %1.").arg(aside));
            continue;
        }
        const JournalHeader header = head.header;
        const bool headerDamaged = head.headerDamaged;
        JournalReading reading = headerDamaged ? JournalReading(std::move(head)) : JournalReading(fd);
        const QString path = QFile::decodeName(QByteArray::fromStdString(header.path));
        QString question = QStringLiteral("The editor closed without saving your changes to %1. Restore them?")
                               .arg(headerDamaged   ? QStringLiteral("a translation whose file name can't be read")
                                    : path.isEmpty() ? QStringLiteral("a new translation")
                                                     : path);
        if (!path.isEmpty()) {
            const storage::FileIdentity now = storage::IdentityOf(header.path);
            const storage::FileIdentity then = RecordedIdentity(header);
            if (!now.known)
                question += QStringLiteral("\n\n%1 no longer exists; the changes will be restored into a new "
                                           "translation.")
                                .arg(path);
            else if (then.known && now != then)
                question += QStringLiteral("\n\n%1 was changed by another program since then; the restored "
                                           "translations will be put over its current content.")
                                .arg(path);
        }
        switch (prompts_->confirm(this, question, kAppTitle)) {
        case Answer::Yes:
            restoreJournal(file, header, reading);
            return true;  // the others wait for the next start
        case Answer::No:
            storage::RemovePrivateFile(dir.get(), file.name);
            break;
        default:
            break;  // kept for the next start
        }
    }
    return false;
}

QString TfrmMain::keepAside(const std::string &name, bool copy)
{
    // Beside the others, under a name that is not offered again. A copy is
    // a second link: the journal itself is written anew.
    const QByteArray folder = QFile::encodeName(journal_->folder());
    storage::Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string aside = name + ".damaged";
    if (!dir.valid())
        return {};
    if (copy) {
        ::unlinkat(dir.get(), aside.c_str(), 0);  // one kept before, of an older journal of that name
        if (::linkat(dir.get(), name.c_str(), dir.get(), aside.c_str(), 0) != 0)
            return {};
    } else if (::renameat(dir.get(), name.c_str(), dir.get(), aside.c_str()) != 0) {
        return {};  // offered again next time: still nothing lost
    }
    ::fsync(dir.get());
    return QFile::decodeName(folder + '/' + QByteArray::fromStdString(aside));
}

void TfrmMain::restoreJournal(storage::LeftFile &file, const JournalHeader &header, JournalReading &reading)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(header.path));
    bool opened = false;
    if (!path.isEmpty() && storage::IdentityOf(header.path).known) {
        opened = runCommand([&] { LoadFromFile(path); }) && FileName == path;
        mnuFileSave->setEnabled(true);
    }
    if (!opened)
        newDocument();
    // (Its header is the one read before: the file is held, and no one
    // else writes it.)
    const JournalContents contents = reading.take();

    // Texts written in another code page come over as their characters.
    const std::vector<JournalChange> *changes = &contents.changes;
    std::vector<JournalChange> converted;
    std::deque<std::string> convertedTexts;
    std::size_t lost = 0;
    const CodePage &system = CodePage::System();
    // (A journal whose header can't be read is taken for this code page's.)
    if (!contents.headerDamaged && contents.header.codePage != system.name()) {
        const std::optional<CodePage> theirs = CodePage::Load(contents.header.codePage);
        converted.reserve(contents.changes.size());
        for (const JournalChange &change : contents.changes) {
            auto english = theirs ? system.fromUtf8(theirs->toUtf8(change.english)) : std::nullopt;
            auto text = theirs ? system.fromUtf8(theirs->toUtf8(change.text)) : std::nullopt;
            if (!english || !text) {
                ++lost;
                continue;
            }
            converted.push_back({change.kind, change.position, convertedTexts.emplace_back(std::move(*english)),
                                 convertedTexts.emplace_back(std::move(*text))});
        }
        changes = &converted;
    }
    const JournalRestore restored = ApplyJournal(Entries, *changes);
    // Put in as the journal has them, not written down as edits: a box that
    // holds the focus would take them for typing and write the journal
    // before it is this window's.
    {
        const QScopedValueRollback restoring(restoring_, true);
        if (restored.language) {
            ebxLanguage->setText(ToDisplay(*restored.language));
            languageChanged_ = true;
        }
        if (restored.author) {
            ebxAuthor->setText(ToDisplay(*restored.author));
            authorChanged_ = true;
        }
    }
    changed_.clear();
    journalNeeds_ = 0;
    for (const std::size_t position : restored.positions) {
        const TTranslationEntry &e = Entries[position];
        const std::size_t size = JournalRecordSize(JournalChange::Kind::Entry, e.English.size(), e.Translated.size());
        changed_.set(position, size);
        journalNeeds_ += size;
    }
    Modified = true;
    leaveUnsaved_ = false;
    RefreshGrid();
    // The journal is this window's now. When it says exactly what the
    // window would write (the same file, unchanged, every change read and
    // back at its own position), it is kept as it is and added to;
    // otherwise it is written whole again, with this document's header.
    const JournalHeader now = journalHeader();
    const bool asWritten = contents.unreadable == 0 && lost == 0 && restored.unmatched == 0 &&
                           restored.elsewhere == 0 && contents.header == now;
    // What can't be read of a damaged one stays, under another name, for
    // whoever wants to look into it.
    QString aside;
    if (contents.unreadable > 0)
        aside = keepAside(file.name, true);
    journal_->adopt(std::move(file), asWritten);
    if (asWritten) {
        journalSize_ = contents.bytes->size();
        journalWhole_ = true;
    } else {
        writeJournalWhole();
    }

    QStringList notes;
    if (restored.unmatched > 0)
        notes << QStringLiteral("%1 of the restored translations matched no text of the document and were left out.")
                     .arg(restored.unmatched);
    if (lost > 0)
        notes << QStringLiteral("%1 of the restored translations hold characters that the code page %2 lacks and "
                                "were left out.")
                     .arg(lost)
                     .arg(QString::fromStdString(system.name()));
    if (contents.headerDamaged)
        notes << QStringLiteral("The recovery file was damaged: the name of the file its changes were made to "
                                "could not be read, so they were restored into a new translation.");
    if (contents.unreadable > 0)
        notes << QStringLiteral("The recovery file was damaged: %1 of its changes could not be read.")
                     .arg(contents.unreadable) +
                     (aside.isEmpty() ? QString() : QStringLiteral(" It was kept as %1.").arg(aside));
    if (!notes.isEmpty())
        barNotice->showNotice(NoticeBar::Kind::Information, notes.join(u' '));
}

// ---- About ----

void TfrmMain::mnuHelpAboutClick()
{
    TfrmAbout::Execute(this);
}

}  // namespace halvorn
