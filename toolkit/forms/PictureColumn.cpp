// Column plotting: a column of the box's image opened, closed, and cut when the image goes.
#include "toolkit/forms/PictureColumn.h"

namespace tk {

// Joins the head of the box's list of open columns, even when x is outside, so that cutColumns can
// reach it until the destructor unlinks it.
PictureBox::Column::Column(PictureBox& box, double x)
    : m_box(&box)
    , m_next(box.m_columns)
{
    box.m_columns = this;
    m_pixels.twips = !box.inPixels();
    if (m_pixels.twips)
        m_pixels.ratio = box.ratio();
    const double ux = m_pixels.twips ? twipsToDevice(x, m_pixels.ratio) : x;
    // Written as a negated test so that a NaN x is turned away too, before the cast to int.
    if (!(ux >= 0 && ux < box.m_interior.width()) || !box.m_bits)
        return; // rows 0: every point is outside
    m_x = static_cast<int>(ux);
    m_pixels.top = box.m_bits + m_x;
    m_pixels.stride = box.m_stride;
    m_pixels.rows = box.m_interior.height();
}

PictureBox::Column::~Column()
{
    if (!m_box)
        return;
    // Still -1 if no point was drawn or the column was cut; rows 3 to 9 need only their two ends
    // marked.
    if (m_pixels.dirtyY1 >= 0) {
        m_box->markDirty(m_x, m_pixels.dirtyY0);
        m_box->markDirty(m_x, m_pixels.dirtyY1);
    }
    // Following the links themselves lets the head and a later entry be removed alike, so columns
    // may close in any order.
    for (Column** link = &m_box->m_columns; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
}

void PictureBox::Column::cut()
{
    m_pixels.top = nullptr;
    m_pixels.rows = 0;
    // Keeps the destructor from marking rows that were drawn in the old image.
    m_pixels.dirtyY1 = -1;
}

void PictureBox::cutColumns()
{
    for (Column* c = m_columns; c; c = c->m_next)
        c->cut();
}

} // namespace tk
