// The screen a widget is on and its pixel ratio.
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

} // namespace tk
