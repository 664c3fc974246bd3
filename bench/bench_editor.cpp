// The editor window at work, offscreen: opening a file up to the grid shown
// with row 1 current, a keystroke in the translation box, Find Next and Next
// Untranslated across the whole document, the memory a document and its
// grid take per entry, Open of a 2 GiB sparse file that starts with a whole
// document, and moving across and typing into a row whose text is far
// longer than the boxes can show (4 MB, or 40,000 placeholders); and the
// recovery journal: a keystroke with and without it, the journal rewritten
// whole while typing, and 1,000,000 changed entries restored at start-up.

#include "Generator.h"
#include "Find.h"
#include "Main.h"
#include "TestPrompts.h"
#include "Placeholders.h"
#include "Problems.h"
#include "TranslationGrid.h"
#include "CodePage.h"
#include "Journal.h"
#include "Recovery.h"
#include "Storage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace halvorn;

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until the widget has painted once more.
void WaitForPaint(PaintCounter &counter)
{
    const int before = counter.paints;
    while (counter.paints == before)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Bytes of the heap in use, as malloc counts them.
std::int64_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int64_t ResidentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<std::int64_t>(resident) * ::sysconf(_SC_PAGESIZE);
}

// The most resident memory since the last ResetPeakResident(), from the
// kernel's high-water mark; -1 where it can't be read.
std::int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;  // in kB
    return -1;
}
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The application, made before the first window and kept to the end of the
// process: destroyed after main() it would outlive what Qt tears down first.
void StartApplication()
{
    static int argc = 1;
    static char name[] = "bench_editor";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    Q_UNUSED(app);
}

// Until the window's check of the whole document, which follows Open on a
// thread of its own, is done: what is measured then is the window at rest,
// and entries changed by the benchmark itself are not read meanwhile.
void WaitForProblems(TfrmMain &window)
{
    const Problems *problems = window.findChild<Problems *>();
    QTest::qWaitFor([problems] { return !problems->checking(); }, 60000);
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(344)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

// File > Open Translation File... with path chosen in the dialog, until the
// grid has painted; the document held before is thrown away unasked.
void OpenFile(WindowFixture &fixture, PaintCounter &gridPaints, const std::string &path)
{
    fixture.prompts.setNextFileName(QString::fromStdString(path));
    fixture.window.Modified = false;
    fixture.window.mnuFileOpen->trigger();
    WaitForPaint(gridPaints);
}

// File > Open Translation File..., the file chosen in the dialog, until the
// grid has painted with row 1 current.
void Open(benchmark::State &state, bench::FileOrder order)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)), order);
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    PaintCounter gridPaints(window.sgTranslation->viewport());
    QCoreApplication::processEvents();

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OpenFile(fixture, gridPaints, path);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        if (window.sgTranslation->currentRow() != 1 || window.Entries.size() < std::size_t(state.range(0)) ||
            !fixture.prompts.errors.isEmpty()) {
            state.SkipWithError(window.Modified ? "modified" : window.Entries.empty() ? "the file was not opened" : "no focus");
            break;
        }
        // Back to an empty document, as in a freshly started editor.
        window.ClearEntries();
        window.RefreshGrid();
        QCoreApplication::processEvents();
    }
}
// Entries in the generated order, and in the order the editor saves them.
BENCHMARK_CAPTURE(Open, GeneratedOrder, bench::FileOrder::Generated)->Apply(Sizes);
BENCHMARK_CAPTURE(Open, SavedOrder, bench::FileOrder::Saved)->Apply(Sizes);

