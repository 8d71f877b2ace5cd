// Picture box: its life with the form, its properties, and the sizes and image that follow them.
#include "toolkit/forms/PictureBox.h"

#include "toolkit/forms/PictureSurface.h"
#include "toolkit/platform/CpuState.h"
#include "toolkit/platform/Platform.h"

#include <QPainter>

#include <algorithm>

namespace tk {

PictureBox::PictureBox(Form& form, const char* name)
    : Control(form, name)
{
}

PictureBox::~PictureBox()
{
    cutColumns();
    for (Column* c = m_columns; c; c = c->m_next)
        c->m_box = nullptr;
    delist();
}

PictureSurface* PictureBox::surface() const
{
    return static_cast<PictureSurface*>(widget());
}

double PictureBox::ratio() const
{
    return devicePixelRatioOf(widget());
}

void PictureBox::create(const Rect& rect, Frame* frame)
{
    auto* s = new PictureSurface(this, containerOf(Parent(), frame));
    // A picture box takes the focus in its tab order, by click or by Tab; it draws no focus mark.
    s->setFocusPolicy(Qt::StrongFocus);
    setInsideFrame(frame != nullptr);
    attach(s, rect);
    // The layout's place and size, in logical pixels, as device pixels: the interior is what lies
    // wholly inside the widget on screen.
    const double r = ratio();
    m_layoutSize = s->size();
    m_sizing = Sizing::Layout;
    m_pos = devicePoint(s->pos(), r);
    m_interior = interiorFor(r);
    m_onChild = m_nativeWanted && frame == nullptr && platform::hasNativeChildren();
    if (m_onChild)
        s->hide(); // the native child shows the picture; Qt paints nothing there
    m_inSeries = false;
    clearDirty();
    m_snapshotValid = false;
    resetImage();
    enlist();
}

void PictureBox::detach()
{
    cutColumns();
    endSeries({});
    if (auto* s = surface())
        s->detach();
    m_child.reset();
    clearDirty();
    m_snapshotValid = false;
    delist();
    Control::detach();
}

void PictureBox::rescale()
{
    auto* s = surface();
    if (!s)
        return;
    endSeries({}); // Qt repaints the whole window on its new screen
    const double r = ratio();
    // The device place follows the logical one Qt kept, unless that still is where the device
    // place lies (the ratio did not change): there the exact device place stays.
    const QPoint logical = s->pos();
    if (logical != logicalRect(QRect(m_pos, QSize(1, 1)), r).topLeft() && logical != logicalPoint(m_pos, r))
        m_pos = devicePoint(logical, r);
    const QSize interior = interiorFor(r);
    if (interior == m_interior && shownPictureSize(r) == m_shownPicture) {
        place();
        showFace();
        return;
    }
    // The drawings stay where they were, pixel for pixel, unless the picture under them is shown
    // at another size.
    const bool keepDrawings = shownPictureSize(r) == m_shownPicture;
    const QImage drawn = m_image;
    m_interior = interior;
    place();
    resetImage();
    if (keepDrawings && !drawn.isNull()) {
        QPainter p(&m_image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, drawn);
        p.end();
        showFace();
    }
    m_snapshotValid = false;
}

void PictureBox::setAutoRedraw(bool on)
{
    m_autoRedraw = on;
    m_snapshotValid = false;
}

QSize PictureBox::interiorFor(double ratio) const
{
    switch (m_sizing) {
    case Sizing::Layout:
        return boxInterior(m_layoutSize, borderPixels(ratio), ratio);
    case Sizing::Picture:
        return shownPictureSize(ratio);
    case Sizing::Device:
        break;
    }
    return m_interior;
}

void PictureBox::setScaleMode(int mode)
{
    const auto kind = static_cast<ScaleModeKind>(mode);
    if (kind == m_scaleMode)
        return;
    m_scaleMode = kind;
    // In twips a picture grows with the scale, in pixels it is shown 1:1.
    if (!m_picture.isNull() && isAttached() && shownPictureSize(ratio()) != m_shownPicture) {
        if (m_sizing == Sizing::Picture)
            resizeInterior(interiorFor(ratio()).width(), interiorFor(ratio()).height());
        else
            resetImage();
    }
}

void PictureBox::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on && !m_picture.isNull()) {
        m_sizing = Sizing::Picture;
        const QSize interior = interiorFor(ratio());
        resizeInterior(interior.width(), interior.height());
    }
}

void PictureBox::setBorderStyle(int style)
{
    const QSize outer = outerSize();
    m_borderStyle = style;
    if (m_sizing != Sizing::Layout)
        m_sizing = Sizing::Device;
    const int b = borderPixels();
    const QSize interior = m_sizing == Sizing::Layout ? interiorFor(ratio())
                                                      : QSize(std::max(0, outer.width() - 2 * b), std::max(0, outer.height() - 2 * b));
    resizeInterior(interior.width(), interior.height());
}

void PictureBox::setBackColor(OleColor color)
{
    m_backColor = color;
    resetImage();
}

void PictureBox::Cls()
{
    resetImage();
}

void PictureBox::setPicture(const QImage& picture)
{
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    if (m_autoSize) {
        m_sizing = Sizing::Picture;
        const QSize interior = interiorFor(ratio());
        resizeInterior(interior.width(), interior.height()); // draws the picture at its new size
    } else {
        resetImage();
    }
}

void PictureBox::resizeInterior(int width, int height)
{
    m_interior = QSize(width, height);
    place();
    resetImage();
}

void PictureBox::placeWidget()
{
    // Qt's widget covers at least the device pixels of the box; on a fractional scale it may be
    // a part of a pixel larger, which the back colour fills.
    if (auto* s = surface())
        s->setGeometry(logicalRect(outerRect(), ratio()));
}

void PictureBox::resetImage()
{
    // The persistent image starts as the back colour with the picture over it.
    cutColumns();
    if (m_image.size() != m_interior)
        m_image = QImage(m_interior, QImage::Format_RGB32);
    m_image.fill(toQColor(m_backColor));
    m_shownPicture = QSize();
    if (!m_picture.isNull()) {
        const double r = ratio();
        m_shownPicture = shownPictureSize(r);
        QPainter p(&m_image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (m_shownPicture == m_picture.size()) {
            p.drawImage(0, 0, m_picture);
        } else {
            // A whole scale repeats each pixel; any other blends neighbours, as Qt's own pictures do.
            const bool whole = std::floor(r) == r;
            p.drawImage(0, 0, m_picture.scaled(m_shownPicture, Qt::IgnoreAspectRatio,
                                               whole ? Qt::FastTransformation : Qt::SmoothTransformation));
        }
    }
    m_bits = reinterpret_cast<QRgb*>(m_image.bits());
    m_stride = m_image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    clearDirty();
    showFace();
    platform::clearUpperVectorState();
}

double PictureBox::Left() const
{
    return fromDevice(devicePos().x());
}

double PictureBox::Top() const
{
    return fromDevice(devicePos().y());
}

} // namespace tk
