// Start-up, End, paths, program launch and the time of day.
#include "toolkit/app/Program.h"

#include "toolkit/core/Error.h"
#include "toolkit/forms/Form.h"
#include "toolkit/platform/Executable.h"
#include "toolkit/platform/FontSetup.h"
#include "toolkit/platform/Platform.h"
#include "toolkit/runtime/Fonts.h"
#include "toolkit/runtime/Handlers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tk {

namespace {

QString& appPathOverride()
{
    static QString path;
    return path;
}

} // namespace

int run(int& argc, char** argv, const ProgramInfo& info, const std::function<Form&()>& startup)
{
    setProgramTitle(info.title);
    const DisplayChoice choice = choosePlatform(info.needsX11);
    if (choice == DisplayChoice::None) {
        std::cerr << info.title.toStdString()
                  << ": no display is available (neither an X display nor a Wayland session)." << std::endl;
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installDefaultFont();
    // The fonts are read while the first window is built and mapped, which needs none of them;
    // its first text waits for them, and so does the application's end.
    platform::beginFontSetup();
    struct FontSetupEnd {
        ~FontSetupEnd() { platform::endFontSetup(); }
    } fontSetupEnd;
    if (choice == DisplayChoice::WaylandOnly) {
        MsgBox(QStringLiteral("%1 needs an X display to read the screen and place its windows, and this "
                              "Wayland session offers none.\r\nStart it where XWayland is available.")
                   .arg(info.title),
               MsgBoxStyle::OkOnly, QStringLiteral("Error"));
        return 1;
    }

    invokeHandler([&] { startup().Show(); });
    if (loadedFormCount() == 0)
        return 0;
    detail::programRunning() = true;
    return QApplication::exec();
}

void End()
{
    // Services lift the inhibits of a program that has gone, but not all of them at once.
    platform::endIdleInhibits();
    std::fflush(nullptr);
    std::_Exit(0);
}

KeepAwake::KeepAwake(const QString& application, const QString& reason)
    : m_handle(platform::beginIdleInhibit(application, reason))
{
}

bool KeepAwake::held() const
{
    return platform::idleInhibitHeld(m_handle);
}

KeepAwake::~KeepAwake()
{
    platform::endIdleInhibit(m_handle);
}

QString AppPath()
{
    if (!appPathOverride().isEmpty())
        return appPathOverride();
    // The folder as the file system names it, through links, every byte kept.
    QString path = QDir::toNativeSeparators(platform::executableFolder());
    while (path.size() > 1 && path.endsWith(nativeSeparator()) && !path.endsWith(QStringLiteral(":\\")))
        path.chop(1);
    return path;
}

double Shell(const QString& path, int windowStyle)
{
    Q_UNUSED(windowStyle); // a new process's window is normal and focused by default here
    std::int64_t pid = 0;
    // No shell: the path is the program itself, started with no arguments, and not waited for.
    switch (platform::startProgram(QDir::fromNativeSeparators(path), pid)) {
    case platform::StartResult::Started:
        return static_cast<double>(pid);
    case platform::StartResult::NotFound:
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    case platform::StartResult::NotExecutable:
        throw Error(ErrorNumber::InvalidCall, QStringLiteral("Not a program that can be started: %1").arg(path));
    case platform::StartResult::Failed:
        break;
    }
    throw Error(ErrorNumber::InvalidCall, QStringLiteral("Could not start %1").arg(path));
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

void setAppPath(const QString& folder)
{
    appPathOverride() = folder;
}

} // namespace testing

} // namespace tk
