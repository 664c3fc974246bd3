#pragma once

// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// or to stop (SIGTSTP, Ctrl+Z): held off while a file is being replaced, in
// every thread of the program, and, in a program with an event loop, taken
// in one place where it can act on them safely.

#include <csignal>

namespace halvorn::storage {

// Keeps the signals that end a program, and SIGTSTP, from taking effect
// between the moment a save begins and the moment its new file is in place
// (or gone again), in every thread of the process, its own and the
// toolkit's and libraries' alike: they take effect once no save is under
// way. The calling thread blocks them; a handler, set the first time a
// save begins for each of them that still has its usual effect, keeps a
// signal that another thread takes until the last save under way ends,
// then gives it that effect (the program ends, or stops until continued).
// A signal the program ignores, handles itself or blocks everywhere (as
// TakeEndingSignals does) is left to it. Nothing can hold SIGKILL or
// SIGSTOP; the unnamed new file is what covers those.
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
