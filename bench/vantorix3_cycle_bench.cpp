// Artifact-test cycles of several picture sizes through the real windows, side by side with a bare
// xcb program doing the same motion and one readback: with only the moves that change the place
// (what the toolkit sends: the floor the cycle is measured against) and with all 71,901 passes.
// The cycle and the bare loops take turns, round after round, so that the machine's load falls on
// all of them alike. The pointer rests on the picture's path, where a user's pointer may well be
// (a picture that moved under the pointer would cost the cycle the crossing events). Run under X:
// bench/vantorix3_bench.sh.
//
//   vantorix3_cycle_bench [ROUNDS]                ROUNDS rounds of each size (default 25)
//   vantorix3_cycle_bench --flush-sweep [ROUNDS]  the cycle with its moves sent in groups of
//                                                 several sizes, round after round in turn
//
// The small sizes depend on where the X server runs: with a CPU of its own it carries out the
// cycle's moves while the motion loop still computes the next ones (at 50 x 50 the cycle then
// takes about 0.9 of the bare loop, which sends its moves only at the end); sharing the bench's
// CPU it does them afterwards (about 1.3). On a busy machine a run may land in either state:
// compare the cycle's "test" line, which holds the wait for the server.
//
// Exits 1 when a measurement failed: artifacts counted on a sound display, bare loops of the same
// moves that sent different numbers of them, a whole run without a score.
#include "Spread.h"

#include "support/Stage.h"

#include "vantorix3/clsQuarnvell.h"
#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include "toolkit/app/Program.h"
#include "toolkit/forms/Form.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/platform/Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// Set by every line that reports a failure; the exit status.
bool g_failed = false;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

QString sizeName(int w, int h)
{
    return QStringLiteral("%1x%2").arg(w).arg(h);
}

using bench::Spread;
using bench::spread;

// One cycle of the run through the engine and the real windows: record, motion loop, pump, check.
class Cycle {
public:
    Cycle(const QString& bitmap)
        : m_stage(tk::form<testsupport::Stage>())
    {
        m_stage.Show();
        m_engine.SetConsoleObject(m_stage.txtConsole);
        m_engine.AddBitmap(bitmap);
        m_engine.SetTestObject(m_stage.pctTest);
        m_engine.LoadBitmap(0);
        for (int i = 0; i < 20; ++i) {
            tk::DoEvents();
            QThread::msleep(5);
        }
    }
    ~Cycle() { tk::testing::resetForms(); }

    struct Parts {
        double record, motion, pump, test, total;
        int artifacts;
    };
    Parts run()
    {
        Parts p{};
        auto t = Clock::now();
        m_engine.RecordPixels();
        p.record = msSince(t);
        t = Clock::now();
        vantorix3::runMotionLoop([&] { return std::pair{m_stage.ScaleWidth(), m_stage.pctTest.ScaleWidth()}; },
                                 [&] { return std::pair{m_stage.ScaleHeight(), m_stage.pctTest.ScaleHeight()}; },
                                 [&](std::int32_t l, std::int32_t top) { m_engine.MoveTestObject(l, top); });
        p.motion = msSince(t);
        t = Clock::now();
        tk::DoEvents();
        p.pump = msSince(t);
        t = Clock::now();
        m_engine.TestPixels(0);
        p.test = msSince(t);
        p.total = p.record + p.motion + p.pump + p.test;
        p.artifacts = m_engine.GetScore(0);
        return p;
    }

private:
    testsupport::Stage& m_stage;
    vantorix3::clsQuarnvell m_engine;
};

