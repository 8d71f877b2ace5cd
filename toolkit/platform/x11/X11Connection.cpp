// The X11 backend's connection to the X server.
#include "toolkit/platform/x11/X11Connection.h"

#include "toolkit/platform/Platform.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>

#include <cstring>
#include <iterator>

namespace tk::platform::x11 {

namespace {

// The atoms by name, in the order of Atom.
constexpr const char* kAtomNames[] = {
    "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_NAME",  "UTF8_STRING",         "WM_STATE",                   "_NET_WM_CM_S0",
    "_NET_SUPPORTED", "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
};
// Checks only the count, not the order: Connection::atom() indexes by enum value, so a new name
// must take the same position here as its enumerator has in Atom.
static_assert(std::size(kAtomNames) == static_cast<std::size_t>(Atom::Count));

// Null when there is no QGuiApplication instance or when its platform offers no X11 interface.
xcb_connection_t* qtConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

Connection* Connection::qt()
{
    static std::unique_ptr<Connection> held;
    xcb_connection_t* c = qtConnection();
    if (!c)
        return nullptr;
    // A changed connection replaces the held object, so pointers returned earlier by qt() dangle
    // from then on. The xcb connection itself stays Qt's: destroying a Connection does not close
    // it.
    if (!held || held->m_c != c)
        held = std::make_unique<Connection>(c);
    return held.get();
}

Connection* Connection::forWindow(const QWidget* window)
{
    // internalWinId() is 0 for a widget without a native window and, unlike winId(), does not
    // create one.
    return isX11() && window && window->internalWinId() ? qt() : nullptr;
}

Connection::Connection(xcb_connection_t* c)
    : m_c(c)
    , m_screen(xcb_setup_roots_iterator(xcb_get_setup(c)).data)
{
    // Every question goes out before the first answer is awaited: one round trip for all of
    // them, and one more for the shape extension's version.
    xcb_prefetch_extension_data(c, &xcb_shape_id);
    xcb_intern_atom_cookie_t atoms[std::size(kAtomNames)];
    // The 0 is only_if_exists: an atom nobody has interned yet is created, so XCB_ATOM_NONE is
    // left only where the request failed.
    for (std::size_t i = 0; i < std::size(kAtomNames); ++i)
        atoms[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    const char xwayland[] = "XWAYLAND";
    const auto xwaylandCookie = xcb_query_extension(c, sizeof xwayland - 1, xwayland);
    for (std::size_t i = 0; i < std::size(kAtomNames); ++i) {
        const auto r = reply(xcb_intern_atom_reply, atoms[i]);
        m_atoms[i] = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    const auto ext = reply(xcb_query_extension_reply, xwaylandCookie);
    m_xwayland = ext && ext->present;
    // Waits for the answer to the prefetch above. xcb caches this data and keeps ownership, so it
    // must not go into an Owned pointer.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (shape && shape->present) {
        const auto version = reply(xcb_shape_query_version_reply, xcb_shape_query_version(c));
        // Version 1.0 fails, 1.1 and 2.0 pass.
        m_inputShapes = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 1));
    }
}

bool Connection::madeHere(xcb_window_t window) const
{
    // The server gives each client its own range of ids. With base 0x04000000 and mask 0x001FFFFF,
    // 0x04000007 masks to the base and matches, while 0x06000007 does not. No request is sent, so
    // a match does not say that the window still exists.
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

QString Connection::windowManagerName() const
{
    const auto check = reply(xcb_get_property_reply,
                             xcb_get_property(m_c, 0, root(), atom(Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 0, 1));
    // Exactly one 32-bit id is expected, 4 bytes; a missing property has format 0 and ends here,
    // before the value is read.
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) != 4)
        return {};
    const xcb_window_t wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    // The length counts 4-byte units, so at most 1024 bytes of the name are fetched.
    const auto name = reply(xcb_get_property_reply,
                            xcb_get_property(m_c, 0, wm, atom(Atom::NetWmName), atom(Atom::Utf8String), 0, 256));
    if (!name || name->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                             xcb_get_property_value_length(name.get()));
}

QSize Connection::windowSize(xcb_window_t window) const
{
    const auto g = reply(xcb_get_geometry_reply, xcb_get_geometry(m_c, window));
    return g ? QSize(g->width, g->height) : QSize();
}

void Connection::sync() const
{
    // The server handles one connection's requests in order, so this reply can come only after all
    // earlier ones were processed.
    reply(xcb_get_input_focus_reply, xcb_get_input_focus(m_c)); // the reply itself says nothing
}

xcb_window_t xcbId(const QWidget* window)
{
    return static_cast<xcb_window_t>(window->internalWinId());
}

QString xErrorName(int code)
{
    static const char* const names[] = {"", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
                                        "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess",
                                        "BadAlloc", "BadColor", "BadGC", "BadIDChoice", "BadName",
                                        "BadLength", "BadImplementation"};
    // Code 8 gives "BadMatch"; 0, which callers pass when no error arrived, and codes from 18 up,
    // extension errors among them, come out as numbers.
    if (code > 0 && code < static_cast<int>(std::size(names)))
        return QString::fromLatin1(names[code]);
    return QStringLiteral("error %1").arg(code);
}

std::uint32_t& readbackDrawableOverride()
{
    static std::uint32_t drawable = 0;
    return drawable;
}

int& movesPerFlush()
{
    // X11Child::move() reads this at every move, so a change applies from the next one; 1 or less
    // flushes each move.
    static int moves = kMovesPerFlush;
    return moves;
}

} // namespace tk::platform::x11
