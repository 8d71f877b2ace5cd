// Mapping X root pixels to frame pixels, and the comparisons of whole blocks.
#include "toolkit/platform/screencast/FrameMapping.h"

#include <cmath>

namespace tk::screencast {

namespace {

// How far a scale may stray from a whole number and still count as one. It absorbs the rounding of
// a division but no real mismatch: 3841 / 1920 is about 2.0005 and is refused.
constexpr double kWhole = 1e-9;

// Calls `visit(x, y, topLeft, uniform)` for each X pixel of `root`, with its block in `frame`.
template<class Visit>
bool forEachBlock(const QImage& frame, const FrameMapping& mapping, const QRect& root, Visit&& visit)
{
    const std::optional<QRect> rect = mapping.frameRect(root);
    // The blocks were placed by mapping.frameSize and are read as raw 32-bit pixels, so a frame of
    // another size or format would be read wrongly or past its end.
    if (!rect || frame.size() != mapping.frameSize || frame.format() != QImage::Format_RGB32)
        return false;
    const int n = mapping.blockSize();
    for (int y = 0; y < root.height(); ++y) {
        const int top = rect->y() + y * n;
        for (int x = 0; x < root.width(); ++x) {
            // x and y count from the corner of root, so a visitor can index an image of root's
            // size with them directly.
            const int left = rect->x() + x * n;
            const QRgb first = reinterpret_cast<const QRgb*>(frame.constScanLine(top))[left];
            bool uniform = true;
            for (int dy = 0; dy < n && uniform; ++dy) {
                const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(top + dy)) + left;
                for (int dx = 0; dx < n; ++dx) {
                    if (line[dx] != first) {
                        uniform = false;
                        break;
                    }
                }
            }
            visit(x, y, first, uniform);
        }
    }
    return true;
}

QRgb pixel(const QImage& image, int x, int y)
{
    // The unused top byte is forced to 0xFF so that comparisons rest on colour alone; the visitors
    // do the same to a block's first pixel.
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] | 0xFF000000u;
}

} // namespace

double FrameMapping::scaleX() const
{
    // An empty area gives 0 instead of a division by zero, and blockSize() then gives 0 as well.
    return area.width() > 0 ? static_cast<double>(frameSize.width()) / area.width() : 0.0;
}

double FrameMapping::scaleY() const
{
    return area.height() > 0 ? static_cast<double>(frameSize.height()) / area.height() : 0.0;
}

int FrameMapping::blockSize() const
{
    const double sx = scaleX(), sy = scaleY();
    const double n = std::round(sx);
    // Both axes must share one whole factor. An area of 1920x1080 in a frame of 3840x2160 gives 2;
    // in 2880x1620 the scale 1.5 rounds to 2, is off by 0.5 and gives 0.
    if (n < 1 || std::abs(sx - n) > kWhole || std::abs(sy - n) > kWhole)
        return 0;
    return static_cast<int>(n);
}

std::optional<QRect> FrameMapping::frameRect(const QRect& root) const
{
    const int n = blockSize();
    if (n == 0 || root.isEmpty() || !area.contains(root))
        return std::nullopt;
    // With the area's corner at (1920, 0) and n = 2, a root rect at (1930, 5) of 10x4 becomes (20,
    // 10) of 20x8.
    return QRect((root.x() - area.x()) * n, (root.y() - area.y()) * n, root.width() * n, root.height() * n);
}

QRect monitorInRoot(const QRect& portal, QSize frame, const std::vector<QRect>& xMonitors)
{
    if (xMonitors.size() == 1)
        return xMonitors.front();
    // Only the corners are compared, since the portal's size may differ from the monitor's size in
    // root pixels.
    for (const QRect& monitor : xMonitors) {
        if (monitor.topLeft() == portal.topLeft())
            return monitor;
    }
    // No monitor matched. A portal size unlike the frame's is taken as the size in root pixels,
    // which makes the frame a scaled picture of it; otherwise the mapping is one to one.
    if (!portal.isEmpty() && portal.size() != frame)
        return portal;
    return QRect(portal.topLeft(), frame);
}

