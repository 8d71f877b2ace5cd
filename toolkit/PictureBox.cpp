// Picture box: persistent image, screen readback, native moves and coalesced painting.
#include "PictureBox.h"

#include "BitmapCheck.h"
#include "Error.h"
#include "Platform.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tk {

namespace {

// Boxes that currently have a surface, as plain pointers that own nothing. create() adds a box,
// and both detach() and the destructor take it out, so the loops at the end of the file never meet
// a destroyed box.
std::vector<PictureBox*>& liveBoxes()
{
    static std::vector<PictureBox*> boxes;
    return boxes;
}

// Does nothing when the box is not listed, so destroying a box after detach() is fine.
void forget(PictureBox* box)
{
    auto& boxes = liveBoxes();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
}

constexpr int kFrameMs = 16;
constexpr qint64 kMaxPicturePixels = 16LL * 1024 * 1024;     // 4096 x 4096
constexpr qint64 kMaxPictureFileBytes = 256LL * 1024 * 1024; // repaint drawings at most this often, about one display frame

} // namespace

// The widget of a picture box: draws the border and the persistent image.
class PictureSurface : public QWidget {
public:
    PictureSurface(PictureBox* box, QWidget* parent)
        : QWidget(parent)
        , m_box(box)
    {
        // Qt does not clear the background of such a widget, so paintEvent has to fill what it is
        // asked for: the border and the image together cover the surface.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Cuts the link to the box. A paint that still arrives then gives plain black, and a repaint
    // timer that still fires finds no box to flush.
    void detach() { m_box = nullptr; }
    PictureBox* box() const { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        if (!m_box) {
            p.fillRect(rect(), Qt::black);
            return;
        }
        const int b = m_box->borderPixels();
        if (b > 0) {
            // A sunken edge two pixels wide.
            const QRect r = rect();
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
            const QRect in = r.adjusted(1, 1, -1, -1);
            p.setPen(palette().color(QPalette::Shadow));
            p.drawLine(in.topLeft(), in.topRight());
            p.drawLine(in.topLeft(), in.bottomLeft());
            p.setPen(palette().color(QPalette::Midlight));
            p.drawLine(in.bottomLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomRight());
        }
        // The image starts at (b, b) in the widget, so the area to paint is clipped to it there
        // and shifted back by b to find the source pixels. With b = 2, widget pixel (2, 2) shows
        // image pixel (0, 0).
        const QRect target = event->rect() & QRect(QPoint(b, b), m_box->m_image.size());
        if (!target.isEmpty())
            p.drawImage(target.topLeft(), m_box->m_image, target.translated(-b, -b));
    }

private:
    PictureBox* m_box;
};

PictureBox::~PictureBox()
{
    forget(this);
}

PictureSurface* PictureBox::surface() const
{
    return static_cast<PictureSurface*>(widget());
}

void PictureBox::create(const Rect& rect, Frame* frame)
{
    auto* s = new PictureSurface(this, containerOf(Parent(), frame));
    s->setFocusPolicy(Qt::NoFocus);
    // The surface gets a window of its own so that Move() can shift it directly. The second
    // attribute keeps Qt from making its parents native as well.
    if (m_native) {
        s->setAttribute(Qt::WA_NativeWindow);
        s->setAttribute(Qt::WA_DontCreateNativeAncestors);
    }
    setInsideFrame(frame != nullptr);
    attach(s, rect);
    // The given rect is the outer size: a surface 100 pixels wide with a 2-pixel border leaves an
    // interior of 96. The image is made from this size, so it must be set before resetImage().
    m_interior = QSize(std::max(0, s->width() - 2 * borderPixels()), std::max(0, s->height() - 2 * borderPixels()));
    m_pendingMove = false;
    m_dirty = false;
    m_snapshotValid = false;
    resetImage();
    liveBoxes().push_back(this);
}

void PictureBox::detach()
{
    if (auto* s = surface())
        s->detach();
    // A move not yet committed is dropped here, not carried out.
    m_pendingMove = false;
    m_dirty = false;
    m_snapshotValid = false;
    forget(this);
    Control::detach();
}

void PictureBox::setAutoRedraw(bool on)
{
    // This switches Point() between the image in memory and the screen, so an earlier snapshot is
    // not reused.
    m_autoRedraw = on;
    m_snapshotValid = false;
}

void PictureBox::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on && !m_picture.isNull())
        resizeInterior(m_picture.width(), m_picture.height());
}

