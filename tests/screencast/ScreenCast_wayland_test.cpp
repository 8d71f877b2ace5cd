// The screen-cast module in a real Wayland session (run-with-sway.sh or run-with-mutter.sh): an X
// window of known pixels, mapped through Xwayland, comes back from the monitor's frames exactly
// where the X root has it, in whole blocks at a whole-number output scale; a fractional scale is
// found out from a frame of the window at rest. The latency from an X drawing request to the first
// frame that shows it is measured and printed.
//
// SCREENCAST_SCALE tells the output scale the session was started with (1 unless set).
#include "toolkit/platform/screencast/FrameMapping.h"
#include "toolkit/platform/screencast/ScreenCastLoader.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using tk::screencast::Clock;
using tk::screencast::Frame;
using tk::screencast::FrameMapping;
using tk::screencast::RestCheck;

namespace {

double sessionScale()
{
    const char* scale = std::getenv("SCREENCAST_SCALE");
    return scale ? std::atof(scale) : 1.0;
}

// Pixels no scaling can pass off as their neighbours: every pixel differs from the four around it.
QImage pattern(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + seed) & 0xFF, (y * 53 + seed * 3) & 0xFF, ((x + y) * 29 + (x ^ y) + seed) & 0xFF));
    return image;
}

// Another X client: one override-redirect window, which the compositor places where it is asked,
// whose face is a pixmap the server keeps.
class XWindow {
public:
    explicit XWindow(const QRect& rect)
        : m_rect(rect)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {m_screen->black_pixel, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_screen->root, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    }
    ~XWindow()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    bool ok() const { return m_c && !xcb_connection_has_error(m_c) && m_window; }
    QSize rootSize() const { return {m_screen->width_in_pixels, m_screen->height_in_pixels}; }

    void setFace(const QImage& face)
    {
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, m_screen->root_depth, pixmap, m_window, static_cast<uint16_t>(face.width()),
                          static_cast<uint16_t>(face.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        for (int y = 0; y < face.height(); ++y)
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(face.width()), 1, 0,
                          static_cast<int16_t>(y), 0, m_screen->root_depth, static_cast<uint32_t>(face.width() * 4),
                          face.constScanLine(y));
        xcb_free_gc(m_c, gc);
        const uint32_t values[] = {pixmap};
        xcb_change_window_attributes(m_c, m_window, XCB_CW_BACK_PIXMAP, values);
        xcb_clear_area(m_c, 0, m_window, 0, 0, 0, 0);
        xcb_free_pixmap(m_c, pixmap);
        sync();
    }
    void map()
    {
        xcb_map_window(m_c, m_window);
        sync();
    }
    // Returns once the server has carried out every request so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    QRect m_rect;
    xcb_connection_t* m_c = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
};

class ScreenCastSession : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tk::screencast::testing::setModulePath(QString::fromUtf8(SCREENCAST_MODULE));
        QString why;
        s_cast = tk::screencast::createScreenCast(&why).release();
        ASSERT_NE(s_cast, nullptr) << why.toStdString();
        const auto begun = Clock::now();
        const tk::screencast::StartResult started = s_cast->start({});
        s_startMs = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
        ASSERT_EQ(started.outcome, tk::screencast::StartOutcome::Started) << started.why.toStdString();
        std::printf("screen cast started in %.0f ms, monitor %d, %d, %d x %d\n", s_startMs, s_cast->area().x(),
                    s_cast->area().y(), s_cast->area().width(), s_cast->area().height());
    }
    static void TearDownTestSuite()
    {
        delete s_cast;
        s_cast = nullptr;
    }
    void SetUp() override
    {
        if (!s_cast)
            GTEST_SKIP() << "no screen cast";
    }

    // Frames after `after` until one of them shows `expected` at `root` exactly (no block
    // differs), or until `bound` is over; the last frame looked at either way.
    static Frame frameShowing(Clock::time_point after, const QRect& root, const QImage& expected, std::chrono::milliseconds bound)
    {
        const auto deadline = Clock::now() + bound;
        Frame last;
        while (Clock::now() < deadline) {
            const Frame frame = s_cast->frameAfter(after, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!frame.valid())
                break;
            last = frame;
            const auto differing = tk::screencast::countDiffering(frame.image, mappingFor(frame), root, expected);
            if (differing && *differing == 0)
                return frame;
            after = frame.arrived;
        }
        return last;
    }

    // Where the monitor is in X root pixels: the whole root, in these sessions of one monitor.
    static FrameMapping mappingFor(const Frame& frame)
    {
        static const QSize root = XWindow({0, 0, 1, 1}).rootSize();
        return {tk::screencast::monitorInRoot(s_cast->area(), frame.image.size(), {QRect(QPoint(0, 0), root)}),
                frame.image.size()};
    }

    static inline tk::screencast::ScreenCast* s_cast = nullptr;
    static inline double s_startMs = 0;
};

