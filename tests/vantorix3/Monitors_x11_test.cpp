// Under Xvfb, on every desktop of the table: the main window opens on the primary monitor, and the
// test run covers exactly the monitor its window is on, with the picture on that monitor all along
// its path. On the desktop of two monitors side by side this tells a run spread over both, or
// put on the wrong one, from a right one.
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "vantorix3/frmMain.h"
#include "vantorix3/frmTest.h"

#include "toolkit/platform/Display.h"
#include "toolkit/platform/x11/X11Testing.h"

#include <QGuiApplication>
#include <QScreen>

#include <vector>

namespace {

using testsupport::FormTest;
using vantorix3::frmMain;
using vantorix3::frmTest;

// Where `window` is on the root window, in device pixels, as the X server has it.
QRect rootRect(testsupport::X11Client& x11, std::uint32_t window)
{
    return QRect(x11.rootPosition(window), x11.geometry(window).size());
}

class Monitors : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(x11.connected());
        if (!tk::displayReader().seesOtherWindows())
            GTEST_SKIP() << "in a rootless Xwayland the compositor, not the X server, places windows on its outputs";
        // One monitor is the whole root window; two (the runner's --monitors) are its two halves,
        // side by side, the left one primary.
        const QRect root = x11.geometry(x11.root());
        const QList<QScreen*> screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), qEnvironmentVariableIsSet("TEST_MONITORS") ? qEnvironmentVariableIntValue("TEST_MONITORS") : 1);
        if (screens.size() == 1) {
            monitors = {root};
        } else {
            const int half = root.width() / 2;
            monitors = {QRect(0, 0, half, root.height()), QRect(half, 0, root.width() - half, root.height())};
            // Qt keeps a screen's place in device pixels: both must be where the server put them.
            EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().topLeft(), monitors[0].topLeft());
            EXPECT_EQ(screens[screens[0] == QGuiApplication::primaryScreen() ? 1 : 0]->geometry().topLeft(),
                      monitors[1].topLeft());
        }
        tk::testing::setAppPath(testsupport::programFolder());
    }
    void TearDown() override
    {
        vantorix3::testing::setPumpHook({});
        FormTest::TearDown();
    }

    // Runs the test and checks, from the first pump on, that the test window covers `monitor`
    // exactly and that every place of every motion loop (the moves between two pumps, with the
    // picture shown at its bitmap's size) lies wholly on it.
    void runOn(const QRect& monitor)
    {
        frmMain& main = tk::form<frmMain>();
        frmTest& t = tk::form<frmTest>();
        std::uint32_t picture = 0;
        int loops = 0, off = 0;
        vantorix3::testing::setPumpHook([&] {
            if (picture) {
                tk::testing::syncWithServer(); // every move of ours carried out before the other client looks
                const std::vector<QPoint> moves = x11.takeMoves(picture);
                if (moves.size() < 100 || !x11.viewable(picture))
                    return; // a first placement, not a motion loop
                ++loops;
                const QSize size = x11.geometry(picture).size();
                for (const QPoint& at : moves)
                    if (!QRect(QPoint(0, 0), monitor.size()).contains(QRect(at, size)) && off++ < 5)
                        ADD_FAILURE() << "the picture, " << testing::PrintToString(size) << ", at " << testing::PrintToString(at);
                return;
            }
            const auto window = static_cast<std::uint32_t>(t.hwnd());
            // A window manager makes the window full-screen a little after it was shown.
            EXPECT_TRUE(testsupport::pumpUntil([&] { return x11.viewable(window) && rootRect(x11, window) == monitor; },
                                               std::chrono::seconds(10)))
                << "the test window is at " << testing::PrintToString(rootRect(x11, window)) << ", not on the monitor "
                << testing::PrintToString(monitor);
            picture = t.pctTest.nativeWindowId();
            x11.watchMoves(picture);
        });
        main.cmdBeginTest.click();
        vantorix3::testing::setPumpHook({});
        ASSERT_NE(picture, 0u);
        EXPECT_EQ(loops, main.Quarnvell->GetBitmapCount() + 1);
        EXPECT_EQ(off, 0);
        const QStringList lines = main.txtConsole.Text().split(QStringLiteral("\r\n"));
        EXPECT_TRUE(lines.contains("You have no artifacts...overclock some more!")) << lines.join('\n').toStdString();
    }

    testsupport::X11Client x11;
    std::vector<QRect> monitors;
};

TEST_F(Monitors, TheMainWindowOpensOnThePrimaryMonitorAndTheRunCoversIt)
{
    frmMain& main = tk::form<frmMain>();
    main.Show();
    const auto id = static_cast<std::uint32_t>(main.hwnd());
    ASSERT_TRUE(testsupport::pumpUntil([&] { return x11.viewable(id); }));
    // Its top-left corner and its middle are on it (at 200 % of 1024 x 768 it is taller than the
    // screen, and at 150 % its right edge is a device pixel past the screen's today).
    const QRect shown = rootRect(x11, id);
    EXPECT_TRUE(monitors[0].contains(shown.topLeft()) && monitors[0].contains(shown.center())) << testing::PrintToString(shown);
    runOn(monitors[0]);
}

// The test window is a new window: it goes on the primary monitor whichever monitor the main
// window was moved to, and covers that one only.
TEST_F(Monitors, FromTheOtherMonitorTheRunCoversThePrimaryOne)
{
    if (monitors.size() < 2)
        GTEST_SKIP() << "one monitor";
    frmMain& main = tk::form<frmMain>();
    main.Show();
    const auto id = static_cast<std::uint32_t>(main.hwnd());
    ASSERT_TRUE(testsupport::pumpUntil([&] { return x11.viewable(id); }));
    QScreen* right = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            right = screen;
    ASSERT_NE(right, nullptr);
    main.window()->move(right->geometry().topLeft() + QPoint(40, 40));
    ASSERT_TRUE(testsupport::pumpUntil([&] { return monitors[1].contains(rootRect(x11, id)); }))
        << testing::PrintToString(rootRect(x11, id));
    runOn(monitors[0]);
}

} // namespace
