#include "Startup.h"

#include "Main.h"

#include <QFileInfo>
#include <QTimer>

namespace halvorn {

StartupRequest ParseArguments(const QStringList &args)
{
    StartupRequest request;
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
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
    if (!request.file.isEmpty()) {
        const QString file = request.file;
        QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
    }
}

}  // namespace halvorn
