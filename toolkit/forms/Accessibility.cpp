// The accessible interface of a form's window.
#include "toolkit/forms/Accessibility.h"

#include "toolkit/forms/Form.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tk::detail {

namespace {

// A plain widget is a "client" area to Qt, which screen readers hear as a nameless filler; a
// form's window is a top-level window of the program.
QAccessibleInterface* formWindowInterface(const QString& className, QObject* object)
{
    if (className != QLatin1String("QWidget"))
        return nullptr;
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
