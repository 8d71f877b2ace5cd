// Qt's own way of placing and stacking a top-level window: what the generic backend does, and what
// the X11 backend does when the application runs on another platform plugin (Qt's offscreen
// platform in tests). One copy, so that the two cannot drift apart.
#pragma once

#include "toolkit/platform/Platform.h"

#include <QWidget>
#include <QWindow>

namespace tk::platform::qtdefaults {

// setWindowPos on a window that exists: the stacking order as Qt's stay-on-top flag.
inline void placeWindow(QWindow* window, ZOrder order, std::optional<QPoint> position, std::optional<QSize> size)
{
    if (order != ZOrder::Keep)
        window->setFlag(Qt::WindowStaysOnTopHint, order == ZOrder::Topmost);
    if (position)
        window->setPosition(*position);
    if (size)
        window->resize(*size);
}

// keepAboveOwner: Qt's stay-on-top flag, whoever the owner is.
inline void keepAboveOwner(QWidget* window)
{
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
}

} // namespace tk::platform::qtdefaults
