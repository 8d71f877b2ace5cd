// Another X client for tests.
#include "X11Client.h"

#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace testsupport {

namespace {

// A reply or an event of the server, owned: xcb hands them out to be freed with free().
struct FreeWithFree {
    // unique_ptr does not call this for null, so the null reply of a failed request needs no care
    // of its own.
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeWithFree>;
// Deduces the reply type from the pointer, so callers need not spell it out.
template <class T>
Owned<T> own(T* p)
{
    return Owned<T>(p);
}

} // namespace

// Opens a connection of its own to the display named by the environment and remembers the root
// window and visual of its default screen. The other methods use the connection unchecked, so they
// need one that was made.
X11Client::X11Client()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect does not return null on failure; the error has to be asked for, and even a
    // failed connection must be given back with xcb_disconnect. Null then marks the failure for
    // the destructor.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // xcb gives the screens only as a list to walk: screen 0 takes no step, screen 1 takes one.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_rootVisual = it.data->root_visual;
}

// Closing the connection makes the server destroy the windows and pixmaps this client created, so
// tests need not free them one by one.
X11Client::~X11Client()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// An unmanaged window is override-redirect: the window manager leaves its place and stacking
// alone. A managed one may still be waiting for the window manager when this returns, since sync
// waits only for the server.
std::uint32_t X11Client::mapWindow(const QRect& rect, QRgb colour, bool unmanaged, const QString& title)
{
    const xcb_window_t w = createWindow(rect, colour, unmanaged);
    // The title is set before mapping, so it is already there when the window appears. Format 8
    // makes the length a count of bytes, hence the UTF-8 size and not the number of characters.
    if (!title.isEmpty()) {
        const QByteArray utf8 = title.toUtf8();
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<uint32_t>(utf8.size()), utf8.constData());
    }
    xcb_map_window(m_connection, w);
    sync();
    return w;
}

std::uint32_t X11Client::createUnmappedWindow(const QRect& rect, QRgb colour)
{
    const xcb_window_t w = createWindow(rect, colour, true);
    sync();
    return w;
}

std::uint32_t X11Client::createWindow(const QRect& rect, QRgb colour, bool unmanaged)
{
    const xcb_window_t w = xcb_generate_id(m_connection);
    // The values must follow the order of the mask bits, background pixel before
    // override-redirect. The alpha byte is cut off: 0xFF102030 becomes 0x102030. Callers sync
    // after this, as it only queues the request.
    const uint32_t values[] = {colour & 0x00FFFFFFu, unmanaged ? 1u : 0u};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, m_root, static_cast<int16_t>(rect.x()),
                      static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                      static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_rootVisual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    return w;
}

// An input-only window takes pointer input but shows nothing. The server demands depth 0 and no
// background or border for this class, so createWindow cannot serve here.
std::uint32_t X11Client::mapInputOnlyWindow(const QRect& rect)
{
    const xcb_window_t w = xcb_generate_id(m_connection);
    const uint32_t values[] = {1u};
    xcb_create_window(m_connection, 0, w, m_root, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                      static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, w);
    sync();
    return w;
}

void X11Client::lower(std::uint32_t window)
{
    // With no sibling named, the window goes below all its siblings.
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, below);
    sync();
}

void X11Client::paintOnRoot(const QRect& rect, QRgb colour)
{
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    // IncludeInferiors paints across the child windows; by default drawing on the root is clipped
    // by them. The paint lasts only until a window there redraws itself.
    const uint32_t values[] = {colour & 0x00FFFFFFu, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(m_connection, gc, m_root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
    const xcb_rectangle_t r{static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                            static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height())};
    xcb_poly_fill_rectangle(m_connection, m_root, gc, 1, &r);
    xcb_free_gc(m_connection, gc);
    sync();
}

void X11Client::warpPointer(QPoint at)
{
    // With no source window the move is unconditional, and the place is counted from the root's
    // corner.
    xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()));
    sync();
}

QPoint X11Client::pointerPosition()
{
    const auto p = own(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // (-1, -1) stands for a failed query, as it lies outside the root.
    return p ? QPoint(p->root_x, p->root_y) : QPoint(-1, -1);
}

// Gives only the direct child of the window that holds the pointer, not the deepest one; 0 when
// there is none or the query fails.
std::uint32_t X11Client::childUnderPointer(std::uint32_t window)
{
    const auto p = own(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, window), nullptr));
    return p ? p->child : 0;
}

