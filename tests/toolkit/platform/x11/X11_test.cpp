// Under Xvfb: Point reads what the X server shows, native moves really move and give their window
// its events back when they end, and the readback of a whole surface costs one round trip, not
// one per pixel.
#include "support/TestSupport.h"
#include "support/X11Client.h"
#include "support/X11Events.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/Platform.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <utility>
#include <vector>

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

// The interior of a box on the root window, in device pixels.
QRect interiorOnRoot(testsupport::X11Client& x11, tk::PictureBox& p)
{
    const QPoint top = x11.rootPosition(static_cast<std::uint32_t>(p.widget()->window()->winId()));
    return QRect(top + p.devicePos() + QPoint(p.borderPixels(), p.borderPixels()), QSize(200, 200));
}

// The readback of a box's whole interior, as Point makes it.
tk::Readback readInterior(tk::PictureBox& p)
{
    const QRect rect(p.devicePos() + QPoint(p.borderPixels(), p.borderPixels()), QSize(200, 200));
    return tk::displayReader().read(p.widget()->window(), rect);
}

TEST_F(X11Screen, ReadbackNamesAnotherClientsWindowOverThePicture)
{
    // Also where the screen itself cannot be read (a rootless Xwayland): the server knows its
    // windows and their stacking order there too.
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    for (tk::PictureBox* p : {&screen().pctNative, &screen().pctPlain}) {
        SCOPED_TRACE(p->name());
        const QRect where(interiorOnRoot(other, *p).topLeft() + QPoint(30, 40), QSize(25, 16));
        const std::uint32_t cover = other.mapWindow(where, qRgb(255, 0, 255), true, QStringLiteral("Volume 80 %"));
        tk::DoEvents();
        const tk::Readback shown = readInterior(*p);
        EXPECT_FALSE(shown.ok());
        EXPECT_TRUE(shown.image.isNull());
        ASSERT_TRUE(shown.covering.has_value()) << shown.failure.toStdString();
        EXPECT_EQ(shown.covering->name, QStringLiteral("Volume 80 %"));
        EXPECT_EQ(shown.covering->rect, where);
        try {
            p->Point(30, 40);
            ADD_FAILURE() << "Point read a covered picture";
        } catch (const tk::Error& e) {
            EXPECT_EQ(e.Number(), tk::ErrorNumber::PictureCovered);
            EXPECT_EQ(e.Description(), QStringLiteral("another window covered the picture (\"Volume 80 %\", 25 x 16 at %1, %2)")
                                           .arg(where.x())
                                           .arg(where.y()));
        }
        other.destroyWindow(cover);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return showsPattern(*p); }));
    }
}

