// The X11 picture window: a child window of the server's own whose face is its background.
#include "toolkit/platform/x11/X11Child.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tk::platform::x11 {

namespace {

// A child X window whose face is its background pixmap. It selects no events: the server copies
// it when it moves and paints it from the pixmap wherever it is uncovered. Its input shape is
// empty, so that for the pointer it is not there: a picture moving under the pointer brings the
// window it lives in no crossing events, which Qt would otherwise handle at every pass.
class X11Child final : public platform::NativeChild {
public:
    X11Child(const Connection& x, xcb_window_t parent, WId parentId)
        : m_c(x.raw())
        , m_parentId(parentId)
    {
        xcb_connection_t* c = m_c;
        m_window = xcb_generate_id(c);
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_GRAVITY_NORTH_WEST, 0};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, parent, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
        if (x.hasInputShapes())
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0, 0, nullptr);
        const auto g = x.reply(xcb_get_geometry_reply, xcb_get_geometry(c, parent));
        m_depth = g ? g->depth : 24;
        xcb_flush(c);
    }
    // It owns its X window and pixmap, which its destructor destroys: one object each.
    X11Child(const X11Child&) = delete;
    X11Child& operator=(const X11Child&) = delete;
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
        flush();
    }
    void move(QPoint pos) override
    {
        const uint32_t values[] = {static_cast<uint32_t>(pos.x()), static_cast<uint32_t>(pos.y())};
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        // Sent in groups: the server works through one group while the next is made. The last
        // moves of a series go out with whatever comes next on the connection: the end of the
        // series, a readback, or Qt's own flush before its event loop waits.
        if (++m_unsent >= movesPerFlush())
            flush();
    }
    void setVisible(bool visible) override
    {
        if (visible)
            xcb_map_window(m_c, m_window);
        else
            xcb_unmap_window(m_c, m_window);
        flush();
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
        // Lines that follow one another without padding go out as they are; others are packed.
        const bool packed = static_cast<std::size_t>(bits.bytesPerLine()) == lineBytes;
        std::vector<uint8_t> data;
        for (int y = 0; y < bits.height(); y += linesPerRequest) {
            const int lines = std::min(linesPerRequest, bits.height() - y);
            const std::size_t bytes = lineBytes * static_cast<std::size_t>(lines);
            const uint8_t* from = bits.constScanLine(y);
            if (!packed) {
                data.resize(bytes);
                for (int i = 0; i < lines; ++i)
                    std::memcpy(data.data() + lineBytes * static_cast<std::size_t>(i), bits.constScanLine(y + i), lineBytes);
                from = data.data();
            }
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(bits.width()),
                          static_cast<uint16_t>(lines), 0, static_cast<int16_t>(y), 0, m_depth,
                          static_cast<uint32_t>(bytes), from);
        }
        xcb_free_gc(m_c, gc);
        const uint32_t values[] = {pixmap};
        xcb_change_window_attributes(m_c, m_window, XCB_CW_BACK_PIXMAP, values);
        xcb_clear_area(m_c, 0, m_window, 0, 0, 0, 0);
        if (m_pixmap)
            xcb_free_pixmap(m_c, m_pixmap);
        m_pixmap = pixmap;
        flush();
    }

private:
    void flush()
    {
        xcb_flush(m_c);
        m_unsent = 0;
    }

    xcb_connection_t* m_c;
    WId m_parentId;
    xcb_window_t m_window = 0;
    xcb_pixmap_t m_pixmap = 0;
    uint8_t m_depth = 24;
    int m_unsent = 0; // moves made since the last flush
};

} // namespace

std::unique_ptr<NativeChild> makeChild(const Connection& x, xcb_window_t parent, WId parentId)
{
    return std::make_unique<X11Child>(x, parent, parentId);
}

} // namespace tk::platform::x11
