// A form moved between two screens of different scales, "Left100" at 100 % and "Right200" at
// 200 %, side by side (the offscreen platform's screens of two-scales.json, or two X monitors made
// by with-two-monitors.sh): on each screen
// the picture boxes' interiors, borders, ScaleWidth and moves agree with that screen's scale, and
// the window shows the interior where the box says it is.
#include "support/TestSupport.h"

#include "toolkit/forms/Controls.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/platform/Display.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace {

using testsupport::FormTest;

std::uint32_t pattern(int x, int y)
{
    return tk::RGB((x * 13) & 0xFF, (y * 7) & 0xFF, (x + y) & 0xFF);
}

class TwoBoxes : public tk::Form {
public:
    tk::PictureBox pctLayout{*this, "pctLayout"}; // sized by the layout, measuring in pixels
    tk::PictureBox pctBitmap{*this, "pctBitmap"}; // sized by a test bitmap, shown 1:1

protected:
    void Build() override
    {
        setClientSize(4500, 2250); // 300 x 150 logical pixels
        setStartUpPosition(0, 600, 600);
        pctLayout.setScaleMode(3);
        pctLayout.create({150, 150, 1620, 1185}); // 108 x 79 logical pixels, border included
        pctBitmap.setScaleMode(3);
        pctBitmap.setNativeWindow(true); // where the platform has native children
        pctBitmap.create({2250, 150, 1500, 1500});
        pctBitmap.setAutoSize(true);
        QImage picture(37, 23, QImage::Format_RGB32);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                picture.setPixel(x, y, tk::toQColor(pattern(x, y)).rgb());
        pctBitmap.setPicture(picture);
    }
};

QScreen* screenNamed(const char* name)
{
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == QLatin1String(name))
            return s;
    }
    return nullptr;
}

// The device pixels `rect` of `window` as the screen shows them: read back from the screen where
// the platform reads it (X11), else the window drawn afresh (the offscreen platform's grab cuts a
// window to its logical size).
QImage shownOnScreen(QWidget* window, const QRect& rect)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        tk::touchDisplay();
        tk::Readback shown = tk::displayReader().read(window, rect);
        EXPECT_TRUE(shown.ok()) << shown.failure.toStdString();
        return shown.image;
    }
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(rect);
}

// What each box must be on one screen, in literal device pixels.
struct OnScreen {
    const char* screen;
    int border;
    QSize layoutInterior;
    QPoint layoutMovedTo; // device pixels, after Move(150, 300) in twips
    QSize formScaleSize;  // the form's ScaleWidth and ScaleHeight in pixels
};

TEST_F(FormTest, BoxesFollowTheScaleOfTheScreenTheirWindowIsOn)
{
    QScreen* left = screenNamed("Left100");
    QScreen* right = screenNamed("Right200");
    ASSERT_TRUE(left && right) << "needs the two screens of two-scales.json";
    ASSERT_EQ(left->devicePixelRatio(), 1.0);
    ASSERT_EQ(right->devicePixelRatio(), 2.0);

    TwoBoxes& f = tk::form<TwoBoxes>();
    f.Show();
    const OnScreen table[] = {
        {"Left100", 2, {104, 75}, {10, 20}, {300, 150}},
        {"Right200", 4, {208, 150}, {20, 40}, {600, 300}},
        {"Left100", 2, {104, 75}, {10, 20}, {300, 150}},
    };
    for (const OnScreen& on : table) {
        SCOPED_TRACE(on.screen);
        QScreen* target = screenNamed(on.screen);
        f.window()->move(target->geometry().topLeft() + QPoint(40, 40));
        ASSERT_TRUE(testsupport::pumpUntil([&] { return f.window()->screen() == target; }));
        tk::DoEvents();

        // The box sized by the layout: its device pixels, less a border of the screen's scale.
        EXPECT_EQ(f.pctLayout.borderPixels(), on.border);
        EXPECT_EQ(f.pctLayout.ScaleWidth(), on.layoutInterior.width());
        EXPECT_EQ(f.pctLayout.ScaleHeight(), on.layoutInterior.height());
        EXPECT_EQ(f.pctLayout.image().size(), on.layoutInterior);
        const int w = on.layoutInterior.width();
        const int h = on.layoutInterior.height();
        f.pctLayout.setAutoRedraw(true);
        f.pctLayout.PSet(w - 1, h - 1, 0x00FFFFFF); // the last pixel of the interior draws
        EXPECT_EQ(f.pctLayout.Point(w - 1, h - 1), 0x00FFFFFF);
        EXPECT_EQ(f.pctLayout.Point(w, h - 1), -1);
        // Its widget holds the device pixels: 108 x 79 logical on either screen.
        EXPECT_EQ(f.pctLayout.widget()->size(), QSize(108, 79));

        // The box sized by its bitmap keeps the bitmap's pixels, and its border is the screen's.
        EXPECT_EQ(f.pctBitmap.ScaleWidth(), 37.0f);
        EXPECT_EQ(f.pctBitmap.ScaleHeight(), 23.0f);
        EXPECT_EQ(f.pctBitmap.borderPixels(), on.border);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            EXPECT_NE(f.pctBitmap.nativeWindowId(), 0u); // shown by a window of the X server's own
        }
        // The screen shows the bitmap where the box says its interior is, inside its border.
        const QRect outer(f.pctBitmap.devicePos(), QSize(37, 23) + 2 * QSize(on.border, on.border));
        const QImage shown = shownOnScreen(f.window(), outer);
        ASSERT_EQ(shown.size(), outer.size());
        const QPoint interior(on.border, on.border);
        int wrong = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                wrong += tk::fromRgb(shown.pixel(interior + QPoint(x, y))) != static_cast<std::int32_t>(pattern(x, y));
        EXPECT_EQ(wrong, 0);
        // Just outside the interior lies the border's dark inner ring, not the bitmap.
        EXPECT_NE(shown.pixel(interior + QPoint(-1, 5)), shown.pixel(interior + QPoint(0, 5)));

        // Moves in twips land on the screen's device pixels, and read back as given.
        f.setScaleMode(1);
        f.pctLayout.Move(150, 300);
        EXPECT_EQ(f.pctLayout.devicePos(), on.layoutMovedTo);
        EXPECT_EQ(f.pctLayout.widget()->pos(), QPoint(10, 20));
        EXPECT_EQ(f.pctLayout.Left(), 150);
        EXPECT_EQ(f.pctLayout.Top(), 300);
        // In pixels the form measures device pixels, and a move is one.
        f.setScaleMode(3);
        EXPECT_EQ(f.ScaleWidth(), on.formScaleSize.width());
        EXPECT_EQ(f.ScaleHeight(), on.formScaleSize.height());
        f.pctLayout.Move(31, 50);
        EXPECT_EQ(f.pctLayout.devicePos(), QPoint(31, 50));
        EXPECT_EQ(f.pctLayout.Left(), 31);
        EXPECT_EQ(f.pctLayout.Top(), 50);
        f.pctLayout.Move(on.layoutMovedTo.x(), on.layoutMovedTo.y()); // back where the twips put it
        f.setScaleMode(1);
    }
}

