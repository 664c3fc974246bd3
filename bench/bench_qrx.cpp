// qrx on degenerate inputs, whole processes: check of a file of millions of
// empty entries (a report many times the file's size), check --strict of
// entries that all share one English text and each warn of everything,
// import of a CSV file of millions of "N,," rows, of a CP1252 PO file, of an
// XLIFF file of millions of empty trans-units and of a PO file whose one
// translation holds 160,000 characters that CP1252 lacks, and dump of a
// 2 GiB sparse file that starts with a whole document. Each run is one
// process; its time is the wall time, and its peak resident memory comes
// from the system (wait4).
//
// With HUGE_PO=1 in the environment, also a PO file of 2^31 + 5 lines that
// ends in garbage: 2 GB of input written to the temporary folder, and
// minutes on the machine.
//
// Also inputs that qrx must refuse or bound: sparse PO and CSV files of
// gigabytes refused at their second line, XLIFF nested far too deep, XLIFF
// with one huge text, and check --strict of millions of distinct English
// texts; sparse PO, CSV and XLIFF files of a gigabyte refused at their
// first 0 byte, a PO file of one unclosed string of 200 MB, and a PO
// header of millions of empty strings.

#include "CodePage.h"
#include "Generator.h"
#include "TranslationDocument.h"
#include "misc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

