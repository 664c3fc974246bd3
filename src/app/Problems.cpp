#include "Problems.h"

#include "CodePage.h"
#include "DocumentCheck.h"
#include "EditorDocument.h"
#include "Main.h"
#include "Search.h"
#include "TextBox.h"
#include "TranslationGrid.h"

#include <QAction>
#include <QEventLoop>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QTextDocument>  // Qt::convertFromPlainText
#include <QThread>

#include <algorithm>
#include <thread>

namespace halvorn {

namespace {

// The thread copies and checks so many entries at a time, or fewer of so
// many bytes, and hands their marks to the window.
constexpr std::size_t kBatchEntries = 512;
constexpr std::size_t kBatchBytes = 64 * 1024;
// The whole document is checked again once typing pauses this long.
constexpr int kRecheckAfterMs = 400;
// A row whose texts are longer is checked on a copy beside the window: the
// checks of a text of megabytes take a good part of a second.
constexpr std::size_t kRowCheckedHere = 64 * 1024;

// The checks qrx check --strict makes; its notes (texts the editor copes
// with) are no problems of a row.
const CheckOptions kStrict{true, nullptr, nullptr};

bool IsProblem(FindingKind kind)
{
    return kind == FindingKind::Problem || kind == FindingKind::Warning;
}

// A finding as qrx check words it after the entry, as a line of a list.
void AddLine(std::string &lines, const Finding &finding)
{
    if (!lines.empty())
        lines += '\n';
    lines.append(Label(finding.kind)).append(finding.text);
}

// The list as a tooltip shows it, as the grid's do: as plain text,
// whatever it holds.
QString TipText(const std::string &problems)
{
    return problems.empty() ? QString()
                            : Qt::convertFromPlainText(QString::fromStdString(problems), Qt::WhiteSpaceNoWrap);
}

}  // namespace

// Rows [first, end) checked by the thread, with the problems of those that
// have any.
struct Problems::Batch {
    std::uint64_t generation = 0;
    std::uint64_t number = 0;
    std::size_t first = 0;
    std::size_t end = 0;
    std::vector<std::pair<std::size_t, std::string>> found;
};

Problems::Problems(TfrmMain &window, EditorDocument &document, Search &search)
    : QObject(&window), window_(window), document_(document), search_(search),
      batchesDone_(std::make_shared<std::atomic<std::uint64_t>>(0))
{
    recheck_.setSingleShot(true);
    recheck_.setInterval(kRecheckAfterMs);
    connect(&recheck_, &QTimer::timeout, this, &Problems::startCheck);
}

Problems::~Problems()
{
    stop();
    stopRowCheck();
}

void Problems::createMenu()
{
    TfrmMain &w = window_;
    w.mnuEdit->addSeparator();
    const auto add = [&](const char *name, const QString &text, const QKeySequence &key, SearchDirection direction) {
        QAction *item = w.mnuEdit->addAction(text);
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcut(key);
        connect(item, &QAction::triggered, this, [this, direction] { next(direction); });
        return item;
    };
    w.mnuEditNextProblem = add("mnuEditNextProblem", QStringLiteral("Next Pro&blem"), QKeySequence(Qt::Key_F8),
                               SearchDirection::Forward);
    w.mnuEditPreviousProblem = add("mnuEditPreviousProblem", QStringLiteral("Previous Prob&lem"),
                                   QKeySequence(Qt::SHIFT | Qt::Key_F8), SearchDirection::Backward);
}

void Problems::connectControls()
{
    TranslationGrid *grid = window_.sgTranslation;
    const QIcon sign =
        QIcon::fromTheme(QStringLiteral("dialog-warning"), grid->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    grid->translationModel()->setMarks(sign, [this](std::size_t entry) -> const std::string * {
        const auto it = marks_.find(entry);
        return it == marks_.end() ? nullptr : &it->second;
    });
    // The sign fits a row of the grid.
    grid->setIconSize(QSize(TranslationGrid::kRowHeight - 4, TranslationGrid::kRowHeight - 4));

    // The thread stops before the entries it reads are replaced or moved;
    // their marks go with them.
    const auto drop = [this] {
        stop();
        stopRowCheck();
        ++rowSerial_;
        rowsPending_.clear();
        recheck_.stop();
        ++generation_;
        marks_.clear();
        typedAfter_.clear();
        repeatedEnglish_ = false;
    };
    connect(&document_, &EditorDocument::aboutToReset, this, drop);
    connect(&document_, &EditorDocument::aboutToReorder, this, drop);
    connect(&document_, &EditorDocument::reset, this, &Problems::startCheck);
    connect(&document_, &EditorDocument::reordered, this, &Problems::startCheck);
    connect(&document_, &EditorDocument::entryChanged, this, &Problems::entryChanged, Qt::DirectConnection);
}

std::string Problems::problemsOf(std::size_t entry) const
{
    const auto it = marks_.find(entry);
    return it == marks_.end() ? std::string() : it->second;
}

void Problems::stop()
{
    if (!thread_)
        return;
    cancel_->store(true);
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void Problems::startCheck()
{
    stop();
    recheck_.stop();
    const std::uint64_t generation = ++generation_;
    checked_ = false;
    const CodePage &codePage = CodePage::System();  // loaded by now: the boxes convert with it
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const TEntryList &entries = document_.Entries;
    const EditorDocument &document = document_;
    thread_ = QThread::create([this, generation, &entries, &document, &codePage, cancel = cancel_,
                               done = batchesDone_] {
        // The check reads a copy of the entries, made a stretch at a time
        // under the document's lock, which it holds only that long: the
        // thread may lose the processor at any time on a busy machine, and
        // a key typed then waits until it has it back.
        const std::size_t n = entries.size();
        TEntryList copy(n);
        DocumentCheck check(copy, 1, codePage, kStrict);
        std::size_t i = 0;
        while (i < n && !cancel->load(std::memory_order_relaxed)) {
            auto batch = std::make_shared<Batch>();
            batch->generation = generation;
            batch->first = i;
            // A key typed meanwhile goes first.
            while (document.editWaiting())
                std::this_thread::yield();
            {
                const std::lock_guard hold(document.entriesLock());
                std::size_t bytes = 0;
                do {
                    copy[i] = entries[i];
                    bytes += copy[i].English.size() + copy[i].Translated.size();
                    ++i;
                } while (i < n && i - batch->first < kBatchEntries && bytes < kBatchBytes);
                batch->number = ++*done;  // the texts as they are at this point
            }
            batch->end = i;
            std::string problems;
            for (std::size_t k = batch->first; k < batch->end; ++k) {
                problems.clear();
                check.entry(k, [&](const Finding &f) {
                    if (IsProblem(f.kind))
                        AddLine(problems, f);
                });
                if (!problems.empty())
                    batch->found.emplace_back(k, std::move(problems));
            }
            QMetaObject::invokeMethod(this, [this, batch] { apply(batch); }, Qt::QueuedConnection);
        }
        if (!cancel->load())
            QMetaObject::invokeMethod(
                this, [this, generation, repeated = check.counts().repeated > 0] { finished(generation, repeated); },
                Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("document check"));
    thread_->start(QThread::LowPriority);
}

void Problems::apply(const std::shared_ptr<Batch> &batch)
{
    if (batch->generation != generation_)
        return;
    // The marks of the rows checked: what was found, and none for the rest,
    // except for a row typed in since the thread read it.
    const auto typedSince = [&](std::size_t entry) {
        const auto it = typedAfter_.find(entry);
        return it != typedAfter_.end() && it->second >= batch->number;
    };
    auto found = batch->found.begin();
    for (auto it = marks_.lower_bound(batch->first); it != marks_.end() && it->first < batch->end;) {
        while (found != batch->found.end() && found->first < it->first)
            ++found;
        if (typedSince(it->first) || (found != batch->found.end() && found->first == it->first))
            ++it;
        else
            it = marks_.erase(it);
    }
    for (auto &[entry, problems] : batch->found)
        if (!typedSince(entry))
            marks_.insert_or_assign(entry, std::move(problems));
    window_.sgTranslation->translationModel()->marksChanged(static_cast<int>(batch->first),
                                                            static_cast<int>(batch->end) - 1);
    const int current = window_.sgTranslation->currentRow();
    if (static_cast<std::size_t>(current - 1) >= batch->first && static_cast<std::size_t>(current - 1) < batch->end)
        showInBox(current);
}

void Problems::finished(std::uint64_t generation, bool repeatedEnglish)
{
    if (generation != generation_)
        return;
    checked_ = true;
    repeatedEnglish_ = repeatedEnglish;
    emit documentChecked();
}

void Problems::entryChanged(std::size_t entry)
{
    if (thread_)
        typedAfter_[entry] = batchesDone_->load();
    // What compares it with other entries of its English text is the whole
    // document's.
    if (repeatedEnglish_)
        recheck_.start();
    // After the check under way, which would come later and say older things.
    if (rowThread_) {
        if (std::find(rowsPending_.begin(), rowsPending_.end(), entry) == rowsPending_.end())
            rowsPending_.push_back(entry);
        return;
    }
    checkRow(entry);
}

void Problems::checkRow(std::size_t entry)
{
    const TTranslationEntry &e = document_.Entries[entry];
    if (e.English.size() + e.Translated.size() > kRowCheckedHere) {
        startRowCheck(entry);
        return;
    }
    std::string problems;
    CheckEntry(entry, e, CodePage::System(), kStrict, [&](const Finding &f) {
        if (IsProblem(f.kind))
            AddLine(problems, f);
    });
    showRowProblems(entry, std::move(problems));
}

void Problems::startRowCheck(std::size_t entry)
{
    const CodePage &codePage = CodePage::System();
    rowThread_ = QThread::create([this, entry, serial = ++rowSerial_, copy = document_.Entries[entry], &codePage] {
        std::string problems;
        CheckEntry(entry, copy, codePage, kStrict, [&](const Finding &f) {
            if (IsProblem(f.kind))
                AddLine(problems, f);
        });
        QMetaObject::invokeMethod(
            this, [this, serial, entry, problems = std::move(problems)]() mutable {
                rowChecked(serial, entry, std::move(problems));
            },
            Qt::QueuedConnection);
    });
    rowThread_->setObjectName(QStringLiteral("row check"));
    rowThread_->start(QThread::LowPriority);
}

void Problems::rowChecked(std::uint64_t serial, std::size_t entry, std::string problems)
{
    // One of a document that went, whose check was waited for then.
    if (serial != rowSerial_)
        return;
    stopRowCheck();  // it has ended
    showRowProblems(entry, std::move(problems));
    while (!rowThread_ && !rowsPending_.empty()) {
        const std::size_t next = rowsPending_.front();
        rowsPending_.erase(rowsPending_.begin());
        checkRow(next);
    }
}

void Problems::stopRowCheck()
{
    if (!rowThread_)
        return;
    rowThread_->wait();
    delete rowThread_;
    rowThread_ = nullptr;
}

void Problems::showRowProblems(std::size_t entry, std::string problems)
{
    if (setMarks(entry, std::move(problems))) {
        window_.sgTranslation->translationModel()->marksChanged(static_cast<int>(entry), static_cast<int>(entry));
        if (window_.sgTranslation->currentRow() - 1 == static_cast<int>(entry))
            showInBox(static_cast<int>(entry) + 1);
    }
}

bool Problems::setMarks(std::size_t entry, std::string problems)
{
    const auto it = marks_.find(entry);
    if (problems.empty()) {
        if (it == marks_.end())
            return false;
        marks_.erase(it);
        return true;
    }
    if (it != marks_.end() && it->second == problems)
        return false;
    marks_.insert_or_assign(entry, std::move(problems));
    return true;
}

void Problems::showInBox(int row)
{
    window_.ebxTranslated->setToolTip(TipText(problemsOf(static_cast<std::size_t>(row - 1))));
}

void Problems::waitForCheck()
{
    if (!checking())
        return;
    // The rows still to check come in as the loop runs; the user's input
    // waits, so nothing changes the entries meanwhile.
    QEventLoop wait;
    connect(this, &Problems::documentChecked, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void Problems::next(SearchDirection direction)
{
    if (!search_.mayLeaveRow())
        return;
    waitForCheck();
    if (marks_.empty()) {
        search_.showSearchMessage(QStringLiteral("No problems found."));
        return;
    }
    // Round the end of the grid once: the current row comes last.
    const auto current = static_cast<std::size_t>(window_.sgTranslation->currentRow() - 1);
    std::size_t found;
    if (direction == SearchDirection::Forward) {
        const auto it = marks_.upper_bound(current);
        found = (it != marks_.end() ? it : marks_.begin())->first;
    } else {
        const auto it = marks_.lower_bound(current);
        found = (it != marks_.begin() ? std::prev(it) : std::prev(marks_.end()))->first;
    }
    search_.goToRow(static_cast<int>(found) + 1);
}

}  // namespace halvorn
