// The system's font configuration, read ahead of the first window.
#pragma once

namespace tk::platform {

// Reading the system's font configuration (its files and the font cache: several milliseconds) is
// the first thing that any window which lays out text needs, and nothing else needs it first.
// beginFontSetup starts it on a thread of its own, so that it goes on while the application starts
// and connects to the display; endFontSetup waits for it to end. Both do nothing where the
// platform's fonts need no such reading.
void beginFontSetup();
void endFontSetup();

} // namespace tk::platform
