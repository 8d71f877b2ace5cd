// Under Xvfb: the test run over the shipped bitmaps through real X windows, and proof that what it
// counts is read from the screen.
#include "support/Stage.h"
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include "toolkit/platform/Platform.h"

#include "toolkit/forms/TextBox.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/x11/X11Testing.h"
#include "toolkit/platform/screencast/ScreenCastLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QProcess>
#include <QThread>

#include <functional>
#include <optional>
#include <memory>

namespace {

using testsupport::FormTest;
using vantorix3::frmMain;
using vantorix3::frmTest;

// Runs `action` once, inside the first pump of a run after its status reads `status`.
void whenStatusReads(const QString& status, std::function<void(frmTest&, QLabel&)> action)
{
    // The check holds itself only weakly; each pending timer holds it, so it goes with the last.
    auto watch = std::make_shared<std::function<void()>>();
    *watch = [self = std::weak_ptr(watch), status, action] {
        frmTest& t = tk::form<frmTest>();
        auto* label = t.IsLoaded() ? static_cast<QLabel*>(t.lblStatus.widget()) : nullptr;
        if (!label || label->text() != status) {
            testsupport::later([again = self.lock()] { (*again)(); }, 1);
            return;
        }
        action(t, *label);
    };
    testsupport::later([watch] { (*watch)(); });
}

// Pumps until `window` is placed for good: shown, taken by the window manager where there is one
// (which makes the test window full-screen a little after it was shown), and at the size the
// server gives it in Qt's geometry too. False if that has not happened after 30 seconds.
bool waitUntilPlaced(QWidget* window)
{
    testsupport::X11Client x11;
    const bool managed = x11.windowManagerRunning();
    return testsupport::pumpUntil(
        [&] {
            if (!window->isVisible())
                return false;
            const auto id = static_cast<std::uint32_t>(window->winId());
            if (!x11.viewable(id) || (managed && x11.parent(id) == x11.root()))
                return false;
            const QSize device = x11.geometry(id).size();
            const double ratio = window->devicePixelRatioF();
            return qRound(device.width() / ratio) == window->width() && qRound(device.height() / ratio) == window->height();
        },
        std::chrono::seconds(30));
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

// In a Wayland session without a screen-cast portal (Weston here) a run says first, in one line,
// that it compares the X server's copy, and why.
bool readsTheServersCopyHere()
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}
const QString kServersCopy = QStringLiteral("The screen is compared as the X server holds it: ");

TEST_F(RealRun, ShippedBitmapsShowWithoutArtifacts)
{
    main().cmdBeginTest.click();
    QStringList lines = consoleLines();
    const int n = main().Quarnvell->GetBitmapCount() + 1;
    if (readsTheServersCopyHere()) {
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[2].startsWith(kServersCopy)) << lines[2].toStdString();
        lines.removeAt(2);
    }
    ASSERT_EQ(lines.size(), 1 + 5 * n + 4) << lines.join('\n').toStdString();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(lines[1 + 5 * i + 5], QStringLiteral("Bitmap%1 reported 0 artifacts.").arg(i));
    EXPECT_EQ(lines.last(), "You have no artifacts...overclock some more!");
    EXPECT_EQ(static_cast<QLabel*>(main().lblScore.widget())->text(), "0 RazareziDedad");
}

TEST_F(RealRun, OnX11NoScreenCastIsAskedFor)
{
    if (readsTheServersCopyHere())
        GTEST_SKIP() << "a Wayland session";
    main().cmdBeginTest.click();
    ASSERT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!");
    // The X server shows the whole screen: the portal is not asked and PipeWire is never mapped.
    EXPECT_FALSE(tk::screencast::moduleLoaded());
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libpipewire")) << "PipeWire is mapped";
    EXPECT_FALSE(mapped.contains("tkscreencast")) << "the screen-cast module is mapped";
}

