/*
 * Keeps a worker supplied with the document's texts and brings its answers back to the window.
 * Showing a row clears the old suggestions, sends pending edits and asks for new ones under a
 * fresh ticket; the answer is posted to this thread, checked against that ticket, and then feeds
 * the placeholder, the menus and take(). A fill first completes the worker's copy, then waits in
 * nested event loops for its result. Rows count from 1 and entries from 0, so row 5 shows entry 4.
 */
#include "Suggestions.h"

#include "DisplayText.h"
#include "EditorDocument.h"
#include "Main.h"
#include "NoticeBar.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>

namespace halvorn {

namespace {

// A fill that takes longer shows its progress, and can be cancelled.
constexpr int kProgressAfterMs = 500;
// Entries handed to the worker at a time: a millisecond or two of copying.
constexpr std::size_t kCopyPart = 10000;

// Index 0 gives the text for Ctrl+1, as the platform writes it; createMenu builds the real
// shortcuts by the same sum, so the two must change together.
QString KeyText(std::size_t index)
{
    return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(index))).toString(QKeySequence::NativeText);
}

}  // namespace

Suggestions::Suggestions(TfrmMain &window, EditorDocument &document)
    : QObject(&window), window_(window), document_(document)
{
    // The worker's copy of the entries follows the document: made anew
    // after the entries are replaced or reordered, and told of an edited
    // entry once the user has gone on to another (not at each key).
    copyTimer_ = new QTimer(this);
    copyTimer_->setInterval(1);
    connect(copyTimer_, &QTimer::timeout, this, &Suggestions::copyPart);
    // Stops a copy in progress and forgets the edited entry, since its index may mean another
    // entry afterwards. Nothing is sent here: the next sendChanges starts again from entry 0.
    auto stale = [this] {
        documentStale_ = true;
        editedEntry_.reset();
        copiedUpTo_ = 0;
        copyTimer_->stop();
    };
    connect(&document_, &EditorDocument::aboutToReset, this, stale);
    connect(&document_, &EditorDocument::aboutToReorder, this, stale);
    connect(
        &document_, &EditorDocument::entryChanged, this,
        [this](std::size_t entry) {
            if (documentStale_)
                return;  // the copy made anew will have it
            // One edited entry is remembered at a time. After edits to entry 4, the first change
            // to entry 7 sends entry 4 with its final text, then 7 takes its place.
            if (editedEntry_ && *editedEntry_ != entry)
                sendChanges();
            editedEntry_ = entry;
        },
        Qt::DirectConnection);
    connect(&document_, &EditorDocument::modifiedSet, this, [this](bool modified) {
        if (!modified)
            learnSaved();
    });
    // Suggestions depend on the language, so the shown row is looked up again under the new one.
    auto languageChanged = [this](EditorDocument::Field field) {
        if (field == EditorDocument::Field::Language)
            lookUp();
    };
    connect(&document_, &EditorDocument::fieldSet, this, languageChanged);
    connect(&document_, &EditorDocument::fieldEdited, this, languageChanged);
}

Suggestions::~Suggestions() = default;

// Makes the worker at first need. Its callbacks touch no member themselves: each posts a queued
// call with this object as context, so the members are used on this thread alone and a call still
// waiting is discarded if the object is destroyed.
MemoryWorker &Suggestions::ensureWorker()
{
    if (!worker_) {
        // The worker's results come back as events of this thread.
        MemoryWorker::Callbacks callbacks;
        callbacks.suggested = [this](std::uint64_t ticket, std::vector<FoundSuggestion> found) {
            QMetaObject::invokeMethod(
                this, [this, ticket, found = std::move(found)]() mutable { suggested(ticket, std::move(found)); },
                Qt::QueuedConnection);
        };
        callbacks.filled = [this](std::uint64_t ticket, std::vector<DocumentText> filled) {
            QMetaObject::invokeMethod(
                this,
                [this, ticket, filled = std::move(filled)]() mutable {
                    // The ticket is compared here, on this thread, so a late answer to an earlier
                    // fill can neither replace the result awaited nor end the wait for it.
                    if (ticket == fillTicket_) {
                        fillResult_ = std::move(filled);
                        emit fillArrived();
                    }
                },
                Qt::QueuedConnection);
        };
        callbacks.failed = [this](std::string reason) {
            QMetaObject::invokeMethod(
                this, [this, reason = QString::fromStdString(reason)] { failed(reason); }, Qt::QueuedConnection);
        };
        worker_ = std::make_unique<MemoryWorker>(std::string(), std::move(callbacks));
    }
    return *worker_;
}

