// Suggestions in the window with a translation memory of 1,000,000 units in
// German (those of bench_memory, and the catalogue's texts translated), in a
// temporary data home. Prints its figures; asserts nothing.
//
// - Moving rows with Down from the translation box of a new German
//   translation: each key's own time, the time until the row's suggestions
//   have come, and the longest the window's thread went without handling a
//   timer due every millisecond over the whole walk (its longest block).
// - A keystroke (a letter, then Backspace) in the box with the suggestions
//   shown, against the same with no memory.
// - Start-up to the first paint and Open of a file of 1,000,000 entries as
//   whole processes (startup_editor), with the memory and with an empty data
//   home, in turn; and, when HALVORN_BENCH_BEFORE names another build's
//   startup_editor (one without suggestions), that one too, in the same turns.
//
//   bench_suggestions [UNITS] [ROWS]    1,000,000 units, 300 rows unless given

#include "Generator.h"
#include "MemoryUnits.h"
#include "Suggestions.h"
#include "TestPrompts.h"

#include "EnglishStrings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace halvorn;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double Worst(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

std::string Beside(const char *name)
{
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

bool BuildMemory(const std::string &dataHome, std::size_t total)
{
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome));
    memory::Result<memory::Memory> m = memory::Memory::Open();
    if (!m) {
        std::printf("%s\n", m.reason().c_str());
        return false;
    }
    bench::Random random{0x9E3779B97F4A7C15ULL};
    const std::vector<std::string> english = bench::Vocabulary(random, 20000);
    const std::vector<std::string> german = bench::Vocabulary(random, 20000);
    const auto start = std::chrono::steady_clock::now();
    std::size_t added = 0;
    for (std::size_t file = 0; added < total; ++file) {
        std::vector<memory::NewUnit> units;
        for (std::size_t i = 0; i < 10000 && added + units.size() < total; ++i)
            units.push_back(bench::MakeUnit(random, english, german));
        if (!m->Add("German", "file-" + std::to_string(file) + ".qrx", units)) {
            std::printf("adding failed\n");
            return false;
        }
        added += units.size();
    }
    // The rows of a new translation have their texts in it, as after a
    // translation of an earlier version was saved.
    std::vector<memory::NewUnit> catalogue;
    for (std::string_view e : EnglishStringTable)
        if (!e.empty())
            catalogue.push_back({std::string(e), "Ü " + std::string(e)});
    if (!m->Add("German", "/home/anna/earlier.qrx", catalogue))
        return false;
    std::printf("== A memory of %zu units in German built in %.1f s\n", added + catalogue.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return true;
}

struct Walk {
    std::vector<double> keyMs, arrivalMs;
    double longestBlockMs = 0;
    std::size_t withSuggestion = 0;
};

// Down through rows rows of a new German translation, each until its
// suggestions came.
Walk WalkRows(int rows)
{
    Walk walk;
    WindowFixture f;
    auto *suggestions = f.window.findChild<Suggestions *>();
    f.window.mnuFileNew->trigger();
    f.window.ebxLanguage->setText("German");
    f.window.RefreshGrid();
    // The first row's look-up opens the memory.
    if (!QTest::qWaitFor([&] { return !suggestions->current().empty(); }, 30000))
        std::printf("  (row 1 had no suggestion)\n");

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 gap = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gap = std::max(gap, now - last);
        last = now;
    });
    bool arrived = false;
    qint64 arrivedAt = 0;
    QObject::connect(suggestions, &Suggestions::arrived, [&] {
        arrived = true;
        arrivedAt = clock.nsecsElapsed();
    });
    clock.start();
    beat.start(1);
    for (int r = 0; r < rows; ++r) {
        arrived = false;
        const qint64 before = clock.nsecsElapsed();
        QTest::keyClick(f.window.ebxTranslated, Qt::Key_Down);
        walk.keyMs.push_back(double(clock.nsecsElapsed() - before) / 1e6);
        // An event loop that only waits: QTest::qWaitFor would sleep in
        // between, which the beat would count as the thread blocked.
        if (!arrived) {
            QEventLoop wait;
            QObject::connect(suggestions, &Suggestions::arrived, &wait, &QEventLoop::quit);
            QTimer::singleShot(10000, &wait, &QEventLoop::quit);
            wait.exec();
        }
        if (!arrived)
            break;
        walk.arrivalMs.push_back(double(arrivedAt - before) / 1e6);
        walk.withSuggestion += suggestions->current().empty() ? 0 : 1;
    }
    beat.stop();
    walk.longestBlockMs = double(gap) / 1e6;
    return walk;
}