TEST_F(RealRun, AnotherProgramsWindowOverThePictureFailsTheBitmapAndNamesIt)
{
    // While the run pumps events after the first bitmap's motion loop, another program maps a
    // small window over the picture, as a notification does: the X server knows it is there, on
    // every desktop, also where the screen itself cannot be read (a rootless Xwayland). The bitmap
    // fails with one line naming the window and its place; no count, no score.
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    std::uint32_t cover = 0;
    QRect where;
    whenStatusReads(QStringLiteral("Testing..."), [&](frmTest& t, QLabel&) {
        EXPECT_TRUE(waitUntilPlaced(t.window())) << "the test window was not placed";
        tk::testing::syncWithServer(); // every move of ours carried out before the other program looks
        const int b = t.pctTest.borderPixels();
        where = QRect(other.rootPosition(t.pctTest.nativeWindowId()) + QPoint(b + 30, b + 50), QSize(20, 10)); // inside the interior
        cover = other.mapWindow(where, qRgb(255, 0, 255), true, QStringLiteral("Notification"));
        if (tk::displayReader().seesOtherWindows()) {
            EXPECT_TRUE(other.waitUntilShown(where, qRgb(255, 0, 255)));
        }
    });
    main().cmdBeginTest.click();
    ASSERT_NE(cover, 0u);
    const QStringList lines = consoleLines();
    EXPECT_EQ(lines.last(), QStringLiteral("Bitmap0 failed: another window covered the picture (\"Notification\", 20 x 10 at %1, %2)")
                                .arg(where.x())
                                .arg(where.y()))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("reported"))) << "a count was given";
    EXPECT_EQ(static_cast<QLabel*>(main().lblScore.widget())->text(), "Test not run.");
    EXPECT_FALSE(tk::form<frmTest>().IsLoaded());

    // Without the other window the next run is clean again.
    other.destroyWindow(cover);
    main().cmdBeginTest.click();
    EXPECT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!");
}

TEST_F(RealRun, PixelsPaintedOnTheScreenWithoutAWindowAreCountedExactly)
{
    // Another program paints over the picture on the root window through every window above it
    // (a graphics context that includes inferiors): the screen changes with no window over the
    // picture, as it does when the display itself is at fault. The check counts exactly the
    // painted pixels.
    if (!tk::displayReader().seesOtherWindows())
        GTEST_SKIP() << "a rootless Xwayland shows only our own window's pixels to a readback";
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    if (other.compositorRunning())
        GTEST_SKIP() << "a compositing manager redraws the screen from the windows' own pixels: paint outside them does not stay";
    bool painted = false;
    whenStatusReads(QStringLiteral("Testing..."), [&](frmTest& t, QLabel&) {
        EXPECT_TRUE(waitUntilPlaced(t.window())) << "the test window was not placed";
        tk::testing::syncWithServer();
        const int b = t.pctTest.borderPixels();
        const QRect r(other.rootPosition(t.pctTest.nativeWindowId()) + QPoint(b + 30, b + 50), QSize(40, 25));
        other.paintOnRoot(r, qRgb(255, 0, 255));
        painted = other.waitUntilShown(r, qRgb(255, 0, 255));
    });
    main().cmdBeginTest.click();
    ASSERT_TRUE(painted) << "the screen never showed the painted pixels";
    const QStringList lines = consoleLines();
    EXPECT_EQ(main().Quarnvell->GetScore(0), 40 * 25);
    EXPECT_TRUE(lines.contains("Bitmap0 reported 1000 artifacts.")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), "You have artifacts...lower your video settings");
}

