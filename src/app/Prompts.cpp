/*
 * Builds the message boxes and file dialogs with Qt and runs them modally, turning the button
 * pressed or the file chosen into an Answer or a path. Messages and questions go through a make
 * function, which sets the box up unshown, and then through execCentred. The file choosers build
 * their dialog from the caller's FileDialogState and pass it to run, which writes an accepted path
 * back into that state. Nothing is kept here between calls.
 */
#include "Prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace halvorn {

namespace {

// Centres the dialog on its screen, not over its parent. The size is settled first, because the
// position is worked out from it.
int execCentred(QDialog &dialog)
{
    dialog.adjustSize();
    // With no screen at all, the dialog still runs, wherever the platform puts it.
    if (QScreen *screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen()) {
        // An available area of 1920 x 1040 at (0, 0) and a frame of 400 x 200 give a top left
        // corner of (760, 420).
        QRect frame = dialog.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
    }
    return dialog.exec();
}

// The last path wins over the initial folder; selecting a full path also takes the dialog to that
// file's folder. With both empty, Qt's own starting folder stands.
void applyState(QFileDialog &dialog, const FileDialogState &state)
{
    if (!state.lastPath.isEmpty())
        dialog.selectFile(state.lastPath);
    else if (!state.initialFolder.isEmpty())
        dialog.setDirectory(state.initialFolder);
}

// A cancelled run leaves state as it was, so the next one starts from the earlier choice.
QString run(QFileDialog &dialog, FileDialogState &state)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    state.lastPath = dialog.selectedFiles().constFirst();
    return state.lastPath;
}

// The save dialog takes a name only in a folder that exists; otherwise it
// says so and stays open.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo chosen(files.constFirst());
            // A folder is left to the base class to handle. For a file such as /a/b/c.QRX, it is
            // /a/b that must exist.
            if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
                auto box = DialogPrompts::makeErrorBox(
                    this, QStringLiteral("Error"),
                    QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(chosen.absolutePath())));
                box->exec();
                // Without the base class's accept, the dialog's exec goes on, and the name can be
                // corrected.
                return;
            }
        }
        QFileDialog::accept();
    }
};

}  // namespace

std::unique_ptr<QMessageBox> DialogPrompts::makeErrorBox(QWidget *parent, const QString &caption,
                                                         const QString &text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    // Texts can hold file names; plain text keeps Qt from reading anything in them as markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> DialogPrompts::makeInformationBox(QWidget *parent, const QString &caption,
                                                               const QString &text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> DialogPrompts::makeConfirmBox(QWidget *parent, const QString &text,
                                                          const QString &caption)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, caption, text,
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box->setTextFormat(Qt::PlainText);
    // Only the label changes: the button stays the standard Yes, which confirm looks for
    // afterwards.
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    // Enter answers Yes here, unlike in makeQuestionBox, where it answers No.
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

std::unique_ptr<QMessageBox> DialogPrompts::makeQuestionBox(QWidget *parent, const QString &text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"), text,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

std::unique_ptr<QFileDialog> DialogPrompts::makeOpenDialog(QWidget *parent, const FileDialogState &state)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(kFileFilter);
    dialog->setDefaultSuffix(kDefaultSuffix);
    dialog->setSizeGripEnabled(true);
    applyState(*dialog, state);
    return dialog;
}

std::unique_ptr<QFileDialog> DialogPrompts::makeSaveDialog(QWidget *parent, const FileDialogState &state)
{
    std::unique_ptr<QFileDialog> dialog = std::make_unique<SaveDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);  // in an existing folder
    dialog->setNameFilter(kFileFilter);
    // A name typed without a suffix gets this one: "menu" becomes "menu.QRX".
    dialog->setDefaultSuffix(kDefaultSuffix);
    // A double negative: false keeps Qt's question before an existing file is overwritten.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog->setSizeGripEnabled(true);
    applyState(*dialog, state);
    return dialog;
}

void DialogPrompts::showError(QWidget *parent, const QString &caption, const QString &text)
{
    auto box = makeErrorBox(parent, caption, text);
    execCentred(*box);
}

void DialogPrompts::showInformation(QWidget *parent, const QString &caption, const QString &text)
{
    auto box = makeInformationBox(parent, caption, text);
    execCentred(*box);
}

Answer DialogPrompts::confirm(QWidget *parent, const QString &text, const QString &caption)
{
    auto box = makeConfirmBox(parent, text, caption);
    execCentred(*box);
    const auto clicked = box->standardButton(box->clickedButton());
    if (clicked == QMessageBox::Yes)
        return Answer::Yes;
    if (clicked == QMessageBox::No)
        return Answer::No;
    // Whatever is neither Yes nor No counts as Cancel, even if no button was clicked.
    return Answer::Cancel;
}

Answer DialogPrompts::ask(QWidget *parent, const QString &text)
{
    auto box = makeQuestionBox(parent, text);
    execCentred(*box);
    // Only a click on Yes gives Yes; every other way out is a No.
    return box->standardButton(box->clickedButton()) == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString DialogPrompts::chooseOpenFile(QWidget *parent, FileDialogState &state)
{
    auto dialog = makeOpenDialog(parent, state);
    return run(*dialog, state);
}

QString DialogPrompts::chooseSaveFile(QWidget *parent, FileDialogState &state)
{
    // The dialog goes when this returns; the path lives on in the caller's state.
    auto dialog = makeSaveDialog(parent, state);
    return run(*dialog, state);
}

}  // namespace halvorn
