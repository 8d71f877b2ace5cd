// The accessible interfaces of a form's window and of pictures Qt has no kind for.
#include "toolkit/forms/Accessibility.h"

#include "toolkit/forms/Form.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tk::detail {

namespace {

// A plain widget is a "client" area to Qt, which screen readers hear as a nameless filler; a
// form's window is a top-level window of the program, and a named picture is an image.
QAccessibleInterface* formWindowInterface(const QString& className, QObject* object)
{
    if (className != QLatin1String("QWidget"))
        return nullptr;
    if (object->property(kPictureProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    auto* window = dynamic_cast<FormWindow*>(object);
    if (!window)
        return nullptr;
    const bool dialog = (window->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog;
    return new QAccessibleWidget(window, dialog ? QAccessible::Dialog : QAccessible::Window);
}

} // namespace

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(&formWindowInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tk::detail