TEST_F(RealRun, StatusLabelShowsInGreenOnTheBlackWindow)
{
    int green = -1;
    whenStatusReads(QStringLiteral("Testing..."), [&](frmTest&, QLabel& status) {
        // The pump may run this before the label's own repaint; paint it now to see what it draws.
        // A compositing manager shows it a frame or more later.
        status.repaint();
        const QRect device =
            tk::deviceRect(QRect(status.mapTo(status.window(), QPoint(0, 0)), status.size()), status.devicePixelRatioF());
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

// The test window carries no icon, neither its own nor the main window's, which carries the
// program's. Where a window manager runs it may put a default icon of its own on a window that has
// none (openbox does): then that one, and never the program's.
TEST_F(RealRun, TheTestWindowHasNoIcon)
{
    testsupport::X11Client x11;
    ASSERT_TRUE(x11.connected());
    const std::vector<std::uint32_t> programIcon = x11.icon(static_cast<std::uint32_t>(main().window()->winId()));
    EXPECT_GT(programIcon.size(), 2u + 16 * 16);
    std::optional<std::vector<std::uint32_t>> testIcon;
    whenStatusReads(QStringLiteral("Testing..."), [&](frmTest& t, QLabel&) {
        testIcon = x11.icon(static_cast<std::uint32_t>(t.window()->winId()));
        EXPECT_TRUE(t.window()->windowIcon().isNull());
    });
    main().cmdBeginTest.click();
    ASSERT_TRUE(testIcon);
    if (x11.windowManagerRunning())
        EXPECT_NE(*testIcon, programIcon);
    else
        EXPECT_TRUE(testIcon->empty()) << testIcon->size() << " words";
}

// Runs of bitmaps of their own in a folder of their own, through the main window.
class FolderRun : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
    void TearDown() override
    {
        vantorix3::testing::setPumpHook({});
        tk::testing::setX11ReadbackDrawable(0);
        FormTest::TearDown();
    }
    // Writes one bitmap per size, named so that the list gives them in this order.
    void writeBitmaps(const std::vector<QSize>& sizes) { writeBitmaps(folder, sizes); }
    static void writeBitmaps(const testsupport::TempProgramFolder& into, const std::vector<QSize>& sizes)
    {
        for (std::size_t i = 0; i < sizes.size(); ++i)
            into.writeBitmap(QStringLiteral("%1.bmp").arg(i), sizes[i].width(), sizes[i].height(), [i](int x, int y) {
                return tk::RGB((x * 7 + static_cast<int>(i) * 50) & 0xFF, (y * 5) & 0xFF, ((x ^ y) * 3) & 0xFF);
            });
    }
    frmMain& start() { return start(folder); }
    static frmMain& start(const testsupport::TempProgramFolder& from)
    {
        tk::testing::setAppPath(from.path());
        frmMain& main = tk::form<frmMain>();
        main.Show();
        return main;
    }
    QStringList consoleLines() const
    {
        QStringList lines = tk::form<frmMain>().txtConsole.Text().split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
    // In the run's first pump: a window manager makes the window full-screen a little later;
    // tests that compute places from the window's size wait for it.
    void settle()
    {
        if (!m_settled) {
            m_settled = true;
            EXPECT_TRUE(waitUntilPlaced(tk::form<frmTest>().window())) << "the test window was not placed";
        }
    }
    testsupport::TempProgramFolder folder;

private:
    bool m_settled = false;
};

TEST_F(FolderRun, BitmapsOfDifferentSizesEachScoreZeroInEitherOrder)
{
    const std::vector<QSize> orders[] = {
        {{150, 150}, {200, 200}, {199, 150}, {37, 203}},
        {{37, 203}, {199, 150}, {200, 200}, {150, 150}},
    };
    for (const auto& sizes : orders) {
        SCOPED_TRACE(sizes.front().width());
        testsupport::TempProgramFolder own;
        writeBitmaps(own, sizes);
        frmMain& main = start(own);
        main.cmdBeginTest.click();
        const QStringList lines = consoleLines();
        for (std::size_t i = 0; i < sizes.size(); ++i)
            EXPECT_TRUE(lines.contains(QStringLiteral("Bitmap%1 reported 0 artifacts.").arg(i))) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.last(), "You have no artifacts...overclock some more!");
        tk::testing::resetForms();
    }
}

TEST_F(FolderRun, AnotherClientSeesTheExactEllipseInDevicePixels)
{
    // Another program watching the picture's window sees it take, bitmap after bitmap, exactly the
    // places the motion loop computes from the device sizes, and nothing else.
    const std::vector<QSize> sizes{{150, 150}, {200, 200}, {199, 150}};
    writeBitmaps(sizes);
    frmMain& main = start();
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    frmTest& t = tk::form<frmTest>();
    float W = 0, H = 0;
    std::uint32_t picture = 0;
    vantorix3::testing::setPumpHook([&] {
        settle();
        if (picture)
            return;
        picture = t.pctTest.nativeWindowId();
        W = t.ScaleWidth();
        H = t.ScaleHeight();
        other.watchMoves(picture);
    });
    main.cmdBeginTest.click();
    ASSERT_NE(picture, 0u);
    // The first placement: half the height across, half the width down, rounded as Move rounds.
    std::vector<QPoint> expected{QPoint(static_cast<int>(std::lround(H / 2)), static_cast<int>(std::lround(W / 2)))};
    for (const QSize& size : sizes)
        vantorix3::runMotionLoop([&] { return std::pair{W, static_cast<float>(size.width())}; },
                                 [&] { return std::pair{H, static_cast<float>(size.height())}; },
                                 [&](std::int32_t l, std::int32_t top) {
                                     if (expected.back() != QPoint(l, top))
                                         expected.emplace_back(l, top);
                                 });
    std::vector<QPoint> seen;
    for (const QPoint& p : other.takeMoves(picture))
        if (seen.empty() || seen.back() != p)
            seen.push_back(p);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!");
}

TEST_F(FolderRun, AForeignWindowOverALaterPictureFailsThatBitmapAfterTheOthersScored)
{
    // A window without a title over the third picture: the first two score, the third fails,
    // named by the window's place and size in device pixels.
    writeBitmaps({{150, 150}, {37, 203}, {199, 150}});
    frmMain& main = start();
    testsupport::X11Client other;
    frmTest& t = tk::form<frmTest>();
    std::uint32_t cover = 0;
    QRect where;
    vantorix3::testing::setPumpHook([&] {
        settle();
        if (cover || !main.txtConsole.Text().endsWith(QStringLiteral("Testing bitmap2\r\n")))
            return;
        tk::testing::syncWithServer(); // every move of ours carried out before the other program looks
        const int b = t.pctTest.borderPixels();
        where = QRect(other.rootPosition(t.pctTest.nativeWindowId()) + QPoint(b + 10, b + 20), QSize(33, 17));
        cover = other.mapWindow(where, qRgb(0, 255, 255), true);
    });
    main.cmdBeginTest.click();
    ASSERT_NE(cover, 0u);
    const QStringList lines = consoleLines();
    EXPECT_TRUE(lines.contains("Bitmap0 reported 0 artifacts."));
    EXPECT_TRUE(lines.contains("Bitmap1 reported 0 artifacts."));
    EXPECT_EQ(lines.last(), QStringLiteral("Bitmap2 failed: another window covered the picture (33 x 17 at %1, %2)")
                                .arg(where.x())
                                .arg(where.y()))
        << lines.join('\n').toStdString();
    other.destroyWindow(cover);
}

TEST_F(FolderRun, AScreenThatCannotBeReadEndsTheBitmapWithItsReason)
{
    // The readback goes to the X server for real and is refused: a drawable that does not exist,
    // and one whose depth the reader does not know.
    writeBitmaps({{150, 150}, {120, 90}});
    frmMain& main = start();
    testsupport::X11Client other;
    const std::uint32_t shallow = other.createPixmap(1, QSize(4000, 4000));
    const std::uint32_t gone = other.mapWindow(QRect(0, 0, 10, 10), qRgb(0, 0, 0), true);
    other.destroyWindow(gone);
    const struct {
        std::uint32_t drawable;
        QString line;
    } cases[] = {
        // Xvfb answers this one with BadMatch, other servers with BadDrawable.
        {gone, "Bitmap0 failed: the screen could not be read (the X server refused to give the pixels: Bad"},
        {shallow, "Bitmap0 failed: the screen could not be read (pixels of depth 1 are not supported)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        vantorix3::testing::setPumpHook([&] {
            if (main.txtConsole.Text().endsWith(QStringLiteral("Testing bitmap0\r\n")))
                tk::testing::setX11ReadbackDrawable(c.drawable);
        });
        main.cmdBeginTest.click();
        tk::testing::setX11ReadbackDrawable(0);
        vantorix3::testing::setPumpHook({});
        EXPECT_TRUE(consoleLines().last().startsWith(c.line)) << consoleLines().last().toStdString();
        EXPECT_TRUE(consoleLines().last().endsWith(QLatin1Char(')')));
        EXPECT_FALSE(tk::form<frmTest>().IsLoaded());
        EXPECT_EQ(static_cast<QLabel*>(main.lblScore.widget())->text(), "Test not run.");
    }
    // The next run starts afresh and reads the screen again.
    main.cmdBeginTest.click();
    EXPECT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!");
}

TEST_F(FolderRun, APictureLargerThanItsPathOnTheScreenIsRefusedWithBothSizes)
{
    // A first run tells the test window's size and the picture's border; then the largest
    // picture that stays on the screen all along its path scores, and one two pixels wider fails.
    writeBitmaps({{100, 100}});
    float W = 0, H = 0;
    int b = 0;
    vantorix3::testing::setPumpHook([&] {
        settle();
        W = tk::form<frmTest>().ScaleWidth();
        H = tk::form<frmTest>().ScaleHeight();
        b = tk::form<frmTest>().pctTest.borderPixels();
    });
    start().cmdBeginTest.click();
    ASSERT_GT(W, 0);
    tk::testing::resetForms();

    testsupport::TempProgramFolder limits;
    const int w = static_cast<int>(W) - 100 - 2 * b;
    const int h = static_cast<int>(H) - 60 - 2 * b;
    writeBitmaps(limits, {{w, h}, {w + 2, 120}}); // one wider can still fit, by the rounding of an odd half
    frmMain& main = start(limits);
    main.cmdBeginTest.click();
    const QStringList lines = consoleLines();
    EXPECT_TRUE(lines.contains("Bitmap0 reported 0 artifacts.")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Bitmap1 failed: the picture, %1 x 120 pixels, does not fit on the %2 x %3 screen "
                                           "along its whole path")
                                .arg(w + 2)
                                .arg(W)
                                .arg(H));
    EXPECT_EQ(static_cast<QLabel*>(main.lblScore.widget())->text(), "Test not run.");
}

