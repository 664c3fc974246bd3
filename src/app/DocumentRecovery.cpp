#include "DocumentRecovery.h"

#include "CodePage.h"
#include "DisplayText.h"
#include "FileCommands.h"
#include "Main.h"
#include "NoticeBar.h"
#include "misc.h"
#include "Recovery.h"
#include "Storage.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <algorithm>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvorn {

namespace {

// A journal is rewritten whole once it holds this much more than its
// changes need: past three times, and a little.
constexpr std::size_t kJournalSlack = 64 * 1024;
// A translation at least this long has its changes written as splices.
constexpr std::size_t kSpliceFrom = 4096;

}  // namespace

DocumentRecovery::DocumentRecovery(TfrmMain &window, EditorDocument &document, FileCommands &files)
    : QObject(&window), window_(window), document_(document), files_(files)
{
    journalRetry_.setSingleShot(true);
    connect(&journalRetry_, &QTimer::timeout, this, [this] {
        if (document_.Modified && !journalWhole_)
            writeJournalWhole();
    });
    // The document's changes, as they are made. (Before the grid follows
    // them: what showing the rows anew edits goes into the new journal.)
    connect(&document, &EditorDocument::aboutToReset, this, [this](EditorDocument::Reset reason) {
        if (reason != EditorDocument::Reset::Restored)
            forgetChanges();
    });
    connect(&document, &EditorDocument::translationChanging, this, &DocumentRecovery::translationChanging,
            Qt::DirectConnection);
    connect(&document, &EditorDocument::entryChanged, this, &DocumentRecovery::journalEntry, Qt::DirectConnection);
    connect(&document, &EditorDocument::fieldEdited, this, &DocumentRecovery::journalField);
    connect(&document, &EditorDocument::aboutToReorder, this, &DocumentRecovery::takeChangesByEnglish);
    connect(&document, &EditorDocument::reordered, this, &DocumentRecovery::rebaseJournal);
    connect(&document, &EditorDocument::modifiedSet, this, [this](bool modified) {
        if (!modified)
            forgetChanges();  // saved
    });
}

DocumentRecovery::~DocumentRecovery() = default;

void DocumentRecovery::setFolder(const QString &folder)
{
    journal_ = std::make_unique<RecoveryJournal>(folder);
    connect(journal_.get(), &RecoveryJournal::failed, this, &DocumentRecovery::journalFailed);
    connect(journal_.get(), &RecoveryJournal::recovered, this, [this] { journalPause_ = kFirstJournalPause; });
    forgetChanges();
}

void DocumentRecovery::close()
{
    journal_.reset();
}

void DocumentRecovery::journalFailed(const QString &reason)
{
    // Written whole again after a pause that grows while it keeps failing
    // (a disk that stays full is not tried at every key).
    journalWhole_ = false;
    journalRetry_.start(journalPause_);
    journalPause_ = std::min(2 * journalPause_, kLastJournalPause);
    if (journalWarned_ || !document_.Modified)
        return;
    journalWarned_ = true;
    // It comes while the user types and asks nothing: said in the window,
    // where it leaves the keyboard alone, not in a box.
    window_.barNotice->showNotice(
        NoticeBar::Kind::Warning,
        QStringLiteral("Your changes can't be kept for recovery: %1. Save often.").arg(reason));
}

void DocumentRecovery::translationChanging(std::size_t entry, std::string_view text)
{
    // A long text's change goes into the journal as what changed: only for
    // a text the journal holds whole already, and only a long one (a short
    // text's record is about as small as a splice, and read faster).
    const ByteString &before = document_.Entries[entry].Translated;
    if (std::max(before.size(), text.size()) >= kSpliceFrom && journalWhole_ && journal_->enabled() &&
        changed_[entry] != 0)
        splice_ = SpliceBetween(before.view(), text);
}

