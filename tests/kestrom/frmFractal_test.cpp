// The generator window through its real window: labels, counting, stopping, restarting, nesting,
// and the images compared pixel by pixel with the formula.
#include "KestromTest.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#ifdef KESTROM_TESTS_XCB
#include "support/X11Client.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace {

using kestrom::frmFractal;
using kestromtest::KestromTest;
using kestromtest::PumpWatcher;
using kestromtest::runUntil;
using testsupport::later;

enum class Fn { Arctangent, Sine, Logarithmic };

// One image worked out straight from the formula on the interior (413 x 333 at 100 %): the
// function of |(x - W/2) * (y - H/2)|, multiplied five times by -k, rounded half to even, drawn by
// the toolkit's colour rule; points whose value does not convert keep `background`. Where the
// logarithm fails (on a centre line, when a size is even) the point takes the function value
// stored last, in drawing order: columns from the left, each from the top. As in the generator,
// columns go from 0 to W and rows from 0 to H inclusive: the last column and row fall outside the
// picture and draw nothing, but their values are stored all the same.
QImage formulaImage(Fn fn, double k, const QImage& background)
{
    QImage expected = background.copy();
    const double W = expected.width(), H = expected.height();
    double stored = 2; // the function value at the start of a level
    for (int x = 0; x <= expected.width(); ++x) {
        for (int y = 0; y <= expected.height(); ++y) {
            const double arg = std::abs((x - W / 2) * (y - H / 2));
            if (fn != Fn::Logarithmic || arg != 0)
                stored = fn == Fn::Arctangent ? std::atan(arg) : fn == Fn::Sine ? std::sin(arg) : std::log(arg);
            double value = stored;
            for (int n = 0; n < 5; ++n)
                value = -(value * k);
            const double r = std::nearbyint(value);
            if (r >= -2147483648.0 && r <= 2147483647.0 && x < expected.width() && y < expected.height())
                expected.setPixel(x, y, tk::plotRgb(static_cast<std::int32_t>(r)));
        }
    }
    return expected;
}

// pctGen's interior in device pixels: its 417 x 337 pixels at 100 % less the single border.
QSize generatorInterior()
{
    return testsupport::sizeAtScale({{1, {413, 333}}, {1.25, {515, 415}}, {1.5, {619, 499}}, {2, {826, 666}}});
}

// The number of differing pixels, with the first one described in `first`.
int differences(const QImage& actual, const QImage& expected, std::string& first)
{
    if (actual.size() != expected.size()) {
        first = "sizes differ";
        return -1;
    }
    int count = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if ((actual.pixel(x, y) & 0xFFFFFFu) != (expected.pixel(x, y) & 0xFFFFFFu)) {
                if (count++ == 0)
                    first = QStringLiteral("(%1, %2): %3 instead of %4")
                                .arg(x).arg(y).arg(actual.pixel(x, y) & 0xFFFFFFu, 6, 16, QLatin1Char('0'))
                                .arg(expected.pixel(x, y) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toStdString();
            }
        }
    }
    return count;
}

#define EXPECT_SAME_IMAGE(actual, expected)                                                                            \
    do {                                                                                                               \
        std::string first;                                                                                             \
        EXPECT_EQ(differences(actual, expected, first), 0) << first;                                                   \
    } while (0)

class Generator : public KestromTest {};

TEST_F(Generator, LabelsAfterTheStartShowTheTimeTheFunctionAndNoImages)
{
    auto& main = showMain();
    auto& gen = generator();
    struct Seen {
        bool loaded = false, visible = false;
        QString when, type, num, title;
        float width = 0, height = 0;
    } seen;
    const QString before = tk::Now();
    runUntil(main, gen, [&] {
        seen = {true, gen.window()->isVisible(), gen.lblWhen.Caption(), gen.lblType.Caption(), gen.lblNum.Caption(),
                gen.window()->windowTitle(), gen.pctGen.ScaleWidth(), gen.pctGen.ScaleHeight()};
        return true;
    });
    const QString after = tk::Now();

    ASSERT_TRUE(seen.loaded);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.title, "Generating Fractals...");
    EXPECT_EQ(seen.type, "Arctangent");
    EXPECT_EQ(seen.num, "0");
    EXPECT_TRUE(seen.when == before || seen.when == after) << seen.when.toStdString();
    EXPECT_EQ(seen.width, static_cast<float>(generatorInterior().width()));
    EXPECT_EQ(seen.height, static_cast<float>(generatorInterior().height()));
}

