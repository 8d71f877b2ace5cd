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

// What the environment names where there is no session bus (see keepToTheSessionBus).
inline constexpr char kNoSessionBus[] = "disabled:";

// The session bus as the environment names it now, or nothing. A bus is never started for the
// purpose: without an address (or the per-user socket of a systemd session) there is no desktop to
// ask, and libdbus would otherwise start a bus of its own for the X display.
inline QString sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address == QLatin1String(kNoSessionBus))
        return {};
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

// Where the session has no bus, names one that cannot be reached, before anything in the program
// asks for the bus: libdbus would otherwise start a bus of its own for the X display
// (dbus-launch --autolaunch) the first time Qt's accessibility bridge or anything else asks, and
// that bus outlives the program until the X server ends. The programs the program starts inherit
// the same answer. An address of a type libdbus does not know fails at once and quietly.
inline void keepToTheSessionBus()
{
    if (sessionBusAddress().isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus);
}

} // namespace tk::platform
