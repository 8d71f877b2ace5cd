// The artifact engine: bitmap list, console, test surface, recording and counting.
#include "support/TestSupport.h"

#include "vantorix3/clsQuarnvell.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/forms/TextBox.h"
#include "toolkit/platform/Display.h"

#include <QWindow>

namespace {

using testsupport::FormTest;
using vantorix3::clsQuarnvell;

// Drives the engine through a form with a console and two picture boxes, checking its bitmap list,
// its console text and its comparison of displayed pixels. The pixel tests go in a fixed order: a
// console and a surface are bound, a picture is loaded and shown, RecordPixels stores its colours
// in a grid, and TestPixels counts the cells that no longer match. The grid is single and shared,
// while a score belongs to one bitmap id. Calls made before their object is bound or before a
// recording exists throw.
class Rig : public tk::Form {
public:
    tk::TextBox txtConsole{*this, "txtConsole"};
    tk::PictureBox pctTest{*this, "pctTest"};
    tk::PictureBox pctOther{*this, "pctOther"};

protected:
    void Build() override
    {
        setClientSize(9000, 7500);
        setBackColor(tk::RGB(0, 0, 0));
        txtConsole.setMultiLine(true);
        txtConsole.create({0, 0, 3000, 1500});
        pctTest.create({1800, 1440, 4335, 3495});
        pctOther.create({6000, 6000, 1500, 1500});
    }
};

// In a 20x15 picture the largest values are 19 * 9 = 171 and 14 * 11 = 154, so no component passes
// 255 and each pixel has a colour of its own.
std::uint32_t patternA(int x, int y) { return tk::RGB(x * 9, y * 11, 200); }
// Keeps patternA's colour where x + y is a multiple of 5 and is black elsewhere. patternA always
// has blue 200 and is never black, so the two differ at exactly the black pixels.
std::uint32_t patternB(int x, int y) { return (x + y) % 5 == 0 ? tk::RGB(x * 9, y * 11, 200) : tk::RGB(0, 0, 0); }

TEST(Engine, NewEngineHasOneSpareSlotAndTheProgramFolder)
{
    struct Case {
        const char* appPath;
        const char* expected;
    };
    for (const Case& c : {Case{"/", "/"}, Case{"/opt/tools", "/opt/tools/"}, Case{"/opt/tools/", "/opt/tools/"},
                          Case{"/srv/x y#ü", "/srv/x y#ü/"}}) {
        SCOPED_TRACE(c.appPath);
        tk::testing::setAppPath(testsupport::hostPath(c.appPath));
        clsQuarnvell q;
        EXPECT_EQ(q.GetPath(), testsupport::hostPath(c.expected));
        EXPECT_EQ(q.GetBitmapCount(), -1);
        EXPECT_EQ(q.GetScore(0), 0);
        EXPECT_THROW(q.GetScore(1), tk::Error);
        EXPECT_THROW(q.GetScore(-1), tk::Error);
    }
    tk::testing::setAppPath(QString());
}

TEST(Engine, BitmapsStandAtTheirIdsWithASpareSlotAfterThem)
{
    clsQuarnvell q;
    q.AddBitmap(QStringLiteral("/p/one.bmp"));
    q.AddBitmap(QStringLiteral("/p/two.bmp"));
    q.AddBitmap(QStringLiteral("/p/one.bmp")); // nothing checks for repeats or existence
    // Three additions give ids 0 to 2, so the result is 2. Slot 3 is the spare one: it has an
    // empty path and score 0, and id 4 is the first to throw.
    EXPECT_EQ(q.GetBitmapCount(), 2);
    EXPECT_EQ(q.bitmapPath(0), "/p/one.bmp");
    EXPECT_EQ(q.bitmapPath(1), "/p/two.bmp");
    EXPECT_EQ(q.bitmapPath(2), "/p/one.bmp");
    EXPECT_EQ(q.bitmapPath(3), "");
    EXPECT_EQ(q.GetScore(3), 0);
    EXPECT_THROW(q.GetScore(4), tk::Error);
    EXPECT_THROW(q.LoadBitmap(4), tk::Error);
    EXPECT_THROW(q.TestPixels(4), tk::Error);
}

TEST_F(FormTest, ConsoleIsLockedGreetedAndAppendedLineByLine)
{
    Rig& rig = tk::form<Rig>();
    rig.Show();
    clsQuarnvell q;
    EXPECT_THROW(q.ConsoleTextAdd(QStringLiteral("x")), tk::Error); // no console bound yet
    q.SetConsoleObject(rig.txtConsole);
    EXPECT_EQ(rig.txtConsole.Text(), "Quarnvell 1.0 Engine instance created.\r\n");
    // The greeting has 38 characters and the line break adds two. The caret at 40 is therefore at
    // the very end, where the next line goes.
    EXPECT_EQ(rig.txtConsole.Text().size(), 40);
    EXPECT_EQ(rig.txtConsole.SelStart(), 40);
    EXPECT_TRUE(rig.txtConsole.Locked());

    // Empty text still adds its line break, which leaves a blank line.
    q.ConsoleTextAdd(QString());
    q.ConsoleTextAdd(QStringLiteral("Loading bitmap0"));
    EXPECT_EQ(rig.txtConsole.Text(), "Quarnvell 1.0 Engine instance created.\r\n\r\nLoading bitmap0\r\n");
    EXPECT_EQ(rig.txtConsole.SelStart(), rig.txtConsole.Text().size());
}

TEST_F(FormTest, TestObjectIsPreparedAndReplaced)
{
    Rig& rig = tk::form<Rig>();
    rig.Show();
    rig.pctTest.PSet(3, 3, 0x00FFFFFF);
    clsQuarnvell q;
    EXPECT_THROW(q.MoveTestObject(1, 1), tk::Error); // no surface bound yet
    q.SetTestObject(rig.pctTest);
    EXPECT_FALSE(rig.pctTest.AutoRedraw());
    EXPECT_EQ(rig.pctTest.ScaleMode(), 3);
    EXPECT_TRUE(rig.pctTest.AutoSize());
    // The form is switched to pixels (mode 3) as well, because a control's position is measured in
    // the scale of its container. Without this, MoveTestObject(10, 20) would not end at pixel (10,
    // 20).
    EXPECT_EQ(rig.ScaleMode(), 3);
    EXPECT_TRUE(rig.window()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    rig.pctTest.setAutoRedraw(true);
    EXPECT_NE(rig.pctTest.Point(3, 3), 0x00FFFFFF); // Cls cleared the drawing
    rig.pctTest.setAutoRedraw(false);

    q.MoveTestObject(10, 20);
    tk::DoEvents();
    EXPECT_EQ(rig.pctTest.widget()->pos(), QPoint(10, 20));

    const QPoint otherPos = rig.pctOther.widget()->pos();
    q.SetTestObject(rig.pctOther);
    q.MoveTestObject(30, 40);
    tk::DoEvents();
    EXPECT_EQ(rig.pctOther.widget()->pos(), QPoint(30, 40));
    EXPECT_EQ(rig.pctTest.widget()->pos(), QPoint(10, 20)); // the first one is left alone
    // Shows that the second box really moved and did not start out at the target.
    EXPECT_NE(otherPos, QPoint(30, 40));
}

class EngineWithPictures : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        folder.writeBitmap(QStringLiteral("a.bmp"), 20, 15, patternA);
        folder.writeBitmap(QStringLiteral("b.bmp"), 20, 15, patternB);
        folder.write(QStringLiteral("broken.bmp"), "BM nonsense");
        rig().Show();
        q.SetConsoleObject(rig().txtConsole);
        q.AddBitmap(folder.file(QStringLiteral("a.bmp")));
        q.AddBitmap(folder.file(QStringLiteral("b.bmp")));
        q.AddBitmap(folder.file(QStringLiteral("broken.bmp")));
        q.AddBitmap(folder.file(QStringLiteral("missing.bmp")));
        q.SetTestObject(rig().pctTest);
    }
    Rig& rig() { return tk::form<Rig>(); }
    void show(std::int16_t id)
    {
        q.LoadBitmap(id);
        tk::DoEvents();
        // Qt paints an updated window a few milliseconds after the update, on a timer of the
        // platform's, which one pump may come too early for; the comparisons read the screen, so
        // the new picture is painted there now.
        rig().pctTest.widget()->repaint();
    }
    testsupport::TempProgramFolder folder;
    clsQuarnvell q;
};

