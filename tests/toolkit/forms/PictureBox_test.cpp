// Picture box: persistent image, Point in both modes, PSet's colour rule, pictures and faults.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/platform/Display.h"

#include <vector>

namespace {

using testsupport::FormTest;

class Canvas : public tk::Form {
public:
    tk::PictureBox pctBox{*this, "pctBox"};

protected:
    void Build() override
    {
        setClientSize(6000, 4500);
        setBackColor(tk::RGB(0, 0, 0));
        pctBox.create({300, 300, 4335, 3495}); // 289 x 233 with its 2-pixel border
        pctBox.setScaleMode(3);
        pctBox.setBackColor(tk::RGB(10, 20, 30));
    }
};

std::uint32_t pattern(int x, int y)
{
    return tk::RGB((x * 13) & 0xFF, (y * 7) & 0xFF, (x + y) & 0xFF);
}

TEST_F(FormTest, InteriorSizeAndScaleModes)
{
    Canvas& c = tk::form<Canvas>();
    c.Show();
    EXPECT_EQ(c.pctBox.ScaleWidth(), 289.0f - 4);
    EXPECT_EQ(c.pctBox.ScaleHeight(), 233.0f - 4);
    c.pctBox.setScaleMode(1);
    EXPECT_EQ(c.pctBox.ScaleWidth(), (289.0f - 4) * 15);
    c.pctBox.PSet(15 * 10, 15 * 20, tk::RGB(1, 2, 3)); // twips
    c.pctBox.setAutoRedraw(true);
    EXPECT_EQ(c.pctBox.Point(150, 300), static_cast<std::int32_t>(tk::RGB(1, 2, 3)));
    c.pctBox.setScaleMode(3);
    EXPECT_EQ(c.pctBox.Point(10, 20), static_cast<std::int32_t>(tk::RGB(1, 2, 3)));
}

// The plot's conversion against the rule channel by channel, over values spread across the whole
// 32-bit range (every byte pattern in every position, and neighbours of the system range).
TEST(PlotColour, EveryValueOutsideTheSystemRangeIsItsLowBytesOpaqueAndSwapped)
{
    std::vector<std::uint32_t> values;
    for (std::uint32_t b = 0; b < 256; ++b)
        for (const int shift : {0, 8, 16, 24})
            values.push_back((b << shift) | (0x5Au << ((shift + 8) % 32)));
    for (std::uint32_t v = 0x7FFFFFF0u; v != 0x80000030u; ++v)
        values.push_back(v);
    for (std::uint32_t v = 1; v != 0; v = v * 2654435761u + 0x9E3779B9u) {
        values.push_back(v);
        if (values.size() > 200000)
            break;
    }
    for (const std::uint32_t v : values) {
        if (tk::isSystemColor(v))
            continue;
        const QRgb expected = qRgb(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                                   static_cast<int>((v >> 16) & 0xFF));
        ASSERT_EQ(tk::plotRgb(static_cast<std::int32_t>(v)), expected) << std::hex << v;
    }
}

TEST_F(FormTest, PSetDrawsEveryValueByItsRuleAndClipsSilently)
{
    Canvas& c = tk::form<Canvas>();
    c.Show();
    c.pctBox.setAutoRedraw(true);
    const QColor windowText = tk::toQColor(0x80000008u);
    struct Case {
        std::int32_t value;
        std::int32_t shown;
    };
    const Case cases[] = {
        {0, 0},
        {0x00FFFFFF, 0x00FFFFFF},
        {0x00123456, 0x00123456},
        {-1, 0x00FFFFFF},                                     // low 24 bits
        {-50, static_cast<std::int32_t>(0x00FFFFCE)},         // the arctangent's colours
        {static_cast<std::int32_t>(0x80000019u), 0x000019},   // just past the system range
        {0x7FFFFFFF, 0x00FFFFFF},
        {static_cast<std::int32_t>(0x80000008u), tk::fromRgb(windowText.rgb())}, // a system colour
    };
    int x = 1;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        c.pctBox.PSet(x, 5, k.value);
        EXPECT_EQ(c.pctBox.Point(x, 5), k.shown);
        ++x;
    }
    // Outside the interior nothing happens and Point gives -1.
    const QImage before = c.pctBox.image();
    for (auto [px, py] : {std::pair{-1.0, 5.0}, {285.0, 5.0}, {5.0, 229.0}, {5.0, -0.5}, {1e9, 1e9}})
        c.pctBox.PSet(px, py, 0x00FFFFFF);
    EXPECT_EQ(c.pctBox.image(), before);
    EXPECT_EQ(c.pctBox.Point(285, 5), -1);
    EXPECT_EQ(c.pctBox.Point(-1, 5), -1);
    EXPECT_EQ(c.pctBox.Point(284, 228), static_cast<std::int32_t>(tk::RGB(10, 20, 30)));
}

