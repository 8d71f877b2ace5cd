// The Win32 backend: stacking, the task bar, the picture's own window and the screen read through
// user32 and GDI; the rest is Qt's own (generic/QtDefaults.cpp). Where the application runs on
// another platform plugin than Qt's windows one (Qt's offscreen platform in tests), windows have no
// handles of the window system's: there pictures are drawn by Qt and read through Qt's grab.
#include "toolkit/platform/Platform.h"

#include "toolkit/platform/Logging.h"
#include "toolkit/platform/generic/QtDefaults.h"
#include "toolkit/platform/win32/Win32Child.h"

#include <QGuiApplication>
#include <QWindow>

#include <windows.h>

namespace tk::platform {

namespace win32 {

bool onWindowsPlatform()
{
    static const bool windows = QGuiApplication::platformName() == QLatin1String("windows");
    return windows;
}

} // namespace win32

using win32::onWindowsPlatform;

bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
    // Windows of another Qt platform (the offscreen one) have no window handle: Qt places them.
    if (!onWindowsPlatform()) {
        QWindow* window = windowFor(hwnd);
        if (!window)
            return false;
        qtdefaults::placeWindow(window, order, position, size);
        return true;
    }
    HWND after = nullptr;
    UINT flags = 0;
    if (order == ZOrder::Topmost)
        after = HWND_TOPMOST;
    else if (order == ZOrder::NotTopmost)
        after = HWND_NOTOPMOST;
    else
        flags |= SWP_NOZORDER;
    if (!position)
        flags |= SWP_NOMOVE;
    if (!size)
        flags |= SWP_NOSIZE;
    const QPoint p = position.value_or(QPoint());
    const QSize s = size.value_or(QSize());
    // The programs declare the call as user32's entry point of that name: it is looked up at its
    // first use, and a system without it fails the call rather than the program's start.
    using SetWindowPosFn = BOOL(WINAPI*)(HWND, HWND, int, int, int, int, UINT);
    static const SetWindowPosFn call = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<SetWindowPosFn>(reinterpret_cast<void*>(GetProcAddress(user32, "SetWindowPos")))
                      : nullptr;
    }();
    if (call && call(reinterpret_cast<HWND>(hwnd), after, p.x(), p.y(), s.width(), s.height(), flags) != 0)
        return true;
    qCDebug(lcWin32Backend) << "SetWindowPos failed with error" << ::GetLastError();
    return false;
}

void setSkipTaskbar(QWidget* window)
{
    // The taskbar gives no button to a window with the tool-window extended style; it looks at the
    // style when the window is shown, so it is set here on the window that is about to be.
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, (style | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
}

bool hasNativeChildren()
{
    return onWindowsPlatform();
}

std::unique_ptr<NativeChild> makeNativeChild(QWidget* topLevel)
{
    return onWindowsPlatform() ? win32::makeChild(topLevel) : nullptr;
}

// A series of moves needs nothing of the window system here: a moved child window's old place is
// only marked for the parent's next paint, which Qt does when the event loop next runs. The series
// is the top-level window it was begun on.
WId beginMoveSeries(QWidget* topLevel, QRgb)
{
    return topLevel && onWindowsPlatform() ? topLevel->internalWinId() : 0;
}

void endMoveSeries(QWidget* topLevel, WId series, const QRect& touched)
{
    if (!topLevel || (series && topLevel->internalWinId() != series))
        return; // Qt rebuilt the window: the new one has been painted whole
    repaintWidgetsIn(topLevel, touched);
}

QRect screenDeviceGeometry(QScreen* screen)
{
    // Qt's logical size of a screen at a fractional scale is rounded, so its estimate can miss
    // the monitor by a pixel; the monitor's own rectangle is exact. Qt keeps the screen's corner
    // in device pixels, which finds the monitor.
    const QRect estimate = scaledScreenGeometry(screen);
    if (!onWindowsPlatform())
        return estimate;
    const POINT corner{estimate.x(), estimate.y()};
    HMONITOR monitor = MonitorFromPoint(corner, MONITOR_DEFAULTTONULL);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
        return estimate;
    const RECT& r = info.rcMonitor;
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void coverScreen(QWidget* window, QScreen* screen)
{
    // Qt's full-screen size is its logical one scaled back, which at a fractional scale can reach a
    // pixel past the monitor; the monitor's own rectangle is exact.
    if (!onWindowsPlatform() || !window || !window->internalWinId() || !screen)
        return;
    const QRect monitor = screenDeviceGeometry(screen);
    if (!SetWindowPos(reinterpret_cast<HWND>(window->internalWinId()), nullptr, monitor.x(), monitor.y(), monitor.width(),
                      monitor.height(), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER))
        qCDebug(lcWin32Backend) << "coverScreen: SetWindowPos failed with error" << ::GetLastError();
}

QMargins frameExtents(QWidget* window)
{
    // The frame the window system puts around the client area follows from the window's style,
    // so it is known once the native window exists, before it is shown.
    if (!onWindowsPlatform() || !window)
        return {};
    window->winId();
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

QSize nativeClientSize(QWidget* window)
{
    if (!onWindowsPlatform() || !window || !window->internalWinId())
        return {};
    RECT r;
    if (!GetClientRect(reinterpret_cast<HWND>(window->internalWinId()), &r))
        return {};
    return QSize(r.right - r.left, r.bottom - r.top);
}

std::unique_ptr<DisplayReader> makeDisplayReader()
{
    return onWindowsPlatform() ? win32::makeScreenReader() : makeGrabReader();
}

} // namespace tk::platform