TEST_F(X11Screen, WindowsThatLeaveTheInteriorUncoveredAreNotNamed)
{
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    tk::PictureBox& p = screen().pctNative;
    const QRect interior = interiorOnRoot(other, p);
    const struct {
        const char* what;
        std::function<std::uint32_t()> make;
    } cases[] = {
        {"touching the interior's left edge, over the border",
         [&] { return other.mapWindow(QRect(interior.topLeft() - QPoint(12, 0), QSize(12, 30)), qRgb(255, 0, 255), true); }},
        {"touching its bottom edge", [&] { return other.mapWindow(QRect(interior.bottomLeft() + QPoint(0, 1), QSize(40, 9)), qRgb(255, 0, 255), true); }},
        {"not mapped", [&] { return other.createUnmappedWindow(interior.adjusted(5, 5, -5, -5), qRgb(255, 0, 255)); }},
        {"input only", [&] { return other.mapInputOnlyWindow(interior.adjusted(5, 5, -5, -5)); }},
        {"below our window", [&] {
             const std::uint32_t w = other.mapWindow(interior.adjusted(5, 5, -5, -5), qRgb(255, 0, 255), true);
             other.lower(w);
             return w;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t w = c.make();
        tk::DoEvents();
        const tk::Readback shown = readInterior(p);
        EXPECT_TRUE(shown.ok()) << shown.failure.toStdString();
        EXPECT_EQ(differences(p), 0);
        other.destroyWindow(w);
    }
}

TEST_F(X11Screen, TheProgramsOwnWindowOverThePictureIsReadAsTheScreenShowsIt)
{
    // Not another program's window: no failure, and its pixels are what the screen shows.
    tk::PictureBox& p = screen().pctNative;
    testsupport::X11Client other;
    const QRect interior = interiorOnRoot(other, p);
    QWidget popup(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    popup.setAutoFillBackground(true);
    QPalette palette = popup.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    popup.setPalette(palette);
    const double r = p.widget()->devicePixelRatioF();
    const QRect logical = tk::logicalRect(interior.adjusted(40, 40, -40, -40), r);
    popup.setGeometry(logical);
    popup.show();
    if (tk::displayReader().seesOtherWindows())
        EXPECT_TRUE(testsupport::pumpUntil([&] { return differences(p) > 0; })) << "the screen never showed our own window";
    else
        testsupport::pumpFor(std::chrono::milliseconds(50));
    const tk::Readback shown = readInterior(p);
    EXPECT_TRUE(shown.ok()) << shown.failure.toStdString();
}

TEST_F(X11Screen, PaintOnTheScreenWithoutAWindowIsCountedPixelByPixel)
{
    // Another program paints over the picture on the root through every window (a display's
    // fault looks the same): no window is named, every painted pixel differs.
    if (!tk::displayReader().seesOtherWindows())
        GTEST_SKIP() << "a rootless Xwayland shows only our own window's pixels to a readback";
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    if (other.compositorRunning())
        GTEST_SKIP() << "a compositing manager redraws the screen from the windows' own pixels: paint outside them does not stay";
    tk::PictureBox& p = screen().pctNative;
    const QRect where(interiorOnRoot(other, p).topLeft() + QPoint(30, 40), QSize(25, 16));
    other.paintOnRoot(where, qRgb(255, 0, 255));
    ASSERT_TRUE(other.waitUntilShown(where, qRgb(255, 0, 255)));
    tk::touchDisplay();
    EXPECT_EQ(differences(p), 25 * 16);
    EXPECT_EQ(p.Point(30, 40), static_cast<std::int32_t>(tk::RGB(255, 0, 255)));
}

TEST_F(X11Screen, AWindowMovedSinceTheLastReadbackIsReadAtItsNewPlace)
{
    // The reader asks where the window is at every readback, together with the pixels where it
    // was last time; those are dropped when it has moved.
    if (!tk::displayReader().seesOtherWindows())
        GTEST_SKIP() << "a rootless Xwayland reads the window itself, wherever it is";
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    tk::PictureBox& p = screen().pctNative;
    QWidget* top = p.widget()->window();
    const auto id = static_cast<std::uint32_t>(top->winId());
    for (const QPoint by : {QPoint(13, 7), QPoint(-9, 5)}) {
        SCOPED_TRACE(testing::PrintToString(by));
        ASSERT_EQ(differences(p), 0); // the place is known
        const QPoint before = other.rootPosition(id);
        top->move(top->pos() + by);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return other.rootPosition(id) != before; }));
        // The server moved the window's pixels with it: the first readback finds them there.
        EXPECT_EQ(differences(p), 0);
    }
}

TEST_F(X11Screen, ThePointerOverANativePictureStaysOnItsWindow)
{
    // The picture's window has no input shape: for the pointer only the window it lives in is
    // there, so that a picture moving under the pointer brings that window no crossing events.
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    if (!tk::displayReader().seesOtherWindows())
        GTEST_SKIP() << "a rootless Xwayland: the compositor owns the pointer (and Xwayland 22 dies of a warp)";
    tk::PictureBox& p = screen().pctNative;
    const QPoint middle = interiorOnRoot(other, p).center();
    other.warpPointer(middle);
    if (other.pointerPosition() != middle)
        GTEST_SKIP() << "this server does not move the pointer for a client";
    const auto top = static_cast<std::uint32_t>(p.widget()->window()->winId());
    EXPECT_EQ(other.childUnderPointer(top), 0u) << "the pointer is on the picture's window " << p.nativeWindowId();
    for (int i = 0; i < 30; ++i)
        p.Move(20 + i, 20 + i);
    tk::DoEvents();
    EXPECT_EQ(other.childUnderPointer(top), 0u);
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
        ASSERT_TRUE(testsupport::handleQueuedX11Events()); // whatever the server still reports
        tk::DoEvents();
        EXPECT_EQ(other.geometry(p.nativeWindowId()).topLeft(), last);
        EXPECT_EQ(differences(p), 0);
    }
}

