// The X11 backend: the window calls over Qt's own xcb connection. Where the application runs on
// another platform plugin (Qt's offscreen platform in tests), each call falls back to what Qt
// itself offers.
#include "toolkit/platform/Platform.h"

#include "toolkit/platform/x11/X11Child.h"
#include "toolkit/platform/x11/X11Connection.h"
#include "toolkit/platform/x11/X11Reader.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace tk {

DisplayChoice choosePlatform(bool needsX11)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return DisplayChoice::Ok;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return DisplayChoice::Ok;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return needsX11 ? DisplayChoice::WaylandOnly : DisplayChoice::Ok;
    return DisplayChoice::None;
}

namespace platform {

using namespace x11;

namespace {

// Asks the window manager to add `property` to a mapped window's state, or to take it away.
void askWindowManager(const Connection& x, xcb_window_t id, bool add, xcb_atom_t property)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = x.atom(Atom::NetWmState);
    event.data.data32[0] = add ? 1 : 0;
    event.data.data32[1] = property;
    event.data.data32[3] = 1; // a normal application
    xcb_send_event(x.raw(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The window manager's "above" state on a top-level window. On a window not yet mapped it is
// written into the window's state, which Qt keeps (it merges its own states into it when it maps
// the window); on a mapped one the window manager is asked for it. Raising covers the case where
// no window manager runs. Qt's own stay-on-top flag is not used: showing a widget whose window
// flags were changed behind its back rebuilds its native window.
void setAboveX11(QWindow* window, bool on)
{
    Connection* x = Connection::qt();
    if (!x)
        return;
    xcb_connection_t* c = x->raw();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = x->atom(Atom::NetWmState);
    const xcb_atom_t above = x->atom(Atom::NetWmStateAbove);
    if (!window->isVisible()) {
        std::vector<xcb_atom_t> atoms;
        const auto reply = x->reply(xcb_get_property_reply, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64));
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        atoms.erase(std::remove(atoms.begin(), atoms.end(), above), atoms.end());
        if (on)
            atoms.push_back(above);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                            atoms.data());
    } else {
        askWindowManager(*x, id, on, above);
        if (on) {
            const uint32_t stackAbove[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, stackAbove);
        }
    }
    xcb_flush(c);
}

// The open series of each top-level window: how many are open (one per moving child) and the
// event mask the window had before the first of them.
struct MoveSeries {
    int depth = 0;
    std::uint32_t savedMask = 0;
};

std::map<WId, MoveSeries>& openSeries()
{
    static std::map<WId, MoveSeries> series;
    return series;
}

} // namespace

bool setWindowPos(WId hwnd, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
    QWindow* window = windowFor(hwnd);
    if (!window)
        return false;
    if (order != ZOrder::Keep) {
        const bool on = order == ZOrder::Topmost;
        if (isX11())
            setAboveX11(window, on);
        else
            window->setFlag(Qt::WindowStaysOnTopHint, on);
    }
    if (position)
        window->setPosition(*position);
    if (size)
        window->resize(*size);
    return true;
}

void keepAboveOwner(QWidget* window, QWidget* owner)
{
    Qt::WindowFlags flags = window->windowFlags() | Qt::WindowStaysOnTopHint;
    // Staying on top is the window manager's "above" state, which Weston's X window manager does
    // not offer; it keeps tool (utility) windows that belong to no window in a layer of their own
    // above every normal one, a dialog included, and stacks them in the order they were mapped.
    // A box over a tool window is a tool window too, so that it comes above it there; elsewhere
    // a utility window in the "above" state is above its owner as a dialog would be.
    if (isX11() && owner && (owner->window()->windowFlags() & Qt::WindowType_Mask) == Qt::Tool)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
    window->setWindowFlags(flags);
}

bool hasNativeChildren()
{
    return isX11() && Connection::qt();
}

std::unique_ptr<NativeChild> makeNativeChild(QWidget* topLevel)
{
    Connection* x = Connection::forWindow(topLevel);
    if (!x)
        return nullptr;
    return makeChild(*x, xcbId(topLevel), topLevel->internalWinId());
}

WId beginMoveSeries(QWidget* topLevel, QRgb background)
{
    Connection* x = Connection::forWindow(topLevel);
    if (!x)
        return 0;
    const WId window = topLevel->internalWinId();
    MoveSeries& series = openSeries()[window];
    if (series.depth == 0) {
        const xcb_window_t id = xcbId(topLevel);
        const auto attributes = x->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x->raw(), id));
        if (!attributes) {
            openSeries().erase(window);
            return 0;
        }
        series.savedMask = attributes->your_event_mask;
        const uint32_t values[] = {background & 0x00FFFFFFu, series.savedMask & ~static_cast<uint32_t>(XCB_EVENT_MASK_EXPOSURE)};
        xcb_change_window_attributes(x->raw(), id, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_flush(x->raw());
    }
    ++series.depth;
    return window;
}

