// Spelling: one check of a translation box's text; qrx check --spelling
// against "hunspell -l" on the same words, in CPU time, whole processes;
// and Next Misspelling over a large document in the real window, with the
// longest time the window's thread went without handling its events.
//
// The texts are words of the system's en_US dictionary, each tenth entry
// with one of them misspelled.

#include "CodePage.h"
#include "Dictionaries.h"
#include "Spelling.h"
#include "TestPrompts.h"
#include "TranslationDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace halvorn;

namespace {

const DictionaryInfo &EnUs()
{
    static const std::vector<DictionaryInfo> all = InstalledDictionaries();
    static const DictionaryInfo *d = DictionaryForLanguage(all, "en_US");
    if (!d) {
        std::fprintf(stderr, "bench_spelling: the en_US dictionary (hunspell-en-us) is needed\n");
        std::exit(1);
    }
    return *d;
}

// Lower-case words of 3 to 10 letters from the dictionary's word list.
const std::vector<std::string> &Words()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        std::ifstream in(EnUs().wordsPath);
        std::string line;
        std::getline(in, line);  // the count
        while (std::getline(in, line)) {
            const std::string word = line.substr(0, line.find('/'));
            if (word.size() >= 3 && word.size() <= 10 &&
                std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                w.push_back(word);
        }
        return w;
    }();
    return words;
}

// A misspelled word: two letters swapped and the last doubled, which no
// dictionary knows.
std::string Misspelled(std::mt19937 &random)
{
    const std::vector<std::string> &words = Words();
    std::string bad = words[random() % words.size()];
    std::swap(bad[0], bad[1]);
    bad += bad.back();
    return bad;
}

// A text of about `length` bytes of words, the first one misspelled when
// `misspelled` is given.
std::string Text(std::mt19937 &random, std::size_t length, const std::string &misspelled = {})
{
    const std::vector<std::string> &words = Words();
    std::string text;
    while (text.size() < length) {
        if (!text.empty())
            text += ' ';
        text += words[random() % words.size()];
    }
    if (!misspelled.empty())
        text.replace(0, text.find(' '), misspelled);
    return text;
}

// Entries of texts of about `length` bytes; one in misspelledEvery has a
// misspelled word, drawn from `distinct` such words (0: each its own).
TEntryList Entries(std::size_t count, std::size_t length, std::size_t misspelledEvery, std::size_t distinct = 0)
{
    std::mt19937 random(7);
    std::vector<std::string> pool;
    for (std::size_t i = 0; i < distinct; ++i)
        pool.push_back(Misspelled(random));
    TEntryList entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string bad;
        if (misspelledEvery && i % misspelledEvery == misspelledEvery / 2)
            bad = pool.empty() ? Misspelled(random) : pool[random() % pool.size()];
        entries.push_back({"Text " + std::to_string(i), Text(random, length, bad)});
    }
    return entries;
}

// One check of a box text of 200 characters, as the window makes it at each
// keystroke: the words of 1000 different texts, each tenth with an unknown
// word; the first pass over them asks the dictionary, later ones find most
// words already judged.
void BM_BoxCheck(benchmark::State &state)
{
    std::string error;
    const auto speller = Speller::Load(EnUs(), CodePage::System(), &error);
    const TEntryList texts = Entries(1000, 200, 10);
    const EnglishWords english = speller->englishWords("Text");
    std::size_t i = 0;
    std::size_t unknown = 0;
    for (auto _ : state) {
        unknown += speller->unknownWords(english, texts[i].Translated).size();
        i = (i + 1) % texts.size();
    }
    benchmark::DoNotOptimize(unknown);
}
BENCHMARK(BM_BoxCheck)->Iterations(1000)->Unit(benchmark::kMicrosecond)->Name("BM_BoxCheck/first_pass");
BENCHMARK(BM_BoxCheck)->Iterations(100000)->Unit(benchmark::kMicrosecond)->Name("BM_BoxCheck/steady");

// The CPU time (user and system) of a whole process.
double CpuSeconds(std::vector<std::string> args, const std::string &input)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY), 0);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(::open("/dev/null", O_WRONLY), 2);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// qrx check --spelling of a file of 1,000,000 entries against hunspell -l
// of the same translations, one a line; and qrx check alone, for what the
// spelling adds to it. One entry in 1000 has a misspelled word, of 200
// different ones: each costs Hunspell's suggestions once (tens of
// milliseconds each), which hunspell -l does not look for.
void BM_QrxSpellingAgainstHunspell(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const TEntryList entries = Entries(count, 40, 1000, 200);
    const std::string base = (std::filesystem::temp_directory_path() / ("halvorn-bench-spelling-" + std::to_string(::getpid()))).string();
    const std::string file = base + ".qrx";
    const std::string texts = base + ".txt";
    {
        std::ofstream(file, std::ios::binary) << SerializeTranslationFile("English", "", entries);
        std::ofstream out(texts, std::ios::binary);
        for (const TTranslationEntry &e : entries)
            out << std::string_view(e.Translated) << '\n';
    }
    double qrx = 0, plain = 0, hunspell = 0;
    for (auto _ : state) {
        qrx = CpuSeconds({QRX_PROGRAM, "check", "--spelling=en_US", file}, {});
        plain = CpuSeconds({QRX_PROGRAM, "check", file}, {});
        hunspell = CpuSeconds({"hunspell", "-d", "en_US", "-i", "UTF-8", "-l"}, texts);
        if (qrx < 0 || plain < 0 || hunspell < 0) {
            state.SkipWithError("a program failed (are qrx and hunspell there?)");
            break;
        }
        state.SetIterationTime(qrx);
    }
    std::filesystem::remove(file);
    std::filesystem::remove(texts);
    state.counters["qrx_spelling_cpu_s"] = qrx;
    state.counters["qrx_check_alone_cpu_s"] = plain;
    state.counters["hunspell_l_cpu_s"] = hunspell;
    state.counters["ratio"] = qrx / hunspell;
}
BENCHMARK(BM_QrxSpellingAgainstHunspell)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// F7 in the window from row 1 to the only other misspelled row, the last;
// meanwhile a timer due every millisecond measures the longest time the
// window's thread went without handling it.
void BM_NextMisspelling(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    TEntryList entries = Entries(count, 40, 0);
    entries.front().Translated = "Qwzxly";
    entries.back().Translated = "Qwzxly";
    double longest = 0;
    for (auto _ : state) {
        WindowFixture f;
        f.window.Entries = entries;
        f.window.ebxLanguage->setText("English");
        f.window.RefreshGrid();
        // The dictionary, loaded for the box first.
        if (!QTest::qWaitFor([&] { return !f.window.ebxTranslated->misspelled().empty(); }, 30000)) {
            state.SkipWithError("the dictionary did not load");
            break;
        }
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
        beat.start(1);
        clock.start();
        QTest::keyClick(f.window.ebxTranslated, Qt::Key_F7);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        beat.stop();
        if (f.row() != static_cast<int>(count)) {
            state.SkipWithError("F7 did not reach the last row");
            break;
        }
        state.SetIterationTime(seconds);
        longest = std::max(longest, double(gap) / 1e6);
    }
    state.counters["longest_block_ms"] = longest;
}
BENCHMARK(BM_NextMisspelling)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the application: the window's code page follows it.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
