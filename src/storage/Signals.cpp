#include "Signals.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace halvorn::storage {

namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// What a save holds: the ending signals and Ctrl+Z's.
constexpr int kHeld[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEnding)
        sigaddset(&set, s);
    return set;
}

sigset_t HeldSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kHeld)
        sigaddset(&set, s);
    return set;
}

// Shared with the handler, so lock-free.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);
// Saves under way, in all threads.
std::atomic<int> g_saves{0};
// Handlers at work on a signal: one that is giving a signal its usual effect
// keeps a save from beginning until the program has stopped and been
// continued (or has ended).
std::atomic<int> g_handling{0};
// The held signals that came while a save was under way, one bit each (by
// their place in kHeld): the last save to end sends them again.
std::atomic<unsigned> g_waiting{0};

unsigned BitOf(int signal)
{
    for (unsigned i = 0; i < sizeof kHeld / sizeof kHeld[0]; ++i)
        if (kHeld[i] == signal)
            return 1u << i;
    return 0;
}

// The signal's usual effect, from within its handler: the program ends
// here, or stops until it is continued, after which the handler is put
// back. (Within the handler, the signal is blocked in this thread.)
void GiveUsualEffect(int signal)
{
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    struct sigaction handler {};
    ::sigaction(signal, &usual, &handler);
    sigset_t one, before;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, &before);
    ::raise(signal);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(signal, &handler, nullptr);
}

void GiveWaiting()
{
    const unsigned waiting = g_waiting.exchange(0);
    for (int s : kHeld)
        if (waiting & BitOf(s))
            GiveUsualEffect(s);
}

void OnHeldSignal(int signal)
{
    const int savedErrno = errno;
    g_handling.fetch_add(1);
    if (g_saves.load() == 0) {
        GiveUsualEffect(signal);
    } else {
        g_waiting.fetch_or(BitOf(signal));
        // The last save may have ended between the two looks, and found
        // nothing waiting: then it is given here.
        if (g_saves.load() == 0)
            GiveWaiting();
    }
    g_handling.fetch_sub(1);
    errno = savedErrno;
}

// The handler, for each held signal that still has its usual effect.
void SetHandlers()
{
    struct sigaction held {};
    held.sa_handler = OnHeldSignal;
    held.sa_flags = SA_RESTART;
    // One held signal at a time in a thread.
    held.sa_mask = HeldSignals();
    for (int s : kHeld) {
        struct sigaction now {};
        if (::sigaction(s, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
            ::sigaction(s, &held, nullptr);
    }
}

}  // namespace

SignalsHeld::SignalsHeld()
{
    static std::once_flag handlersSet;
    std::call_once(handlersSet, SetHandlers);
    const sigset_t set = HeldSignals();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    g_saves.fetch_add(1);
    // A signal being given its effect elsewhere came first: the save waits
    // until the program has been continued (or never begins, as it ends).
    while (g_handling.load() > 0) {
        const timespec pause{0, 1'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

SignalsHeld::~SignalsHeld()
{
    const bool last = g_saves.fetch_sub(1) == 1;
    const unsigned waiting = last ? g_waiting.exchange(0) : 0;
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    // Sent to the process again, the signal reaches a handler that now
    // gives it its effect (or waits once more for a save begun meanwhile).
    for (int s : kHeld)
        if (waiting & BitOf(s))
            ::kill(::getpid(), s);
}

int TakeEndingSignals()
{
    const sigset_t set = EndingSignals();
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (const int e = pthread_sigmask(SIG_BLOCK, &set, nullptr)) {
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int NextEndingSignal(int fd)
{
    signalfd_siginfo info {};
    for (;;) {
        const ssize_t n = ::read(fd, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info))
            return static_cast<int>(info.ssi_signo);
        if (n < 0 && errno == EINTR)
            continue;
        return 0;
    }
}

void ReleaseEndingSignals(int fd)
{
    if (fd < 0)
        return;
    const sigset_t set = EndingSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::close(fd);
}

}  // namespace halvorn::storage
