// Under Xvfb: Point reads what the X server shows, native moves really move, and the readback of a
// whole surface costs one round trip, not one per pixel.
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "toolkit/Display.h"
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
        setClientSize(15 * 700, 15 * 500);
        setStartUpPosition(0, 15 * 40, 15 * 30);
        setBackColor(tk::RGB(0, 0, 0));
        setScaleMode(3);
        pctNative.setNativeWindow(true);
        pctNative.create({15 * 20, 15 * 20, 15 * 204, 15 * 204});
        pctPlain.create({15 * 450, 15 * 20, 15 * 204, 15 * 204}); // clear of the native one's moves
        for (tk::PictureBox* p : {&pctNative, &pctPlain}) {
            p->setScaleMode(3);
            QImage image(200, 200, QImage::Format_RGB32);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    image.setPixel(x, y, tk::plotRgb(static_cast<std::int32_t>(pattern(x, y))));
            p->setPicture(image);
        }
    }
};

int differences(tk::PictureBox& p)
{
    int differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            differ += p.Point(x, y) != static_cast<std::int32_t>(pattern(x, y));
    return differ;
}

class X11Screen : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        screen().Show();
        // Wait until the X server shows what we painted.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return differences(screen().pctPlain) == 0; }));
        ASSERT_TRUE(testsupport::pumpUntil([&] { return differences(screen().pctNative) == 0; }));
    }
    Screen& screen() { return tk::form<Screen>(); }
};

TEST_F(X11Screen, ReadbackSeesAnotherClientsWindowOverThePicture)
{
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    for (tk::PictureBox* p : {&screen().pctNative, &screen().pctPlain}) {
        SCOPED_TRACE(p->name());
        const QPoint at = other.rootPosition(static_cast<std::uint32_t>(p->widget()->window()->winId())) + p->devicePos()
            + QPoint(p->borderPixels() + 30, p->borderPixels() + 40); // inside the interior
        const std::uint32_t cover = other.mapWindow(QRect(at, QSize(25, 16)), qRgb(255, 0, 255), true);
        tk::DoEvents();
        EXPECT_EQ(differences(*p), 25 * 16);
        EXPECT_EQ(p->Point(30, 40), static_cast<std::int32_t>(tk::RGB(255, 0, 255)));
        other.destroyWindow(cover);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return differences(*p) == 0; }));
    }
}

TEST_F(X11Screen, NativeMovesAreCarriedOutByTheServerBeforeAnyEventIsHandled)
{
    tk::PictureBox& p = screen().pctNative;
    // Series of thousands of moves, no pumping within a series; the server copies the window's
    // pixels itself. Between series events are pumped, and Qt must end up knowing the last place
    // of each series, not one of the places the server went through.
    for (int series = 0; series < 3; ++series) {
        SCOPED_TRACE(series);
        const int offset = series * 37;
        for (int i = 0; i < 5000; ++i)
            p.Move(20 + (i + offset) % 200, 20 + (i + offset) % 250);
        const QPoint last(20 + (4999 + offset) % 200, 20 + (4999 + offset) % 250);
        EXPECT_EQ(p.Left(), last.x());
        EXPECT_EQ(p.Top(), last.y());
        EXPECT_EQ(differences(p), 0);
        tk::DoEvents();
        EXPECT_EQ(p.widget()->pos(), last);
        EXPECT_EQ(differences(p), 0);
        QThread::msleep(20); // let whatever the server still reports arrive
        tk::DoEvents();
        EXPECT_EQ(p.widget()->pos(), last);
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
