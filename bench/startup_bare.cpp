// The yardstick for the editor's start-up: a bare main window of the same
// size with a menu bar, ending at its first paint.

#include "QuitAtFirstPaint.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char *title : {"File", "Sort", "Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window.resize(886, 681);
    QuitAtFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
