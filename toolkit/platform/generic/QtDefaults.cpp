// What a backend without native child windows or an X server of its own does, the same on Win32
// and on the generic backend: Qt's own stacking flag and grab, children drawn by Qt and repainted
// after a series of moves, the screen as Qt scales it, and test hooks with nothing to hook.
#include "toolkit/platform/Platform.h"

#include "toolkit/platform/Logging.h"

#include <QGuiApplication>
#include <QWidget>

namespace tk {

DisplayChoice choosePlatform(bool)
{
    return DisplayChoice::Ok;
}

namespace platform {

void keepAboveOwner(QWidget* window, QWidget*)
{
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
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

QMargins frameExtents(QWidget*)
{
    return {};
}

std::unique_ptr<DisplayReader> makeDisplayReader()
{
    qCDebug(lcGrabReader) << "the platform's reader: Qt's screen grab on the platform plugin" << QGuiApplication::platformName();
    return makeGrabReader();
}

} // namespace platform

namespace testing {

void setNativeMovesPerFlush(int) {}

} // namespace testing

} // namespace tk