void Suggestions::createMenu()
{
    TfrmMain &w = window_;
    w.mnuEdit->addSeparator();
    menu_ = w.mnuEdit->addMenu(QStringLiteral("Su&ggestions"));
    menu_->setObjectName(QStringLiteral("mnuEditSuggestions"));
    none_ = menu_->addAction(QStringLiteral("No suggestions"));
    none_->setObjectName(QStringLiteral("mnuEditSuggestionsNone"));
    none_->setEnabled(false);
    // A fixed set of items is made once and stays hidden until updateMenu gives it texts. Each
    // holds just its index, so it takes whatever suggestion is at that place when triggered.
    for (std::size_t i = 0; i < MemoryWorker::kMostSuggestions; ++i) {
        QAction *item = menu_->addAction(QString());
        item->setObjectName(QStringLiteral("mnuEditSuggestion%1").arg(i + 1));
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i))));
        item->setVisible(false);
        // The key works wherever the focus is in the window, as the other Edit keys do.
        w.addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { take(i); });
        items_.push_back(item);
    }
    QAction *fill = w.mnuEdit->addAction(QStringLiteral("Fill from Translation &Memory"));
    fill->setObjectName(QStringLiteral("mnuEditFillFromMemory"));
    connect(fill, &QAction::triggered, this, &Suggestions::fillFromMemory);
}

void Suggestions::connectControls()
{
    // Called after the spelling's: its items go above the spelling's.
    connect(window_.ebxTranslated, &TextBox::contextMenuOpening, this, [this](QMenu *menu) { contextMenu(menu); });
}

void Suggestions::rowShowing(int row)
{
    row_ = row;
    // Cleared before the look-up, so the former row's suggestions can't be taken for this one
    // while the answer is on its way.
    current_.clear();
    showBest();
    updateMenu();
    lookUp();
}

void Suggestions::lookUp()
{
    const auto entry = static_cast<std::size_t>(row_ - 1);
    // Row 0 turns into a huge index in the cast above; testing row_ first, and the bound before
    // the access, keeps Entries from being read out of range.
    if (row_ < 1 || entry >= document_.Entries.size() || document_.Entries[entry].English.empty())
        return;
    // Changes go first, so that the worker has been handed the last edit before it is asked about
    // this row.
    sendChanges();
    ensureWorker().lookUp(++ticket_, entry, std::string(document_.Entries[entry].English.view()),
                          document_.language());
}

void Suggestions::sendChanges()
{
    if (documentStale_) {
        ensureWorker();
        documentStale_ = false;
        copiedUpTo_ = 0;
        copyPart();  // the first part at once: it replaces the document before
        if (copiedUpTo_ < document_.Entries.size())
            copyTimer_->start();
    } else if (editedEntry_ && *editedEntry_ < copiedUpTo_) {
        // (An entry not handed over yet goes with its part.)
        const TTranslationEntry &e = document_.Entries[*editedEntry_];
        ensureWorker().updateEntry(
            {*editedEntry_, std::string(e.English.view()), std::string(e.Translated.view())});
    }
    editedEntry_.reset();
}

// Sends one range of entries, leaving out those without an English text or a translation, but
// keeping their document indexes. With 25000 entries the calls cover 0 to 9999, 10000 to 19999 and
// 20000 to 24999, and the first alone passes true to start anew. A part with nothing translated is
// still sent, since the first one has to replace the former document.
void Suggestions::copyPart()
{
    const TEntryList &entries = document_.Entries;
    const std::size_t from = copiedUpTo_;
    const std::size_t to = std::min(entries.size(), from + kCopyPart);
    std::vector<DocumentText> translated;
    for (std::size_t i = from; i < to; ++i)
        if (!entries[i].English.empty() && !entries[i].Translated.empty())
            translated.push_back({i, std::string(entries[i].English.view()), std::string(entries[i].Translated.view())});
    ensureWorker().setDocument(std::move(translated), from == 0);
    copiedUpTo_ = to;
    if (copiedUpTo_ >= entries.size())
        copyTimer_->stop();
}

