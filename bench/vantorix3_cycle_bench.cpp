// One artifact-test cycle of a 200 x 200 bitmap through the real windows, side by side with a bare
// xcb program doing the same 71,901 moves and one readback. Run under X: bench/vantorix3_bench.sh.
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
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// The cycle with each part timed on its own, through the same engine operations the run uses.
void BM_CycleParts(benchmark::State& state)
{
    auto& stage = tk::form<testsupport::Stage>();
    stage.Show();
    vantorix3::clsQuarnvell q;
    q.SetConsoleObject(stage.txtConsole);
    q.AddBitmap(g_folder + QDir::separator() + QStringLiteral("colourbars.bmp"));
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
    record(state, "record", total.record);
    record(state, "motion loop", total.motion);
    record(state, "pump", total.pump);
    record(state, "test", total.test);
    record(state, "cycle (parts)", total.record + total.motion + total.pump + total.test);
    tk::testing::resetForms();
}
BENCHMARK(BM_CycleParts)->Unit(benchmark::kMillisecond)->Iterations(20);

// A whole run of one bitmap through frmMain's Begin Test and the real test window: the cycle plus
// showing and closing the window and the console lines.
void BM_TestRunThroughWindows(benchmark::State& state)
{
    tk::testing::setAppPath(g_folder);
    auto& main = tk::form<vantorix3::frmMain>();
    main.Show();
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        main.cmdBeginTest.click();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["artifacts"] = main.Quarnvell->GetScore(0);
    record(state, "whole run", seconds);
    tk::testing::resetForms();
    tk::testing::setAppPath(QString());
}
BENCHMARK(BM_TestRunThroughWindows)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same 71,901 moves of a 200 x 200 child window and one readback of it, in bare xcb.
void BM_BareXcb(benchmark::State& state)
{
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
    xcb_create_window(c, XCB_COPY_FROM_PARENT, pic, top, 0, 0, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL, picValues);
    xcb_map_window(c, pic);
    xcb_map_window(c, top);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (double Angle = 1; Angle <= 720; Angle += 0.01) {
            const double r = Angle * (3.1415 / 180);
            const auto left = static_cast<int32_t>(std::nearbyint(std::nearbyint(std::cos(r) * 50) + W / 2.0 - 100));
            const auto topPos = static_cast<int32_t>(std::nearbyint(std::nearbyint(-std::sin(r) * 30) + H / 2.0 - 100));
            const uint32_t xy[] = {static_cast<uint32_t>(left), static_cast<uint32_t>(topPos)};
            xcb_configure_window(c, pic, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
        }
        auto* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(W / 2 - 50),
                             static_cast<int16_t>(H / 2 - 100), 200, 200, ~0u),
            nullptr);
        benchmark::DoNotOptimize(image);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        std::free(image);
    }
    record(state, "bare xcb", seconds);
    xcb_disconnect(c);
}
BENCHMARK(BM_BareXcb)->Unit(benchmark::kMillisecond)->Iterations(20);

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
    QFile::copy(QStringLiteral(PROGRAM_DIR "/colourbars.bmp"), g_folder + QStringLiteral("/colourbars.bmp"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    auto& s = secondsPerIteration();
    std::printf("\nper 200 x 200 bitmap cycle (ms):\n");
    for (const char* name : {"record", "motion loop", "pump", "test", "cycle (parts)", "whole run", "bare xcb"})
        std::printf("  %-14s %8.3f\n", name, s[name] * 1e3);
    if (s["bare xcb"] > 0) {
        std::printf("ratio cycle / bare xcb:      %.2f (target at most 2.5)\n", s["cycle (parts)"] / s["bare xcb"]);
        std::printf("ratio whole run / bare xcb:  %.2f\n", s["whole run"] / s["bare xcb"]);
    }
    return 0;
}
