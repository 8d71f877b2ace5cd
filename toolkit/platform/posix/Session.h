// What the environment says of the desktop session: whether a Wayland compositor runs it, and where
// its session bus is.
#pragma once

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace tk::platform {

// A Wayland compositor runs this session (an X server in it is then an Xwayland).
inline bool waylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

// The session bus as the environment names it now, or nothing. A bus is never started for the
// purpose: without an address (or the per-user socket of a systemd session) there is no desktop to
// ask, and libdbus would otherwise start a bus of its own for the X display.
inline QString sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

} // namespace tk::platform
