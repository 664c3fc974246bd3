#pragma once

// The editor's main window. It owns the open document: the entries, whether
// they hold unsaved edits (Modified), and the file that Save writes to
// (FileName); the language and the author live in their two boxes.

#include "Prompts.h"
#include "ChangedEntries.h"
#include "Spelling.h"
#include "Storage.h"
#include "TextSearch.h"
#include "TranslationDocument.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>

class QAction;
class QActionGroup;
class QMimeData;
class QSessionManager;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;

namespace halvorn {

namespace storage {
struct LeftFile;
}
struct JournalContents;
struct JournalHeader;
struct TextSplice;
class JournalReading;
class NoticeBar;
class RecoveryJournal;
class SpellingSession;
class TextBox;
class TfrmFind;
class TranslationGrid;

inline const QString kAppTitle = QStringLiteral("Halvorn Mobile Translation Editor");

// A failure the platform reports during a command (a file that can't be
// opened or written). It ends the command and reaches the application's
// error box.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString &message);
    QString message() const;
};

// The text the application's error box shows for a command's failure: a
// full stop is added unless the text is empty or already ends in a
// character at or below the full stop.
QString ApplicationErrorText(const QString &message);

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Tests answer the window's questions through their own prompts.
    void setPrompts(Prompts *prompts);

    // The document.
    TEntryList Entries;
    bool Modified = false;
    QString FileName;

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
    RecoveryJournal *recovery() const { return journal_.get(); }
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
    void layoutClient();
    void layoutEditPanel();
    // The notice bar showed, hid or changed its text.
    void noticeChanged();
    void WriteDocument();
    // Open with the file that choosePath gives (empty: none).
    void openDocument(const std::function<QString()> &choosePath);
    bool holdsFocus(const QWidget *box) const;
#ifndef QT_NO_SESSIONMANAGER
    void commitData(QSessionManager &manager);
#endif
    // Runs the save dialog; the name chosen becomes FileName. False when cancelled.
    bool chooseFileName();
    void sortEntries(TEntryCompare compare);
    void findText(SearchDirection direction);
    void findUntranslated(SearchDirection direction);
    // The placeholder check before a move to a found row; on failure the
    // main window is brought back to the front, with the focus in the box.
    bool mayLeaveRow();
    // Moves to a data row as the translation box's keys do, scrolls it into
    // view and gives the translation box the focus.
    void goToRow(int row);
    // Moves the Find window off the current row when it covers it.
    void keepFindOffCurrentRow();
    // Moves the Find window to the frame given, kept on the screen.
    void placeFind(QRect frame);
    // Messages about a search go to the window it was started from.
    void showSearchMessage(const QString &text);

    // Spelling (MainSpelling.cpp).
    void createSpellingMenu();
    void updateDictionaryMenu();
    // Underlines the unknown words of the translation box, when spelling is
    // checked as the user types.
    void checkSpellingOfBox();
    void ebxTranslatedContextMenu(QMenu *menu, int position);
    // The first entry after from, going round to from itself, whose
    // translation has an unknown word. A long search runs off this thread
    // behind a progress window that can cancel it (*cancelled, also set
    // when the dictionary could not be loaded).
    std::optional<std::size_t> findMisspelling(std::size_t from, bool *cancelled);
    // Runs a command; a CommandError it raises reaches the error box.
    bool runCommand(const std::function<void()> &command);
    // Asks about unsaved changes; false when the user chose to stay.
    bool maybeSave();
    std::string_view cellText(int column, int row) const;
    // The whole text of the box that shows column of the current row: the
    // entry's own when the box holds just that, else the box's, put into copy.
    std::string_view boxText(const TextBox *box, int column, std::string &copy) const;
    std::string boxBytes(const QLineEdit *box) const;

    // The document's changes as its journal holds them.
    bool journalTakesSplice(std::size_t entry, std::size_t longer) const;
    void journalEntry(std::size_t entry, const TextSplice *splice);
    void journalBox(bool language);
    void addJournalRecord(std::uint64_t key, std::string record, bool whole);
    JournalHeader journalHeader() const;
    void writeJournalWhole();
    using MovingChanges = std::vector<std::pair<const char *, std::size_t>>;
    MovingChanges changesByEnglish() const;
    void rebaseJournal(MovingChanges moving);
    void forgetChanges();
    void journalFailed(const QString &reason);
    void newDocument();
    void restoreJournal(storage::LeftFile &file, const JournalHeader &header, JournalReading &reading);
    // Puts a damaged journal of the recovery folder aside (NAME.damaged),
    // moved or as a copy; its path, or empty when it could not be.
    QString keepAside(const std::string &name, bool copy);

    std::unique_ptr<RecoveryJournal> journal_;
    // The entries changed since the file was opened or saved, moved with
    // the entries when they are sorted.
    ChangedEntries changed_;
    bool languageChanged_ = false;
    bool authorChanged_ = false;
    std::size_t journalSize_ = 0;   // bytes in the journal
    std::size_t journalNeeds_ = 0;  // bytes the entries' records take at least
    bool journalWhole_ = false;     // false: the next change writes it whole
    bool journalWarned_ = false;    // the user was told it can't be written
    bool keepJournal_ = false;      // the program ends unasked: it stays
    bool restoring_ = false;        // a journal's changes are being put back
    // After a failure, the journal is written whole again once this runs
    // out; the pause doubles while it keeps failing.
    QTimer journalRetry_;
    static constexpr std::chrono::milliseconds kFirstJournalPause{1000};
    static constexpr std::chrono::milliseconds kLastJournalPause{60000};
    std::chrono::milliseconds journalPause_ = kFirstJournalPause;

    SpellingSession *spelling_ = nullptr;
    QActionGroup *dictionaryGroup_ = nullptr;
    // The words of the English text of the row in the boxes, gathered once
    // for the checks of its translation as the user types.
    std::optional<EnglishWords> englishWords_;

    std::unique_ptr<Prompts> ownPrompts_;
    Prompts *prompts_ = nullptr;
    bool suppressExit_ = false;
    // The version of FileName on disk that this window last read or wrote.
    storage::FileIdentity fileIdentity_;
    // The user chose, as the session ended, to leave without saving.
    bool leaveUnsaved_ = false;
    void endUnasked(int dialogsDismissed);
};

}  // namespace halvorn