TEST_F(FormTest, PictureLoadsExactlyAndAFailedLoadKeepsThePreviousPicture)
{
    testsupport::TempProgramFolder folder;
    folder.writeBitmap(QStringLiteral("pattern.bmp"), 37, 23, pattern);
    folder.write(QStringLiteral("broken.bmp"), QByteArray("BM\x10\x00\x00\x00garbage", 14));

    Canvas& c = tk::form<Canvas>();
    c.Show();
    c.pctBox.setAutoSize(true);
    c.pctBox.setPicture(tk::loadPicture(folder.file(QStringLiteral("pattern.bmp"))));
    EXPECT_EQ(c.pctBox.ScaleWidth(), 37.0f);
    EXPECT_EQ(c.pctBox.ScaleHeight(), 23.0f);
    EXPECT_EQ(c.pctBox.widget()->size(), QSize(41, 27)); // picture plus border
    c.pctBox.setAutoRedraw(true);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(c.pctBox.Point(x, y), static_cast<std::int32_t>(pattern(x, y))) << x << "," << y;

    for (const char* bad : {"broken.bmp", "missing.bmp"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(c.pctBox.setPicture(tk::loadPicture(folder.file(QString::fromLatin1(bad)))), tk::Error);
        EXPECT_EQ(c.pctBox.Point(36, 22), static_cast<std::int32_t>(pattern(36, 22)));
    }

    c.pctBox.PSet(3, 3, 0x00FFFFFF);
    c.pctBox.Cls(); // drawings go, the picture stays
    EXPECT_EQ(c.pctBox.Point(3, 3), static_cast<std::int32_t>(pattern(3, 3)));
}

TEST_F(FormTest, WithoutAutoRedrawPointReadsTheDisplayWithItsFaults)
{
    testsupport::TempProgramFolder folder;
    folder.writeBitmap(QStringLiteral("pattern.bmp"), 40, 30, pattern);
    Canvas& c = tk::form<Canvas>();
    c.Show();
    c.pctBox.setAutoSize(true);
    c.pctBox.setPicture(tk::loadPicture(folder.file(QStringLiteral("pattern.bmp"))));
    tk::DoEvents();

    auto countDifferences = [&] {
        int differ = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                differ += c.pctBox.Point(x, y) != static_cast<std::int32_t>(pattern(x, y));
        return differ;
    };
    EXPECT_FALSE(c.pctBox.AutoRedraw());
    EXPECT_EQ(countDifferences(), 0);

    // A display that gets three pixels wrong.
    tk::testing::setDisplayFault([](QWidget*, const QRect&, QImage& image) {
        for (int i = 0; i < 3; ++i)
            image.setPixel(5 + i, 7, qRgb(255, 0, 255));
    });
    EXPECT_EQ(countDifferences(), 3);
    tk::testing::setDisplayFault({});

    // A drawing shows on the display once events have been pumped, not from a stale readback.
    c.pctBox.PSet(20, 20, tk::RGB(1, 1, 1));
    tk::DoEvents();
    EXPECT_TRUE(testsupport::pumpUntil([&] { return c.pctBox.Point(20, 20) == static_cast<std::int32_t>(tk::RGB(1, 1, 1)); }));
    EXPECT_EQ(countDifferences(), 1);
}

// The covers of device and logical rects, against the same covers worked out in whole numbers
// with the ratio as a fraction: every edge lands exactly on the pixel it should, so that a
// logical rect whose edges are whole device pixels comes back from its device rect unchanged.
TEST(PixelRects, CoverExactlyAtEveryScale)
{
    struct Ratio {
        int num;
        int den;
    };
    // Edges as whole numbers: the floor and the ceiling of a * num / den.
    auto floorOf = [](int a, int num, int den) {
        const long long n = static_cast<long long>(a) * num;
        return static_cast<int>(n >= 0 ? n / den : -((-n + den - 1) / den));
    };
    auto ceilOf = [&](int a, int num, int den) { return -floorOf(-a, num, den); };
    auto cover = [&](const QRect& r, int num, int den) {
        const int left = floorOf(r.x(), num, den);
        const int top = floorOf(r.y(), num, den);
        return QRect(left, top, ceilOf(r.x() + r.width(), num, den) - left, ceilOf(r.y() + r.height(), num, den) - top);
    };
    for (const Ratio q : {Ratio{5, 4}, Ratio{3, 2}, Ratio{7, 4}, Ratio{2, 1}, Ratio{6, 5}}) {
        const double ratio = static_cast<double>(q.num) / q.den;
        SCOPED_TRACE(ratio);
        int wrong = 0;
        for (int x = -30; x < 120 && wrong < 5; ++x) {
            for (int w = 1; w < 80 && wrong < 5; ++w) {
                const QRect r(x, 7 - x, w, 81 - w);
                const QRect device = tk::deviceRect(r, ratio);
                const QRect logical = tk::logicalRect(r, ratio);
                wrong += device != cover(r, q.num, q.den);
                wrong += logical != cover(r, q.den, q.num);
                EXPECT_EQ(device, cover(r, q.num, q.den)) << "logical " << x << " + " << w;
                EXPECT_EQ(logical, cover(r, q.den, q.num)) << "device " << x << " + " << w;
                if (x % q.den == 0 && w % q.den == 0 && (7 - x) % q.den == 0 && (81 - w) % q.den == 0) {
                    wrong += tk::logicalRect(device, ratio) != r;
                    EXPECT_EQ(tk::logicalRect(device, ratio), r);
                }
            }
        }
    }
}

// A box moved and then resized stays where it was moved to.
TEST_F(FormTest, AResizeKeepsThePlaceTheBoxWasMovedTo)
{
    Canvas& c = tk::form<Canvas>();
    c.Show();
    c.pctBox.Move(150, 300); // twips: 10, 20 pixels
    const QPoint moved(10, 20);
    ASSERT_EQ(c.pctBox.widget()->pos(), moved);
    c.pctBox.setBorderStyle(0);
    EXPECT_EQ(c.pctBox.widget()->pos(), moved);
    c.pctBox.setAutoSize(true);
    c.pctBox.setPicture(QImage(37, 23, QImage::Format_RGB32));
    tk::DoEvents();
    EXPECT_EQ(c.pctBox.widget()->pos(), moved);
    EXPECT_EQ(c.pctBox.widget()->size(), QSize(37, 23));
    EXPECT_EQ(c.pctBox.Left(), 150);
    EXPECT_EQ(c.pctBox.Top(), 300);
}

TEST_F(FormTest, MoveUsesTheContainersScale)
{
    Canvas& c = tk::form<Canvas>();
    c.Show();
    c.pctBox.Move(150, 300); // the form is in twips
    tk::DoEvents();
    EXPECT_EQ(c.pctBox.widget()->pos(), QPoint(10, 20));
    c.setScaleMode(3);
    c.pctBox.Move(-5, 400);
    tk::DoEvents();
    EXPECT_EQ(c.pctBox.widget()->pos(), QPoint(-5, 400));
    EXPECT_EQ(c.pctBox.Left(), -5);
    EXPECT_EQ(c.pctBox.Top(), 400);
}

} // namespace
