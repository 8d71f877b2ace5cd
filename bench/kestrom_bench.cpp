// Benchmark of the stability tester: full images through the real generator window against the
// same points computed by a bare loop, the cost of the calculation check and of an event pump that
// finds nothing to do, the time from a "Stop!!" click to the window's disappearance, and the
// resident memory over a long run. Run it under X (bench/kestrom_bench.sh).
//
// Before and after are measured side by side in one run: the old pump (Qt's dispatcher at every
// pump, the toolkit's pump gate at 0) against the time-gated one, each with and without the check;
// the picture box's loops point by point, as they were, against a block of rows at a time (in
// BM_Breakdown one after the other, in BM_RowBlocks in alternating pairs with their spread); and
// the bare loop in both orders too.
//
// The loops are legacy-SSE code, and their speed depends on the state of the upper halves of the
// YMM registers (RegisterState.h), which Qt's own code may leave dirty. The window is timed as
// built and, through its after-pump seam, in a known state: clean (a vzeroupper after every pump)
// and dirty (an upper half set after every pump), each against the bare loop started in the same
// state; the dirty variants need AVX and are skipped without it. The check's cost and the loops'
// breakdown are timed in the clean state.
//
// Extra option: --rss-seconds=N, the length of the memory sample (default 60; 0 skips it).
//
// A measurement that could not be taken (a run that missed its first or last image, a stop whose
// click or hide was not seen) is left out of its spread and printed as FAILED; the benchmark it
// belongs to reports an error, and the program exits 1.
#include "kestrom/ImageCheck.h"
#include "kestrom/frmFractal.h"
#include "kestrom/frmMain.h"

#include "toolkit/core/Codes.h"
#include "toolkit/app/Program.h"
#include "toolkit/forms/PictureBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

#include "toolkit/core/Error.h"

#include "RegisterState.h"
#include "Spread.h"

#include <benchmark/benchmark.h>

#ifdef KESTROM_BENCH_XCB
#include <xcb/xcb.h>
#endif

#include <dlfcn.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::kNotMeasured;
using bench::Spread;
using bench::spread;
using bench::UpperState;
using Clock = std::chrono::steady_clock;

// What this machine allows of the register states (RegisterState.h), found once at the start.
bench::RegisterStates g_machine;

// Set by every FAILED line; the exit status.
bool g_failed = false;

[[gnu::format(printf, 1, 2)]] void printFailure(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    g_failed = true;
}

// A message box shown by the run (a calculation error) is answered, so that the run can end, and
// reported: a sound run shows none. True when there was one.
bool answerMessage()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return false;
    printFailure("FAILED: the run showed a message: %s\n", qPrintable(box->text()));
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
    return true;
}

constexpr int kImagesPerSweep = 237; // levels 2 to 80, three images each
constexpr int kColumns = 414;        // x from 0 to 413
constexpr int kRows = 334;           // y from 0 to 333
// The generator's columns and rows on this screen (at 100 % the two above): the bare loops of the
// side-by-side comparison draw as many points as the window does, at any scale.
int g_columns = kColumns, g_rows = kRows;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The drawing run's arithmetic alone: one full sweep of images, the formula, five
// multiplications and the conversion per point, the colours written to an array. The function
// values of a whole column come first, then the column's points: that is the fastest order found
// for these loops (a quarter faster than point by point here), and the window's loops work the
// same way, a block of rows at a time; the ratio is taken against this floor.
void bareSweep(std::vector<std::int32_t>& colours)
{
    const int columns = g_columns, rows = g_rows;
    const double W = columns - 1, H = rows - 1;
    std::vector<double> values(static_cast<std::size_t>(rows));
    for (double k = 2; k <= 80; k += 1) {
        for (int f = 0; f < 3; ++f) {
            for (int x = 0; x < columns; ++x) {
                for (int y = 0; y < rows; ++y) {
                    const double arg = std::fabs((x - W / 2) * (y - H / 2));
                    values[static_cast<std::size_t>(y)] = f == 0 ? std::atan(arg) : f == 1 ? std::sin(arg) : std::log(arg);
                }
                for (int y = 0; y < rows; ++y) {
                    double v = values[static_cast<std::size_t>(y)];
                    for (int n = 0; n < 5; ++n)
                        v = -(v * k);
                    // The same conversion as the run's, so that the floor is as fast as it can be.
                    if (const auto r = tk::tryCLng(v))
                        colours[static_cast<std::size_t>(x * rows + y)] = *r;
                }
            }
            benchmark::ClobberMemory();
        }
    }
}

// The same arithmetic point by point: the floor the ratio used to be taken against.
void bareSweepPointByPoint(std::vector<std::int32_t>& colours)
{
    const int columns = g_columns, rows = g_rows;
    const double W = columns - 1, H = rows - 1;
    for (double k = 2; k <= 80; k += 1) {
        for (int f = 0; f < 3; ++f) {
            for (int x = 0; x < columns; ++x) {
                for (int y = 0; y < rows; ++y) {
                    const double arg = std::fabs((x - W / 2) * (y - H / 2));
                    double v = f == 0 ? std::atan(arg) : f == 1 ? std::sin(arg) : std::log(arg);
                    for (int n = 0; n < 5; ++n)
                        v = -(v * k);
                    if (const auto r = tk::tryCLng(v))
                        colours[static_cast<std::size_t>(x * rows + y)] = *r;
                }
            }
            benchmark::ClobberMemory();
        }
    }
}

template <void (*Sweep)(std::vector<std::int32_t>&)>
void BM_BareLoop(benchmark::State& state)
{
    std::vector<std::int32_t> colours(static_cast<std::size_t>(g_columns * g_rows));
    for (auto _ : state) {
        bench::putUpperHalves(UpperState::Clean, g_machine);
        Sweep(colours);
        benchmark::DoNotOptimize(colours.data());
    }
    const double images = static_cast<double>(state.iterations()) * kImagesPerSweep;
    state.counters["images_per_s"] = benchmark::Counter(images, benchmark::Counter::kIsRate);
}