// A file in the order that is the sort's worst case, and the same entries
// shuffled.
void KillerSizes(benchmark::internal::Benchmark *b)
{
    b->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK_CAPTURE(Open, KillerOrder, bench::FileOrder::Killer)->Apply(KillerSizes);
BENCHMARK_CAPTURE(Open, KillerShuffled, bench::FileOrder::KillerShuffled)->Apply(KillerSizes);

// Throwing a large document away. Clear: the document emptied and the grid
// refreshed, until it has painted. Open over an open document: File > Open
// of the same file again, which replaces the document read the time before.
// Open/GeneratedOrder is the same Open into an empty editor.
void BM_Clear(benchmark::State &state)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    PaintCounter gridPaints(window.sgTranslation->viewport());
    QCoreApplication::processEvents();

    for (auto _ : state) {
        OpenFile(fixture, gridPaints, path);
        if (window.Entries.size() < std::size_t(state.range(0))) {
            state.SkipWithError(window.Modified ? "modified" : window.Entries.empty() ? "the file was not opened" : "no focus");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        window.ClearEntries();
        window.RefreshGrid();
        WaitForPaint(gridPaints);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
// A fixed count: each iteration opens the file first, outside the time.
BENCHMARK(BM_Clear)->Apply(Sizes)->Iterations(10);

void BM_OpenOverOpen(benchmark::State &state)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    PaintCounter gridPaints(window.sgTranslation->viewport());
    QCoreApplication::processEvents();
    OpenFile(fixture, gridPaints, path);

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OpenFile(fixture, gridPaints, path);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (window.Entries.size() < std::size_t(state.range(0)) || !fixture.prompts.errors.isEmpty()) {
            state.SkipWithError(window.Modified ? "modified" : window.Entries.empty() ? "the file was not opened" : "no focus");
            break;
        }
    }
}
BENCHMARK(BM_OpenOverOpen)->Apply(Sizes);

// Open of a sparse file of 2 GiB whose first 0.9 MB are a whole document of
// 30,000 entries: the editor reads up to the end of the last entry, never
// the rest. With the most resident memory the Open adds on the way.
void BM_OpenSparse2GiB(benchmark::State &state)
{
    constexpr std::size_t kEntries = 30000;
    StartApplication();
    const std::string path = QDir::temp().filePath("halvorn-bench-" + QString::number(::getpid()) + "-sparse.qrx")
                                 .toStdString();
    {
        const std::string bytes = bench::MakeFileBytes(kEntries);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (::truncate(path.c_str(), off_t(2) << 30) != 0) {
        state.SkipWithError("the file could not be made 2 GiB long");
        std::remove(path.c_str());
        return;
    }
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    PaintCounter gridPaints(window.sgTranslation->viewport());
    QCoreApplication::processEvents();

    for (auto _ : state) {
        const std::int64_t residentBefore = ResidentBytes();
        ResetPeakResident();
        const auto start = std::chrono::steady_clock::now();
        OpenFile(fixture, gridPaints, path);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["peak_rss_added_MB"] = static_cast<double>(PeakResidentBytes() - residentBefore) / 1e6;
        if (window.Entries.size() < kEntries || !fixture.prompts.errors.isEmpty()) {
            state.SkipWithError(window.Modified ? "modified" : window.Entries.empty() ? "the file was not opened" : "no focus");
            break;
        }
        window.ClearEntries();
        window.RefreshGrid();
        QCoreApplication::processEvents();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_OpenSparse2GiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The CPU time of the whole process so far, every thread's.
double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One key per iteration typed into the translation box, which holds the
// focus, alternately a letter and Backspace, until the box has painted it.
// cpu_us_per_key is the whole process's CPU time per key, the journal's
// writing thread included.
void TypeKeys(benchmark::State &state, TfrmMain &window)
{
    PaintCounter boxPaints(window.ebxTranslated);
    bool letter = true;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(window.ebxTranslated, letter ? Qt::Key_A : Qt::Key_Backspace);
        WaitForPaint(boxPaints);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        letter = !letter;
    }
    const double keys = static_cast<double>(state.iterations());
    state.counters["cpu_us_per_key"] = keys ? (ProcessCpuSeconds() - cpuBefore) * 1e6 / keys : 0;
}

// One key typed into the translation box, alternately a letter and
// Backspace, until the box and the grid have painted it. The window keeps
// its recovery journal where the editor does by default (under the
// benchmark's own temporary state folder, see TestPrompts.h).
void BM_Keystroke(benchmark::State &state)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    fixture.prompts.setNextFileName(QString::fromStdString(path));
    window.mnuFileOpen->trigger();
    WaitForProblems(window);
    QCoreApplication::processEvents();
    window.sgTranslation->setCurrentRow(window.sgTranslation->rowCount() / 2);
    QCoreApplication::processEvents();
    if (!window.ebxTranslated->hasFocus()) {
        state.SkipWithError("the translation box does not hold the focus");
        return;
    }

    TypeKeys(state, window);
    if (!window.Modified)
        state.SkipWithError("the keys did not reach the document");
}
BENCHMARK(BM_Keystroke)
    ->Arg(344)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// F3 (Find Next) or F4 (Next Untranslated) in the translation box on row 1,
// until the grid has painted the only match, in the last row: every entry
// is visited. Find looks in both columns, without regard to case. Opened
// from a file in the generated order, which is a random one, the sorted
// entries' texts lie all over the file's buffer; in the order the editor
// saves, one after the other; the translations filled in below are texts
// of their own, as typed ones are. FindNext_GeneratedOrder/1000000 is Find
// Next over 1,000,000 entries in a random order, until painted.
void FindToTheEnd(benchmark::State &state, Qt::Key key, bench::FileOrder order)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)), order);
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    PaintCounter gridPaints(window.sgTranslation->viewport());
    fixture.prompts.setNextFileName(QString::fromStdString(path));
    window.mnuFileOpen->trigger();
    WaitForProblems(window);

    // Every text translated but the last; a word that only the last English
    // text holds. Row 1 keeps its placeholders, so that the check passes.
    TEntryList &entries = window.Entries;
    for (TTranslationEntry &e : entries)
        if (e.Translated.empty())
            e.Translated = "x";
    entries.front().Translated = entries.front().English;
    entries.back().Translated = "";
    entries.back().English = std::string(entries.back().English) + " Zqxjw";
    window.RefreshGrid();

    window.mnuEditFind->trigger();
    window.frmFind->ebxFindWhat->setText(QStringLiteral("zqxjw"));
    window.frmFind->reject();
    QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; });
    QCoreApplication::processEvents();
    const int last = window.sgTranslation->rowCount() - 1;
    if (!window.ebxTranslated->hasFocus() || window.sgTranslation->currentRow() != 1) {
        state.SkipWithError("the translation box on row 1 does not hold the focus");
        return;
    }

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(window.ebxTranslated, key);
        WaitForPaint(gridPaints);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        if (window.sgTranslation->currentRow() != last || !fixture.prompts.errors.isEmpty() ||
            !fixture.prompts.messages.isEmpty()) {
            state.SkipWithError("the last row was not reached");
            break;
        }
        window.sgTranslation->setCurrentRow(1);
        QCoreApplication::processEvents();
    }
}
BENCHMARK_CAPTURE(FindToTheEnd, FindNext_SavedOrder, Qt::Key_F3, bench::FileOrder::Saved)->Apply(Sizes);
BENCHMARK_CAPTURE(FindToTheEnd, FindNext_GeneratedOrder, Qt::Key_F3, bench::FileOrder::Generated)->Apply(Sizes);
BENCHMARK_CAPTURE(FindToTheEnd, NextUntranslated_SavedOrder, Qt::Key_F4, bench::FileOrder::Saved)->Apply(Sizes);
BENCHMARK_CAPTURE(FindToTheEnd, NextUntranslated_GeneratedOrder, Qt::Key_F4, bench::FileOrder::Generated)
    ->Apply(Sizes);

