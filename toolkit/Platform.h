// The one place with platform-specific window calls: X11 here, Win32 when built for Windows.
#pragma once

#include "Display.h"

#include <QPoint>
#include <QScreen>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace tk {

constexpr std::intptr_t HWND_TOPMOST = -1;
constexpr std::intptr_t HWND_NOTOPMOST = -2;
constexpr unsigned SWP_NOSIZE = 0x1;
constexpr unsigned SWP_NOMOVE = 0x2;

// Places a top-level window in the stacking order. With HWND_TOPMOST the window stays above
// every window that is not topmost. Returns non-zero on success.
int SetWindowPos(WId hwnd, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags);

namespace platform {

bool isX11();

// A child window of the window system's own inside a top-level window, placed and sized in device
// pixels, that shows a face the server keeps (the window's background), so that the server itself
// redraws it wherever it is uncovered. Qt knows nothing of it: no geometry of Qt's, rounded from
// logical pixels, ever reaches it, and it selects no events, so that thousands of moves send
// nothing back. Where the platform has no such windows, makeNativeChild gives null and the caller
// keeps drawing through Qt.
class NativeChild {
public:
    virtual ~NativeChild() = default;
    virtual std::uint32_t id() const = 0;
    // The top-level window it lives in; when Qt rebuilds that window, the child is gone with it.
    virtual WId parentId() const = 0;
    // Place and size in device pixels of the parent's client area.
    virtual void setGeometry(const QRect& rect) = 0;
    // A change of place, sent without waiting for the server.
    virtual void move(QPoint pos) = 0;
    virtual void setVisible(bool visible) = 0;
    // The whole face, border included, at the window's size.
    virtual void setFace(const QImage& face) = 0;
};
std::unique_ptr<NativeChild> makeNativeChild(QWidget* topLevel);
bool hasNativeChildren();

// A series of moves of a child of `topLevel`: while it lasts the top-level hears of none of the
// places it uncovers (the server fills them with `background` itself), so that Qt is not woken
// by the series. Several children of one window may each have a series open at once: the window
// gets its events back when the last of them ends. beginMoveSeries returns the window the series
// is on (0 where there is none to be had); endMoveSeries takes it back, ends the series there and
// has Qt repaint what it draws in `touched` (device pixels) besides that background: the widgets
// lying there. A series whose window Qt has rebuilt in between ends without touching the new one.
WId beginMoveSeries(QWidget* topLevel, QRgb background);
void endMoveSeries(QWidget* topLevel, WId series, const QRect& touched);

// Gives a shown top-level window exactly the device pixels of `screen` (where the window system
// lets it: a window manager decides for the windows it manages), and waits a while, handling no
// event, until the window has that size: a window manager makes a window full-screen in its own
// time, and what the caller does next may depend on the size.
void coverScreen(QWidget* window, QScreen* screen);

// The client area of a top-level window in device pixels as the window system has it now; an
// empty size where it cannot tell.
QSize nativeClientSize(QWidget* window);

// Keeps a not yet shown top-level window off the task bar.
void setSkipTaskbar(QWidget* window);

std::unique_ptr<DisplayReader> makeDisplayReader();

} // namespace platform
} // namespace tk
