// Keeping a Linux desktop awake: the idle inhibit of the freedesktop screen-saver service and of
// the desktop portal, asked over the session bus.
#include "toolkit/platform/Platform.h"
#include "toolkit/platform/posix/Session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QVariantMap>

#include <map>
#include <optional>

namespace tk::platform {

namespace {

// Long enough for a busy desktop to answer, short enough that a hung service does not hold the
// program for long.
constexpr int kCallTimeoutMs = 1000;
// A connection of its own per bus, kept open: a service lifts the inhibits of a connection that
// closes.
std::optional<QDBusConnection> connectTo(const QString& address)
{
    if (address.isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tk-idle-inhibit ") + address);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

enum class Service { ScreenSaver, Portal };

struct Inhibit {
    Service service;
    QString bus;          // the address it was asked on
    std::uint32_t cookie; // the screen saver's
    QString request;      // the portal's request object
};

std::map<std::uint64_t, Inhibit>& held()
{
    static std::map<std::uint64_t, Inhibit> inhibits;
    return inhibits;
}

QDBusMessage call(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

std::optional<Inhibit> askScreenSaver(QDBusConnection& bus, const QString& application, const QString& reason)
{
    const QDBusMessage reply = call(bus, QStringLiteral("org.freedesktop.ScreenSaver"),
                                    QStringLiteral("/org/freedesktop/ScreenSaver"),
                                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"),
                                    {application, reason});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    bool ok = false;
    const std::uint32_t cookie = reply.arguments().front().toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return Inhibit{Service::ScreenSaver, {}, cookie, {}};
}

std::optional<Inhibit> askPortal(QDBusConnection& bus, const QString& reason)
{
    // Flag 8 holds off what idleness brings, blanking, locking and suspending; flag 4 would also
    // refuse the user's own suspend, which is not ours to refuse (and which some backends refuse
    // to hold off at all).
    const QVariantMap options{{QStringLiteral("reason"), reason}};
    const QDBusMessage reply = call(bus, QStringLiteral("org.freedesktop.portal.Desktop"),
                                    QStringLiteral("/org/freedesktop/portal/desktop"),
                                    QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"),
                                    {QString(), 8u, options});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QString request = reply.arguments().front().value<QDBusObjectPath>().path();
    if (request.isEmpty())
        return std::nullopt;
    return Inhibit{Service::Portal, {}, 0, request};
}

void lift(const Inhibit& inhibit)
{
    std::optional<QDBusConnection> bus = connectTo(inhibit.bus);
    if (!bus)
        return;
    if (inhibit.service == Service::ScreenSaver)
        call(*bus, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
             QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"), {inhibit.cookie});
    else
        call(*bus, QStringLiteral("org.freedesktop.portal.Desktop"), inhibit.request,
             QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"), {});
}

} // namespace

std::uint64_t beginIdleInhibit(const QString& application, const QString& reason)
{
    const QString address = sessionBusAddress();
    std::optional<QDBusConnection> bus = connectTo(address);
    if (!bus)
        return 0;
    std::optional<Inhibit> inhibit;
    if (waylandSession()) {
        inhibit = askPortal(*bus, reason);
        if (!inhibit)
            inhibit = askScreenSaver(*bus, application, reason);
    } else {
        inhibit = askScreenSaver(*bus, application, reason);
        if (!inhibit)
            inhibit = askPortal(*bus, reason);
    }
    if (!inhibit)
        return 0;
    inhibit->bus = address;
    static std::uint64_t last = 0;
    held().emplace(++last, *inhibit);
    return last;
}

void endIdleInhibit(std::uint64_t handle)
{
    auto it = held().find(handle);
    if (it == held().end())
        return;
    const Inhibit inhibit = it->second;
    held().erase(it);
    lift(inhibit);
}

void endIdleInhibits()
{
    while (!held().empty())
        endIdleInhibit(held().begin()->first);
}

} // namespace tk::platform