// A repaint of the grid while a row in view holds a translation of 1, 4 or
// 16 MB: the cells in view are converted for the screen at each one.
void BM_RepaintHugeRow(benchmark::State &state)
{
    StartApplication();
    const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
    std::string huge;
    huge.reserve(megabytes << 20);
    while (huge.size() < (megabytes << 20))
        huge += "Eine sehr lange \xDC" "bersetzung ";
    const std::string path = bench::TemporaryFile(0) + ".huge";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string bytes = SerializeTranslationFile("Deutsch", "", {{"Add", huge}});
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    fixture.prompts.setNextFileName(QString::fromStdString(path));
    window.mnuFileOpen->trigger();
    QCoreApplication::processEvents();
    int row = 0;
    for (std::size_t i = 0; i < window.Entries.size(); ++i)
        if (window.Entries[i].English == "Add")
            row = static_cast<int>(i) + 1;
    if (row == 0 || window.Entries[static_cast<std::size_t>(row - 1)].Translated.size() != huge.size()) {
        state.SkipWithError("the file was not opened");
        return;
    }
    // The row in view next to the current one: the edit boxes show the
    // current row, and a box holding megabytes lays all of them out to
    // paint, which is the box's cost, not the grid's.
    window.sgTranslation->setCurrentRow(row > 1 ? row - 1 : row + 1);
    window.sgTranslation->scrollTo(window.sgTranslation->model()->index(row - 1, 0));
    QCoreApplication::processEvents();

    QWidget *viewport = window.sgTranslation->viewport();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        viewport->repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_RepaintHugeRow)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- One row with a text far longer than the boxes can show ----

// Waits for the widget's next paint, at most 60 s; false when it never came.
bool WaitForPaintWithin(PaintCounter &counter)
{
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    while (counter.paints == before) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// The row under test: a translation of 4 MB, an English text of 4 MB (whose
// translation is short), or an English text and a translation each holding
// 40,000 placeholders ("{0} {1} ... {39999}", about 240 kB). The 4 MB text
// ends in a space, which the translation's first showing trims (a change,
// which the journal takes); Translation4MBTrimmed ends in a letter, and is
// shown unchanged.
enum class BigRow { Translation4MB, Translation4MBTrimmed, English4MB, Placeholders40k };

std::string FourMegabytes()
{
    std::string text;
    text.reserve(std::size_t(4) << 20);
    while (text.size() < (std::size_t(4) << 20))
        text += "Eine sehr lange \xDC" "bersetzung ";
    text.resize(std::size_t(4) << 20);
    return text;
}

std::string Placeholders(int count)
{
    std::string text;
    for (int n = 0; n < count; ++n)
        text += (n ? " {" : "{") + std::to_string(n) + "}";
    return text;
}

TTranslationEntry BigEntry(BigRow kind)
{
    switch (kind) {
    case BigRow::Translation4MB:
        return {"Big row", FourMegabytes()};
    case BigRow::Translation4MBTrimmed:
        return {"Big row", std::string(TrimControl(FourMegabytes()))};
    case BigRow::English4MB:
        return {"Big row " + FourMegabytes(), "kurz"};
    case BigRow::Placeholders40k:
        break;
    }
    const std::string placeholders = Placeholders(40000);
    return {"Big row " + placeholders, placeholders};
}

// A window that has opened a file of the catalogue and the big entry, with
// the focus in the translation box on the row before the big one.
struct BigRowWindow {
    WindowFixture fixture;
    TTranslationEntry entry;
    std::string path;
    int row = 0;

    explicit BigRowWindow(BigRow kind) : entry(BigEntry(kind))
    {
        path = bench::TemporaryFile(0) + ".big" + std::to_string(static_cast<int>(kind));
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            const std::string bytes = SerializeTranslationFile("Deutsch", "", {entry});
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        fixture.prompts.setNextFileName(QString::fromStdString(path));
        fixture.window.mnuFileOpen->trigger();
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < fixture.window.Entries.size(); ++i)
            if (fixture.window.Entries[i].English == entry.English)
                row = static_cast<int>(i) + 1;
        fixture.window.sgTranslation->setCurrentRow(row - 1);
        QCoreApplication::processEvents();
    }
    ~BigRowWindow() { std::remove(path.c_str()); }
    // False unless the file was opened whole and the translation box can
    // be typed into.
    bool ready() const
    {
        return row > 1 && fixture.window.Entries[std::size_t(row - 1)] == entry &&
               fixture.window.ebxTranslated->hasFocus();
    }
    // Presses key (with modifiers) in the widget that has the focus and
    // waits for the paint of the widget that has it afterwards; false if
    // none came.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *from = QApplication::focusWidget();
        QTest::keyClick(from, key, modifiers);
        QWidget *to = QApplication::focusWidget();
        PaintCounter paints(to == from ? fixture.window.ebxTranslated : to);
        return paints.paints > 0 || WaitForPaintWithin(paints);
    }
};

