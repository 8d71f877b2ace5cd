// The reader every platform has: Qt's own screen grab.
#include "toolkit/platform/Platform.h"

#include "toolkit/core/Units.h"

#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace tk::platform {

namespace {

// Reads through the platform's own screen grab; on the offscreen platform that is the window's
// backing store, which is what it "shows".
class GrabReader final : public DisplayReader {
public:
    Readback read(QWidget* window, const QRect& rect) override
    {
        if (!window || !window->windowHandle())
            return {{}, QStringLiteral("the window is not on the screen")};
        QScreen* screen = screenOf(window);
        // The grab is asked in logical pixels and comes in device pixels.
        const QImage grabbed = screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (!QRect(QPoint(0, 0), grabbed.size()).contains(rect))
            return {{}, QStringLiteral("the picture lies outside its window")};
        return {grabbed.copy(rect), {}};
    }
};

} // namespace

std::unique_ptr<DisplayReader> makeGrabReader()
{
    return std::make_unique<GrabReader>();
}

} // namespace tk::platform