void PictureBox::setBorderStyle(int style)
{
    m_borderStyle = style;
    // The outer size stays and the interior gives way to the border: at 100 pixels wide, going
    // from no border to 2 pixels leaves 96. The image is reset on the way, which erases earlier
    // drawing.
    if (auto* s = surface())
        resizeInterior(std::max(0, s->width() - 2 * borderPixels()), std::max(0, s->height() - 2 * borderPixels()));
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
    if (m_autoSize)
        resizeInterior(m_picture.width(), m_picture.height());
    resetImage();
}

void PictureBox::resizeInterior(int width, int height)
{
    // The interior is set first because resetImage() sizes the new image from it.
    m_interior = QSize(width, height);
    if (auto* s = surface())
        s->resize(width + 2 * borderPixels(), height + 2 * borderPixels());
    resetImage();
}

void PictureBox::resetImage()
{
    // The persistent image starts as the back colour with the picture over it.
    if (m_image.size() != m_interior)
        m_image = QImage(m_interior, QImage::Format_RGB32);
    m_image.fill(toQColor(m_backColor));
    if (!m_picture.isNull()) {
        QPainter p(&m_image);
        p.drawImage(0, 0, m_picture);
    }
    // The raw pointer and the stride, counted in pixels and not bytes, are kept for direct pixel
    // access. They hold only while m_image keeps this buffer, so they are renewed on every reset.
    m_bits = reinterpret_cast<QRgb*>(m_image.bits());
    m_stride = m_image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    // The whole surface is updated below, so no smaller dirty area is left to flush.
    m_dirty = false;
    if (auto* s = surface())
        s->update();
    touchDisplay();
}

// Gives the colour at a point, or -1 outside the interior or where no pixel could be read. With
// AutoRedraw on it comes from the image in memory, otherwise from what the display shows.
std::int32_t PictureBox::Point(double x, double y)
{
    int px = 0;
    int py = 0;
    if (!inside(x, y, px, py))
        return -1;
    if (m_autoRedraw)
        return fromRgb(m_bits[static_cast<std::ptrdiff_t>(py) * m_stride + px]);

    auto* s = surface();
    if (!s)
        return -1;
    // One readback of the whole interior serves every cell until something may change the screen.
    if (!m_snapshotValid || m_snapshotEpoch != displayEpoch()) {
        QWidget* top = s->window();
        // During a direct move Qt still holds the old position, so the pending one is mapped
        // through the parent instead. Without this the readback would look at the place the
        // picture has left.
        const QPoint origin = (m_pendingMove ? s->parentWidget()->mapTo(top, m_pendingPos) : s->mapTo(top, QPoint(0, 0)))
            + QPoint(borderPixels(), borderPixels());
        m_snapshot = displayReader().read(top, QRect(origin, m_interior));
        // Taken after the read, so that a change counted during the read does not outdate the
        // snapshot at once.
        m_snapshotEpoch = displayEpoch();
        m_snapshotValid = true;
    }
    if (px >= m_snapshot.width() || py >= m_snapshot.height())
        return -1;
    const QRgb pixel = reinterpret_cast<const QRgb*>(m_snapshot.constScanLine(py))[px];
    return qAlpha(pixel) == 0 ? -1 : fromRgb(pixel);
}

// The place the box was last sent to, which Qt may not know yet. Move() compares against this, so
// repeating a position costs nothing.
QPoint PictureBox::currentPos() const
{
    if (m_pendingMove)
        return m_pendingPos;
    return widget() ? widget()->pos() : QPoint();
}

