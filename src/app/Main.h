#pragma once

// The editor's main window: the controls, the menus, and the wiring between
// them, the document and the classes that do the work of each concern
// (RowEditing, FileCommands, DocumentRecovery, Search, BoxSpelling,
// Problems, Suggestions, Ending). Its handlers keep the names the rest of
// the program knows them by and hand the work on.

#include "EditorDocument.h"
#include "FileCommands.h"  // CommandError, ApplicationErrorText
#include "Prompts.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QMimeData;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;

namespace halvorn {

class BoxSpelling;
class DocumentRecovery;
class Ending;
class FileCommands;
class NoticeBar;
class Problems;
class RecoveryJournal;
class RowEditing;
class Search;
class Suggestions;
class TextBox;
class TfrmFind;
class TranslationGrid;

inline const QString kAppTitle = QStringLiteral("Halvorn Mobile Translation Editor");

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Tests answer the window's questions through their own prompts.
    void setPrompts(Prompts *prompts);
    // The window's questions and messages go through these.
    Prompts &prompts() const { return *prompts_; }

private:
    // Made first: the fields below refer to it.
    EditorDocument document_;

public:
    EditorDocument &document() { return document_; }
    // The document's fields, under the names the rest of the program uses.
    TEntryList &Entries;
    bool &Modified;
    QString &FileName;

    // Document operations.
    void ClearEntries();
    void MergeEnglishStrings();

    // Grid and current row.
    void RefreshGrid();
    void ShowRow(int row);

    // Editing and the placeholder check.
    bool ParametersMatch() const;
    bool ValidateTranslated();
    // Returns true when the key is consumed.
    bool ebxTranslatedKeyDown(int key, Qt::KeyboardModifiers shift);

    // Files.
    void LoadFromFile(const QString &path);
    // Opens a file named outside the Open dialog (the command line, a drop)
    // exactly as Open does once the dialog has given it.
    void OpenFile(const QString &path);
    // The .qrx file a drag carries, or empty.
    static QString DroppedFile(const QMimeData *data);
    void SaveDocument();
    Answer AskSaveChanges();
    // The desktop session is ending: asks about unsaved changes as closing
    // does. False keeps the session from ending.
    bool SessionEnding();
    // The program is told to end (a signal, as from kill or Ctrl+C): it ends
    // as a session that may not ask does, nothing written unasked. A
    // dialog open at the time is dismissed as by Escape first.
    void EndUnasked();

    // Recovery: while the document has unsaved changes, they are kept in a
    // journal (Recovery.h) in folder (empty: none kept). Set before any
    // change; by default the user's recovery folder.
    void setRecoveryFolder(const QString &folder);
    RecoveryJournal *recovery() const;
    // At start: offers, one by one and newest first, the changes that
    // editors which are gone left unsaved. True when one was restored here.
    bool OfferRecovery();

    // Controls, by the names the rest of the program and the tests use.
    QMenuBar *mnuMain = nullptr;
    QMenu *mnuFile = nullptr;
    QAction *mnuFileNew = nullptr;
    QAction *mnuFileOpen = nullptr;
    QAction *mnuFileSave = nullptr;
    QAction *mnuFileSaveAs = nullptr;
    QAction *mnuFileExit = nullptr;
    QMenu *mnuEdit = nullptr;
    QAction *mnuEditFind = nullptr;
    QAction *mnuEditFindNext = nullptr;
    QAction *mnuEditFindPrevious = nullptr;
    QAction *mnuEditNextUntranslated = nullptr;
    QAction *mnuEditPreviousUntranslated = nullptr;
    QMenu *mnuEditSpelling = nullptr;
    QAction *mnuEditSpellingAsYouType = nullptr;
    QAction *mnuEditNextMisspelling = nullptr;
    // One item per installed dictionary, in the order of
    // SpellingSession::installed(), then None.
    QList<QAction *> mnuEditSpellingDictionaries;
    QAction *mnuEditSpellingNone = nullptr;
    QAction *mnuEditNextProblem = nullptr;
    QAction *mnuEditPreviousProblem = nullptr;
    QMenu *mnuSort = nullptr;
    QAction *mnuSortByEnglish = nullptr;
    QAction *mnuSortByTranslated = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHelpAbout = nullptr;

    QWidget *client = nullptr;  // the client area below the menu bar
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    // Notices that ask nothing, above the grid while one shows.
    NoticeBar *barNotice = nullptr;
    TranslationGrid *sgTranslation = nullptr;
    QLineEdit *ebxLanguage = nullptr;
    QLineEdit *ebxAuthor = nullptr;
    QFrame *pnlEdit = nullptr;
    QFrame *Panel2 = nullptr;
    TextBox *ebxTranslated = nullptr;
    QFrame *pnlEnglish = nullptr;
    TextBox *ebxEnglish = nullptr;
    // Made the first time Find is chosen; the window owns it.
    TfrmFind *frmFind = nullptr;

    FileDialogState dlgOpen;
    FileDialogState dlgSave;

    // The client area's size at start and the smallest the window allows.
    static constexpr QSize kClientSize{886, 661};
    static constexpr QSize kMinClientSize{592, 416};

    // The control that has the focus within this window, whether or not the
    // window is active at this instant (it is not while a dialog closes).
    bool holdsFocus(const QWidget *box) const;

public slots:
    void mnuFileNewClick();
    void mnuFileOpenClick();
    void mnuFileSaveClick();
    void mnuFileSaveAsClick();
    void mnuFileExitClick();
    void mnuEditFindClick();
    void mnuEditFindNextClick();
    void mnuEditFindPreviousClick();
    void mnuEditNextUntranslatedClick();
    void mnuEditPreviousUntranslatedClick();
    void mnuEditNextMisspellingClick();
    void mnuSortByEnglishClick();
    void mnuSortByTranslatedClick();
    void mnuHelpAboutClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormResize();
    void pnlEditResize();
    bool FormCloseQuery();
    void sgTranslationClick();
    void ebxTranslatedChange();
    void ebxLanguageChange();
    void ebxAuthorChange();
    void ebxTranslatedExit();

    void createMenus();
    void createControls();
    void createRooms();
    void layoutClient();
    void layoutEditPanel();
    // The notice bar showed, hid or changed its text.
    void noticeChanged();

    std::unique_ptr<Prompts> ownPrompts_;
    Prompts *prompts_ = nullptr;

    // The concerns, each in its own class; they live as long as the window.
    RowEditing *editing_ = nullptr;
    FileCommands *files_ = nullptr;
    DocumentRecovery *recovery_ = nullptr;
    Search *search_ = nullptr;
    BoxSpelling *spelling_ = nullptr;
    Problems *problems_ = nullptr;
    Suggestions *suggestions_ = nullptr;
    Ending *ending_ = nullptr;
};

}  // namespace halvorn
