// Running handlers, fatal failures and the message box.
#include "toolkit/runtime/Handlers.h"

#include "toolkit/core/Codes.h"
#include "toolkit/core/Error.h"
#include "toolkit/platform/CpuState.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/Platform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace tk {

namespace {

testing::MessageBoxHook& messageBoxHook()
{
    static testing::MessageBoxHook hook;
    return hook;
}

QString& programTitle()
{
    static QString title;
    return title;
}

} // namespace

void setProgramTitle(const QString& title)
{
    programTitle() = title;
}

void fatal(const QString& description)
{
    MsgBox(description, MsgBoxStyle::Critical, programTitle().isEmpty() ? QCoreApplication::applicationName() : programTitle());
    std::fflush(nullptr);
    std::_Exit(1);
}

void invokeHandler(const std::function<void()>& handler)
{
    // The program's code, entered from Qt's event handling (the button's own repaint among it),
    // starts in the clean register state, as it resumes after every pump.
    platform::clearUpperVectorState();
    try {
        handler();
    } catch (const Error& e) {
        fatal(QStringLiteral("Run-time error '%1':\r\n\r\n%2").arg(static_cast<int>(e.Number())).arg(e.Description()));
    } catch (const std::bad_alloc&) {
        fatal(QStringLiteral("Run-time error '7':\r\n\r\nOut of memory"));
    } catch (const std::exception& e) {
        fatal(QString::fromLocal8Bit(e.what()));
    }
}

int MsgBox(const QString& prompt, int buttons, const QString& title, QWidget* owner)
{
    if (messageBoxHook())
        return messageBoxHook()(prompt, buttons, title);
    QMessageBox box;
    box.setWindowTitle(title);
    QString shown = prompt;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(shown);
    box.setStandardButtons(QMessageBox::Ok);
    // The one button takes the first focus, and Enter and Escape both press it.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if ((buttons & MsgBoxStyle::IconMask) == MsgBoxStyle::Critical) {
        box.setIcon(QMessageBox::Critical);
        // The icon is a picture without a name of its own; assistive technology reads it as this.
        if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
            icon->setAccessibleName(QStringLiteral("Error"));
    }
    if (owner) {
        // Over its owner and above it until closed.
        box.setWindowModality(Qt::ApplicationModal);
        platform::keepAboveOwner(&box, owner);
        // Placed before it is shown: a window manager then finds the place in the window's hints
        // when it maps it. Moved only after mapping, it is placed by the manager's own rule first
        // (openbox put it in the middle of another monitor) and jumps there from.
        box.adjustSize();
        const QRect frame = owner->window()->frameGeometry();
        box.move(frame.center() - QPoint(box.width() / 2, box.height() / 2));
        // The box lays its text out anew as it is shown; centred again at its final size.
        box.show();
        box.move(frame.center() - QPoint(box.frameGeometry().width() / 2, box.frameGeometry().height() / 2));
    }
    box.exec();
    platform::clearUpperVectorState();
    touchDisplay();
    return MsgBoxResult::Ok;
}

namespace testing {

void setMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook() = std::move(hook);
}

} // namespace testing

} // namespace tk
