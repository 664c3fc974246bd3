#include "BoxSpelling.h"

#include "EditorDocument.h"
#include "Main.h"
#include "Search.h"

#include "DisplayText.h"
#include "SpellingSession.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace halvorn {

namespace {

constexpr std::size_t kSuggestions = 5;
// A search that takes longer shows its progress, and can be cancelled.
constexpr int kProgressAfterMs = 500;

}  // namespace

BoxSpelling::BoxSpelling(TfrmMain &window, EditorDocument &document, Search &search)
    : QObject(&window), window_(window), document_(document), search_(search), spelling_(new SpellingSession(this))
{
}

void BoxSpelling::createMenu()
{
    TfrmMain &w = window_;
    QMenu *&mnuEditSpelling = w.mnuEditSpelling;
    QAction *&mnuEditSpellingAsYouType = w.mnuEditSpellingAsYouType;
    QAction *&mnuEditNextMisspelling = w.mnuEditNextMisspelling;
    QAction *&mnuEditSpellingNone = w.mnuEditSpellingNone;
    w.mnuEdit->addSeparator();
    mnuEditSpelling = w.mnuEdit->addMenu(QStringLiteral("&Spelling"));
    mnuEditSpelling->setObjectName(QStringLiteral("mnuEditSpelling"));

    mnuEditSpellingAsYouType = mnuEditSpelling->addAction(QStringLiteral("Check Spelling as You &Type"));
    mnuEditSpellingAsYouType->setObjectName(QStringLiteral("mnuEditSpellingAsYouType"));
    mnuEditSpellingAsYouType->setCheckable(true);
    mnuEditSpellingAsYouType->setChecked(true);
    connect(mnuEditSpellingAsYouType, &QAction::toggled, this, &BoxSpelling::checkBox);

    mnuEditNextMisspelling = mnuEditSpelling->addAction(QStringLiteral("&Next Misspelling"));
    mnuEditNextMisspelling->setObjectName(QStringLiteral("mnuEditNextMisspelling"));
    mnuEditNextMisspelling->setShortcut(QKeySequence(Qt::Key_F7));
    // The key works wherever the focus is in the window, as the other Edit keys do.
    w.addAction(mnuEditNextMisspelling);
    connect(mnuEditNextMisspelling, &QAction::triggered, &w, &TfrmMain::mnuEditNextMisspellingClick);

    mnuEditSpelling->addSeparator();
    dictionaryGroup_ = new QActionGroup(&w);
    const std::vector<DictionaryInfo> &installed = spelling_->installed();
    for (std::size_t i = 0; i < installed.size(); ++i) {
        QAction *item = mnuEditSpelling->addAction(QString::fromStdString(installed[i].displayName));
        item->setObjectName(QStringLiteral("mnuEditSpellingDictionary_%1").arg(QString::fromStdString(installed[i].name)));
        item->setCheckable(true);
        dictionaryGroup_->addAction(item);
        w.mnuEditSpellingDictionaries.append(item);
        connect(item, &QAction::triggered, this, [this, i] { spelling_->choose(static_cast<int>(i)); });
    }
    mnuEditSpellingNone = mnuEditSpelling->addAction(QStringLiteral("N&one"));
    mnuEditSpellingNone->setObjectName(QStringLiteral("mnuEditSpellingNone"));
    mnuEditSpellingNone->setCheckable(true);
    dictionaryGroup_->addAction(mnuEditSpellingNone);
    connect(mnuEditSpellingNone, &QAction::triggered, this, [this] { spelling_->choose(-1); });

    connect(spelling_, &SpellingSession::changed, this, [this] {
        updateDictionaryMenu();
        checkBox();
    });
    connect(spelling_, &SpellingSession::failed, this,
            [this](const QString &message) { window_.prompts().showError(&window_, kAppTitle, message); });
    updateDictionaryMenu();
}

void BoxSpelling::connectControls()
{
    TextBox *box = window_.ebxTranslated;
    // The language named, typed or read from a file, chooses the dictionary.
    connect(window_.ebxLanguage, &QLineEdit::textChanged, spelling_, &SpellingSession::setLanguage);
    // Every change of the text shown, also of the stretch of a long one.
    connect(box, &QLineEdit::textChanged, this, &BoxSpelling::checkBox);
    connect(box, &TextBox::contextMenuOpening, this, &BoxSpelling::contextMenu);
}