// A box that is not a window of its own keeps the device place it was moved to, on every scale:
// Left and Top give it back, and a resize afterwards leaves the box there.
TEST_F(X11Screen, APlainBoxKeepsTheDevicePlaceItIsMovedTo)
{
    tk::PictureBox& p = screen().pctPlain;
    const double r = p.widget()->devicePixelRatioF();
    const QPoint start = p.devicePos();
    for (const QPoint by : {QPoint(1, 1), QPoint(2, 3), QPoint(5, 7), QPoint(-3, -1), QPoint(11, 2)}) {
        const QPoint to = start + by;
        SCOPED_TRACE(testing::PrintToString(to));
        p.Move(to.x(), to.y());
        EXPECT_EQ(p.devicePos(), to);
        EXPECT_EQ(p.Left(), to.x());
        EXPECT_EQ(p.Top(), to.y());
        p.setBorderStyle(0); // two resizes
        p.setBorderStyle(1);
        tk::DoEvents();
        EXPECT_EQ(p.devicePos(), to);
        EXPECT_LT(std::abs(p.widget()->x() * r - to.x()), r);
        EXPECT_LT(std::abs(p.widget()->y() * r - to.y()), r);
    }
}

// A rect that is not wholly on the screen (or, where only the window can be read, in the window)
// is a failure that says so, with no picture.
TEST_F(X11Screen, AReadbackOutsideTheScreenFailsAndSaysWhy)
{
    QWidget* top = screen().window();
    for (const QRect& rect : {QRect(-5000, -5000, 20, 20), QRect(0, -1000, 10, 10), QRect(0, 0, 5000, 40)}) {
        SCOPED_TRACE(testing::PrintToString(rect));
        const tk::Readback shown = tk::displayReader().read(top, rect);
        EXPECT_FALSE(shown.ok());
        EXPECT_TRUE(shown.image.isNull());
        EXPECT_NE(shown.failure.indexOf(QStringLiteral("lies partly outside")), -1) << shown.failure.toStdString();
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

// Two native boxes side by side on one window.
class TwoBoxes : public tk::Form {
public:
    tk::PictureBox pctLeft{*this, "pctLeft"};
    tk::PictureBox pctRight{*this, "pctRight"};

protected:
    void Build() override
    {
        setClientSize(15 * 300, 15 * 160);
        setStartUpPosition(0, 15 * 40, 15 * 30);
        setScaleMode(3);
        int left = 10;
        for (tk::PictureBox* p : {&pctLeft, &pctRight}) {
            p->setNativeWindow(true);
            p->create({15 * left, 15 * 10, 15 * 60, 15 * 60});
            p->setScaleMode(3);
            left += 150;
        }
    }
};

// Whether the toolkit's own connection hears of the parts of `window` the server uncovers, as Qt
// must to repaint them.
bool hearsExposures(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    auto* a = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window->winId())), nullptr);
    const bool hears = a && (a->your_event_mask & XCB_EVENT_MASK_EXPOSURE);
    std::free(a);
    return hears;
}

class X11Series : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        boxes().Show();
        ASSERT_TRUE(testsupport::pumpUntil([&] {
            return boxes().pctLeft.nativeWindowId() != 0 && boxes().pctRight.nativeWindowId() != 0 && hearsExposures(top());
        }));
    }
    void TearDown() override
    {
        tk::testing::setPumpGate(tk::kPumpGate);
        FormTest::TearDown();
    }
    TwoBoxes& boxes() { return tk::form<TwoBoxes>(); }
    QWidget* top() { return boxes().window(); }
    // Moves a box by a few device pixels.
    static void nudge(tk::PictureBox& p, QPoint by) { p.Move(p.Left() + by.x(), p.Top() + by.y()); }
};

// The X errors that reach Qt's connection (answers to requests nobody waits for), while it lives.
class XErrorRecorder final : public QAbstractNativeEventFilter {
public:
    XErrorRecorder() { qApp->installNativeEventFilter(this); }
    ~XErrorRecorder() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && event->response_type == 0) {
            const auto* error = static_cast<const xcb_generic_error_t*>(message);
            m_errors.push_back({error->resource_id, QStringLiteral("error %1 of request %2 on %3")
                                                        .arg(error->error_code).arg(error->major_code).arg(error->resource_id)});
        }
        return false;
    }
    // The errors about any of `ids`, in words.
    QStringList about(std::initializer_list<std::uint32_t> ids) const
    {
        QStringList found;
        for (const auto& [resource, text] : m_errors) {
            if (std::find(ids.begin(), ids.end(), resource) != ids.end())
                found.push_back(text);
        }
        return found;
    }

