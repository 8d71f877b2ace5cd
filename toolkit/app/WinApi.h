// The few Win32 calls the programs make themselves, on every platform.
#pragma once

#include <QWidget>

#include <cstdint>

namespace tk {

constexpr std::intptr_t HWND_TOPMOST = -1;
constexpr std::intptr_t HWND_NOTOPMOST = -2;
constexpr unsigned SWP_NOSIZE = 0x1;
constexpr unsigned SWP_NOMOVE = 0x2;

// Places a top-level window in the stacking order. With HWND_TOPMOST the window stays above
// every window that is not topmost. Returns non-zero on success.
int SetWindowPos(WId hwnd, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags);

} // namespace tk
