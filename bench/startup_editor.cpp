// Starts the editor's main window as the program does and ends at its first
// paint, so that a whole process measures start-up to the window shown.

#include "Main.h"

#include "QuitAtFirstPaint.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(halvorn::kAppTitle);
    QApplication::setDesktopFileName(QStringLiteral("com.halvorn.MobileTranslationEditor"));

    halvorn::TfrmMain frmMain;
    QuitAtFirstPaint quit;
    frmMain.installEventFilter(&quit);
    frmMain.show();
    return app.exec();
}
