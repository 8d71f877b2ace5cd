// The picture box's native window, its series of direct moves, and the coalesced painting of what
// was drawn: what the event pump carries out for the boxes before it handles events.
//
// A native child changes the screen without a Qt event that the display epoch would count, so
// every change made to it here counts one itself (see Controls.h).
#include "toolkit/forms/PictureBox.h"

#include "toolkit/forms/PictureSurface.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/Platform.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tk {

namespace {

// What a display shows for one frame at 60 Hz: drawing is repainted at most this often.
constexpr std::chrono::milliseconds kDisplayFrame{16};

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
        any |= box->flushPaint(PictureBox::Paint::WhenDue, now);
    return any;
}

} // namespace

void PictureBox::enlist()
{
    liveBoxes().push_back(this);
}

void PictureBox::delist()
{
    auto& boxes = liveBoxes();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
}

platform::NativeChild* PictureBox::child()
{
    if (!m_onChild)
        return nullptr;
    QWidget* s = widget();
    QWidget* window = s ? s->window() : nullptr;
    if (!window || !window->internalWinId())
        return nullptr;
    if (m_child && m_child->parentId() == window->internalWinId())
        return m_child.get();
    endSeries({}); // on the window that went
    m_child = platform::makeNativeChild(window);
    if (!m_child)
        return nullptr;
    m_child->setGeometry(outerRect());
    m_child->setFace(face());
    m_child->setVisible(Visible());
    touchDisplay();
    return m_child.get();
}

void PictureBox::place()
{
    m_snapshotValid = false; // the interior is read elsewhere, or at another size
    placeWidget();
    if (auto* c = child()) {
        c->setGeometry(outerRect());
        touchDisplay();
    }
}

void PictureBox::showFace()
{
    if (m_onChild) {
        if (m_child && widget() && m_child->parentId() == widget()->window()->internalWinId()) {
            m_child->setFace(face());
            touchDisplay();
        } else {
            child();
        }
    } else if (auto* s = surface()) {
        s->update();
    }
}

void PictureBox::setVisible(bool visible)
{
    if (!m_onChild) {
        Control::setVisible(visible);
        return;
    }
    setVisibleFlag(visible);
    if (auto* c = child()) {
        c->setVisible(visible);
        touchDisplay();
    }
}

std::uint32_t PictureBox::nativeWindowId() const
{
    return m_child ? m_child->id() : 0;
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
    const QRect before = outerRect();
    m_pos = pos;
    m_snapshotValid = false;
    if (!m_onChild) {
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
        QWidget* window = s->window();
        m_seriesWindow = platform::beginMoveSeries(window, window->palette().color(QPalette::Window).rgb());
        m_inSeries = true;
        m_seriesArea = before;
        QPointer<PictureSurface> guard(s);
        QTimer::singleShot(0, s, [guard] {
            if (guard && guard->box())
                guard->box()->commitMove();
        });
    }
    c->move(pos);
    touchDisplay();
    m_seriesArea |= outerRect();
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

bool PictureBox::flushPaint(Paint when, PumpClock::time_point now)
{
    if (!isDirty())
        return false;
    auto* s = surface();
    if (!s) {
        clearDirty();
        return false;
    }
    if (when == Paint::WhenDue && m_lastPaint && now - *m_lastPaint < kDisplayFrame) {
        if (!m_paintTimerArmed) {
            m_paintTimerArmed = true;
            QPointer<PictureSurface> guard(s);
            QTimer::singleShot(kDisplayFrame, s, [guard] {
                if (guard && guard->box()) {
                    guard->box()->m_paintTimerArmed = false;
                    guard->box()->flushPaint(Paint::Now, PumpClock::now());
                }
            });
        }
        return false;
    }
    if (m_onChild) {
        showFace();
    } else {
        const int b = borderPixels();
        s->update(logicalRect(QRect(b + m_dirtyX0, b + m_dirtyY0, m_dirtyX1 - m_dirtyX0 + 1, m_dirtyY1 - m_dirtyY0 + 1), ratio()));
    }
    clearDirty();
    m_lastPaint = now;
    return true;
}

} // namespace tk