TEST_F(Generator, LayoutMatchesTheDesign)
{
    auto& main = showMain();
    auto& gen = generator();
    struct Placed {
        const tk::Control* control;
        QRect rect; // pixels of the window
        QString caption;
    };
    std::vector<std::string> failures;
    bool checked = false;
    PumpWatcher watcher([&] {
        if (checked || !gen.IsLoaded())
            return;
        checked = true;
        const Placed layout[] = {
            {&gen.pctGen, {0, 0, 417, 337}, {}},                                // 0, 0, 6255, 5055 twips
            {&gen.Label1, {8, 344, 121, 17}, "This test was started on:"},      // 120, 5160, 1815, 255
            {&gen.lblWhen, {152, 344, 185, 17}, {}},                            // 2280, 5160, 2775, 255
            {&gen.Label2, {8, 368, 169, 17}, "Number of fractals generated:"},  // 120, 5520, 2535, 255
            {&gen.lblNum, {152, 368, 81, 17}, "0"},                             // 2280, 5520, 1215, 255
            {&gen.cmdStop, {152, 424, 113, 25}, "Stop!!"},                      // 2280, 6360, 1695, 375
            {&gen.Label3, {8, 392, 137, 17}, "Current Type of Fractal:"},       // 120, 5880, 2055, 255
            {&gen.lblType, {152, 392, 81, 17}, "Arctangent"},                   // 2280, 5880, 1215, 255
        };
        for (const auto& p : layout) {
            if (p.control->widget()->geometry() != p.rect)
                failures.push_back(std::string(p.control->name()) + " is misplaced");
            const QString text = p.control->widget()->property("text").toString();
            if (!p.caption.isEmpty() && text != p.caption)
                failures.push_back(std::string(p.control->name()) + " shows " + text.toStdString());
        }
        if (gen.window()->size() != QSize(418, 454))
            failures.push_back("client area is not 6270 x 6810 twips");
        if (!(gen.window()->windowFlags() & Qt::Tool))
            failures.push_back("not a tool window");
        // The first focus follows the tab indexes: the picture (0), not "Stop!!" (5), so that a
        // Space or Enter meant for another window does not stop the run.
        QWidget* focus = gen.window()->focusWidget();
        if (focus != gen.pctGen.widget())
            failures.push_back("the first focus is on " + (focus ? focus->objectName() : QStringLiteral("nothing")).toStdString());
        for (const int key : {Qt::Key_Space, Qt::Key_Return}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            if (focus) {
                QCoreApplication::sendEvent(focus, &press);
                QCoreApplication::sendEvent(focus, &release);
            }
        }
        if (!gen.IsLoaded())
            failures.push_back("a key pressed at the start stopped the run");
        later([&] { gen.cmdStop.click(); });
    });
    main.cmdBegin.click();
    ASSERT_TRUE(checked);
    for (const auto& f : failures)
        ADD_FAILURE() << f;
}

TEST_F(Generator, LevelTwoImagesMatchTheFormulaPixelByPixel)
{
    auto& main = showMain();
    auto& gen = generator();
    std::map<QString, QImage> done; // by the count shown when the image was complete
    QImage blank;
    PumpWatcher watcher([&] {
        if (!gen.IsLoaded())
            return;
        if (blank.isNull())
            blank = gen.pctGen.image().copy();
        const QString n = gen.lblNum.Caption();
        if ((n == "1" || n == "2" || n == "3") && !done.count(n)) {
            done[n] = gen.pctGen.image().copy();
            if (n == "3")
                later([&] { gen.cmdStop.click(); });
        }
    });
    main.cmdBegin.click();

    ASSERT_EQ(done.size(), 3u);
    ASSERT_EQ(blank.size(), generatorInterior());
    // Every point of these three images converts, so each covers the whole interior.
    EXPECT_SAME_IMAGE(done["1"], formulaImage(Fn::Arctangent, 2, blank));
    EXPECT_SAME_IMAGE(done["2"], formulaImage(Fn::Sine, 2, blank));
    EXPECT_SAME_IMAGE(done["3"], formulaImage(Fn::Logarithmic, 2, blank));
}

