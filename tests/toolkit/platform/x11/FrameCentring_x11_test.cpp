// Under a window manager that reports its frames (_NET_FRAME_EXTENTS), a window centred on the
// screen is centred with its frame, as the user sees it: not its client area, which would leave
// the window half a title bar above the centre.
#include "support/TestSupport.h"
#include "support/X11Client.h"

#include "toolkit/forms/Form.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace {

using testsupport::FormTest;

class CentredForm : public tk::Form {
public:
    int borderStyle = 3;

protected:
    void Build() override
    {
        setCaption(QStringLiteral("Centred with its frame"));
        setBorderStyle(borderStyle);
        setStartUpPosition(2);
        setClientSize(5595, 2730);
    }
};

TEST_F(FormTest, ACentredWindowIsCentredWithItsFrame)
{
    testsupport::X11Client x;
    ASSERT_TRUE(x.connected());
    if (!x.windowManagerSupports("_NET_REQUEST_FRAME_EXTENTS"))
        GTEST_SKIP() << "no window manager that reports its frames";
    QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen->devicePixelRatio();
    const QRect device(screen->geometry().topLeft(), (QSizeF(screen->geometry().size()) * ratio).toSize());
    struct Case {
        const char* what;
        int borderStyle;
    };
    for (const Case c : {Case{"fixed dialog", 3}, Case{"fixed tool window", 4}}) {
        SCOPED_TRACE(c.what);
        tk::testing::resetForms();
        CentredForm& form = tk::form<CentredForm>();
        form.borderStyle = c.borderStyle;
        form.Show();
        const auto id = static_cast<std::uint32_t>(form.window()->winId());
        // Mapped in its frame, at its place.
        ASSERT_TRUE(testsupport::pumpUntil([&] {
            return x.viewable(id) && x.parent(id) != x.root() && x.frameExtents(id).size() == 4;
        }));
        const std::vector<std::uint32_t> e = x.frameExtents(id); // left, right, top, bottom
        ASSERT_GT(e[2], e[3]) << "a title bar at the top";
        const QRect client(x.rootPosition(id), x.geometry(id).size());
        const QRect frame = client.adjusted(-static_cast<int>(e[0]), -static_cast<int>(e[2]), static_cast<int>(e[1]),
                                            static_cast<int>(e[3]));
        // Equal gaps each side, to the pixel that halving an odd difference leaves.
        const int leftGap = frame.left() - device.left();
        const int rightGap = device.right() - frame.right();
        const int topGap = frame.top() - device.top();
        const int bottomGap = device.bottom() - frame.bottom();
        EXPECT_LE(std::abs(leftGap - rightGap), 1 + static_cast<int>(ratio)) << leftGap << " / " << rightGap;
        EXPECT_LE(std::abs(topGap - bottomGap), 1 + static_cast<int>(ratio)) << topGap << " / " << bottomGap;
        form.Unload();
    }
}

} // namespace
