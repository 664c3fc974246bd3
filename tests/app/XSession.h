#pragma once

// A virtual X server and the tests' own session manager
// (SessionManagerPeer), started as child processes for the tests that need
// a real display or a real end of session. Both stop on every way out of
// the test: the destructors end them and wait, and a test that dies before
// its destructors run takes them along (the X server gets SIGTERM when its
// parent dies; the session manager ends with its standard input).

#include <QByteArray>
#include <QDir>
#include <QDeadlineTimer>
#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace halvorn {

// How long a child may take to start or to answer, even on a machine at
// full load.
inline constexpr int kChildTimeoutMs = 30000;

// Handles events until ready() or until the time is up, measured by the
// clock (ready() itself may take a while); whether ready() held.
template <typename Ready>
bool WaitUntil(Ready ready, int timeoutMs = kChildTimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess() { stop(); }

    // Starts program (a path) with args and env added to this process's
    // environment; keepFd, if not -1, stays open in the child under the
    // same number. With pipes, the child's standard input and output are
    // pipes to this process. Returns false with error() set.
    bool start(const QString &program, const QStringList &args, const QStringList &env = {}, int keepFd = -1,
               bool pipes = false)
    {
        QList<QByteArray> argBytes{program.toLocal8Bit()};
        for (const QString &arg : args)
            argBytes << arg.toLocal8Bit();
        QList<QByteArray> envBytes;
        for (const QString &var : env)
            envBytes << var.toLocal8Bit();
        for (char **e = environ; *e; ++e) {
            const QByteArray var(*e);
            const QByteArray name = var.left(var.indexOf('=') + 1);
            if (std::none_of(envBytes.begin(), envBytes.end(), [&](const QByteArray &v) { return v.startsWith(name); }))
                envBytes << var;
        }
        std::vector<char *> argv, envp;
        for (QByteArray &a : argBytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (QByteArray &e : envBytes)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) {
            error_ = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        const pid_t parent = getpid();
        pid_t pid = fork();
        if (pid < 0) {
            error_ = QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            if (pipes && (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0))
                _exit(127);
            if (keepFd >= 0)
                fcntl(keepFd, F_SETFD, 0);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        pid_ = pid;
        if (pipes) {
            ::close(in[0]);
            ::close(out[1]);
            input_ = in[1];
            output_ = out[0];
            fcntl(output_, F_SETFL, O_NONBLOCK);
        }
        return true;
    }

    // The next line of the child's output, waiting for it up to the
    // deadline; empty if none came (error() says why).
    QString readLine(QDeadlineTimer deadline = QDeadlineTimer(kChildTimeoutMs))
    {
        for (;;) {
            if (const qsizetype end = buffer_.indexOf('\n'); end >= 0) {
                const QString line = QString::fromLocal8Bit(buffer_.left(end));
                buffer_.remove(0, end + 1);
                return line;
            }
            if (!fill(deadline))
                return {};
        }
    }
    // The lines the child has written so far, without waiting.
    QStringList readAvailableLines()
    {
        fill(QDeadlineTimer(0));
        QStringList lines;
        for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0; buffer_.remove(0, end + 1))
            lines << QString::fromLocal8Bit(buffer_.left(end));
        return lines;
    }
    bool writeLine(const QByteArray &line)
    {
        const QByteArray bytes = line + '\n';
        return input_ >= 0 && ::write(input_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Ends the child (its input closed, then SIGTERM, then SIGKILL) and
    // waits for it.
    void stop()
    {
        const bool hadInput = input_ >= 0;
        if (hadInput)
            ::close(input_);
        input_ = -1;
        if (pid_ > 0) {
            if (!hadInput || !waitFor(QDeadlineTimer(2000))) {
                ::kill(pid_, SIGTERM);
                if (!waitFor(QDeadlineTimer(10000))) {
                    ::kill(pid_, SIGKILL);
                    waitFor(QDeadlineTimer::Forever);
                }
            }
        }
        pid_ = -1;
        if (output_ >= 0)
            ::close(output_);
        output_ = -1;
    }

    QString error() const { return error_; }
    pid_t pid() const { return pid_; }
    // Whether the child is still running (an ended one is left for stop() to reap).
    bool running() const
    {
        if (pid_ <= 0)
            return false;
        siginfo_t info{};
        return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

private:
    bool waitFor(QDeadlineTimer deadline)
    {
        for (;;) {
            const pid_t done = waitpid(pid_, nullptr, WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR))
                return true;
            if (deadline.hasExpired())
                return false;
            usleep(10000);
        }
    }
    bool fill(QDeadlineTimer deadline)
    {
        for (;;) {
            char chunk[4096];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, n);
                return true;
            }
            if (n == 0) {
                error_ = QStringLiteral("the program ended");
                return false;
            }
            if (errno != EAGAIN && errno != EINTR) {
                error_ = QStringLiteral("read: ") + QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (deadline.hasExpired()) {
                error_ = QStringLiteral("no answer in time");
                return false;
            }
            pollfd fd{output_, POLLIN, 0};
            poll(&fd, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    QByteArray buffer_;
    QString error_;
};

// Xvfb on a display number it chooses itself, reachable through its local
// socket only. It never resets: an X server otherwise starts afresh each
// time its last client leaves (each run of xdotool, a program killed), and
// drops a client that connects while it does.
class VirtualDisplay {
public:
    // Returns false with error() set; a missing Xvfb is an error, not a
    // reason to skip (the test script installs it). The display is ready
    // once an X client's connection is accepted on it: a server that named
    // its display but then takes no client is reported (on standard error)
    // and a new one started, up to three in all.
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            error_ = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
            return false;
        }
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (!launch(xvfb))
                return false;
            const QDeadlineTimer deadline(kChildTimeoutMs / 3);
            while (!answers() && !deadline.hasExpired())
                usleep(50000);
            if (answers())
                return true;
            error_ = QStringLiteral("Xvfb on %1 takes no client (%2)").arg(display_, state());
            std::fprintf(stderr, "%s\n", qPrintable(error_));
            server_.stop();
        }
        return false;
    }
    QString display() const { return display_; }
    QString error() const { return error_; }

    // Whether the server accepts an X client now: a connection to the socket
    // clients try first (the abstract one), else to the one in the file
    // system, is answered with a successful connection setup.
    bool answers() const
    {
        const QByteArray path = "/tmp/.X11-unix/X" + display_.mid(1).toLatin1();
        for (const bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.constData(), std::size_t(path.size()));
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            bool accepted = false;
            // Little-endian byte order, protocol 11.0, no authorization.
            static const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 &&
                ::write(fd, setup, sizeof setup) == sizeof setup) {
                pollfd reply{fd, POLLIN, 0};
                char status = 0;
                accepted = poll(&reply, 1, 5000) == 1 && ::read(fd, &status, 1) == 1 && status == 1;
            }
            ::close(fd);
            if (accepted)
                return true;
        }
        return false;
    }
    // What the server's state is, for a message when a client could not
    // connect.
    QString state() const
    {
        const QByteArray path = "/tmp/.X11-unix/X" + display_.mid(1).toLatin1();
        const int descriptors = int(QDir(QStringLiteral("/proc/%1/fd").arg(server_.pid())).count()) - 2;
        return QStringLiteral("Xvfb %1 with %5 open descriptors, %2 %3, %4")
            .arg(server_.running() ? QStringLiteral("running") : QStringLiteral("ended"), QString::fromLatin1(path),
                 ::access(path.constData(), F_OK) == 0 ? QStringLiteral("present") : QStringLiteral("missing"),
                 answers() ? QStringLiteral("a client is accepted now") : QStringLiteral("no client accepted now"))
            .arg(descriptors);
    }

private:
    // Starts one server and reads the display number it chose.
    bool launch(const QString &xvfb)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            error_ = QStringLiteral("pipe failed");
            return false;
        }
        const bool started = server_.start(
            xvfb, {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1280x1024x24")},
            {}, fds[1]);
        ::close(fds[1]);
        // The server writes its display number once it accepts clients.
        QByteArray number;
        const QDeadlineTimer deadline(kChildTimeoutMs);
        while (started && !number.endsWith('\n') && !deadline.hasExpired()) {
            pollfd fd{fds[0], POLLIN, 0};
            if (poll(&fd, 1, int(qMin<qint64>(deadline.remainingTime(), 1000))) <= 0)
                continue;
            char c;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number.append(c);
        }
        ::close(fds[0]);
        if (!number.endsWith('\n')) {
            error_ = started ? QStringLiteral("Xvfb did not start") : server_.error();
            return false;
        }
        display_ = u':' + QString::fromLatin1(number.trimmed());
        return true;
    }

    ChildProcess server_;
    QString display_;
    QString error_;
};

