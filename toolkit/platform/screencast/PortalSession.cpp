// The screen-cast portal's handshake: each step is a method call whose real answer comes as the
// Response signal of a request object, at a path the caller can tell in advance from its own
// token, so that the signal is listened for before the call is made.
#include "toolkit/platform/screencast/PortalSession.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <utility>

namespace tk::screencast {

namespace {

// Takes one monitor's screen cast from the portal to an open PipeWire descriptor, over blocking
// D-Bus calls. open() drives the steps in a fixed order, since the session path from the first is
// an argument of the later ones. Three of them go through request(), which makes the call, then
// runs a nested event loop until onResponse() has filled the shared m_answer or a timer ends the
// wait. Failures come back as an outcome with a text, and the session path in m_session decides
// whether there is something to close. watchEnd() is for afterwards and needs the thread to run an
// event loop.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// These go into the option maps as they are; their type uint matters, because QtDBus marshals a
// variant by its C++ type and the portal expects unsigned values there.
constexpr uint kSourceMonitor = 1;
constexpr uint kCursorHidden = 1;

// Why a call failed, from the error's name where it says more than its text.
StartResult callFailure(const QDBusMessage& reply, const QString& method)
{
    // Missing service and missing interface both become NoPortal, so that a desktop without screen
    // casts is told apart from a portal that has them and failed. Names not listed here end in the
    // last return with the error's own text.
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return {StartOutcome::NoPortal, QStringLiteral("there is no screen-cast portal on the session bus")};
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
        || name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
        return {StartOutcome::NoPortal, QStringLiteral("the desktop's portal offers no screen casts")};
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return {StartOutcome::Failed, QStringLiteral("the screen-cast portal did not answer %1 in time").arg(method)};
    return {StartOutcome::Failed, QStringLiteral("the screen-cast portal refused %1: %2").arg(method, reply.errorMessage())};
}

// QtDBus and QTimer take an int, so a bound is cut to one day, 86,400,000 ms, which fits; the 5000
// ms default passes unchanged.
int milliseconds(std::chrono::milliseconds bound)
{
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(bound.count(), 24 * 3600 * 1000));
}

// A struct of two ints, as the portal gives a stream's position and size.
bool readPair(const QVariant& value, int& a, int& b)
{
    // On either false return a and b keep the caller's values, which open() relies on for a stream
    // without a position.
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::StructureType)
        return false;
    arg.beginStructure();
    arg >> a >> b;
    arg.endStructure();
    return true;
}

} // namespace

PortalSession::PortalSession()
    : m_bus(QDBusConnection::sessionBus())
{
}

// The session bus connection is shared by the process and outlives this object, so its going would
// not end the session by itself.
PortalSession::~PortalSession()
{
    close();
}

// Clearing the path makes a second call do nothing, so open() may close on failure and the
// destructor may still call this.
void PortalSession::close()
{
    if (m_session.isEmpty() || !m_bus.isConnected())
        return;
    // Not waited for: the portal ends the session (and any dialog of it) when it gets this.
    m_bus.call(QDBusMessage::createMethodCall(kPortal, m_session, kSession, QStringLiteral("Close")), QDBus::NoBlock);
    m_session.clear();
}

// There are two ways to hear of the end: the session's own Closed signal, and the portal's name
// leaving the bus, in which case no Closed may come.
void PortalSession::watchEnd(std::function<void(const QString&)> ended)
{
    if (m_session.isEmpty())
        return;
    m_ended = std::move(ended);
    m_bus.connect(kPortal, m_session, kSession, QStringLiteral("Closed"), this, SLOT(onClosed(QVariantMap)));
    auto* watcher = new QDBusServiceWatcher(kPortal, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // The callback is taken out of m_ended before it runs, so whichever of the two ends comes
        // first reports and the other finds nothing to call.
        if (auto ended = std::exchange(m_ended, nullptr))
            ended(QStringLiteral("the screen-cast portal left the session bus"));
    });
}

void PortalSession::onClosed(const QVariantMap& details)
{
    (void)details;
    m_session.clear(); // nothing left to close
    if (auto ended = std::exchange(m_ended, nullptr))
        ended(QStringLiteral("the desktop closed the screen-cast session"));
}

// The answer is stored whole before the loop is told to quit, because request() reads m_answer as
// soon as exec() returns. With no loop waiting, storing it is enough: request() looks at came
// before it starts one.
void PortalSession::onResponse(uint response, const QVariantMap& results)
{
    m_answer.came = true;
    m_answer.response = response;
    m_answer.results = results;
    if (m_waiting)
        m_waiting->quit();
}