TEST_F(EngineWithPictures, RecordingSamplesOneToTheSizeInclusive)
{
    show(0);
    q.RecordPixels();
    EXPECT_FALSE(rig().pctTest.AutoRedraw());
    ASSERT_EQ(q.gridWidth(), 20);
    ASSERT_EQ(q.gridHeight(), 15);
    EXPECT_EQ(q.gridCell(1, 1), static_cast<std::int32_t>(patternA(1, 1)));
    EXPECT_EQ(q.gridCell(19, 14), static_cast<std::int32_t>(patternA(19, 14)));
    // Sampling runs from 1 to 20 and 1 to 15, while the picture's pixels run from 0 to 19 and 0 to
    // 14. The last column and row thus lie outside and are stored as -1.
    EXPECT_EQ(q.gridCell(20, 7), -1); // one past the last column
    EXPECT_EQ(q.gridCell(7, 15), -1); // one past the last row
    EXPECT_THROW(q.gridCell(0, 1), tk::Error);
    EXPECT_THROW(q.gridCell(21, 1), tk::Error);
}

TEST_F(EngineWithPictures, CountsExactlyTheSampledCellsThatDiffer)
{
    show(0);
    q.RecordPixels();
    q.TestPixels(0);
    EXPECT_EQ(q.GetScore(0), 0);

    struct Case {
        std::vector<QPoint> faults;
        int expected;
    };
    const Case cases[] = {
        {{{5, 5}}, 1},
        {{{1, 1}, {19, 14}, {10, 3}, {4, 9}}, 4},
        {{{0, 0}, {0, 7}, {7, 0}}, 0}, // column 0 and row 0 are never sampled
        {{{0, 0}, {2, 2}}, 1},
    };
    for (const auto& c : cases) {
        // The hook changes the image read back from the display, not the picture or the recording.
        // Flipping the lowest bit of each colour component is enough to count: at (5, 5), RGB(45,
        // 55, 200) becomes RGB(44, 54, 201).
        tk::testing::setDisplayFault([&](QWidget*, const QRect&, QImage& image) {
            for (const QPoint& p : c.faults)
                image.setPixel(p, image.pixel(p) ^ 0x00010101u);
        });
        q.TestPixels(0);
        EXPECT_EQ(q.GetScore(0), c.expected);
        q.TestPixels(0); // counts from zero every time
        EXPECT_EQ(q.GetScore(0), c.expected);
    }
    // The hook refers to the case table by reference, so it must be removed before the table goes
    // out of scope.
    tk::testing::setDisplayFault({});
    q.TestPixels(0);
    EXPECT_EQ(q.GetScore(0), 0);
}

