// What every backend shares: the platform plugin in use, windows by handle, and repainting after
// a series of moves.
#include "toolkit/platform/Platform.h"

#include "toolkit/core/Units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace tk::platform {

bool isX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool hasStackingOrder()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QWindow* windowFor(WId hwnd)
{
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->handle() && w->winId() == hwnd)
            return w;
    }
    return nullptr;
}

QRect scaledScreenGeometry(QScreen* screen)
{
    if (!screen)
        return {};
    const QRect logical = screen->geometry();
    return QRect(logical.topLeft(), deviceSize(logical.size(), screen->devicePixelRatio()));
}

void repaintWidgetsIn(QWidget* topLevel, const QRect& touched)
{
    if (!topLevel || touched.isEmpty())
        return;
    // The server painted the uncovered places in the window's own colour, which is all Qt would
    // paint there but for the widgets on it.
    const QRect logical = logicalRect(touched, topLevel->devicePixelRatioF());
    for (QWidget* child : topLevel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && child->geometry().intersects(logical))
            topLevel->update(child->geometry() & logical);
    }
}

} // namespace tk::platform