// A surface that only stores the colours, to time the run's own point loops without the toolkit.
struct ArraySurface {
    std::vector<std::int32_t> colours = std::vector<std::int32_t>(static_cast<std::size_t>(kColumns * kRows));
    float ScaleWidth() const { return 413; }
    float ScaleHeight() const { return 333; }
    void PSet(double x, double y, std::int32_t colour)
    {
        colours[static_cast<std::size_t>(static_cast<int>(x) * kRows + static_cast<int>(y))] = colour;
    }
};

// The same on a 413 x 333 image written through a pointer kept once: what the picture box's PSet
// would cost without its calls per point.
struct ImageSurface {
    QImage image = QImage(413, 333, QImage::Format_RGB32);
    QRgb* bits = reinterpret_cast<QRgb*>(image.bits());
    float ScaleWidth() const { return 413; }
    float ScaleHeight() const { return 333; }
    void PSet(double x, double y, std::int32_t colour)
    {
        const int px = static_cast<int>(std::floor(x));
        const int py = static_cast<int>(std::floor(y));
        if (px < 0 || py < 0 || px >= 413 || py >= 333)
            return;
        bits[py * 413 + px] = tk::plotRgb(colour);
    }
};

// A loaded window with the generator's picture box, for timing its PSet without a run.
class PlainGenerator : public tk::Form {
public:
    tk::PictureBox pctGen{*this, "pctGen"};

protected:
    void Build() override
    {
        setClientSize(6270, 6810);
        pctGen.setScaleMode(tk::ScaleMode::Pixels);
        pctGen.create({0, 0, 6255, 5055});
    }
};

// One sweep of drawImagePoints on `surface`, with `afterColumn` after every column, every
// `levelStep`th level.
template <int RowBlock = kestrom::kRowBlock, class Surface, class AfterColumn>
void pointSweep(Surface& surface, AfterColumn&& afterColumn, int levelStep = 1)
{
    kestrom::RunValues run;
    for (run.k = 2; run.k <= 80; run.k += levelStep) {
        run.functionValue = 2;
        for (const auto f : kestrom::kFractalFunctions)
            kestrom::drawImagePoints<RowBlock>(surface, f, run, afterColumn);
    }
}

