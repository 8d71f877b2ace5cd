// The X11 backend's picture window.
#pragma once

#include "toolkit/platform/Platform.h"
#include "toolkit/platform/x11/X11Connection.h"

#include <memory>

namespace tk::platform::x11 {

// A child X window of `parent` (Qt's native window `parentId`) that shows a face the server keeps.
std::unique_ptr<NativeChild> makeChild(const Connection& x, xcb_window_t parent, WId parentId);

} // namespace tk::platform::x11
