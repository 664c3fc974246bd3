#pragma once

// Every question and message the window shows goes through this seam, so
// that tests can answer in place of the user and nothing modal blocks them.

#include <QString>

#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace halvorn {

enum class Answer { Ok, Yes, No, Cancel };

inline const QString kConfirmCaption = QStringLiteral("Confirm");

// What a file dialog starts with, kept from one run of it to the next.
struct FileDialogState {
    QString lastPath;       // full path last chosen in this dialog; empty at first
    QString initialFolder;  // where it starts while lastPath is empty
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void showError(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A message that reports no failure ("nothing found"), with an OK button.
    virtual void showInformation(QWidget *parent, const QString &caption, const QString &text) = 0;
    // "&Yes", "&No", "Cancel"; the close box and Escape answer Cancel.
    virtual Answer confirm(QWidget *parent, const QString &text, const QString &caption = kConfirmCaption) = 0;
    // "&Yes", "&No"; Enter, Escape and the close box answer No, so that
    // nothing is replaced without a deliberate Yes.
    virtual Answer ask(QWidget *parent, const QString &text) = 0;
    // The chosen full path, or empty when cancelled. A path chosen is kept
    // in state for the next run of the same dialog.
    virtual QString chooseOpenFile(QWidget *parent, FileDialogState &state) = 0;
    virtual QString chooseSaveFile(QWidget *parent, FileDialogState &state) = 0;
};

// The real boxes and dialogs.
class DialogPrompts : public Prompts {
public:
    void showError(QWidget *parent, const QString &caption, const QString &text) override;
    void showInformation(QWidget *parent, const QString &caption, const QString &text) override;
    Answer confirm(QWidget *parent, const QString &text, const QString &caption = kConfirmCaption) override;
    Answer ask(QWidget *parent, const QString &text) override;
    QString chooseOpenFile(QWidget *parent, FileDialogState &state) override;
    QString chooseSaveFile(QWidget *parent, FileDialogState &state) override;

    // Built but not shown, so that their settings can be checked.
    static std::unique_ptr<QMessageBox> makeErrorBox(QWidget *parent, const QString &caption,
                                                     const QString &text);
    static std::unique_ptr<QMessageBox> makeInformationBox(QWidget *parent, const QString &caption,
                                                           const QString &text);
    static std::unique_ptr<QMessageBox> makeConfirmBox(QWidget *parent, const QString &text,
                                                       const QString &caption = kConfirmCaption);
    static std::unique_ptr<QMessageBox> makeQuestionBox(QWidget *parent, const QString &text);
    static std::unique_ptr<QFileDialog> makeOpenDialog(QWidget *parent, const FileDialogState &state);
    static std::unique_ptr<QFileDialog> makeSaveDialog(QWidget *parent, const FileDialogState &state);
};

inline const QString kFileFilter = QStringLiteral("Halvorn Mobile Translation Files (*.qrx *.QRX)");
inline const QString kDefaultSuffix = QStringLiteral("QRX");

}  // namespace halvorn
