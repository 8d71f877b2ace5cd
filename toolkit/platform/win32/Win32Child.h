// The Win32 backend's pieces: its platform check, the native picture window and the reader of the
// screen.
#pragma once

#include "toolkit/platform/Platform.h"

#include <memory>

namespace tk::platform::win32 {

// Whether the application runs on Qt's windows platform plugin: only there have windows the
// window system's handles (Qt's offscreen platform, in tests, has none).
bool onWindowsPlatform();

// A native child window of `topLevel` (shown, with its native window made), or null where the
// window system refused one.
std::unique_ptr<NativeChild> makeChild(QWidget* topLevel);

// What the screen shows: the composed desktop read from the screen's device context, never the
// window's own (which holds only the window's surface, not what lies over it).
std::unique_ptr<DisplayReader> makeScreenReader();

} // namespace tk::platform::win32
