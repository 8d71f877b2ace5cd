// Picture box: persistent image, screen readback, native moves and coalesced painting.
#include "toolkit/forms/PictureBox.h"

#include "toolkit/core/Error.h"
#include "toolkit/platform/CpuState.h"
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

bool commitPendingMoves(PumpClock::time_point now);
bool flushPendingPaints(PumpClock::time_point now);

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

constexpr std::chrono::milliseconds kFrame{16};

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
    bool event(QEvent* event) override
    {
        // Qt keeps the widget's logical geometry on a screen of another scale; the box's device
        // pixels follow.
        if (event->type() == QEvent::ScreenChangeInternal && m_box)
            m_box->rescale();
        return QWidget::event(event);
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
    cutColumns();
    for (Column* c = m_columns; c; c = c->m_next)
        c->m_box = nullptr;
    forget(this);
}

PictureBox::Column::Column(PictureBox& box, double x)
    : m_box(&box)
    , m_next(box.m_columns)
{
    box.m_columns = this;
    m_pixels.twips = !box.inPixels();
    if (m_pixels.twips)
        m_pixels.ratio = box.ratio();
    const double ux = m_pixels.twips ? twipsToDevice(x, m_pixels.ratio) : x;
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
    if (m_pixels.dirtyY1 >= 0) {
        m_box->markDirty(m_x, m_pixels.dirtyY0);
        m_box->markDirty(m_x, m_pixels.dirtyY1);
    }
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
    m_pixels.dirtyY1 = -1;
}

void PictureBox::cutColumns()
{
    for (Column* c = m_columns; c; c = c->m_next)
        c->cut();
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
        placeWidget();
        if (auto* c = child())
            c->setGeometry(QRect(m_pos, outerSize()));
        showFace();
        touchDisplay();
        return;
    }
    // The drawings stay where they were, pixel for pixel, unless the picture under them is shown
    // at another size.
    const bool keepDrawings = shownPictureSize(r) == m_shownPicture;
    const QImage drawn = m_image;
    m_interior = interior;
    placeWidget();
    if (auto* c = child())
        c->setGeometry(QRect(m_pos, outerSize()));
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

void PictureBox::detach()
{
    cutColumns();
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
        Readback shown = displayReader().read(s->window(), interiorOnWindow(s));
        if (shown.covering)
            throw Error(ErrorNumber::PictureCovered, shown.failure);
        if (!shown.ok())
            throw Error(ErrorNumber::UnreadableScreen, QStringLiteral("the screen could not be read (%1)").arg(shown.failure));
        m_snapshot = std::move(shown.image);
        m_snapshotEpoch = displayEpoch();
        m_snapshotValid = true;
        platform::clearUpperVectorState(); // the readback's conversion may be Qt's AVX code
    }
    return m_snapshot;
}

QString PictureBox::checkScreenAtRest()
{
    QWidget* s = widget();
    if (!s)
        return {};
    return displayReader().checkAtRest(s->window(), interiorOnWindow(s));
}

QRect PictureBox::interiorOnWindow(QWidget* s)
{
    if (m_useChild)
        child();
    // The box's place in the top-level window, in device pixels.
    const QPoint origin = m_useChild ? m_pos : devicePoint(s->mapTo(s->window(), QPoint(0, 0)), ratio());
    return QRect(origin + QPoint(borderPixels(), borderPixels()), m_interior);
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
        s->move(logicalPoint(pos, ratio()));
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

bool PictureBox::flushPaint(bool force, PumpClock::time_point now)
{
    if (!isDirty())
        return false;
    auto* s = surface();
    if (!s) {
        clearDirty();
        return false;
    }
    if (!force && m_lastPaint && now - *m_lastPaint < kFrame) {
        if (!m_paintTimerArmed) {
            m_paintTimerArmed = true;
            QPointer<PictureSurface> guard(s);
            QTimer::singleShot(kFrame, s, [guard] {
                if (guard && guard->box()) {
                    guard->box()->m_paintTimerArmed = false;
                    guard->box()->flushPaint(true, PumpClock::now());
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
    m_lastPaint = now;
    return true;
}

namespace {

// Neither committing a move nor scheduling a paint adds or removes boxes. Each returns whether any
// box had anything to do.
bool commitPendingMoves(PumpClock::time_point)
{
    bool any = false;
    for (PictureBox* box : liveBoxes())
        any |= box->commitMove();
    return any;
}

bool flushPendingPaints(PumpClock::time_point now)
{
    bool any = false;
    for (PictureBox* box : liveBoxes())
        any |= box->flushPaint(false, now);
    return any;
}

} // namespace

} // namespace tk
