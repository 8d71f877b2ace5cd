// Plotting into a picture box a column at a time (see the map at the top of PictureBox.h).
#pragma once

#include "toolkit/forms/PictureBox.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace tk {

// What plotting into one column takes: where its pixels are, its rows, its unit and the rows
// drawn so far. Small and copied freely, so that a loop can keep it in registers.
struct PictureBox::ColumnPixels {
    QRgb* top = nullptr;       // the column's pixel in the first row
    std::ptrdiff_t stride = 0;
    double rows = 0;           // rows of the interior; 0 where the column lies outside it
    double ratio = 1.0;
    bool twips = false;
    int dirtyY0 = std::numeric_limits<int>::max();
    int dirtyY1 = -1;

    void PSet(double y, std::int32_t color)
    {
        const double uy = twips ? twipsToDevice(y, ratio) : y;
        if (!(uy >= 0 && uy < rows))
            return;
        const int py = static_cast<int>(uy);
        top[static_cast<std::ptrdiff_t>(py) * stride] = plotRgb(color);
        dirtyY0 = std::min(dirtyY0, py);
        dirtyY1 = std::max(dirtyY1, py);
    }
};

// The points of one column of the interior, for loops that plot many points of a column in a
// row: the column's conversion and bounds and the area to repaint are worked out once for the
// column, not at every point. Its PSet(y, colour) draws exactly what PSet(x, y, colour) would.
// A column lives between two pumps of events, while nothing else changes the box; should the
// box's image change all the same (a new picture, size or screen), the column draws nothing
// more.
class PictureBox::Column {
public:
    Column(PictureBox& box, double x);
    ~Column();
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

    void PSet(double y, std::int32_t color) { m_pixels.PSet(y, color); }

private:
    friend class PictureBox;
    friend class ColumnPlotter;
    // The box's image goes: nothing more is drawn, nor marked.
    void cut();

    PictureBox* m_box;
    Column* m_next = nullptr; // the box's other open columns
    ColumnPixels m_pixels;
    int m_x = 0;
};

// A picture box as loops that plot column after column see it: ScaleWidth, ScaleHeight and
// PSet(x, y, colour) as the box's own, each run of points of one x plotted through one
// PictureBox::Column, opened at its first point. endColumn() ends the open column: call it before
// events are pumped or the box is changed in any other way.
//
// Loops that draw a whole column without anything else running in between can also take the
// column as a value of their own (pointsAt(x), then endPoints): its sizes, place and the rows drawn
// then stay in the loop's registers instead of being loaded and stored through the plotter at
// every point.
class ColumnPlotter {
public:
    explicit ColumnPlotter(PictureBox& box)
        : m_box(box)
    {
    }

    // The points of the column at x, as PSet(x, ...) would draw them, and the box's sizes, which
    // nothing changes while a column is drawn. A copy of the open column's state: give it back
    // with endPoints before anything else touches the plotter or the box.
    class Points {
    public:
        float ScaleWidth() const { return m_width; }
        float ScaleHeight() const { return m_height; }
        void PSet(double y, std::int32_t color) { m_pixels.PSet(y, color); }

    private:
        friend class ColumnPlotter;
        PictureBox::ColumnPixels m_pixels;
        float m_width = 0;
        float m_height = 0;
    };
    Points pointsAt(double x)
    {
        Points p;
        p.m_pixels = open(x).m_pixels;
        p.m_pixels.dirtyY0 = std::numeric_limits<int>::max();
        p.m_pixels.dirtyY1 = -1;
        p.m_width = m_box.ScaleWidth();
        p.m_height = m_box.ScaleHeight();
        return p;
    }
    // The rows the points drew join the open column's area to repaint.
    void endPoints(const Points& p)
    {
        if (!m_column || !m_column->m_pixels.top || p.m_pixels.dirtyY1 < 0)
            return; // no column open, one the box's new image cut, or nothing drawn
        PictureBox::ColumnPixels& c = m_column->m_pixels;
        c.dirtyY0 = std::min(c.dirtyY0, p.m_pixels.dirtyY0);
        c.dirtyY1 = std::max(c.dirtyY1, p.m_pixels.dirtyY1);
    }
    float ScaleWidth() const { return m_box.ScaleWidth(); }
    float ScaleHeight() const { return m_box.ScaleHeight(); }
    void PSet(double x, double y, std::int32_t color) { open(x).PSet(y, color); }
    void endColumn() { m_column.reset(); }

private:
    // The open column, at x: the one open already, or a new one.
    PictureBox::Column& open(double x)
    {
        if (!m_column || x != m_x) [[unlikely]] {
            m_column.reset();
            m_column.emplace(m_box, x);
            m_x = x;
        }
        return *m_column;
    }

    PictureBox& m_box;
    std::optional<PictureBox::Column> m_column;
    double m_x = 0;
};

} // namespace tk
