// Artifact-test cycles of several picture sizes through the real windows, side by side with a bare
// xcb program doing the same motion and one readback: once with only the moves that change the
// place (what the toolkit sends, the floor to measure against) and once with all 71,901.
// Run under X: bench/vantorix3_bench.sh.
#include "support/Stage.h"

#include "vantorix3/clsQuarnvell.h"
#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include "toolkit/Display.h"
#include "toolkit/Form.h"
#include "toolkit/PictureBox.h"
#include "toolkit/Runtime.h"
#include "toolkit/TextBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, double>& secondsPerIteration()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void record(benchmark::State& state, const std::string& name, double seconds)
{
    secondsPerIteration()[name] = seconds / static_cast<double>(state.iterations());
}

QString g_folder;

struct Parts {
    double record = 0, motion = 0, pump = 0, test = 0;
};

QString sizeName(int w, int h)
{
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

std::string key(const char* what, int w, int h)
{
    return std::string(what) + " " + sizeName(w, h).toStdString();
}

// The cycle with each part timed on its own, through the same engine operations the run uses.
void BM_CycleParts(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    auto& stage = tk::form<testsupport::Stage>();
    stage.Show();
    vantorix3::clsQuarnvell q;
    q.SetConsoleObject(stage.txtConsole);
    q.AddBitmap(g_folder + QDir::separator() + sizeName(w, h) + QStringLiteral(".bmp"));
    q.SetTestObject(stage.pctTest);
    q.LoadBitmap(0);
    for (int i = 0; i < 20; ++i) {
        tk::DoEvents();
        QThread::msleep(5);
    }
    Parts total;
    std::int32_t score = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        q.RecordPixels();
        auto t1 = Clock::now();
        vantorix3::runMotionLoop([&] { return std::pair{stage.ScaleWidth(), stage.pctTest.ScaleWidth()}; },
                                 [&] { return std::pair{stage.ScaleHeight(), stage.pctTest.ScaleHeight()}; },
                                 [&](std::int32_t l, std::int32_t t) { q.MoveTestObject(l, t); });
        auto t2 = Clock::now();
        tk::DoEvents();
        auto t3 = Clock::now();
        q.TestPixels(0);
        auto t4 = Clock::now();
        score += q.GetScore(0);
        total.record += std::chrono::duration<double>(t1 - t0).count();
        total.motion += std::chrono::duration<double>(t2 - t1).count();
        total.pump += std::chrono::duration<double>(t3 - t2).count();
        total.test += std::chrono::duration<double>(t4 - t3).count();
    }
    state.counters["artifacts"] = score;
    record(state, key("record", w, h), total.record);
    record(state, key("motion loop", w, h), total.motion);
    record(state, key("pump", w, h), total.pump);
    record(state, key("test", w, h), total.test);
    record(state, key("cycle", w, h), total.record + total.motion + total.pump + total.test);
    tk::testing::resetForms();
}

// A whole run of one bitmap through frmMain's Begin Test and the real test window: the cycle plus
// showing and closing the window and the console lines.
void BM_TestRunThroughWindows(benchmark::State& state)
{
    QTemporaryDir own;
    QFile::copy(g_folder + QStringLiteral("/200x200.bmp"), own.path() + QStringLiteral("/200x200.bmp"));
    tk::testing::setAppPath(own.path());
    auto& main = tk::form<vantorix3::frmMain>();
    main.Show();
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        main.cmdBeginTest.click();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["artifacts"] = main.Quarnvell->GetScore(0);
    record(state, "whole run 200x200", seconds);
    tk::testing::resetForms();
    tk::testing::setAppPath(QString());
}
BENCHMARK(BM_TestRunThroughWindows)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same motion of a w x h child window (with its 2-pixel border) and one readback of its
// interior, in bare xcb. Mode 0: every one of the 71,901 passes sends a configure request, flushed
// as the buffer fills. Modes 1 and 2: a pass whose place equals the last one sends nothing, as the
// toolkit does, with a flush after each move (1, what the toolkit does) or without (2); the faster
// of the two is the floor the cycle is measured against.
void BM_BareXcb(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    const bool changesOnly = mode != 0;
    const bool flushEach = mode == 1;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int W = screen->width_in_pixels, H = screen->height_in_pixels;
    const xcb_window_t top = xcb_generate_id(c);
    const uint32_t topValues[] = {screen->black_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, top, screen->root, 0, 0, static_cast<uint16_t>(W), static_cast<uint16_t>(H), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      topValues);
    const xcb_window_t pic = xcb_generate_id(c);
    const uint32_t picValues[] = {0x00FF8000};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, pic, top, 0, 0, static_cast<uint16_t>(w + 4), static_cast<uint16_t>(h + 4), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, picValues);
    xcb_map_window(c, pic);
    xcb_map_window(c, top);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    double seconds = 0;
    int sent = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        int lastLeft = std::numeric_limits<int>::min(), lastTop = 0;
        int32_t left = 0, topPos = 0;
        sent = 0;
        for (double Angle = 1; Angle <= 720; Angle += 0.01) {
            const double r = Angle * (3.1415 / 180);
            left = static_cast<int32_t>(std::nearbyint(std::nearbyint(std::cos(r) * 50) + W / 2.0 - w / 2.0));
            topPos = static_cast<int32_t>(std::nearbyint(std::nearbyint(-std::sin(r) * 30) + H / 2.0 - h / 2.0));
            if (changesOnly && left == lastLeft && topPos == lastTop)
                continue;
            lastLeft = left;
            lastTop = topPos;
            const uint32_t xy[] = {static_cast<uint32_t>(left), static_cast<uint32_t>(topPos)};
            xcb_configure_window(c, pic, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
            if (flushEach)
                xcb_flush(c);
            ++sent;
        }
        auto* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(left + 2),
                             static_cast<int16_t>(topPos + 2), static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
            nullptr);
        benchmark::DoNotOptimize(image);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        std::free(image);
    }
    state.counters["moves"] = sent;
    record(state, key(mode == 0 ? "bare, every pass" : mode == 1 ? "bare, changed, flushed" : "bare, changed", w, h), seconds);
    xcb_disconnect(c);
}

