// Another X client for tests: its own connection to the X server, to cover our windows and to read
// window-manager properties, as any other program on the desktop could.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace testsupport {

class X11Client {
public:
    X11Client();
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool connected() const { return m_connection != nullptr; }

    // Maps a window of one colour at `rect` of the root window, titled `title` where one is
    // given; with `unmanaged` it bypasses the window manager (and so lands on top of everything).
    // Returns its id once the server mapped it.
    std::uint32_t mapWindow(const QRect& rect, QRgb colour, bool unmanaged, const QString& title = {});
    // The same window left unmapped, and an input-only window (which draws nothing), mapped.
    std::uint32_t createUnmappedWindow(const QRect& rect, QRgb colour);
    std::uint32_t mapInputOnlyWindow(const QRect& rect);
    // Puts a window at the bottom of the stacking order.
    void lower(std::uint32_t window);
    // Paints `rect` of the root window in `colour` through every window over it (a graphics
    // context that includes inferiors): pixels of the screen changed without any window.
    void paintOnRoot(const QRect& rect, QRgb colour);
    // Puts the pointer at `at` on the root window, and where the server has it.
    void warpPointer(QPoint at);
    QPoint pointerPosition();
    // The child of `window` that holds the pointer, as the server finds it for input; 0 if none.
    std::uint32_t childUnderPointer(std::uint32_t window);
    // Returns once the screen shows `colour` all over `rect` of the root window (a compositing
    // manager shows a new window a frame or more after it was mapped), or false after `ms`.
    bool waitUntilShown(const QRect& rect, QRgb colour, int ms = 30000);
    void destroyWindow(std::uint32_t window);
    // Asks for the window to go to the top of the stacking order.
    void raise(std::uint32_t window);
    // Returns when the server has carried out every request of this client.
    void sync();

    // A mapped window whose title is `title`: a child of the root, or of a window manager's frame.
    // 0 if there is none.
    std::uint32_t findWindow(const QString& title);
    // Where a window's top-left corner is on the root window, in device pixels.
    QPoint rootPosition(std::uint32_t window);
    // A window's place and size relative to its parent, as the server has it.
    QRect geometry(std::uint32_t window);
    // A window's parent: the root, or a window manager's frame once it has taken the window.
    std::uint32_t parent(std::uint32_t window);
    std::uint32_t root() const { return m_root; }
    // Whether the window and all its ancestors are mapped, so that it can be seen.
    bool viewable(std::uint32_t window);
    // A pixmap of `depth` bits per pixel, which any client may read.
    std::uint32_t createPixmap(int depth, const QSize& size);
    // Starts hearing of every change of place of `window`; takeMoves returns the places in order.
    void watchMoves(std::uint32_t window);
    std::vector<QPoint> takeMoves(std::uint32_t window);
    // Asks the window to close, as a close box does.
    void requestClose(std::uint32_t window);

    // Whether a compositing manager owns screen 0's compositing selection (_NET_WM_CM_S0).
    bool compositorRunning();
    // Whether a window manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK).
    bool windowManagerRunning();
    // Whether the window manager lists `hint` (such as _NET_CLIENT_LIST_STACKING) in _NET_SUPPORTED.
    bool windowManagerSupports(const char* hint);
    // Names of the atoms in a window's _NET_WM_STATE.
    QStringList netWmState(std::uint32_t window);
    // The window manager's stacking order of client windows, bottom to top.
    std::vector<std::uint32_t> stacking();
    // The X server's own stacking order of the root's children, bottom to top: with no window
    // manager, the top-level windows themselves.
    std::vector<std::uint32_t> serverStacking();
    // The window the window manager has made active (_NET_ACTIVE_WINDOW); 0 if none.
    std::uint32_t activeWindow();
    // A window's icons as _NET_WM_ICON holds them (width, height, pixels, for each); empty when it
    // has none.
    std::vector<std::uint32_t> icon(std::uint32_t window);
    // The frame extents the window manager reports for a window (_NET_FRAME_EXTENTS: left, right,
    // top, bottom); empty when it reports none.
    std::vector<std::uint32_t> frameExtents(std::uint32_t window);

private:
    std::uint32_t createWindow(const QRect& rect, QRgb colour, bool unmanaged);
    std::uint32_t findWindowBelow(std::uint32_t parent, const QString& title, int depth);
    std::uint32_t atom(const char* name);
    QString atomName(std::uint32_t atom);
    // The 32-bit values of a window's `property` of `type`, at most `most` of them; none when the
    // window has no such property.
    std::vector<std::uint32_t> words(std::uint32_t window, const char* property, std::uint32_t type, std::uint32_t most);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_rootVisual = 0;
};

} // namespace testsupport
