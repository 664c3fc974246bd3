#pragma once

// What the editor does with its command line: one optional file, opened once
// the window is up exactly as File > Open opens the file chosen in its
// dialog. (--help and --version are answered in main(), before a display is
// needed.)

#include <QString>
#include <QStringList>

namespace halvorn {

class TfrmMain;

struct StartupRequest {
    QString file;   // absolute; empty when none was given
    QString error;  // for standard error; the program then ends with status 2
};

// args: the application's arguments once the toolkit has taken its own,
// the program's name first.
StartupRequest ParseArguments(const QStringList &args);

// Shows the window and, once the event loop runs, opens the file.
void Start(TfrmMain &window, const StartupRequest &request);

// Ends the program through the window when a signal asks it to end,
// read from endingSignals (storage::TakeEndingSignals, called before the toolkit
// started any thread): never in the middle of a save, which runs to its end
// before the event loop reads the signal.
void EndOnSignals(TfrmMain &window, int endingSignals);

inline const char kUsage[] =
    "Usage: halvorn-translation-editor [FILE]\n"
    "\n"
    "Translates the texts of the Halvorn mobile application. With FILE, a .qrx\n"
    "translation file, the editor opens it at start as File > Open does.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

}  // namespace halvorn
