// The artifact-test cycle of a 200 x 200 bitmap in a Wayland session, read from the screen cast
// and from the X server's copy (what a session without the portal, Weston's, reads), side by
// side: the two readers take turns, round after round, on the same stage, so that the machine's
// load falls on both alike. Run in sessions of their own: bench/vantorix3_cast_bench.sh.
//
//   vantorix3_cast_bench [ROUNDS]     ROUNDS rounds of each reader (default 25)
//
// Exits 1 when a measurement failed: artifacts counted on a sound display, a failed read, or
// where a portal is expected (CAST_EXPECTED=1), a screen cast that could not be had.
#include "Spread.h"

#include "support/Stage.h"

#include "vantorix3/clsQuarnvell.h"
#include "vantorix3/frmTest.h"

#include "toolkit/app/Program.h"
#include "toolkit/platform/Platform.h"
#include "toolkit/platform/screencast/ScreenCastLoader.h"
#include "toolkit/platform/screencast/ScreenCastReader.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Spread;
using bench::spread;

// Set by printSpread and by main's own checks, and never cleared, so one failure anywhere makes
// the exit status 1 while the remaining lines still print.
bool g_failed = false;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Either reader, chosen between rounds: the screen cast's (kept for the whole run, so that the
// portal is asked once) or the platform's own.
class EitherReader final : public tk::DisplayReader {
public:
    // The cast reader is handed a platform reader of its own, separate from m_plain, so the two
    // sides share no reader object.
    EitherReader()
        : m_cast(std::make_unique<tk::screencast::ScreenCastReader>(tk::platform::makeDisplayReader()))
        , m_plain(tk::platform::makeDisplayReader())
    {
    }
    // Decides only where read and seesOtherWindows go. It starts true, so reads made before the
    // first round go to the cast reader; main then sets it at the start of each turn.
    bool useCast = true;
    tk::Readback read(QWidget* window, const QRect& rect) override
    {
        return useCast ? m_cast->read(window, rect) : m_plain->read(window, rect);
    }
    bool seesOtherWindows() override { return useCast ? m_cast->seesOtherWindows() : m_plain->seesOtherWindows(); }
    // This and checkAtRest go to the cast reader whatever useCast says. main takes an empty string
    // as success and other text as the reason the cast cannot be read.
    QString beginRun() override { return m_cast->beginRun(); }
    QString checkAtRest(QWidget* window, const QRect& rect) override { return m_cast->checkAtRest(window, rect); }

private:
    std::unique_ptr<tk::screencast::ScreenCastReader> m_cast;
    std::unique_ptr<tk::DisplayReader> m_plain;
};

