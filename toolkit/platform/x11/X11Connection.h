// The X11 backend's connection to the X server: Qt's own xcb connection, with the atoms the
// backend uses (interned once, all in one round trip) and every reply held in an owning pointer.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace tk::platform::x11 {

// A reply, an error or an event of the server, owned: xcb hands them out to be freed with free().
struct FreeWithFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeWithFree>;

// The atoms the backend uses.
enum class Atom {
    NetWmState,
    NetWmStateAbove,
    NetWmStateFullscreen,
    NetWmStateSkipTaskbar,
    NetWmStateSkipPager,
    NetWmName,
    Utf8String,
    WmState,
    CompositorSelection, // _NET_WM_CM_S0: owned while a compositing manager runs on screen 0
    NetSupported,
    NetFrameExtents,
    NetRequestFrameExtents,
    NetSupportingWmCheck,
    Count
};

class Connection {
public:
    // Qt's connection to the X server; null where the application does not run on X11. It stays
    // the same object while Qt keeps the same connection.
    static Connection* qt();
    // Qt's connection where the application runs on X11 and `window` has a window of the server's
    // own; null otherwise.
    static Connection* forWindow(const QWidget* window);

    explicit Connection(xcb_connection_t* c);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* raw() const { return m_c; }
    bool broken() const { return xcb_connection_has_error(m_c) != 0; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    QSize rootSize() const { return {m_screen->width_in_pixels, m_screen->height_in_pixels}; }
    xcb_atom_t atom(Atom a) const { return m_atoms[static_cast<std::size_t>(a)]; }
    // Whether the server announces itself as an Xwayland.
    bool announcesXwayland() const { return m_xwayland; }
    // Whether windows can be given an input shape (the shape extension, 1.1 or later).
    bool hasInputShapes() const { return m_inputShapes; }
    // Whether `window` was made on this connection: by Qt or by the toolkit, never by another client.
    bool madeHere(xcb_window_t window) const;

    // The reply to `cookie`, owned; null when the server answered with an error, which `error`
    // (where given) then holds.
    template <class Reply, class Cookie>
    Owned<Reply> reply(Reply* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie,
                       Owned<xcb_generic_error_t>* error = nullptr) const
    {
        xcb_generic_error_t* e = nullptr;
        Owned<Reply> r(get(m_c, cookie, &e));
        if (error)
            error->reset(e);
        else
            std::free(e);
        return r;
    }

    // The name the running window manager gives itself (_NET_WM_NAME of its check window); empty
    // where none runs or it gives none.
    QString windowManagerName() const;
    // The size of a window as the server has it; an empty size when it is gone.
    QSize windowSize(xcb_window_t window) const;
    // Returns when the server has carried out every request made so far on this connection.
    void sync() const;

private:
    xcb_connection_t* m_c;
    xcb_screen_t* m_screen;
    std::array<xcb_atom_t, static_cast<std::size_t>(Atom::Count)> m_atoms{};
    bool m_xwayland = false;
    bool m_inputShapes = false;
};

// A request whose reply is taken later, or dropped unread (its error with it) if it never is.
template <class Cookie>
class Pending {
public:
    Pending(const Connection& x, Cookie cookie)
        : m_c(x.raw())
        , m_cookie(cookie)
    {
    }
    Pending(Pending&& other) noexcept
        : m_c(std::exchange(other.m_c, nullptr))
        , m_cookie(other.m_cookie)
    {
    }
    Pending& operator=(Pending&&) = delete;
    ~Pending()
    {
        if (m_c)
            xcb_discard_reply(m_c, m_cookie.sequence);
    }
    // The cookie, to ask for the reply with; the request is no longer dropped.
    Cookie take()
    {
        m_c = nullptr;
        return m_cookie;
    }

private:
    xcb_connection_t* m_c;
    Cookie m_cookie;
};

xcb_window_t xcbId(const QWidget* window);
// An X error code by its protocol name ("BadMatch").
QString xErrorName(int code);
// The drawable a test has the reader read instead of the screen (0: none).
std::uint32_t& readbackDrawableOverride();
// How many moves of a picture window go out together: each is its own request, and they are sent
// to the server in groups, so that client and server work side by side through a long series
// without a write and a wake-up of the server per move. Measured over the test's 638 moves
// (vantorix3_cycle_bench --flush-sweep): one move a write costs a 50 x 50 cycle about twice the
// time of a bare loop, groups of 8 to 256 all come within noise of each other, 16 to 32 the best,
// and never flushing leaves the server idle until the readback (10 to 20 % slower).
inline constexpr int kMovesPerFlush = 32;
// The number in use (tests and benchmarks change it).
int& movesPerFlush();

} // namespace tk::platform::x11