// Where the window's time goes: the run's loops on an array, then on the real picture box, then
// with the pump after every column; on the picture box also point by point, as the loops were.
void BM_Breakdown(benchmark::State& state)
{
    const int stage = static_cast<int>(state.range(0));
    ArraySurface array;
    ImageSurface image;
    auto& form = tk::form<PlainGenerator>();
    form.Show();
    for (auto _ : state) {
        // Clean at the start; the stages with a pump then run in whatever state it leaves.
        bench::putUpperHalves(UpperState::Clean, g_machine);
        if (stage == 0)
            pointSweep(array, [] { return true; });
        else if (stage == 1)
            pointSweep(form.pctGen, [] { return true; });
        else if (stage == 3)
            pointSweep(image, [] { return true; });
        else if (stage == 4)
            pointSweep<1>(form.pctGen, [] { return true; });
        else if (stage == 5)
            pointSweep<1>(form.pctGen, [] { tk::DoEvents(); return true; });
        else if (stage == 6) {
            tk::ColumnPlotter columns(form.pctGen);
            pointSweep(columns, [&columns] { columns.endColumn(); return true; });
        } else if (stage == 7) {
            tk::ColumnPlotter columns(form.pctGen);
            pointSweep(columns, [&columns] { columns.endColumn(); tk::DoEvents(); return true; });
        }
        else
            pointSweep(form.pctGen, [] { tk::DoEvents(); return true; });
        benchmark::DoNotOptimize(array.colours.data());
    }
    form.Unload();
    const char* labels[] = {"loops on an array", "loops on pctGen", "loops on pctGen + pump per column",
                            "loops on an image through a kept pointer", "loops on pctGen, point by point (before)",
                            "loops on pctGen + pump per column, point by point (before)",
                            "loops on pctGen through its columns", "loops on pctGen through its columns + pump per column"};
    state.SetLabel(labels[stage]);
    state.counters["images_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kImagesPerSweep, benchmark::Counter::kIsRate);
}

// Calls `watch` on every turn of the event loop while it lives (every millisecond at most).
class Watcher {
public:
    Watcher(int intervalMs, std::function<void()> watch)
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(watch));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// How the window runs: the pump (old: Qt's dispatcher at every pump; new: time-gated), whether
// the calculation check is on, and the state of the upper halves of the YMM registers that every
// pump of the run leaves to the loops after it: as built (what Qt's code left), clean (a
// vzeroupper after every pump) or dirty (an upper half set after every pump).
enum class Pump { Old, New };
struct WindowVariant {
    Pump pump;
    bool check;
    UpperState state;
    const char* label;
};
constexpr WindowVariant kWindowVariants[] = {
    {Pump::Old, false, UpperState::AsBuilt, "old pump, no check"},
    {Pump::Old, true, UpperState::AsBuilt, "old pump, check"},
    {Pump::New, false, UpperState::AsBuilt, "new pump, no check"},
    {Pump::New, true, UpperState::AsBuilt, "new pump, check"},
    {Pump::New, false, UpperState::Clean, "clean: new pump, no check"},
    {Pump::New, true, UpperState::Clean, "clean: new pump, check"},
    {Pump::New, false, UpperState::Dirty, "dirty: new pump, no check"},
    {Pump::New, true, UpperState::Dirty, "dirty: new pump, check"},
};
constexpr int kVariants = static_cast<int>(std::size(kWindowVariants));
constexpr int kNewPumpCheck = 3, kNewPumpNoCheck = 2;
constexpr int kCleanCheck = 5, kCleanNoCheck = 4, kDirtyCheck = 7, kDirtyNoCheck = 6;

// A variant this machine cannot run: a dirty state without AVX.
bool runnable(const WindowVariant& v)
{
    return v.state != UpperState::Dirty || g_machine.avx;
}

void usePump(Pump pump)
{
    tk::testing::setPumpGate(pump == Pump::Old ? std::chrono::microseconds(0) : tk::kPumpGate);
}

// The state the window's pumps leave, and what they found: how many pumps ran and how many of
// them returned with the upper halves in use (counted where the machine shows it).
UpperState g_pumpState = UpperState::AsBuilt;
long g_pumps = 0, g_pumpsLeftDirty = 0;

void afterWindowPump()
{
    if (g_machine.inUseVisible) {
        ++g_pumps;
        g_pumpsLeftDirty += bench::upperHalvesInUse() ? 1 : 0;
    }
    bench::putUpperHalves(g_pumpState, g_machine);
}

// One sweep of the real window: the run started through "Begin Fractal Testing!", timed from the
// first completed image to image 237, then stopped. Returns the images per second and the share
// of one core the process used meanwhile; both NaN when the run was not seen at image 1 or at
// image 237 (it is then stopped at once), or when it showed a message.
std::pair<double, double> windowSweep(const WindowVariant& variant)
{
    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    auto& gen = tk::form<kestrom::frmFractal>();
    usePump(variant.pump);
    kestrom::testing::seams(gen).checkImages = variant.check;
    g_pumpState = variant.state;
    kestrom::testing::seams(gen).afterPump = afterWindowPump;
    Clock::time_point t0{}, t1{};
    double cpu0 = 0, cpu1 = 0;
    bool stopAsked = false, missed = false;
    Watcher watcher(1, [&] {
        if (answerMessage()) {
            missed = true;
            return;
        }
        if (!gen.IsLoaded() || stopAsked)
            return;
        const int n = gen.lblNum.Caption().toInt();
        if (n < 1)
            return;
        if (t0 == Clock::time_point{}) {
            if (static_cast<int>(gen.pctGen.ScaleWidth()) + 1 != g_columns
                || static_cast<int>(gen.pctGen.ScaleHeight()) + 1 != g_rows) {
                printFailure("FAILED: the window draws %g x %g points, the bare loops %d x %d\n",
                             gen.pctGen.ScaleWidth() + 1.0, gen.pctGen.ScaleHeight() + 1.0, g_columns, g_rows);
                missed = true;
            } else if (n == 1) {
                t0 = Clock::now();
                cpu0 = cpuSeconds();
            } else {
                missed = true;
            }
        }
        if (n == kImagesPerSweep && !missed) {
            t1 = Clock::now();
            cpu1 = cpuSeconds();
        }
        if (n >= kImagesPerSweep || missed) {
            stopAsked = true;
            gen.cmdStop.click();
        }
    });
    main.cmdBegin.click();
    usePump(Pump::New);
    kestrom::testing::seams(gen).checkImages = true;
    kestrom::testing::seams(gen).afterPump = nullptr;
    g_pumpState = UpperState::AsBuilt;
    if (missed || t0 == Clock::time_point{} || t1 == Clock::time_point{}) {
        printFailure("FAILED: a sweep of the window (%s) was not seen from image 1 to image %d\n", variant.label,
                     kImagesPerSweep);
        return {kNotMeasured, kNotMeasured};
    }
    const double wall = seconds(t1 - t0);
    return {(kImagesPerSweep - 1) / wall, (cpu1 - cpu0) / wall};
}

std::vector<double> g_pointByPointRates;
std::vector<double> g_bareRates[kVariants], g_windowRates[kVariants], g_cpuShares[kVariants], g_ratios[kVariants];
long g_variantPumps[kVariants], g_variantPumpsLeftDirty[kVariants];

// One sweep of the bare loop in `state`: images per second, or NaN (with a FAILED line) when the
// state did not hold to the end of the sweep.
double bareSweepIn(UpperState state, std::vector<std::int32_t>& colours)
{
    bench::putUpperHalves(state, g_machine);
    const auto start = Clock::now();
    bareSweep(colours);
    const auto end = Clock::now();
    benchmark::DoNotOptimize(colours.data());
    if (!bench::stillInState(state, g_machine)) {
        printFailure("FAILED: the bare loop did not end in the %s state it started in\n", bench::upperStateName(state));
        return kNotMeasured;
    }
    return kImagesPerSweep / seconds(end - start);
}

// The window in each of its variants, each sweep between two sweeps of the bare loop in the same
// register state that its ratio is taken against, so that both see the same machine (whose speed
// here can change by a fifth from one second to the next); the order of the variants turns from
// round to round. The manual time is the new window's with the check,
// as built.
void BM_SideBySide(benchmark::State& state)
{
    std::vector<std::int32_t> colours(static_cast<std::size_t>(g_columns * g_rows));
    int round = 0, failedSweeps = 0;
    for (auto _ : state) {
        bench::putUpperHalves(UpperState::Clean, g_machine);
        const auto pointByPointStart = Clock::now();
        bareSweepPointByPoint(colours);
        benchmark::DoNotOptimize(colours.data());
        g_pointByPointRates.push_back(kImagesPerSweep / seconds(Clock::now() - pointByPointStart));
        for (int i = 0; i < kVariants; ++i) {
            const int v = (i + round) % kVariants;
            const WindowVariant& variant = kWindowVariants[v];
            if (!runnable(variant))
                continue;
            const double bareBefore = bareSweepIn(variant.state, colours);
            const long pumps = g_pumps, leftDirty = g_pumpsLeftDirty;
            const auto [rate, cpu] = windowSweep(variant);
            g_variantPumps[v] += g_pumps - pumps;
            g_variantPumpsLeftDirty[v] += g_pumpsLeftDirty - leftDirty;
            const double bareAfter = bareSweepIn(variant.state, colours);
            // The bare rate over both sweeps (the same images in twice the time), so that the
            // machine's speed drifting during the window's sweep falls on both sides alike.
            const double bare = 2 / (1 / bareBefore + 1 / bareAfter);
            g_bareRates[v].push_back(bareBefore);
            g_bareRates[v].push_back(bareAfter);
            g_windowRates[v].push_back(rate);
            g_cpuShares[v].push_back(cpu);
            g_ratios[v].push_back(rate / bare);
            failedSweeps += std::isnan(rate) || std::isnan(bare) ? 1 : 0;
        }
        ++round;
        // An unmeasured sweep gives this round no time; the benchmark then reports an error.
        if (!std::isnan(g_windowRates[kNewPumpCheck].back()))
            state.SetIterationTime(kImagesPerSweep / g_windowRates[kNewPumpCheck].back());
        if (!std::isnan(g_ratios[0].back()))
            state.counters["old_pump_ratio"] = g_ratios[0].back();
        if (!std::isnan(g_ratios[kNewPumpCheck].back()))
            state.counters["new_pump_check_ratio"] = g_ratios[kNewPumpCheck].back();
        if (!std::isnan(g_ratios[kCleanCheck].back()))
            state.counters["clean_check_ratio"] = g_ratios[kCleanCheck].back();
    }
    if (failedSweeps != 0)
        state.SkipWithError("window sweeps were not measured");
}

// One sweep of the window in the clean state with the check on, and nothing else: for profiling
// (perf record ... --benchmark_filter=BM_WindowSweep).
void BM_WindowSweep(benchmark::State& state)
{
    for (auto _ : state) {
        const auto [rate, cpu] = windowSweep(kWindowVariants[kCleanCheck]);
        if (std::isnan(rate)) {
            state.SkipWithError("the window's sweep was not measured");
            return;
        }
        state.SetIterationTime((kImagesPerSweep - 1) / rate);
        state.counters["images_per_s"] = rate;
    }
}

// The check's own cost: the run's loops over every fourth level without the check, with the
// check as it was (each point's working value only) and with the check as it is (each point's
// function value and every step's result), in turn and in the clean register state, on an image
// through a kept pointer (the cheapest surface there is) and on the generator's picture box. The
// first sweep of each check records, the later ones compare, as a long run does.
constexpr int kCheckLevelStep = 4;
constexpr int kCheckImages = 3 * 20; // levels 2, 6, ..., 78
std::vector<double> g_loopsPlain[2], g_loopsWorkingOnly[2], g_loopsChecked[2];

// The column fingerprint as it was: of the values a point computes only its working value,
// after the five steps, so that an error the later steps round away was not seen.
struct WorkingOnlyColumn : kestrom::ColumnFingerprint {
    void point(double y, double, double, double, double, double, double working)
    {
        const std::uint64_t p = std::bit_cast<std::uint64_t>(working)
            ^ std::rotl(std::bit_cast<std::uint64_t>(y), 32);
        hash = std::rotl((hash ^ p) * 0x9E3779B97F4A7C15ull, 29);
    }
};

// The run's check with that fingerprint.
class WorkingOnlyCheck {
public:
    WorkingOnlyCheck(kestrom::ImageFingerprints& fingerprints, double level, kestrom::FractalFunction f, double carried)
        : m_check(fingerprints, level, f, carried)
    {
    }
    void beginImage(double columns) { m_check.beginImage(columns); }
    WorkingOnlyColumn beginColumn(double x, double rows) { return {m_check.beginColumn(x, rows)}; }
    void endColumn(std::uint64_t hash, bool sameSize) { m_check.endColumn(hash, sameSize); }
    int differingColumns() const { return m_check.differingColumns(); }

private:
    kestrom::DrawingCheck m_check;
};

// One sweep of every fourth level checked by `Check` against `fingerprints`.
template <class Check, class Surface>
void checkedSweep(Surface& surface, kestrom::ImageFingerprints& fingerprints)
{
    kestrom::RunValues run;
    for (run.k = 2; run.k <= 80; run.k += kCheckLevelStep) {
        run.functionValue = 2;
        for (const auto f : kestrom::kFractalFunctions) {
            Check check(fingerprints, run.k, f, run.functionValue);
            kestrom::drawImagePoints(surface, f, run, check, [] { return true; });
            if (check.differingColumns() != 0)
                printFailure("FAILED: the check found %d differing columns in a sound sweep\n", check.differingColumns());
        }
    }
}

template <class Surface>
void checkCost(benchmark::State& state, Surface& surface, int which)
{
    kestrom::ImageFingerprints fingerprints, workingOnly;
    checkedSweep<kestrom::DrawingCheck>(surface, fingerprints); // the recording sweeps
    checkedSweep<WorkingOnlyCheck>(surface, workingOnly);
    int round = 0;
    for (auto _ : state) {
        // Each of the three first in turn.
        double perImage[3] = {};
        for (int i = 0; i < 3; ++i) {
            const int kind = (i + round) % 3;
            bench::putUpperHalves(UpperState::Clean, g_machine);
            const auto t0 = Clock::now();
            if (kind == 0)
                pointSweep(surface, [] { return true; }, kCheckLevelStep);
            else if (kind == 1)
                checkedSweep<WorkingOnlyCheck>(surface, workingOnly);
            else
                checkedSweep<kestrom::DrawingCheck>(surface, fingerprints);
            perImage[kind] = seconds(Clock::now() - t0) / kCheckImages;
            if (!bench::stillInState(UpperState::Clean, g_machine)) {
                printFailure("FAILED: a sweep of the check's cost did not stay in the clean state\n");
                perImage[kind] = kNotMeasured;
            }
        }
        ++round;
        g_loopsPlain[which].push_back(perImage[0]);
        g_loopsWorkingOnly[which].push_back(perImage[1]);
        g_loopsChecked[which].push_back(perImage[2]);
        state.SetIterationTime(std::isnan(perImage[2]) ? 0 : perImage[2] * kCheckImages);
    }
    state.counters["fingerprint_bytes"] = static_cast<double>(fingerprints.bytes());
}

// Runs `measure(surface, which)` on an image through a kept pointer (range 0, which 0) or on
// pctGen (which 1), and labels the benchmark with the surface.
template <class Measure>
void onImageOrPctGen(benchmark::State& state, Measure&& measure)
{
    if (state.range(0) == 0) {
        ImageSurface image;
        measure(image, 0);
        benchmark::DoNotOptimize(image.bits);
        state.SetLabel("on an image through a kept pointer");
        return;
    }
    auto& form = tk::form<PlainGenerator>();
    form.Show();
    measure(form.pctGen, 1);
    form.Unload();
    state.SetLabel("on pctGen");
}

void BM_CheckCost(benchmark::State& state)
{
    onImageOrPctGen(state, [&](auto& surface, int which) { checkCost(state, surface, which); });
}

// The generator's loops a block of kRowBlock rows at a time, as the window runs them, against
// point by point, as they were, side by side: each round one sweep of every fourth level each
// way, the order turning from round to round, on an image through a kept pointer and on pctGen.
std::vector<double> g_blockLoops[2], g_pointLoops[2];

template <class Surface>
void rowBlocks(benchmark::State& state, Surface& surface, int which)
{
    const auto sweep = [&](bool blocks) {
        bench::putUpperHalves(UpperState::Clean, g_machine);
        const auto start = Clock::now();
        if (blocks)
            pointSweep(surface, [] { return true; }, kCheckLevelStep);
        else
            pointSweep<1>(surface, [] { return true; }, kCheckLevelStep);
        return seconds(Clock::now() - start) / kCheckImages;
    };
    int round = 0;
    for (auto _ : state) {
        const bool blocksFirst = round++ % 2 == 0;
        const double first = sweep(blocksFirst);
        const double second = sweep(!blocksFirst);
        const double blocks = blocksFirst ? first : second;
        g_blockLoops[which].push_back(blocks);
        g_pointLoops[which].push_back(blocksFirst ? second : first);
        state.SetIterationTime(blocks * kCheckImages);
    }
}

void BM_RowBlocks(benchmark::State& state)
{
    onImageOrPctGen(state, [&](auto& surface, int which) { rowBlocks(state, surface, which); });
}

// The generator's loops on pctGen, each point through the box's PSet against each column through
// one PictureBox::Column (tk::ColumnPlotter, as the window plots), side by side: each round one
// sweep of every fourth level each way, the order turning from round to round. Before each sweep
// the upper halves of the vector registers are cleared where the processor has them, so that
// both run in the same, clean state whatever Qt last ran.
std::vector<double> g_pointPSet, g_columnPSet;

void BM_ColumnPlot(benchmark::State& state)
{
    auto& form = tk::form<PlainGenerator>();
    form.Show();
    tk::DoEvents();
    const auto sweep = [&](bool columns) {
        bench::putUpperHalves(UpperState::Clean, g_machine);
        const auto start = Clock::now();
        if (columns) {
            tk::ColumnPlotter plotter(form.pctGen);
            pointSweep(plotter, [&plotter] { plotter.endColumn(); return true; }, kCheckLevelStep);
        } else {
            pointSweep(form.pctGen, [] { return true; }, kCheckLevelStep);
        }
        return seconds(Clock::now() - start) / kCheckImages;
    };
    int round = 0;
    for (auto _ : state) {
        const bool columnsFirst = round++ % 2 == 0;
        const double first = sweep(columnsFirst);
        const double second = sweep(!columnsFirst);
        g_columnPSet.push_back(columnsFirst ? first : second);
        g_pointPSet.push_back(columnsFirst ? second : first);
        state.SetIterationTime(g_columnPSet.back() * kCheckImages);
    }
    form.Unload();
}

// The cost of a pump that finds nothing to do, and of the two ways to avoid most of it: asking
// whether anything is pending before entering the dispatcher, or gating by time. Measured with
// the generator's picture box loaded, so that the toolkit's own pending moves and paints are
// looked at as in the run.
struct PumpCost {
    const char* what;
    std::vector<double> ns;
    bool measured = true;
    const char* why = "";
};
std::vector<PumpCost> g_pumpCosts;

template <class Pump>
double nsPerCall(Pump&& pump, int calls)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        pump();
    return seconds(Clock::now() - start) / calls * 1e9;
}