// Two keys across the big row, each until painted: Down onto it from the
// row above and Down off it, or Up onto it from the row below and Up off
// it; Tab from its translation box to the English box and Shift+Tab back,
// or Shift+Tab to the author box and Tab back. The counters give each key's
// time alone; the time is the two together.
enum class Across { Down, Up, Tab, ShiftTab };

void AcrossBigRow(benchmark::State &state, BigRow kind, Across keys)
{
    StartApplication();
    BigRowWindow w(kind);
    if (!w.ready()) {
        state.SkipWithError("the big row was not opened");
        return;
    }
    TfrmMain &window = w.fixture.window;
    Qt::Key first = Qt::Key_Down, second = Qt::Key_Down;
    Qt::KeyboardModifiers firstModifiers, secondModifiers;
    int startRow = w.row;
    switch (keys) {
    case Across::Down:
        startRow = w.row - 1;
        break;
    case Across::Up:
        first = second = Qt::Key_Up;
        startRow = w.row + 1;
        break;
    case Across::Tab:
        first = second = Qt::Key_Tab;
        secondModifiers = Qt::ShiftModifier;
        break;
    case Across::ShiftTab:
        first = second = Qt::Key_Tab;
        firstModifiers = Qt::ShiftModifier;
        break;
    }
    double firstSeconds = 0, secondSeconds = 0;
    for (auto _ : state) {
        window.sgTranslation->setCurrentRow(startRow);
        window.ebxTranslated->setFocus();
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        const bool firstPainted = w.press(first, firstModifiers);
        const auto middle = std::chrono::steady_clock::now();
        const bool secondPainted = w.press(second, secondModifiers);
        const auto end = std::chrono::steady_clock::now();
        if (!firstPainted || !secondPainted || !w.fixture.prompts.errors.isEmpty()) {
            state.SkipWithError("a key was not shown or the check failed");
            break;
        }
        firstSeconds += std::chrono::duration<double>(middle - start).count();
        secondSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_key_ms"] = n ? firstSeconds * 1e3 / n : 0;
    state.counters["second_key_ms"] = n ? secondSeconds * 1e3 / n : 0;
    if (window.Entries[std::size_t(w.row - 1)].English != w.entry.English)
        state.SkipWithError("the big row changed");
}
void AcrossSettings(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
}
BENCHMARK_CAPTURE(AcrossBigRow, Translation4MB_Down, BigRow::Translation4MB, Across::Down)->Apply(AcrossSettings);
BENCHMARK_CAPTURE(AcrossBigRow, Translation4MB_Up, BigRow::Translation4MB, Across::Up)->Apply(AcrossSettings);
BENCHMARK_CAPTURE(AcrossBigRow, English4MB_Down, BigRow::English4MB, Across::Down)->Apply(AcrossSettings);
BENCHMARK_CAPTURE(AcrossBigRow, English4MB_Up, BigRow::English4MB, Across::Up)->Apply(AcrossSettings);
BENCHMARK_CAPTURE(AcrossBigRow, Placeholders40k_Down, BigRow::Placeholders40k, Across::Down)->Apply(AcrossSettings);
BENCHMARK_CAPTURE(AcrossBigRow, Placeholders40k_Up, BigRow::Placeholders40k, Across::Up)->Apply(AcrossSettings);
BENCHMARK_CAPTURE(AcrossBigRow, Placeholders40k_Tab, BigRow::Placeholders40k, Across::Tab)->Apply(AcrossSettings);
BENCHMARK_CAPTURE(AcrossBigRow, Placeholders40k_ShiftTab, BigRow::Placeholders40k, Across::ShiftTab)
    ->Apply(AcrossSettings);

// The first arrival at the big row in the process: Down onto it from the
// row above until painted, in a window that has shown no long text yet;
// then Up off it (leave_ms) and Down onto it again, a later arrival to
// compare with (again_ms). What the process does only once (memory taken
// from the system and populated, a first layout of the text) counts in the
// first arrival, or the first departure, so the figures mean something only
// in a process of its own: scripts/bench.sh runs it in five.
void BigRowFirstArrival(benchmark::State &state, BigRow kind)
{
    StartApplication();
    for (auto _ : state) {
        BigRowWindow w(kind);
        if (!w.ready()) {
            state.SkipWithError("the big row was not opened");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool first = w.press(Qt::Key_Down);
        const auto end = std::chrono::steady_clock::now();
        const bool off = w.press(Qt::Key_Up);
        const auto againStart = std::chrono::steady_clock::now();
        state.counters["leave_ms"] = std::chrono::duration<double, std::milli>(againStart - end).count();
        const bool again = w.press(Qt::Key_Down);
        const auto againEnd = std::chrono::steady_clock::now();
        if (!first || !off || !again || w.fixture.window.sgTranslation->currentRow() != w.row) {
            state.SkipWithError("the big row was not shown");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["again_ms"] = std::chrono::duration<double, std::milli>(againEnd - againStart).count();
    }
}
BENCHMARK_CAPTURE(BigRowFirstArrival, Translation4MB, BigRow::Translation4MB)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BigRowFirstArrival, Translation4MBTrimmed, BigRow::Translation4MBTrimmed)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BigRowFirstArrival, English4MB, BigRow::English4MB)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// One key typed at the end of the big row's translation, alternately a
// letter and Backspace, until the box has painted it.
void KeystrokeInBigRow(benchmark::State &state, BigRow kind)
{
    StartApplication();
    BigRowWindow w(kind);
    if (!w.ready()) {
        state.SkipWithError("the big row was not opened");
        return;
    }
    TfrmMain &window = w.fixture.window;
    w.press(Qt::Key_Down);
    w.press(Qt::Key_End);
    bool letter = true;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool painted = w.press(letter ? Qt::Key_A : Qt::Key_Backspace);
        const auto end = std::chrono::steady_clock::now();
        if (!painted) {
            state.SkipWithError("the key was not shown");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        letter = !letter;
    }
    // The whole process's (the journal's writing thread included).
    const double keys = static_cast<double>(state.iterations());
    state.counters["cpu_us_per_key"] = keys ? (ProcessCpuSeconds() - cpuBefore) * 1e6 / keys : 0;
    const std::size_t expected = TrimControl(w.entry.Translated).size() + (letter ? 0 : 1);
    if (window.sgTranslation->currentRow() != w.row || window.Entries[std::size_t(w.row - 1)].Translated.size() != expected)
        state.SkipWithError("the keys did not reach the big row's translation");
}
BENCHMARK_CAPTURE(KeystrokeInBigRow, Translation4MB, BigRow::Translation4MB)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK_CAPTURE(KeystrokeInBigRow, English4MB, BigRow::English4MB)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK_CAPTURE(KeystrokeInBigRow, Placeholders40k, BigRow::Placeholders40k)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The editor at rest with the big row current: the focus at the end of its
// translation, the event loop running for 5 s as it would while the
// translator reads (the cursor blinking, the journal's timers due). The
// counters are the whole process's CPU over that time, as a share of one
// core, and its resident memory at the end.
void AtRestOnBigRow(benchmark::State &state, BigRow kind)
{
    StartApplication();
    BigRowWindow w(kind);
    if (!w.ready()) {
        state.SkipWithError("the big row was not opened");
        return;
    }
    w.press(Qt::Key_Down);
    w.press(Qt::Key_End);
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop rest;
        QTimer::singleShot(5000, &rest, &QEventLoop::quit);
        rest.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["cpu_share_of_a_core"] = (ProcessCpuSeconds() - cpuBefore) / seconds;
        state.counters["resident_MB"] = static_cast<double>(ResidentBytes()) / 1e6;
    }
    if (w.fixture.window.sgTranslation->currentRow() != w.row)
        state.SkipWithError("the big row was not current");
}
BENCHMARK_CAPTURE(AtRestOnBigRow, Translation4MB, BigRow::Translation4MB)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(AtRestOnBigRow, Placeholders40k, BigRow::Placeholders40k)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The most resident memory of the whole process while it opens a file with
// a 4 MB translation, moves onto that row, types ten letters at its end and
// moves off again; and what that peak adds to the editor before the Open.
// Run it in a process of its own for the figures to mean something.
void BM_BigRowPeakMemory(benchmark::State &state)
{
    StartApplication();
    for (auto _ : state) {
        const std::int64_t residentBefore = ResidentBytes();
        ResetPeakResident();
        BigRowWindow w(BigRow::Translation4MB);
        if (!w.ready()) {
            state.SkipWithError("the big row was not opened");
            return;
        }
        w.press(Qt::Key_Down);
        w.press(Qt::Key_End);
        for (int i = 0; i < 10; ++i)
            w.press(Qt::Key_A);
        w.press(Qt::Key_Down);
        const std::int64_t peak = PeakResidentBytes();
        state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1e6;
        state.counters["peak_rss_added_MB"] = static_cast<double>(peak - residentBefore) / 1e6;
    }
}
BENCHMARK(BM_BigRowPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The heap and resident memory that an opened document and its grid add to
// the empty editor, per entry, and the most resident memory Open took on the
// way. Run it in a process of its own for the resident figures to mean
// something.
void BM_MemoryPerEntry(benchmark::State &state)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        WindowFixture fixture;
        TfrmMain &window = fixture.window;
        PaintCounter gridPaints(window.sgTranslation->viewport());
        QCoreApplication::processEvents();
        malloc_trim(0);
        const std::int64_t heapBefore = HeapInUse();
        const std::int64_t residentBefore = ResidentBytes();
        ResetPeakResident();

        OpenFile(fixture, gridPaints, path);
        // With the marks of the rows with problems, once they are all known
        // (the check's copy of the entries is gone by then).
        WaitForProblems(window);
        const std::int64_t peak = PeakResidentBytes();
        malloc_trim(0);

        const double entries = static_cast<double>(window.Entries.size());
        state.counters["heap_bytes_per_entry"] = static_cast<double>(HeapInUse() - heapBefore) / entries;
        state.counters["rss_bytes_per_entry"] = static_cast<double>(ResidentBytes() - residentBefore) / entries;
        // The most memory Open held on the way, against what the document keeps.
        state.counters["peak_rss_bytes_per_entry"] = static_cast<double>(peak - residentBefore) / entries;
        state.counters["entries"] = entries;
    }
}
BENCHMARK(BM_MemoryPerEntry)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);


