// The marker wait on Qt's X connection.
#include "X11Events.h"

#include "TestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace testsupport {

namespace {

// Takes the marker, sent to `window`, out of Qt's events, noting that it came.
class MarkerFilter final : public QAbstractNativeEventFilter {
public:
    // Installs itself for exactly as long as it lives, so each way out of the wait removes it.
    explicit MarkerFilter(xcb_window_t window) : m_window(window) { qApp->installNativeEventFilter(this); }
    ~MarkerFilter() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The type is compared first: only for xcb events does `message` point to an xcb event
        // that may be read.
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        if (reinterpret_cast<const xcb_client_message_event_t*>(event)->window != m_window)
            return false;
        came = true;
        // Returning true ends the event's handling, so Qt never sees a message for a window it
        // does not know.
        return true;
    }
    bool came = false;

private:
    xcb_window_t m_window;
};

} // namespace

bool handleQueuedX11Events(std::chrono::milliseconds timeout)
{
    // Null when the application does not run on Qt's X11 platform; the wait then fails at once.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // The window is never mapped; it only gives the marker a unique address. An input-only window
    // must have depth 0.
    xcb_create_window(c, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    // Must be installed before events are pumped, or the marker could pass unnoticed.
    MarkerFilter filter(window);
    xcb_client_message_event_t marker{};
    marker.response_type = XCB_CLIENT_MESSAGE;
    marker.format = 32;
    marker.window = window;
    marker.type = XCB_ATOM_NONE;
    // With no event mask the server sends it to the window's creator: this connection.
    xcb_send_event(c, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&marker));
    // Without this the requests could stay in xcb's buffer and the marker would never come back.
    xcb_flush(c);
    // Pumping hands Qt its events in arrival order, so those queued ahead of the marker are
    // handled first.
    const bool came = pumpUntil([&] { return filter.came; }, timeout);
    xcb_destroy_window(c, window);
    xcb_flush(c);
    return came;
}

} // namespace testsupport
