// The generic backend, for platforms without a backend of their own: what Qt itself offers (the
// rest of it in QtDefaults.cpp, which the Win32 backend shares).
#include "toolkit/platform/Platform.h"

#include "toolkit/platform/Logging.h"
#include "toolkit/platform/generic/QtDefaults.h"

#include <QGuiApplication>

namespace tk::platform {

bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
    QWindow* window = windowFor(hwnd);
    if (!window) {
        qCDebug(lcGenericBackend) << "setWindowPos: no shown window has the handle" << hwnd;
        return false;
    }
    qtdefaults::placeWindow(window, order, position, size);
    return true;
}

void setSkipTaskbar(QWidget*) {}

void coverScreen(QWidget*, QScreen*) {}

QMargins frameExtents(QWidget*)
{
    return {};
}

QRect screenDeviceGeometry(QScreen* screen)
{
    return scaledScreenGeometry(screen);
}

// No native children: pictures are drawn by Qt and repainted after a series of moves, and the
// screen is read through Qt's grab.
bool hasNativeChildren()
{
    return false;
}

std::unique_ptr<NativeChild> makeNativeChild(QWidget*)
{
    return nullptr;
}

WId beginMoveSeries(QWidget*, QRgb)
{
    return 0;
}

void endMoveSeries(QWidget* topLevel, WId, const QRect& touched)
{
    repaintWidgetsIn(topLevel, touched);
}

QSize nativeClientSize(QWidget*)
{
    return {};
}

std::unique_ptr<DisplayReader> makeDisplayReader()
{
    qCDebug(lcGenericBackend) << "the platform's reader: Qt's screen grab on the platform plugin"
                              << QGuiApplication::platformName();
    return makeGrabReader();
}

} // namespace tk::platform
