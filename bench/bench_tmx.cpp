// TMX read and written, at 10,000, 100,000 and 1,000,000 units.
//
// Reading: a file that the TMX writer made, in the temporary folder, read
// through the storage's input file a unit at a time as the translation
// memory takes it in. Each read is a process of its own (forked), so that
// its peak resident memory (from wait4) is that reading's; "floor" is the
// same process reading a file of no units. Also one unit whose English text is
// 64 MB, which the XML reader is given in cuts.
//
// Writing: the pairs handed to the writer, its pieces counted and dropped.

#include "Input.h"
#include "TmxFormat.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string TempPath(const std::string &name)
{
    return (std::filesystem::temp_directory_path() / ("halvorn-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The i-th pair: texts of about 60 and 70 bytes, a placeholder, markup
// characters and a letter beyond ASCII in some.
std::pair<std::string, std::string> Pair(std::size_t i)
{
    const std::string n = std::to_string(i);
    switch (i % 4) {
    case 0: return {"Remove \"{0}\" from collection " + n + "?", "\"{0}\" aus Sammlung " + n + " entfernen?"};
    case 1: return {"Sync " + n + " items & photos <now>", "Jetzt " + n + " Elemente & Fotos synchronisieren"};
    case 2: return {"Line " + n + "\nsecond line\twith a tab", "Zeile " + n + "\nzweite Zeile\tmit Tab"};
    default: return {"Settings of account " + n, "Einstellungen f\xC3\xBCr Konto " + n};
    }
}

// Files made once per process, removed at its end.
class Files {
public:
    ~Files()
    {
        for (const auto &[units, path] : made_)
            std::filesystem::remove(path);
    }
    // A file of the units pairs, or with units 0 of one pair whose English
    // text is huge; -1 for a file of no units.
    const std::string &get(long units)
    {
        auto found = made_.find(units);
        if (found != made_.end())
            return found->second;
        const std::string path = TempPath("units-" + std::to_string(units) + ".tmx");
        std::ofstream out(path, std::ios::binary);
        {
            qrx::TmxWriter writer("de", [&out](std::string_view piece) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
            if (units == 0) {
                std::string huge;
                for (std::size_t i = 0; huge.size() < (std::size_t(64) << 20); ++i)
                    huge += Pair(i).first + ' ';
                writer.add(huge, "riesig");
            }
            for (long i = 0; i < units; ++i) {
                const auto [english, translated] = Pair(static_cast<std::size_t>(i));
                writer.add(english, translated);
            }
            writer.finish();
        }
        return made_.emplace(units, path).first->second;
    }

private:
    std::map<long, std::string> made_;
};

Files files;

class FileText : public qrx::InputText {
public:
    explicit FileText(const std::string &path) { file_.open(path); }
    std::string_view next() override { return file_.next(); }
    bool rewind() override { return file_.rewind(); }

private:
    halvorn::storage::InputFile file_;
};

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakBytes = 0;
};

// Reads the file in a process of its own, which gives its units to a sink
// that counts them; ok when it read them all without an error.
Run ReadInProcess(const std::string &path, long expected)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        FileText in(path);
        long units = 0;
        std::size_t bytes = 0;
        const auto error = qrx::ScanTmx(in, [&](qrx::TmxUnit &&u) {
            ++units;
            bytes += u.English.size() + u.Translated.size();
            return true;
        });
        ::_exit(!error && units == expected && (units == 0 || bytes > 0) ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
    return run;
}

void Read(benchmark::State &state, long units, long expected)
{
    const std::string &path = files.get(units);
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    Run run;
    for (auto _ : state) {
        run = ReadInProcess(path, expected);
        if (!run.ok) {
            state.SkipWithError("the file did not read as written");
            return;
        }
        state.SetIterationTime(run.seconds);
    }
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_MB"] = run.peakBytes / 1e6;
    state.counters["MB_per_s"] = size / 1e6 / run.seconds;
}

void ReadUnits(benchmark::State &state)
{
    Read(state, state.range(0), state.range(0));
}

void ReadOneHugeText(benchmark::State &state)
{
    Read(state, 0, 1);
}

void ReadFloor(benchmark::State &state)
{
    Read(state, -1, 0);
}

void WriteUnits(benchmark::State &state)
{
    const long units = state.range(0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        qrx::TmxWriter writer("de", [&bytes](std::string_view piece) { bytes += piece.size(); });
        for (long i = 0; i < units; ++i) {
            const auto [english, translated] = Pair(static_cast<std::size_t>(i));
            writer.add(english, translated);
        }
        writer.finish();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
}

}  // namespace

BENCHMARK(ReadFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadUnits)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOneHugeText)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WriteUnits)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