void BM_EmptyPump(benchmark::State& state)
{
    auto& form = tk::form<PlainGenerator>();
    form.Show();
    tk::DoEvents();
    using Pending = int (*)(void*);
    using Default = void* (*)();
    // glib's complete check: every source of Qt's dispatcher (posted events, timers, X events,
    // sockets) prepared, polled with no wait and checked, without dispatching.
    auto* pending = reinterpret_cast<Pending>(dlsym(RTLD_DEFAULT, "g_main_context_pending"));
    auto* defaultContext = reinterpret_cast<Default>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    int xFd = -1;
#ifdef KESTROM_BENCH_XCB
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        xFd = xcb_get_file_descriptor(x11->connection());
#endif
    g_pumpCosts = {{"Qt's dispatcher every time (old pump)", {}},
                   {"glib's complete pending check alone", {}, pending && defaultContext,
                    "glib's functions are not in this process"},
                   {"poll() of the X connection alone", {}, xFd >= 0, "no X connection"},
                   {"time-gated pump (new pump)", {}}};
    constexpr int calls = 20000;
    for (auto _ : state) {
        usePump(Pump::Old);
        g_pumpCosts[0].ns.push_back(nsPerCall([] { tk::DoEvents(); }, calls));
        if (g_pumpCosts[1].measured)
            g_pumpCosts[1].ns.push_back(nsPerCall([&] { benchmark::DoNotOptimize(pending(defaultContext())); }, calls));
        if (g_pumpCosts[2].measured) {
            g_pumpCosts[2].ns.push_back(nsPerCall([&] {
                pollfd p{xFd, POLLIN, 0};
                benchmark::DoNotOptimize(poll(&p, 1, 0));
            }, calls));
        }
        usePump(Pump::New);
        g_pumpCosts[3].ns.push_back(nsPerCall([] { tk::DoEvents(); }, calls));
        state.SetIterationTime(g_pumpCosts[3].ns.back() * calls / 1e9);
    }
    usePump(Pump::New);
    form.Unload();
}

