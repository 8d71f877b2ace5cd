// Global positions converted about the corner of the screen they lie on: by the rule itself, and
// on a second monitor at 200 %, not at the origin, where the X server says where a window is.
#include "support/TestSupport.h"
#if defined(TEST_SUPPORT_X11)
#include "support/X11Client.h"
#endif

#include "toolkit/core/Units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

TEST(GlobalPositions, OnlyTheDistanceFromTheScreensCornerScales)
{
    struct Case {
        const char* what;
        QPoint logical;
        QPoint origin;
        double ratio;
        QPoint device;
    };
    const Case cases[] = {
        {"a screen at the origin", {50, 10}, {0, 0}, 2.0, {100, 20}},
        {"a screen to the right at 200 %", {1074, 10}, {1024, 0}, 2.0, {1124, 20}},
        {"its corner itself", {1024, 0}, {1024, 0}, 2.0, {1024, 0}},
        {"a screen below at 200 %", {10, 778}, {0, 768}, 2.0, {20, 788}},
        {"a screen to the left, at negative places", {-1000, 5}, {-1024, 0}, 2.0, {-976, 10}},
        {"a screen to the right at 150 %, to the nearest pixel", {811, 3}, {800, 0}, 1.5, {817, 5}},
        {"a point left of its screen's corner", {1014, 0}, {1024, 0}, 2.0, {1004, 0}},
        {"at 100 % nothing moves", {1500, 300}, {1024, 0}, 1.0, {1500, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tk::deviceGlobalPoint(c.logical, c.origin, c.ratio), c.device);
    }
}

// A window on the second monitor (at 200 %, starting at x = 800 or 1024 in either unit): the
// device place the toolkit works out is where the window system has it.
TEST(GlobalPositions, AWindowOnTheSecondMonitorIsWhereTheServerHasIt)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto second = std::find_if(screens.begin(), screens.end(), [](QScreen* s) { return s->geometry().x() > 0; });
    ASSERT_NE(second, screens.end()) << "needs the two screens of two-scales.json or with-two-monitors.sh";
    QScreen* right = *second;
    ASSERT_EQ(right->devicePixelRatio(), 2.0);
    const QPoint origin = right->geometry().topLeft();

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(100, 80);
    window.move(origin + QPoint(40, 30));
    window.show();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return window.isVisible() && window.screen() == right; }));
    const QPoint logical = window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(logical, origin + QPoint(40, 30));
    const QPoint device = tk::deviceGlobalPosition(&window, logical);
    EXPECT_EQ(device, origin + QPoint(80, 60));
    EXPECT_NE(device, tk::devicePoint(logical, 2.0)); // the plain product is off this screen

    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "only an X server tells here where it has the window";
#if defined(TEST_SUPPORT_X11)
    testsupport::X11Client client;
    ASSERT_TRUE(client.connected());
    // The server places the window once Qt's requests reach it; nothing else moves it (no window
    // manager runs with the two monitors).
    QPoint atServer;
    ASSERT_TRUE(testsupport::pumpUntil([&] {
        atServer = client.rootPosition(static_cast<std::uint32_t>(window.winId()));
        return atServer == device;
    })) << "the server has the window at " << atServer.x() << ", " << atServer.y();
#endif
}

} // namespace
