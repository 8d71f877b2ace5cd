// The screen a widget is on, its pixel ratio, global positions on it, and a window's fit on it.
#include "toolkit/core/Units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tk {

QScreen* screenOf(const QWidget* widget)
{
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

double devicePixelRatioOf(const QWidget* widget)
{
    if (widget)
        return widget->devicePixelRatioF();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

QPoint deviceGlobalPosition(const QWidget* widget, QPoint logical)
{
    QScreen* screen = screenOf(widget);
    return deviceGlobalPoint(logical, screen ? screen->geometry().topLeft() : QPoint(0, 0), devicePixelRatioOf(widget));
}

namespace {

// One axis of fitOnScreen: the window at logical `pos`, `size` logical pixels long, on the
// screen's `start` (the same in both units) and `length` device pixels.
int fitAxis(int pos, int size, int start, int length, double ratio)
{
    if (length <= 0)
        return pos;
    const auto devicePos = [&](int p) { return deviceGlobalCoordinate(p, start, ratio); };
    const int deviceLength = static_cast<int>(std::lround(size * ratio));
    const int end = start + length;
    if (devicePos(pos) + deviceLength > end) {
        // The last logical place at which the far edge stays on the screen.
        pos = start + static_cast<int>(std::floor((length - deviceLength) / ratio)) + 1;
        while (devicePos(pos) + deviceLength > end)
            --pos;
    }
    return devicePos(pos) < start ? start : pos;
}

} // namespace

QPoint fitOnScreen(const QRect& logical, const QRect& screen, double ratio)
{
    if (screen.isEmpty())
        return logical.topLeft();
    return QPoint(fitAxis(logical.x(), logical.width(), screen.x(), screen.width(), ratio),
                  fitAxis(logical.y(), logical.height(), screen.y(), screen.height(), ratio));
}

} // namespace tk
