#include "Signals.h"

#include <cerrno>
#include <initializer_list>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace halvorn::storage {

namespace {

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&set, s);
    return set;
}

}  // namespace

SignalsHeld::SignalsHeld()
{
    sigset_t set = EndingSignals();
    sigaddset(&set, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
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
