// The Win32 backend's native picture window and reader of the screen.
#pragma once

#include "toolkit/platform/Platform.h"

#include <memory>

namespace tk::platform::win32 {

// A native child window of `topLevel` (shown, with its native window made), or null where the
// window system refused one.
std::unique_ptr<NativeChild> makeChild(QWidget* topLevel);

// What the screen shows: the composed desktop read from the screen's device context, never the
// window's own (which holds only the window's surface, not what lies over it).
std::unique_ptr<DisplayReader> makeScreenReader();

} // namespace tk::platform::win32