// The same motion of a w x h child window (with a 2-pixel border) and one readback of its
// interior, in bare xcb on a connection of its own.
class BareLoop {
public:
    enum class Moves {
        Changed,        // a pass whose place equals the last one sends nothing, as the toolkit does
        ChangedFlushed, // the same with a flush after each move, as the toolkit does too
        Every,          // every one of the 71,901 passes sends a configure request
    };
    BareLoop(int w, int h)
        : m_w(w)
        , m_h(h)
    {
        m_c = xcb_connect(nullptr, nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_top = xcb_generate_id(m_c);
        const uint32_t topValues[] = {m_screen->black_pixel, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_top, m_screen->root, 0, 0, m_screen->width_in_pixels,
                          m_screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, topValues);
        m_pic = xcb_generate_id(m_c);
        const uint32_t picValues[] = {0x00FF8000};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_pic, m_top, 0, 0, static_cast<uint16_t>(w + 4),
                          static_cast<uint16_t>(h + 4), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL, picValues);
        xcb_map_window(m_c, m_pic);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~BareLoop() { xcb_disconnect(m_c); }

    // Puts the pointer where the centre of the picture passes at the ellipse's rightmost point: a
    // small picture moves in and out under it, a large one stays under it.
    void pointerOnThePath()
    {
        const int x = m_screen->width_in_pixels / 2 + 50, y = m_screen->height_in_pixels / 2;
        xcb_warp_pointer(m_c, XCB_NONE, m_screen->root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
        xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_screen->root), nullptr);
        m_pointer = p && p->root_x == x && p->root_y == y;
        std::free(p);
    }
    bool pointerPlaced() const { return m_pointer; }

