// The artifact test run through the real windows (offscreen), and the motion loop's numbers.
#include "support/TestSupport.h"

#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include "toolkit/platform/Display.h"

#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace {

using testsupport::FormTest;
using testsupport::TempProgramFolder;
using vantorix3::frmMain;
using vantorix3::frmTest;

struct Pass {
    std::int32_t left;
    std::int32_t top;
};

std::vector<Pass> motion(float W, float w, float H, float h)
{
    std::vector<Pass> passes;
    vantorix3::runMotionLoop([&] { return std::pair{W, w}; }, [&] { return std::pair{H, h}; },
                             [&](std::int32_t l, std::int32_t t) { passes.push_back({l, t}); });
    return passes;
}

TEST(MotionLoop, PassesAndPlacesAsTheEllipseGives)
{
    const auto offsets = motion(0, 0, 0, 0);
    ASSERT_EQ(offsets.size(), 71901u);
    EXPECT_EQ(offsets.front().left, 50);
    EXPECT_EQ(offsets.front().top, -1);
    EXPECT_EQ(offsets.back().left, 50);
    EXPECT_EQ(offsets.back().top, 0);

    struct Case {
        float W, w, H, h;
        Pass first, last;
        int changes;
    };
    const Case cases[] = {
        {1024, 200, 768, 200, {462, 283}, {462, 284}, 638},
        {1024, 50, 768, 30, {537, 368}, {537, 369}, -1},
        {100, 400, 100, 300, {-100, -101}, {-100, -100}, -1}, // larger than the window: passed unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        const auto p = motion(c.W, c.w, c.H, c.h);
        ASSERT_EQ(p.size(), 71901u);
        EXPECT_EQ(p.front().left, c.first.left);
        EXPECT_EQ(p.front().top, c.first.top);
        EXPECT_EQ(p.back().left, c.last.left);
        EXPECT_EQ(p.back().top, c.last.top);
        if (c.changes >= 0) {
            int changes = 0;
            for (std::size_t i = 1; i < p.size(); ++i)
                changes += p[i].left != p[i - 1].left || p[i].top != p[i - 1].top;
            EXPECT_EQ(changes + 1, c.changes); // the first placement counts as a change too
        }
    }

    // The first placement, before any bitmap, takes Left from the height and Top from the width.
    EXPECT_EQ(vantorix3::firstPlacement(1024, 768), (std::pair{384.0f, 512.0f}));

    // A 199-wide picture centres on 412.5: halves go to the even neighbour, so only even lefts.
    for (const Pass& pass : motion(1024, 199, 768, 200))
        ASSERT_EQ(pass.left % 2, 0) << pass.left;
}

// A program folder with the given bitmaps, the main window loaded from it.
class TestRun : public FormTest {
protected:
    void start(const std::vector<QString>& names)
    {
        for (const QString& name : names) {
            if (name.startsWith(QStringLiteral("broken")))
                folder.write(name, "BM\x36\x00 not a picture");
            else
                folder.writeBitmap(name, 30, 20, [](int x, int y) { return tk::RGB(x * 8, y * 12, 77); });
        }
        tk::testing::setAppPath(folder.path());
        main().Show();
    }
    frmMain& main() { return tk::form<frmMain>(); }
    QStringList consoleLines() const
    {
        QStringList lines = tk::form<frmMain>().txtConsole.Text().split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the last line break
        return lines;
    }
    QString score() { return static_cast<QLabel*>(main().lblScore.widget())->text(); }
    TempProgramFolder folder;
};

QStringList cycle(int i, int artifacts)
{
    const QString n = QString::number(i);
    return {"Loading bitmap" + n, "Recording pixels for bitmap" + n, "Testing bitmap" + n, "Checking bitmap" + n,
            "Bitmap" + n + " reported " + QString::number(artifacts) + " artifacts."};
}

TEST_F(TestRun, NoBitmapGivesAZeroScore)
{
    start({QStringLiteral("one.bmp")});
    main().Quarnvell = std::make_unique<vantorix3::clsQuarnvell>(); // an engine with no bitmap
    main().Quarnvell->SetConsoleObject(main().txtConsole);
    main().cmdBeginTest.click();
    EXPECT_EQ(consoleLines(), (QStringList{"Quarnvell 1.0 Engine instance created.", "Quarnvell 1.0 Engine instance created.",
                                           "Set quarnvell test object successful.", "", "Score is 0 RazareziDedad",
                                           "You have no artifacts...overclock some more!"}));
    EXPECT_EQ(score(), "0 RazareziDedad");
    EXPECT_FALSE(tk::form<frmTest>().IsLoaded());
}