void X11Client::destroyWindow(std::uint32_t window)
{
    xcb_destroy_window(m_connection, window);
    sync();
}

// For a managed window the server hands the request to the window manager, which decides; only an
// override-redirect window is certain to be restacked when sync returns.
void X11Client::raise(std::uint32_t window)
{
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    sync();
}

std::uint32_t X11Client::findWindow(const QString& title)
{
    // Three levels reach a client window inside a window manager's frame, even with one more
    // window between them.
    return findWindowBelow(m_root, title, 3);
}

// Searches depth first and stops at the first match. Siblings come bottom to top, so among equal
// titles on one level the lowest window is tried first. A depth of 1 looks at direct children
// only.
std::uint32_t X11Client::findWindowBelow(std::uint32_t parent, const QString& title, int depth)
{
    const auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr));
    if (!tree)
        return 0;
    std::uint32_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && !found; ++i) {
        const auto attributes = own(xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        // Viewable means mapped with all ancestors mapped, so below a window that is not viewable
        // there is nothing to find and the whole branch is skipped.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (!viewable)
            continue;
        // The length counts 32-bit units, so up to 1024 bytes of title are read. A window without
        // the property reads as an empty title.
        const auto name = own(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, children[i], atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256), nullptr));
        if (name && QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())), xcb_get_property_value_length(name.get())) == title)
            found = children[i];
        if (!found && depth > 1)
            found = findWindowBelow(children[i], title, depth - 1);
    }
    return found;
}

bool X11Client::waitUntilShown(const QRect& rect, QRgb colour, int ms)
{
    // Only the sleeps are counted, not the time the pictures take: ms = 100 makes up to 21 tries,
    // at 0, 5 and so on to 100.
    for (int waited = 0; waited <= ms; waited += 5) {
        // Reads the root, so the picture includes whatever windows cover the rectangle. The
        // rectangle must lie wholly on the root, or the request fails and the answer is false.
        const auto img = own(xcb_get_image_reply(m_connection,
                                                 xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<int16_t>(rect.x()),
                                                               static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                                                               static_cast<uint16_t>(rect.height()), ~0u),
                                                 nullptr));
        if (!img)
            return false; // this server cannot show its screen to a client
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img.get()));
        const int n = xcb_get_image_data_length(img.get()) / 4;
        // The comparison takes four bytes a pixel. A shorter reply is never counted as shown, and
        // the loop does not read past its end.
        bool all = n >= rect.width() * rect.height();
        for (int i = 0; all && i < rect.width() * rect.height(); ++i)
            all = (data[i] & 0xFFFFFFu) == (colour & 0xFFFFFFu);
        if (all)
            return true;
        usleep(5000);
    }
    return false;
}

QPoint X11Client::rootPosition(std::uint32_t window)
{
    // Translates the window's own origin, so the result holds inside a frame too, where geometry
    // gives the place relative to the parent. A failure gives (0, 0), which is also a real
    // position.
    const auto t = own(xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!t)
        return {};
    return QPoint(t->dst_x, t->dst_y);
}

// The place is relative to the parent window, and the size leaves out the border. A failed query
// gives a null rectangle.
QRect X11Client::geometry(std::uint32_t window)
{
    const auto g = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!g)
        return {};
    return QRect(g->x, g->y, g->width, g->height);
}

// For a window that a window manager has put in a frame this is the frame, otherwise the root; 0
// for the root itself or on failure.
std::uint32_t X11Client::parent(std::uint32_t window)
{
    const auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    return tree ? tree->parent : 0;
}

