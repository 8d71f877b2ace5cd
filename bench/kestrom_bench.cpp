// Benchmark of the stability tester: full images through the real generator window against the
// same points computed by a bare loop, the time from a "Stop!!" click to the window's
// disappearance, and the resident memory over a long run. Run it under X (bench/kestrom_bench.sh).
//
// Extra option: --rss-seconds=N, the length of the memory sample (default 60; 0 skips it).
#include "kestrom/frmFractal.h"
#include "kestrom/frmMain.h"

#include "toolkit/PictureBox.h"
#include "toolkit/Runtime.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#ifdef KESTROM_BENCH_XCB
#include <xcb/xcb.h>
#endif

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kImagesPerSweep = 237; // levels 2 to 80, three images each
constexpr int kColumns = 414;        // x from 0 to 413
constexpr int kRows = 334;           // y from 0 to 333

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
// multiplications and the conversion per point, the colours written to an array.
void bareSweep(std::vector<std::int32_t>& colours)
{
    const double W = 413, H = 333;
    for (double k = 2; k <= 80; k += 1) {
        for (int f = 0; f < 3; ++f) {
            for (int x = 0; x < kColumns; ++x) {
                for (int y = 0; y < kRows; ++y) {
                    const double arg = std::fabs((x - W / 2) * (y - H / 2));
                    double v = f == 0 ? std::atan(arg) : f == 1 ? std::sin(arg) : std::log(arg);
                    for (int n = 0; n < 5; ++n)
                        v = -(v * k);
                    const double r = std::nearbyint(v);
                    if (r >= -2147483648.0 && r <= 2147483647.0)
                        colours[static_cast<std::size_t>(x * kRows + y)] = static_cast<std::int32_t>(r);
                }
            }
            benchmark::ClobberMemory();
        }
    }
}

void BM_BareLoop(benchmark::State& state)
{
    std::vector<std::int32_t> colours(static_cast<std::size_t>(kColumns * kRows));
    for (auto _ : state) {
        bareSweep(colours);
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
        pctGen.setScaleMode(3);
        pctGen.create({0, 0, 6255, 5055});
    }
};

// One sweep of drawImagePoints on `surface`, with `afterColumn` after every column.
template <class Surface, class AfterColumn>
void pointSweep(Surface& surface, AfterColumn&& afterColumn)
{
    kestrom::RunValues run;
    for (run.k = 2; run.k <= 80; run.k += 1) {
        run.functionValue = 2;
        for (const auto f : kestrom::kFractalFunctions)
            kestrom::drawImagePoints(surface, f, run, afterColumn);
    }
}

