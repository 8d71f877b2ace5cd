// The picture box's surface: its widget, the widget's paint and the face a native window shows.
#include "toolkit/forms/PictureSurface.h"

#include "toolkit/forms/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace tk {

void drawSunkenEdge(QPainter& p, const QRect& outer, int width, const QPalette& palette)
{
    if (width <= 0)
        return;
    const int outerRing = width / 2;
    const int innerRing = width - outerRing;
    auto ring = [&](const QRect& r, int t, const QColor& topLeft, const QColor& bottomRight) {
        if (t <= 0)
            return;
        p.fillRect(QRect(r.left(), r.top(), r.width(), t), topLeft);
        p.fillRect(QRect(r.left(), r.top(), t, r.height()), topLeft);
        p.fillRect(QRect(r.left(), r.bottom() + 1 - t, r.width(), t), bottomRight);
        p.fillRect(QRect(r.right() + 1 - t, r.top(), t, r.height()), bottomRight);
    };
    ring(outer, outerRing, palette.color(QPalette::Dark), palette.color(QPalette::Light));
    ring(outer.adjusted(outerRing, outerRing, -outerRing, -outerRing), innerRing, palette.color(QPalette::Shadow),
         palette.color(QPalette::Midlight));
}

PictureSurface::PictureSurface(PictureBox* box, QWidget* parent)
    : QWidget(parent)
    , m_box(box)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (parent)
        parent->window()->installEventFilter(this);
}

void PictureSurface::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const qreal r = devicePixelRatioF();
    const QRect dirty = deviceRect(event->rect(), r);
    p.scale(1 / r, 1 / r); // device pixels from here on
    const QRect all(QPoint(0, 0), deviceSize(size(), r));
    if (!m_box) {
        p.fillRect(all, Qt::black);
        return;
    }
    const int b = m_box->borderPixels();
    const QRect outer(QPoint(0, 0), m_box->outerSize());
    // Only a fractional scale leaves the widget a part of a pixel larger than the box.
    for (const QRect& spare : QRegion(all & dirty).subtracted(outer))
        p.fillRect(spare, toQColor(m_box->m_backColor));
    if (b > 0 && !outer.adjusted(b, b, -b, -b).contains(dirty))
        drawSunkenEdge(p, outer, b, palette());
    const QRect target = dirty & QRect(QPoint(b, b), m_box->m_image.size());
    if (!target.isEmpty())
        p.drawImage(target.topLeft(), m_box->m_image, target.translated(-b, -b));
}

bool PictureSurface::event(QEvent* event)
{
    // Qt keeps the widget's logical geometry on a screen of another scale; the box's device
    // pixels follow.
    if (event->type() == QEvent::ScreenChangeInternal && m_box)
        m_box->rescale();
    return QWidget::event(event);
}

bool PictureSurface::eventFilter(QObject* watched, QEvent* event)
{
    // The native window can be made once the form's own window exists.
    if (m_box && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) && watched == window())
        m_box->child();
    return QWidget::eventFilter(watched, event);
}

QImage PictureBox::face() const
{
    const QSize outer = outerSize();
    QImage f(outer.isEmpty() ? QSize(1, 1) : outer, QImage::Format_RGB32);
    f.fill(toQColor(m_backColor));
    QPainter p(&f);
    drawSunkenEdge(p, QRect(QPoint(0, 0), outer), borderPixels(), widget() ? widget()->palette() : QPalette());
    p.drawImage(borderPixels(), borderPixels(), m_image);
    return f;
}

} // namespace tk
