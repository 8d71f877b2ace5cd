// Window-system calls: X11 through Qt's own xcb connection, Win32 when built for Windows, and the
// platform's screen grab elsewhere (Qt's offscreen platform among them).
#include "Platform.h"

#include <QGuiApplication>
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
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <map>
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
    Readback read(QWidget* window, const QRect& rect) override
    {
        if (!window || !window->windowHandle())
            return {{}, QStringLiteral("the window is not on the screen")};
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        // The grab is asked in logical pixels and comes in device pixels.
        const QImage grabbed = screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (!QRect(QPoint(0, 0), grabbed.size()).contains(rect))
            return {{}, QStringLiteral("the picture lies outside its window")};
        return {grabbed.copy(rect), {}};
    }
};

#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)

xcb_connection_t* connection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt's connection where the application runs on X11 and `window` has a window of the server's
// own; null otherwise.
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

std::uint32_t& readbackDrawableOverride()
{
    static std::uint32_t drawable = 0;
    return drawable;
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

// Whether this is a rootless Xwayland, where the root window holds no picture: newer servers say
// so with their own extension; older ones are found out by a refused read of the root.
bool announcesXwayland(xcb_connection_t* c)
{
    const char name[] = "XWAYLAND";
    auto* reply = xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

// The size of a window as the server has it; an empty size when it is gone.
QSize windowSize(xcb_connection_t* c, xcb_window_t id)
{
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!g)
        return {};
    const QSize size(g->width, g->height);
    std::free(g);
    return size;
}

// Reads what the X server shows. On an ordinary server that is the root window, so that whatever
// overlaps the picture shows as it is on screen, on one monitor or several, composited or not.
// A rootless Xwayland refuses the root; there the top-level window's own drawable is read, which
// holds what the server drew into it and its children, moved pixels included. The requests go out
// on Qt's own connection, after every request Qt and we made before them.
class X11Reader final : public DisplayReader {
public:
    Readback read(QWidget* window, const QRect& rect) override
    {
        xcb_connection_t* c = connection();
        if (!c || xcb_connection_has_error(c))
            return fail(QStringLiteral("no connection to the X server"));
        if (!window || !window->internalWinId())
            return notOnScreen();
        if (rect.isEmpty())
            return {QImage(rect.size(), QImage::Format_RGB32), {}};
        const auto id = static_cast<xcb_window_t>(window->internalWinId());
        if (const std::uint32_t drawable = readbackDrawableOverride())
            return getImage(c, drawable, rect);
        if (!waitUntilViewable(c, id))
            return notOnScreen();
        return windowOnly(c) ? readWindow(c, id, rect) : readRoot(c, id, rect);
    }

    bool seesOtherWindows() override
    {
        xcb_connection_t* c = connection();
        return c && !windowOnly(c);
    }

private:
    static Readback fail(const QString& why) { return {{}, why}; }
    static Readback notOnScreen() { return fail(QStringLiteral("the window is not on the screen")); }
    static Readback partlyOutside(const QRect& rect, QPoint at, QSize area, const QString& what)
    {
        return fail(QStringLiteral("the picture, %1 x %2 pixels at %3, %4, lies partly outside %5 of %6 x %7 pixels")
                        .arg(rect.width()).arg(rect.height()).arg(at.x()).arg(at.y())
                        .arg(what).arg(area.width()).arg(area.height()));
    }

    // Whether only windows can be read, as on a rootless Xwayland: the one place that finds out,
    // once, from the server's extensions and then from a one-pixel read of the root.
    bool windowOnly(xcb_connection_t* c)
    {
        if (!m_probed) {
            m_probed = true;
            m_windowOnly = announcesXwayland(c);
            if (!m_windowOnly) {
                auto* img = xcb_get_image_reply(
                    c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootScreen(c)->root, 0, 0, 1, 1, ~0u), nullptr);
                m_windowOnly = img == nullptr;
                std::free(img);
            }
        }
        return m_windowOnly;
    }

    // The window's own pixels: only those of its client area exist.
    Readback readWindow(xcb_connection_t* c, xcb_window_t id, const QRect& rect)
    {
        const QSize client = windowSize(c, id);
        if (client.isEmpty())
            return notOnScreen();
        if (!QRect(QPoint(0, 0), client).contains(rect))
            return partlyOutside(rect, rect.topLeft(), client, QStringLiteral("the window"));
        return getImage(c, id, rect);
    }

    // What the screen shows at `rect` of the window, whatever window that is; only pixels on the
    // screen exist.
    Readback readRoot(xcb_connection_t* c, xcb_window_t id, const QRect& rect)
    {
        xcb_screen_t* screen = rootScreen(c);
        xcb_generic_error_t* error = nullptr;
        auto* t = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id, screen->root, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y())),
            &error);
        if (!t) {
            const QString why = QStringLiteral("the window is gone (%1)").arg(xErrorName(error ? error->error_code : 0));
            std::free(error);
            return fail(why);
        }
        const QRect onRoot(QPoint(t->dst_x, t->dst_y), rect.size());
        std::free(t);
        const QSize root(screen->width_in_pixels, screen->height_in_pixels);
        if (!QRect(QPoint(0, 0), root).contains(onRoot))
            return partlyOutside(rect, onRoot.topLeft(), root, QStringLiteral("the screen"));
        Readback shown = getImage(c, screen->root, onRoot);
        if (!shown.ok() || !compositorRuns(c))
            return shown;
        // A compositing manager shows our window's pixels a frame or more after the server drew
        // them. Until the screen shows what the window holds, give it frames to catch up; once the
        // screen stays the same for a while, what still differs (another program's window, a
        // fault) is what the screen shows. A screen that never holds still cannot be read.
        const Readback drawn = getImage(c, id, rect);
        if (!drawn.ok())
            return shown;
        int unchanged = 0;
        for (int frame = 0; shown.image != drawn.image && unchanged < kSettledFrames; ++frame) {
            if (frame == kCompositorFrames)
                return fail(QStringLiteral("the screen kept changing for %1 ms").arg(kCompositorFrames * kFrameMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
            Readback again = getImage(c, screen->root, onRoot);
            if (!again.ok())
                return again;
            unchanged = again.image == shown.image ? unchanged + 1 : 0;
            shown = std::move(again);
        }
        return shown;
    }

    // A window manager maps a new window in its own time; until it has, the screen shows
    // whatever was there before. Waits for it a while, without handling any event.
    static bool waitUntilViewable(xcb_connection_t* c, xcb_window_t id)
    {
        for (int tries = 0; tries < 400; ++tries) {
            auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
            if (!a)
                return false; // gone
            const bool viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (viewable)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Whether a compositing manager owns the screen's compositing selection.
    bool compositorRuns(xcb_connection_t* c)
    {
        if (!m_compositorAtom)
            m_compositorAtom = internAtom(c, "_NET_WM_CM_S0");
        auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_compositorAtom), nullptr);
        const bool runs = owner && owner->owner != XCB_NONE;
        std::free(owner);
        return runs;
    }

    // One GetImage of `rect` of `drawable`: every pixel of it, or why not.
    Readback getImage(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& rect)
    {
        xcb_generic_error_t* error = nullptr;
        auto* img = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                          static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u),
            &error);
        if (!img) {
            const int code = error ? error->error_code : 0;
            std::free(error);
            return fail(QStringLiteral("the X server refused to give the pixels: %1").arg(xErrorName(code)));
        }
        Readback shown;
        if (img->depth != 24 && img->depth != 32) {
            shown.failure = QStringLiteral("pixels of depth %1 are not supported").arg(img->depth);
        } else if (xcb_get_setup(c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
            shown.failure = QStringLiteral("the X server's byte order is not supported");
        } else if (xcb_get_image_data_length(img) < rect.width() * rect.height() * 4) {
            shown.failure = QStringLiteral("the X server sent fewer pixels than asked for");
        } else {
            // 32 bits a pixel, blue in the lowest byte: RGB32 once the unused byte is set.
            shown.image = QImage(rect.size(), QImage::Format_RGB32);
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
            for (int y = 0; y < rect.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(shown.image.scanLine(y));
                const uint32_t* src = data + static_cast<std::ptrdiff_t>(y) * rect.width();
                for (int x = 0; x < rect.width(); ++x)
                    line[x] = 0xFF000000u | (src[x] & 0x00FFFFFFu);
            }
        }
        std::free(img);
        return shown;
    }

    static constexpr int kFrameMs = 5;
    // A compositor on a busy machine may take a while to show a frame, but not a second.
    static constexpr int kCompositorFrames = 200;
    // A fifth of a second without a change: the compositor has shown what it is going to show.
    // Shorter would take a compositor that is merely late, on a loaded machine, for a settled
    // screen, and count its stale pixels as faults.
    static constexpr int kSettledFrames = 40;
    bool m_probed = false;
    bool m_windowOnly = false;
    xcb_atom_t m_compositorAtom = XCB_NONE;
};