TEST_F(Generator, CountsTo237AtTheEndOfLevel80And238AfterTheNextArctangent)
{
    auto& main = showMain();
    auto& gen = generator();
    std::vector<QString> counts;       // every count shown, in order
    std::vector<QString> typeAtCount;  // the function shown when the count changed
    std::map<QString, QImage> images;
    runUntil(main, gen, [&] {
        const QString n = gen.lblNum.Caption();
        if (counts.empty() || counts.back() != n) {
            counts.push_back(n);
            typeAtCount.push_back(gen.lblType.Caption());
            if (n == "234" || n == "235" || n == "236" || n == "238")
                images[n] = gen.pctGen.image().copy();
        }
        return n == "238";
    });

    ASSERT_EQ(counts.size(), 239u);
    const QString types[] = {"Arctangent", "Sine", "Logarithmic"};
    for (int i = 0; i <= 238; ++i) {
        ASSERT_EQ(counts[i], QString::number(i));
        if (i > 0) {
            EXPECT_EQ(typeAtCount[i], types[(i - 1) % 3]) << "image " << i;
        }
    }

    // Image 235 is level 80's arctangent: only |atan| <= 0.65536 was plotted, the rest still shows
    // image 234 (level 79's logarithm). Image 236, level 80's sine, likewise over image 235.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_SAME_IMAGE(images["235"], formulaImage(Fn::Arctangent, 80, images["234"]));
    EXPECT_SAME_IMAGE(images["236"], formulaImage(Fn::Sine, 80, images["235"]));
    EXPECT_NE(images["235"], images["234"]);
    // Image 238 is back at level 2, whose arctangent covers every point.
    EXPECT_SAME_IMAGE(images["238"], formulaImage(Fn::Arctangent, 2, images["236"]));
}

TEST_F(Generator, StopAfterTheLastImageOfLevel80EndsWithoutAnotherColumn)
{
    auto& main = showMain();
    auto& gen = generator();
    QImage atStop;
    int pumpsAfterStop = -1;
    PumpWatcher watcher([&] {
        if (pumpsAfterStop >= 0) {
            ++pumpsAfterStop;
            return;
        }
        if (!gen.IsLoaded() || gen.lblNum.Caption() != "237")
            return;
        // Handled in the pump right after image 237: the next test of StopFlag is the one after
        // the level loop, so neither a new level nor a new image begins.
        atStop = gen.pctGen.image().copy();
        gen.cmdStop.click();
        pumpsAfterStop = 0;
    });
    main.cmdBegin.click();

    ASSERT_FALSE(atStop.isNull());
    EXPECT_EQ(gen.lblNum.Caption(), "237");
    EXPECT_EQ(gen.lblType.Caption(), "Logarithmic"); // no arctangent image was begun
    EXPECT_EQ(gen.pctGen.image(), atStop);          // and no column drawn
    EXPECT_EQ(pumpsAfterStop, 0);
}

// The two ways a user stops a run.
enum class StopBy { StopButton, CloseBox };

class GeneratorStop : public KestromTest, public ::testing::WithParamInterface<StopBy> {};

TEST_P(GeneratorStop, DuringAnImageClosesAtOnceAndEndsTheRunWithoutCountingIt)
{
    auto& main = showMain();
    auto& gen = generator();
    int columnsIntoSine = 0;
    int pumpsAfterStop = -1;
    bool goneAtOnce = false;
    QString countAtStop;
    PumpWatcher watcher([&] {
        if (pumpsAfterStop >= 0) {
            ++pumpsAfterStop;
            return;
        }
        if (!gen.IsLoaded() || gen.lblType.Caption() != "Sine" || ++columnsIntoSine != 40)
            return;
        later([&] {
            QPointer<QWidget> window = gen.window();
            countAtStop = gen.lblNum.Caption();
            if (GetParam() == StopBy::StopButton)
                gen.cmdStop.click();
            else
                window->close();
            goneAtOnce = !gen.IsLoaded() && (!window || !window->isVisible()) && gen.StopFlag;
            pumpsAfterStop = 0;
        });
    });
    main.cmdBegin.click(); // returns when Form_Load has returned

    EXPECT_TRUE(goneAtOnce);
    EXPECT_EQ(countAtStop, "1");
    EXPECT_EQ(gen.lblNum.Caption(), "1"); // the interrupted image is not counted
    EXPECT_EQ(gen.lblType.Caption(), "Sine");
    EXPECT_FALSE(gen.IsLoaded());
    EXPECT_TRUE(gen.StopFlag);
    // After the stop the run computes one more column, tests StopFlag and ends: it pumps no more
    // (the watcher may still fire once in the pump that handled the stop).
    EXPECT_LE(pumpsAfterStop, 1);
    // The unloaded picture box keeps its last interior size for the reads that follow a stop.
    EXPECT_EQ(gen.pctGen.ScaleWidth(), static_cast<float>(generatorInterior().width()));
}

