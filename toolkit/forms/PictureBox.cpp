// Picture box: persistent image, screen readback, native moves and coalesced painting.
#include "toolkit/forms/PictureBox.h"

#include "toolkit/core/Error.h"
#include "toolkit/platform/Platform.h"
#include "toolkit/runtime/Pump.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tk {

namespace {

bool commitPendingMoves();
bool flushPendingPaints();

// Every attached picture box. The first one hands the boxes' pending moves and paints to the event
// pump, which carries them out before it handles events.
std::vector<PictureBox*>& liveBoxes()
{
    static std::vector<PictureBox*> boxes = [] {
        addPendingWork(&commitPendingMoves);
        addPendingWork(&flushPendingPaints);
        return std::vector<PictureBox*>();
    }();
    return boxes;
}

void forget(PictureBox* box)
{
    auto& boxes = liveBoxes();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
}

constexpr int kFrameMs = 16;

// The sunken edge of a box, `width` device pixels on each side of `outer`: an outer and an inner
// ring, each shaded dark at the top and left and light at the bottom and right.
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

} // namespace

// The widget of a picture box: draws the border and the persistent image, in device pixels, so
// that the picture is shown 1:1 on a scaled screen too.
class PictureSurface : public QWidget {
public:
    PictureSurface(PictureBox* box, QWidget* parent)
        : QWidget(parent)
        , m_box(box)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (parent)
            parent->window()->installEventFilter(this);
    }
    void detach() { m_box = nullptr; }
    PictureBox* box() const { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const qreal r = devicePixelRatioF();
        const QRect dirty = deviceRect(event->rect(), r);
        p.scale(1 / r, 1 / r); // device pixels from here on
        const QRect all(QPoint(0, 0), (QSizeF(size()) * r).toSize());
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
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The native window can be made once the form's own window exists.
        if (m_box && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show) && watched == window())
            m_box->child();
        return QWidget::eventFilter(watched, event);
    }

private:
    PictureBox* m_box;
};

PictureBox::PictureBox(Form& form, const char* name)
    : Control(form, name)
{
}

PictureBox::~PictureBox()
{
    forget(this);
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
    m_ratio = ratio();
    m_borderDevice = static_cast<int>(std::lround(2 * m_ratio));
    // The layout's place and size, in logical pixels, as device pixels: the interior is what lies
    // wholly inside the widget on screen.
    m_pos = devicePoint(s->pos(), m_ratio);
    const QSize outer(static_cast<int>(std::floor(s->width() * m_ratio)), static_cast<int>(std::floor(s->height() * m_ratio)));
    m_interior = QSize(std::max(0, outer.width() - 2 * borderPixels()), std::max(0, outer.height() - 2 * borderPixels()));
    m_useChild = m_native && frame == nullptr && platform::hasNativeChildren();
    if (m_useChild)
        s->hide(); // the native child shows the picture; Qt paints nothing there
    m_inSeries = false;
    clearDirty();
    m_snapshotValid = false;
    resetImage();
    liveBoxes().push_back(this);
}

platform::NativeChild* PictureBox::child()
{
    if (!m_useChild)
        return nullptr;
    QWidget* s = widget();
    QWidget* top = s ? s->window() : nullptr;
    if (!top || !top->internalWinId())
        return nullptr;
    if (m_child && m_child->parentId() == top->internalWinId())
        return m_child.get();
    endSeries({}); // on the window that went
    m_child = platform::makeNativeChild(top);
    if (!m_child)
        return nullptr;
    m_child->setGeometry(QRect(m_pos, outerSize()));
    m_child->setFace(face());
    m_child->setVisible(Visible());
    return m_child.get();
}

void PictureBox::detach()
{
    endSeries({});
    if (auto* s = surface())
        s->detach();
    m_child.reset();
    clearDirty();
    m_snapshotValid = false;
    forget(this);
    Control::detach();
}

void PictureBox::setVisible(bool visible)
{
    if (!m_useChild) {
        Control::setVisible(visible);
        return;
    }
    setVisibleFlag(visible);
    if (auto* c = child())
        c->setVisible(visible);
    touchDisplay();
}

void PictureBox::setAutoRedraw(bool on)
{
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
    const QSize outer = outerSize();
    m_borderStyle = style;
    resizeInterior(std::max(0, outer.width() - 2 * borderPixels()), std::max(0, outer.height() - 2 * borderPixels()));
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
    m_interior = QSize(width, height);
    placeWidget();
    if (auto* c = child())
        c->setGeometry(QRect(m_pos, outerSize()));
    resetImage();
}

void PictureBox::placeWidget()
{
    // Qt's widget covers at least the device pixels of the box; on a fractional scale it may be
    // a part of a pixel larger, which the back colour fills.
    if (auto* s = surface())
        s->setGeometry(logicalRect(QRect(m_pos, outerSize()), ratio()));
}

