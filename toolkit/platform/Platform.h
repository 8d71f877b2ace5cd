// The toolkit's seam to the window system. Everything above it is plain Qt; what Qt leaves out
// (stacking, native child windows, full-screen placement, screen readback) is asked here, and one
// backend answers: platform/x11 on Linux and other X11 systems, platform/win32 on Windows,
// platform/generic elsewhere. CMake compiles exactly one of them, and with the Win32 one the
// generic backend's Qt defaults (generic/QtDefaults.cpp) that both share.
#pragma once

#include "toolkit/platform/Display.h"

#include <QMargins>
#include <QPoint>
#include <QRgb>
#include <QScreen>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QWindow;

namespace tk {

// Which display the program can use, decided from the environment before the application exists.
enum class DisplayChoice { Ok, WaylandOnly, None };
// An explicit choice by the user (QT_QPA_PLATFORM) stands; otherwise an X display is preferred and
// chosen (in a Wayland session that is the compositor's X server). WaylandOnly: a Wayland session
// without an X display, which a program that needs X11 cannot use.
DisplayChoice choosePlatform(bool needsX11);

namespace platform {

// Whether the application runs on the X11 platform plugin.
bool isX11();
// Whether the platform keeps windows in a stacking order that raising changes (Qt's offscreen
// platform has none).
bool hasStackingOrder();

// The shown top-level window whose native handle is `hwnd`, or null.
QWindow* windowFor(WId hwnd);

// A place in the stacking order for setWindowPos.
enum class ZOrder { Keep, Topmost, NotTopmost };
// Places a top-level window: in the stacking order (Topmost keeps it above every window that is
// not topmost), and at `position` and `size` in Qt's coordinates where they are given. Returns
// false when there is no such window.
bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size);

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
// The part of endMoveSeries every backend shares: Qt repaints the widgets of `topLevel` that lie
// in `touched` (device pixels).
void repaintWidgetsIn(QWidget* topLevel, const QRect& touched);

// Gives a shown top-level window exactly the device pixels of `screen` (where the window system
// lets it: a window manager decides for the windows it manages), and waits a while, handling no
// event, until the window has that size: a window manager makes a window full-screen in its own
// time, and what the caller does next may depend on the size.
void coverScreen(QWidget* window, QScreen* screen);

// The place and size of `screen` in device pixels, where the window system can tell them exactly;
// else its logical size at its pixel ratio (Qt keeps a screen's top-left corner in device pixels).
QRect screenDeviceGeometry(QScreen* screen);
// That estimate, which every backend can fall back on.
QRect scaledScreenGeometry(QScreen* screen);

// The client area of a top-level window in device pixels as the window system has it now; an
// empty size where it cannot tell.
QSize nativeClientSize(QWidget* window);

// The frame a window manager will put around a top-level window not yet shown, in logical pixels
// (left, top, right, bottom), where it tells (_NET_FRAME_EXTENTS on X11); none where it does not
// or no window manager runs.
QMargins frameExtents(QWidget* window);

// Keeps a not yet shown top-level window off the task bar.
void setSkipTaskbar(QWidget* window);

// Sets up a top-level window not yet shown (a message box) to stay above `owner` until it closes,
// whatever kind of window the owner is, and above no other program's windows: on X11 a dialog
// transient for the owner, except under Weston's X window manager, whose dialogs transient for a
// tool window crashed it, where it takes the window manager's "above" state instead.
void keepAboveOwner(QWidget* window, QWidget* owner);

// Asks the desktop not to suspend the machine or blank the screen for idleness while a long job
// runs, naming the program and the reason; endIdleInhibit with the handle returned lifts it.
// On Linux the session bus carries the request, asked on a thread of its own so that the caller
// never waits on a service: to the freedesktop screen-saver service, or in a Wayland session first
// to the desktop portal, each tried in turn and only where it already runs (no service is started
// for it). On Windows it is the thread's execution state. Returns 0 where nothing could be asked;
// ending 0 does nothing.
std::uint64_t beginIdleInhibit(const QString& application, const QString& reason);
void endIdleInhibit(std::uint64_t handle);
// Whether the desktop has taken the request by now (on Linux its answer may still be on its way).
bool idleInhibitHeld(std::uint64_t handle);
// Lifts every inhibit still held, for a program about to end at once.
void endIdleInhibits();

// The platform's own reader of what the display shows.
std::unique_ptr<DisplayReader> makeDisplayReader();
// The reader every platform has: Qt's screen grab (on the offscreen platform, the window's
// backing store, which is what it "shows").
std::unique_ptr<DisplayReader> makeGrabReader();

} // namespace platform

namespace testing {
// How many moves of a native child go out to the window system together, each its own request
// (the backend's choice unless set; benchmarks compare choices). Does nothing where moves are not
// grouped.
void setNativeMovesPerFlush(int moves);
} // namespace testing

} // namespace tk