// The tests' session manager: what it is told to send and what it received.
class SessionManager {
public:
    // program: the SessionManagerPeer executable; iceAuthority: a file of
    // ICE credentials the manager and its clients share (none, when it does
    // not exist: local clients are let in by host).
    bool start(const QString &program, const QString &iceAuthority)
    {
        if (!peer_.start(program, {}, {QStringLiteral("ICEAUTHORITY=") + iceAuthority}, -1, true)) {
            error_ = peer_.error();
            return false;
        }
        const QString first = peer_.readLine();
        if (!first.startsWith(QStringLiteral("listening "))) {
            error_ = QStringLiteral("the session manager did not start: ") + peer_.error();
            return false;
        }
        networkIds_ = first.mid(10);
        return true;
    }
    // The value for SESSION_MANAGER.
    QString networkIds() const { return networkIds_; }
    QString error() const { return error_; }

    bool send(const char *command) { return peer_.writeLine(command); }
    // Every message received since the last call.
    QStringList received()
    {
        seen_ << peer_.readAvailableLines();
        return std::exchange(seen_, {});
    }
    // True once a line that starts with prefix has come (kept for received()).
    bool hasReceived(const QString &prefix)
    {
        seen_ << peer_.readAvailableLines();
        return std::any_of(seen_.cbegin(), seen_.cend(), [&](const QString &l) { return l.startsWith(prefix); });
    }

private:
    ChildProcess peer_;
    QString networkIds_;
    QString error_;
    QStringList seen_;
};

}  // namespace halvorn