// A child X window whose face is its background pixmap. It selects no events: the server copies
// it when it moves and paints it from the pixmap wherever it is uncovered.
class X11Child final : public platform::NativeChild {
public:
    X11Child(xcb_connection_t* c, xcb_window_t parent, WId parentId)
        : m_c(c)
        , m_parentId(parentId)
    {
        m_window = xcb_generate_id(c);
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, 0};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, parent, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr);
        m_depth = g ? g->depth : 24;
        std::free(g);
        xcb_flush(c);
    }
    ~X11Child() override
    {
        if (xcb_connection_has_error(m_c))
            return;
        // When Qt has destroyed the top-level window, the server destroyed this one with it: the
        // error that destroying it again brings is asked for and dropped here, so that it never
        // reaches Qt's handler of unexpected errors.
        xcb_discard_reply(m_c, xcb_destroy_window_checked(m_c, m_window).sequence);
        if (m_pixmap)
            xcb_free_pixmap(m_c, m_pixmap);
        xcb_flush(m_c);
    }
    std::uint32_t id() const override { return m_window; }
    WId parentId() const override { return m_parentId; }
    void setGeometry(const QRect& rect) override
    {
        const uint32_t values[] = {static_cast<uint32_t>(rect.x()), static_cast<uint32_t>(rect.y()),
                                   static_cast<uint32_t>(std::max(1, rect.width())),
                                   static_cast<uint32_t>(std::max(1, rect.height()))};
        xcb_configure_window(m_c, m_window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(m_c);
    }
    void move(QPoint pos) override
    {
        const uint32_t values[] = {static_cast<uint32_t>(pos.x()), static_cast<uint32_t>(pos.y())};
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(m_c); // keeps client and server working side by side through a long series
    }
    void setVisible(bool visible) override
    {
        if (visible)
            xcb_map_window(m_c, m_window);
        else
            xcb_unmap_window(m_c, m_window);
        xcb_flush(m_c);
    }
    void setFace(const QImage& face) override
    {
        if (face.isNull())
            return;
        const QImage bits = face.convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, m_depth, pixmap, m_window, static_cast<uint16_t>(bits.width()),
                          static_cast<uint16_t>(bits.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        // As many whole lines per request as the server takes.
        const std::size_t lineBytes = static_cast<std::size_t>(bits.width()) * 4;
        const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(m_c)) * 4 - 64;
        const int linesPerRequest = std::max(1, static_cast<int>(maxBytes / lineBytes));
        for (int y = 0; y < bits.height(); y += linesPerRequest) {
            const int lines = std::min(linesPerRequest, bits.height() - y);
            std::vector<uint8_t> data(lineBytes * static_cast<std::size_t>(lines));
            for (int i = 0; i < lines; ++i)
                std::memcpy(data.data() + lineBytes * static_cast<std::size_t>(i), bits.constScanLine(y + i), lineBytes);
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(bits.width()),
                          static_cast<uint16_t>(lines), 0, static_cast<int16_t>(y), 0, m_depth,
                          static_cast<uint32_t>(data.size()), data.data());
        }
        xcb_free_gc(m_c, gc);
        const uint32_t values[] = {pixmap};
        xcb_change_window_attributes(m_c, m_window, XCB_CW_BACK_PIXMAP, values);
        xcb_clear_area(m_c, 0, m_window, 0, 0, 0, 0);
        if (m_pixmap)
            xcb_free_pixmap(m_c, m_pixmap);
        m_pixmap = pixmap;
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c;
    WId m_parentId;
    xcb_window_t m_window = 0;
    xcb_pixmap_t m_pixmap = 0;
    uint8_t m_depth = 24;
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

bool hasNativeChildren()
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    return isX11() && connection();
#else
    return false;
#endif
}

