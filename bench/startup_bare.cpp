// The yardstick for the editor's start-up: a bare main window of the same
// size with a menu bar, ending at its first paint.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>

namespace {

class QuitAtFirstPaint : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QCoreApplication::exit(0);
        return false;
    }
};

}  // namespace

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