void printSpread(const char* name, const Spread& s, const char* unit)
{
    if (!s.measured()) {
        std::printf("  %-40s FAILED: not measured\n", name);
        g_failed = true;
        return;
    }
    std::printf("  %-40s %9.2f %9.2f %9.2f %s\n", name, s.min, s.median, s.max, unit);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "this benchmark needs an X display (run bench/vantorix3_cast_bench.sh)\n");
        return 1;
    }
    int rounds = 25;
    // toInt gives 0 for text that is not a number, so such an argument fails the range check below
    // and ends with the usage line and status 2.
    if (argc == 2)
        rounds = QString::fromLocal8Bit(argv[1]).toInt();
    if (argc > 2 || rounds < 1) {
        std::fprintf(stderr, "usage: vantorix3_cast_bench [ROUNDS, 1 or more, default 25]\n");
        return 2;
    }
    tk::installDefaultFont();
    tk::screencast::testing::setModulePath(QStringLiteral(PROGRAM_DIR "/tkscreencast"));
    QTemporaryDir dir;
    QImage picture(200, 200, QImage::Format_RGB32);
    // Red steps by 5 per column and green by 3 per row, modulo 256, so within 200 pixels no
    // shifted copy of the picture matches it. At x = 60, y = 100 the colour is (44, 44, 104): 300
    // & 0xFF twice, then (88 * 7) & 0xFF.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixel(x, y, qRgb((x * 5) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 7) & 0xFF));
    const QString path = dir.path() + QDir::separator() + QStringLiteral("200x200.bmp");
    if (!dir.isValid() || !picture.save(path, "BMP")) {
        std::fprintf(stderr, "FAILED: could not write the test bitmap %s\n", qPrintable(path));
        return 1;
    }

    auto owned = std::make_unique<EitherReader>();
    // Taken before the pointer is moved away: the toolkit owns the reader from then on, and this
    // reference is how the loop still switches useCast.
    EitherReader& reader = *owned;
    tk::testing::setDisplayReader(std::move(owned));
    auto& stage = tk::form<testsupport::Stage>();
    vantorix3::clsQuarnvell engine;
    engine.SetConsoleObject(stage.txtConsole);
    engine.AddBitmap(path);
    const QString begun = tk::displayReader().beginRun();
    stage.Show();
    engine.SetTestObject(stage.pctTest);
    engine.LoadBitmap(0);
    // Pumps events for at least 100 ms, so that showing the stage and loading the bitmap are
    // settled before the check at rest.
    for (int i = 0; i < 20; ++i) {
        tk::DoEvents();
        QThread::msleep(5);
    }
    const QString rest = stage.pctTest.checkScreenAtRest();
    const bool cast = begun.isEmpty() && rest.isEmpty();
    std::printf("cycle of a 200x200 bitmap; the screen cast: %s\n",
                cast ? "read" : qPrintable(QStringLiteral("not read (%1)").arg(begun + rest)));
    // Without CAST_EXPECTED=1 a missing cast is no failure: only the X server's copy is then
    // measured.
    if (!cast && qEnvironmentVariable("CAST_EXPECTED") == QLatin1String("1")) {
        std::printf("  FAILED: this session has a screen-cast portal\n");
        g_failed = true;
    }

    // Index 0 holds the cast's times and index 1 those of the X server's copy, in milliseconds.
    std::vector<double> totals[2], tests[2];
    int artifacts = 0, failures = 0;
    for (int round = 0; round < rounds; ++round) {
        // Without a cast the turn of index 0 is skipped and its vectors stay empty.
        for (int which = cast ? 0 : 1; which < 2; ++which) {
            reader.useCast = which == 0;
            auto t = Clock::now();
            engine.RecordPixels();
            vantorix3::runMotionLoop([&] { return std::pair{stage.ScaleWidth(), stage.pctTest.ScaleWidth()}; },
                                     [&] { return std::pair{stage.ScaleHeight(), stage.pctTest.ScaleHeight()}; },
                                     [&](std::int32_t l, std::int32_t top) { engine.MoveTestObject(l, top); });
            // The pump counts towards the whole cycle but not towards the TestPixels time, whose
            // clock starts after it.
            tk::DoEvents();
            const auto tested = Clock::now();
            try {
                engine.TestPixels(0);
                tests[which].push_back(msSince(tested));
                totals[which].push_back(msSince(t));
                artifacts += engine.GetScore(0);
            } catch (const tk::Error& e) {
                std::printf("  FAILED: %s\n", qPrintable(e.Description()));
                // A failed read still takes its place in both vectors, so that entry i of either
                // reader belongs to round i when the two are paired below.
                tests[which].push_back(bench::kNotMeasured);
                totals[which].push_back(bench::kNotMeasured);
                ++failures;
            }
        }
    }
    std::printf("%d rounds, %d artifacts counted in all (min / median / max)\n", rounds, artifacts);
    if (artifacts != 0 || failures != 0) {
        std::printf("  FAILED: %d artifacts and %d failed reads on a sound display\n", artifacts, failures);
        g_failed = true;
    }
    if (cast) {
        printSpread("cycle, read from the screen cast", spread(totals[0]), "ms");
        printSpread("  of which TestPixels", spread(tests[0]), "ms");
    }
    printSpread("cycle, read from the X server's copy", spread(totals[1]), "ms");
    printSpread("  of which TestPixels", spread(tests[1]), "ms");
    if (cast) {
        std::vector<double> ratio, extra;
        // Compared round by round, not median against median, so that load changing during the run
        // largely cancels out. Cycles of 12 ms and 10 ms give a ratio of 1.20; the TestPixels
        // difference is negative where the cast was faster.
        for (std::size_t i = 0; i < totals[0].size() && i < totals[1].size(); ++i) {
            ratio.push_back(totals[0][i] / totals[1][i]);
            extra.push_back(tests[0][i] - tests[1][i]);
        }
        printSpread("ratio cycle cast / X server's copy", spread(ratio), "");
        printSpread("TestPixels cast - X server's copy", spread(extra), "ms");
    }
    tk::testing::resetForms();
    if (g_failed)
        std::printf("\nFAILED: some measurements above could not be taken or are not sound\n");
    return g_failed ? 1 : 0;
}