INSTANTIATE_TEST_SUITE_P(Both, GeneratorStop, ::testing::Values(StopBy::StopButton, StopBy::CloseBox),
                         [](const auto& info) { return info.param == StopBy::StopButton ? "StopButton" : "CloseBox"; });

TEST_F(Generator, StartingAgainAfterAStopGivesAFreshRun)
{
    auto& main = showMain();
    auto& gen = generator();
    struct Start {
        bool seen = false;
        QString when, type, num, now;
        QImage blank, first;
    };
    Start starts[2];
    // Notes the start and the first image of a run, which stops after its second.
    auto watch = [&](Start& s) {
        return [&] {
            if (!s.seen)
                s = {true, gen.lblWhen.Caption(), gen.lblType.Caption(), gen.lblNum.Caption(), tk::Now(),
                     gen.pctGen.image().copy(), {}};
            if (gen.lblNum.Caption() == "1" && s.first.isNull())
                s.first = gen.pctGen.image().copy();
            return gen.lblNum.Caption() == "2";
        };
    };
    ASSERT_TRUE(runUntil(main, gen, watch(starts[0])));
    ASSERT_EQ(gen.lblNum.Caption(), "2");
    const QString before = tk::Now();
    runUntil(main, gen, watch(starts[1]));

    const Start& again = starts[1];
    ASSERT_TRUE(again.seen);
    EXPECT_EQ(again.num, "0");
    EXPECT_EQ(again.type, "Arctangent");
    // A new start time, written when the run started: the clock may tick on in between.
    EXPECT_TRUE(again.when == before || again.when == again.now) << again.when.toStdString();
    // The second run begins at level 2 again: its first image is level 2's arctangent, drawn over
    // a fresh surface.
    ASSERT_FALSE(again.first.isNull());
    EXPECT_EQ(again.blank, starts[0].blank);
    EXPECT_SAME_IMAGE(again.first, formulaImage(Fn::Arctangent, 2, again.blank));
    EXPECT_EQ(gen.lblNum.Caption(), "2");
}

TEST_F(Generator, BeginDuringARunOnlyBringsTheWindowToTheFront)
{
    auto& main = showMain();
    auto& gen = generator();
    bool pressed = false;
    bool sameWindow = false, returnedAtOnce = false;
    QString countAfterPress;
    runUntil(main, gen, [&] {
        const QString n = gen.lblNum.Caption();
        if (n == "1" && !pressed) {
            pressed = true;
            later([&] {
                QWidget* before = gen.window();
                const QString count = gen.lblNum.Caption();
                main.cmdBegin.click(); // a second run would hold this call until it ended
                returnedAtOnce = gen.IsLoaded() && gen.lblNum.Caption() == count;
                sameWindow = gen.window() == before;
                countAfterPress = gen.lblNum.Caption();
            });
        }
        return n == "3";
    });

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(returnedAtOnce);
    EXPECT_TRUE(sameWindow);
    EXPECT_EQ(countAfterPress, "1");
    EXPECT_EQ(gen.lblNum.Caption(), "3"); // the one run went on counting
}