// Disconnecting only works with the same service, path, interface, signal and slot as connecting,
// so both are kept together here.
void PortalSession::listen(const QString& path, bool on)
{
    if (on)
        m_bus.connect(kPortal, path, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    else
        m_bus.disconnect(kPortal, path, kRequest, QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

// Get wraps the value in a D-Bus variant, which is unwrapped here. An error or an empty reply
// gives an invalid QVariant, so the caller can tell "unknown" from a value of 0.
QVariant PortalSession::property(const QString& name, std::chrono::milliseconds bound)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kScreenCast << name;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, milliseconds(bound));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

PortalSession::Answer PortalSession::request(const QString& method, const QList<QVariant>& args, QVariantMap options,
                                             std::chrono::milliseconds callBound, std::chrono::milliseconds bound)
{
    Answer answer;
    // The request object's path is made of the caller's unique name and its token.
    const QString token = QStringLiteral("tk%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_tokens);
    // The unique name loses its colon and its dots become underscores: for process 4242 with the
    // name :1.57, the first request's path ends in /request/1_57/tk4242_1. The counter gives each
    // request of this object a path of its own.
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_awaited = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    options.insert(QStringLiteral("handle_token"), token);
    // Emptied before listening starts, so that the previous step's answer cannot pass for this
    // one's.
    m_answer = {};
    listen(m_awaited, true);

    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, method);
    QList<QVariant> arguments = args;
    arguments << options;
    call.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, milliseconds(callBound));
    // The call itself failed, so no Response will follow. The answer keeps its default response of
    // 2, which callers see as not granted, and the failure text tells them why.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        listen(m_awaited, false);
        const StartResult why = callFailure(reply, method);
        answer.failure = why.why;
        answer.failedAs = why.outcome;
        return answer;
    }
    // An older portal answers with a path of its own making; listen there too.
    const QString given = reply.arguments().isEmpty() ? QString()
                                                      : reply.arguments().constFirst().value<QDBusObjectPath>().path();
    const bool moved = !given.isEmpty() && given != m_awaited;
    if (moved)
        listen(given, true);

    if (!m_answer.came) {
        // Either the answer's slot or the timer ends this loop; afterwards only m_answer.came
        // tells which it was.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(milliseconds(bound));
        // The answer's slot runs from this loop and ends it.
        m_waiting = &loop;
        loop.exec();
        // The loop is a local about to be destroyed, so a Response arriving later must not find a
        // pointer to it.
        m_waiting = nullptr;
    }
    listen(m_awaited, false);
    if (moved)
        listen(given, false);
    if (!m_answer.came) {
        // Given up: the request goes, and with it any dialog it opened.
        m_bus.call(QDBusMessage::createMethodCall(kPortal, moved ? given : m_awaited, kRequest, QStringLiteral("Close")),
                   QDBus::NoBlock);
        // The bound is shown in seconds with up to three digits: 5000 ms reads as 5, 1500 ms as
        // 1.5.
        answer.failure = QStringLiteral("the screen-cast portal gave no answer to %1 within %2 s")
                             .arg(method).arg(static_cast<double>(bound.count()) / 1000.0, 0, 'g', 3);
        return answer;
    }
    return m_answer;
}

