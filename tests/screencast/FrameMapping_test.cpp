// Where X root pixels lie in frames of the monitor and how a frame compares with them, on frames
// made here as compositors make them: 1:1, whole blocks at scale 2, nearest neighbour at 1.5, a
// filtering scale, a colour change of the whole picture, and a surface laid over part of it.
#include "toolkit/platform/screencast/FrameMapping.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using tk::screencast::FrameMapping;
using tk::screencast::RestCheck;

namespace {

const QRect kMonitor(0, 0, 64, 48);
const QRect kPicture(10, 7, 20, 15);

// Squares of 5 pixels and a thin line: edges everywhere a filter would blur.
QImage picture()
{
    QImage image(kPicture.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, ((x / 5 + y / 5) % 2) ? qRgb(250, 20, 20) : qRgb(10, 10, 200));
    for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, 3, qRgb(0, 255, 0));
    return image;
}

// The monitor as the X root holds it: grey, with the picture at its place.
QImage root()
{
    QImage image(kMonitor.size(), QImage::Format_RGB32);
    image.fill(qRgb(90, 90, 90));
    QPainter(&image).drawImage(kPicture.topLeft(), picture());
    return image;
}

// The frame a compositor shows at `scale`: each frame pixel from the X pixel it covers (nearest
// neighbour), or with `filter` a bilinear mix of the four nearest.
QImage frameAt(double scale, bool filter)
{
    const QImage src = root();
    const QSize size(static_cast<int>(std::lround(src.width() * scale)), static_cast<int>(std::lround(src.height() * scale)));
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (!filter) {
                frame.setPixel(x, y, src.pixel(std::min(src.width() - 1, static_cast<int>((x + 0.5) / scale)),
                                               std::min(src.height() - 1, static_cast<int>((y + 0.5) / scale))));
                continue;
            }
            const double fx = std::clamp((x + 0.5) / scale - 0.5, 0.0, src.width() - 1.0);
            const double fy = std::clamp((y + 0.5) / scale - 0.5, 0.0, src.height() - 1.0);
            const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            const int x1 = std::min(x0 + 1, src.width() - 1), y1 = std::min(y0 + 1, src.height() - 1);
            const double ax = fx - x0, ay = fy - y0;
            auto mix = [&](int shift) {
                auto channel = [shift](QRgb c) { return static_cast<double>((c >> shift) & 0xFF); };
                const double top = channel(src.pixel(x0, y0)) * (1 - ax) + channel(src.pixel(x1, y0)) * ax;
                const double bottom = channel(src.pixel(x0, y1)) * (1 - ax) + channel(src.pixel(x1, y1)) * ax;
                return static_cast<int>(std::lround(top * (1 - ay) + bottom * ay));
            };
            frame.setPixel(x, y, qRgb(mix(16), mix(8), mix(0)));
        }
    }
    return frame;
}

