// The X11 backend: the window calls over Qt's own xcb connection. Where the application runs on
// another platform plugin (Qt's offscreen platform in tests), each call falls back to what Qt
// itself offers, through the generic backend's own code (generic/QtDefaults.h) where it has
// some.
#include "toolkit/platform/Platform.h"

#include "toolkit/platform/Logging.h"
#include "toolkit/platform/generic/QtDefaults.h"
#include "toolkit/platform/posix/Session.h"
#include "toolkit/platform/x11/X11Child.h"
#include "toolkit/platform/x11/X11Connection.h"
#include "toolkit/platform/x11/X11Reader.h"
#include "toolkit/platform/x11/X11Testing.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

namespace tk {

DisplayChoice choosePlatform(bool needsX11)
{
    platform::keepToTheSessionBus();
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

// A change of a window's state: a property added to it, or taken away.
enum class StateChange { Add, Remove };

// Asks the window manager to add `property` to a mapped window's state, or to take it away.
void askWindowManager(const Connection& x, xcb_window_t id, StateChange change, xcb_atom_t property)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = x.atom(Atom::NetWmState);
    event.data.data32[0] = change == StateChange::Add ? 1 : 0;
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
void setAboveX11(QWindow* window, StateChange change)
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
        if (change == StateChange::Add)
            atoms.push_back(above);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                            atoms.data());
    } else {
        askWindowManager(*x, id, change, above);
        if (change == StateChange::Add) {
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
    if (!isX11()) {
        qtdefaults::placeWindow(window, order, position, size);
        return true;
    }
    if (order != ZOrder::Keep)
        setAboveX11(window, order == ZOrder::Topmost ? StateChange::Add : StateChange::Remove);
    qtdefaults::placeWindow(window, ZOrder::Keep, position, size);
    return true;
}

void keepAboveOwner(QWidget* window, QWidget* owner)
{
    if (!isX11()) {
        qtdefaults::keepAboveOwner(window);
        return;
    }
    Connection* x = Connection::qt();
    QWidget* ownerWindow = owner ? owner->window() : nullptr;
    // Weston's X window manager crashed on a dialog transient for a tool window, and keeps tool
    // (utility) windows that belong to no window in a layer of their own above every normal one,
    // stacked in the order they were mapped: there the box is such a tool window itself, in the
    // "above" state, which comes above its owner.
    if (!x || !ownerWindow || x->windowManagerName().startsWith(QLatin1String("Weston"))) {
        Qt::WindowFlags flags = window->windowFlags() | Qt::WindowStaysOnTopHint;
        if (x && ownerWindow && (ownerWindow->windowFlags() & Qt::WindowType_Mask) == Qt::Tool)
            flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
        window->setWindowFlags(flags);
        return;
    }
    // Elsewhere a dialog transient for its owner: window managers keep it above the owner and
    // raise it with the owner, and above nothing else. With no window manager a new window is
    // mapped on top of the others, and nothing else moves it.
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    window->winId();
    ownerWindow->winId();
    window->windowHandle()->setTransientParent(ownerWindow->windowHandle());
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
    bool mapped = false;
    for (int tries = 0; tries < kPolls && !mapped; ++tries) {
        const auto a = x->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x->raw(), id));
        mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        if (!mapped)
            std::this_thread::sleep_for(kPollStep);
    }
    if (!mapped)
        qCDebug(lcX11Backend) << "coverScreen: the window was not mapped within" << (kPolls * kPollStep).count()
                              << "ms; the window manager is asked anyway";
    askWindowManager(*x, id, StateChange::Add, x->atom(Atom::NetWmStateFullscreen));
    xcb_flush(x->raw());
    for (int tries = 0; tries < kPolls && nativeClientSize(window) != device.size(); ++tries)
        std::this_thread::sleep_for(kPollStep);
    if (const QSize size = nativeClientSize(window); size != device.size())
        qCDebug(lcX11Backend) << "coverScreen: the window is" << size << "after" << (kPolls * kPollStep).count()
                              << "ms, not the screen's" << device.size();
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

QMargins frameExtents(QWidget* window)
{
    if (!isX11() || !window || window->isVisible())
        return {};
    window->winId(); // the window that will be mapped, with Qt's hints on it
    Connection* x = Connection::forWindow(window);
    if (!x)
        return {};
    xcb_connection_t* c = x->raw();
    const xcb_window_t id = xcbId(window);
    const xcb_atom_t extents = x->atom(Atom::NetFrameExtents);
    const xcb_atom_t request = x->atom(Atom::NetRequestFrameExtents);
    // Only a window manager that says it answers is asked: with none there is no frame.
    const auto supported = x->reply(xcb_get_property_reply,
                                    xcb_get_property(c, 0, x->root(), x->atom(Atom::NetSupported), XCB_ATOM_ATOM, 0, 1024));
    if (!supported || supported->format != 32)
        return {};
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported.get()));
    const auto* atomsEnd = atoms + xcb_get_property_value_length(supported.get()) / 4;
    if (std::find(atoms, atomsEnd, request) == atomsEnd || std::find(atoms, atomsEnd, extents) == atomsEnd)
        return {};
    // Qt has set the window's type and decoration hints on the unmapped window; the window
    // manager works out the frame from them and writes it on the window.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    xcb_send_event(c, 0, x->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    // The answer comes as a property on the window, written as soon as the window manager reads
    // the request; a window manager that has hung costs this bounded wait, and then no frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        const auto reply = x->reply(xcb_get_property_reply, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
            // Device pixels: left, right, top, bottom.
            const double ratio = window->devicePixelRatioF();
            const auto logical = [ratio](std::uint32_t d) { return static_cast<int>(std::lround(d / ratio)); };
            return QMargins(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3]));
        }
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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
    if (isX11()) {
        qCDebug(lcX11Backend) << "the platform's reader: the X server's pixels";
        return makeReader();
    }
    qCDebug(lcX11Backend) << "the platform's reader: Qt's screen grab, for the platform plugin is"
                          << QGuiApplication::platformName() << "and not xcb";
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