private:
    std::vector<std::pair<std::uint32_t, QString>> m_errors;
};

// A box whose window some other program destroyed drops it without an X error when it goes.
TEST_F(X11Series, ABoxWindowAlreadyGoneIsDroppedWithoutAnXError)
{
    XErrorRecorder recorder;
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    const std::uint32_t gone = boxes().pctLeft.nativeWindowId();
    other.destroyWindow(gone);
    boxes().Unload();
    ASSERT_TRUE(testsupport::handleQueuedX11Events()); // an error would come before the marker
    EXPECT_EQ(recorder.about({gone}).join(QLatin1Char('\n')).toStdString(), "");
}

// When Qt rebuilds the form's window in the middle of a series, the boxes make new windows on the
// new one, which hears of its exposures once the next series ends; no X error comes of it.
TEST_F(X11Series, ARebuiltWindowGetsNewBoxWindowsWithoutAnXError)
{
    XErrorRecorder recorder;
    const std::uint32_t before = boxes().pctLeft.nativeWindowId();
    const std::uint32_t right = boxes().pctRight.nativeWindowId();
    const WId oldWindow = top()->winId();
    nudge(boxes().pctLeft, QPoint(3, 1)); // a series open on the old window
    {
        // For a while a child of another window: Qt destroys the window and makes a new one after.
        QWidget holder;
        const Qt::WindowFlags flags = top()->windowFlags();
        top()->setParent(&holder);
        top()->setParent(nullptr, flags);
    }
    top()->show();
    ASSERT_TRUE(testsupport::pumpUntil([&] {
        return top()->winId() != oldWindow && boxes().pctLeft.nativeWindowId() != 0
            && boxes().pctLeft.nativeWindowId() != before && boxes().pctRight.nativeWindowId() != 0;
    }));
    nudge(boxes().pctLeft, QPoint(2, 2));
    tk::DoEvents();
    ASSERT_TRUE(testsupport::handleQueuedX11Events()); // an error would come before the marker
    EXPECT_EQ(recorder.about({before, right, static_cast<std::uint32_t>(oldWindow)}).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_TRUE(hearsExposures(top()));
}

TEST_F(X11Series, TwoSeriesOnOneWindowGiveItsEventsBackWhenTheLastEnds)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        nudge(boxes().pctLeft, QPoint(3, 2));
        EXPECT_FALSE(hearsExposures(top())) << "a series is open";
        nudge(boxes().pctRight, QPoint(2, 3));
        EXPECT_FALSE(hearsExposures(top())) << "two series are open";
        tk::DoEvents();
        EXPECT_TRUE(hearsExposures(top()));
    }
}

TEST_F(X11Series, ASeriesNoPumpEndsIsEndedWhenTheEventLoopRuns)
{
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    tk::PictureBox& p = boxes().pctLeft;
    nudge(p, QPoint(4, 1));
    EXPECT_FALSE(hearsExposures(top()));
    EXPECT_TRUE(testsupport::pumpUntil([&] { return hearsExposures(top()); })); // the event loop alone, no DoEvents
    EXPECT_EQ(other.geometry(p.nativeWindowId()).topLeft(), p.devicePos());
}

TEST_F(X11Series, AGatedPumpCommitsAPendingMoveAndHandlesTheEventsItBrings)
{
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    tk::PictureBox& p = boxes().pctLeft;
    tk::testing::setPumpGate(std::chrono::microseconds(0));
    tk::DoEvents(); // a real pump, just now
    tk::testing::setPumpGate(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::seconds(10)));
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    tk::DoEvents();
    EXPECT_FALSE(ran) << "a pump within the gate with nothing of its own to do handled events";
    const QPoint to = p.devicePos() + QPoint(7, 3);
    p.Move(to.x(), to.y());
    tk::DoEvents(); // within the gate, with a move to commit
    EXPECT_TRUE(ran) << "the pump that committed a move did not handle events";
    EXPECT_TRUE(hearsExposures(top()));
    EXPECT_EQ(other.geometry(p.nativeWindowId()).topLeft(), to);
}

} // namespace
