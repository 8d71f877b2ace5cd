// The X11 backend's display reader.
#pragma once

#include "toolkit/platform/Display.h"

#include <memory>

namespace tk::platform::x11 {

// Reads what the X server shows. On an ordinary server that is the root window, as the display
// shows it; on a rootless Xwayland, the window's own pixels. A window of another program over the
// rect fails the readback, naming that window.
std::unique_ptr<DisplayReader> makeReader();

} // namespace tk::platform::x11
