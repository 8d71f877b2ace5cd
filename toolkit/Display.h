// Reading back what the display shows, behind one small interface.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace tk {

namespace detail {
// A pixel edge computed as a quotient or product of whole pixels lands a rounding error off the
// whole number it should be; edges are snapped to whole numbers that near, far below a pixel.
constexpr double kPixelSnap = 1e-6;
inline QRect coverEdges(double left, double top, double right, double bottom)
{
    const int l = static_cast<int>(std::floor(left + kPixelSnap));
    const int t = static_cast<int>(std::floor(top + kPixelSnap));
    const int r = static_cast<int>(std::ceil(right - kPixelSnap));
    const int b = static_cast<int>(std::ceil(bottom - kPixelSnap));
    return QRect(l, t, std::max(0, r - l), std::max(0, b - t));
}
} // namespace detail

// A rect of device pixels as the logical rect that covers it, and a logical rect as the device
// pixels it covers, at `ratio` device pixels per logical pixel. A logical rect whose edges land on
// whole device pixels comes back unchanged from the device rect it covers.
inline QRect logicalRect(const QRect& device, double ratio)
{
    return detail::coverEdges(device.x() / ratio, device.y() / ratio, (device.x() + device.width()) / ratio,
                              (device.y() + device.height()) / ratio);
}
inline QRect deviceRect(const QRect& logical, double ratio)
{
    return detail::coverEdges(logical.x() * ratio, logical.y() * ratio, (logical.x() + logical.width()) * ratio,
                              (logical.y() + logical.height()) * ratio);
}
// The device pixel nearest to a logical point.
inline QPoint devicePoint(QPoint logical, double ratio)
{
    return QPoint(static_cast<int>(std::lround(logical.x() * ratio)), static_cast<int>(std::lround(logical.y() * ratio)));
}
// Device pixels per logical pixel where `widget` is, or on the primary screen without one.
double devicePixelRatioOf(const QWidget* widget);

// What a readback gives: every pixel of the rect, or the reason why the screen could not be read.
struct Readback {
    QImage image;    // the rect's size, Format_RGB32, when ok()
    QString failure; // why not, in words for the user, when not ok()
    bool ok() const { return failure.isEmpty(); }
};

class DisplayReader {
public:
    virtual ~DisplayReader() = default;
    // What the display shows now in `rect`, given in device pixels of the top-level window
    // `window`'s client area. Every request made before the call has been carried out when the
    // pixels are read. A pixel that cannot be read (off the screen, a refused request, a depth
    // the reader does not know) makes the whole readback fail: no pixel is ever made up.
    virtual Readback read(QWidget* window, const QRect& rect) = 0;
    // Whether other programs' windows over ours show in a readback (not where only our own
    // window's pixels can be read, as on a rootless Xwayland).
    virtual bool seesOtherWindows() { return true; }
};

// The reader for the platform the application runs on (X11: what the X server shows on screen,
// or only the window's own pixels where the server keeps no picture of the whole screen, as a
// rootless Xwayland; offscreen and others: the platform's own screen grab).
DisplayReader& displayReader();

// Anything that may change what the screen shows (drawing, moves, showing, pumped events) advances
// this count, so that a readback snapshot is known to be still true while it stays the same.
namespace detail {
inline std::uint64_t displayEpoch = 1;
} // namespace detail
inline std::uint64_t displayEpoch() { return detail::displayEpoch; }
inline void touchDisplay() { ++detail::displayEpoch; }

namespace testing {
// A display fault: called with every successful readback before it is returned, with the
// top-level window and the rect read; it may change pixels of `image`. Pass an empty function to
// remove it.
using DisplayFault = std::function<void(QWidget* window, const QRect& rect, QImage& image)>;
void setDisplayFault(DisplayFault fault);
// Replaces the platform's reader (null restores it).
void setDisplayReader(std::unique_ptr<DisplayReader> reader);
// Makes the X11 reader read `drawable` (any X id: a missing window, a pixmap of another depth)
// instead of the screen, so that tests see its failures on a real connection; 0 restores it.
void setX11ReadbackDrawable(std::uint32_t drawable);
// Returns when the X server has carried out every request made so far on the toolkit's connection.
void syncWithServer();
} // namespace testing

} // namespace tk