// Says that the window and its ancestors are mapped, not that nothing covers it.
bool X11Client::viewable(std::uint32_t window)
{
    const auto attributes = own(xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::uint32_t X11Client::createPixmap(int depth, const QSize& size)
{
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    // The root only tells the server which screen the pixmap belongs to; the depth may differ from
    // the root's.
    xcb_create_pixmap(m_connection, static_cast<uint8_t>(depth), pixmap, m_root, static_cast<uint16_t>(size.width()),
                      static_cast<uint16_t>(size.height()));
    sync();
    return pixmap;
}

void X11Client::watchMoves(std::uint32_t window)
{
    const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // Replaces the event mask this client had on the window; what other clients selected stays.
    // After the sync, later moves are sure to be reported.
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, mask);
    sync();
}

std::vector<QPoint> X11Client::takeMoves(std::uint32_t window)
{
    // The round trip brings in the events the server sent before its reply; polling alone could
    // miss moves still on their way.
    sync();
    std::vector<QPoint> places;
    // Empties the whole queue. Events of other kinds are dropped, and so are moves of other
    // watched windows, so take one window's moves before watching the next.
    while (const auto event = own(xcb_poll_for_event(m_connection))) {
        // The top bit marks an event sent by another client, such as the window manager's own
        // notice: 0x96 & 0x7F = 0x16, ConfigureNotify. Resizing and restacking send this event
        // too, so a place can appear twice.
        if ((event->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            if (configure->window == window)
                places.emplace_back(configure->x, configure->y);
        }
    }
    return places;
}

void X11Client::requestClose(std::uint32_t window)
{
    // Asks politely, as a window manager's close button does: the owner gets WM_DELETE_WINDOW and
    // may refuse.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server sends the event to the client that created the window.
    // The sync shows only that it was passed on, not that the window has closed.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    sync();
}

void X11Client::sync()
{
    // The server handles a client's requests in order, so a reply to this small query means that
    // all earlier ones are done. Waiting for the reply also flushes the requests still buffered
    // here.
    own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); // the reply, dropped
}

std::uint32_t X11Client::atom(const char* name)
{
    // The 0 lets the server create a name it does not know yet, so a zero result means that the
    // request failed, not that the name is new.
    const auto r = own(xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : 0;
}

QString X11Client::atomName(std::uint32_t a)
{
    const auto r = own(xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, a), nullptr));
    // An unknown atom gives an error instead of a reply, and so an empty name.
    if (!r)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
}

std::uint32_t X11Client::activeWindow()
{
    // No property, or one of another type, gives an empty list and so 0.
    const std::vector<std::uint32_t> active = words(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1);
    return active.empty() ? 0 : active.front();
}

std::vector<std::uint32_t> X11Client::icon(std::uint32_t window)
{
    // Each image is a width, a height and then its pixels, one word each, with several images in a
    // row. The bound of 1048576 words cuts off anything longer.
    return words(window, "_NET_WM_ICON", XCB_ATOM_CARDINAL, 1u << 20);
}

std::vector<std::uint32_t> X11Client::frameExtents(std::uint32_t window)
{
    // The four words are the left, right, top and bottom widths of the frame.
    return words(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
}

// Reads a property of 32-bit values, at most `most` of them. The other readers of window manager
// properties here go through it and take an empty list as "not there".
std::vector<std::uint32_t> X11Client::words(std::uint32_t window, const char* property, std::uint32_t type,
                                             std::uint32_t most)
{
    const auto r = own(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(property), type, 0, most), nullptr));
    // A missing property has format 0. One of another type comes back with no value bytes, so it
    // gives an empty list further down.
    if (!r || r->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes: three window ids are 12 bytes and give 3 values. They are copied, as
    // the reply is freed on return.
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(r.get()) / 4);
}

QStringList X11Client::netWmState(std::uint32_t window)
{
    QStringList names;
    for (const std::uint32_t state : words(window, "_NET_WM_STATE", XCB_ATOM_ATOM, 64))
        names << atomName(state);
    return names;
}

bool X11Client::compositorRunning()
{
    // A compositing manager owns this selection while it runs; the name is the one for screen 0.
    const auto r = own(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom("_NET_WM_CM_S0")), nullptr));
    return r && r->owner != XCB_NONE;
}

bool X11Client::windowManagerRunning()
{
    // A property of another type gives no values.
    return words(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1).size() == 1;
}

bool X11Client::windowManagerSupports(const char* hint)
{
    const std::vector<std::uint32_t> supported = words(m_root, "_NET_SUPPORTED", XCB_ATOM_ATOM, 1024);
    const std::uint32_t wanted = atom(hint);
    // The zero test keeps a failed atom request from being looked up as if it were a hint.
    return wanted != 0 && std::find(supported.begin(), supported.end(), wanted) != supported.end();
}

// The window manager's own list, bottom to top, of the windows it manages; unmanaged windows are
// not in it.
std::vector<std::uint32_t> X11Client::stacking()
{
    return words(m_root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 1024);
}

// The server's view, bottom to top: all direct children of the root, so frames in place of the
// clients inside them, with unmanaged and unmapped windows as well.
std::vector<std::uint32_t> X11Client::serverStacking()
{
    const auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

} // namespace testsupport