std::unique_ptr<NativeChild> makeNativeChild(QWidget* topLevel)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = connectionFor(topLevel);
    if (!c)
        return nullptr;
    return std::make_unique<X11Child>(c, xcbId(topLevel), topLevel->internalWinId());
#else
    Q_UNUSED(topLevel);
    return nullptr;
#endif
}

#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
namespace {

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
#endif

WId beginMoveSeries(QWidget* topLevel, QRgb background)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = connectionFor(topLevel);
    if (!c)
        return 0;
    const WId window = topLevel->internalWinId();
    MoveSeries& series = openSeries()[window];
    if (series.depth == 0) {
        const xcb_window_t id = xcbId(topLevel);
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
        if (!attributes) {
            openSeries().erase(window);
            return 0;
        }
        series.savedMask = attributes->your_event_mask;
        std::free(attributes);
        const uint32_t values[] = {background & 0x00FFFFFFu, series.savedMask & ~static_cast<uint32_t>(XCB_EVENT_MASK_EXPOSURE)};
        xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_flush(c);
    }
    ++series.depth;
    return window;
#else
    Q_UNUSED(topLevel);
    Q_UNUSED(background);
    return 0;
#endif
}

void endMoveSeries(QWidget* topLevel, WId series, const QRect& touched)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    auto open = openSeries().find(series);
    if (open != openSeries().end() && --open->second.depth == 0) {
        const std::uint32_t saved = open->second.savedMask;
        openSeries().erase(open);
        // The last series of the window gives it its events back, unless Qt has since given the
        // widget another window (the old one went, series and all).
        xcb_connection_t* c = connectionFor(topLevel);
        if (c && topLevel->internalWinId() == series) {
            // Qt's windows have no background of their own: what Qt paints is all there is.
            const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, saved};
            xcb_change_window_attributes(c, xcbId(topLevel), XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
            xcb_flush(c);
        }
    }