    // The bare loop's full-screen window covers the test window while it runs, and only then.
    void show(bool on)
    {
        if (on)
            xcb_map_window(m_c, m_top);
        else
            xcb_unmap_window(m_c, m_top);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

    // Milliseconds for one motion and readback; `sent` is the number of moves sent.
    double run(Moves moves, int& sent)
    {
        const int W = m_screen->width_in_pixels, H = m_screen->height_in_pixels;
        const auto t0 = Clock::now();
        int lastLeft = std::numeric_limits<int>::min(), lastTop = 0;
        int32_t left = 0, top = 0;
        sent = 0;
        for (double Angle = 1; Angle <= 720; Angle += 0.01) {
            const double r = Angle * (3.1415 / 180);
            left = static_cast<int32_t>(std::nearbyint(std::nearbyint(std::cos(r) * 50) + W / 2.0 - m_w / 2.0));
            top = static_cast<int32_t>(std::nearbyint(std::nearbyint(-std::sin(r) * 30) + H / 2.0 - m_h / 2.0));
            if (moves != Moves::Every && left == lastLeft && top == lastTop)
                continue;
            lastLeft = left;
            lastTop = top;
            const uint32_t xy[] = {static_cast<uint32_t>(left), static_cast<uint32_t>(top)};
            xcb_configure_window(m_c, m_pic, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
            if (moves == Moves::ChangedFlushed)
                xcb_flush(m_c);
            ++sent;
        }
        std::free(xcb_get_image_reply(m_c,
                                      xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root,
                                                    static_cast<int16_t>(left + 2), static_cast<int16_t>(top + 2),
                                                    static_cast<uint16_t>(m_w), static_cast<uint16_t>(m_h), ~0u),
                                      nullptr));
        return msSince(t0);
    }

private:
    int m_w, m_h;
    bool m_pointer = false;
    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_top = 0, m_pic = 0;
};

int g_rounds = 25;
const int kSizes[][2] = {{50, 50}, {200, 200}, {400, 400}, {800, 600}};

void printSpread(const char* name, const Spread& s, const char* unit)
{
    if (!s.measured()) {
        std::printf("  %-34s FAILED: not measured\n", name);
        g_failed = true;
        return;
    }
    std::printf("  %-34s %9.2f %9.2f %9.2f %s\n", name, s.min, s.median, s.max, unit);
}

// All rounds of one size: the cycle and the bare loops in turn.
void sideBySide(const QString& folder, int w, int h)
{
    Cycle cycle(folder + QDir::separator() + sizeName(w, h) + QStringLiteral(".bmp"));
    BareLoop bare(w, h);
    bare.pointerOnThePath();
    std::vector<double> record, motion, pump, test, total, changed, flushed, every, ratio, ratioEvery;
    int artifacts = 0, movesChanged = 0, movesFlushed = 0, movesEvery = 0, unequalMoves = 0;
    for (int round = 0; round < g_rounds; ++round) {
        const Cycle::Parts p = cycle.run();
        artifacts += p.artifacts;
        bare.show(true);
        const double c = bare.run(BareLoop::Moves::Changed, movesChanged);
        const double f = bare.run(BareLoop::Moves::ChangedFlushed, movesFlushed);
        const double e = bare.run(BareLoop::Moves::Every, movesEvery);
        bare.show(false);
        if (movesFlushed != movesChanged)
            ++unequalMoves;
        // The test window is shown again: let it settle before the next cycle, untimed.
        for (int i = 0; i < 3; ++i) {
            tk::DoEvents();
            QThread::msleep(5);
        }
        record.push_back(p.record);
        motion.push_back(p.motion);
        pump.push_back(p.pump);
        test.push_back(p.test);
        total.push_back(p.total);
        changed.push_back(c);
        flushed.push_back(f);
        every.push_back(e);
        // Against the faster of the two bare loops that send the same moves as the toolkit.
        ratio.push_back(p.total / std::min(c, f));
        ratioEvery.push_back(p.total / e);
    }
    const char* target = w == 50 ? "  (target: at most 1.4)" : w == 200 ? "  (target: at most 1.15)"
                       : w == 800 ? "  (target: at most 1.1)" : "";
    std::printf("\n%s, %d rounds, %d artifacts counted in all; %d moves sent of the %d passes (min / median / max)\n",
                sizeName(w, h).toStdString().c_str(), g_rounds, artifacts, movesChanged, movesEvery);
    if (artifacts != 0) {
        std::printf("  FAILED: the cycle counted %d artifacts on a sound display\n", artifacts);
        g_failed = true;
    }
    if (!bare.pointerPlaced()) {
        std::printf("  FAILED: the pointer could not be put on the picture's path\n");
        g_failed = true;
    }
    if (unequalMoves != 0) {
        std::printf("  FAILED: in %d rounds the bare loop sent %d moves unflushed and %d flushed (the last round)\n",
                    unequalMoves, movesChanged, movesFlushed);
        g_failed = true;
    }
    printSpread("cycle: record", spread(record), "ms");
    printSpread("cycle: motion loop", spread(motion), "ms");
    printSpread("cycle: pump", spread(pump), "ms");
    printSpread("cycle: test", spread(test), "ms");
    printSpread("cycle", spread(total), "ms");
    printSpread("bare, changed places", spread(changed), "ms");
    printSpread("bare, changed places, each flushed", spread(flushed), "ms");
    printSpread("bare, all 71,901 passes", spread(every), "ms");
    printSpread("ratio cycle / bare changed places", spread(ratio), target);
    printSpread("ratio cycle / bare all passes", spread(ratioEvery), "");
}

// The cycle of one size with its moves sent in groups of each size in turn, round after round,
// beside the bare loop of the same moves.
void flushSweep(const QString& folder, int w, int h)
{
    const int groups[] = {1, 8, 16, 32, 64, 128, 256, 1 << 20};
    constexpr std::size_t kGroups = std::size(groups);
    Cycle cycle(folder + QDir::separator() + sizeName(w, h) + QStringLiteral(".bmp"));
    BareLoop bare(w, h);
    bare.pointerOnThePath();
    std::vector<double> motion[kGroups], total[kGroups], ratio[kGroups];
    int artifacts = 0, sent = 0;
    for (int round = 0; round < g_rounds; ++round) {
        for (std::size_t g = 0; g < kGroups; ++g) {
            tk::testing::setNativeMovesPerFlush(groups[g]);
            const Cycle::Parts p = cycle.run();
            artifacts += p.artifacts;
            bare.show(true);
            const double c = bare.run(BareLoop::Moves::Changed, sent);
            bare.show(false);
            for (int i = 0; i < 3; ++i) {
                tk::DoEvents();
                QThread::msleep(5);
            }
            motion[g].push_back(p.motion);
            total[g].push_back(p.total);
            ratio[g].push_back(p.total / c);
        }
    }
    tk::testing::setNativeMovesPerFlush(0);
    std::printf("\n%s, %d rounds, %d artifacts counted in all: moves sent in groups of (medians)\n",
                sizeName(w, h).toStdString().c_str(), g_rounds, artifacts);
    if (artifacts != 0 || !bare.pointerPlaced()) {
        std::printf("  FAILED: %s\n", artifacts ? "artifacts counted on a sound display" : "the pointer is not on the path");
        g_failed = true;
    }
    for (std::size_t g = 0; g < kGroups; ++g) {
        const Spread m = spread(motion[g]), t = spread(total[g]), r = spread(ratio[g]);
        char name[32];
        std::snprintf(name, sizeof name, groups[g] == (1 << 20) ? "all (never flushed)" : "%d", groups[g]);
        std::printf("  %-20s motion loop %7.2f ms   cycle %7.2f ms   cycle / bare %5.2f\n", name, m.median, t.median, r.median);
    }
}

// A whole run of one bitmap through frmMain's Begin Test and the real test window: the cycle plus
// showing and closing the window and the console lines.
void wholeRun(const QString& folder)
{
    QTemporaryDir own;
    const QString source = folder + QStringLiteral("/200x200.bmp");
    if (!own.isValid() || !QFile::copy(source, own.path() + QStringLiteral("/200x200.bmp"))) {
        std::printf("\nwhole run: FAILED: could not copy %s into a folder of its own\n", qPrintable(source));
        g_failed = true;
        return;
    }
    tk::testing::setAppPath(own.path());
    auto& main = tk::form<vantorix3::frmMain>();
    main.Show();
    std::vector<double> runs;
    int failed = 0;
    for (int round = 0; round < g_rounds; ++round) {
        // Only a run that reaches its end writes the score.
        main.lblScore.setCaption(QString());
        const auto t0 = Clock::now();
        main.cmdBeginTest.click();
        const double ms = msSince(t0);
        const bool scored = !main.lblScore.Caption().isEmpty();
        runs.push_back(scored ? ms : bench::kNotMeasured);
        failed += scored ? 0 : 1;
    }
    std::printf("\nwhole run of one 200x200 bitmap through the windows, %d runs (min / median / max), last score %d\n",
                g_rounds, main.Quarnvell->GetScore(0));
    if (failed != 0) {
        std::printf("  FAILED: %d of %d runs ended without a score\n", failed, g_rounds);
        g_failed = true;
    }
    printSpread("Begin Test to the score", spread(runs), "ms");
    tk::testing::resetForms();
    tk::testing::setAppPath(QString());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "this benchmark needs an X display (run bench/vantorix3_bench.sh)\n");
        return 1;
    }
    const bool sweep = argc >= 2 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--flush-sweep");
    const int first = sweep ? 2 : 1;
    if (argc == first + 1)
        g_rounds = QString::fromLocal8Bit(argv[first]).toInt();
    if (argc > first + 1 || g_rounds < 1) {
        std::fprintf(stderr, "usage: vantorix3_cycle_bench [--flush-sweep] [ROUNDS, 1 or more, default 25]\n");
        return 2;
    }
    tk::installDefaultFont();
    QTemporaryDir dir;
    for (const auto& size : kSizes) {
        QImage picture(size[0], size[1], QImage::Format_RGB32);
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                picture.setPixel(x, y, qRgb((x * 5) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 7) & 0xFF));
        const QString path = dir.path() + QDir::separator() + sizeName(size[0], size[1]) + QStringLiteral(".bmp");
        if (!dir.isValid() || !picture.save(path, "BMP")) {
            std::fprintf(stderr, "FAILED: could not write the test bitmap %s\n", qPrintable(path));
            return 1;
        }
    }
    const QSize screen = QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    std::printf("screen %d x %d device pixels at scale %.2f; times per bitmap cycle\n", screen.width(), screen.height(),
                QGuiApplication::primaryScreen()->devicePixelRatio());
    if (sweep) {
        for (const auto& size : kSizes)
            flushSweep(dir.path(), size[0], size[1]);
    } else {
        for (const auto& size : kSizes)
            sideBySide(dir.path(), size[0], size[1]);
        wholeRun(dir.path());
    }
    if (g_failed)
        std::printf("\nFAILED: some measurements above could not be taken or are not sound\n");
    return g_failed ? 1 : 0;
}
