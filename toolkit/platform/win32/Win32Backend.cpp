// The Win32 backend: stacking and the task bar through user32; the rest, the screen read through
// Qt's grab among it, is Qt's own (generic/QtDefaults.cpp).
#include "toolkit/platform/Platform.h"

#include <QGuiApplication>
#include <QWindow>

#include <windows.h>

namespace tk::platform {

bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
    // Windows of another Qt platform (the offscreen one) have no window handle: Qt places them.
    if (QGuiApplication::platformName() != QLatin1String("windows")) {
        QWindow* window = windowFor(hwnd);
        if (!window)
            return false;
        if (order != ZOrder::Keep)
            window->setFlag(Qt::WindowStaysOnTopHint, order == ZOrder::Topmost);
        if (position)
            window->setPosition(*position);
        if (size)
            window->resize(*size);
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
    return ::SetWindowPos(reinterpret_cast<HWND>(hwnd), after, p.x(), p.y(), s.width(), s.height(), flags) != 0;
}

void setSkipTaskbar(QWidget* window)
{
    // The taskbar gives no button to a window with the tool-window extended style; it looks at the
    // style when the window is shown, so it is set here on the window that is about to be.
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, (style | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
}

} // namespace tk::platform
