// What Point reads: the persistent image, or one readback of the screen kept as a snapshot.
#include "toolkit/forms/PictureBox.h"

#include "toolkit/core/Error.h"
#include "toolkit/platform/CpuState.h"
#include "toolkit/platform/Display.h"

namespace tk {

const QImage& PictureBox::pointSource(Fresh fresh)
{
    if (m_autoRedraw)
        return m_image;
    QWidget* s = widget();
    if (!s)
        throw Error(ErrorNumber::UnreadableScreen, QStringLiteral("the screen could not be read (the picture is not on a window)"));
    // One readback of the whole interior serves every cell until something may change the screen,
    // or the interior goes elsewhere or takes another size (place() and Move).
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

QString PictureBox::beginScreenRun()
{
    return displayReader().beginRun();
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
    if (m_onChild)
        child();
    // The box's place in the top-level window, in device pixels.
    const QPoint origin = m_onChild ? m_pos : devicePoint(s->mapTo(s->window(), QPoint(0, 0)), ratio());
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

} // namespace tk