#else
    Q_UNUSED(series);
#endif
    if (topLevel && !touched.isEmpty()) {
        // The server painted the uncovered places in the window's own colour, which is all Qt
        // would paint there but for the widgets on it.
        const QRect logical = logicalRect(touched, topLevel->devicePixelRatioF());
        for (QWidget* child : topLevel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && child->geometry().intersects(logical))
                topLevel->update(child->geometry() & logical);
        }
    }
}

void coverScreen(QWidget* window, QScreen* screen)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = connectionFor(window);
    if (!c || !screen)
        return;
    // Qt keeps a screen's place in device pixels and only its size in logical ones. With one
    // screen the root window gives the size exactly.
    const QRect logical = screen->geometry();
    QRect device(logical.topLeft(), (QSizeF(logical.size()) * screen->devicePixelRatio()).toSize());
    if (QGuiApplication::screens().size() == 1) {
        xcb_screen_t* root = rootScreen(c);
        device = QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
    }
    const uint32_t values[] = {static_cast<uint32_t>(device.x()), static_cast<uint32_t>(device.y()),
                               static_cast<uint32_t>(device.width()), static_cast<uint32_t>(device.height())};
    xcb_configure_window(c, xcbId(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(c);
    for (int tries = 0; tries < 200 && nativeClientSize(window) != device.size(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
#else
    Q_UNUSED(window);
    Q_UNUSED(screen);
#endif
}

QSize nativeClientSize(QWidget* window)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    xcb_connection_t* c = connectionFor(window);
    return c ? windowSize(c, xcbId(window)) : QSize();
#else
    Q_UNUSED(window);
    return {};
#endif
}

void setSkipTaskbar(QWidget* window)
{
#if defined(Q_OS_WIN)
    // The taskbar gives no button to a window with the tool-window extended style; it looks at the
    // style when the window is shown, so it is set here on the window that is about to be.
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, (style | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
#elif defined(TK_HAVE_XCB)
    xcb_connection_t* c = connectionFor(window);
    if (!c)
        return;
    // Added to the state of the unmapped window; Qt keeps states it did not set itself.
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t atoms[] = {internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, xcbId(window), state,
                        XCB_ATOM_ATOM, 32, 2, atoms);
    xcb_flush(c);
#else
    Q_UNUSED(window);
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

namespace tk::testing {

void syncWithServer()
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    if (xcb_connection_t* c = platform::isX11() ? connection() : nullptr)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
#endif
}

void setX11ReadbackDrawable(std::uint32_t drawable)
{
#if defined(TK_HAVE_XCB) && !defined(Q_OS_WIN)
    readbackDrawableOverride() = drawable;
#else
    Q_UNUSED(drawable);
#endif
    touchDisplay();
}

} // namespace tk::testing