// Notes when the generator's window is hidden.
class HideClock : public QObject {
public:
    std::atomic<Clock::rep> hiddenAt{0};
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && hiddenAt == 0)
            hiddenAt = Clock::now().time_since_epoch().count();
        return false;
    }
};

std::vector<double> g_stopToHidden[2], g_stopToUnmapped[2];
bool g_stopsRan = false;

// A "Stop!!" click arrives from outside while the run is busy, at a random moment of an image;
// timed to the window's Hide and, under X, to the moment the X server no longer shows it. The
// iterations alternate between the old pump and the new one. A stop whose click, Hide or unmap
// was not seen is kept as NaN.
void BM_StopToDisappearance(benchmark::State& state)
{
    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    auto& gen = tk::form<kestrom::frmFractal>();
    std::mt19937 random(4);
    int iteration = 0, failedStops = 0;
    g_stopsRan = true;
    for (auto _ : state) {
        const int p = iteration++ % 2;
        usePump(p == 0 ? Pump::Old : Pump::New);
        HideClock hide;
        std::thread clicker;
        std::atomic<Clock::rep> clickedAt{0}, unmappedAt{0};
        std::atomic<bool> askedX{false};
        bool started = false, messaged = false;
        Watcher watcher(1, [&] {
            messaged |= answerMessage();
            if (started || !gen.IsLoaded() || gen.lblNum.Caption().toInt() < 1)
                return;
            started = true;
            gen.window()->installEventFilter(&hide);
            auto* button = static_cast<QPushButton*>(gen.cmdStop.widget());
            const auto window = static_cast<std::uint32_t>(gen.window()->winId());
            const int delayMs = std::uniform_int_distribution<int>(5, 60)(random);
            clicker = std::thread([button, window, delayMs, &clickedAt, &unmappedAt, &askedX] {
#ifdef KESTROM_BENCH_XCB
                xcb_connection_t* c = QGuiApplication::platformName() == "xcb" ? xcb_connect(nullptr, nullptr) : nullptr;
#endif
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                clickedAt = Clock::now().time_since_epoch().count();
                QMetaObject::invokeMethod(button, [button] { button->click(); }, Qt::QueuedConnection);
#ifdef KESTROM_BENCH_XCB
                if (c && !xcb_connection_has_error(c)) {
                    askedX = true;
                    // Asks the X server until the window is no longer viewable.
                    for (int i = 0; i < 100000; ++i) {
                        auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
                        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
                        std::free(reply);
                        if (!viewable) {
                            unmappedAt = Clock::now().time_since_epoch().count();
                            break;
                        }
                    }
                }
                if (c)
                    xcb_disconnect(c);
#else
                (void)window;
                (void)askedX;
#endif
            });
        });
        main.cmdBegin.click();
        if (clicker.joinable())
            clicker.join();
        // A time is taken only from a click to an event after it, in a run that ended by the click.
        const auto since = [&](Clock::rep t) {
            if (messaged || clickedAt == 0 || t == 0 || t < clickedAt)
                return kNotMeasured;
            return seconds(Clock::duration(t - clickedAt));
        };
        const double toHidden = since(hide.hiddenAt);
        g_stopToHidden[p].push_back(toHidden);
        const double toUnmapped = since(unmappedAt);
        if (askedX || !std::isnan(toUnmapped))
            g_stopToUnmapped[p].push_back(toUnmapped);
        const double time = askedX ? toUnmapped : toHidden;
        if (std::isnan(time) || std::isnan(toHidden))
            ++failedStops;
        else
            state.SetIterationTime(time);
    }
    usePump(Pump::New);
    if (failedStops != 0)
        state.SkipWithError("stops were not measured");
}