TEST_F(Generator, BeginAfterStopBeforeTheNextTestStartsANestedRunThatEndsFirst)
{
    auto& main = showMain();
    auto& gen = generator();
    enum Phase { OuterRunning, InnerRunning, InnerStopping, InnerEnded };
    Phase phase = OuterRunning;
    bool outerGone = false, innerFresh = false, innerStopFlagClear = false;
    int outerPumpsAfterInner = 0;
    QString innerWhen;
    PumpWatcher watcher([&] {
        switch (phase) {
        case OuterRunning:
            if (gen.IsLoaded() && gen.lblNum.Caption() == "1") {
                phase = InnerRunning;
                later([&] {
                    // Stop and Begin handled in one pump: the outer run has not tested StopFlag yet.
                    gen.cmdStop.click();
                    outerGone = !gen.IsLoaded() && gen.StopFlag;
                    main.cmdBegin.click(); // the nested run lives inside this call
                    phase = InnerEnded;
                });
            }
            break;
        case InnerRunning:
            if (!gen.IsLoaded())
                break;
            if (!innerFresh) {
                innerFresh = gen.lblNum.Caption() == "0" && gen.lblType.Caption() == "Arctangent";
                innerStopFlagClear = !gen.StopFlag;
                innerWhen = gen.lblWhen.Caption();
            }
            if (gen.lblNum.Caption() == "1") {
                phase = InnerStopping;
                later([&] { gen.cmdStop.click(); });
            }
            break;
        case InnerStopping:
            break;
        case InnerEnded:
            ++outerPumpsAfterInner;
            break;
        }
    });
    main.cmdBegin.click();

    EXPECT_TRUE(outerGone);
    EXPECT_TRUE(innerFresh);
    EXPECT_TRUE(innerStopFlagClear);
    EXPECT_NE(innerWhen, "$$$");
    EXPECT_EQ(phase, InnerEnded);
    // The outer run resumed with StopFlag set and ended at its next test, without pumping again.
    EXPECT_LE(outerPumpsAfterInner, 1);
    EXPECT_TRUE(gen.StopFlag);
    EXPECT_FALSE(gen.IsLoaded());
    EXPECT_EQ(gen.lblNum.Caption(), "1");
}

// ---- The calculation check ----

// The run on a small surface: the picture box takes the size of a blank picture. Done in a pump
// before an image begins, the image is drawn at that size.
void useSurface(frmFractal& gen, int width, int height)
{
    gen.pctGen.setAutoSize(true);
    QImage blank(width, height, QImage::Format_RGB32);
    blank.fill(Qt::white);
    gen.pctGen.setPicture(blank);
}

// The size of each image of a run, by its sweep (1 on) and its function.
using SurfacePlan = std::function<QSize(int sweep, const QString& function)>;

// Runs the generator with the surface sizes of `plan` until `lastImage` images are complete or
// the run ends by itself; returns the count it ended at. `startedOn` gets lblWhen's caption.
QString runOnSmallSurfaces(kestrom::frmMain& main, frmFractal& gen, const SurfacePlan& plan, int lastImage,
                           QString& startedOn)
{
    QString shownType;
    runUntil(main, gen, [&] {
        const int done = gen.lblNum.Caption().toInt();
        // Consecutive images have different functions: a new caption is a new image, seen in the
        // pump right after the caption was set and before the image reads its bounds.
        if (gen.lblType.Caption() != shownType || shownType.isEmpty()) {
            shownType = gen.lblType.Caption();
            startedOn = gen.lblWhen.Caption();
            const QSize size = plan(done / 237 + 1, shownType);
            useSurface(gen, size.width(), size.height());
        }
        return done >= lastImage;
    });
    return gen.lblNum.Caption();
}

QSize fixed41x31(int, const QString&) { return {41, 31}; }

class GeneratorCheck : public KestromTest {};

// A point changed in one image, as a miscalculating CPU would, is named in one message box the
// next time that image is drawn, and the run stops as by "Stop!!" without counting the differing
// image: a fault in the second sweep, found against the first, and a fault in the first drawing,
// found in the second sweep.
TEST_F(GeneratorCheck, InjectedFaultIsNamedAndStopsTheRun)
{
    struct Case {
        const char* what;
        kestrom::testing::InjectedFault fault;
        // The pump gate: the toolkit's own lets the surface reach its small size a few images
        // late, which the check must take without a report either; a fault in the first drawing
        // needs the small surface from the first image on, so every pump handles events there.
        std::chrono::microseconds gate;
        QString function;
        int level, column, count;
    };
    const Case cases[] = {
        // Sweep 2, level 17, sine: 237 images of sweep 1, 15 levels of three and the arctangent before it.
        {"second sweep", {2, 17, kestrom::FractalFunction::Sine, {20, 7}}, tk::kPumpGate, "Sine", 17, 20, 283},
        // Level 2's logarithm of sweep 1, drawn again after the 237 images of sweep 1 and two more.
        {"first drawing", {1, 2, kestrom::FractalFunction::Logarithmic, {3, 30}}, std::chrono::microseconds(0),
         "Logarithmic", 2, 3, 239},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::testing::resetForms();
        tk::testing::setPumpGate(c.gate);
        auto& main = showMain();
        auto& gen = generator();
        kestrom::testing::seams(gen).injectedFault = c.fault;
        testsupport::MessageBoxRecorder boxes;
        QString startedOn;
        const QString count = runOnSmallSurfaces(main, gen, fixed41x31, 3 * 237, startedOn);

        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].title, "Kestrom 1.0");
        EXPECT_EQ(boxes.calls[0].buttons, 16);
        EXPECT_EQ(boxes.calls[0].prompt,
                  QStringLiteral("The CPU made a calculation error.\r\n\r\n"
                                 "The %1 image of level %2 came out different from its earlier drawing in 1 of the 42 "
                                 "columns compared; the first is column %3.\r\n\r\n"
                                 "A sound CPU draws every image the same each time. This CPU is not stable at these "
                                 "settings.\r\n\r\n"
                                 "Number of fractals generated: %4\r\n"
                                 "This test was started on: ")
                          .arg(c.function).arg(c.level).arg(c.column).arg(c.count)
                      + startedOn);
        EXPECT_NE(startedOn, "$$$");
        // Stopped as by "Stop!!": the window is gone and the differing image was not counted.
        EXPECT_EQ(count, QString::number(c.count));
        EXPECT_FALSE(gen.IsLoaded());
        EXPECT_TRUE(gen.StopFlag);
    }
}