const int kSizes[][2] = {{50, 50}, {200, 200}, {400, 400}, {800, 600}};

void registerSizes()
{
    for (const auto& size : kSizes) {
        benchmark::RegisterBenchmark("BM_CycleParts", BM_CycleParts)
            ->Args({size[0], size[1]})
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        for (int mode : {1, 2, 0})
            benchmark::RegisterBenchmark("BM_BareXcb", BM_BareXcb)
                ->Args({size[0], size[1], mode})
                ->Unit(benchmark::kMillisecond)
                ->Iterations(20);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "this benchmark needs an X display (run bench/vantorix3_bench.sh)\n");
        return 1;
    }
    tk::installDefaultFont();
    QTemporaryDir dir;
    g_folder = dir.path();
    for (const auto& size : kSizes) {
        QImage picture(size[0], size[1], QImage::Format_RGB32);
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                picture.setPixel(x, y, qRgb((x * 5) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 7) & 0xFF));
        picture.save(g_folder + QDir::separator() + sizeName(size[0], size[1]) + QStringLiteral(".bmp"), "BMP");
    }

    registerSizes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    auto& s = secondsPerIteration();
    std::printf("\nscreen scale %.2f (device pixels per logical pixel); times per bitmap cycle in ms\n",
                QGuiApplication::primaryScreen()->devicePixelRatio());
    std::printf("bare chg: the faster bare loop of the changed places only (638 moves at 200 x 200 on 1024 x 768);\n"
                "bare all: the bare loop of all 71,901 passes\n");
    std::printf("%-9s %7s %7s %7s %7s %7s   %9s %9s   %s\n", "size", "record", "motion", "pump", "test", "cycle",
                "bare chg", "bare all", "cycle / bare chg (target)   cycle / bare all");
    for (const auto& size : kSizes) {
        const int w = size[0], h = size[1];
        const double changed = std::min(s[key("bare, changed, flushed", w, h)], s[key("bare, changed", w, h)]);
        const double all = s[key("bare, every pass", w, h)];
        const double cycle = s[key("cycle", w, h)];
        const char* target = w == 200 ? "(<= 1.3)" : w == 800 ? "(<= 1.2)" : "";
        std::printf("%-9s %7.2f %7.2f %7.2f %7.2f %7.2f   %9.2f %9.2f   %5.2f %-8s             %5.2f\n",
                    sizeName(w, h).toStdString().c_str(), s[key("record", w, h)] * 1e3, s[key("motion loop", w, h)] * 1e3,
                    s[key("pump", w, h)] * 1e3, s[key("test", w, h)] * 1e3, cycle * 1e3, changed * 1e3, all * 1e3,
                    changed > 0 ? cycle / changed : 0.0, target, all > 0 ? cycle / all : 0.0);
    }
    std::printf("whole run of one 200x200 bitmap through the windows: %.2f ms\n", s["whole run 200x200"] * 1e3);
    return 0;
}
