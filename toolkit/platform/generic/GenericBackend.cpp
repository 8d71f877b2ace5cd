// The generic backend, for platforms without a backend of their own: what Qt itself offers.
#include "toolkit/platform/Platform.h"

#include <QWindow>

namespace tk {

DisplayChoice choosePlatform(bool)
{
    return DisplayChoice::Ok;
}

namespace platform {

bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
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

void coverScreen(QWidget*, QScreen*) {}

QRect screenDeviceGeometry(QScreen* screen)
{
    return scaledScreenGeometry(screen);
}

QSize nativeClientSize(QWidget*)
{
    return {};
}

void setSkipTaskbar(QWidget*) {}

std::unique_ptr<DisplayReader> makeDisplayReader()
{
    return makeGrabReader();
}

} // namespace platform

namespace testing {

void syncWithServer() {}

void setX11ReadbackDrawable(std::uint32_t)
{
    touchDisplay();
}

} // namespace testing

} // namespace tk
