// Running handlers, fatal failures and the message box.
#include "toolkit/runtime/Handlers.h"

#include "toolkit/core/Error.h"
#include "toolkit/platform/CpuState.h"
#include "toolkit/platform/Display.h"

#include <QCoreApplication>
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
    MsgBox(description, 16, programTitle().isEmpty() ? QCoreApplication::applicationName() : programTitle());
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
    if ((buttons & 0x70) == 16)
        box.setIcon(QMessageBox::Critical);
    if (owner) {
        // Over its owner and above it until closed. The box stays on top instead of being the
        // owner's transient dialog: Weston's X window manager crashed on a dialog transient for a
        // tool window, and staying on top holds whatever kind of window the owner is.
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.show();
        const QRect frame = owner->window()->frameGeometry();
        box.move(frame.center() - QPoint(box.frameGeometry().width() / 2, box.frameGeometry().height() / 2));
    }
    box.exec();
    platform::clearUpperVectorState();
    touchDisplay();
    return 1;
}

namespace testing {

void setMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook() = std::move(hook);
}

} // namespace testing

} // namespace tk
