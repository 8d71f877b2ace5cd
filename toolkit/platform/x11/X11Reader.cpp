// The X11 reader: what the X server shows on the screen, or the window's own pixels where the
// server keeps no picture of the whole screen (a rootless Xwayland).
#include "toolkit/platform/x11/X11Reader.h"

#include "toolkit/platform/x11/X11Connection.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tk::platform::x11 {

namespace {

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

} // namespace

std::unique_ptr<DisplayReader> makeReader()
{
    return std::make_unique<X11Reader>();
}

} // namespace tk::platform::x11