void endMoveSeries(QWidget* topLevel, WId series, const QRect& touched)
{
    auto open = openSeries().find(series);
    if (open != openSeries().end() && --open->second.depth == 0) {
        const std::uint32_t saved = open->second.savedMask;
        openSeries().erase(open);
        // The last series of the window gives it its events back, unless Qt has since given the
        // widget another window (the old one went, series and all).
        Connection* x = Connection::forWindow(topLevel);
        if (x && topLevel->internalWinId() == series) {
            // Qt's windows have no background of their own: what Qt paints is all there is.
            const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, saved};
            xcb_change_window_attributes(x->raw(), xcbId(topLevel), XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
            xcb_flush(x->raw());
        }
    }
    repaintWidgetsIn(topLevel, touched);
}

void coverScreen(QWidget* window, QScreen* screen)
{
    Connection* x = Connection::forWindow(window);
    if (!x || !screen)
        return;
    const QRect device = screenDeviceGeometry(screen);
    const uint32_t values[] = {static_cast<uint32_t>(device.x()), static_cast<uint32_t>(device.y()),
                               static_cast<uint32_t>(device.width()), static_cast<uint32_t>(device.height())};
    xcb_configure_window(x->raw(), xcbId(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(x->raw());
    // A window manager may map the window before it has read the full-screen state Qt set on it,
    // and then keep it as an ordinary window (a tiling one puts it in a tile, under every
    // floating window: sway does so now and then). Asked once more when the window is mapped, it
    // makes it full-screen; one that already has is not changed by the request.
    // Each wait below looks every kPollStep, for a second at the most.
    constexpr auto kPollStep = std::chrono::milliseconds(5);
    constexpr int kPolls = 200;
    const xcb_window_t id = xcbId(window);
    for (int tries = 0; tries < kPolls; ++tries) {
        const auto a = x->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x->raw(), id));
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            break;
        std::this_thread::sleep_for(kPollStep);
    }
    askWindowManager(*x, id, true, x->atom(Atom::NetWmStateFullscreen));
    xcb_flush(x->raw());
    for (int tries = 0; tries < kPolls && nativeClientSize(window) != device.size(); ++tries)
        std::this_thread::sleep_for(kPollStep);
}

QRect screenDeviceGeometry(QScreen* screen)
{
    // Qt keeps a screen's place in device pixels and only its size in logical ones. With one
    // screen the root window gives the size exactly.
    Connection* x = isX11() ? Connection::qt() : nullptr;
    if (x && screen && QGuiApplication::screens().size() == 1)
        return QRect(QPoint(0, 0), x->rootSize());
    return scaledScreenGeometry(screen);
}

QSize nativeClientSize(QWidget* window)
{
    Connection* x = Connection::forWindow(window);
    return x ? x->windowSize(xcbId(window)) : QSize();
}

void setSkipTaskbar(QWidget* window)
{
    Connection* x = Connection::forWindow(window);
    if (!x)
        return;
    // Added to the state of the unmapped window; Qt keeps states it did not set itself.
    const xcb_atom_t atoms[] = {x->atom(Atom::NetWmStateSkipTaskbar), x->atom(Atom::NetWmStateSkipPager)};
    xcb_change_property(x->raw(), XCB_PROP_MODE_APPEND, xcbId(window), x->atom(Atom::NetWmState), XCB_ATOM_ATOM, 32, 2, atoms);
    xcb_flush(x->raw());
}

std::unique_ptr<DisplayReader> makeDisplayReader()
{
    if (isX11())
        return makeReader();
    return makeGrabReader();
}

} // namespace platform

namespace testing {

void syncWithServer()
{
    if (platform::x11::Connection* x = platform::isX11() ? platform::x11::Connection::qt() : nullptr)
        x->sync();
}

void setX11ReadbackDrawable(std::uint32_t drawable)
{
    platform::x11::readbackDrawableOverride() = drawable;
    touchDisplay();
}

void setNativeMovesPerFlush(int moves)
{
    platform::x11::movesPerFlush() = moves > 0 ? moves : platform::x11::kMovesPerFlush;
}

} // namespace testing

} // namespace tk