TEST_F(EngineWithPictures, ANewRecordingReplacesThePreviousOne)
{
    show(0);
    q.RecordPixels();
    show(1);
    q.RecordPixels();
    show(0); // the screen shows A; the recording is B's
    q.TestPixels(0);
    int expected = 0;
    // The loops leave out column 20 and row 15, which are -1 in both readings and never differ. Of
    // the 19 * 14 = 266 cells left, 54 have x + y divisible by 5, so 212 are expected.
    for (int x = 1; x < 20; ++x)
        for (int y = 1; y < 15; ++y)
            expected += patternA(x, y) != patternB(x, y);
    EXPECT_EQ(q.GetScore(0), expected);
    EXPECT_EQ(q.GetScore(1), 0); // scores change only through TestPixels of their own Id
}

TEST_F(EngineWithPictures, FailuresLeaveWhatWasDoneBefore)
{
    EXPECT_THROW(q.TestPixels(0), tk::Error); // nothing recorded yet
    EXPECT_EQ(q.GetScore(0), 0);

    show(0);
    for (std::int16_t bad : {2, 3}) {
        EXPECT_THROW(q.LoadBitmap(bad), tk::Error);
        rig().pctTest.setAutoRedraw(true);
        EXPECT_EQ(rig().pctTest.Point(4, 4), static_cast<std::int32_t>(patternA(4, 4))); // previous picture stays
        rig().pctTest.setAutoRedraw(false);
    }

    // A surface that grew after the recording: the count stops partway with an index error.
    q.RecordPixels();
    folder.writeBitmap(QStringLiteral("big.bmp"), 30, 15, patternA);
    // The picture is set on the box directly, past the engine, so the recorded grid stays 20 wide
    // while the surface grows to 30.
    rig().pctTest.setPicture(tk::loadPicture(folder.file(QStringLiteral("big.bmp"))));
    tk::DoEvents();
    EXPECT_THROW(q.TestPixels(0), tk::Error);
    // Up to the failure at column 21, only column 20 differed: recorded past the picture's edge
    // (-1), now inside the wider picture, in rows 1 to 14.
    EXPECT_EQ(q.GetScore(0), 14);
}

} // namespace
