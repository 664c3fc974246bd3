// The editor window at work, offscreen: opening a file up to the grid shown
// with row 1 current, a keystroke in the translation box, Find Next and Next
// Untranslated across the whole document, the memory a document and its
// grid take per entry, Open of a 2 GiB sparse file that starts with a whole
// document, and moving across and typing into a row whose text is far
// longer than the boxes can show (4 MB, or 40,000 placeholders).

#include "Generator.h"
#include "Find.h"
#include "Main.h"
#include "TestPrompts.h"
#include "Placeholders.h"
#include "TranslationGrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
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
            state.SkipWithError("the file was not opened");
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
            state.SkipWithError("the file was not opened");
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
            state.SkipWithError("the file was not opened");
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
            state.SkipWithError("the file was not opened");
            break;
        }
        window.ClearEntries();
        window.RefreshGrid();
        QCoreApplication::processEvents();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_OpenSparse2GiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One key typed into the translation box, alternately a letter and
// Backspace, until the box and the grid have painted it.
void BM_Keystroke(benchmark::State &state)
{
    StartApplication();
    const std::string path = bench::TemporaryFile(static_cast<std::size_t>(state.range(0)));
    WindowFixture fixture;
    TfrmMain &window = fixture.window;
    PaintCounter boxPaints(window.ebxTranslated);
    fixture.prompts.setNextFileName(QString::fromStdString(path));
    window.mnuFileOpen->trigger();
    QCoreApplication::processEvents();
    window.sgTranslation->setCurrentRow(window.sgTranslation->rowCount() / 2);
    QCoreApplication::processEvents();
    if (!window.ebxTranslated->hasFocus()) {
        state.SkipWithError("the translation box does not hold the focus");
        return;
    }

    bool letter = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(window.ebxTranslated, letter ? Qt::Key_A : Qt::Key_Backspace);
        WaitForPaint(boxPaints);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        letter = !letter;
    }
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
// 40,000 placeholders ("{0} {1} ... {39999}", about 240 kB).
enum class BigRow { Translation4MB, English4MB, Placeholders40k };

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

}  // namespace

BENCHMARK_MAIN();