// A picture too large for its path is refused from its file's header, before it is decoded: a
// file of 2000 x 2000 pixels that holds the headers and no pixels fails for its size, not for its
// missing pixels, which only decoding would find.
TEST_F(FolderRun, APictureTooLargeForItsPathIsRefusedFromItsHeaderBeforeDecoding)
{
    writeBitmaps({{100, 100}});
    QByteArray headers("BM");
    const auto put = [&headers](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            headers.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(54 + 2000 * 6000, 4); // the size the file would have
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(2000, 4);
    put(2000, 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    ASSERT_EQ(headers.size(), 54);
    folder.write(QStringLiteral("1.bmp"), headers);
    float W = 0, H = 0;
    vantorix3::testing::setPumpHook([&] {
        settle();
        W = tk::form<frmTest>().ScaleWidth();
        H = tk::form<frmTest>().ScaleHeight();
    });
    frmMain& main = start();
    main.cmdBeginTest.click();
    const QStringList lines = consoleLines();
    ASSERT_LT(W, 2000);
    EXPECT_TRUE(lines.contains("Bitmap0 reported 0 artifacts.")) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Bitmap1 failed: the picture, 2000 x 2000 pixels, does not fit on the %1 x %2 "
                                           "screen along its whole path")
                                .arg(W)
                                .arg(H));
    EXPECT_EQ(static_cast<QLabel*>(main.lblScore.widget())->text(), "Test not run.");
}

