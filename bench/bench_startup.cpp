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

// Each iteration starts the editor and then the bare window; the time is the
// editor's, the counters give both medians and their ratio.
void BM_StartupSideBySide(benchmark::State &state)
{
    const std::string editor = Beside("startup_editor");
    const std::string bare = Beside("startup_bare");
    std::vector<double> editorTimes, bareTimes, ratios;
    for (auto _ : state) {
        const double e = RunOnce(editor);
        const double b = RunOnce(bare);
        if (e < 0 || b < 0) {
            state.SkipWithError("a start-up program failed (is QT_QPA_PLATFORM or DISPLAY set?)");
            break;
        }
        state.SetIterationTime(e);
        editorTimes.push_back(e);
        bareTimes.push_back(b);
        ratios.push_back(e / b);
    }
    state.counters["editor_ms"] = Median(editorTimes) * 1000;
    state.counters["bare_ms"] = Median(bareTimes) * 1000;
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_StartupSideBySide)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

// Start, open a file of 1 000 000 entries in the generated order, paint and
// quit, whole processes: the editor given the file on its command line,
// against the floor of reading the file, walking its entries and sorting
// keys of their first bytes. Each iteration runs both in turn.
void BM_OpenSideBySide(benchmark::State &state)
{
    const std::string file = halvorn::bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    const std::string editor = Beside("startup_editor");
    const std::string floor = Beside("open_floor");
    std::vector<double> editorTimes, floorTimes, ratios;
    for (auto _ : state) {
        const double e = RunOnce(editor, file);
        const double f = RunOnce(floor, file);
        if (e < 0 || f < 0) {
            state.SkipWithError("a program failed (is QT_QPA_PLATFORM or DISPLAY set?)");
            break;
        }
        state.SetIterationTime(e);
        editorTimes.push_back(e);
        floorTimes.push_back(f);
        ratios.push_back(e / f);
    }
    state.counters["editor_ms"] = Median(editorTimes) * 1000;
    state.counters["floor_ms"] = Median(floorTimes) * 1000;
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_OpenSideBySide)->Arg(1000000)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