TEST(FrameMapping, BlocksOfWholeScalesOnly)
{
    struct Case {
        QSize frame;
        int block;
        std::optional<QRect> rect;
    } cases[] = {
        {{64, 48}, 1, QRect(10, 7, 20, 15)},
        {{128, 96}, 2, QRect(20, 14, 40, 30)},
        {{192, 144}, 3, QRect(30, 21, 60, 45)},
        {{96, 72}, 0, std::nullopt},  // 1.5
        {{128, 72}, 0, std::nullopt}, // not the same across and down
        {{0, 0}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const FrameMapping mapping{kMonitor, c.frame};
        EXPECT_EQ(mapping.blockSize(), c.block) << c.frame.width();
        EXPECT_EQ(mapping.frameRect(kPicture), c.rect) << c.frame.width();
    }
    // A monitor that does not start at the origin of the layout.
    const FrameMapping right{QRect(1024, 0, 64, 48), QSize(128, 96)};
    EXPECT_EQ(right.frameRect(QRect(1034, 7, 20, 15)), QRect(20, 14, 40, 30));
    // Off the monitor, even by one pixel, nothing maps.
    EXPECT_EQ(right.frameRect(QRect(1023, 7, 20, 15)), std::nullopt);
    EXPECT_EQ(FrameMapping({kMonitor, QSize(64, 48)}).frameRect(QRect(50, 40, 20, 15)), std::nullopt);
}

TEST(FrameMapping, TheMonitorsPlaceInTheXRoot)
{
    const std::vector<QRect> two{QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};
    struct Case {
        const char* what;
        QRect portal;
        QSize frame;
        std::vector<QRect> monitors;
        QRect expected;
    } cases[] = {
        {"one monitor, size in the frame's pixels", {0, 0, 2048, 1536}, {2048, 1536}, {two[0]}, two[0]},
        {"one monitor, size in the layout's pixels", {0, 0, 1024, 768}, {2048, 1536}, {two[0]}, two[0]},
        {"the second of two, at scale 2", {1024, 0, 1600, 1200}, {1600, 1200}, two, two[1]},
        {"the first of two", {0, 0, 1024, 768}, {1024, 768}, two, two[0]},
        {"no X monitor there: the portal's layout size", {3000, 0, 640, 480}, {1280, 960}, two, {3000, 0, 640, 480}},
        {"no X monitor there, no size of its own", {3000, 0, 1280, 960}, {1280, 960}, two, {3000, 0, 1280, 960}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tk::screencast::monitorInRoot(c.portal, c.frame, c.monitors), c.expected) << c.what;
}

TEST(FrameMapping, RestCheckTellsWhatCanBeCompared)
{
    struct Case {
        const char* what;
        double scale;
        bool filter;
        RestCheck::Kind kind;
    } cases[] = {
        {"1:1", 1.0, false, RestCheck::Kind::Exact},
        {"scale 2", 2.0, false, RestCheck::Kind::Exact},
        {"scale 3", 3.0, false, RestCheck::Kind::Exact},
        {"scale 1.5", 1.5, false, RestCheck::Kind::Scaled},
        {"scale 1.25", 1.25, true, RestCheck::Kind::Scaled},
        {"scale 2, filtered", 2.0, true, RestCheck::Kind::Filtered},
    };
    for (const Case& c : cases) {
        const QImage frame = frameAt(c.scale, c.filter);
        const RestCheck check = tk::screencast::checkAtRest(frame, {kMonitor, frame.size()}, kPicture, picture());
        EXPECT_EQ(check.kind, c.kind) << c.what;
        EXPECT_DOUBLE_EQ(check.scale, c.scale) << c.what;
        if (c.kind == RestCheck::Kind::Exact) {
            EXPECT_EQ(check.block, static_cast<int>(c.scale)) << c.what;
            EXPECT_EQ(check.differing, 0) << c.what;
        }
    }

    // A colour change of every pixel on the way to the monitor (a night light, say).
    QImage warm = frameAt(1.0, false);
    for (int y = 0; y < warm.height(); ++y)
        for (int x = 0; x < warm.width(); ++x)
            warm.setPixel(x, y, warm.pixel(x, y) ^ 0x000003u);
    EXPECT_EQ(tk::screencast::checkAtRest(warm, {kMonitor, warm.size()}, kPicture, picture()).kind, RestCheck::Kind::Altered);

    // A surface over a third of the picture is what is to be counted, not a reason to stop.
    QImage covered = frameAt(2.0, false);
    QPainter(&covered).fillRect(QRect(20, 14, 14, 30), QColor(255, 255, 255));
    const RestCheck check = tk::screencast::checkAtRest(covered, {kMonitor, covered.size()}, kPicture, picture());
    EXPECT_EQ(check.kind, RestCheck::Kind::Exact);
    EXPECT_EQ(check.differing, 7 * 15);

    const QImage frame = frameAt(1.0, false);
    EXPECT_EQ(tk::screencast::checkAtRest(frame, {kMonitor, frame.size()}, kPicture.translated(50, 0), picture()).kind,
              RestCheck::Kind::Outside);
}

TEST(FrameMapping, EveryPixelOfABlockCounts)
{
    const QImage clean = frameAt(2.0, false);
    const FrameMapping mapping{kMonitor, clean.size()};
    EXPECT_EQ(tk::screencast::countDiffering(clean, mapping, kPicture, picture()), 0);
    // One frame pixel in each of three blocks: each corner of a block, and one just outside the
    // picture, which is not counted.
    QImage faulty = clean;
    faulty.setPixel(20, 14, qRgb(1, 2, 3)); // top-left of the first block
    faulty.setPixel(23, 15, qRgb(1, 2, 3)); // bottom-right of the second
    faulty.setPixel(59, 43, qRgb(1, 2, 3)); // bottom-right of the last
    faulty.setPixel(19, 14, qRgb(1, 2, 3)); // outside
    EXPECT_EQ(tk::screencast::countDiffering(faulty, mapping, kPicture, picture()), 3);

    QImage mixed;
    const QImage shown = tk::screencast::pixelsAt(faulty, mapping, kPicture, &mixed);
    ASSERT_EQ(shown.size(), kPicture.size());
    EXPECT_EQ(shown.pixel(0, 0), qRgb(1, 2, 3));           // the block's top-left pixel
    EXPECT_EQ(shown.pixel(1, 0), picture().pixel(1, 0));   // its top-left is intact
    // Each block with a changed pixel is mixed, wherever in it the pixel is; the others are not.
    EXPECT_EQ(mixed.pixelIndex(0, 0), 1);
    EXPECT_EQ(mixed.pixelIndex(1, 0), 1);
    EXPECT_EQ(mixed.pixelIndex(19, 14), 1);
    EXPECT_EQ(mixed.pixelIndex(5, 5), 0);
    EXPECT_EQ(mixed.pixelIndex(0, 1), 0);

    // A frame of another size than the mapping's, or an expected picture of another size, is no
    // comparison at all.
    EXPECT_EQ(tk::screencast::countDiffering(frameAt(1.0, false), mapping, kPicture, picture()), std::nullopt);
    EXPECT_EQ(tk::screencast::countDiffering(clean, mapping, kPicture, picture().copy(0, 0, 5, 5)), std::nullopt);
    EXPECT_EQ(tk::screencast::countDiffering(frameAt(1.5, false), {kMonitor, QSize(96, 72)}, kPicture, picture()),
              std::nullopt);
}

} // namespace
