// Keeping a Linux desktop awake: the idle inhibit of the freedesktop screen-saver service and of
// the desktop portal, asked over the session bus on a thread of its own.
#include "toolkit/platform/Platform.h"
#include "toolkit/platform/posix/Session.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tk::platform {

namespace {

// A service that takes the request answers at once; one that has hung holds only the inhibit's own
// thread, for this long at most, while the program goes on.
constexpr int kCallTimeoutMs = 3000;
// How long lifting an inhibit that was held waits for its release to go out: a service that
// answered the request answers its release as quickly.
constexpr std::chrono::milliseconds kLiftWait(1000);

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

enum class Service { ScreenSaver, Portal };

// One inhibit, from the request to its release.
struct Inhibit {
    QString application;
    QString reason;
    QString bus;                          // the address it is asked on
    bool wayland = false;                 // asked for a Wayland session: the portal first
    bool lifted = false;                  // the program no longer wants it
    std::optional<Service> heldBy;        // the service that took it, once it has answered
    std::uint32_t cookie = 0;             // the screen saver's
    QString request;                      // the portal's request object
};

// A connection of its own per bus, kept open on the inhibit thread: a service lifts the inhibits
// of a connection that closes.
std::optional<QDBusConnection> connectTo(const QString& address)
{
    if (address.isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tk-idle-inhibit ") + address);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// A call that never starts a service: only one already running on the bus answers it.
QDBusMessage call(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

// Whether a service of that name runs now; the bus itself answers, and starts nothing.
bool running(QDBusConnection& bus, const QString& service)
{
    const QDBusMessage reply = call(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {service});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
        && reply.arguments().front().toBool();
}

bool askScreenSaver(QDBusConnection& bus, Inhibit& inhibit)
{
    if (!running(bus, kScreenSaver))
        return false;
    const QDBusMessage reply = call(bus, kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
                                    QStringLiteral("Inhibit"), {inhibit.application, inhibit.reason});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    bool ok = false;
    inhibit.cookie = reply.arguments().front().toUInt(&ok);
    return ok;
}

bool askPortal(QDBusConnection& bus, Inhibit& inhibit)
{
    if (!running(bus, kPortal))
        return false;
    // Flag 8 holds off what idleness brings, blanking, locking and suspending; flag 4 would also
    // refuse the user's own suspend, which is not ours to refuse (and which some backends refuse
    // to hold off at all).
    const QVariantMap options{{QStringLiteral("reason"), inhibit.reason}};
    const QDBusMessage reply = call(bus, kPortal, QStringLiteral("/org/freedesktop/portal/desktop"),
                                    QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"),
                                    {QString(), 8u, options});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    inhibit.request = reply.arguments().front().value<QDBusObjectPath>().path();
    return !inhibit.request.isEmpty();
}

std::optional<Service> ask(Inhibit& inhibit)
{
    std::optional<QDBusConnection> bus = connectTo(inhibit.bus);
    if (!bus)
        return std::nullopt;
    const Service first = inhibit.wayland ? Service::Portal : Service::ScreenSaver;
    for (const Service service : {first, first == Service::Portal ? Service::ScreenSaver : Service::Portal}) {
        if (service == Service::ScreenSaver ? askScreenSaver(*bus, inhibit) : askPortal(*bus, inhibit))
            return service;
    }
    return std::nullopt;
}

void release(const Inhibit& inhibit)
{
    std::optional<QDBusConnection> bus = connectTo(inhibit.bus);
    if (!bus || !inhibit.heldBy)
        return;
    if (*inhibit.heldBy == Service::ScreenSaver)
        call(*bus, kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
             QStringLiteral("UnInhibit"), {inhibit.cookie});
    else
        call(*bus, kPortal, inhibit.request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"), {});
}

// The inhibits and the thread that asks for them and releases them, one call after another, so
// that the user-interface thread never waits on a service. The thread starts with the first
// inhibit and is stopped when the application object goes.
class Inhibitor {
public:
    static Inhibitor& instance()
    {
        static Inhibitor inhibitor;
        return inhibitor;
    }

    std::uint64_t begin(const QString& application, const QString& reason, const QString& address)
    {
        std::unique_lock lock(m_mutex);
        const std::uint64_t handle = ++m_last;
        m_inhibits.emplace(handle, Inhibit{application, reason, address, waylandSession(), false, std::nullopt, 0, {}});
        m_work.push_back([this, handle] { askFor(handle); });
        startLocked();
        m_wake.notify_all();
        return handle;
    }

    // Lifts an inhibit: one that is held is released before this returns (or after a bounded
    // wait, by the thread later); one still being asked is released by the thread as soon as the
    // service answers.
    void end(std::uint64_t handle)
    {
        std::unique_lock lock(m_mutex);
        auto it = m_inhibits.find(handle);
        if (it == m_inhibits.end() || it->second.lifted)
            return;
        it->second.lifted = true;
        if (!it->second.heldBy)
            return; // the thread drops it when the answer comes
        const Inhibit held = it->second;
        m_inhibits.erase(it);
        // The flag outlives this call when the release is late.
        const auto done = std::make_shared<bool>(false);
        m_work.push_back([this, held, done] {
            release(held);
            const std::lock_guard relock(m_mutex);
            *done = true;
            m_finished.notify_all();
        });
        m_wake.notify_all();
        m_finished.wait_for(lock, kLiftWait, [&] { return *done; });
    }

    void endAll()
    {
        std::vector<std::uint64_t> handles;
        {
            const std::lock_guard lock(m_mutex);
            for (const auto& [handle, inhibit] : m_inhibits)
                handles.push_back(handle);
        }
        for (const std::uint64_t handle : handles)
            end(handle);
    }

    bool held(std::uint64_t handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_inhibits.find(handle);
        return it != m_inhibits.end() && it->second.heldBy && !it->second.lifted;
    }

private:
    Inhibitor() = default;
    ~Inhibitor() { stop(); }

    void startLocked()
    {
        if (m_thread.joinable())
            return;
        m_stopping = false;
        m_thread = std::thread([this] { run(); });
        // The thread's connections belong to QtDBus, which goes with the application object.
        qAddPostRoutine([] { instance().stop(); });
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_work.clear();
            m_wake.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_work.empty(); });
            if (m_stopping)
                return;
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }

    void askFor(std::uint64_t handle)
    {
        Inhibit inhibit;
        {
            const std::lock_guard lock(m_mutex);
            const auto it = m_inhibits.find(handle);
            if (it == m_inhibits.end())
                return;
            if (it->second.lifted) {
                m_inhibits.erase(it);
                return;
            }
            inhibit = it->second;
        }
        inhibit.heldBy = ask(inhibit);
        bool lifted = true;
        {
            const std::lock_guard lock(m_mutex);
            const auto it = m_inhibits.find(handle);
            if (it != m_inhibits.end()) {
                lifted = it->second.lifted;
                if (lifted || !inhibit.heldBy) {
                    m_inhibits.erase(it); // nothing held, or no longer wanted
                } else {
                    inhibit.lifted = false;
                    it->second = inhibit;
                }
            }
        }
        if (lifted)
            release(inhibit);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::function<void()>> m_work;
    std::map<std::uint64_t, Inhibit> m_inhibits;
    std::uint64_t m_last = 0;
    std::thread m_thread;
    bool m_stopping = false;
};

} // namespace

std::uint64_t beginIdleInhibit(const QString& application, const QString& reason)
{
    const QString address = sessionBusAddress();
    if (address.isEmpty())
        return 0; // no session bus: no desktop to ask
    return Inhibitor::instance().begin(application, reason, address);
}

void endIdleInhibit(std::uint64_t handle)
{
    if (handle != 0)
        Inhibitor::instance().end(handle);
}

void endIdleInhibits()
{
    Inhibitor::instance().endAll();
}

bool idleInhibitHeld(std::uint64_t handle)
{
    return handle != 0 && Inhibitor::instance().held(handle);
}

} // namespace tk::platform