void PictureBox::resetImage()
{
    // The persistent image starts as the back colour with the picture over it.
    if (m_image.size() != m_interior)
        m_image = QImage(m_interior, QImage::Format_RGB32);
    m_image.fill(toQColor(m_backColor));
    if (!m_picture.isNull()) {
        QPainter p(&m_image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, m_picture);
    }
    m_bits = reinterpret_cast<QRgb*>(m_image.bits());
    m_stride = m_image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    clearDirty();
    showFace();
    touchDisplay();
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

void PictureBox::showFace()
{
    if (m_useChild) {
        if (m_child && widget() && m_child->parentId() == widget()->window()->internalWinId())
            m_child->setFace(face());
        else
            child();
    } else if (auto* s = surface()) {
        s->update();
    }
}

const QImage& PictureBox::pointSource(Fresh fresh)
{
    if (m_autoRedraw)
        return m_image;
    QWidget* s = widget();
    if (!s)
        throw Error(ErrorNumber::UnreadableScreen, QStringLiteral("the screen could not be read (the picture is not on a window)"));
    // One readback of the whole interior serves every cell until something may change the screen.
    if (fresh == Fresh::Yes || !m_snapshotValid || m_snapshotEpoch != displayEpoch()) {
        m_snapshotValid = false;
        QWidget* top = s->window();
        if (m_useChild)
            child();
        // The box's place in the top-level window, in device pixels.
        const QPoint origin = m_useChild ? m_pos : devicePoint(s->mapTo(top, QPoint(0, 0)), ratio());
        Readback shown = displayReader().read(top, QRect(origin + QPoint(borderPixels(), borderPixels()), m_interior));
        if (!shown.ok())
            throw Error(ErrorNumber::UnreadableScreen, QStringLiteral("the screen could not be read (%1)").arg(shown.failure));
        m_snapshot = std::move(shown.image);
        m_snapshotEpoch = displayEpoch();
        m_snapshotValid = true;
    }
    return m_snapshot;
}

QString PictureBox::checkScreenAtRest()
{
    QWidget* s = widget();
    if (!s)
        return {};
    QWidget* top = s->window();
    if (m_useChild)
        child();
    const QPoint origin = m_useChild ? m_pos : devicePoint(s->mapTo(top, QPoint(0, 0)), ratio());
    return displayReader().checkAtRest(top, QRect(origin + QPoint(borderPixels(), borderPixels()), m_interior));
}

std::int32_t PictureBox::Point(double x, double y)
{
    int px = 0;
    int py = 0;
    if (!inside(x, y, px, py))
        return -1;
    if (m_autoRedraw)
        return fromRgb(m_bits[static_cast<std::ptrdiff_t>(py) * m_stride + px]);
    return pointAt(pointSource(), px, py);
}

std::uint32_t PictureBox::nativeWindowId() const
{
    return m_child ? m_child->id() : 0;
}

double PictureBox::Left() const
{
    return fromDevice(devicePos().x());
}

double PictureBox::Top() const
{
    return fromDevice(devicePos().y());
}

void PictureBox::Move(double left, double top)
{
    // A motion loop may call this many thousands of times in a row, mostly with the place it
    // already has: that case stays off the library.
    auto nearest = [](double v) { return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5); };
    const QPoint pos(nearest(toDevice(left)), nearest(toDevice(top)));
    if (pos == m_pos)
        return;
    auto* s = surface();
    if (!s)
        return;
    touchDisplay();
    const QRect before(m_pos, outerSize());
    m_pos = pos;
    if (!m_useChild) {
        const double r = ratio();
        s->move(static_cast<int>(std::lround(pos.x() / r)), static_cast<int>(std::lround(pos.y() / r)));
        return;
    }
    // A native surface moves as a window of its own at once, without a round trip per move. The
    // window it is on hears of none of it until the series ends (commitMove): at the next pump,
    // or when the event loop next runs, whichever comes first.
    platform::NativeChild* c = child();
    if (!c)
        return;
    if (!m_inSeries) {
        QWidget* top = s->window();
        m_seriesWindow = platform::beginMoveSeries(top, top->palette().color(QPalette::Window).rgb());
        m_inSeries = true;
        m_seriesArea = before;
        QPointer<PictureSurface> guard(s);
        QTimer::singleShot(0, s, [guard] {
            if (guard && guard->box())
                guard->box()->commitMove();
        });
    }
    c->move(pos);
    m_seriesArea |= QRect(pos, outerSize());
}

void PictureBox::endSeries(const QRect& touched)
{
    if (!m_inSeries)
        return;
    m_inSeries = false;
    platform::endMoveSeries(surface() ? surface()->window() : nullptr, m_seriesWindow, touched);
    m_seriesWindow = 0;
}

bool PictureBox::commitMove()
{
    if (!m_inSeries)
        return false;
    endSeries(m_seriesArea);
    placeWidget();
    return true;
}

bool PictureBox::flushPaint(bool force)
{
    if (!isDirty())
        return false;
    auto* s = surface();
    if (!s) {
        clearDirty();
        return false;
    }
    if (!force && m_lastPaint.isValid() && m_lastPaint.elapsed() < kFrameMs) {
        if (!m_paintTimerArmed) {
            m_paintTimerArmed = true;
            QPointer<PictureSurface> guard(s);
            QTimer::singleShot(kFrameMs, s, [guard] {
                if (guard && guard->box()) {
                    guard->box()->m_paintTimerArmed = false;
                    guard->box()->flushPaint(true);
                }
            });
        }
        return false;
    }
    touchDisplay();
    if (m_useChild) {
        showFace();
    } else {
        const int b = borderPixels();
        s->update(logicalRect(QRect(b + m_dirtyX0, b + m_dirtyY0, m_dirtyX1 - m_dirtyX0 + 1, m_dirtyY1 - m_dirtyY0 + 1), ratio()));
    }
    clearDirty();
    m_lastPaint.restart();
    return true;
}

namespace {

// Neither committing a move nor scheduling a paint adds or removes boxes. Each returns whether any
// box had anything to do.
bool commitPendingMoves()
{
    bool any = false;
    for (PictureBox* box : liveBoxes())
        any |= box->commitMove();
    return any;
}

bool flushPendingPaints()
{
    bool any = false;
    for (PictureBox* box : liveBoxes())
        any |= box->flushPaint(false);
    return any;
}

} // namespace

} // namespace tk