PortalStream PortalSession::open(const StartBounds& bounds)
{
    PortalStream stream;
    // Every failure leaves through here, so a session already made is closed too; before m_session
    // is set, close() does nothing.
    auto failed = [&](StartOutcome outcome, const QString& why) {
        stream.result = {outcome, why};
        close();
        return stream;
    };
    if (!m_bus.isConnected())
        return failed(StartOutcome::NoPortal, QStringLiteral("there is no session bus"));
    // Nothing on the bus answers for the portal and nothing would start it.
    if (QDBusConnectionInterface* names = m_bus.interface()) {
        // A portal that is not running yet but can be activated is good enough, as the first call
        // to it starts it.
        const bool running = names->isServiceRegistered(kPortal);
        if (!running && !names->activatableServiceNames().value().contains(kPortal))
            return failed(StartOutcome::NoPortal, QStringLiteral("there is no screen-cast portal on the session bus"));
    }

    // Each answer: 0 granted, 1 cancelled by the user, anything else a failure.
    auto refused = [&](const Answer& a, const QString& step) {
        // The failure text comes first: a call that failed or timed out also has response 2, and
        // would otherwise get the general message below.
        if (!a.failure.isEmpty())
            return failed(a.failedAs, a.failure);
        if (a.response == 1)
            return failed(StartOutcome::Cancelled, QStringLiteral("the screen cast was declined"));
        return failed(StartOutcome::Failed, QStringLiteral("the screen-cast portal could not %1").arg(step));
    };

    Answer created = request(QStringLiteral("CreateSession"), {},
                             {{QStringLiteral("session_handle_token"), QStringLiteral("tk%1").arg(QCoreApplication::applicationPid())}},
                             bounds.call, bounds.call);
    if (created.response != 0)
        return refused(created, QStringLiteral("make a session"));
    // From here on the session exists, and failed() or the destructor will close it.
    m_session = created.results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty())
        return failed(StartOutcome::Failed, QStringLiteral("the screen-cast portal gave no session"));
    const QVariant session = QVariant::fromValue(QDBusObjectPath(m_session));

    // A cursor drawn into the frames would be counted where it lies over the picture.
    QVariantMap select{{QStringLiteral("types"), kSourceMonitor}, {QStringLiteral("multiple"), false}};
    const QVariant cursors = property(QStringLiteral("AvailableCursorModes"), bounds.call);
    // The property is a bit mask, so the hidden mode is asked for only where its bit is set: 3 has
    // it, 2 does not. Without the option the portal uses its own default.
    if (cursors.isValid() && (cursors.toUInt() & kCursorHidden))
        select.insert(QStringLiteral("cursor_mode"), kCursorHidden);
    Answer selected = request(QStringLiteral("SelectSources"), {session}, select, bounds.call, bounds.call);
    if (selected.response != 0)
        return refused(selected, QStringLiteral("select the monitor"));

    // Here the desktop may ask the user.
    Answer started = request(QStringLiteral("Start"), {session, QString()}, {}, bounds.call, bounds.answer);
    if (started.response != 0)
        return refused(started, QStringLiteral("start the screen cast"));
    const QVariant streams = started.results.value(QStringLiteral("streams"));
    // A separate flag, because the node's default of 0 does not show whether a stream was read.
    bool haveNode = false;
    if (streams.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = streams.value<QDBusArgument>();
        arg.beginArray();
        if (!arg.atEnd()) {
            QVariantMap properties;
            arg.beginStructure();
            arg >> stream.node >> properties;
            arg.endStructure();
            haveNode = true;
            int x = 0, y = 0, w = 0, h = 0;
            // The area is set only for a size above zero. A size without a position puts it at 0,
            // 0; without a usable size it stays empty.
            if (readPair(properties.value(QStringLiteral("size")), w, h) && w > 0 && h > 0) {
                readPair(properties.value(QStringLiteral("position")), x, y);
                stream.area = QRect(x, y, w, h);
            }
        }
        while (!arg.atEnd()) { // a portal that gives more than was asked for: the first is ours
            arg.beginStructure();
            uint node = 0;
            QVariantMap properties;
            arg >> node >> properties;
            arg.endStructure();
        }
        arg.endArray();
    }
    if (!haveNode)
        return failed(StartOutcome::Failed, QStringLiteral("the screen-cast portal started no stream"));

    // This method gives its result in the reply itself, with no request object, so it is called
    // directly and not through request().
    QDBusMessage remote = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    remote << session << QVariantMap();
    const QDBusMessage fdReply = m_bus.call(remote, QDBus::Block, milliseconds(bounds.call));
    if (fdReply.type() != QDBusMessage::ReplyMessage || fdReply.arguments().isEmpty())
    {
        const StartResult why = callFailure(fdReply, QStringLiteral("OpenPipeWireRemote"));
        return failed(why.outcome, why.why);
    }
    const auto fd = fdReply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!fd.isValid())
        return failed(StartOutcome::Failed, QStringLiteral("the screen-cast portal gave no PipeWire connection"));
    // The descriptor in the reply is closed when its QDBusUnixFileDescriptor goes, so the receiver
    // gets a duplicate that outlives this function.
    stream.fd = ::dup(fd.fileDescriptor());
    if (stream.fd < 0)
        return failed(StartOutcome::Failed, QStringLiteral("the PipeWire connection could not be kept"));
    stream.result = {StartOutcome::Started, {}};
    return stream;
}

} // namespace tk::screencast