// A letter and Backspace in the box of row 2, each until handled.
std::vector<double> Keystrokes(int count)
{
    WindowFixture f;
    auto *suggestions = f.window.findChild<Suggestions *>();
    f.window.mnuFileNew->trigger();
    f.window.ebxLanguage->setText("German");
    f.window.RefreshGrid();
    QTest::keyClick(f.window.ebxTranslated, Qt::Key_Down);
    // With no memory, row 2 has none to wait for.
    (void)QTest::qWaitFor([&] { return !suggestions->current().empty(); }, 2000);
    QTest::qWait(50);
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        QTest::keyClick(f.window.ebxTranslated, Qt::Key_A);
        QTest::keyClick(f.window.ebxTranslated, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6 / 2);
    }
    return ms;
}

// Wall milliseconds of one run of program (with file, when given) with
// XDG_DATA_HOME set to dataHome; negative when it failed.
double RunOnce(const std::string &program, const std::string &dataHome, std::string file = {})
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_DATA_HOME=" + dataHome);
    // No journals of the user's editors are offered to it.
    env.push_back("XDG_STATE_HOME=" + dataHome + "/state");
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char *argv[] = {arg0.data(), file.empty() ? nullptr : file.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    // The offscreen platform's remarks are not the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Processes(const char *what, const std::string &file, int runs, const std::string &withMemory,
               const std::string &empty)
{
    const std::string editor = Beside("startup_editor");
    const std::string before = qEnvironmentVariable("HALVORN_BENCH_BEFORE").toStdString();
    std::vector<double> mem, none, old;
    for (int i = 0; i < runs; ++i) {
        mem.push_back(RunOnce(editor, withMemory, file));
        none.push_back(RunOnce(editor, empty, file));
        if (!before.empty())
            old.push_back(RunOnce(before, withMemory, file));
    }
    std::printf("  %-36s with the memory %7.1f ms, with none %7.1f ms", what, Median(mem), Median(none));
    if (!old.empty())
        std::printf(", the build before %7.1f ms", Median(old));
    std::printf(" (medians of %d)\n", runs);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::size_t units = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 300;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char pattern[] = "/tmp/bench-suggestions-XXXXXX";
    const char *dir = ::mkdtemp(pattern);
    if (!dir)
        return 1;
    const std::string withMemory = std::string(dir) + "/with";
    const std::string empty = std::string(dir) + "/empty";
    std::filesystem::create_directories(empty);
    if (!BuildMemory(withMemory, units))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    {
        for (const std::string &home : {withMemory, empty}) {
            qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home));
            const Walk walk = WalkRows(rows);
            std::printf("== Down through %zu rows of a new German translation, %s (%zu with a suggestion)\n",
                        walk.arrivalMs.size(), home == empty ? "no memory" : "with the memory", walk.withSuggestion);
            std::printf("  the key: median %.2f ms, worst %.2f ms\n", Median(walk.keyMs), Worst(walk.keyMs));
            std::printf("  until the suggestions came: median %.2f ms, worst %.2f ms\n", Median(walk.arrivalMs),
                        Worst(walk.arrivalMs));
            std::printf("  the window's thread's longest block over the walk: %.2f ms\n", walk.longestBlockMs);
        }
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(withMemory));
        const std::vector<double> with = Keystrokes(200);
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(empty));
        const std::vector<double> without = Keystrokes(200);
        std::printf("== A keystroke in the box: with the memory's suggestions median %.3f ms (worst %.2f), "
                    "with no memory %.3f ms (worst %.2f)\n",
                    Median(with), Worst(with), Median(without), Worst(without));
        std::filesystem::remove_all(empty);
        std::filesystem::create_directories(empty);
    }
    std::printf("== Whole processes, the memory's data home against an empty one\n");
    Processes("start-up to the first paint", {}, 21, withMemory, empty);
    const std::string file = bench::TemporaryFile(1000000);
    Processes("Open of 1,000,000 entries", file, 11, withMemory, empty);
    std::filesystem::remove(file);
    std::filesystem::remove_all(dir);
    return 0;
}
