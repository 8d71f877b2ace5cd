// Where windows open on a desktop with a 40-pixel panel at the bottom of the screen: a window
// centred on the screen is centred on all of it, a window given its own place keeps it unless a
// part of it would be off the screen, and one that must move ends on the screen's last device
// pixel, not one past it. Expected places are literal per scale, on a 1024 x 768 screen.
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "toolkit/forms/Form.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <memory>

namespace {

using testsupport::FormTest;

constexpr int kPanel = 40; // device pixels

// A panel along the bottom of `screen` (device pixels of the root window), as a desktop has one:
// with a window manager that keeps a work area, a dock window that reserves the strip (the
// window manager then publishes the smaller work area); else the work area published on the root
// window as such a window manager would.
class BottomPanel {
public:
    explicit BottomPanel(const QRect& screenRect)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const int rootHeight = screen->height_in_pixels;
        const int top = screenRect.bottom() + 1 - kPanel;
        testsupport::X11Client x;
        if (x.windowManagerRunning() && x.windowManagerSupports("_NET_WORKAREA")) {
            m_window = xcb_generate_id(m_c);
            const uint32_t values[] = {0x00404040u};
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, static_cast<int16_t>(screenRect.x()),
                              static_cast<int16_t>(top), static_cast<uint16_t>(screenRect.width()), kPanel, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
            const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
            // left, right, top, bottom (from the root's bottom edge), then where each strip starts
            // and ends along its edge
            const uint32_t strut[12] = {0, 0, 0, static_cast<uint32_t>(rootHeight - top), 0, 0, 0, 0, 0, 0,
                                        static_cast<uint32_t>(screenRect.left()), static_cast<uint32_t>(screenRect.right())};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
            xcb_map_window(m_c, m_window);
        } else {
            m_root = screen->root;
            const uint32_t area[4] = {0, 0, screen->width_in_pixels, static_cast<uint32_t>(top)};
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, area);
        }
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~BottomPanel()
    {
        if (!m_c)
            return;
        if (m_window)
            xcb_destroy_window(m_c, m_window);
        if (m_root)
            xcb_delete_property(m_c, m_root, atom("_NET_WORKAREA"));
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        xcb_disconnect(m_c);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_window_t m_root = 0;
};

// The sizes and places of the two programs' main windows.
class Centred : public tk::Form {
protected:
    void Build() override
    {
        setCaption(QStringLiteral("Centred"));
        setBorderStyle(3);
        setStartUpPosition(2);
        setClientSize(5595, 2730); // 373 x 182 logical pixels
    }
};

class Placed : public tk::Form {
protected:
    void Build() override
    {
        setCaption(QStringLiteral("Placed"));
        setBorderStyle(1);
        setStartUpPosition(0, 4890, 5085); // 326, 339
        setClientSize(7050, 6090);         // 470 x 406 logical pixels
    }
};

// Where each window's client area must be, in logical pixels, at one scale.
struct AtScale {
    double ratio;
    QPoint centred;
    QPoint placed;
};

TEST_F(FormTest, WindowsOpenWhereTheScreenNotThePanelSays)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const double r = screen->devicePixelRatio();
    // Qt rounds the screen's logical size: 1024 at 150 % is 683, which is 1024.5 device pixels.
    const QSizeF device = QSizeF(screen->geometry().size()) * r;
    if (QGuiApplication::screens().size() != 1 || std::abs(device.width() - 1024) > 1 || std::abs(device.height() - 768) > 1)
        GTEST_SKIP() << "the places are worked out for one screen of 1024 x 768";
    BottomPanel panel(QRect(screen->geometry().topLeft(), QSize(1024, 768)));
    const int workHeight = static_cast<int>(std::lround((768 - kPanel) / r));
    ASSERT_TRUE(testsupport::pumpUntil([&] { return std::abs(screen->availableGeometry().height() - workHeight) <= 1; }))
        << "the work area never lost the panel: " << screen->availableGeometry().height();

    // Centred on 1024 x 768 (the screen's logical size at the ratio, less the window, halved);
    // placed at 326, 339 unless the far edge would pass the screen's last device pixel.
    const AtScale table[] = {
        {1.0, {325, 293}, {326, 339}},
        {1.25, {223, 216}, {326, 208}},
        {1.5, {155, 165}, {212, 106}},
        {2.0, {69, 101}, {42, 0}},
    };
    const AtScale* at = std::find_if(std::begin(table), std::end(table), [r](const AtScale& a) { return a.ratio == r; });
    ASSERT_NE(at, std::end(table)) << "no places for a ratio of " << r;

    Centred& centred = tk::form<Centred>();
    centred.Show();
    Placed& placed = tk::form<Placed>();
    placed.Show();
    EXPECT_EQ(centred.window()->geometry().topLeft(), at->centred);
    EXPECT_EQ(placed.window()->geometry().topLeft(), at->placed);

    // The window system has the client area on the screen, to its last device pixel.
    testsupport::X11Client x;
    ASSERT_TRUE(x.connected());
    const auto id = static_cast<std::uint32_t>(placed.window()->winId());
    ASSERT_TRUE(testsupport::pumpUntil([&] { return x.viewable(id); }));
    const QRect native(x.rootPosition(id), x.geometry(id).size());
    EXPECT_GE(native.left(), 0);
    EXPECT_LE(native.right(), 1023);
    if (native.height() <= 768)
        EXPECT_LE(native.bottom(), 767);
    else
        EXPECT_EQ(native.top(), 0); // larger than the screen (at 200 %): its top on the screen
}

} // namespace
