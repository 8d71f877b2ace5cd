// Under Xvfb: the test run over the shipped bitmaps through real X windows, and proof that what it
// counts is read from the screen.
#include "support/Stage.h"
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include "toolkit/Display.h"
#include "toolkit/TextBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

namespace {

using testsupport::FormTest;
using vantorix3::frmMain;
using vantorix3::frmTest;

// Runs `action` once, inside the first pump of a run after its status reads `status`.
void whenStatusReads(const QString& status, std::function<void(frmTest&, QLabel&)> action)
{
    auto watch = std::make_shared<std::function<void()>>();
    *watch = [=] {
        frmTest& t = tk::form<frmTest>();
        auto* label = t.IsLoaded() ? static_cast<QLabel*>(t.lblStatus.widget()) : nullptr;
        if (!label || label->text() != status) {
            testsupport::later(*watch, 1);
            return;
        }
        action(t, *label);
    };
    testsupport::later(*watch);
}

class RealRun : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        tk::testing::setAppPath(testsupport::programFolder());
        main().Show();
        ASSERT_GE(main().Quarnvell->GetBitmapCount(), 2); // the shipped bitmaps
    }
    frmMain& main() { return tk::form<frmMain>(); }
    QStringList consoleLines() const
    {
        QStringList lines = tk::form<frmMain>().txtConsole.Text().split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
};

TEST_F(RealRun, ShippedBitmapsShowWithoutArtifacts)
{
    main().cmdBeginTest.click();
    const QStringList lines = consoleLines();
    const int n = main().Quarnvell->GetBitmapCount() + 1;
    ASSERT_EQ(lines.size(), 1 + 5 * n + 4) << lines.join('\n').toStdString();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(lines[1 + 5 * i + 5], QStringLiteral("Bitmap%1 reported 0 artifacts.").arg(i));
    EXPECT_EQ(lines.last(), "You have no artifacts...overclock some more!");
    EXPECT_EQ(static_cast<QLabel*>(main().lblScore.widget())->text(), "0 RazareziDedad");
}

TEST_F(RealRun, AWindowOfAnotherProgramOverThePictureCountsAsArtifacts)
{
    // While the run pumps events after the first bitmap's motion loop, another program maps a
    // 40 x 25 window over the picture; the check then counts exactly the covered pixels.
    if (!tk::displayReader().seesOtherWindows())
        GTEST_SKIP() << "a rootless Xwayland shows no other program's windows to a readback";
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    std::uint32_t cover = 0;
    whenStatusReads(QStringLiteral("Testing..."), [&](frmTest& t, QLabel&) {
        const int b = t.pctTest.borderPixels();
        const QPoint at = other.rootPosition(t.pctTest.nativeWindowId()) + QPoint(b + 30, b + 50); // inside the interior
        cover = other.mapWindow(QRect(at, QSize(40, 25)), qRgb(255, 0, 255), true);
        EXPECT_TRUE(other.waitUntilShown(QRect(at, QSize(40, 25)), qRgb(255, 0, 255)));
    });
    main().cmdBeginTest.click();
    ASSERT_NE(cover, 0u);
    EXPECT_EQ(main().Quarnvell->GetScore(0), 40 * 25);
    EXPECT_TRUE(consoleLines().contains("Bitmap0 reported 1000 artifacts."));
    EXPECT_EQ(consoleLines().last(), "You have artifacts...lower your video settings");

    // Without the other window the next run is clean again.
    other.destroyWindow(cover);
    main().cmdBeginTest.click();
    EXPECT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!");
}

TEST_F(RealRun, StatusLabelShowsInGreenOnTheBlackWindow)
{
    int green = -1;
    whenStatusReads(QStringLiteral("Testing..."), [&](frmTest&, QLabel& status) {
        // The pump may run this before the label's own repaint; paint it now to see what it draws.
        // A compositing manager shows it a frame or more later.
        status.repaint();
        const qreal r = status.devicePixelRatioF();
        const QRect logical(status.mapTo(status.window(), QPoint(0, 0)), status.size());
        const QRect device = QRectF(logical.x() * r, logical.y() * r, logical.width() * r, logical.height() * r).toAlignedRect();
        for (int tries = 0; tries < 100 && green <= 100; ++tries) {
            const tk::Readback shown = tk::displayReader().read(status.window(), device);
            ASSERT_TRUE(shown.ok()) << shown.failure.toStdString();
            green = 0;
            for (int y = 0; y < shown.image.height(); ++y)
                for (int x = 0; x < shown.image.width(); ++x)
                    green += shown.image.pixel(x, y) == qRgb(0, 255, 0);
            // A window manager may still be mapping the window: let it, and look again.
            QThread::msleep(10);
            QCoreApplication::processEvents();
            status.repaint();
        }
    });
    main().cmdBeginTest.click();
    EXPECT_GT(green, 100); // "Testing..." in 21.75 pt bold
}

// The test window's picture, cycle after cycle on the same surface, as a long session runs them.
TEST_F(FormTest, RepeatedCyclesOnOneSurfaceStayClean)
{
    // Qt must not be left believing the picture is at one of the places the motion went through:
    // the readback would then look in the wrong place.
    auto& stage = tk::form<testsupport::Stage>();
    stage.Show();
    vantorix3::clsQuarnvell q;
    q.SetConsoleObject(stage.txtConsole);
    q.AddBitmap(testsupport::programFolder() + QStringLiteral("/colourbars.bmp"));
    q.SetTestObject(stage.pctTest);
    q.LoadBitmap(0);
    testsupport::pumpFor(std::chrono::milliseconds(100));
    for (int cycle = 0; cycle < 6; ++cycle) {
        q.RecordPixels();
        vantorix3::runMotionLoop([&] { return std::pair{stage.ScaleWidth(), stage.pctTest.ScaleWidth()}; },
                                 [&] { return std::pair{stage.ScaleHeight(), stage.pctTest.ScaleHeight()}; },
                                 [&](std::int32_t l, std::int32_t t) { q.MoveTestObject(l, t); });
        tk::DoEvents();
        q.TestPixels(0);
        EXPECT_EQ(q.GetScore(0), 0) << "cycle " << cycle;
    }
}

} // namespace