void BoxSpelling::updateDictionaryMenu()
{
    const int current = spelling_->currentIndex();
    (current >= 0 ? window_.mnuEditSpellingDictionaries[current] : window_.mnuEditSpellingNone)->setChecked(true);
}

void BoxSpelling::forgetRow()
{
    englishWords_.reset();
}

void BoxSpelling::checkBox()
{
    TextBox *ebxTranslated = window_.ebxTranslated;
    if (!ebxTranslated)
        return;
    std::shared_ptr<Speller> speller;
    // (A row being shown has its English text in place before its
    // translation, and its box is enabled only after both.)
    if (window_.mnuEditSpellingAsYouType->isChecked() && !window_.ebxEnglish->isEmptyText() &&
        !ebxTranslated->text().isEmpty())
        speller = spelling_->speller();  // starts loading the dictionary the first time
    if (!speller) {
        ebxTranslated->setMisspelled({});
        return;
    }
    // The box takes only the code page's characters, so this always converts.
    const std::string shown = FromDisplay(ebxTranslated->text()).value_or(std::string());
    std::vector<WordSpan> unknown = speller->unknownWords(std::string_view(), shown);
    if (!unknown.empty()) {
        // Words of the English text are let pass; its words are gathered
        // once for the row, and only for a row with a word to let pass.
        if (!englishWords_)
            englishWords_ = speller->englishWords(englishOfCurrentRow());
        std::erase_if(unknown, [&](const WordSpan &w) {
            return englishWords_->contains(Speller::LookupForm(std::string_view(shown).substr(w.start, w.length)));
        });
    }
    ebxTranslated->setMisspelled(std::move(unknown));
}

std::string_view BoxSpelling::englishOfCurrentRow() const
{
    const auto entry = static_cast<std::size_t>(window_.sgTranslation->currentRow() - 1);
    return entry < document_.Entries.size() ? document_.Entries[entry].English.view() : std::string_view();
}

void BoxSpelling::contextMenu(QMenu *menu, int position)
{
    TextBox *ebxTranslated = window_.ebxTranslated;
    const WordSpan *span = ebxTranslated->misspelledAt(position);
    const std::shared_ptr<Speller> speller = spelling_->speller();
    if (!span || !speller || ebxTranslated->isReadOnly())
        return;
    const WordSpan word = *span;
    const std::string bytes =
        FromDisplay(ebxTranslated->text().mid(qsizetype(word.start), qsizetype(word.length))).value_or(std::string());
    QAction *first = menu->actions().value(0);
    auto insert = [&](const QString &text, const char *name) {
        auto *action = new QAction(text, menu);
        action->setObjectName(QString::fromLatin1(name));
        menu->insertAction(first, action);
        return action;
    };
    const std::vector<std::string> suggestions = speller->suggestions(bytes, kSuggestions);
    for (const std::string &s : suggestions) {
        const QString replacement = ToDisplay(s);
        QAction *item = insert(replacement, "spellingSuggestion");
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        connect(item, &QAction::triggered, this, [ebxTranslated, word, replacement] {
            // As typing over the word: through the box's own editing, its
            // undo and its change handlers.
            ebxTranslated->setSelection(static_cast<int>(word.start), static_cast<int>(word.length));
            ebxTranslated->insert(replacement);
        });
    }
    if (suggestions.empty())
        insert(QStringLiteral("(No Suggestions)"), "spellingNoSuggestions")->setEnabled(false);
    menu->insertSeparator(first);
    connect(insert(QStringLiteral("&Add to Dictionary"), "spellingAddToDictionary"), &QAction::triggered, this,
            [this, bytes] {
                QString error;
                if (!spelling_->addToDictionary(bytes, &error))
                    window_.prompts().showError(&window_, kAppTitle, error);
            });
    connect(insert(QStringLiteral("&Ignore"), "spellingIgnore"), &QAction::triggered, this,
            [this, bytes] { spelling_->ignore(bytes); });
    menu->insertSeparator(first);
}