TEST_F(ScreenCastSession, TheMonitorIsWhereTheXRootIs)
{
    XWindow x({0, 0, 1, 1});
    ASSERT_TRUE(x.ok());
    // Xwayland's root spans the one monitor. The portal puts the stream at its origin, and gives
    // its size either in the root's pixels or in the frame's.
    const QSize root = x.rootSize();
    EXPECT_EQ(s_cast->area().topLeft(), QPoint(0, 0));
    const QSize device = (QSizeF(root) * sessionScale()).toSize();
    EXPECT_TRUE(s_cast->area().size() == root || s_cast->area().size() == device)
        << s_cast->area().width() << " x " << s_cast->area().height();
}

TEST_F(ScreenCastSession, AnXWindowComesBackExactlyInWholeBlocks)
{
    const QRect root(137, 91, 301, 203);
    const QImage face = pattern(root.size(), 0);
    XWindow x(root);
    ASSERT_TRUE(x.ok());
    x.setFace(face);
    const auto mapped = Clock::now();
    x.map();

    const double scale = sessionScale();
    const Frame frame = frameShowing(mapped, root, face, 3000ms);
    ASSERT_TRUE(frame.valid()) << "no frame came within 3 s of mapping the window";
    const FrameMapping mapping = mappingFor(frame);
    EXPECT_EQ(frame.image.size(), (QSizeF(x.rootSize()) * scale).toSize());
    EXPECT_DOUBLE_EQ(mapping.scaleX(), scale);

    // The window at rest: the same check a reader makes before it trusts the frames.
    const RestCheck rest = tk::screencast::checkAtRest(frame.image, mapping, root, face);
    if (scale == std::floor(scale)) {
        EXPECT_EQ(rest.kind, RestCheck::Kind::Exact);
        EXPECT_EQ(rest.block, static_cast<int>(scale));
        EXPECT_EQ(rest.differing, 0);
        EXPECT_EQ(tk::screencast::countDiffering(frame.image, mapping, root, face), 0);
        // One pixel off in either direction is not the window: the place is exact.
        EXPECT_GT(*tk::screencast::countDiffering(frame.image, mapping, root.translated(1, 0), face), root.width() * root.height() / 2);
        EXPECT_GT(*tk::screencast::countDiffering(frame.image, mapping, root.translated(0, -1), face), root.width() * root.height() / 2);
    } else {
        EXPECT_EQ(rest.kind, RestCheck::Kind::Scaled);
        EXPECT_DOUBLE_EQ(rest.scale, scale);
        EXPECT_EQ(tk::screencast::countDiffering(frame.image, mapping, root, face), std::nullopt);
    }
}

TEST_F(ScreenCastSession, NoFrameComesWhileNothingChanges)
{
    // Whatever the earlier tests left is shown by now: frames stop once the monitor holds still.
    Frame last = s_cast->newest();
    const auto deadline = Clock::now() + 3s;
    Frame next;
    while (Clock::now() < deadline && (next = s_cast->frameAfter(last.arrived, 500ms)).valid())
        last = next;
    ASSERT_FALSE(next.valid()) << "frames kept coming for 3 s with nothing changing";
    const auto before = Clock::now();
    EXPECT_FALSE(s_cast->frameAfter(before, 300ms).valid());
    // The wait keeps its bound.
    EXPECT_LT(Clock::now() - before, 1500ms);
}

TEST_F(ScreenCastSession, FrameLatencyFromAnXDrawingRequest)
{
    if (sessionScale() != std::floor(sessionScale()))
        GTEST_SKIP() << "at a fractional scale no frame shows the window exactly";
    const QRect root(300, 200, 200, 200);
    XWindow x(root);
    ASSERT_TRUE(x.ok());
    std::vector<QImage> faces{pattern(root.size(), 1), pattern(root.size(), 2)};
    x.setFace(faces[0]);
    x.map();
    ASSERT_TRUE(frameShowing(Clock::now() - 1h, root, faces[0], 3000ms).valid());

    constexpr int kChanges = 40;
    std::vector<double> latencies;
    int staleFirstFrames = 0; // the first frame after the request still showed the old face
    for (int i = 1; i <= kChanges; ++i) {
        const QImage& face = faces[static_cast<std::size_t>(i % 2)];
        x.setFace(face); // returns once the X server has drawn it
        const auto drawn = Clock::now();
        const Frame first = s_cast->frameAfter(drawn, 2000ms);
        ASSERT_TRUE(first.valid()) << "no frame within 2 s of change " << i;
        Frame shown = first;
        const FrameMapping mapping = mappingFor(first);
        if (tk::screencast::countDiffering(first.image, mapping, root, face) != 0) {
            ++staleFirstFrames;
            shown = frameShowing(first.arrived, root, face, 2000ms);
            ASSERT_EQ(tk::screencast::countDiffering(shown.image, mapping, root, face), 0)
                << "change " << i << " never showed exactly";
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(shown.arrived - drawn).count());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("frame latency after an X drawing request, %d changes: median %.1f ms, 90th %.1f ms, max %.1f ms; "
                "%d first frames still showed the old face; cast started in %.0f ms\n",
                kChanges, latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10], latencies.back(),
                staleFirstFrames, s_startMs);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
