// Where X root pixels lie in a frame of the monitor, and how a frame is compared with them.
//
// Under Xwayland the X root's coordinates are the compositor's logical pixels. The portal gives
// the monitor's place and size in those; the frame has the monitor's device pixels. At an output
// scale of n each X pixel shows as an n x n block of the frame, and is as the X server holds it
// only when every pixel of its block is. A scale that is not a whole number, or a compositor
// that filters while it scales, mixes neighbouring X pixels: then no exact comparison can be had.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tk::screencast {

struct FrameMapping {
    QRect area;     // the monitor in the compositor's logical pixels (the X root's under Xwayland)
    QSize frameSize; // the frame's pixels

    // Frame pixels per logical pixel, across and down (0 when either size is empty).
    double scaleX() const;
    double scaleY() const;
    // n when each logical pixel is an n x n block of frame pixels, 0 when it is not.
    int blockSize() const;
    // The frame pixels that show `root` (X root pixels), when blockSize() is not 0 and `root`
    // lies wholly on the monitor.
    std::optional<QRect> frameRect(const QRect& root) const;
};

// The monitor's place and size in X root pixels, from what the portal says of the stream
// (`portal`), the frame's size and the monitors the X server knows (`xMonitors`, in root pixels).
// Portals give the stream's position in the compositor's layout, which is the X root's; the size
// some give in the layout's pixels, others in the frame's own. So the X monitor at that position
// gives the size (the only one, where there is one); failing that, a portal's size that is not
// simply the frame's is the layout's.
QRect monitorInRoot(const QRect& portal, QSize frame, const std::vector<QRect>& xMonitors);

// What a frame of the picture at rest says about comparing the monitor with the X server's copy.
struct RestCheck {
    enum class Kind {
        Exact,    // every X pixel is one whole block: frames can be compared exactly
        Scaled,   // the compositor scales by a fraction (`scale`)
        Filtered, // a whole-number scale, but most blocks at the picture's edges are mixed
        Altered,  // most of the picture's pixels do not show as the X server holds them
        Outside,  // the picture does not lie wholly on the monitor
    };
    Kind kind = Kind::Outside;
    int block = 0;      // the block's size for Exact
    double scale = 0.0; // frame pixels per X pixel
    std::int64_t differing = 0; // X pixels whose block is not their colour, for Exact
    bool comparable() const { return kind == Kind::Exact; }
};

// Compares `frame` with `expected`, the X server's copy of the pixels at `root`, and tells
// whether frames of the monitor can stand for the screen there. Look at it with the picture at
// rest, so that the frame and the copy show the same moment.
RestCheck checkAtRest(const QImage& frame, const FrameMapping& mapping, const QRect& root, const QImage& expected);

// How many X pixels of `expected` (the pixels that should show at `root`) do not show exactly in
// `frame`: pixels whose block holds any other colour. Empty when the mapping has no whole-number
// block or `root` is not wholly on the monitor.
std::optional<std::int64_t> countDiffering(const QImage& frame, const FrameMapping& mapping, const QRect& root,
                                           const QImage& expected);

// The pixels at `root` as the frame shows them, one per X pixel, each its block's top-left
// pixel; `mixed` (when given) gets one bit per X pixel (Format_Mono, 1 = its block is not of one
// colour). Null when the mapping has no whole-number block or `root` is not on the monitor.
QImage pixelsAt(const QImage& frame, const FrameMapping& mapping, const QRect& root, QImage* mixed = nullptr);

} // namespace tk::screencast
