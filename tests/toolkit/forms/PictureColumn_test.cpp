// A picture box's columns: PictureBox::Column and tk::ColumnPlotter draw exactly what PSet draws,
// repaint what they drew, and draw nothing once the box's image has changed under them.
#include "support/TestSupport.h"

#include "toolkit/core/Error.h"
#include "toolkit/forms/PictureBox.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

using testsupport::FormTest;

class TwoCanvases : public tk::Form {
public:
    tk::PictureBox pctPoints{*this, "pctPoints"};
    tk::PictureBox pctColumns{*this, "pctColumns"};

protected:
    void Build() override
    {
        setClientSize(6000, 3000);
        pctPoints.create({0, 0, 1020, 825});    // 68 x 55, so 64 x 51 inside the border at 100 %
        pctColumns.create({1500, 0, 1020, 825});
        for (tk::PictureBox* box : {&pctPoints, &pctColumns}) {
            box->setBackColor(tk::RGB(10, 20, 30));
            box->setAutoRedraw(true);
        }
    }
};

// Columns and rows in a box's units: inside, on the edges, between pixels, outside, and values
// that fail every comparison.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kColumns[] = {0, 0.5, 1, 7.25, 31, 62.999, 63, 64, -0.5, -1, 1e9, -1e9, kNaN};
const double kRows[] = {0, 0.25, 3, 17.5, 49, 50, 50.999, 51, 52, -0.001, -3, 1e12, kNaN};

std::int32_t colourAt(int i, int j)
{
    const std::int32_t colours[] = {0x00123456, -1, -50, static_cast<std::int32_t>(0x80000008u), 0x7FFFFFFF, 0};
    return colours[(i * 5 + j) % 6];
}

TEST_F(FormTest, AColumnDrawsWhatPSetDrawsInEitherScale)
{
    TwoCanvases& f = tk::form<TwoCanvases>();
    f.Show();
    for (const int mode : {3, 1}) {
        SCOPED_TRACE(mode);
        f.pctPoints.setScaleMode(mode);
        f.pctColumns.setScaleMode(mode);
        f.pctPoints.Cls();
        f.pctColumns.Cls();
        // Twips: the same places, 15 to a logical pixel at the screen's ratio.
        const double unit = mode == 1 ? 15.0 / f.pctPoints.widget()->devicePixelRatioF() : 1.0;
        int i = 0;
        for (const double x : kColumns) {
            tk::PictureBox::Column column(f.pctColumns, x * unit);
            int j = 0;
            for (const double y : kRows) {
                f.pctPoints.PSet(x * unit, y * unit, colourAt(i, j));
                column.PSet(y * unit, colourAt(i, j));
                ++j;
            }
            ++i;
        }
        EXPECT_EQ(f.pctColumns.image(), f.pctPoints.image());
        EXPECT_NE(f.pctColumns.image().pixel(7, 3), tk::toQColor(tk::RGB(10, 20, 30)).rgb()); // something was drawn
    }

    // Through a plotter, as the generator's loops plot: each run of one x in one column.
    f.pctPoints.setScaleMode(3);
    f.pctColumns.setScaleMode(3);
    f.pctPoints.Cls();
    f.pctColumns.Cls();
    tk::ColumnPlotter plotter(f.pctColumns);
    EXPECT_EQ(plotter.ScaleWidth(), f.pctColumns.ScaleWidth());
    EXPECT_EQ(plotter.ScaleHeight(), f.pctColumns.ScaleHeight());
    for (double x = -1; x <= 65; x += 1) {
        for (double y = -1; y <= 52; y += 1) {
            const auto colour = static_cast<std::int32_t>(x * 977 + y * 131);
            f.pctPoints.PSet(x, y, colour);
            plotter.PSet(x, y, colour);
        }
        plotter.endColumn();
    }
    EXPECT_EQ(f.pctColumns.image(), f.pctPoints.image());

    // The same through the plotter's column as a value, in either scale, as the generator's point
    // loops take it; its sizes are the box's.
    for (const int mode : {3, 1}) {
        SCOPED_TRACE(mode);
        f.pctPoints.setScaleMode(mode);
        f.pctColumns.setScaleMode(mode);
        f.pctPoints.Cls();
        f.pctColumns.Cls();
        const double unit = mode == 1 ? 15.0 / f.pctPoints.widget()->devicePixelRatioF() : 1.0;
        tk::ColumnPlotter values(f.pctColumns);
        int i = 0;
        for (const double x : kColumns) {
            tk::ColumnPlotter::Points points = values.pointsAt(x * unit);
            EXPECT_EQ(points.ScaleWidth(), f.pctColumns.ScaleWidth());
            EXPECT_EQ(points.ScaleHeight(), f.pctColumns.ScaleHeight());
            int j = 0;
            for (const double y : kRows) {
                f.pctPoints.PSet(x * unit, y * unit, colourAt(i, j));
                points.PSet(y * unit, colourAt(i, j));
                ++j;
            }
            values.endPoints(points);
            values.endColumn();
            ++i;
        }
        EXPECT_EQ(f.pctColumns.image(), f.pctPoints.image());
    }
}

