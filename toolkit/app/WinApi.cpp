// The Win32 calls the programs make, carried out by the platform's backend.
#include "toolkit/app/WinApi.h"

#include "toolkit/platform/Platform.h"

namespace tk {

// Turns the Win32 arguments into an order, an optional position and an optional size for the
// platform backend, whose success becomes 1 or 0.
int SetWindowPos(WId hwnd, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags)
{
    const platform::ZOrder order = insertAfter == HWND_TOPMOST      ? platform::ZOrder::Topmost
                                   : insertAfter == HWND_NOTOPMOST ? platform::ZOrder::NotTopmost
                                                                   : platform::ZOrder::Keep;
    std::optional<QPoint> position;
    std::optional<QSize> size;
    // A set flag leaves its value empty: flags 0x3 with HWND_TOPMOST passes on only the order.
    if (!(flags & SWP_NOMOVE))
        position = QPoint(x, y);
    if (!(flags & SWP_NOSIZE))
        size = QSize(cx, cy);
    return platform::setWindowPos(hwnd, order, position, size) ? 1 : 0;
}

} // namespace tk
