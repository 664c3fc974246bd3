#include "Ending.h"

#include "EditorDocument.h"
#include "DocumentRecovery.h"
#include "FileCommands.h"
#include "Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QSessionManager>
#include <QTimer>

namespace halvorn {

Ending::Ending(TfrmMain &window, EditorDocument &document, FileCommands &files, DocumentRecovery &recovery)
    : QObject(&window), window_(window), document_(document), files_(files), recovery_(recovery)
{
    // An edit after the session's question is asked about again.
    connect(&document, &EditorDocument::modifiedSet, this, [this](bool modified) {
        if (modified)
            leaveUnsaved_ = false;
    });
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, &Ending::commitData);
#endif
}

bool Ending::closeQuery()
{
    bool canClose = false;
    if (!files_.runCommand([this, &canClose] { canClose = files_.maybeSave(); }))
        return false;
    return canClose;
}

void Ending::close(QCloseEvent *event)
{
    if (!leaveUnsaved_ && !closeQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // Changes the user gave up (or saved) need no keeping; those of a
    // program told to end are kept, for the next start to offer.
    if (!keepJournal_)
        recovery_.forgetChanges();
}

bool Ending::sessionEnding()
{
    const bool mayEnd = closeQuery();
    // No means no: the close that ends the program does not ask again.
    leaveUnsaved_ = mayEnd && document_.Modified;
    return mayEnd;
}

void Ending::endUnasked(int dialogsDismissed)
{
    leaveUnsaved_ = true;
    keepJournal_ = true;
    // A dialog runs its own event loop inside the command that opened it:
    // that command is let finish first, its dialog answered as by Escape,
    // and then any dialog it opens next. (A bound, in case one keeps
    // coming back: quitting ends every loop.)
    if (QWidget *modal = QApplication::activeModalWidget(); modal && dialogsDismissed < 100) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(0, &window_, [this, dialogsDismissed] { endUnasked(dialogsDismissed + 1); });
        return;
    }
    window_.close();
    QApplication::quit();
}

#ifndef QT_NO_SESSIONMANAGER
void Ending::commitData(QSessionManager &manager)
{
    // Without leave to ask, the session ends as it must; nothing is written
    // unasked.
    if (!document_.Modified || !manager.allowsInteraction())
        return;
    // The answer reaches the manager as the interaction ends: released, the
    // session may end; cancelled, the shutdown is called off. Releasing
    // before a cancel would first tell the manager the session may end,
    // then ask to interact again only to take that back.
    if (window_.SessionEnding())
        manager.release();
    else
        manager.cancel();
}
#endif

}  // namespace halvorn
