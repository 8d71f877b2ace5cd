// The X11 reader: what the X server shows on the screen, or the window's own pixels where the
// server keeps no picture of the whole screen (a rootless Xwayland).
#include "toolkit/platform/x11/X11Reader.h"

#include "toolkit/platform/Logging.h"
#include "toolkit/platform/x11/X11Connection.h"
#include "toolkit/platform/x11/X11Covering.h"

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tk::platform::x11 {

namespace {

// Reads what the X server shows. On an ordinary server that is the root window, so that what the
// display shows is read as it is on screen, on one monitor or several, composited or not. A
// rootless Xwayland refuses the root; there the top-level window's own drawable is read, which
// holds what the server drew into it and its children, moved pixels included. Either way a window
// of another program over the picture fails the readback and names that window: its pixels are
// not the display's.
//
// The requests go out on Qt's own connection, after every request Qt and we made before them,
// and all the questions of one readback go out together, so that it costs one round trip: whether
// the window is still shown, where it is on the screen, what lies above it, whether a compositing
// manager runs, and the pixels where the window was at the last readback. Every answer is
// checked; pixels read at a place the window has since left are dropped and read again.
class X11Reader final : public DisplayReader {
public:
    Readback read(QWidget* window, const QRect& rect) override
    {
        Connection* x = Connection::qt();
        if (!x || x->broken())
            return fail(QStringLiteral("no connection to the X server"));
        if (!window || !window->internalWinId())
            return notOnScreen();
        if (rect.isEmpty())
            return {QImage(rect.size(), QImage::Format_RGB32), {}};
        if (x != m_connection) {
            m_connection = x;
            m_probed = false;
            m_lastPlace.reset();
        }
        const auto id = static_cast<xcb_window_t>(window->internalWinId());
        if (const std::uint32_t drawable = readbackDrawableOverride())
            return pixelsOf(*x, imageRequest(*x, drawable, rect), rect);
        return windowOnly(*x) ? readWindow(*x, id, rect) : readRoot(*x, id, rect);
    }

    bool seesOtherWindows() override
    {
        Connection* x = Connection::qt();
        return x && !windowOnly(*x);
    }

    std::vector<OtherWindow> otherWindows(QWidget* window, const QRect& rect) override
    {
        Connection* x = Connection::qt();
        if (!x || x->broken() || !window || !window->internalWinId() || rect.isEmpty())
            return {};
        const auto id = static_cast<xcb_window_t>(window->internalWinId());
        const auto t = x->reply(xcb_translate_coordinates_reply, xcb_translate_coordinates(x->raw(), id, x->root(), 0, 0));
        if (!t)
            return {};
        return x11::otherWindows(*x, id, rect.translated(t->dst_x, t->dst_y));
    }

private:
    static Readback fail(const QString& why) { return {{}, why}; }
    static Readback notOnScreen() { return fail(QStringLiteral("the window is not on the screen")); }
    static Readback covered(const CoveringWindow& over)
    {
        qCDebug(lcX11Reader) << "another program's window covers the picture:" << over.name << over.rect;
        return coveredBy(over);
    }
    static Readback partlyOutside(const QRect& rect, QPoint at, QSize area, const QString& what)
    {
        return fail(QStringLiteral("the picture, %1 x %2 pixels at %3, %4, lies partly outside %5 of %6 x %7 pixels")
                        .arg(rect.width()).arg(rect.height()).arg(at.x()).arg(at.y())
                        .arg(what).arg(area.width()).arg(area.height()));
    }
    static Pending<xcb_get_image_cookie_t> imageRequest(const Connection& x, xcb_drawable_t drawable, const QRect& rect)
    {
        return {x, xcb_get_image(x.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(rect.x()),
                                 static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                                 static_cast<uint16_t>(rect.height()), ~0u)};
    }

    // Whether only windows can be read, as on a rootless Xwayland: the one place that finds out,
    // once, from the server's extensions and then from a one-pixel read of the root.
    bool windowOnly(const Connection& x)
    {
        if (!m_probed) {
            m_probed = true;
            const bool xwayland = x.announcesXwayland();
            m_windowOnly = xwayland || !x.reply(xcb_get_image_reply, imageRequest(x, x.root(), QRect(0, 0, 1, 1)).take());
            if (xwayland)
                qCDebug(lcX11Reader) << "the X server announces Xwayland: only the window's own pixels are read";
            else if (m_windowOnly)
                qCDebug(lcX11Reader) << "the X server refuses to give the root window's pixels: only the window's own are read";
            else
                qCDebug(lcX11Reader) << "the screen is read from the X root window";
        }
        return m_windowOnly;
    }

    // The answers every readback needs about the window, asked together.
    struct Questions {
        Questions(const Connection& x, xcb_window_t id)
            : attributes(x, xcb_get_window_attributes(x.raw(), id))
            , place(x, xcb_translate_coordinates(x.raw(), id, x.root(), 0, 0))
            , above(x, id)
        {
        }
        Pending<xcb_get_window_attributes_cookie_t> attributes;
        Pending<xcb_translate_coordinates_cookie_t> place;
        CoveringQuery above;
    };
    // A window manager maps a new window in its own time; until it has, the screen shows
    // whatever was there before. Whether the window is shown, so that the readback goes on; not
    // yet, after a short wait without handling any event, so that it asks again; or not at all.
    enum class Shown { Yes, AskAgain, No };
    static Shown shown(const Connection& x, Questions& q, int& tries)
    {
        const auto a = x.reply(xcb_get_window_attributes_reply, q.attributes.take());
        if (!a)
            return Shown::No;
        if (a->map_state == XCB_MAP_STATE_VIEWABLE)
            return Shown::Yes;
        if (++tries >= kViewableTries)
            return Shown::No;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Shown::AskAgain;
    }
    // The window's top-left corner on the root window, or why there is none.
    static std::optional<QPoint> placeOf(const Connection& x, Questions& q, QString& why)
    {
        Owned<xcb_generic_error_t> error;
        const auto t = x.reply(xcb_translate_coordinates_reply, q.place.take(), &error);
        if (!t) {
            why = QStringLiteral("the window is gone (%1)").arg(xErrorName(error ? error->error_code : 0));
            return std::nullopt;
        }
        return QPoint(t->dst_x, t->dst_y);
    }

    // The readback of a shown window: the questions every readback needs go out with the
    // readback's own requests (`ask` sends them, on every try), and once the window is shown,
    // `answer` reads the answers, given the questions, the window's place on the root and what
    // `ask` sent. A window never shown, or gone, ends the readback here.
    template <typename Ask, typename Answer>
    static Readback readShown(const Connection& x, xcb_window_t id, Ask ask, Answer answer)
    {
        for (int tries = 0;;) {
            Questions q(x, id);
            auto asked = ask();
            const Shown state = shown(x, q, tries);
            if (state == Shown::AskAgain)
                continue;
            if (state == Shown::No)
                return notOnScreen();
            QString why;
            const std::optional<QPoint> at = placeOf(x, q, why);
            if (!at)
                return fail(why);
            return answer(q, *at, asked);
        }
    }

    // The window's own pixels: only those of its client area exist.
    Readback readWindow(const Connection& x, xcb_window_t id, const QRect& rect)
    {
        struct Asked {
            Pending<xcb_get_geometry_cookie_t> size;
            Pending<xcb_get_image_cookie_t> pixels;
        };
        const auto ask = [&] { return Asked{{x, xcb_get_geometry(x.raw(), id)}, imageRequest(x, id, rect)}; };
        return readShown(x, id, ask, [&](Questions& q, QPoint at, Asked& asked) {
            const auto g = x.reply(xcb_get_geometry_reply, asked.size.take());
            if (!g)
                return notOnScreen();
            const QSize client(g->width, g->height);
            if (!QRect(QPoint(0, 0), client).contains(rect))
                return partlyOutside(rect, rect.topLeft(), client, QStringLiteral("the window"));
            if (const auto over = q.above.answer(rect.translated(at)))
                return covered(*over);
            return pixelsOf(x, std::move(asked.pixels), rect);
        });
    }

    // What the screen shows at `rect` of the window; only pixels on the screen exist.
    Readback readRoot(const Connection& x, xcb_window_t id, const QRect& rect)
    {
        const QRect screen(QPoint(0, 0), x.rootSize());
        // Where the window was last time, which is where it almost always still is; forgotten
        // until this readback finds the window's place.
        const std::optional<Place> last = std::exchange(m_lastPlace, std::nullopt);
        struct Asked {
            Pending<xcb_get_selection_owner_cookie_t> compositor;
            std::optional<QPoint> guess;
            std::optional<Pending<xcb_get_image_cookie_t>> pixels; // at the guess
        };
        const auto ask = [&] {
            Asked asked{{x, xcb_get_selection_owner(x.raw(), x.atom(Atom::CompositorSelection))}, {}, {}};
            if (last && last->window == id && screen.contains(rect.translated(last->at))) {
                asked.guess = last->at;
                asked.pixels.emplace(imageRequest(x, x.root(), rect.translated(last->at)));
            }
            return asked;
        };
        return readShown(x, id, ask, [&](Questions& q, QPoint at, Asked& asked) {
            m_lastPlace = Place{id, at};
            const QRect onRoot = rect.translated(at);
            if (!screen.contains(onRoot))
                return partlyOutside(rect, onRoot.topLeft(), screen.size(), QStringLiteral("the screen"));
            if (const auto over = q.above.answer(onRoot))
                return covered(*over);
            const auto owner = x.reply(xcb_get_selection_owner_reply, asked.compositor.take());
            const bool composited = owner && owner->owner != XCB_NONE;
            if (asked.guess != at)
                asked.pixels.emplace(imageRequest(x, x.root(), onRoot));
            Readback shownThere = pixelsOf(x, std::move(*asked.pixels), rect);
            if (!shownThere.ok() || !composited)
                return shownThere;
            return settle(x, id, rect, onRoot, std::move(shownThere));
        });
    }

    // A compositing manager shows our window's pixels a frame or more after the server drew
    // them. Until the screen shows what the window holds, give it frames to catch up; once the
    // screen stays the same for a while, what still differs (a fault) is what the screen shows.
    // A screen that never holds still cannot be read. A window that came over ours meanwhile is
    // found by asking once more after the wait.
    Readback settle(const Connection& x, xcb_window_t id, const QRect& rect, const QRect& onRoot, Readback shown)
    {
        const Readback drawn = pixelsOf(x, imageRequest(x, id, rect), rect);
        if (!drawn.ok())
            return shown;
        int unchanged = 0;
        int frame = 0;
        for (; shown.image != drawn.image && unchanged < kSettledFrames; ++frame) {
            if (frame == kCompositorFrames) {
                qCDebug(lcX11Reader) << "the compositor's screen did not hold still within" << kCompositorFrames << "looks";
                return fail(QStringLiteral("the screen kept changing for %1 ms").arg(kCompositorFrames * kPollStepMs));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
            Readback again = pixelsOf(x, imageRequest(x, x.root(), onRoot), rect);
            if (!again.ok())
                return again;
            unchanged = again.image == shown.image ? unchanged + 1 : 0;
            shown = std::move(again);
        }
        if (frame > 0) {
            if (const auto over = windowCovering(x, id, onRoot))
                return covered(*over);
        }
        return shown;
    }

    // The pixels of one GetImage of a rect of `rect`'s size: every one of them, or why not.
    static Readback pixelsOf(const Connection& x, Pending<xcb_get_image_cookie_t> request, const QRect& rect)
    {
        Owned<xcb_generic_error_t> error;
        const auto img = x.reply(xcb_get_image_reply, request.take(), &error);
        if (!img) {
            const int code = error ? error->error_code : 0;
            return fail(QStringLiteral("the X server refused to give the pixels: %1").arg(xErrorName(code)));
        }
        Readback pixels;
        if (img->depth != 24 && img->depth != 32) {
            pixels.failure = QStringLiteral("pixels of depth %1 are not supported").arg(img->depth);
        } else if (xcb_get_setup(x.raw())->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
            pixels.failure = QStringLiteral("the X server's byte order is not supported");
        } else if (xcb_get_image_data_length(img.get()) < rect.width() * rect.height() * 4) {
            pixels.failure = QStringLiteral("the X server sent fewer pixels than asked for");
        } else {
            // 32 bits a pixel, blue in the lowest byte: RGB32 once the unused byte is set.
            pixels.image = QImage(rect.size(), QImage::Format_RGB32);
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img.get()));
            for (int y = 0; y < rect.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(pixels.image.scanLine(y));
                const uint32_t* src = data + static_cast<std::ptrdiff_t>(y) * rect.width();
                for (int i = 0; i < rect.width(); ++i)
                    line[i] = 0xFF000000u | (src[i] & 0x00FFFFFFu);
            }
        }
        return pixels;
    }

    // How long the reader waits between two looks at the screen or the window.
    static constexpr int kPollStepMs = 5;
    // A window manager maps a window within two seconds.
    static constexpr int kViewableTries = 400;
    // A compositor on a busy machine may take a while to show a frame, but not a second.
    static constexpr int kCompositorFrames = 200;
    // A fifth of a second without a change: the compositor has shown what it is going to show.
    // Shorter would take a compositor that is merely late, on a loaded machine, for a settled
    // screen, and count its stale pixels as faults.
    static constexpr int kSettledFrames = 40;

    // What this reader knows of the server it reads, found once per connection.
    const Connection* m_connection = nullptr;
    bool m_probed = false;
    bool m_windowOnly = false;
    // Where the window read last was on the root window at that readback.
    struct Place {
        xcb_window_t window;
        QPoint at;
    };
    std::optional<Place> m_lastPlace;
};

} // namespace

std::unique_ptr<DisplayReader> makeReader()
{
    return std::make_unique<X11Reader>();
}

} // namespace tk::platform::x11