void DocumentRecovery::journalEntry(std::size_t entry)
{
    // (The splice lies in the text typed, which lives until the edit ends.)
    const std::optional<TextSplice> splice = std::exchange(splice_, std::nullopt);
    if (!journal_->enabled())
        return;
    const TTranslationEntry &e = document_.Entries[entry];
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

void DocumentRecovery::journalField(EditorDocument::Field field)
{
    if (!journal_->enabled() || restoring_)
        return;
    const bool language = field == EditorDocument::Field::Language;
    (language ? languageChanged_ : authorChanged_) = true;
    const std::string &text = language ? document_.language() : document_.author();
    const auto kind = language ? JournalChange::Kind::Language : JournalChange::Kind::Author;
    std::string record;
    AppendJournalRecord(record, kind, 0, {}, text);
    addJournalRecord(language ? RecoveryJournal::kLanguage : RecoveryJournal::kAuthor, std::move(record), true);
}

void DocumentRecovery::addJournalRecord(std::uint64_t key, std::string record, bool whole)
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
JournalHeader DocumentRecovery::journalHeader() const
{
    return JournalHeaderFor(
        document_.FileName.isEmpty()
            ? std::string()
            : QFile::encodeName(QFileInfo(document_.FileName).absoluteFilePath()).toStdString(),
        document_.fileIdentity);
}

void DocumentRecovery::writeJournalWhole()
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
        const TTranslationEntry &e = document_.Entries[position];
        AppendJournalRecord(content, JournalChange::Kind::Entry, position, e.English, e.Translated);
    });
    if (languageChanged_)
        AppendJournalRecord(content, JournalChange::Kind::Language, 0, {}, document_.language());
    if (authorChanged_)
        AppendJournalRecord(content, JournalChange::Kind::Author, 0, {}, document_.author());
    journalSize_ = content.size();
    journalWhole_ = true;
    journal_->rewrite(std::move(content));
}

// The changed entries by the address of their English text, which stays
// with the entry as it moves (only entries with an English text can be
// edited), taken before the entries are sorted.
void DocumentRecovery::takeChangesByEnglish()
{
    moving_.clear();
    changed_.forEach(
        [&](std::size_t i, std::size_t size) { moving_.emplace_back(document_.Entries[i].English.data(), size); });
    std::sort(moving_.begin(), moving_.end());
}

void DocumentRecovery::rebaseJournal()
{
    const auto moving = std::exchange(moving_, {});
    const TEntryList &Entries = document_.Entries;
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

void DocumentRecovery::forgetChanges()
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

bool DocumentRecovery::offer()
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
                window_.barNotice->showNotice(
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
        switch (window_.prompts().confirm(&window_, question, kAppTitle)) {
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

QString DocumentRecovery::keepAside(const std::string &name, bool copy)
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

void DocumentRecovery::restoreJournal(storage::LeftFile &file, const JournalHeader &header, JournalReading &reading)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(header.path));
    bool opened = false;
    if (!path.isEmpty() && storage::IdentityOf(header.path).known) {
        opened = files_.runCommand([&] { window_.LoadFromFile(path); }) && document_.FileName == path;
        window_.mnuFileSave->setEnabled(true);
    }
    if (!opened)
        files_.newDocument();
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
    document_.beginReset(EditorDocument::Reset::Restored);
    TEntryList &Entries = document_.Entries;
    const JournalRestore restored = ApplyJournal(Entries, *changes);
    // Put in as the journal has them, not written down as edits: a box that
    // holds the focus would take them for typing and write the journal
    // before it is this window's.
    {
        const QScopedValueRollback restoring(restoring_, true);
        if (restored.language) {
            document_.setField(EditorDocument::Field::Language, *restored.language);
            languageChanged_ = true;
        }
        if (restored.author) {
            document_.setField(EditorDocument::Field::Author, *restored.author);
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
    document_.markEdited();
    document_.endReset(EditorDocument::Reset::Restored);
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
        window_.barNotice->showNotice(NoticeBar::Kind::Information, notes.join(u' '));
}

}  // namespace halvorn