// Where the window's time goes: the run's loops on an array, then on the real picture box, then
// with the pump after every column.
void BM_Breakdown(benchmark::State& state)
{
    const int stage = static_cast<int>(state.range(0));
    ArraySurface array;
    ImageSurface image;
    auto& form = tk::form<PlainGenerator>();
    form.Show();
    for (auto _ : state) {
        if (stage == 0)
            pointSweep(array, [] { return true; });
        else if (stage == 1)
            pointSweep(form.pctGen, [] { return true; });
        else if (stage == 3)
            pointSweep(image, [] { return true; });
        else
            pointSweep(form.pctGen, [] { tk::DoEvents(); return true; });
        benchmark::DoNotOptimize(array.colours.data());
    }
    form.Unload();
    const char* labels[] = {"loops on an array", "loops on pctGen", "loops on pctGen + pump per column",
                            "loops on an image through a kept pointer"};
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

// One sweep of the real window: the run started through "Begin Fractal Testing!", timed from the
// first completed image to image 237, then stopped. Returns the images per second and the share
// of one core the process used meanwhile.
std::pair<double, double> windowSweep()
{
    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    auto& gen = tk::form<kestrom::frmFractal>();
    Clock::time_point t0{}, t1{};
    double cpu0 = 0, cpu1 = 0;
    bool stopAsked = false;
    Watcher watcher(1, [&] {
        if (!gen.IsLoaded() || stopAsked)
            return;
        const QString n = gen.lblNum.Caption();
        if (n == "1" && t0 == Clock::time_point{}) {
            t0 = Clock::now();
            cpu0 = cpuSeconds();
        }
        if (n == QString::number(kImagesPerSweep)) {
            t1 = Clock::now();
            cpu1 = cpuSeconds();
            stopAsked = true;
            gen.cmdStop.click();
        }
    });
    main.cmdBegin.click();
    const double wall = seconds(t1 - t0);
    return {(kImagesPerSweep - 1) / wall, (cpu1 - cpu0) / wall};
}

std::vector<double> g_bareRates, g_windowRates, g_cpuShares;

// The bare loop and the window, one sweep each per iteration, side by side so that both see the
// same machine; the manual time is the window's.
void BM_SideBySide(benchmark::State& state)
{
    std::vector<std::int32_t> colours(static_cast<std::size_t>(kColumns * kRows));
    for (auto _ : state) {
        const auto start = Clock::now();
        bareSweep(colours);
        benchmark::DoNotOptimize(colours.data());
        g_bareRates.push_back(kImagesPerSweep / seconds(Clock::now() - start));
        const auto [rate, cpu] = windowSweep();
        g_windowRates.push_back(rate);
        g_cpuShares.push_back(cpu);
        state.SetIterationTime(kImagesPerSweep / rate);
        state.counters["bare_images_per_s"] = g_bareRates.back();
        state.counters["window_images_per_s"] = rate;
        state.counters["ratio"] = rate / g_bareRates.back();
        state.counters["cpu_share"] = cpu;
    }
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

std::vector<double> g_stopToHidden, g_stopToUnmapped;

// A "Stop!!" click arrives from outside while the run is busy, at a random moment of an image;
// timed to the window's Hide and, under X, to the moment the X server no longer shows it.
void BM_StopToDisappearance(benchmark::State& state)
{
    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    auto& gen = tk::form<kestrom::frmFractal>();
    std::mt19937 random(4);
    for (auto _ : state) {
        HideClock hide;
        std::thread clicker;
        std::atomic<Clock::rep> clickedAt{0}, unmappedAt{0};
        bool started = false;
        Watcher watcher(1, [&] {
            if (started || !gen.IsLoaded() || gen.lblNum.Caption() != "1")
                return;
            started = true;
            gen.window()->installEventFilter(&hide);
            auto* button = static_cast<QPushButton*>(gen.cmdStop.widget());
            const auto window = static_cast<std::uint32_t>(gen.window()->winId());
            const int delayMs = std::uniform_int_distribution<int>(5, 60)(random);
            clicker = std::thread([button, window, delayMs, &clickedAt, &unmappedAt] {
#ifdef KESTROM_BENCH_XCB
                xcb_connection_t* c = QGuiApplication::platformName() == "xcb" ? xcb_connect(nullptr, nullptr) : nullptr;
#endif
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                clickedAt = Clock::now().time_since_epoch().count();
                QMetaObject::invokeMethod(button, [button] { button->click(); }, Qt::QueuedConnection);
#ifdef KESTROM_BENCH_XCB
                if (c && !xcb_connection_has_error(c)) {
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
#endif
            });
        });
        main.cmdBegin.click();
        if (clicker.joinable())
            clicker.join();
        const auto clicked = Clock::time_point(Clock::duration(clickedAt.load()));
        const double toHidden = seconds(Clock::time_point(Clock::duration(hide.hiddenAt.load())) - clicked);
        g_stopToHidden.push_back(toHidden);
        if (unmappedAt != 0)
            g_stopToUnmapped.push_back(seconds(Clock::time_point(Clock::duration(unmappedAt.load())) - clicked));
        state.SetIterationTime(unmappedAt != 0 ? g_stopToUnmapped.back() : toHidden);
    }
}

void printSpread(const char* what, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%-34s min %7.3f ms   median %7.3f ms   max %7.3f ms   (%zu stops)\n", what, values.front() * 1e3,
                values[values.size() / 2] * 1e3, values.back() * 1e3, values.size());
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
    if (samples.size() < 3)
        return;
    // The first seconds include the first paints and glyph caches; flatness is judged after them.
    const std::size_t settle = std::min<std::size_t>(5, samples.size() - 1);
    const auto [lo, hi] = std::minmax_element(samples.begin() + static_cast<long>(settle), samples.end());
    std::printf("RSS after %zu s: %ld KiB, at the end: %ld KiB, range after that: %ld..%ld KiB (spread %ld KiB)\n",
                settle, samples[settle], samples.back(), *lo, *hi, *hi - *lo);
}

} // namespace

BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Breakdown)->Arg(0)->Arg(3)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StopToDisappearance)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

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
    std::printf("Platform: %s\n", qPrintable(QGuiApplication::platformName()));
    benchmark::RunSpecifiedBenchmarks();

    if (!g_windowRates.empty()) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < g_windowRates.size(); ++i)
            ratios.push_back(g_windowRates[i] / g_bareRates[i]);
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("\nImages per second, one sweep of levels 2 to 80 (237 images of 414 x 334 points),\n"
                    "median of %zu side-by-side pairs:\n", ratios.size());
        std::printf("  bare loop      %8.1f\n", median(g_bareRates));
        std::printf("  real window    %8.1f   (process CPU %.0f%% of one core)\n", median(g_windowRates),
                    median(g_cpuShares) * 100);
        std::printf("  ratio window / bare loop: median %.3f, lowest %.3f, highest %.3f (target at least 0.333)\n",
                    median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    if (!g_stopToHidden.empty())
        std::printf("\nFrom a \"Stop!!\" click to the window's disappearance:\n");
    printSpread("  to the window's Hide", g_stopToHidden);
    printSpread("  to unmapped on the X server", g_stopToUnmapped);
    if (rssSeconds > 0)
        sampleMemory(rssSeconds);
    benchmark::Shutdown();
    std::fflush(stdout);
    tk::End();
}
