// Under Xvfb with a window manager: topmost windows stay above later windows, maximised borderless
// windows cover the screen, windows kept off the task bar say so.
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "toolkit/app/Program.h"
#include "toolkit/app/WinApi.h"
#include "toolkit/forms/Controls.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

using testsupport::FormTest;

class Window : public tk::Form {
public:
    bool topmost = true;
    int state = 0;

protected:
    void Build() override
    {
        setClientSize(6900, 6030);
        setWindowState(state);
        setBorderStyle(0);
        setShowInTaskbar(false);
        setBackColor(tk::RGB(0, 0, 0));
    }
    void Form_Load() override
    {
        if (topmost)
            tk::SetWindowPos(hwnd(), tk::HWND_TOPMOST, 0, 0, 0, 0, tk::SWP_NOSIZE | tk::SWP_NOMOVE);
    }
};

long position(const std::vector<std::uint32_t>& stack, std::uint32_t w)
{
    const auto it = std::find(stack.begin(), stack.end(), w);
    return it == stack.end() ? -1 : static_cast<long>(it - stack.begin());
}

// Shows the window, then lets another client map an ordinary window and raise it; returns whether
// ours ends up above the later one in the window manager's stacking order. A small marker window
// tells when the manager has carried out each raise: the raised window must come above it.
bool staysAboveALaterWindow(Window& w, testsupport::X11Client& other)
{
    w.Show();
    const auto ours = static_cast<std::uint32_t>(w.hwnd());
    // Shown, and activated: the manager raises a window it activates, so a later window is mapped
    // only once ours is active.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return position(other.stacking(), ours) >= 0 && other.activeWindow() == ours; }));
    const std::uint32_t later = other.mapWindow(QRect(100, 100, 300, 200), qRgb(255, 255, 255), false);
    const std::uint32_t marker = other.mapWindow(QRect(0, 0, 20, 20), qRgb(0, 0, 0), false);
    const auto comesAbove = [&](std::uint32_t raised, std::uint32_t below) {
        return testsupport::pumpUntil([&] {
            const auto stack = other.stacking();
            return position(stack, below) >= 0 && position(stack, raised) > position(stack, below);
        });
    };
    other.raise(marker);
    EXPECT_TRUE(comesAbove(marker, later)) << "the window manager did not raise the marker";
    other.raise(later);
    EXPECT_TRUE(comesAbove(later, marker)) << "the window manager did not raise the later window";
    const auto stack = other.stacking();
    return position(stack, ours) > position(stack, later);
}

TEST_F(FormTest, TopmostWindowStaysAboveWindowsOpenedLater)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    testsupport::X11Client other;
    ASSERT_TRUE(other.connected());
    Window& w = tk::form<Window>();
    EXPECT_TRUE(staysAboveALaterWindow(w, other));
    EXPECT_TRUE(other.netWmState(static_cast<std::uint32_t>(w.hwnd())).contains("_NET_WM_STATE_ABOVE"));
}

TEST_F(FormTest, WithoutTopmostALaterWindowGoesAbove)
{
    // The same window without the call, so that the check above cannot pass by chance.
    testsupport::X11Client other;
    Window& w = tk::form<Window>();
    w.topmost = false;
    EXPECT_FALSE(staysAboveALaterWindow(w, other));
    EXPECT_FALSE(other.netWmState(static_cast<std::uint32_t>(w.hwnd())).contains("_NET_WM_STATE_ABOVE"));
}

TEST_F(FormTest, MaximisedBorderlessTopmostWindowCoversTheScreenOffTheTaskBar)
{
    testsupport::X11Client other;
    Window& w = tk::form<Window>();
    w.state = 2;
    w.Show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto ours = static_cast<std::uint32_t>(w.hwnd());
    ASSERT_TRUE(testsupport::pumpUntil([&] { return other.netWmState(ours).contains("_NET_WM_STATE_FULLSCREEN"); }))
        << other.netWmState(ours).join(' ').toStdString();
    EXPECT_TRUE(testsupport::pumpUntil([&] { return w.window()->geometry() == screen; }));
    const QStringList state = other.netWmState(ours);
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.join(' ').toStdString();
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.join(' ').toStdString();
}

} // namespace
