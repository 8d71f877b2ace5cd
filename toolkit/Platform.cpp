// Window-system calls: X11 through Qt's own xcb connection, Win32 when built for Windows, and the
// platform's screen grab elsewhere (Qt's offscreen platform among them).
#include "Platform.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(TK_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tk {

namespace {

QWindow* windowFor(WId hwnd)
{
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->handle() && w->winId() == hwnd)
            return w;
    }
    return nullptr;
}

// Reads through the platform's own screen grab; on the offscreen platform that is the window's
// backing store, which is what it "shows".
class GrabReader final : public DisplayReader {
public:
    QImage read(QWidget* window, const QRect& rect) override
    {
        QImage out(rect.size(), QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        if (!window || !window->windowHandle())
            return out;
        const QRect inside = rect & QRect(QPoint(0, 0), window->size());
        if (inside.isEmpty())
            return out;
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        const QImage grabbed = screen->grabWindow(window->winId(), inside.x(), inside.y(), inside.width(), inside.height())
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(inside.topLeft() - rect.topLeft(), grabbed);
        return out;
    }
};

#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)

xcb_connection_t* connection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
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

// The window manager's "above" state on a top-level window. On a window not yet mapped it is
// written into the window's state, which Qt keeps (it merges its own states into it when it maps
// the window); on a mapped one the window manager is asked for it. Raising covers the case where
// no window manager runs. Qt's own stay-on-top flag is not used: showing a widget whose window
// flags were changed behind its back rebuilds its native window.
void setAboveX11(QWindow* window, bool on)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t above = internAtom(c, "_NET_WM_STATE_ABOVE");
    if (!window->isVisible()) {
        std::vector<xcb_atom_t> atoms;
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        atoms.erase(std::remove(atoms.begin(), atoms.end(), above), atoms.end());
        if (on)
            atoms.push_back(above);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                            atoms.data());
    } else {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = on ? 1 : 0; // add or remove
        event.data.data32[1] = above;
        event.data.data32[3] = 1; // a normal application
        xcb_send_event(c, 0, rootScreen(c)->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        if (on) {
            const uint32_t stackAbove[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, stackAbove);
        }
    }
    xcb_flush(c);
}

// Reads the X server's root window, so that whatever overlaps the area shows as it is on screen.
// The request goes out on Qt's own connection, after every request Qt and we made before it.
class X11Reader final : public DisplayReader {
public:
    QImage read(QWidget* window, const QRect& rect) override
    {
        QImage out(rect.size(), QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        xcb_connection_t* c = connection();
        if (!c || !window || !window->internalWinId() || rect.isEmpty())
            return out;
        xcb_screen_t* screen = rootScreen(c);
        if (screen->root_depth != 24 && screen->root_depth != 32)
            return m_fallback.read(window, rect);

        auto tc = xcb_translate_coordinates(c, static_cast<xcb_window_t>(window->internalWinId()), screen->root,
                                            static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()));
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(c, tc, nullptr);
        if (!t)
            return out;
        const QRect onRoot(QPoint(t->dst_x, t->dst_y), rect.size());
        std::free(t);
        const QRect visible = onRoot & QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        if (visible.isEmpty())
            return out;

        auto ic = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(visible.x()),
                                static_cast<int16_t>(visible.y()), static_cast<uint16_t>(visible.width()),
                                static_cast<uint16_t>(visible.height()), ~0u);
        xcb_get_image_reply_t* img = xcb_get_image_reply(c, ic, nullptr);
        if (!img)
            return out;
        const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
        const int length = xcb_get_image_data_length(img);
        if (length >= visible.width() * visible.height() * 4) {
            const QPoint offset = visible.topLeft() - onRoot.topLeft();
            for (int y = 0; y < visible.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(y + offset.y())) + offset.x();
                const uint32_t* src = data + static_cast<std::ptrdiff_t>(y) * visible.width();
                for (int x = 0; x < visible.width(); ++x)
                    line[x] = 0xFF000000u | (src[x] & 0x00FFFFFFu);
            }
        }
        std::free(img);
        return out;
    }

private:
    GrabReader m_fallback;
};

#endif

} // namespace

int SetWindowPos(WId hwnd, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags)
{
#if defined(Q_OS_WIN)
    return ::SetWindowPos(reinterpret_cast<HWND>(hwnd), reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags) ? 1 : 0;
#else
    QWindow* window = windowFor(hwnd);
    if (!window)
        return 0;
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        const bool on = insertAfter == HWND_TOPMOST;
#if defined(TK_HAVE_XCB)
        if (platform::isX11())
            setAboveX11(window, on);
        else
#endif
            window->setFlag(Qt::WindowStaysOnTopHint, on);
    }
    if (!(flags & SWP_NOMOVE))
        window->setPosition(x, y);
    if (!(flags & SWP_NOSIZE))
        window->resize(cx, cy);
    return 1;
#endif
}

namespace platform {

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool beginDirectMoves(QWidget* widget, std::uint32_t& saved)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = isX11() ? connection() : nullptr;
    if (!c || !widget->internalWinId())
        return false;
    const auto id = static_cast<xcb_window_t>(widget->internalWinId());
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    if (!attributes)
        return false;
    saved = attributes->your_event_mask;
    std::free(attributes);
    const uint32_t quiet[] = {saved & ~static_cast<uint32_t>(XCB_EVENT_MASK_STRUCTURE_NOTIFY)};
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, quiet);
    return true;
#else
    Q_UNUSED(widget);
    Q_UNUSED(saved);
    return false;
#endif
}

void endDirectMoves(QWidget* widget, std::uint32_t saved)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = isX11() ? connection() : nullptr;
    if (!c || !widget->internalWinId())
        return;
    const uint32_t mask[] = {saved};
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(widget->internalWinId()), XCB_CW_EVENT_MASK, mask);
#else
    Q_UNUSED(widget);
    Q_UNUSED(saved);
#endif
}

bool moveNativeChild(QWidget* widget, QPoint pos)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = isX11() ? connection() : nullptr;
    if (!c || !widget->internalWinId())
        return false;
    const uint32_t values[] = {static_cast<uint32_t>(pos.x()), static_cast<uint32_t>(pos.y())};
    xcb_configure_window(c, static_cast<xcb_window_t>(widget->internalWinId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
    return true;
#else
    Q_UNUSED(widget);
    Q_UNUSED(pos);
    return false;
#endif
}

void setSkipTaskbar(QWidget* window)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = isX11() ? connection() : nullptr;
    if (!c || !window->internalWinId())
        return;
    // Added to the state of the unmapped window; Qt keeps states it did not set itself.
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t atoms[] = {internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->internalWinId()), state,
                        XCB_ATOM_ATOM, 32, 2, atoms);
    xcb_flush(c);
#else
    Q_UNUSED(window); // on Windows a tool-window style would do; the programs run on X11 first
#endif
}

std::unique_ptr<DisplayReader> makeDisplayReader()
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    if (isX11())
        return std::make_unique<X11Reader>();
#endif
    return std::make_unique<GrabReader>();
}

} // namespace platform
} // namespace tk