// Decorative pictures: an image control's icon and a picture in a box that measures in twips
// grow with the layout, each of their pixels a logical pixel; on the 200 % screen each is a
// 2 x 2 block of device pixels.
QImage patternImage(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, tk::toQColor(pattern(x, y)).rgb());
    return picture;
}

constexpr QRgb kIconColour = 0xFFC81E3C;

class Decorations : public tk::Form {
public:
    tk::Image Image1{*this, "Image1"};
    tk::PictureBox Picture1{*this, "Picture1"};

protected:
    void Build() override
    {
        setClientSize(3000, 1500); // 200 x 100 logical pixels
        setStartUpPosition(0, 600, 600);
        Image1.create({150, 150, 720, 720}); // 48 x 48 logical pixels: room around the icon
        QImage icon(32, 32, QImage::Format_RGB32);
        icon.fill(kIconColour);
        Image1.setPicture(QPixmap::fromImage(icon));
        Picture1.create({900, 150, 1620, 1185});
        Picture1.setAutoSize(true);
        Picture1.setPicture(patternImage(26, 19));
    }
};

TEST_F(FormTest, DecorativePicturesGrowWithTheLayout)
{
    struct AtScale {
        const char* screen;
        int ratio;
        QSize picture; // device pixels of the picture in its box
        int iconPixels;
    };
    const AtScale table[] = {{"Left100", 1, {26, 19}, 32 * 32}, {"Right200", 2, {52, 38}, 64 * 64}};
    Decorations& f = tk::form<Decorations>();
    f.Show();
    const QImage picture = patternImage(26, 19);
    for (const AtScale& at : table) {
        SCOPED_TRACE(at.screen);
        QScreen* target = screenNamed(at.screen);
        ASSERT_TRUE(target) << "needs the two screens of two-scales.json";
        f.window()->move(target->geometry().topLeft() + QPoint(40, 40));
        ASSERT_TRUE(testsupport::pumpUntil([&] { return f.window()->screen() == target; }));
        tk::DoEvents();

        // The icon (of one colour, as Qt blends the pixels of a scaled one) covers its 32 x 32
        // logical pixels of the layout and no more.
        const QImage window = f.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(window.size(), QSize(200, 100) * at.ratio);
        const QRect label(f.Image1.widget()->pos() * at.ratio, QSize(48, 48) * at.ratio);
        int iconPixels = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                iconPixels += window.pixel(x, y) == kIconColour;
        EXPECT_EQ(iconPixels, at.iconPixels);
        EXPECT_EQ(window.pixel(label.topLeft()), kIconColour);
        EXPECT_EQ(window.pixel(label.topLeft() + QPoint(32, 32) * at.ratio - QPoint(1, 1)), kIconColour);

        // The picture box sizes itself to the picture as the layout shows it.
        EXPECT_EQ(f.Picture1.image().size(), at.picture);
        EXPECT_EQ(f.Picture1.widget()->size(), QSize(30, 23)); // and its 2-pixel border, in logical pixels
        const QImage shown = f.Picture1.image();
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                wrong += shown.pixel(x, y) != picture.pixel(x / at.ratio, y / at.ratio);
        EXPECT_EQ(wrong, 0);
        // In pixels the same box shows the picture 1:1, as a test bitmap is shown.
        f.Picture1.setScaleMode(3);
        EXPECT_EQ(f.Picture1.image(), picture);
        f.Picture1.setScaleMode(1);
    }
}

} // namespace
