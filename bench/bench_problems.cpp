// The window's check of a whole document for problems, which runs on a
// thread of its own after Open: how long it takes, and how long the
// window's thread is held up meanwhile, offscreen. While the check runs a
// key is typed into the translation box every 10 ms (each waits for the
// check to give the document's lock back, and is checked itself; the
// first, which begins the recovery journal, is counted apart), and a
// timer measures the longest time between two turns of the event loop:
// the marks of the rows checked, taken in and painted, the keys and the
// grid's repaints included. The same is measured afterwards for as long,
// the check done (rest_block_ms, rest_key_ms): what a busy machine does to
// the window anyway.
//
// Generated: the generated documents (Generator.h), about four entries in
// ten translated. AllMarked: every entry translated, every one with a
// warning (a full stop dropped), the most marks the window keeps.

#include "Generator.h"
#include "Main.h"
#include "Problems.h"
#include "TestPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace halvorn;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void StartApplication()
{
    static int argc = 1;
    static char name[] = "bench_problems";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    Q_UNUSED(app);
}

enum class Document { Generated, AllMarked };

// The file of count entries, written once per process.
std::string FileOf(std::size_t count, Document document)
{
    if (document == Document::Generated)
        return bench::TemporaryFile(count);
    const std::string path =
        QDir::temp().filePath(QStringLiteral("halvorn-bench-marked-%1-%2.qrx").arg(::getpid()).arg(count)).toStdString();
    static std::vector<std::string> made;
    if (std::find(made.begin(), made.end(), path) == made.end()) {
        TEntryList entries(count);
        char english[32];
        for (std::size_t i = 0; i < count; ++i) {
            std::snprintf(english, sizeof english, "Text number %zu.", i);
            entries[i] = {english, std::string(english, std::strlen(english) - 1)};
        }
        std::ofstream(path, std::ios::binary) << SerializeTranslationFile("Deutsch", "", entries);
        made.push_back(path);
    }
    return path;
}

void CheckDocument(benchmark::State &state, Document document)
{
    StartApplication();
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string path = FileOf(count, document);
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    Problems *problems = window.findChild<Problems *>();
    QCoreApplication::processEvents();

    double longestGap = 0, longestKey = 0, firstKey = 0, openMs = 0;
    // The same afterwards, with the check done, for as long: what the
    // machine does to the window anyway.
    double restGap = 0, restKey = 0;
    std::size_t keys = 0, marked = 0;
    for (auto _ : state) {
        fixture.prompts.setNextFileName(QString::fromStdString(path));
        window.Modified = false;  // the keys typed last time are thrown away unasked
        const auto opening = Clock::now();
        window.mnuFileOpen->trigger();
        const auto start = Clock::now();
        openMs += Ms(start - opening);
        if (!problems->checking()) {
            state.SkipWithError("no check after Open");
            break;
        }

        auto lastTurn = Clock::now();
        bool checked = false;
        QTimer turns;  // fires at every turn of the event loop
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            double &longest = checked ? restGap : longestGap;
            longest = std::max(longest, Ms(now - lastTurn));
            lastTurn = now;
        });
        QTimer typist;
        typist.setInterval(10);
        bool letter = true, first = true;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            const auto before = Clock::now();
            QTest::keyClick(window.ebxTranslated, letter ? Qt::Key_A : Qt::Key_Backspace);
            // The first key after Open begins the recovery journal.
            double &longest = first ? firstKey : checked ? restKey : longestKey;
            longest = std::max(longest, Ms(Clock::now() - before));
            letter = !letter;
            first = false;
            ++keys;
        });
        QEventLoop wait;
        QObject::connect(problems, &Problems::documentChecked, &wait, &QEventLoop::quit);
        turns.start();
        typist.start();
        wait.exec();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        checked = true;
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(end - start), &wait,
                           &QEventLoop::quit);
        wait.exec();

        marked = 0;
        for (std::size_t i = 0; i < window.Entries.size(); ++i)
            marked += !problems->problemsOf(i).empty();
        if (document == Document::AllMarked && marked < count) {
            state.SkipWithError("not every entry was marked");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = n ? openMs / n : 0;
    state.counters["longest_block_ms"] = longestGap;
    state.counters["longest_key_ms"] = longestKey;
    state.counters["first_key_ms"] = firstKey;
    state.counters["rest_block_ms"] = restGap;
    state.counters["rest_key_ms"] = restKey;
    state.counters["keys"] = n ? static_cast<double>(keys) / n : 0;
    state.counters["rows_marked"] = static_cast<double>(marked);
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}
BENCHMARK_CAPTURE(CheckDocument, Generated, Document::Generated)->Apply(Sizes);
BENCHMARK_CAPTURE(CheckDocument, AllMarked, Document::AllMarked)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
