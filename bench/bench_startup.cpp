// Start-up to the window shown, whole process: the editor against a bare Qt
// window with a menu bar, started in turn so that both see the same machine.
// The programs are looked for beside this one.

#include "Generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

std::string Beside(const char *name)
{
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

// Wall seconds from start to exit; negative when the program failed.
double RunOnce(const std::string &program, std::string file = {})
{
    std::string arg0 = program;
    char *argv[] = {arg0.data(), file.empty() ? nullptr : file.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration runs the editor's program and then the yardstick, both
// given file (when not empty); the time is the editor's, the counters give
// both medians and their ratio.
void SideBySide(benchmark::State &state, const std::string &editor, const std::string &yardstick,
                const std::string &yardstickName, const std::string &file = {})
{
    std::vector<double> editorTimes, yardstickTimes, ratios;
    for (auto _ : state) {
        const double e = RunOnce(editor, file);
        const double y = RunOnce(yardstick, file);
        if (e < 0 || y < 0) {
            state.SkipWithError("a program failed (is QT_QPA_PLATFORM or DISPLAY set?)");
            break;
        }
        state.SetIterationTime(e);
        editorTimes.push_back(e);
        yardstickTimes.push_back(y);
        ratios.push_back(e / y);
    }
    state.counters["editor_ms"] = Median(editorTimes) * 1000;
    state.counters[yardstickName + "_ms"] = Median(yardstickTimes) * 1000;
    state.counters["ratio"] = Median(ratios);
}

// Start-up to the first paint: the editor against a bare window.
void BM_StartupSideBySide(benchmark::State &state)
{
    SideBySide(state, Beside("startup_editor"), Beside("startup_bare"), "bare");
}
BENCHMARK(BM_StartupSideBySide)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// Start, open a file of 1 000 000 entries in the generated order, paint and
// quit, whole processes: the editor given the file on its command line,
// against the floor of reading the file, walking its entries and sorting
// keys of their first bytes.
void BM_OpenSideBySide(benchmark::State &state)
{
    const std::string file = halvorn::bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    SideBySide(state, Beside("startup_editor"), Beside("open_floor"), "floor", file);
}
BENCHMARK(BM_OpenSideBySide)->Arg(1000000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
