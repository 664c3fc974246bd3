/*
 * Builds the editor's main window and passes on what happens in it. The constructor makes the
 * helper classes first, then the menus, then the controls, because menus and controls are finished
 * by the helpers. Menu actions and box signals arrive at handlers of this class, and most of them
 * are a single call into a helper. The document is one member shared by reference with the
 * helpers, the grid and the public fields. Positions are worked out by hand: eventFilter sees the
 * client area or the edit panel resize and calls the matching layout method. The same filter
 * watches the translation box for keys and loss of focus, and takes files dropped on the boxes.
 */
#include "Main.h"

#include "About.h"
#include "BoxSpelling.h"
#include "CodePage.h"
#include "DisplayText.h"
#include "DocumentRecovery.h"
#include "Ending.h"
#include "FileCommands.h"
#include "NoticeBar.h"
#include "Problems.h"
#include "Recovery.h"
#include "RowEditing.h"
#include "Search.h"
#include "Suggestions.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStandardPaths>

#include <limits>

namespace halvorn {

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();  // the label's width follows its text
    // adjustSize sets the height as well, so the fixed 13 pixels must come after it or they would
    // be lost.
    label->resize(label->width(), 13);
    return label;
}

// Box lets the plain line edits and the TextBox fields share one setup. setValidator does not take
// ownership, so the validator gets the edit as its parent and goes with it. The length limit has
// to be raised because QLineEdit starts with 32767 characters and truncates longer text, even text
// set from code.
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
    // The left edge stays and the width gives way. In a panel 444 wide, the translation box at x
    // 64 with a margin of 8 gets 444 - 64 - 8 = 372.
    control->resize(control->parentWidget()->width() - control->x() - rightMargin, control->height());
}

