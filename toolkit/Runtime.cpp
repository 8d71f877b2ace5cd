// Start-up, End, event pumping, message box, program launch and paths.
#include "Runtime.h"

#include "Error.h"
#include "Form.h"
#include "Controls.h"
#include "PictureBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tk {

namespace {

testing::MessageBoxHook& messageBoxHook()
{
    static testing::MessageBoxHook hook;
    return hook;
}

QString& appPathOverride()
{
    static QString path;
    return path;
}

QString& programTitle()
{
    static QString title;
    return title;
}

// Event pumping. Asking the event dispatcher costs about a microsecond even when it finds nothing
// (a round through glib's sources and a poll system call), which a run that pumps after every
// column of its drawing pays some hundred thousand times a second, and Qt offers no cheap way to
// learn beforehand whether anything is pending. So every pump first carries out the toolkit's own
// pending moves and paints; when there were none and the last real pump ended less than kPumpGate
// ago, it returns there, and the next pump after that handles everything. A pump that did hand a
// move or a paint to the window system always handles events too, the repaints it asked for among
// them. Handlers run at most kPumpGate later than with a real pump every time, in the same order
// and at the same pump places, which no person can notice.
using PumpClock = std::chrono::steady_clock;
PumpClock::time_point lastRealPump;
PumpClock::duration pumpGate = kPumpGate;

} // namespace

DisplayChoice choosePlatform(bool needsX11)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return DisplayChoice::Ok;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return DisplayChoice::Ok;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return needsX11 ? DisplayChoice::WaylandOnly : DisplayChoice::Ok;
    return DisplayChoice::None;
#else
    Q_UNUSED(needsX11);
    return DisplayChoice::Ok;
#endif
}

int run(int& argc, char** argv, const ProgramInfo& info, const std::function<Form&()>& startup)
{
    programTitle() = info.title;
    const DisplayChoice choice = choosePlatform(info.needsX11);
    if (choice == DisplayChoice::None) {
        std::cerr << info.title.toStdString()
                  << ": no display is available (neither an X display nor a Wayland session)." << std::endl;
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installDefaultFont();
    if (choice == DisplayChoice::WaylandOnly) {
        MsgBox(QStringLiteral("%1 needs an X display to read the screen and place its windows, and this "
                              "Wayland session offers none.\r\nStart it where XWayland is available.")
                   .arg(info.title),
               0, QStringLiteral("Error"));
        return 1;
    }

    invokeHandler([&] { startup().Show(); });
    if (loadedFormCount() == 0)
        return 0;
    detail::programRunning() = true;
    return QApplication::exec();
}

namespace {

// A platform theme may set its own application font once the event loop runs, and again whenever
// its settings change; the toolkit's font is put back each time, on the next turn of the loop, so
// that message boxes and every other window the toolkit opens keep it.
class ApplicationFontKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange && !m_restoring) {
            m_restoring = true;
            QMetaObject::invokeMethod(this, [this] {
                if (QApplication::font() != defaultFont())
                    QApplication::setFont(defaultFont());
                m_restoring = false;
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_restoring = false;
};

} // namespace

void installDefaultFont()
{
    QApplication::setFont(defaultFont());
    static QPointer<ApplicationFontKeeper> keeper;
    if (!keeper) {
        keeper = new ApplicationFontKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
}

void End()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

void DoEvents()
{
    const bool moved = commitPendingMoves();
    const bool painted = flushPendingPaints();
    touchDisplay();
    if (!moved && !painted && PumpClock::now() - lastRealPump < pumpGate)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastRealPump = PumpClock::now();
    touchDisplay();
}

void fatal(const QString& description)
{
    MsgBox(description, 16, programTitle().isEmpty() ? QCoreApplication::applicationName() : programTitle());
    std::fflush(nullptr);
    std::_Exit(1);
}

void invokeHandler(const std::function<void()>& handler)
{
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

QString AppPath()
{
    if (!appPathOverride().isEmpty())
        return appPathOverride();
    // applicationDirPath() resolves the executable through /proc/self/exe, so links lead to
    // the real program folder.
    QString path = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    while (path.size() > 1 && path.endsWith(nativeSeparator()) && !path.endsWith(QStringLiteral(":\\")))
        path.chop(1);
    return path;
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
    touchDisplay();
    return 1;
}

double Shell(const QString& path, int windowStyle)
{
    Q_UNUSED(windowStyle); // a new process's window is normal and focused by default here
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (!file.isExecutable())
        throw Error(ErrorNumber::InvalidCall, QStringLiteral("Not a program that can be started: %1").arg(path));
    qint64 pid = 0;
    // No shell: the path is the program itself, started with no arguments, and not waited for.
    if (!QProcess::startDetached(file.absoluteFilePath(), {}, file.absolutePath(), &pid))
        throw Error(ErrorNumber::InvalidCall, QStringLiteral("Could not start %1").arg(path));
    return static_cast<double>(pid);
}

QString Now()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')); // the general format shows no time zone
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(now.time(), timeFormat.trimmed());
}

QString executableName(const QString& baseName)
{
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".exe");
#else
    return baseName;
#endif
}

QChar nativeSeparator()
{
    return QDir::separator();
}

namespace testing {

void setMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook() = std::move(hook);
}

void setAppPath(const QString& folder)
{
    appPathOverride() = folder;
}

void setPumpGate(std::chrono::microseconds gate)
{
    pumpGate = gate;
}

} // namespace testing

} // namespace tk
