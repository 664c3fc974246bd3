#include "CodePage.h"
#include "Main.h"
#include "Signals.h"
#include "Startup.h"
#include "Version.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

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
    // Help and version need no display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(halvorn::kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Halvorn Mobile Translation Editor %s\n", halvorn::kVersion);
            return 0;
        }
    }
    if (!HasDisplay()) {
        std::fputs("Halvorn Mobile Translation Editor needs a graphical display, and none was found\n"
                   "(DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it from a desktop session, or under a virtual X server:\n"
                   "    xvfb-run -s \"-screen 0 1280x1024x24\" ./run      (Debian package xvfb)\n",
                   stderr);
        return 1;
    }
    // Before the toolkit starts a thread of its own, so that every thread
    // leaves these signals to the event loop.
    const int endingSignals = halvorn::storage::TakeEndingSignals();
    if (endingSignals < 0)
        std::perror("halvorn-translation-editor: signals that end the program can't wait for a save to finish");
    QApplication app(argc, argv);
    QApplication::setApplicationName(halvorn::kAppTitle);
    QApplication::setApplicationVersion(QString::fromLatin1(halvorn::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("com.halvorn.MobileTranslationEditor"));

    const halvorn::StartupRequest request = halvorn::ParseArguments(QApplication::arguments());
    if (!request.error.isEmpty()) {
        std::fprintf(stderr, "halvorn-translation-editor: %s\n", qPrintable(request.error));
        return 2;
    }
    // Every text is shown and typed through the code page: without it the
    // editor can do nothing, so it says why and stops before any window.
    try {
        halvorn::CodePage::System();
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "halvorn-translation-editor: %s\n", e.what());
        // Nothing to save: Ctrl+C or a kill ends the program even while the
        // box is up.
        halvorn::storage::ReleaseEndingSignals(endingSignals);
        QMessageBox::critical(nullptr, halvorn::kAppTitle,
                              QStringLiteral("The editor cannot start: %1.").arg(QString::fromLocal8Bit(e.what())));
        return 2;
    }
    halvorn::TfrmMain frmMain;
    halvorn::EndOnSignals(frmMain, endingSignals);
    halvorn::Start(frmMain, request);
    return app.exec();
}
