// What a backend without an X server of its own does, the same on Win32 and on the generic
// backend: Qt's own stacking flag, and test hooks with nothing to hook.
#include "toolkit/platform/generic/QtDefaults.h"

#include "toolkit/platform/Logging.h"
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
    qtdefaults::keepAboveOwner(window);
}

} // namespace platform

namespace testing {

void setNativeMovesPerFlush(int) {}

} // namespace testing

} // namespace tk
