// What a backend without an X server of its own does, the same on Win32 and on the generic
// backend: Qt's own stacking flag, the screen as Qt scales it, and test hooks with nothing to hook.
#include "toolkit/platform/Platform.h"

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

void coverScreen(QWidget*, QScreen*) {}

} // namespace platform

namespace testing {

void syncWithServer() {}

void setX11ReadbackDrawable(std::uint32_t)
{
    touchDisplay();
}

void setNativeMovesPerFlush(int) {}

} // namespace testing

} // namespace tk