void printSpread(const char* what, const std::vector<double>& values)
{
    const Spread s = spread(values);
    if (!s.measured()) {
        printFailure("%-44s FAILED: not measured\n", what);
        return;
    }
    std::printf("%-44s min %7.3f ms   median %7.3f ms   max %7.3f ms   (%zu stops)", what, s.min * 1e3,
                s.median * 1e3, s.max * 1e3, s.count);
    if (s.notMeasured != 0)
        printFailure("   FAILED: %zu stops not measured", s.notMeasured);
    std::printf("\n");
}

// One row of min / median / max, each times `scale`, with `decimals` places; FAILED when nothing
// was measured, and a count of the samples that were not.
void printRow(const char* label, const Spread& s, int decimals, double scale = 1, const char* note = "")
{
    if (!s.measured()) {
        printFailure("  %-32s FAILED: not measured\n", label);
        return;
    }
    std::printf("  %-32s %8.*f %8.*f %8.*f%s", label, decimals, s.min * scale, decimals, s.median * scale, decimals,
                s.max * scale, note);
    if (s.notMeasured != 0)
        printFailure("   FAILED: %zu not measured", s.notMeasured);
    std::printf("\n");
}

// One long run; the resident memory sampled every second, printed every `printEvery` seconds.
void sampleMemory(int runSeconds)
{
    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    auto& gen = tk::form<kestrom::frmFractal>();
    const auto start = Clock::now();
    std::vector<long> samples;
    const int printEvery = std::max(1, runSeconds / 20);
    std::printf("\nResident memory over a run of %d s (sampled every second):\n", runSeconds);
    std::printf("%8s %10s %12s\n", "time s", "images", "RSS KiB");
    QTimer timer;
    timer.setInterval(1000);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        if (!gen.IsLoaded())
            return;
        const long rss = residentKiB();
        samples.push_back(rss);
        const int elapsed = static_cast<int>(std::lround(seconds(Clock::now() - start)));
        if (elapsed % printEvery == 0 || elapsed >= runSeconds)
            std::printf("%8d %10s %12ld\n", elapsed, qPrintable(gen.lblNum.Caption()), rss);
        std::fflush(stdout);
        if (elapsed >= runSeconds)
            gen.cmdStop.click();
    });
    timer.start();
    main.cmdBegin.click();
    if (samples.size() < 3) {
        printFailure("FAILED: the memory was sampled %zu times, too few to judge\n", samples.size());
        return;
    }
    // The first seconds include the first paints and glyph caches; flatness is judged after them.
    const std::size_t settle = std::min<std::size_t>(5, samples.size() - 1);
    const auto [lo, hi] = std::minmax_element(samples.begin() + static_cast<long>(settle), samples.end());
    std::printf("RSS after %zu s: %ld KiB, at the end: %ld KiB, range after that: %ld..%ld KiB (spread %ld KiB)\n",
                settle, samples[settle], samples.back(), *lo, *hi, *hi - *lo);
}

} // namespace