// ---- The recovery journal ----

// Where the entries' changes of a journal made below point: at their own
// entries' positions in the document as Open gives it, or each at a
// position whose entry has another English text (half the document away,
// or past its end), so that every change is found by its English text.
enum class Placed { AtTheirEntries, Elsewhere };

// The changed translation a made journal gives an entry: one of its English
// text's own, so that entries sharing an English text get the same one
// whichever of them each change lands on.
std::string ChangedTranslation(std::string_view english)
{
    return "Ge\xE4ndert: " + std::string(english);
}

// The journal an editor that died would have left with every entry of the
// file at path changed: entries are the document the file opens to; the
// entry at bigAt (if any) gets bigText instead of its ChangedTranslation().
std::string MakeJournal(const std::string &path, const TEntryList &entries, Placed placed,
                        std::size_t bigAt = SIZE_MAX, const std::string &bigText = {})
{
    std::string journal = JournalStart(JournalHeaderFor(path, storage::IdentityOf(path)));
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TTranslationEntry &e = entries[i];
        if (e.English.empty())
            continue;  // can't be edited
        std::size_t position = i;
        if (placed == Placed::Elsewhere) {
            position = (i + n / 2) % n;
            if (entries[position].English == e.English)
                position = n + i;
        }
        AppendJournalRecord(journal, JournalChange::Kind::Entry, position, e.English,
                            i == bigAt ? bigText : ChangedTranslation(e.English));
    }
    return journal;
}

