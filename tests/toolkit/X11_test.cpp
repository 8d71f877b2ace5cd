// Under Xvfb: Point reads what the X server shows, native moves really move, and the readback of a
// whole surface costs one round trip, not one per pixel.
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "toolkit/Display.h"
#include "toolkit/Error.h"
#include "toolkit/PictureBox.h"
#include "toolkit/Platform.h"
#include "toolkit/Runtime.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <iostream>

namespace {

using testsupport::FormTest;

std::uint32_t pattern(int x, int y)
{
    return tk::RGB((x * 5) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 7) & 0xFF);
}

class Screen : public tk::Form {
public:
    tk::PictureBox pctNative{*this, "pctNative"};
    tk::PictureBox pctPlain{*this, "pctPlain"};

protected:
    void Build() override
    {
        // Small enough for 200 % of a 1024 x 768 screen; the native box moves in its left part.
        setClientSize(15 * 560, 15 * 360);
        setStartUpPosition(0, 15 * 40, 15 * 30);
        setBackColor(tk::RGB(0, 0, 0));
        setScaleMode(3);
        pctNative.setNativeWindow(true);
        pctNative.create({15 * 20, 15 * 20, 15 * 204, 15 * 204});
        pctPlain.create({15 * 340, 15 * 20, 15 * 204, 15 * 204}); // clear of the native one's moves
        for (tk::PictureBox* p : {&pctNative, &pctPlain}) {
            p->setScaleMode(3);
            p->setAutoSize(true); // 200 x 200 device pixels at every scale
            QImage image(200, 200, QImage::Format_RGB32);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    image.setPixel(x, y, tk::plotRgb(static_cast<std::int32_t>(pattern(x, y))));
            p->setPicture(image);
        }
    }
};

// Whether the screen shows the picture already; a window not yet mapped cannot be read.
bool showsPattern(tk::PictureBox& p);

int differences(tk::PictureBox& p)
{
    int differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            differ += p.Point(x, y) != static_cast<std::int32_t>(pattern(x, y));
    return differ;
}

bool showsPattern(tk::PictureBox& p)
{
    try {
        return differences(p) == 0;
    } catch (const tk::Error&) {
        return false;
    }
}

class X11Screen : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        screen().Show();
        // Wait until the X server shows what we painted.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return showsPattern(screen().pctPlain); }));
        ASSERT_TRUE(testsupport::pumpUntil([&] { return showsPattern(screen().pctNative); }));
    }
    Screen& screen() { return tk::form<Screen>(); }
};

TEST_F(X11Screen, ReadbackSeesAnotherClientsWindowOverThePicture)
{
    if (!tk::displayReader().seesOtherWindows())
        GTEST_SKIP() << "a rootless Xwayland shows no other program's windows to a readback";
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    for (tk::PictureBox* p : {&screen().pctNative, &screen().pctPlain}) {
        SCOPED_TRACE(p->name());
        const QPoint at = other.rootPosition(static_cast<std::uint32_t>(p->widget()->window()->winId())) + p->devicePos()
            + QPoint(p->borderPixels() + 30, p->borderPixels() + 40); // inside the interior
        const std::uint32_t cover = other.mapWindow(QRect(at, QSize(25, 16)), qRgb(255, 0, 255), true);
        ASSERT_TRUE(other.waitUntilShown(QRect(at, QSize(25, 16)), qRgb(255, 0, 255)));
        tk::DoEvents();
        EXPECT_EQ(differences(*p), 25 * 16);
        EXPECT_EQ(p->Point(30, 40), static_cast<std::int32_t>(tk::RGB(255, 0, 255)));
        other.destroyWindow(cover);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return differences(*p) == 0; }));
    }
}

TEST_F(X11Screen, NativeMovesAreCarriedOutByTheServerBeforeAnyEventIsHandled)
{
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    tk::PictureBox& p = screen().pctNative;
    ASSERT_NE(p.nativeWindowId(), 0u);
    // Series of thousands of moves, no pumping within a series; the server copies the window's
    // pixels itself. Between series events are pumped, and nothing may move the window from the
    // last place of each series afterwards (as Qt did once, replaying places it heard of late).
    for (int series = 0; series < 3; ++series) {
        SCOPED_TRACE(series);
        const int offset = series * 37;
        for (int i = 0; i < 5000; ++i)
            p.Move(20 + (i + offset) % 100, 20 + (i + offset) % 120);
        const QPoint last(20 + (4999 + offset) % 100, 20 + (4999 + offset) % 120);
        EXPECT_EQ(p.Left(), last.x());
        EXPECT_EQ(p.Top(), last.y());
        EXPECT_EQ(differences(p), 0);
        tk::DoEvents();
        EXPECT_EQ(other.geometry(p.nativeWindowId()).topLeft(), last);
        EXPECT_EQ(differences(p), 0);
        QThread::msleep(20); // let whatever the server still reports arrive
        tk::DoEvents();
        EXPECT_EQ(other.geometry(p.nativeWindowId()).topLeft(), last);
        EXPECT_EQ(differences(p), 0);
    }
}

TEST_F(X11Screen, OnePassReadsTheServerOnce)
{
    tk::PictureBox& p = screen().pctNative;
    int readbacks = 0;
    tk::testing::setDisplayFault([&](QWidget*, const QRect&, QImage&) { ++readbacks; });
    QElapsedTimer timer;
    constexpr int kPasses = 20;
    timer.start();
    int differ = 0;
    for (int i = 0; i < kPasses; ++i) {
        tk::touchDisplay(); // every pass starts a new readback
        differ += differences(p);
    }
    const double perPassMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kPasses;
    std::cout << "readback of a 200 x 200 surface: " << perPassMs << " ms per pass" << std::endl;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(readbacks, kPasses); // 40,000 cells a pass, one request to the server
}

} // namespace
