/*
 * Reduces the command line to one file or an error, shows the window, and leaves opening the file
 * and ending on a signal to the event loop, so both run between other events.
 */
#include "Startup.h"

#include "Main.h"
#include "Signals.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

namespace halvorn {

StartupRequest ParseArguments(const QStringList &args)
{
    StartupRequest request;
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // The first "--" ends the options and is dropped; after it, "-a.qrx" or even a second "--"
        // counts as a file. A lone "-" is a file too.
        if (options && arg == u"--") {
            options = false;
        } else if (options && arg.startsWith(u'-') && arg.size() > 1) {
            request.error = QStringLiteral("unknown option %1 (see --help)").arg(arg);
            return request;
        } else {
            files << arg;
        }
    }
    if (files.size() > 1) {
        request.error = QStringLiteral("only one file can be opened at a time (see --help)");
        return request;
    }
    if (!files.isEmpty())
        request.file = QFileInfo(files.constFirst()).absoluteFilePath();
    return request;
}

void Start(TfrmMain &window, const StartupRequest &request)
{
    window.show();
    // Once the window is up: changes an editor that is gone left unsaved
    // are offered first; restored, they take the place of the file asked for.
    const QString file = request.file;
    // The window is the timer's context, so the call is dropped if the window goes first. The file
    // is copied because the request may not live until then.
    QTimer::singleShot(0, &window, [&window, file] {
        if (!window.OfferRecovery() && !file.isEmpty())
            window.OpenFile(file);
    });
}

void EndOnSignals(TfrmMain &window, int endingSignals)
{
    if (endingSignals < 0)
        return;
    auto *notifier = new QSocketNotifier(endingSignals, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, endingSignals] {
        if (storage::NextEndingSignal(endingSignals) != 0)
            window.EndUnasked();
    });
}

}  // namespace halvorn
