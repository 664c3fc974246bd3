#include "Main.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

bool HasDisplay()
{
    for (const char *var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char *v = std::getenv(var); v && *v)
            return true;
    return false;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!HasDisplay()) {
        std::fputs("Halvorn Mobile Translation Editor needs a graphical display, and none was found\n"
                   "(DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it from a desktop session, or under a virtual X server:\n"
                   "    xvfb-run -s \"-screen 0 1280x1024x24\" ./run      (Debian package xvfb)\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(halvorn::kAppTitle);
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.3"));
    QApplication::setDesktopFileName(QStringLiteral("com.halvorn.MobileTranslationEditor"));

    halvorn::TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