// Three full sweeps on a sound CPU report nothing: at an odd size, at an even size where the
// logarithm fails on the centre lines, and with sizes that change between the images of a level,
// so that the logarithm on a 0 x 0 surface works on the value left by a sine image of a size that
// differs from sweep to sweep.
TEST_F(GeneratorCheck, CleanRunOverThreeSweepsReportsNothing)
{
    const std::pair<const char*, SurfacePlan> plans[] = {
        {"41 x 31", fixed41x31},
        {"40 x 30", [](int, const QString&) { return QSize(40, 30); }},
        {"changing", [](int sweep, const QString& f) {
             if (f == "Logarithmic")
                 return QSize(0, 0);
             if (f == "Sine")
                 return sweep % 2 ? QSize(41, 31) : QSize(40, 30);
             return QSize(21, 15);
         }},
    };
    for (const auto& [what, plan] : plans) {
        SCOPED_TRACE(what);
        tk::testing::resetForms();
        auto& main = showMain();
        auto& gen = generator();
        testsupport::MessageBoxRecorder boxes;
        QString startedOn;
        EXPECT_EQ(runOnSmallSurfaces(main, gen, plan, 3 * 237, startedOn), QString::number(3 * 237));
        EXPECT_TRUE(boxes.calls.empty()) << boxes.calls.front().prompt.toStdString();
    }
}