// For a fill, which needs the whole copy at once rather than a part at each tick. The last
// copyPart also stops the timer.
void Suggestions::copyRest()
{
    sendChanges();
    while (copiedUpTo_ < document_.Entries.size())
        copyPart();
}

void Suggestions::suggested(std::uint64_t ticket, std::vector<FoundSuggestion> found)
{
    if (ticket != ticket_)
        return;
    current_ = std::move(found);
    showBest();
    updateMenu();
    emit arrived();
}

void Suggestions::showBest()
{
    TextBox *box = window_.ebxTranslated;
    const auto entry = static_cast<std::size_t>(row_ - 1);
    QString hint;
    // The hint is for an empty translation in the row the suggestions belong to. With row_ at 0
    // the index is huge and fails the bound, which leaves the hint empty and clears an old one.
    if (!current_.empty() && entry < document_.Entries.size() && document_.Entries[entry].Translated.empty() &&
        window_.sgTranslation->currentRow() == row_)
        hint = QStringLiteral("%1 %: %2 (%3)").arg(current_[0].percent).arg(ToDisplay(current_[0].translation), KeyText(0));
    if (box->placeholderText() != hint)
        box->setPlaceholderText(hint);
}

QString Suggestions::itemText(const FoundSuggestion &s)
{
    QString text = ToDisplay(s.translation);
    // A menu takes a single & as the mark of an access key: "Save & exit" must be passed as "Save
    // && exit" to show as written.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("%1 %  %2").arg(s.percent).arg(text);
}

void Suggestions::updateMenu()
{
    if (!menu_)
        return;
    none_->setVisible(current_.empty());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        QAction *item = items_[i];
        item->setVisible(i < current_.size());
        if (i < current_.size()) {
            item->setText(itemText(current_[i]));
            item->setStatusTip(QStringLiteral("From %1").arg(QString::fromStdString(current_[i].origin)));
        }
    }
}

void Suggestions::contextMenu(QMenu *menu)
{
    TextBox *box = window_.ebxTranslated;
    if (current_.empty() || box->isReadOnly() || window_.sgTranslation->currentRow() != row_)
        return;
    // Every item is inserted before this same action, which keeps the best suggestion on top. In
    // an empty menu it is null, and the items are appended.
    QAction *first = menu->actions().value(0);
    for (std::size_t i = 0; i < current_.size(); ++i) {
        // The text after the tab is shown in the shortcut column. No shortcut is set on the item
        // itself, as the Edit menu's actions already hold these keys.
        auto *item = new QAction(itemText(current_[i]) + QLatin1Char('\t') + KeyText(i), menu);
        item->setObjectName(QStringLiteral("memorySuggestion"));
        menu->insertAction(first, item);
        connect(item, &QAction::triggered, this, [this, i] { take(i); });
    }
    menu->insertSeparator(first);
}

void Suggestions::take(std::size_t index)
{
    TextBox *box = window_.ebxTranslated;
    // The keys work across the window, so the index, the box and the row are all checked again
    // here.
    if (index >= current_.size() || !box->isEnabled() || box->isReadOnly() ||
        window_.sgTranslation->currentRow() != row_)
        return;
    const QString text = ToDisplay(current_[index].translation);
    // As typing over the whole text: through the box's own editing, its
    // undo and its change handler, which writes the entry and the grid.
    if (!window_.holdsFocus(box))
        box->setFocus(Qt::OtherFocusReason);
    // selectWhole, unlike selectAll, also marks the parts of a long text that lie outside the box,
    // so the insertion replaces them too.
    box->selectWhole();
    box->insert(text);
}

void Suggestions::fillFromMemory()
{
    std::vector<DocumentText> empty;
    const TEntryList &entries = document_.Entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].English.empty() && entries[i].Translated.empty())
            empty.push_back({i, std::string(entries[i].English.view()), std::string()});
    std::size_t filled = 0;
    if (!empty.empty()) {
        // Counted beforehand, because the move empties the list and the order in which arguments
        // are evaluated isn't fixed.
        const std::size_t total = empty.size();
        const std::vector<DocumentText> found = waitForFill(std::move(empty), total);
        const auto current = static_cast<std::size_t>(window_.sgTranslation->currentRow() - 1);
        for (const DocumentText &f : found) {
            // Results are matched by entry index and checked against the entries as they are now,
            // so a translation already present is not overwritten.
            if (f.entry >= entries.size() || !entries[f.entry].Translated.empty())
                continue;
            document_.editTranslation(f.entry, f.translation);
            ++filled;
            // The box doesn't show the entry just written by itself, so the current row's text is
            // set here as well.
            if (f.entry == current)
                window_.ebxTranslated->setBytes(f.translation);
        }
        if (filled)
            showBest();
    }
    window_.prompts().showInformation(
        &window_, kAppTitle, QStringLiteral("Filled %1 empty translations from the translation memory.").arg(filled));
}