namespace {

struct Run {
    int status = -1;
    double seconds = 0;
    double peakBytes = 0;
    double cpuSeconds = 0;  // user and system time of the process
    std::string errors;  // the standard error, when asked for
};

// Writes bytes to the file at path, replacing what it held.
void WriteFile(const std::string &path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempPath(const std::string &name)
{
    return (std::filesystem::temp_directory_path() / ("halvorn-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// What a run reads and what is kept of it.
struct Io {
    // Writes the standard input into the pipe fd; without it, qrx reads
    // /dev/null.
    std::function<void(int fd)> feed;
    // Whether to keep the standard error in Run::errors; else it is thrown
    // away, as the standard output always is.
    bool keepErrors = false;
};

// Runs qrx with the arguments. The time includes feeding the input.
Run RunQrx(const std::vector<std::string> &args, const Io &io = {})
{
    std::vector<char *> argv;
    std::string program = QRX_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Run run;
    int pipeFds[2] = {-1, -1};
    if (io.feed && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    const std::string errorsPath = TempPath("stderr");
    // The child's peak counts the pages it shares with this process at the
    // fork, until it runs qrx: what the inputs' making left in the heap is
    // given back first, or it would be counted as qrx's.
    ::malloc_trim(0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(io.feed ? pipeFds[0] : null, 0);
        ::dup2(null, 1);
        ::dup2(io.keepErrors ? ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : null, 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::setenv("LC_ALL", "C", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (io.feed) {
        ::close(pipeFds[0]);
        if (pid > 0) {
            // qrx may stop reading early: a write then fails instead of
            // ending this process.
            const auto previous = ::signal(SIGPIPE, SIG_IGN);
            io.feed(pipeFds[1]);
            ::signal(SIGPIPE, previous);
        }
        ::close(pipeFds[1]);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (io.keepErrors) {
        std::ifstream in(errorsPath, std::ios::binary);
        run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(errorsPath.c_str());
    }
    return run;
}

// Writes the bytes to fd; false when the reader has gone.
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Runs qrx with the arguments once an iteration and reports each run's wall
// time and its peak memory against the input's size. A run that ends with
// another status, or that verdict finds wrong (its answer, if not empty,
// says why), stops the benchmark with that error.
void TimeQrx(benchmark::State &state, const std::vector<std::string> &args, double inputBytes, int expectedStatus,
             const Io &io = {}, const std::function<std::string(const Run &)> &verdict = {})
{
    for (auto _ : state) {
        const Run run = RunQrx(args, io);
        std::string wrong;
        if (run.status != expectedStatus)
            wrong = "qrx " + args.front() + " ended with status " + std::to_string(run.status) + ", not " +
                    std::to_string(expectedStatus);
        else if (verdict)
            wrong = verdict(run);
        if (!wrong.empty()) {
            state.SkipWithError(wrong.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_rss_MB"] = run.peakBytes / 1e6;
        state.counters["input_MB"] = inputBytes / 1e6;
        state.counters["peak_per_input"] = run.peakBytes / inputBytes;
    }
}

void TimeQrx(benchmark::State &state, const std::vector<std::string> &args, const std::string &input,
             int expectedStatus)
{
    TimeQrx(state, args, static_cast<double>(std::filesystem::file_size(input)), expectedStatus);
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
        WriteFile(path, bytes);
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
        WriteFile(path, text);
    }
    TimeQrx(state, {"import", path, "-o", out}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportCsvEmptyRows)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import onto a base of N hundred thousand entries "=Total N" from a
// CSV file in which a spreadsheet made every English text "#NAME?": all the
// base's texts have one key, and the rows are numbered beyond the base, so
// that each row is matched by going on through that one key's entries.
// Every row is reported as changed on its way; nothing is written.
void BM_ImportAgainstBaseOneKey(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0)) * 100000;
    const std::string base = TempPath("formulas-" + std::to_string(count) + ".qrx");
    const std::string csv = TempPath("formulas-" + std::to_string(count) + ".csv");
    const std::string out = TempPath("formulas-" + std::to_string(count) + "-out.qrx");
    {
        halvorn::TEntryList entries(count);
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = {"=Total " + std::to_string(i), "=Summe " + std::to_string(i)};
        const std::string bytes = halvorn::SerializeTranslationFile("", "", entries);
        WriteFile(base, bytes);
        std::string text = "Entry,English,Translation\r\n";
        for (std::size_t i = 0; i < count; ++i)
            text += std::to_string(count + i + 1) + ",#NAME?,#NAME?\r\n";
        WriteFile(csv, text);
    }
    TimeQrx(state, {"import", csv, "--base", base, "-o", out, "--code-page", "CP1252"}, csv, 1);
    std::remove(base.c_str());
    std::remove(csv.c_str());
}
BENCHMARK(BM_ImportAgainstBaseOneKey)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx check --strict of N hundred thousand entries with one English text,
// each translated otherwise and with four more warnings: a placeholder the
// English text lacks, other end punctuation, another number of line breaks,
// and a number the English text lacks.
void BM_CheckStrictOneEnglish(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0)) * 100000;
    const std::string path = TempPath("strict-" + std::to_string(count) + ".qrx");
    {
        halvorn::TEntryList entries(count);
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = {"Add {0}.", "{1}\n{0} hinzu " + std::to_string(i) + "!"};
        const std::string bytes = halvorn::SerializeTranslationFile("", "", entries);
        WriteFile(path, bytes);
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
        WriteFile(path, text);
    }
    TimeQrx(state, {"import", path, "-o", out, "--code-page", "CP1252"}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportPoCp1252)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx export of the generated file of 1,000,000 entries to PO (format 0)
// or XLIFF (1), then qrx import of what it wrote: each one's CPU time, and
// the import's against the export's, which is what a round trip costs
// beyond the writing. The import must give back the same file.
void BM_ExportThenImport(benchmark::State &state)
{
    const bool xliff = state.range(0) == 1;
    const std::string source = halvorn::bench::TemporaryFile(1000000);
    const std::string exported = TempPath(xliff ? "round.xlf" : "round.po");
    const std::string back = TempPath("round-back.qrx");
    const Io quiet{};
    for (auto _ : state) {
        const Run out = RunQrx({"export", source, "--code-page", "CP1252", "-o", exported});
        const Run in = RunQrx({"import", exported, "--code-page", "CP1252", "-o", back}, quiet);
        if (out.status != 0 || in.status != 0) {
            state.SkipWithError("qrx export or import failed");
            break;
        }
        std::ifstream a(source, std::ios::binary), b(back, std::ios::binary);
        if (!std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                        std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>())) {
            state.SkipWithError("the import did not give back the exported file");
            break;
        }
        state.SetIterationTime(out.seconds + in.seconds);
        state.counters["export_cpu_s"] = out.cpuSeconds;
        state.counters["import_cpu_s"] = in.cpuSeconds;
        state.counters["import_per_export"] = in.cpuSeconds / out.cpuSeconds;
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(exported)) / 1e6;
        state.counters["import_peak_MB"] = in.peakBytes / 1e6;
    }
    std::remove(exported.c_str());
    std::remove(back.c_str());
}
BENCHMARK(BM_ExportThenImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
        WriteFile(path, text);
    }
    TimeQrx(state, {"import", path, "-o", out}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportXliffEmptyUnits)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of a PO file whose one translation holds 160,000 distinct
// characters that CP1252 lacks: the code points from U+0100 up, surrogates
// and CP1252's own left out (characters of two, three and four bytes in
// UTF-8). It refuses the file, listing each character once.
void BM_ImportPoUnencodable(benchmark::State &state)
{
    constexpr std::size_t kCharacters = 160000;
    const std::string path = TempPath("unencodable.po");
    const std::string out = TempPath("unencodable.qrx");
    {
        const auto cp1252 = halvorn::CodePage::Load("CP1252");
        if (!cp1252) {
            state.SkipWithError("this system has no CP1252");
            return;
        }
        std::string translation;
        std::size_t count = 0;
        for (char32_t c = 0x100; count < kCharacters; ++c) {
            if ((c >= 0xD800 && c <= 0xDFFF) || cp1252->canEncode(c))
                continue;
            halvorn::AppendUtf8(translation, c);
            ++count;
        }
        const std::string text = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                 "msgid \"Add\"\nmsgstr \"" + translation + "\"\n";
        WriteFile(path, text);
    }
    Io io;
    io.keepErrors = true;
    TimeQrx(state, {"import", path, "-o", out, "--code-page", "CP1252"},
            static_cast<double>(std::filesystem::file_size(path)), 1, io, [](const Run &run) {
                std::size_t listed = 0;
                for (auto at = run.errors.find("(U+"); at != std::string::npos; at = run.errors.find("(U+", at + 1))
                    ++listed;
                return listed == kCharacters ? std::string()
                                             : "qrx listed " + std::to_string(listed) + " characters, not " +
                                                   std::to_string(kCharacters);
            });
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportPoUnencodable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx dump of a sparse file of 2 GiB whose first 0.9 MB are a whole
// document of 30,000 entries: the rest is never read. The file takes no
// room on the disk.
void BM_DumpSparse2GiB(benchmark::State &state)
{
    constexpr std::size_t kEntries = 30000;
    constexpr off_t kSize = off_t(2) << 30;
    const std::string path = TempPath("sparse.qrx");
    {
        const std::string bytes = halvorn::bench::MakeFileBytes(kEntries);
        WriteFile(path, bytes);
    }
    if (::truncate(path.c_str(), kSize) != 0) {
        state.SkipWithError("the file could not be made 2 GiB long");
        std::remove(path.c_str());
        return;
    }
    TimeQrx(state, {"dump", path}, static_cast<double>(kSize), 0);
    std::remove(path.c_str());
}
BENCHMARK(BM_DumpSparse2GiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// qrx import of a PO file of 2^31 + 5 lines: a header entry, 2^31 blank
// lines, and "garbage" on the last, which must be refused with its line
// number. The file (2 GB of line feeds) is written to the temporary folder
// first, as qrx reads only regular files; it is read a piece at a time.
void BM_ImportPoPast2To31Lines(benchmark::State &state)
{
    constexpr std::int64_t kLines = (std::int64_t(1) << 31) + 5;
    const std::string head = "msgid \"\"\nmsgstr \"\"\n";
    const std::string tail = "garbage";
    const std::int64_t blank = kLines - 3;
    const std::string path = TempPath("lines.po");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string newlines(1 << 20, '\n');
        bool ok = fd >= 0 && WriteAll(fd, head);
        for (std::int64_t left = blank; ok && left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(newlines.size())));
            ok = WriteAll(fd, std::string_view(newlines.data(), n));
            left -= static_cast<std::int64_t>(n);
        }
        ok = ok && WriteAll(fd, tail);
        if (fd >= 0)
            ::close(fd);
        if (!ok) {
            state.SkipWithError("could not write the input file");
            std::remove(path.c_str());
            return;
        }
    }
    Io io;
    io.keepErrors = true;
    const std::string out = TempPath("lines.qrx");
    const std::string expected = path + ":" + std::to_string(kLines) + ": unknown keyword garbage";
    TimeQrx(state, {"import", path, "--from", "po", "-o", out}, static_cast<double>(std::filesystem::file_size(path)),
            2, io, [&](const Run &run) {
                return run.errors.find(expected) != std::string::npos
                           ? std::string()
                           : "qrx did not say \"" + expected + "\" but: " + run.errors.substr(0, 200);
            });
    std::remove(path.c_str());
    std::remove(out.c_str());
}

// qrx import of a sparse PO file of 1, 4 or 16 GiB whose second line is
// refused: the reading stops there, so time and memory don't depend on the
// size.
void BM_ImportPoRefusedEarly(benchmark::State &state)
{
    const auto size = static_cast<std::uint64_t>(state.range(0)) << 30;
    const std::string path = TempPath("refused.po");
    const std::string out = TempPath("refused.qrx");
    {
        WriteFile(path, "msgid \"a\"\ngarbage\n");
        std::filesystem::resize_file(path, size);
    }
    Io io;
    io.keepErrors = true;
    TimeQrx(state, {"import", path, "-o", out}, static_cast<double>(size), 2, io, [&](const Run &run) {
        return run.errors.find(":2: unknown keyword garbage") != std::string::npos ? std::string()
                                                                                   : "not refused at line 2: " + run.errors;
    });
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportPoRefusedEarly)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of a sparse CSV file of 128, 512 or 2048 MB: two rows, then
// 0 bytes to the end. The reading stops at the first 0 byte, on line 3,
// so time and memory don't depend on the size.
void BM_ImportCsvRefusedEarly(benchmark::State &state)
{
    const auto size = static_cast<std::uint64_t>(state.range(0)) << 20;
    const std::string path = TempPath("refused.csv");
    const std::string out = TempPath("refused.qrx");
    {
        WriteFile(path, "Entry,English,Translation\r\nx,a,b\r\n");
        std::filesystem::resize_file(path, size);
    }
    Io io;
    io.keepErrors = true;
    TimeQrx(state, {"import", path, "-o", out}, static_cast<double>(size), 2, io, [&](const Run &run) {
        return run.errors.find(":3: a 0 byte outside a quoted field") != std::string::npos
                   ? std::string()
                   : "not refused at line 3: " + run.errors;
    });
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportCsvRefusedEarly)->Arg(128)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of an XLIFF file whose source opens <g> 25 000, 100 000 or
// 400 000 times: refused once the nesting passes its limit, before the XML
// reader sees the file.
void BM_ImportXliffDeep(benchmark::State &state)
{
    const auto depth = static_cast<std::size_t>(state.range(0));
    const std::string path = TempPath("deep.xlf");
    const std::string out = TempPath("deep.qrx");
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\"><file><body>"
                           "<trans-unit id=\"1\"><source>";
        for (std::size_t i = 0; i < depth; ++i)
            text += "<g>";
        text += "</source></trans-unit></body></file></xliff>\n";
        WriteFile(path, text);
    }
    TimeQrx(state, {"import", path, "-o", out}, path, 2);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportXliffDeep)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of an XLIFF file with one unit whose target holds 25, 100 or
// 400 MB of text.
void BM_ImportXliffHugeText(benchmark::State &state)
{
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const std::string path = TempPath("huge.xlf");
    const std::string out = TempPath("huge.qrx");
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\"><file><body>"
                           "<trans-unit id=\"1\"><source>Add</source><target>";
        text.append(megabytes * 1000000, 'x');
        text += "</target></trans-unit></body></file></xliff>\n";
        WriteFile(path, text);
    }
    TimeQrx(state, {"import", path, "-o", out}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportXliffHugeText)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx check --strict of 1.25, 5 or 20 million entries, each with an English
// text of its own and a translation: every text is remembered once.
void BM_CheckStrictDistinct(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0)) * 250000;
    const std::string path = TempPath("distinct-" + std::to_string(count) + ".qrx");
    {
        halvorn::TEntryList entries(count);
        for (std::size_t i = 0; i < count; ++i)
            entries[i] = {"Text " + std::to_string(i), "Texte " + std::to_string(i)};
        const std::string bytes = halvorn::SerializeTranslationFile("", "", entries);
        WriteFile(path, bytes);
    }
    TimeQrx(state, {"check", "--strict", "--code-page", "CP1252", path}, path, 0);
    std::remove(path.c_str());
}
BENCHMARK(BM_CheckStrictDistinct)->Arg(5)->Arg(20)->Arg(80)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (const char *huge = std::getenv("HUGE_PO"); huge && std::string(huge) == "1")
        benchmark::RegisterBenchmark("BM_ImportPoPast2To31Lines", BM_ImportPoPast2To31Lines)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// qrx import of a sparse file of 1 GiB in each format, whose bytes after a
// short start are all 0: refused at the first 0 byte, so time and memory
// don't depend on the size. 0 PO, 1 CSV, 2 XLIFF.
void BM_ImportSparseZeros(benchmark::State &state)
{
    struct Format {
        const char *name, *start, *message;
    };
    static constexpr Format kFormats[] = {
        {"po", "", ":1: a 0 byte, which a PO file does not hold"},
        {"csv", "", ":1: a 0 byte outside a quoted field"},
        {"xlf", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", ":2: a 0 byte, which XML does not allow"},
    };
    const Format &format = kFormats[state.range(0)];
    constexpr std::uint64_t kSize = std::uint64_t(1) << 30;
    const std::string path = TempPath(std::string("zeros.") + format.name);
    const std::string out = TempPath("zeros.qrx");
    WriteFile(path, format.start);
    std::filesystem::resize_file(path, kSize);
    Io io;
    io.keepErrors = true;
    TimeQrx(state, {"import", path, "-o", out}, static_cast<double>(kSize), 2, io, [&](const Run &run) {
        return run.errors.find(format.message) != std::string::npos ? std::string() : "not refused so: " + run.errors;
    });
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportSparseZeros)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of a PO file of one line, msgid and a string of 200 MB that is
// never closed: the line is held once while it is read, and refused
// without a copy of its text.
void BM_ImportPoUnclosedString(benchmark::State &state)
{
    const std::string path = TempPath("unclosed.po");
    const std::string out = TempPath("unclosed.qrx");
    {
        std::string text = "msgid \"";
        text.append(200000000, 'a');
        WriteFile(path, text);
    }
    Io io;
    io.keepErrors = true;
    TimeQrx(state, {"import", path, "-o", out}, static_cast<double>(std::filesystem::file_size(path)), 2, io,
            [&](const Run &run) {
                return run.errors.find(":1: the string has no closing quote") != std::string::npos
                           ? std::string()
                           : "not refused so: " + run.errors;
            });
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_ImportPoUnclosedString)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// qrx import of a PO file whose header's msgstr goes on for 1, 4 or 16
// million lines of "" (Empty) or of "a" (Letters, one header field of
// millions of lines) before its language: memory stays within twice the
// file's size (peak_per_input).
void ImportPoHeaderOfStrings(benchmark::State &state, std::string_view line)
{
    const auto lines = static_cast<std::size_t>(state.range(0)) * 1000000;
    const std::string path = TempPath("header.po");
    const std::string out = TempPath("header.qrx");
    {
        std::string text = "msgid \"\"\nmsgstr \"\"\n";
        text.reserve(text.size() + line.size() * lines + 64);
        for (std::size_t i = 0; i < lines; ++i)
            text += line;
        text += "\"\\n\"\n\"Language: de\\n\"\n";
        WriteFile(path, text);
    }
    TimeQrx(state, {"import", path, "-o", out}, path, 0);
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK_CAPTURE(ImportPoHeaderOfStrings, Empty, std::string_view("\"\"\n"))
    ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(ImportPoHeaderOfStrings, Letters, std::string_view("\"a\"\n"))
    ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
