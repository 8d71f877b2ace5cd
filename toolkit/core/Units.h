// Units of the layouts and of the screen: twips, logical pixels and device pixels.
//
// Layouts are in twips, 15 to a logical pixel (1440 to the inch at 96 dots per inch), so they grow
// with the desktop's scale; Qt's widget geometry is in logical pixels; the window system's
// requests and readbacks are in device pixels, of which a scaled screen has more than logical ones.
//
// Every conversion between them is here, and every one takes the pixel ratio it works at as an
// argument: callers ask devicePixelRatioOf() when they convert, and keep no ratio of their own, so
// that a window moved to a screen of another scale converts at the new one from then on.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>

class QScreen;
class QWidget;

namespace tk {

constexpr int kTwipsPerPixel = 15;

// A surface's scale units: twips, or device pixels of the screen (ScaleMode::Pixels in Codes.h).
enum class ScaleModeKind : int { Twips = 1, Pixels = 3 };

// Layout twips as logical pixels, to the nearest, and logical pixels as twips.
inline int twipsToPixels(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }
inline double pixelsToTwips(int pixels) { return static_cast<double>(pixels) * kTwipsPerPixel; }

// Twips as device pixels at `ratio` device pixels per logical pixel, and back.
inline double twipsToDevice(double twips, double ratio) { return twips / kTwipsPerPixel * ratio; }
inline double deviceToTwips(double pixels, double ratio) { return pixels / ratio * kTwipsPerPixel; }

// A surface's scale units against the screen's pixels at one ratio: made where a conversion is
// needed, from the surface's mode and the live ratio, and not kept.
class Scale {
public:
    constexpr Scale(ScaleModeKind mode, double ratio)
        : m_mode(mode)
        , m_ratio(ratio)
    {
    }
    double ratio() const { return m_ratio; }
    bool inPixels() const { return m_mode == ScaleModeKind::Pixels; }

    // Scale units as device pixels and back.
    double toDevice(double units) const { return inPixels() ? units : twipsToDevice(units, m_ratio); }
    double fromDevice(double pixels) const { return inPixels() ? pixels : deviceToTwips(pixels, m_ratio); }
    // Scale units as whole logical pixels (Qt's widget geometry) and back.
    int toLogical(double units) const
    {
        return inPixels() ? static_cast<int>(std::lround(units / m_ratio)) : twipsToPixels(units);
    }
    double fromLogical(int pixels) const
    {
        return inPixels() ? pixels * m_ratio : pixelsToTwips(pixels);
    }

private:
    ScaleModeKind m_mode;
    double m_ratio;
};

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
// The device pixel nearest to a logical point, and a logical size as device pixels to the nearest.
inline QPoint devicePoint(QPoint logical, double ratio)
{
    return QPoint(static_cast<int>(std::lround(logical.x() * ratio)), static_cast<int>(std::lround(logical.y() * ratio)));
}
inline QSize deviceSize(QSize logical, double ratio)
{
    const QPoint p = devicePoint(QPoint(logical.width(), logical.height()), ratio);
    return QSize(p.x(), p.y());
}
// The logical pixel nearest to a device point.
inline QPoint logicalPoint(QPoint device, double ratio)
{
    return QPoint(static_cast<int>(std::lround(device.x() / ratio)), static_cast<int>(std::lround(device.y() / ratio)));
}

// ---- Global positions ----

// A global position (a window's place on the desktop, a point on a screen) is kept by Qt in
// logical pixels about the top-left corner of the screen it lies on, which Qt keeps the same in
// both units: only the distance from that corner scales. The window system's root (the X root
// window) has it in device pixels. On a screen at the origin that is the plain product; on any
// other it is not: on a second monitor at (1024, 0) at 200 %, the logical point (1074, 10) is the
// device pixel (1124, 20). One coordinate, on a screen starting at `screenStart`, and a point, on
// a screen whose top-left corner is `screenOrigin`, each at that screen's `ratio`:
inline int deviceGlobalCoordinate(int logical, int screenStart, double ratio)
{
    return screenStart + static_cast<int>(std::lround((logical - screenStart) * ratio));
}
inline QPoint deviceGlobalPoint(QPoint logical, QPoint screenOrigin, double ratio)
{
    return QPoint(deviceGlobalCoordinate(logical.x(), screenOrigin.x(), ratio),
                  deviceGlobalCoordinate(logical.y(), screenOrigin.y(), ratio));
}

// ---- Boxes: the border and the interior ----

// The single three-dimensional border of a box: 2 logical pixels on each side, in whole device
// pixels (2 at 100 %, 3 at 150 %, 4 at 200 %).
inline int singleBorderPixels(double ratio) { return static_cast<int>(std::lround(2 * ratio)); }

// The interior, in device pixels, of a box laid out `logical` pixels large with a border of
// `border` device pixels on each side: the device pixels wholly inside the layout's rect, less the
// border.
inline QSize boxInterior(QSize logical, int border, double ratio)
{
    return QSize(std::max(0, static_cast<int>(std::floor(logical.width() * ratio)) - 2 * border),
                 std::max(0, static_cast<int>(std::floor(logical.height() * ratio)) - 2 * border));
}

// The device pixels a box's picture of `picture` pixels covers. In pixels a picture is shown 1:1,
// each of its pixels one of the screen's; in twips it is laid out like the rest of the layout, one
// logical pixel to each of its pixels, so that it grows with the scale.
inline QSize pictureDeviceSize(QSize picture, ScaleModeKind mode, double ratio)
{
    return mode == ScaleModeKind::Pixels ? picture : deviceSize(picture, ratio);
}

// ---- Screens ----

// The screen `widget` is on, or the primary screen without one (null only without any screen).
QScreen* screenOf(const QWidget* widget);

// Device pixels per logical pixel where `widget` is, or on the primary screen without one.
double devicePixelRatioOf(const QWidget* widget);

// The device pixel of the window system's root at the global logical position `logical` of a
// point of `widget` (mapToGlobal's), converted about the corner of the screen `widget` is on, at
// its ratio: where Qt itself places it.
QPoint deviceGlobalPosition(const QWidget* widget, QPoint logical);

// The top-left corner, in logical pixels, that places a window whose client area is `logical`
// on the screen `screen` (in device pixels; Qt keeps a screen's top-left corner the same in both
// units), moved only as far as it must so that no part of it lies off the screen; where it is
// larger than the screen, its top-left corner stays on it. Worked in device pixels, as Qt places
// the window: its place relative to the screen's corner and its size, each rounded to device
// pixels on their own, so that a fit in logical pixels can end a device pixel past the screen.
QPoint fitOnScreen(const QRect& logical, const QRect& screen, double ratio);

} // namespace tk