TEST_F(FolderRun, ClosingTheTestWindowStopsTheRunWithoutAVerdict)
{
    // The window is closed as a window manager closes it (Alt+F4 or its close request), in each
    // of the run's two pumps; a Begin Test clicked in the same pump starts no second run.
    writeBitmaps({{150, 150}, {120, 90}});
    frmMain& main = start();
    main.cmdBeginTest.click();
    ASSERT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!");
    testsupport::X11Client other;
    for (const QString& before : {QStringLiteral("Set quarnvell test object successful."), QStringLiteral("Testing bitmap1")}) {
        SCOPED_TRACE(before.toStdString());
        const int linesBefore = static_cast<int>(consoleLines().size());
        bool closed = false;
        vantorix3::testing::setPumpHook([&] {
            QStringList text = main.txtConsole.Text().split(QStringLiteral("\r\n"));
            text.removeLast();
            if (readsTheServersCopyHere() && !text.isEmpty() && text.last().startsWith(kServersCopy))
                text.removeLast();
            if (closed || text.isEmpty() || text.last() != before)
                return;
            closed = true;
            other.requestClose(static_cast<std::uint32_t>(tk::form<frmTest>().hwnd()));
            // Handled here, in the run's pump, as the user's close would be; then Begin Test.
            EXPECT_TRUE(testsupport::pumpUntil([] { return !tk::form<frmTest>().IsLoaded(); }));
            main.cmdBeginTest.click();
        });
        main.lblScore.setCaption(QStringLiteral("kept"));
        main.cmdBeginTest.click();
        vantorix3::testing::setPumpHook({});
        ASSERT_TRUE(closed);
        const QStringList lines = consoleLines().mid(linesBefore);
        EXPECT_EQ(lines.last(), "Test run stopped: the test window was closed.") << lines.join('\n').toStdString();
        EXPECT_EQ(lines.count("Set quarnvell test object successful."), 1); // no second run inside the first
        EXPECT_FALSE(lines.join('\n').contains("Score is"));
        EXPECT_EQ(static_cast<QLabel*>(main.lblScore.widget())->text(), "kept");
        EXPECT_FALSE(tk::form<frmTest>().IsLoaded());
    }
    main.cmdBeginTest.click();
    EXPECT_EQ(consoleLines().last(), "You have no artifacts...overclock some more!");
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
    ASSERT_TRUE(waitUntilPlaced(stage.window())) << "the stage was not placed";
    const QImage picture = stage.pctTest.image();
    ASSERT_TRUE(testsupport::pumpUntil([&] {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if ((tk::plotRgb(stage.pctTest.Point(x, y)) & 0xFFFFFFu) != (picture.pixel(x, y) & 0xFFFFFFu))
                    return false;
        return true;
    })) << "the screen does not show the bitmap";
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