TEST_F(TestRun, ArtifactsOnTheSecondBitmapAreCountedAndScored)
{
    start({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")});
    int readbacks = 0;
    tk::testing::setDisplayFault([&](QWidget*, const QRect&, QImage& image) {
        // The display gets three pixels of the second bitmap wrong.
        if (++readbacks == 2)
            for (int i = 1; i <= 3; ++i)
                image.setPixel(i * 5, i * 4, image.pixel(i * 5, i * 4) ^ 0x00FFFFFFu);
    });
    main().cmdBeginTest.click();

    QStringList expected{"Quarnvell 1.0 Engine instance created.", "Set quarnvell test object successful."};
    expected << cycle(0, 0) << cycle(1, 3) << "" << "Score is 3 RazareziDedad"
             << "You have artifacts...lower your video settings";
    EXPECT_EQ(consoleLines(), expected);
    EXPECT_EQ(consoleLines().size(), 1 + 5 * 2 + 4);
    EXPECT_EQ(score(), "3 RazareziDedad");
    EXPECT_EQ(main().Quarnvell->GetScore(1), 3);
    EXPECT_FALSE(tk::form<frmTest>().IsLoaded());

    // A second run is a complete new run.
    readbacks = 10;
    main().cmdBeginTest.click();
    EXPECT_EQ(consoleLines().size(), expected.size() + 5 * 2 + 4);
    EXPECT_EQ(consoleLines().back(), "You have no artifacts...overclock some more!");
    EXPECT_EQ(score(), "0 RazareziDedad");
}

TEST_F(TestRun, ABrokenBitmapEndsTheRunAndClosesTheWindow)
{
    start({QStringLiteral("a.bmp"), QStringLiteral("broken.bmp"), QStringLiteral("c.bmp")});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const int before = static_cast<int>(consoleLines().size());
        main().cmdBeginTest.click();
        const QStringList lines = consoleLines().mid(before);
        ASSERT_EQ(lines.size(), 1 + 5 + 2);
        EXPECT_EQ(lines[0], "Set quarnvell test object successful.");
        EXPECT_EQ(lines.mid(1, 5), cycle(0, 0));
        EXPECT_EQ(lines[6], "Loading bitmap1");
        EXPECT_TRUE(lines[7].startsWith("Bitmap1 failed: ")) << lines[7].toStdString();
        EXPECT_TRUE(lines[7].contains(folder.file(QStringLiteral("broken.bmp")))) << lines[7].toStdString();
        EXPECT_EQ(score(), "Test not run.");
        EXPECT_FALSE(tk::form<frmTest>().IsLoaded());
    }
}

#if defined(Q_OS_UNIX)
// Bitmaps whose names are not valid UTF-8 are found, loaded and tested like any other; a failure
// names such a file with replacement characters.
TEST_F(TestRun, BitmapsWhoseNamesAreNotUtf8AreTested)
{
    const QString r(QChar::ReplacementCharacter);
    struct Case {
        const char* what;
        std::vector<QByteArray> bitmaps;
        QByteArray broken; // a file that is no picture, if any
        int tested;        // bitmaps that run through their whole cycle
        QString failure;   // how the failure's line names the file, if one fails
    };
    const Case cases[] = {
        {"a.bmp and a Latin-1 name", {"a.bmp", "caf\xe9.bmp"}, {}, 2, {}},
        {"only a byte that is no UTF-8", {"\xff.bmp"}, {}, 1, {}},
        {"a broken bitmap with a Latin-1 name", {"a.bmp"}, "z\xe9.bmp", 1, "/z" + r + ".bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::testing::resetForms();
        TempProgramFolder here;
        const QByteArray base = QFile::encodeName(here.path()) + '/';
        auto placeAs = [&](const QString& written, const QByteArray& name) {
            ASSERT_EQ(std::rename(QFile::encodeName(here.file(written)).constData(), (base + name).constData()), 0)
                << name.toHex().constData();
        };
        for (const QByteArray& name : c.bitmaps) {
            here.writeBitmap(QStringLiteral("written.bmp"), 30, 20, [](int x, int y) { return tk::RGB(x * 8, y * 12, 77); });
            placeAs(QStringLiteral("written.bmp"), name);
        }
        if (!c.broken.isEmpty()) {
            here.write(QStringLiteral("written.bmp"), "BM\x36\x00 not a picture");
            placeAs(QStringLiteral("written.bmp"), c.broken);
        }
        tk::testing::setAppPath(here.path());
        // A start-up that finds no bitmap says so in a box and ends the program, which ends this
        // test binary without its summary: a failure too.
        const testsupport::MessageBoxRecorder boxes;
        main().Show();
        ASSERT_TRUE(boxes.calls.empty()) << boxes.calls.front().prompt.toStdString();
        ASSERT_TRUE(main().IsLoaded());
        main().cmdBeginTest.click();

        const QStringList lines = consoleLines();
        QStringList expected{"Quarnvell 1.0 Engine instance created.", "Set quarnvell test object successful."};
        for (int i = 0; i < c.tested; ++i)
            expected << cycle(i, 0);
        if (c.failure.isEmpty()) {
            expected << "" << "Score is 0 RazareziDedad" << "You have no artifacts...overclock some more!";
            EXPECT_EQ(lines, expected);
        } else {
            expected << "Loading bitmap" + QString::number(c.tested);
            ASSERT_EQ(lines.size(), expected.size() + 1);
            EXPECT_EQ(lines.mid(0, expected.size()), expected);
            EXPECT_TRUE(lines.back().startsWith("Bitmap" + QString::number(c.tested) + " failed: ")) << lines.back().toStdString();
            EXPECT_TRUE(lines.back().contains(c.failure)) << lines.back().toStdString();
        }
    }
}
#endif

TEST_F(TestRun, BeginTestDuringARunStartsNoSecondRun)
{
    start({QStringLiteral("a.bmp")});
    // Clicked while the run pumps events right after showing its window.
    testsupport::later([&] { main().cmdBeginTest.click(); });
    main().cmdBeginTest.click();
    QStringList expected{"Quarnvell 1.0 Engine instance created.", "Set quarnvell test object successful."};
    expected << cycle(0, 0) << "" << "Score is 0 RazareziDedad" << "You have no artifacts...overclock some more!";
    EXPECT_EQ(consoleLines(), expected);
}

TEST_F(TestRun, TestWindowIsBlackBorderlessTopmostAndCoversTheScreen)
{
    start({QStringLiteral("a.bmp")});
    bool checked = false;
    bool placedChecked = false;
    testsupport::later([&] {
        frmTest& t = tk::form<frmTest>();
        ASSERT_TRUE(t.IsLoaded());
        QWidget* w = t.window();
        EXPECT_EQ(w->geometry(), w->screen()->geometry());
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 0, 0));
        auto* status = static_cast<QLabel*>(t.lblStatus.widget());
        EXPECT_EQ(status->text(), "$$$");
        EXPECT_EQ(status->font().family(), "Arial");
        EXPECT_EQ(status->font().pixelSize(), 29); // 21.75 pt
        EXPECT_TRUE(status->font().bold());
        EXPECT_FALSE(t.pctTest.widget()->isVisible());
        checked = true;
        // At the pump after the motion loop the picture stands where the last pass put it.
        testsupport::later([&t, w, &placedChecked] {
            EXPECT_TRUE(t.pctTest.widget()->isVisible());
            EXPECT_EQ(t.pctTest.widget()->pos(), QPoint(w->width() / 2 - 15 + 50, w->height() / 2 - 10 + 0));
            placedChecked = true;
        });
    });
    main().cmdBeginTest.click();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(placedChecked) << "the run ended before the pump after its motion loop";
}

// The run's pump hook goes back after each test with every other hook (resetTestHooks): set in
// one test, gone in the next, which GoogleTest runs after it.
int hookedPumps = 0;
bool pumpHookWasSet = false;

TEST_F(TestRun, APumpHookSetInOneTest)
{
    start({QStringLiteral("a.bmp")});
    vantorix3::testing::setPumpHook([] { ++hookedPumps; });
    main().cmdBeginTest.click();
    EXPECT_GT(hookedPumps, 0);
    pumpHookWasSet = true;
}

TEST_F(TestRun, APumpHookIsGoneInTheNextTest)
{
    if (!pumpHookWasSet)
        GTEST_SKIP() << "runs after TestRun.APumpHookSetInOneTest, which did not run";
    start({QStringLiteral("a.bmp")});
    const int before = hookedPumps;
    main().cmdBeginTest.click();
    EXPECT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!"); // the run ran
    EXPECT_EQ(hookedPumps, before);
}

} // namespace
