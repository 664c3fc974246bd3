#pragma once

// How the window ends: closed (Exit, the close box), with the question
// about unsaved changes; the desktop session ending, asked through the
// session manager when it allows it; the program told to end by a signal,
// which asks nothing, writes nothing unasked and keeps the journal for the
// next start.

#include <QObject>

class QCloseEvent;
class QSessionManager;

namespace halvorn {

class EditorDocument;
class DocumentRecovery;
class FileCommands;
class TfrmMain;

class Ending : public QObject {
    Q_OBJECT
public:
    Ending(TfrmMain &window, EditorDocument &document, FileCommands &files, DocumentRecovery &recovery);

    // Whether the window may close: unsaved changes are offered for saving.
    bool closeQuery();
    void close(QCloseEvent *event);
    bool sessionEnding();
    void endUnasked(int dialogsDismissed = 0);

private:
#ifndef QT_NO_SESSIONMANAGER
    void commitData(QSessionManager &manager);
#endif

    TfrmMain &window_;
    EditorDocument &document_;
    FileCommands &files_;
    DocumentRecovery &recovery_;
    // The user chose, as the session ended, to leave without saving.
    bool leaveUnsaved_ = false;
    bool keepJournal_ = false;  // the program ends unasked: it stays
};

}  // namespace halvorn
