// Which windows of other programs lie over one of ours, as the X server stacks them.
#pragma once

#include "toolkit/platform/Display.h"
#include "toolkit/platform/x11/X11Connection.h"

#include <QRect>

#include <optional>
#include <vector>

namespace tk::platform::x11 {

// The question, asked of the server at once and answered when wanted, so that a caller can send it
// together with its own requests and wait for all the answers in one round trip.
//
// The windows looked at are the root's children above the one that holds `window` (the window
// itself, or the frame a window manager put it in), in the server's stacking order: managed
// windows' frames and override-redirect windows (notifications, menus, on-screen displays) alike.
// Of those, a window counts when it is mapped, draws (not input-only), was not made on this
// connection (the program's own windows, and the frames of them), and meets the rect.
class CoveringQuery {
public:
    CoveringQuery(const Connection& x, xcb_window_t window);
    // The topmost window over `onRoot` (root coordinates, device pixels), if any. Costs nothing
    // more than the question's one round trip while no window lies above ours.
    std::optional<CoveringWindow> answer(const QRect& onRoot);

private:
    const Connection& m_x;
    xcb_window_t m_window;
    Pending<xcb_query_tree_cookie_t> m_rootTree;
    Pending<xcb_query_tree_cookie_t> m_ownTree;
};

// The same question asked and answered at once.
std::optional<CoveringWindow> windowCovering(const Connection& x, xcb_window_t window, const QRect& onRoot);

// Every window of another program that meets `onRoot`, by the same rules, topmost first, whether
// the server stacks it above ours or below: a compositor that draws X windows in an order of its
// own may show one below ours over it. Empty when our window is gone.
std::vector<OtherWindow> otherWindows(const Connection& x, xcb_window_t window, const QRect& onRoot);

} // namespace tk::platform::x11