// A window whose recovery folder is a temporary one, and the journal that an
// editor which died with every entry of a generated file changed would have
// left there, made from the document the window opened the file to.
struct RecoveryWindow {
    QTemporaryDir folder;
    WindowFixture fixture;
    PaintCounter gridPaints;
    std::string path;
    std::string journal;
    std::size_t bigAt;
    std::string bigText;
    QString journalPath;

    RecoveryWindow(std::size_t count, bench::FileOrder order, Placed placed, std::size_t bigAt = SIZE_MAX,
                   std::string bigText = {})
        : gridPaints(fixture.window.sgTranslation->viewport()),
          path(bench::TemporaryFile(count, order)),
          bigAt(bigAt),
          bigText(std::move(bigText)),
          journalPath(folder.filePath(QStringLiteral("left") + kJournalSuffix))
    {
        TfrmMain &window = fixture.window;
        window.setRecoveryFolder(QString());  // opening the file is no change
        QCoreApplication::processEvents();
        OpenFile(fixture, gridPaints, path);
        journal = MakeJournal(path, window.Entries, placed, bigAt, this->bigText);
        window.ClearEntries();
        window.RefreshGrid();
        QCoreApplication::processEvents();
    }

    // The folder holds the journal alone, unheld, as the editor that died
    // left it, and the window has an empty document, as after start-up.
    // The window's journal from before is let go; its file is removed.
    bool leave()
    {
        TfrmMain &window = fixture.window;
        window.setRecoveryFolder(folder.path());
        QDir dir(folder.path());
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
        window.Modified = false;
        window.ClearEntries();
        window.RefreshGrid();
        QCoreApplication::processEvents();
        return WriteBytes(journalPath, journal);
    }

    // The journal offered and restored, answered Yes, until the grid has
    // painted.
    bool restore()
    {
        fixture.prompts.setNextAnswer(Answer::Yes);
        const bool restored = fixture.window.OfferRecovery();
        WaitForPaint(gridPaints);
        return restored;
    }

    // Every entry got its change back, nothing was said but the question,
    // and the question took the file for the one the journal was made of.
    bool restoredWhole() const
    {
        const TestPrompts &prompts = fixture.prompts;
        if (!prompts.errors.isEmpty() || !prompts.messages.isEmpty() || prompts.questions.isEmpty() ||
            !prompts.questions.last().endsWith(QStringLiteral("Restore them?")))
            return false;
        const TEntryList &entries = fixture.window.Entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TTranslationEntry &e = entries[i];
            if (!e.English.empty() && e.Translated != (i == bigAt ? bigText : ChangedTranslation(e.English)))
                return false;
        }
        return fixture.window.FileName == QString::fromStdString(path);
    }

    // The journal as the window keeps it now, once it is on the disk.
    JournalContents written()
    {
        if (!fixture.window.recovery()->flush(std::chrono::seconds(60)))
            return {};
        return ReadJournal(ReadBytes(journalPath));
    }
};

// OfferRecovery() answered Yes at start-up for a journal in which every
// entry of a generated file of 1,000,000 entries has a changed translation,
// until the grid has painted: the file opened as File > Open does, the
// journal read, its changes applied and the journal written again as the
// window's own. Against Open/GeneratedOrder/1000000 and
// Open/SavedOrder/1000000, the same files. Elsewhere: no change is at its
// entry's position, each is found by its English text. journal_written_ms
// is what the writing thread takes afterwards to put the whole journal back
// on the disk, the GUI free meanwhile.
//
// Warm: the file and the journal are in the page cache, as when the editor
// is started again at once after a crash. Cold: both are written to the
// disk and dropped from the cache before each restore, as after a power
// cut or a reboot (on a virtual machine the host may still hold them).
enum class Cache { Warm, Cold };

