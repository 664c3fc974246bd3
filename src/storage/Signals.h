#pragma once

// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT):
// held off while a file is being replaced, and, in a program with several
// threads, taken in one place where it can act on them safely.

#include <csignal>

namespace halvorn::storage {

// Keeps the signals that end a program (and SIGTSTP) from taking effect in
// the calling thread between the moment a file appears beside the target
// and the moment it is gone again; they take effect once it is. Nothing can
// stop SIGKILL; the unnamed temporary file is what covers that. In a program
// whose other threads could take a signal, TakeEndingSignals is what keeps
// them from it.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

// Blocks the signals that end a program in the calling thread, and with it
// in every thread started after (call it before any other thread starts),
// and returns a descriptor that becomes readable when one arrives, so that
// the program ends in its own time: never in the middle of a save. Returns
// -1, with errno, when the system gives no such descriptor; the signals are
// then left as they were.
int TakeEndingSignals();

// The next signal waiting on that descriptor, or 0 when there is none.
int NextEndingSignal(int fd);

// Gives the calling thread back the signals' usual effect (ending the
// program at once) and closes the descriptor: for a program that stops
// before its event loop could read them.
void ReleaseEndingSignals(int fd);

}  // namespace halvorn::storage
