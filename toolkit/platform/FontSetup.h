// The system's font configuration and Qt's list of fonts, read ahead of the first text.
#pragma once

namespace tk::platform {

// Reading the system's font configuration (its files and the font cache) and listing its fonts in
// Qt's font database take several milliseconds, and the first text laid out needs both; a window
// can be built and mapped without either. beginFontSetup starts them on a thread of its own, once
// the application exists (the font database is the application's), so that they go on while the
// first window is built and shown; endFontSetup waits for them to end. It is called before the
// first text is laid out and before the application goes; once the thread has ended it returns at
// once. Text laid out before the wait is still right, only slower: the two threads then read the
// same configuration, and the first to finish is kept. Both do nothing where the platform's fonts
// need no such reading.
void beginFontSetup();
void endFontSetup();

} // namespace tk::platform
