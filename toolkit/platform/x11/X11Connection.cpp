// The X11 backend's helpers over Qt's xcb connection.
#include "toolkit/platform/x11/X11Connection.h"

#include "toolkit/platform/Platform.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tk::platform::x11 {

xcb_connection_t* connection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_connection_t* connectionFor(const QWidget* window)
{
    return platform::isX11() && window && window->internalWinId() ? connection() : nullptr;
}

xcb_window_t xcbId(const QWidget* window)
{
    return static_cast<xcb_window_t>(window->internalWinId());
}

xcb_screen_t* rootScreen(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QString xErrorName(int code)
{
    static const char* const names[] = {"", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
                                        "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess",
                                        "BadAlloc", "BadColor", "BadGC", "BadIDChoice", "BadName",
                                        "BadLength", "BadImplementation"};
    if (code > 0 && code < static_cast<int>(std::size(names)))
        return QString::fromLatin1(names[code]);
    return QStringLiteral("error %1").arg(code);
}

bool announcesXwayland(xcb_connection_t* c)
{
    const char name[] = "XWAYLAND";
    auto* reply = xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

QSize windowSize(xcb_connection_t* c, xcb_window_t id)
{
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!g)
        return {};
    const QSize size(g->width, g->height);
    std::free(g);
    return size;
}

std::uint32_t& readbackDrawableOverride()
{
    static std::uint32_t drawable = 0;
    return drawable;
}

} // namespace tk::platform::x11
