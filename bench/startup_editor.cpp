// Starts the editor's main window as the program does and ends at its first
// paint, so that a whole process measures start-up to the window shown.
// Given a file, it opens it as the editor's command line does and ends at
// the first paint of the grid that shows the file's entries: start, open,
// paint and quit, the whole process a user waits on.

#include "EnglishStrings.h"
#include "Main.h"
#include "Startup.h"
#include "TranslationGrid.h"

#include "QuitAtFirstPaint.h"

#include <QApplication>

namespace {

// Ends the application at a paint of the grid once it shows more entries
// than the catalogue's, which only a file can bring.
class QuitWhenOpened : public QObject {
public:
    explicit QuitWhenOpened(const halvorn::TfrmMain &window) : window_(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && window_.Entries.size() > halvorn::kEnglishStringCount)
            QCoreApplication::exit(0);
        return false;
    }

private:
    const halvorn::TfrmMain &window_;
};

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(halvorn::kAppTitle);
    QApplication::setDesktopFileName(QStringLiteral("com.halvorn.MobileTranslationEditor"));

    const halvorn::StartupRequest request = halvorn::ParseArguments(QApplication::arguments());
    if (!request.error.isEmpty())
        return 2;
    halvorn::TfrmMain frmMain;
    QuitAtFirstPaint quit;
    QuitWhenOpened opened(frmMain);
    if (request.file.isEmpty())
        frmMain.installEventFilter(&quit);
    else
        frmMain.sgTranslation->viewport()->installEventFilter(&opened);
    halvorn::Start(frmMain, request);
    return app.exec();
}