std::vector<DocumentText> Suggestions::waitForFill(std::vector<DocumentText> empty, std::size_t total)
{
    // The look-ups run on the worker while this thread goes on painting;
    // the user's input waits (or goes to the progress window), so nothing
    // changes the entries meanwhile.
    copyRest();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<std::size_t>>(0);
    // Raising ticket_ makes suggested() drop an answer still due for the row, which is why
    // lookUp() is called again at the end.
    fillTicket_ = ++ticket_;  // the row's own look-up is superseded too
    fillResult_.reset();
    ensureWorker().fill(fillTicket_, std::move(empty), document_.language(), cancelled, done);

    QEventLoop wait;
    // Connecting after the fill was requested loses nothing: the answer is a queued event and
    // can't be delivered before an event loop runs.
    connect(this, &Suggestions::fillArrived, &wait, &QEventLoop::quit);
    QTimer later;
    later.setSingleShot(true);
    connect(&later, &QTimer::timeout, &wait, &QEventLoop::quit);
    later.start(kProgressAfterMs);
    // Ends at the answer or after 500 ms, whichever is first; fillResult_ tells which it was.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (!fillResult_) {
        QProgressDialog progress(QStringLiteral("Looking up the empty translations in the translation memory..."),
                                 QStringLiteral("Cancel"), 0, static_cast<int>(std::min<std::size_t>(total, INT_MAX)),
                                 &window_);
        progress.setObjectName(QStringLiteral("dlgFillProgress"));
        progress.setWindowTitle(kAppTitle);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        // Without these two, reaching the maximum would close or reset the window before the
        // result came, and the code below would take that for a cancel.
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        QTimer tick;
        connect(&tick, &QTimer::timeout, &progress, [&] {
            if (fillResult_)
                progress.accept();
            else
                progress.setValue(static_cast<int>(std::min<std::size_t>(done->load(), INT_MAX)));
        });
        tick.start(100);
        connect(this, &Suggestions::fillArrived, &progress, &QDialog::accept);
        if (!fillResult_)
            progress.exec();
        if (!fillResult_) {
            // Cancelled, or closed otherwise: nothing is filled.
            *cancelled = true;
            // The worker's answer is awaited even after a cancel, then thrown away, so this fill
            // is over before the function returns an empty list.
            QEventLoop rest;
            connect(this, &Suggestions::fillArrived, &rest, &QEventLoop::quit);
            if (!fillResult_)
                rest.exec(QEventLoop::ExcludeUserInputEvents);
            fillResult_.reset();
            window_.activateWindow();
        }
    }
    std::vector<DocumentText> result = fillResult_ ? std::move(*fillResult_) : std::vector<DocumentText>();
    fillResult_.reset();
    // The row shown has its suggestions looked up again.
    lookUp();
    return result;
}

// Hands over every translated entry, not just those changed since the last save, together with the
// file name.
void Suggestions::learnSaved()
{
    const std::string &language = document_.language();
    if (language.empty())
        return;  // the memory keeps units by language
    std::vector<DocumentText> translated;
    const TEntryList &entries = document_.Entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].English.empty() && !entries[i].Translated.empty())
            translated.push_back({i, std::string(entries[i].English.view()), std::string(entries[i].Translated.view())});
    if (!translated.empty())
        ensureWorker().learn(language, document_.FileName.toStdString(), std::move(translated));
}

void Suggestions::failed(const QString &reason)
{
    // Once a run: the rest of the window works as before without the memory.
    if (toldFailure_)
        return;
    toldFailure_ = true;
    // Fits the reason into the sentence below: "Disk full." becomes "disk full", and the notice
    // adds its own full stop.
    QString why = reason;
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    if (!why.isEmpty())
        why[0] = why[0].toLower();
    window_.barNotice->showNotice(NoticeBar::Kind::Warning,
                                  QStringLiteral("The translation memory can't be used: %1.").arg(why));
}

}  // namespace halvorn
