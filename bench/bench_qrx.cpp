// qrx on degenerate inputs, whole processes: check of a file of millions of
// empty entries (a report many times the file's size), check --strict of
// entries that all share one English text and each warn of everything, and
// import of a CSV file of millions of "N,," rows, of a CP1252 PO file and of
// an XLIFF file of millions of empty trans-units. Each run is one process;
// its time is the wall time, and its peak resident memory comes from the
// system (wait4).

#include "TranslationDocument.h"
#include "misc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    double peakBytes = 0;
};

// Runs qrx with the arguments, its standard output thrown away.
Run RunQrx(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    std::string program = QRX_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::setenv("LC_ALL", "C", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
    return run;
}

std::string TempPath(const std::string &name)
{
    return (std::filesystem::temp_directory_path() / ("halvorn-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Runs qrx with the arguments once an iteration, on the input file, and
// reports each run's wall time and its peak memory against the input's size.
void TimeQrx(benchmark::State &state, const std::vector<std::string> &args, const std::string &input,
             int expectedStatus)
{
    const double inputBytes = static_cast<double>(std::filesystem::file_size(input));
    for (auto _ : state) {
        const Run run = RunQrx(args);
        if (run.status != expectedStatus) {
            state.SkipWithError(("qrx " + args.front() + " ended with status " + std::to_string(run.status) +
                                 ", not " + std::to_string(expectedStatus))
                                    .c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_rss_MB"] = run.peakBytes / 1e6;
        state.counters["input_MB"] = inputBytes / 1e6;
        state.counters["peak_per_input"] = run.peakBytes / inputBytes;
    }
}

// qrx check of a file of N million entries, every one empty: each gives two
// notes, so the report is about 80 times the file.
void BM_CheckEmptyEntries(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0)) * 1000000;
    const std::string path = TempPath("empty-" + std::to_string(count) + ".qrx");
    {
        std::string bytes;
        halvorn::WriteInt32(bytes, 1);
        bytes += std::string(2, '\0');
        halvorn::WriteInt32(bytes, static_cast<std::int32_t>(count));
        bytes += std::string(2 * count, '\0');
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    TimeQrx(state, {"check", path}, path, 0);
    std::remove(path.c_str());
}
BENCHMARK(BM_CheckEmptyEntries)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of a CSV file of about 12, 50 or 200 MB of rows "N,,": an
// entry with an empty English text and translation per row.
void BM_ImportCsvEmptyRows(benchmark::State &state)
{
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const std::string path = TempPath("rows-" + std::to_string(megabytes) + ".csv");
    const std::string out = TempPath("rows-" + std::to_string(megabytes) + ".qrx");
    {
        std::string text = "Entry,English,Translation\r\n";
        for (std::size_t n = 1; text.size() < (megabytes << 20); ++n)
            text += std::to_string(n) + ",,\r\n";
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    TimeQrx(state, {"import", path, "-o", out}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportCsvEmptyRows)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx check --strict of N hundred thousand entries with one English text,
// each translated otherwise and with every warning but the spaces': a
// placeholder the English text lacks, other end punctuation, another number
// of line breaks, and more than three times as long.
void BM_CheckStrictOneEnglish(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0)) * 100000;
    const std::string path = TempPath("strict-" + std::to_string(count) + ".qrx");
    {
        halvorn::TEntryList entries(count);
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = {"Add {0}.", "{1}\n{0} hinzu " + std::to_string(i) + "!"};
        const std::string bytes = halvorn::SerializeTranslationFile("", "", entries);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    TimeQrx(state, {"check", "--strict", "--code-page", "CP1252", path}, path, 1);
    std::remove(path.c_str());
}
BENCHMARK(BM_CheckStrictOneEnglish)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of a PO file of about 12, 50 or 200 MB in CP1252, converted
// to UTF-8 with iconv as it is read.
void BM_ImportPoCp1252(benchmark::State &state)
{
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const std::string path = TempPath("cp1252-" + std::to_string(megabytes) + ".po");
    const std::string out = TempPath("cp1252-" + std::to_string(megabytes) + ".qrx");
    {
        std::string text = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=CP1252\\n\"\n";
        for (std::size_t n = 1; text.size() < (megabytes << 20); ++n)
            text += "\nmsgid \"Add " + std::to_string(n) + "\"\nmsgstr \"Hinzuf\xFCgen \x80\"\n";
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    TimeQrx(state, {"import", path, "-o", out, "--code-page", "CP1252"}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportPoCp1252)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of an XLIFF file of about 12, 50 or 200 MB of trans-units with
// an empty source and no target: the XML reader's share of the work, and
// that the file is not held twice.
void BM_ImportXliffEmptyUnits(benchmark::State &state)
{
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const std::string path = TempPath("units-" + std::to_string(megabytes) + ".xlf");
    const std::string out = TempPath("units-" + std::to_string(megabytes) + ".qrx");
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\"><file original=\"x\" "
                           "source-language=\"en\" datatype=\"plaintext\"><body>\n";
        for (std::size_t n = 1; text.size() < (megabytes << 20); ++n)
            text += "<trans-unit id=\"" + std::to_string(n) + "\"><source/></trans-unit>\n";
        text += "</body></file></xliff>\n";
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    TimeQrx(state, {"import", path, "-o", out}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportXliffEmptyUnits)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