BENCHMARK_TEMPLATE(BM_BareLoop, bareSweep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_BareLoop, bareSweepPointByPoint)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Breakdown)->Arg(0)->Arg(3)->Arg(4)->Arg(1)->Arg(6)->Arg(5)->Arg(2)->Arg(7)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EmptyPump)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CheckCost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_RowBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_ColumnPlot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_WindowSweep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StopToDisappearance)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);

int main(int argc, char** argv)
{
    int rssSeconds = 60;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rss-seconds=", 14) == 0)
            rssSeconds = std::atoi(argv[i] + 14);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    QApplication app(count, args.data());
    QApplication::setQuitOnLastWindowClosed(false);
    tk::installDefaultFont();
    benchmark::Initialize(&count, args.data());
    g_machine = bench::registerStates();
    {
        // The generator's size on this screen, for the bare loops; the window is checked against it.
        auto& probe = tk::form<PlainGenerator>();
        probe.Show();
        g_columns = static_cast<int>(probe.pctGen.ScaleWidth()) + 1;
        g_rows = static_cast<int>(probe.pctGen.ScaleHeight()) + 1;
        probe.Unload();
    }
    std::printf("The generator's images here: %d x %d points (the bare loops draw as many)\n", g_columns, g_rows);
    std::printf("Platform: %s; AVX %s; whether the upper YMM halves are in use %s\n",
                qPrintable(QGuiApplication::platformName()), g_machine.avx ? "yes" : "no",
                g_machine.inUseVisible ? "shown (XGETBV 1)" : "not shown");
    benchmark::RunSpecifiedBenchmarks();

    if (!g_pumpCosts.empty()) {
        std::printf("\nA pump that finds nothing to do, ns per pump (min / median / max of %zu rounds):\n",
                    g_pumpCosts[0].ns.size());
        for (const auto& c : g_pumpCosts) {
            if (!c.measured || c.ns.empty()) {
                printFailure("  %-40s FAILED: not measured (%s)\n", c.what, c.why);
                continue;
            }
            const Spread s = spread(c.ns);
            std::printf("  %-40s %8.1f %8.1f %8.1f\n", c.what, s.min, s.median, s.max);
        }
        std::printf("  (Qt offers no public check for its posted events; a complete pending check\n"
                    "   has to ask glib, which polls every source.)\n");
    }
    const char* checkSurfaces[] = {"on an image through a kept pointer", "on pctGen"};
    for (int which = 0; which < 2; ++which) {
        if (g_loopsChecked[which].empty())
            continue;
        std::vector<double> before, after;
        for (std::size_t i = 0; i < g_loopsChecked[which].size(); ++i) {
            before.push_back((g_loopsWorkingOnly[which][i] - g_loopsPlain[which][i]) * 1e6);
            after.push_back((g_loopsChecked[which][i] - g_loopsPlain[which][i]) * 1e6);
        }
        const Spread plain = spread(g_loopsPlain[which]);
        std::printf("\nThe check's own cost per image, the run's loops %s (%zu rounds of three\n"
                    "sweeps in turn, every fourth level, the clean register state; min / median / max):\n",
                    checkSurfaces[which], after.size());
        printRow("loops without the check, us", plain, 1, 1e6);
        printRow("with the working value only, us", spread(g_loopsWorkingOnly[which]), 1, 1e6, "   (the check before)");
        printRow("with every value, us", spread(g_loopsChecked[which]), 1, 1e6, "   (the check now)");
        const Spread b = spread(before), a = spread(after);
        printRow("the check before, us per image", b, 1);
        printRow("the check now, us per image", a, 1);
        if (b.measured() && a.measured() && plain.measured())
            std::printf("  (the check's median: %.1f%% of the loops before, %.1f%% now)\n",
                        100 * b.median / (plain.median * 1e6), 100 * a.median / (plain.median * 1e6));
    }
    if (!g_columnPSet.empty()) {
        std::vector<double> saved, ratio;
        for (std::size_t i = 0; i < g_columnPSet.size(); ++i) {
            saved.push_back((g_pointPSet[i] - g_columnPSet[i]) * 1e6);
            ratio.push_back(g_pointPSet[i] / g_columnPSet[i]);
        }
        const Spread point = spread(g_pointPSet), column = spread(g_columnPSet), d = spread(saved), q = spread(ratio);
        std::printf("\nThe run's loops on pctGen, PSet point by point against a column at a time (%zu alternating\n"
                    "pairs, every fourth level, upper vector halves cleared before each; min / median / max):\n",
                    saved.size());
        std::printf("  PSet per point            %8.1f %8.1f %8.1f us per image\n", point.min * 1e6, point.median * 1e6,
                    point.max * 1e6);
        std::printf("  PSet through its column   %8.1f %8.1f %8.1f us per image\n", column.min * 1e6,
                    column.median * 1e6, column.max * 1e6);
        std::printf("  saved                     %8.1f %8.1f %8.1f us per image (point / column %.3f %.3f %.3f)\n",
                    d.min, d.median, d.max, q.min, q.median, q.max);
    }
    for (int which = 0; which < 2; ++which) {
        if (g_blockLoops[which].empty())
            continue;
        std::vector<double> ratio;
        for (std::size_t i = 0; i < g_blockLoops[which].size(); ++i)
            ratio.push_back(g_pointLoops[which][i] / g_blockLoops[which][i]);
        std::printf("\nThe run's loops %s, a block of %d rows at a time against point by point\n"
                    "(%zu alternating pairs, every fourth level; min / median / max):\n",
                    checkSurfaces[which], kestrom::kRowBlock, ratio.size());
        printRow("block of rows, us per image", spread(g_blockLoops[which]), 1, 1e6);
        printRow("point by point, us per image", spread(g_pointLoops[which]), 1, 1e6);
        printRow("ratio point by point / block", spread(ratio), 3);
    }
    if (!g_pointByPointRates.empty()) {
        std::printf("\nImages per second, one sweep of levels 2 to 80 (237 images of %d x %d points),\n"
                    "%zu rounds, each window sweep between two bare ones in the same register state, its\n"
                    "ratio taken against both (min / median / max). Register state of the upper YMM halves:\n"
                    "as built is what the code before left; clean is after a vzeroupper, dirty with one\n"
                    "upper half set, after every pump of the window and before the bare loop.\n",
                    g_columns, g_rows, g_pointByPointRates.size());
        if (!g_machine.avx)
            std::printf("  (this CPU or system runs no AVX code: every state is clean, the dirty one cannot be made)\n");
        else if (!g_machine.inUseVisible)
            std::printf("  (this CPU does not show whether the upper halves are in use: the states are set, not verified)\n");
        const Spread pointByPoint = spread(g_pointByPointRates);
        printRow("bare loop, as built", spread(g_bareRates[kNewPumpCheck]), 1);
        printRow("bare loop, clean", spread(g_bareRates[kCleanCheck]), 1);
        if (g_machine.avx)
            printRow("bare loop, dirty", spread(g_bareRates[kDirtyCheck]), 1);
        printRow("bare loop, point by point", pointByPoint, 1, 1, "   (clean, once a round; the floor before)");
        for (int v = 0; v < kVariants; ++v) {
            if (!runnable(kWindowVariants[v])) {
                std::printf("  %-32s skipped: no AVX\n", kWindowVariants[v].label);
                continue;
            }
            const Spread cpu = spread(g_cpuShares[v]);
            char note[96] = "";
            int at = 0;
            if (cpu.measured())
                at = std::snprintf(note, sizeof note, "   (process CPU %.0f%% of one core", cpu.median * 100);
            if (at > 0 && g_variantPumps[v] > 0)
                std::snprintf(note + at, sizeof note - static_cast<std::size_t>(at), "; pumps leaving it dirty %.0f%%)",
                              100.0 * static_cast<double>(g_variantPumpsLeftDirty[v]) / static_cast<double>(g_variantPumps[v]));
            else if (at > 0)
                std::snprintf(note + at, sizeof note - static_cast<std::size_t>(at), ")");
            printRow(kWindowVariants[v].label, spread(g_windowRates[v]), 1, 1, note);
        }
        std::printf("Ratio window / bare loop in the same state (min / median / max):\n");
        for (int v = 0; v < kVariants; ++v)
            if (runnable(kWindowVariants[v]))
                printRow(kWindowVariants[v].label, spread(g_ratios[v]), 3);
        std::printf("  target with the check on: at least 0.65 (clean: new pump, check)\n");
        const Spread cleanBare = spread(g_bareRates[kCleanCheck]);
        std::printf("Ratio window / bare loop clean, the medians (what each state costs against the floor):\n");
        for (int v = 0; v < kVariants; ++v) {
            if (!runnable(kWindowVariants[v]))
                continue;
            const Spread r = spread(g_windowRates[v]);
            if (r.measured() && cleanBare.measured())
                std::printf("  %-32s %8.3f\n", kWindowVariants[v].label, r.median / cleanBare.median);
            else
                printFailure("  %-32s FAILED: not measured\n", kWindowVariants[v].label);
        }
        std::printf("Ratio window / bare loop point by point, the medians (the floor before):\n");
        for (int v = 0; v < kVariants; ++v) {
            if (!runnable(kWindowVariants[v]))
                continue;
            const Spread r = spread(g_windowRates[v]);
            if (r.measured() && pointByPoint.measured())
                std::printf("  %-32s %8.3f\n", kWindowVariants[v].label, r.median / pointByPoint.median);
            else
                printFailure("  %-32s FAILED: not measured\n", kWindowVariants[v].label);
        }
        std::printf("The check in the window, us per image:\n");
        const std::pair<int, int> checkPairs[] = {{kNewPumpCheck, kNewPumpNoCheck}, {kCleanCheck, kCleanNoCheck},
                                                  {kDirtyCheck, kDirtyNoCheck}};
        for (const auto& [with, without] : checkPairs) {
            if (!runnable(kWindowVariants[with]))
                continue;
            std::vector<double> checkPerImage;
            for (std::size_t i = 0; i < g_windowRates[with].size() && i < g_windowRates[without].size(); ++i)
                checkPerImage.push_back((1 / g_windowRates[with][i] - 1 / g_windowRates[without][i]) * 1e6);
            printRow(kWindowVariants[with].label, spread(checkPerImage), 1);
        }
    }
    if (g_stopsRan) {
        std::printf("\nFrom a \"Stop!!\" click to the window's disappearance:\n");
        printSpread("  old pump: to the window's Hide", g_stopToHidden[0]);
        printSpread("  new pump: to the window's Hide", g_stopToHidden[1]);
        printSpread("  old pump: to unmapped on the X server", g_stopToUnmapped[0]);
        printSpread("  new pump: to unmapped on the X server", g_stopToUnmapped[1]);
    }
    if (rssSeconds > 0)
        sampleMemory(rssSeconds);
    benchmark::Shutdown();
    if (g_failed)
        std::printf("\nFAILED: some measurements above could not be taken\n");
    // Ends as tk::End does, with the outcome as the exit status.
    std::fflush(nullptr);
    std::_Exit(g_failed ? 1 : 0);
}