void PictureBox::Move(double left, double top)
{
    auto* s = surface();
    if (!s)
        return;
    const QPoint pos(toPixels(left), toPixels(top));
    if (pos == currentPos())
        return;
    touchDisplay();
    // A native surface moves as an X window at once, without a round trip per move; Qt hears of
    // the new place when events are next pumped (commitMove).
    if (m_native && s->internalWinId() && (m_pendingMove || platform::beginDirectMoves(s, m_savedWindowState))
        && platform::moveNativeChild(s, pos)) {
        m_pendingPos = pos;
        m_pendingMove = true;
        return;
    }
    s->move(pos);
}

// Ends a series of direct moves and tells Qt the final position. However many moves were made
// since the last commit, Qt sees one.
void PictureBox::commitMove()
{
    if (!m_pendingMove)
        return;
    m_pendingMove = false;
    if (auto* s = surface()) {
        platform::endDirectMoves(s, m_savedWindowState);
        s->move(m_pendingPos);
    }
}

// Turns the collected dirty area into one update. Unless forced, it waits when the last one was
// under kFrameMs ago: 5 ms after a paint it arms a single timer and returns, leaving the area
// dirty so that later drawing can join it.
void PictureBox::flushPaint(bool force)
{
    if (!m_dirty)
        return;
    auto* s = surface();
    if (!s) {
        m_dirty = false;
        return;
    }
    if (!force && m_lastPaint.isValid() && m_lastPaint.elapsed() < kFrameMs) {
        if (!m_paintTimerArmed) {
            m_paintTimerArmed = true;
            QPointer<PictureSurface> guard(s);
            QTimer::singleShot(kFrameMs, s, [guard] {
                // The surface may have been destroyed or detached from its box while the timer
                // ran.
                if (guard && guard->box()) {
                    guard->box()->m_paintTimerArmed = false;
                    guard->box()->flushPaint(true);
                }
            });
        }
        return;
    }
    const int b = borderPixels();
    // The dirty bounds are inclusive and count from the interior's corner, hence the + 1 and the
    // border offset: columns 3 to 7 make a width of 5.
    s->update(QRect(b + m_dirtyX0, b + m_dirtyY0, m_dirtyX1 - m_dirtyX0 + 1, m_dirtyY1 - m_dirtyY0 + 1));
    m_dirty = false;
    // An inside-out range stands for "nothing dirty".
    m_dirtyX0 = m_dirtyY0 = std::numeric_limits<int>::max();
    m_dirtyX1 = m_dirtyY1 = -1;
    m_lastPaint.restart();
}

// Loads a picture as opaque RGB32 or throws an Error naming the path. The checks run from cheap to
// costly: file size before reading, structure before decoding, and dimensions before memory is
// taken for the pixels.
QImage loadPicture(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    auto invalid = [&](const QString& why) {
        return Error(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture: %1 (%2)").arg(path, why));
    };
    if (file.size() > kMaxPictureFileBytes)
        throw invalid(QStringLiteral("the file is too large for a picture"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw invalid(f.errorString());
    const QByteArray bytes = f.readAll();
    // readAll() returns what it got even when reading fails, so the error state has to be asked
    // for separately.
    if (f.error() != QFileDevice::NoError)
        throw invalid(f.errorString());
    const QString problem = bitmapProblem(bytes);
    if (!problem.isEmpty())
        throw invalid(problem);

    // Decodes the very bytes that were checked, so a file changed in the meantime makes no
    // difference.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Refuse absurd sizes before decoding; a broken header must not eat the memory.
    const QSize size = reader.size();
    // The product is taken in 64 bits. 4096 x 4096 just passes, while 5000 x 4000 is refused. A
    // format that does not tell its size beforehand skips this check.
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxPicturePixels)
        throw invalid(QStringLiteral("%1 x %2 pixels is too large").arg(size.width()).arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        throw invalid(reader.errorString());
    // The surface works in opaque colours; a decoder may leave the unused byte of a pixel unset.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

// Neither committing a move nor scheduling a paint adds or removes boxes.
void commitPendingMoves()
{
    for (PictureBox* box : liveBoxes())
        box->commitMove();
}

void flushPendingPaints()
{
    // Not forced, so each box still keeps to its own frame interval.
    for (PictureBox* box : liveBoxes())
        box->flushPaint(false);
}

} // namespace tk
