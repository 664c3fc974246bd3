#include "FileCommands.h"

#include "DisplayText.h"
#include "EditorDocument.h"
#include "Main.h"
#include "Storage.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <new>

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

FileCommands::FileCommands(TfrmMain &window, EditorDocument &document)
    : QObject(&window), window_(window), document_(document)
{
    connect(&document_, &EditorDocument::reset, this, [this] {
        started_ = true;
        showTitle();
    });
    connect(&document_, &EditorDocument::modifiedSet, this, &FileCommands::showTitle);
}

void FileCommands::showTitle()
{
    const QString &fileName = document_.FileName;
    if (fileName.isEmpty() && !started_) {
        window_.setWindowTitle(kAppTitle);
        return;
    }
    const QString name = fileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(fileName).fileName();
    window_.setWindowTitle((document_.Modified ? QStringLiteral("*") : QString()) + name +
                           QStringLiteral(" \u2013 ") + kAppTitle);
}

bool FileCommands::runCommand(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const CommandError &e) {
        window_.prompts().showError(&window_, kAppTitle, ApplicationErrorText(e.message()));
    } catch (const std::bad_alloc &) {
        window_.prompts().showError(&window_, kAppTitle, ApplicationErrorText(QStringLiteral("Out of memory")));
    }
    return false;
}

Answer FileCommands::askSaveChanges()
{
    return window_.prompts().confirm(&window_, QStringLiteral("Changes have been made. Save now?"));
}

bool FileCommands::maybeSave()
{
    if (!document_.Modified)
        return true;
    switch (window_.AskSaveChanges()) {
    case Answer::Yes:
        window_.SaveDocument();
        return !document_.Modified;  // only a completed save goes on
    case Answer::No:
        return true;
    default:
        return false;
    }
}

// ---- New ----

void FileCommands::newTranslation()
{
    runCommand([this] {
        // New throws the open document away: unsaved edits are offered for
        // saving first.
        if (!maybeSave())
            return;
        newDocument();
        window_.ebxLanguage->setFocus(Qt::OtherFocusReason);
    });
}

void FileCommands::newDocument()
{
    document_.beginReset(EditorDocument::Reset::New);
    window_.ClearEntries();
    window_.MergeEnglishStrings();
    document_.endReset(EditorDocument::Reset::New);
    window_.ebxLanguage->setEnabled(true);
    window_.ebxAuthor->setEnabled(true);
    window_.mnuFileSave->setEnabled(true);
    window_.mnuFileSaveAs->setEnabled(true);
    document_.FileName.clear();
    document_.fileIdentity = {};
    showTitle();
}

// ---- Open ----

void FileCommands::open()
{
    openDocument([this] { return window_.prompts().chooseOpenFile(&window_, window_.dlgOpen); });
}

void FileCommands::openFile(const QString &path)
{
    openDocument([&path] { return path; });
}

void FileCommands::openDocument(const std::function<QString()> &choosePath)
{
    runCommand([&] {
        if (window_.ValidateTranslated() && maybeSave()) {
            const QString path = choosePath();
            if (!path.isEmpty())
                window_.LoadFromFile(path);
        }
        // Also after a refusal or a change of mind; not after an error.
        window_.mnuFileSave->setEnabled(true);
    });
}

QString FileCommands::droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).suffix().compare(u"qrx", Qt::CaseInsensitive) != 0)
        return {};
    return url.toLocalFile();
}

void FileCommands::dropped(const QString &path)
{
    QTimer::singleShot(0, &window_, [this, path] { window_.OpenFile(path); });
}

void FileCommands::loadFromFile(const QString &path)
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
            window_.prompts().showError(&window_, QStringLiteral("Error"), ToDisplay(error->message));
            return;
        }
        throw CommandError(ToDisplay(error->message));
    }

    // The file was read whole; only now does the document change.
    TranslationFile &file = std::get<TranslationFile>(parsed);
    document_.beginReset(EditorDocument::Reset::Opened);
    document_.FileName = path;
    document_.fileIdentity = read.identity;
    window_.ClearEntries();
    document_.setField(EditorDocument::Field::Language, std::move(file.Language));
    document_.setField(EditorDocument::Field::Author, std::move(file.Author));
    document_.Entries = std::move(file.Entries);
    window_.MergeEnglishStrings();
    document_.endReset(EditorDocument::Reset::Opened);
    // An opened translation can be completed and saved under another name.
    window_.ebxLanguage->setEnabled(true);
    window_.ebxAuthor->setEnabled(true);
    window_.mnuFileSaveAs->setEnabled(true);
}

// ---- Save ----

void FileCommands::writeDocument()
{
    const std::string bytes = SerializeTranslationFile(document_.language(), document_.author(), document_.Entries);
    const QString &fileName = document_.FileName;
    const std::string path = QFile::encodeName(fileName).toStdString();
    storage::Outcome written = storage::ReplaceTranslationFile(path, bytes, document_.fileIdentity);
    if (written.status == storage::Status::Changed) {
        // Another program (or another window) saved this file since we read
        // or wrote it: replacing it would silently throw its work away.
        if (window_.prompts().ask(&window_, QStringLiteral("The file %1 was changed by another program since it "
                                                           "was opened or last saved. Replace it with this "
                                                           "translation?")
                                                .arg(fileName)) != Answer::Yes)
            return;
        written = storage::ReplaceTranslationFile(path, bytes);
    }
    // Once the new content is in place, it is the version later saves
    // compare with, even if the save as a whole failed.
    if (written.identity.known)
        document_.fileIdentity = written.identity;
    if (!written.ok())
        throw CommandError(
            QStringLiteral("Cannot create file %1: %2").arg(fileName, QString::fromLocal8Bit(written.reason())));
    document_.markSaved();
}

bool FileCommands::chooseFileName()
{
    const QString path = window_.prompts().chooseSaveFile(&window_, window_.dlgSave);
    if (path.isEmpty())
        return false;
    // Saving over the file that is open still looks for changes made by
    // others; another file, chosen on purpose, is simply replaced. Another
    // name for the open file is the same file as the one that name holds
    // now (the version last read may be gone, and its inode number given to
    // a new file).
    const QString &fileName = document_.FileName;
    const storage::FileIdentity chosen = storage::IdentityOf(QFile::encodeName(path).toStdString());
    const bool sameFile =
        path == fileName ||
        (!fileName.isEmpty() && chosen.sameFileAs(storage::IdentityOf(QFile::encodeName(fileName).toStdString())));
    if (!sameFile)
        document_.fileIdentity = {};
    document_.FileName = path;
    showTitle();
    return true;
}

void FileCommands::saveDocument()
{
    if (!window_.ValidateTranslated())
        return;
    if (document_.FileName.isEmpty() && !chooseFileName())
        return;
    writeDocument();
}

void FileCommands::save()
{
    runCommand([this] { window_.SaveDocument(); });
}

void FileCommands::saveAs()
{
    runCommand([this] {
        // The check runs again in SaveDocument, and passes.
        if (window_.ValidateTranslated() && chooseFileName())
            window_.SaveDocument();
    });
}

}  // namespace halvorn