// Puts path's bytes on the disk and drops them from the page cache; false
// if that could not be done.
bool DropFromPageCache(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

void Restore(benchmark::State &state, bench::FileOrder order, Placed placed, Cache cache)
{
    StartApplication();
    RecoveryWindow w(static_cast<std::size_t>(state.range(0)), order, placed);
    double writtenSeconds = 0;
    for (auto _ : state) {
        if (!w.leave()) {
            state.SkipWithError("the journal could not be left in the folder");
            break;
        }
        if (cache == Cache::Cold &&
            (!DropFromPageCache(w.path) || !DropFromPageCache(w.journalPath.toStdString()))) {
            state.SkipWithError("the files could not be dropped from the page cache");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool restored = w.restore();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        const bool flushed = w.fixture.window.recovery()->flush(std::chrono::seconds(60));
        writtenSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - end).count();
        if (!restored || !flushed || !w.restoredWhole()) {
            state.SkipWithError("the changes were not restored whole");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["journal_written_ms"] = n ? writtenSeconds * 1e3 / n : 0;
    state.counters["journal_MB"] = static_cast<double>(w.journal.size()) / 1e6;
}
void RestoreSettings(benchmark::internal::Benchmark *b)
{
    b->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK_CAPTURE(Restore, GeneratedOrder, bench::FileOrder::Generated, Placed::AtTheirEntries, Cache::Warm)
    ->Apply(RestoreSettings);
BENCHMARK_CAPTURE(Restore, SavedOrder, bench::FileOrder::Saved, Placed::AtTheirEntries, Cache::Warm)
    ->Apply(RestoreSettings);
BENCHMARK_CAPTURE(Restore, GeneratedOrder_Elsewhere, bench::FileOrder::Generated, Placed::Elsewhere, Cache::Warm)
    ->Apply(RestoreSettings);
BENCHMARK_CAPTURE(Restore, GeneratedOrder_Cold, bench::FileOrder::Generated, Placed::AtTheirEntries, Cache::Cold)
    ->Apply(RestoreSettings);

// A keystroke as BM_Keystroke types it, without a journal (Off), with one
// in a temporary folder (On), and with one after every entry of the
// 1,000,000 was changed (restored from a journal as above): the window
// then tracks 1,000,000 changed entries, and the journal holds some 75 MB.
// With a journal, the last key's change must be in it once written.
enum class Journalled { Off, On, AllChanged };

void KeystrokeJournal(benchmark::State &state, Journalled journalled)
{
    StartApplication();
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    std::unique_ptr<RecoveryWindow> w;
    std::unique_ptr<WindowFixture> own;
    QTemporaryDir folder;
    if (journalled == Journalled::AllChanged) {
        w = std::make_unique<RecoveryWindow>(count, bench::FileOrder::Generated, Placed::AtTheirEntries);
        if (!w->leave() || !w->restore() || !w->restoredWhole()) {
            state.SkipWithError("the changes were not restored whole");
            return;
        }
    } else {
        own = std::make_unique<WindowFixture>();
        own->window.setRecoveryFolder(journalled == Journalled::On ? folder.path() : QString());
        own->prompts.setNextFileName(QString::fromStdString(bench::TemporaryFile(count)));
        own->window.mnuFileOpen->trigger();
    }
    WindowFixture &fixture = w ? w->fixture : *own;
    TfrmMain &window = fixture.window;
    QCoreApplication::processEvents();
    const int row = window.sgTranslation->rowCount() / 2;
    window.sgTranslation->setCurrentRow(row);
    window.ebxTranslated->setFocus();
    QCoreApplication::processEvents();
    if (!window.ebxTranslated->hasFocus() || window.Entries.size() < count) {
        state.SkipWithError("the translation box does not hold the focus");
        return;
    }

    TypeKeys(state, window);

    if (!window.Modified) {
        state.SkipWithError("the keys did not reach the document");
        return;
    }
    if (journalled == Journalled::Off) {
        if (window.recovery()->enabled())
            state.SkipWithError("a journal was kept");
        return;
    }
    // The journal holds the row's translation as the last key left it (and,
    // with all changed, every other entry's change too).
    const auto entry = static_cast<std::size_t>(row - 1);
    JournalContents contents;
    if (w) {
        contents = w->written();
    } else {
        // (The file is made by the writing thread: looked for once written.)
        const bool flushed = window.recovery()->flush(std::chrono::seconds(60));
        const QStringList names = QDir(folder.path()).entryList({QStringLiteral("*") + kJournalSuffix}, QDir::Files);
        if (flushed && names.size() == 1)
            contents = ReadJournal(ReadBytes(folder.filePath(names[0])));
    }
    const auto change = std::find_if(contents.changes.begin(), contents.changes.end(), [&](const JournalChange &c) {
        return c.kind == JournalChange::Kind::Entry && c.position == entry;
    });
    std::size_t expected = 1;
    if (w)
        expected = static_cast<std::size_t>(std::count_if(window.Entries.begin(), window.Entries.end(),
                                                          [](const TTranslationEntry &e) { return !e.English.empty(); }));
    if (change == contents.changes.end() || change->text != window.Entries[entry].Translated ||
        contents.changes.size() != expected)
        state.SkipWithError("the journal does not hold the document's changes");
}
// The first key typed into a document just opened (into its first row),
// which begins its journal, with the journal kept (On) and not (Off), timed
// until it is painted. One iteration: run it in a process of its own for
// the figure to be a first key's (memory not yet touched by earlier keys).
void FirstKeystroke(benchmark::State &state, Journalled journalled)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    QTemporaryDir folder;
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    window.setRecoveryFolder(journalled == Journalled::On ? folder.path() : QString());
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (window.Modified)
            fixture.prompts.setNextAnswer(Answer::No);
        fixture.prompts.setNextFileName(QString::fromStdString(path));
        window.mnuFileOpen->trigger();
        QCoreApplication::processEvents();
        // (Open shows the first row, the focus in the translation box.)
        if (!window.ebxTranslated->hasFocus() || window.Entries.empty()) {
            state.SkipWithError("the file was not opened");
            break;
        }
        PaintCounter boxPaints(window.ebxTranslated);
        state.ResumeTiming();
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(window.ebxTranslated, Qt::Key_A);
        WaitForPaint(boxPaints);
        const auto end = std::chrono::steady_clock::now();
        cpu += ProcessCpuSeconds() - cpuBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!window.Modified) {
            state.SkipWithError("the key did not reach the document");
            break;
        }
    }
    const double keys = static_cast<double>(state.iterations());
    state.counters["cpu_us_per_key"] = keys ? cpu * 1e6 / keys : 0;
}
BENCHMARK_CAPTURE(FirstKeystroke, Off, Journalled::Off)
    ->Arg(344)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(FirstKeystroke, On, Journalled::On)
    ->Arg(344)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

BENCHMARK_CAPTURE(KeystrokeJournal, Off, Journalled::Off)
    ->Arg(344)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(KeystrokeJournal, On, Journalled::On)
    ->Arg(344)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(KeystrokeJournal, AllChanged, Journalled::AllChanged)
    ->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The journal written whole again while typing, with every entry of
// 1,000,000 changed. The window rewrites it once it holds three times what
// its changes need and 64 kB: some 150 MB of ordinary keys (about two
// million) after the restore. Here the row typed into holds a translation
// of 1 MB, so that each key adds a megabyte and the rewrite comes after
// some 145 keys. Each iteration types into that row (each key written out
// before the next) until the journal's file is replaced; its time is that
// of the key that rewrote it, until the box painted it. other_key_ms is the
// mean of the keys before it in the same row, keys_before their count,
// journal_written_ms what the writing thread took to put the rewritten
// journal on the disk.
void BM_JournalCompaction(benchmark::State &state)
{
    StartApplication();
    constexpr std::size_t kCount = 1000000;
    const std::size_t bigAt = kCount / 2;
    std::string big;
    while (big.size() < (std::size_t(1) << 20))
        big += "Eine sehr lange \xDC" "bersetzung ";
    RecoveryWindow w(kCount, bench::FileOrder::Generated, Placed::AtTheirEntries, bigAt, big);
    TfrmMain &window = w.fixture.window;
    if (!w.leave() || !w.restore() || !w.restoredWhole() || window.Entries[bigAt].English.empty()) {
        state.SkipWithError("the changes were not restored whole");
        return;
    }
    window.sgTranslation->setCurrentRow(static_cast<int>(bigAt) + 1);
    window.ebxTranslated->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(window.ebxTranslated, Qt::Key_End);
    QCoreApplication::processEvents();
    if (!window.ebxTranslated->hasFocus()) {
        state.SkipWithError("the translation box does not hold the focus");
        return;
    }
    // The journal's file is replaced when it is rewritten whole.
    const QByteArray journalPath = QFile::encodeName(w.journalPath);
    auto inode = [&]() -> ino_t {
        struct stat st {};
        return window.recovery()->flush(std::chrono::seconds(60)) && ::stat(journalPath.constData(), &st) == 0
                   ? st.st_ino
                   : 0;
    };
    ino_t before = inode();
    PaintCounter boxPaints(window.ebxTranslated);
    bool letter = true;
    double otherSeconds = 0, writtenSeconds = 0, keysBefore = 0;
    for (auto _ : state) {
        for (int key = 0;; ++key) {
            if (key > 1000) {
                state.SkipWithError("the journal was never rewritten");
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            QTest::keyClick(window.ebxTranslated, letter ? Qt::Key_A : Qt::Key_Backspace);
            WaitForPaint(boxPaints);
            const auto end = std::chrono::steady_clock::now();
            letter = !letter;
            const ino_t now = inode();
            const auto written = std::chrono::steady_clock::now();
            if (now == 0) {
                state.SkipWithError("the journal is gone");
                return;
            }
            const double seconds = std::chrono::duration<double>(end - start).count();
            if (now != before) {
                state.SetIterationTime(seconds);
                writtenSeconds += std::chrono::duration<double>(written - end).count();
                before = now;
                break;
            }
            otherSeconds += seconds;
            ++keysBefore;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["keys_before"] = n ? keysBefore / n : 0;
    state.counters["other_key_ms"] = keysBefore ? otherSeconds * 1e3 / keysBefore : 0;
    state.counters["journal_written_ms"] = n ? writtenSeconds * 1e3 / n : 0;
    const JournalContents contents = w.written();
    const std::size_t changed = static_cast<std::size_t>(std::count_if(
        window.Entries.begin(), window.Entries.end(), [](const TTranslationEntry &e) { return !e.English.empty(); }));
    const auto change = std::find_if(contents.changes.begin(), contents.changes.end(),
                                     [&](const JournalChange &c) { return c.position == bigAt; });
    if (contents.changes.size() != changed || change == contents.changes.end() ||
        change->text != window.Entries[bigAt].Translated)
        state.SkipWithError("the rewritten journal does not hold the document's changes");
}
BENCHMARK(BM_JournalCompaction)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
