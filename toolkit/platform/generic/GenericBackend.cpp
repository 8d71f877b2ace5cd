// The generic backend, for platforms without a backend of their own: what Qt itself offers (the
// rest of it in QtDefaults.cpp, which the Win32 backend shares).
#include "toolkit/platform/Platform.h"

#include "toolkit/platform/generic/QtDefaults.h"

namespace tk::platform {

bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
    QWindow* window = windowFor(hwnd);
    if (!window)
        return false;
    qtdefaults::placeWindow(window, order, position, size);
    return true;
}

void setSkipTaskbar(QWidget*) {}

} // namespace tk::platform
