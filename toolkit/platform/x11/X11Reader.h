// The X11 backend's display reader.
#pragma once

#include "toolkit/platform/Display.h"

#include <memory>

namespace tk::platform::x11 {

// Reads what the X server shows. On an ordinary server that is the root window, so that whatever
// overlaps the picture shows as it is on screen; on a rootless Xwayland, the window's own pixels.
std::unique_ptr<DisplayReader> makeReader();

} // namespace tk::platform::x11