// The real message box: over the generator and above it, also when the generator is raised (as a
// click on it would), with the generator still shown behind it until OK is pressed; only then does
// the run stop. Several runs in a row, since a box that opens behind its window did so in some
// runs only. Under X with a window manager that publishes its stacking order, the order is the
// window manager's, and a small window of another client tells when it has carried out the raise:
// raised first, it comes above the generator and then above the box, which is above its generator
// only; the raised generator must then come above it, with the box above the generator.
// Weston's X window manager publishes none, and what is on top there is the compositor's own: in
// a Wayland session that allows screenshots, the compositor's picture must show the box itself.
TEST_F(GeneratorCheck, MessageBoxStaysAboveTheGeneratorUntilOk)
{
    constexpr int kRuns = 6;
    for (int runNumber = 1; runNumber <= kRuns; ++runNumber) {
        SCOPED_TRACE("run " + std::to_string(runNumber));
        tk::testing::resetForms();
        auto& main = showMain();
        auto& gen = generator();
        kestrom::testing::seams(gen).injectedFault = kestrom::testing::InjectedFault{1, 2, kestrom::FractalFunction::Arctangent, {0, 0}};
        struct Seen {
            bool box = false, onTop = false, overGenerator = false, generatorShown = false;
            bool stackingPublished = false, markerRaised = false, generatorRaised = false;
            bool stackingKnown = false, aboveAfterRaise = false, transient = false, markerOverBox = false;
            bool screenshots = false, shownByCompositor = false, serverOrder = false;
            std::ostringstream placement;
            QString composited;
            QString title, text;
        } seen;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || seen.box)
                return;
            seen.box = true;
            seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen.transient = gen.window() && box->windowHandle()
                && box->windowHandle()->transientParent() == gen.window()->windowHandle();
            seen.overGenerator = gen.window() && gen.window()->frameGeometry().contains(box->frameGeometry().center());
            if (gen.window()) {
                PrintTo(box->frameGeometry(), &seen.placement);
                seen.placement << " over ";
                PrintTo(gen.window()->frameGeometry(), &seen.placement);
            }
            seen.generatorShown = gen.IsLoaded() && gen.window()->isVisible();
            seen.title = box->windowTitle();
            seen.text = box->text();
#ifdef KESTROM_TESTS_XCB
            if (QGuiApplication::platformName() == "xcb" && gen.window()) {
                testsupport::X11Client x11;
                seen.stackingPublished = x11.windowManagerRunning() && x11.windowManagerSupports("_NET_CLIENT_LIST_STACKING");
                const auto boxId = static_cast<std::uint32_t>(box->winId());
                const auto genId = static_cast<std::uint32_t>(gen.window()->winId());
                // Where an X window manager that publishes its stacking order, or none, runs, the
                // server's places are the true ones, and Qt hears of the manager's a little later.
                if (seen.stackingPublished || !x11.windowManagerRunning()) {
                    const auto placeOf = [&](std::uint32_t w) { return QRect(x11.rootPosition(w), x11.geometry(w).size()); };
                    seen.overGenerator = testsupport::pumpUntil([&] { return placeOf(genId).contains(placeOf(boxId).center()); });
                    seen.placement << " (the X server: ";
                    PrintTo(placeOf(boxId), &seen.placement);
                    seen.placement << " over ";
                    PrintTo(placeOf(genId), &seen.placement);
                    seen.placement << ")";
                }
                // Raises `raised` until the window manager has put it above `below`: a request
                // that reaches the manager before it has taken a new window on is not carried out.
                const auto raiseAbove = [&](std::uint32_t raised, std::uint32_t below) {
                    return testsupport::pumpUntil([&] {
                        const auto order = x11.stacking();
                        const auto raisedAt = std::find(order.begin(), order.end(), raised);
                        const auto belowAt = std::find(order.begin(), order.end(), below);
                        if (raisedAt != order.end() && belowAt != order.end() && raisedAt > belowAt)
                            return true;
                        x11.raise(raised);
                        return false;
                    });
                };
                if (seen.stackingPublished) {
                    const std::uint32_t marker = x11.mapWindow(QRect(0, 0, 16, 16), qRgb(0, 0, 0), false);
                    seen.markerRaised = raiseAbove(marker, genId);
                    // Another program's window comes over the box too, where the box is above its
                    // generator only.
                    if (!seen.onTop)
                        seen.markerOverBox = raiseAbove(marker, boxId);
                    seen.generatorRaised = raiseAbove(genId, marker);
                    x11.destroyWindow(marker);
                }
                // With no window manager the server's order is the one there is.
                const auto order = x11.windowManagerRunning() ? x11.stacking() : x11.serverStacking();
                seen.serverOrder = !x11.windowManagerRunning();
                const auto boxAt = std::find(order.begin(), order.end(), boxId);
                const auto genAt = std::find(order.begin(), order.end(), genId);
                seen.stackingKnown = boxAt != order.end() && genAt != order.end();
                seen.aboveAfterRaise = seen.stackingKnown && boxAt > genAt;

                seen.screenshots = testsupport::compositorScreenshotsAvailable();
                if (seen.screenshots) {
                    // The box as it draws itself, found on the compositor's picture by its icon; the
                    // compositor shows a new window a frame or more after it was mapped.
                    const QImage own = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    const auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
                    const qreal dpr = box->devicePixelRatioF();
                    const QRect landmark = icon ? QRect((QPointF(icon->mapTo(box, QPoint(0, 0))) * dpr).toPoint(),
                                                       (QSizeF(icon->size()) * dpr).toSize())
                                                : QRect();
                    double share = 0;
                    seen.shownByCompositor = testsupport::pumpUntil([&] {
                        share = testsupport::shareOfWindowShown(own, landmark, testsupport::compositorScreenshot());
                        return share > 0.98;
                    });
                    seen.composited = QStringLiteral("%1 % of the box's pixels").arg(share * 100, 0, 'f', 1);
                }
            }
#endif
            later([box] { box->button(QMessageBox::Ok)->click(); }, 20);
        });
        poll.start();
        QString startedOn;
        const QString count = runOnSmallSurfaces(main, gen, fixed41x31, 3 * 237, startedOn);

        ASSERT_TRUE(seen.box);
        // Above its generator only, a dialog transient for it; the "above" state only where the
        // toolkit has no X window manager to ask for that, or Weston's, which crashed on it.
        const bool aboveState = QGuiApplication::platformName() != "xcb" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
        EXPECT_EQ(seen.onTop, aboveState);
        if (!aboveState) {
            EXPECT_TRUE(seen.transient) << "the box is not transient for the generator";
        }
        EXPECT_TRUE(seen.overGenerator) << "the box at " << seen.placement.str();
        EXPECT_TRUE(seen.generatorShown);
        if (seen.serverOrder) {
            ASSERT_TRUE(seen.stackingKnown) << "the server's stacking order lacks the message or the generator";
            EXPECT_TRUE(seen.aboveAfterRaise) << "the generator covers the message";
        }
        if (seen.stackingPublished) {
            EXPECT_TRUE(seen.markerRaised) << "the window manager did not raise the marker window";
            if (!aboveState) {
                EXPECT_TRUE(seen.markerOverBox) << "another program's window cannot come over the box";
            }
            EXPECT_TRUE(seen.generatorRaised) << "the window manager did not raise the generator";
            ASSERT_TRUE(seen.stackingKnown) << "the window manager's stacking order lacks the message or the generator";
            EXPECT_TRUE(seen.aboveAfterRaise) << "the raised generator covers the message";
        }
        if (seen.screenshots) {
            EXPECT_TRUE(seen.shownByCompositor) << "the compositor shows only " << seen.composited.toStdString();
        }
        EXPECT_EQ(seen.title, "Kestrom 1.0");
        EXPECT_TRUE(seen.text.startsWith("The CPU made a calculation error.\n\nThe Arctangent image of level 2 "))
            << seen.text.toStdString();
        EXPECT_EQ(count, "237");
        EXPECT_FALSE(gen.IsLoaded());
    }
}