TEST_F(FormTest, WhatAColumnDrewIsShownOnceEventsArePumped)
{
    TwoCanvases& f = tk::form<TwoCanvases>();
    f.Show();
    f.pctColumns.setScaleMode(3);
    f.pctColumns.setAutoRedraw(false); // Point reads the screen
    // Whether the screen shows `colour` at each of `points`; the box hands its repaints to the
    // toolkit's pump, and a window not yet painted cannot be read.
    const auto shows = [&](std::initializer_list<QPoint> points, std::int32_t colour) {
        tk::DoEvents();
        try {
            for (const QPoint p : points) {
                if (f.pctColumns.Point(p.x(), p.y()) != colour)
                    return false;
            }
            return true;
        } catch (const tk::Error&) {
            return false;
        }
    };
    const std::int32_t back = tk::RGB(10, 20, 30);
    const std::int32_t red = tk::RGB(250, 1, 2);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return shows({{40, 20}, {40, 30}}, back); }));
    {
        tk::PictureBox::Column column(f.pctColumns, 40);
        for (int y = 20; y <= 30; ++y)
            column.PSet(y, red);
    }
    EXPECT_TRUE(testsupport::pumpUntil([&] { return shows({{40, 20}, {40, 25}, {40, 30}}, red); }));
    EXPECT_TRUE(shows({{41, 25}, {40, 19}, {40, 31}}, back));

    // The rows a plotter's column drew as a value are repainted once it is given back.
    const std::int32_t blue = tk::RGB(3, 4, 250);
    {
        tk::ColumnPlotter plotter(f.pctColumns);
        tk::ColumnPlotter::Points points = plotter.pointsAt(12);
        for (int y = 5; y <= 9; ++y)
            points.PSet(y, blue);
        plotter.endPoints(points);
        plotter.endColumn();
    }
    EXPECT_TRUE(testsupport::pumpUntil([&] { return shows({{12, 5}, {12, 7}, {12, 9}}, blue); }));
    EXPECT_TRUE(shows({{12, 4}, {12, 10}, {13, 7}}, back));
}

TEST_F(FormTest, AColumnDrawsNothingOnceTheBoxsImageChanged)
{
    TwoCanvases& f = tk::form<TwoCanvases>();
    f.Show();
    f.pctColumns.setScaleMode(3);
    const std::int32_t back = tk::RGB(10, 20, 30);
    {
        tk::PictureBox::Column column(f.pctColumns, 5);
        column.PSet(5, 0x00FFFFFF);
        f.pctColumns.Cls(); // a new image: the column's pixels are gone with the old one
        column.PSet(6, 0x00FFFFFF);
        EXPECT_EQ(f.pctColumns.Point(5, 5), back);
        EXPECT_EQ(f.pctColumns.Point(5, 6), back);
        f.pctColumns.setPicture(QImage(20, 20, QImage::Format_RGB32)); // and again
        column.PSet(7, 0x00FFFFFF);
    }
    // A column open when the window goes draws nothing more either.
    tk::PictureBox::Column column(f.pctColumns, 5);
    f.Unload();
    column.PSet(8, 0x00FFFFFF);
    EXPECT_NE(f.pctColumns.image().pixel(5, 8), 0xFFFFFFFFu);
}

} // namespace
