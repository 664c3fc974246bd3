// Spelling: one check of a translation box's text; qrx check --spelling
// against "hunspell -l" on the same words, in CPU time, whole processes;
// and Next Misspelling over a large document in the real window, with the
// longest time the window's thread went without handling its events.
//
// The texts are words of the system's dictionaries (en_US, de_DE, ru_RU)
// that they know, some entries with a word misspelled on purpose.

#include "CodePage.h"
#include "Dictionaries.h"
#include "Generator.h"
#include "Spelling.h"
#include "TestPrompts.h"
#include "TranslationDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace halvorn;

namespace {

const DictionaryInfo &Dictionary(const std::string &name)
{
    static const std::vector<DictionaryInfo> all = InstalledDictionaries();
    const DictionaryInfo *d = DictionaryForLanguage(all, name);
    if (!d) {
        std::fprintf(stderr, "bench_spelling: the %s dictionary (hunspell-en-us, hunspell-de-de, hunspell-ru) is needed\n",
                     name.c_str());
        std::exit(1);
    }
    return *d;
}

// Words of 3 to 10 lower-case letters from a dictionary's word list that
// the dictionary knows as they are, in the code page's bytes, so that the
// only unknown words of a text are those misspelled on purpose.
const std::vector<std::string> &Words(const std::string &dictionary, const CodePage &codePage)
{
    static std::map<std::string, std::vector<std::string>> cache;
    auto &w = cache[dictionary + "/" + codePage.name()];
    if (!w.empty())
        return w;
    std::string error;
    const auto speller = Speller::Load(Dictionary(dictionary), codePage, &error);
    std::ifstream in(Dictionary(dictionary).wordsPath);
    std::string line;
    std::getline(in, line);  // the count
    while (std::getline(in, line)) {
        const QString word = QString::fromUtf8(line.substr(0, line.find('/'))).trimmed();
        if (word.size() < 3 || word.size() > 10 ||
            !std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter() && c.isLower(); }))
            continue;
        const auto bytes = codePage.fromUtf8(word.toStdString());
        if (bytes && !speller->hasUnknownWord({}, *bytes))
            w.push_back(*bytes);
    }
    return w;
}

const std::vector<std::string> &EnUsWords()
{
    return Words("en_US", CodePage::Load("CP1252").value());
}

// One check of a box text of 200 characters, as the window makes it at each
// keystroke: the words of 1000 different texts, each tenth with an unknown
// word; the first pass over them asks the dictionary, later ones find most
// words already judged.
void BM_BoxCheck(benchmark::State &state)
{
    std::string error;
    const auto speller = Speller::Load(Dictionary("en_US"), CodePage::System(), &error);
    const TEntryList texts = bench::MakeWordEntries(EnUsWords(), 1000, 200, 10);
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

// The CPU times of qrx check --spelling of a file of entries, of qrx
// check alone, and of hunspell -l of the same translations, one a line in
// UTF-8; and the ratio of the first to the last.
void QrxAgainstHunspell(benchmark::State &state, const std::string &dictionary, const char *codePageName,
                        const TEntryList &entries, const std::vector<std::string> &qrxOptions = {})
{
    const CodePage codePage = CodePage::Load(codePageName).value();
    const std::string base = (std::filesystem::temp_directory_path() /
                              ("halvorn-bench-spelling-" + std::to_string(::getpid()))).string();
    const std::string file = base + ".qrx";
    const std::string texts = base + ".txt";
    {
        std::ofstream(file, std::ios::binary) << SerializeTranslationFile("", "", entries);
        std::ofstream out(texts, std::ios::binary);
        for (const TTranslationEntry &e : entries)
            out << codePage.toUtf8(e.Translated) << '\n';
    }
    // HALVORN_BENCH_QRX names another build of qrx to measure, such as an
    // earlier version's.
    const char *other = std::getenv("HALVORN_BENCH_QRX");
    const std::string program = other && *other ? other : QRX_PROGRAM;
    std::vector<std::string> spelling = {program, "check", "--code-page", codePageName, "--spelling=" + dictionary};
    spelling.insert(spelling.end(), qrxOptions.begin(), qrxOptions.end());
    spelling.push_back(file);
    double qrx = 0, plain = 0, hunspell = 0;
    for (auto _ : state) {
        qrx = CpuSeconds(spelling, {});
        plain = CpuSeconds({program, "check", "--code-page", codePageName, file}, {});
        hunspell = CpuSeconds({"hunspell", "-d", dictionary, "-i", "UTF-8", "-l"}, texts);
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

// English: 1,000,000 entries of about 40 bytes of words, one in 1000 with a
// misspelled word, of 200 different ones: each costs the dictionary's
// suggestions once (tens of milliseconds each), which hunspell -l does not
// look for.
void BM_QrxSpellingAgainstHunspell(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    QrxAgainstHunspell(state, "en_US", "CP1252", bench::MakeWordEntries(EnUsWords(), count, 40, 1000, 200));
}
BENCHMARK(BM_QrxSpellingAgainstHunspell)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Russian in CP1251 against the UTF-8 dictionary: 100,000 entries, one in
// 1000 with a misspelled word of its own (100 different ones), where the
// dictionary's suggestions take longer than in English.
void BM_QrxSpellingRussian(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const CodePage cp1251 = CodePage::Load("CP1251").value();
    QrxAgainstHunspell(state, "ru_RU", "CP1251", bench::MakeWordEntries(Words("ru_RU", cp1251), count, 40, 1000));
}
BENCHMARK(BM_QrxSpellingRussian)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// German with many different unknown words: one entry in ten misspelled,
// 20,000 different misspellings in turn. Suggesting for every one of them
// would take 20,000 times tens of milliseconds; the time for suggestions
// bounds it (--suggest none: what the words alone cost).
void BM_QrxSpellingManyUnknownWords(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const CodePage cp1252 = CodePage::Load("CP1252").value();
    QrxAgainstHunspell(state, "de_DE", "CP1252", bench::MakeWordEntries(Words("de_DE", cp1252), count, 40, 10, 20000),
                       state.range(1) ? std::vector<std::string>{} : std::vector<std::string>{"--suggest=none"});
}
BENCHMARK(BM_QrxSpellingManyUnknownWords)
    ->ArgNames({"entries", "suggest"})
    ->Args({200000, 1})
    ->Args({200000, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// F7 in the window from row 1 to the only other misspelled row, the last;
// meanwhile a timer due every millisecond measures the longest time the
// window's thread went without handling it.
void BM_NextMisspelling(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    TEntryList entries = bench::MakeWordEntries(EnUsWords(), count, 40, 0);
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
