// The one place with platform-specific window calls: X11 here, Win32 when built for Windows.
#pragma once

#include "Display.h"

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace tk {

constexpr std::intptr_t HWND_TOPMOST = -1;
constexpr std::intptr_t HWND_NOTOPMOST = -2;
constexpr unsigned SWP_NOSIZE = 0x1;
constexpr unsigned SWP_NOMOVE = 0x2;

// Places a top-level window in the stacking order. With HWND_TOPMOST the window stays above
// every window that is not topmost. Returns non-zero on success.
int SetWindowPos(WId hwnd, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags);

namespace platform {

bool isX11();

// Moves a native child window to `pos` (in its parent's pixels) without waiting for the server.
// Returns false where that is not possible; the caller then moves the widget through Qt.
// A series of such moves starts with beginDirectMoves and ends with endDirectMoves, before Qt is
// told the final place: in between the server reports none of the moves back to Qt, which would
// otherwise replay the intermediate places long after the series ended.
bool beginDirectMoves(QWidget* widget, std::uint32_t& saved);
bool moveNativeChild(QWidget* widget, QPoint pos);
void endDirectMoves(QWidget* widget, std::uint32_t saved);

// Keeps a not yet shown top-level window off the task bar.
void setSkipTaskbar(QWidget* window);

std::unique_ptr<DisplayReader> makeDisplayReader();

} // namespace platform
} // namespace tk