// While the grid holds the focus, the wheel moves its row wherever the
// pointer is in the window.
class WheelToGrid : public QObject {
public:
    // The window is the parent as well as the target, so the filter cannot outlive the grid's
    // window and needs no delete of its own.
    explicit WheelToGrid(TfrmMain *window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *viewport = window_->sgTranslation->viewport();
        auto *widget = qobject_cast<QWidget *>(watched);
        // The viewport's own events must pass: the sendEvent below comes through this filter again
        // and would otherwise call itself without end. isAncestorOf is false for widgets in
        // another window, so a dialog over this one keeps its own wheel.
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

// The three reference members bind to fields of document_, which is declared before them and so
// already exists. ownPrompts_ likewise stands before prompts_, which points to it from the start.
TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent),
      Entries(document_.Entries),
      Modified(document_.Modified),
      FileName(document_.FileName),
      ownPrompts_(std::make_unique<DialogPrompts>()),
      prompts_(ownPrompts_.get())
{
    // This has to come first: setRecoveryFolder, createMenus, createControls and FormCreate all go
    // through the pointers it sets.
    createRooms();
    setRecoveryFolder(RecoveryFolder());
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kAppTitle);

    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // The size is in pixels, not points, because labels and boxes sit at fixed pixel positions and
    // a font scaled by the screen's resolution would outgrow them.
    font.setPixelSize(11);
    setFont(font);

    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addFile(QStringLiteral(":/icons/halvorn-translation-editor-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);

    createMenus();
    createControls();

    // The sizes in the header are those of the area below the menu bar, so the bar's height is
    // added. With a bar 22 pixels high, 886 x 661 becomes a window of 886 x 683.
    const int menuHeight = mnuMain->sizeHint().height();
    setMinimumSize(kMinClientSize.width(), kMinClientSize.height() + menuHeight);
    resize(kClientSize.width(), kClientSize.height() + menuHeight);
    // With no screen attached there is nothing to centre on, and the window system chooses the
    // place. The available geometry leaves out task bars and panels.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    FormCreate();
    sgTranslation->setFocus();
}

// Both steps go through helpers, recovery_ here and problems_ inside ClearEntries, so those must
// still be alive while this body runs.
TfrmMain::~TfrmMain()
{
    // Whatever the journal was handed reaches the disk before the entries go.
    recovery_->close();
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
    // A program installed where the user may not write, as in a system folder, therefore starts
    // its first save in the Documents folder.
    dlgSave.initialFolder = QFileInfo(folder).isWritable()
                                ? folder
                                : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void TfrmMain::setPrompts(Prompts *prompts)
{
    // Null brings back the window's own prompts, so prompts_ is never null. Prompts passed in are
    // not owned and must live as long as they are set.
    prompts_ = prompts ? prompts : ownPrompts_.get();
}

// The order is also fixed by the constructors' arguments: files_ is dereferenced for recovery_ and
// ending_, search_ for spelling_ and problems_, and recovery_ for ending_, so each must be made
// before its users.
void TfrmMain::createRooms()
{
    // The journal follows the document from here on; the grid and the boxes
    // once they are made, after it: what showing the rows anew turns into an
    // edit goes into the journal of the new document.
    editing_ = new RowEditing(*this, document_);
    files_ = new FileCommands(*this, document_);
    recovery_ = new DocumentRecovery(*this, document_, *files_);
    search_ = new Search(*this, document_);
    spelling_ = new BoxSpelling(*this, document_, *search_);
    problems_ = new Problems(*this, document_, *search_);
    ending_ = new Ending(*this, document_, *files_, *recovery_);
    suggestions_ = new Suggestions(*this, document_);
    // Qt calls the slots of one signal in the order they were connected: when a row is about to
    // show, spelling forgets the old row before problems and suggestions react.
    connect(editing_, &RowEditing::rowShowing, spelling_, &BoxSpelling::forgetRow);
    connect(editing_, &RowEditing::rowShowing, problems_, &Problems::showInBox);
    connect(editing_, &RowEditing::rowShowing, suggestions_, &Suggestions::rowShowing);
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
    // Menu titles have no access keys; the File items have the desktop's
    // standard keys.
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
    // FormCreate leaves an empty document without a name, so at the start there is nothing to
    // save.
    mnuFileSave->setEnabled(false);
    mnuFileSaveAs->setEnabled(false);
    // The desktop's keys for these commands; where it names none, the usual ones.
    const auto keys = [](QAction *item, QKeySequence::StandardKey key, QKeyCombination usual) {
        // A desktop may bind several keys to one command, and all of them are set. Where the list
        // is empty, as for Quit on Windows, the item gets the key given here, Ctrl+Q.
        const QList<QKeySequence> desktop = QKeySequence::keyBindings(key);
        item->setShortcuts(desktop.isEmpty() ? QList<QKeySequence>{QKeySequence(usual)} : desktop);
    };
    keys(mnuFileNew, QKeySequence::New, Qt::CTRL | Qt::Key_N);
    keys(mnuFileOpen, QKeySequence::Open, Qt::CTRL | Qt::Key_O);
    keys(mnuFileSave, QKeySequence::Save, Qt::CTRL | Qt::Key_S);
    keys(mnuFileSaveAs, QKeySequence::SaveAs, Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    keys(mnuFileExit, QKeySequence::Quit, Qt::CTRL | Qt::Key_Q);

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
    // These calls stand between the Edit and Sort menus, so whatever a helper appends to the menu
    // bar comes before Sort and Help.
    spelling_->createMenu();
    problems_->createMenu();
    suggestions_->createMenu();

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

// The geometry given here fits a client area of kClientSize; from the first resize on,
// layoutClient and layoutEditPanel work it out anew.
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
    // What it said was about the document that goes.
    connect(&document_, &EditorDocument::aboutToReset, barNotice, [this](EditorDocument::Reset reason) {
        // A reset that restores a document leaves the notice standing; the other kinds take it
        // down.
        if (reason != EditorDocument::Reset::Restored)
            barNotice->dismiss();
    });

    sgTranslation = new TranslationGrid(Entries, client);
    sgTranslation->setObjectName(QStringLiteral("sgTranslation"));
    sgTranslation->setAccessibleName(QStringLiteral("Translations"));
    sgTranslation->setGeometry(8, 40, 871, 578);
    // These widths last until the first layout. FormResize then gives both columns half the grid,
    // 435 pixels each for a grid 871 wide.
    sgTranslation->setColumnWidth(TranslationGrid::colEnglish, 434);
    sgTranslation->setColumnWidth(TranslationGrid::colTranslated, 633);
    connect(sgTranslation, &TranslationGrid::rowClicked, this, &TfrmMain::sgTranslationClick);

    ebxLanguage = makeEdit(client, "ebxLanguage", {64, 8, 193, 21}, QStringLiteral("Language"));
    ebxAuthor = makeEdit(client, "ebxAuthor", {336, 8, 249, 21}, QStringLiteral("Author"));
    ebxLanguage->setEnabled(false);
    ebxAuthor->setEnabled(false);
    Label3->setBuddy(ebxLanguage);
    Label4->setBuddy(ebxAuthor);
    // textChanged is sent for text set by the program as well as for typing, so these handlers
    // also run when the boxes are filled from the document.
    connect(ebxLanguage, &QLineEdit::textChanged, this, &TfrmMain::ebxLanguageChange);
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
    ebxTranslated->installEventFilter(this);

    pnlEnglish = makePanel(pnlEdit, "pnlEnglish");
    pnlEnglish->setGeometry(1, 1, 440, 37);
    Label1 = makeLabel(pnlEnglish, "Label1", QStringLiteral("English:"), 8, 11);
    ebxEnglish = makeEdit<TextBox>(pnlEnglish, "ebxEnglish", {48, 8, 377, 21}, QStringLiteral("English"));
    // Read-only rather than disabled: the English text can still take the focus, be selected and
    // be copied.
    ebxEnglish->setReadOnly(true);
    Label1->setBuddy(ebxEnglish);

    // Tab goes grid, language, author, translation, English, and round.
    setTabOrder(sgTranslation, ebxLanguage);
    setTabOrder(ebxLanguage, ebxAuthor);
    setTabOrder(ebxAuthor, ebxTranslated);
    setTabOrder(ebxTranslated, ebxEnglish);
    setTabOrder(ebxEnglish, sgTranslation);

    // The filters on client and pnlEdit go in after the controls are made, because the first
    // resize event runs layout code that uses the notice bar, the grid and both panels.
    client->installEventFilter(this);
    pnlEdit->installEventFilter(this);
    // For these three boxes eventFilter has just one branch of its own, the one for dropped files.
    // The cast gives the list a single element type.
    for (QLineEdit *box : {ebxLanguage, ebxAuthor, static_cast<QLineEdit *>(ebxEnglish)})
        box->installEventFilter(this);
    setAcceptDrops(true);
    qApp->installEventFilter(new WheelToGrid(this));
    // The helpers connect to controls that must all exist by now. Slots of a shared signal run in
    // the order of connection, so changing the order of these calls can change who reacts first.
    spelling_->connectControls();
    suggestions_->connectControls();
    editing_->connectControls();
    problems_->connectControls();
}

void TfrmMain::layoutClient()
{
    // With a client area of 886 x 661 and no notice, the panel starts at y 622 and the grid is 871
    // wide and 661 - 40 - 43 = 578 high. The 43 is the panel's 39 and a gap of 4. A notice 30 high
    // moves the grid down to y 76 and leaves it 542.
    const int w = client->width();
    const int h = client->height();
    pnlEdit->setGeometry(0, h - 39, w, 39);                    // docked to the bottom
    // A notice takes a band where the grid begins, as wide as the grid,
    // and the grid begins below it.
    int top = 40;
    // isHidden asks about the bar itself. isVisible would also be false while the window has not
    // been shown yet, and the notice would get no room.
    if (!barNotice->isHidden()) {
        const int height = barNotice->heightForWidth(w - 8 - 7);
        barNotice->setGeometry(8, top, w - 8 - 7, height);
        top += height + 6;
    }
    sgTranslation->setGeometry(8, top, w - 8 - 7, std::max(0, h - top - 43));  // anchored to all four sides
    // Comes after the grid's new geometry, since the column widths are taken from the grid's
    // width.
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
    // The English panel's width must be set first, as Panel2 starts where it ends, and the boxes
    // come last, as anchorRight reads the panels' widths. With pnlEdit 886 wide, pnlEnglish gets
    // 443 and Panel2 gets 886 - 2 - 443 = 441. The 2 is the panel's one-pixel frame on both sides.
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

// Resize events are acted on and then passed along, so the widgets still get them. The drag branch
// stands before the one for the translation box so that files dropped there are caught too. Its
// cast holds for all three event types, because QDropEvent is the base of the move and enter
// events. Returning true there keeps the event from the line edit.
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == client && event->type() == QEvent::Resize) {
        layoutClient();
    } else if (watched == pnlEdit && event->type() == QEvent::Resize) {
        layoutEditPanel();
    } else if ((event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                event->type() == QEvent::Drop) &&
               !FileCommands::droppedFile(static_cast<QDropEvent *>(event)->mimeData()).isEmpty()) {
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
            // True swallows the key; false lets the box handle it as ordinary typing.
            return ebxTranslatedKeyDown(key->key(), key->modifiers());
        }
        if (event->type() == QEvent::FocusOut &&
            editing_->leavesTranslated(static_cast<QFocusEvent *>(event)->reason()))
            ebxTranslatedExit();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- The work of each handler, handed on ----

void TfrmMain::ClearEntries()
{
    problems_->stop();  // its check reads them
    // The qualified name is needed: inside the class, the plain name finds this member, which
    // takes no argument. The same goes for MergeEnglishStrings below.
    halvorn::ClearEntries(Entries);
}

void TfrmMain::MergeEnglishStrings()
{
    halvorn::MergeEnglishStrings(Entries);
}

bool TfrmMain::holdsFocus(const QWidget *box) const
{
    // box->hasFocus() would be false while another window is active; focusWidget() still names the
    // child that last had the focus here.
    return focusWidget() == box;
}

void TfrmMain::RefreshGrid() { editing_->refreshGrid(); }
void TfrmMain::ShowRow(int row) { editing_->showRow(row); }
void TfrmMain::sgTranslationClick() { editing_->showRow(sgTranslation->currentRow()); }
void TfrmMain::ebxTranslatedChange() { editing_->translatedChanged(); }
void TfrmMain::ebxLanguageChange() { editing_->fieldBoxChanged(EditorDocument::Field::Language); }
void TfrmMain::ebxAuthorChange() { editing_->fieldBoxChanged(EditorDocument::Field::Author); }
bool TfrmMain::ParametersMatch() const { return editing_->parametersMatch(); }
bool TfrmMain::ValidateTranslated() { return editing_->validateTranslated(); }
// The result is dropped because the focus is already leaving and cannot be held back here. The
// sort handlers use it to stop.
void TfrmMain::ebxTranslatedExit() { ValidateTranslated(); }
bool TfrmMain::ebxTranslatedKeyDown(int key, Qt::KeyboardModifiers shift)
{
    return editing_->translatedKeyDown(key, shift);
}

void TfrmMain::mnuFileNewClick() { files_->newTranslation(); }
void TfrmMain::mnuFileOpenClick() { files_->open(); }
void TfrmMain::OpenFile(const QString &path) { files_->openFile(path); }
void TfrmMain::LoadFromFile(const QString &path) { files_->loadFromFile(path); }
void TfrmMain::mnuFileSaveClick() { files_->save(); }
void TfrmMain::mnuFileSaveAsClick() { files_->saveAs(); }
void TfrmMain::SaveDocument() { files_->saveDocument(); }
Answer TfrmMain::AskSaveChanges() { return files_->askSaveChanges(); }
QString TfrmMain::DroppedFile(const QMimeData *data) { return FileCommands::droppedFile(data); }

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers the later move and drop events to a widget that accepted the drag on entry, so a
    // drag without a suitable file is refused right here.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    // Reached from Qt for drops on the window and from eventFilter for drops on a watched control.
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    files_->dropped(path);
}

void TfrmMain::mnuSortByEnglishClick()
{
    // When the translation being edited does not pass, nothing is sorted and the row stays where
    // it is.
    if (ValidateTranslated())
        document_.sort(CompareByEnglish);
}

void TfrmMain::mnuSortByTranslatedClick()
{
    if (ValidateTranslated())
        document_.sort(CompareByTranslated);
}

void TfrmMain::mnuEditFindClick() { search_->find(); }
void TfrmMain::mnuEditFindNextClick() { search_->findText(SearchDirection::Forward); }
void TfrmMain::mnuEditFindPreviousClick() { search_->findText(SearchDirection::Backward); }
void TfrmMain::mnuEditNextUntranslatedClick() { search_->findUntranslated(SearchDirection::Forward); }
void TfrmMain::mnuEditPreviousUntranslatedClick() { search_->findUntranslated(SearchDirection::Backward); }
void TfrmMain::mnuEditNextMisspellingClick() { spelling_->nextMisspelling(); }

void TfrmMain::setRecoveryFolder(const QString &folder) { recovery_->setFolder(folder); }
RecoveryJournal *TfrmMain::recovery() const { return recovery_->journal(); }
bool TfrmMain::OfferRecovery() { return recovery_->offer(); }

// Goes through closeEvent, so Exit and the window's close button take the same path in ending_.
void TfrmMain::mnuFileExitClick() { close(); }
bool TfrmMain::FormCloseQuery() { return ending_->closeQuery(); }
void TfrmMain::closeEvent(QCloseEvent *event) { ending_->close(event); }
bool TfrmMain::SessionEnding() { return ending_->sessionEnding(); }
void TfrmMain::EndUnasked() { ending_->endUnasked(); }

void TfrmMain::mnuHelpAboutClick()
{
    TfrmAbout::Execute(this);
}

}  // namespace halvorn