RestCheck checkAtRest(const QImage& frame, const FrameMapping& mapping, const QRect& root, const QImage& expected)
{
    RestCheck check;
    check.scale = mapping.scaleX();
    if (root.isEmpty() || !mapping.area.contains(root) || expected.size() != root.size())
        return check;
    // Without a whole block size there are no blocks to compare, so this is settled before any
    // pixel is read.
    if (mapping.blockSize() == 0) {
        check.kind = RestCheck::Kind::Scaled;
        return check;
    }
    const QImage want = expected.convertToFormat(QImage::Format_RGB32);
    // A pixel at an edge of the picture: one of its neighbours has another colour. Filtering
    // shows there as blocks of mixed colours; inside an area of one colour it cannot show.
    auto atEdge = [&](int x, int y) {
        const QRgb c = pixel(want, x, y);
        return (x > 0 && pixel(want, x - 1, y) != c) || (x + 1 < want.width() && pixel(want, x + 1, y) != c)
               || (y > 0 && pixel(want, x, y - 1) != c) || (y + 1 < want.height() && pixel(want, x, y + 1) != c);
    };
    std::int64_t differing = 0, edges = 0, mixedEdges = 0;
    forEachBlock(frame, mapping, root, [&](int x, int y, QRgb first, bool uniform) {
        if (!uniform || (first | 0xFF000000u) != pixel(want, x, y))
            ++differing;
        // A block of one pixel is uniform by nature, so at scale 1 no edges are counted and
        // Filtered cannot result.
        if (mapping.blockSize() > 1 && atEdge(x, y)) {
            ++edges;
            if (!uniform)
                ++mixedEdges;
        }
    });
    check.block = mapping.blockSize();
    check.differing = differing;
    const std::int64_t pixels = static_cast<std::int64_t>(root.width()) * root.height();
    // Filtered is tested first because mixed blocks count as differing too. Both tests need more
    // than half: of 100 pixels, 51 differing give Altered, while 50 still give Exact, with the
    // count left in check.differing.
    if (edges > 0 && mixedEdges * 2 > edges)
        check.kind = RestCheck::Kind::Filtered;
    else if (differing * 2 > pixels)
        check.kind = RestCheck::Kind::Altered;
    else
        check.kind = RestCheck::Kind::Exact;
    return check;
}

std::optional<std::int64_t> countDiffering(const QImage& frame, const FrameMapping& mapping, const QRect& root,
                                           const QImage& expected)
{
    // pixel() does no bounds check, so the sizes must agree before the visitor runs. No value
    // means not comparable, which is distinct from a count of 0.
    if (expected.size() != root.size())
        return std::nullopt;
    const QImage want = expected.convertToFormat(QImage::Format_RGB32);
    std::int64_t differing = 0;
    const bool mapped = forEachBlock(frame, mapping, root, [&](int x, int y, QRgb first, bool uniform) {
        // A mixed block counts as one differing pixel even when its first pixel has the expected
        // colour.
        if (!uniform || (first | 0xFF000000u) != pixel(want, x, y))
            ++differing;
    });
    if (!mapped)
        return std::nullopt;
    return differing;
}

QImage pixelsAt(const QImage& frame, const FrameMapping& mapping, const QRect& root, QImage* mixed)
{
    // Starts uninitialised; it is returned only when every pixel of root has been visited and
    // written.
    QImage shown(root.size(), QImage::Format_RGB32);
    QImage blocks(root.size(), QImage::Format_Mono);
    blocks.fill(0);
    const bool mapped = forEachBlock(frame, mapping, root, [&](int x, int y, QRgb first, bool uniform) {
        reinterpret_cast<QRgb*>(shown.scanLine(y))[x] = first | 0xFF000000u;
        if (!uniform)
            blocks.setPixel(x, y, 1);
    });
    if (!mapped)
        return {};
    // Written only on success: after a failed mapping the caller's image is left as it was. A set
    // bit marks a block of several colours, for which the returned image holds just the top-left
    // pixel.
    if (mixed)
        *mixed = std::move(blocks);
    return shown;
}

} // namespace tk::screencast
