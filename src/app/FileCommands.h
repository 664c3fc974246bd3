#pragma once

// The File menu's commands: New, Open, Save and Save As; the questions they
// ask (unsaved changes, a file changed on disk by another program); a file
// dropped on the window or named on the command line; the error box
// that a command's failure reaches; and the window's title, which names
// the file.

#include "Prompts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

class QMimeData;

namespace halvorn {

class EditorDocument;
class TfrmMain;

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

class FileCommands : public QObject {
    Q_OBJECT
public:
    FileCommands(TfrmMain &window, EditorDocument &document);

    void newTranslation();
    void open();
    void openFile(const QString &path);
    void save();
    void saveAs();
    // A file dropped: opened once the drop is over, so that the program
    // the file came from is not kept waiting by the questions and
    // messages of opening it.
    void dropped(const QString &path);

    void loadFromFile(const QString &path);
    void saveDocument();
    Answer askSaveChanges();
    // Asks about unsaved changes; false when the user chose to stay.
    bool maybeSave();
    // Runs a command; a CommandError it raises reaches the error box.
    bool runCommand(const std::function<void()> &command);
    // Empties the window for a new translation.
    void newDocument();

    static QString droppedFile(const QMimeData *data);

    // "NAME – Halvorn Mobile Translation Editor", NAME the file's name
    // ("Untitled" before the first save), "*" before it while there are
    // unsaved changes; the program's name alone before New or Open.
    void showTitle();

private:
    void writeDocument();
    // Open with the file that choosePath gives (empty: none).
    void openDocument(const std::function<QString()> &choosePath);
    // Runs the save dialog; the name chosen becomes FileName. False when cancelled.
    bool chooseFileName();

    TfrmMain &window_;
    EditorDocument &document_;
    // A document was made, opened or restored: the title names it.
    bool started_ = false;
};

}  // namespace halvorn