// An error of one unit in the last place of a function value that the multiplication steps round
// away, so that the picture is the same, still stops the run with its message: one case for each
// function, at the first level and point of the 41 x 31 surface where the rounding hides it.
TEST_F(GeneratorCheck, AOneUlpFunctionErrorThatTheStepsRoundAwayStopsTheRun)
{
    const QString names[] = {"Arctangent", "Sine", "Logarithmic"};
    for (int fi = 0; fi < 3; ++fi) {
        const kestrom::FractalFunction f = kestrom::kFractalFunctions[fi];
        SCOPED_TRACE(names[fi].toStdString());
        std::optional<kestrom::testing::InjectedFault> fault;
        for (double k = kestrom::kFirstLevel; k <= kestrom::kLastLevel && !fault; k += 1)
            for (int x = 0; x <= 41 && !fault; ++x)
                for (int y = 0; y <= 31 && !fault; ++y) {
                    const auto v = kestrom::evaluate(f, kestrom::pointArgument(x, y, 41, 31));
                    if (!v)
                        continue;
                    kestrom::StepResults steps, changed;
                    const double off = std::bit_cast<double>(std::bit_cast<std::uint64_t>(*v) ^ 1);
                    if (!kestrom::multiplicationSteps(*v, k, steps) && !kestrom::multiplicationSteps(off, k, changed)
                        && steps[4] == changed[4])
                        fault = kestrom::testing::InjectedFault{2, k, f, {x, y, 0, 1}};
                }
        ASSERT_TRUE(fault) << "no level rounds the error away";
        tk::testing::resetForms();
        auto& main = showMain();
        auto& gen = generator();
        kestrom::testing::seams(gen).injectedFault = fault;
        testsupport::MessageBoxRecorder boxes;
        QString startedOn;
        const QString count = runOnSmallSurfaces(main, gen, fixed41x31, 3 * 237, startedOn);
        const int before = 237 + 3 * static_cast<int>(fault->level - kestrom::kFirstLevel) + fi;
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_TRUE(boxes.calls[0].prompt.startsWith(
            QStringLiteral("The CPU made a calculation error.\r\n\r\nThe %1 image of level %2 came out different from its "
                           "earlier drawing in 1 of the 42 columns compared; the first is column %3.")
                .arg(names[fi])
                .arg(fault->level)
                .arg(fault->point.column)))
            << boxes.calls[0].prompt.toStdString();
        EXPECT_EQ(count, QString::number(before));
        EXPECT_FALSE(gen.IsLoaded());
    }
}

} // namespace
