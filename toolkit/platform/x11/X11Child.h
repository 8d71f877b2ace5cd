// The X11 backend's picture window.
#pragma once

#include "toolkit/platform/Platform.h"

#include <xcb/xcb.h>

#include <memory>

namespace tk::platform::x11 {

// A child X window of `parent` (Qt's native window `parentId`) that shows a face the server keeps.
std::unique_ptr<NativeChild> makeChild(xcb_connection_t* c, xcb_window_t parent, WId parentId);

} // namespace tk::platform::x11
