// Units of the layouts and of the screen: twips, logical pixels and device pixels.
//
// Layouts are in twips, 15 to a logical pixel (1440 to the inch at 96 dots per inch), so they grow
// with the desktop's scale; Qt's widget geometry is in logical pixels; the window system's
// requests and readbacks are in device pixels, of which a scaled screen has more than logical ones.
#pragma once

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>

class QScreen;
class QWidget;

namespace tk {

constexpr int kTwipsPerPixel = 15;

inline int twipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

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

// The screen `widget` is on, or the primary screen without one (null only without any screen).
QScreen* screenOf(const QWidget* widget);

// Device pixels per logical pixel where `widget` is, or on the primary screen without one.
double devicePixelRatioOf(const QWidget* widget);

} // namespace tk
