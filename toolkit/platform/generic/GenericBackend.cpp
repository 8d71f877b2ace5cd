// The generic backend, for platforms without a backend of their own: what Qt itself offers (the
// rest of it in QtDefaults.cpp, which the Win32 backend shares).
#include "toolkit/platform/Platform.h"

#include "toolkit/platform/Logging.h"

#include <QWindow>

namespace tk::platform {

bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
    QWindow* window = windowFor(hwnd);
    if (!window) {
        qCDebug(lcGenericBackend) << "setWindowPos: no shown window has the handle" << hwnd;
        return false;
    }
    if (order != ZOrder::Keep)
        window->setFlag(Qt::WindowStaysOnTopHint, order == ZOrder::Topmost);
    if (position)
        window->setPosition(*position);
    if (size)
        window->resize(*size);
    return true;
}

void setSkipTaskbar(QWidget*) {}

} // namespace tk::platform