void BoxSpelling::nextMisspelling()
{
    if (!search_.mayLeaveRow())
        return;
    if (!spelling_->current()) {
        search_.showSearchMessage(spelling_->installed().empty()
                              ? QStringLiteral("No spelling dictionary is installed. Install one of the hunspell "
                                               "packages for your language, such as hunspell-de-de.")
                              : QStringLiteral("No spelling dictionary is chosen: choose one under Edit > Spelling."));
        return;
    }
    const auto current = static_cast<std::size_t>(window_.sgTranslation->currentRow() - 1);
    bool cancelled = false;
    const std::optional<std::size_t> found = findMisspelling(current, &cancelled);
    if (cancelled) {
        window_.activateWindow();  // back from the progress window, where it was
        return;
    }
    if (!found) {
        search_.showSearchMessage(QStringLiteral("No misspelled words."));
        return;
    }
    search_.goToRow(static_cast<int>(*found) + 1);
}

std::optional<std::size_t> BoxSpelling::findMisspelling(std::size_t from, bool *cancelled)
{
    // The search reads the entries on a thread of its own while this one
    // goes on painting; the user's input waits (or goes to the progress
    // window), so nothing changes the entries meanwhile.
    const std::function<std::shared_ptr<Speller>()> speller = spelling_->spellerForThread();
    const TEntryList &entries = document_.Entries;
    const std::size_t n = entries.size();
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> done{0};
    std::optional<std::size_t> found;
    std::atomic<bool> unavailable{false};
    std::atomic<bool> over{false};  // the search has ended, whatever its result
    QThread *search = QThread::create([&] {
        const std::shared_ptr<Speller> s = speller();
        if (!s) {
            unavailable = true;  // said by the session, as it failed to load
        } else {
            for (std::size_t k = 1; k <= n && !cancel.load(std::memory_order_relaxed); ++k) {
                const std::size_t i = (from + k) % n;  // the current entry last
                const TTranslationEntry &e = entries[i];
                if (!e.English.empty() && !e.Translated.empty() && s->hasUnknownWord(e.English, e.Translated)) {
                    found = i;
                    break;
                }
                if ((k & 1023) == 0)
                    done.store(k, std::memory_order_relaxed);
            }
        }
        over = true;
    });
    QEventLoop wait;
    connect(search, &QThread::finished, &wait, &QEventLoop::quit);
    QTimer later;
    later.setSingleShot(true);
    connect(&later, &QTimer::timeout, &wait, &QEventLoop::quit);
    later.start(kProgressAfterMs);
    search->start();
    wait.exec(QEventLoop::ExcludeUserInputEvents);

    if (!over) {
        if (later.isActive()) {
            // Asked to end (the program is quitting): the search is dropped.
            cancel = true;
        } else {
            QProgressDialog progress(QStringLiteral("Looking for misspelled words..."), QStringLiteral("Cancel"), 0,
                                     static_cast<int>(std::min<std::size_t>(n, INT_MAX)), &window_);
            progress.setObjectName(QStringLiteral("dlgSpellingProgress"));
            progress.setWindowTitle(kAppTitle);
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(0);
            progress.setAutoClose(false);
            progress.setAutoReset(false);
            // The end of the search closes it: told by the thread, and
            // looked for at each tick in case that came before this.
            QTimer tick;
            connect(&tick, &QTimer::timeout, &progress, [&] {
                if (over)
                    progress.accept();
                else
                    progress.setValue(static_cast<int>(std::min<std::size_t>(done.load(), INT_MAX)));
            });
            tick.start(100);
            connect(search, &QThread::finished, &progress, &QDialog::accept);
            connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancel = true; });
            if (!over)
                progress.exec();
            // Closed otherwise than by the search's end (the program told to
            // end dismisses it): as cancelled.
            if (!over)
                cancel = true;
        }
    }
    search->wait();
    delete search;
    *cancelled = cancel.load() || unavailable.load();
    return *cancelled ? std::nullopt : found;
}

}  // namespace halvorn
