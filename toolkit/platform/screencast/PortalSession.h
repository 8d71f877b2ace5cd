// The screen-cast portal's handshake on the session bus: a session, one monitor, its stream.
#pragma once

#include "toolkit/platform/screencast/ScreenCast.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace tk::screencast {

// What the portal handed over for one monitor.
struct PortalStream {
    StartResult result;
    std::uint32_t node = 0; // the PipeWire node of the stream
    QRect area;             // position and size in the compositor's logical pixels, when given
    int fd = -1;            // the PipeWire remote, owned by the receiver
};

// One portal session, closed when the object goes. Every call and every wait for the portal's
// answer has a bound; a session whose start was given up is closed, so that no dialog stays.
class PortalSession final : public QObject {
    Q_OBJECT
public:
    PortalSession();
    ~PortalSession() override;

    // CreateSession, SelectSources (one monitor, cursor hidden where the portal can), Start and
    // OpenPipeWireRemote, in order. Runs nested event loops of the calling thread, which should
    // be a thread of its own with no other work.
    PortalStream open(const StartBounds& bounds);

    // After a successful open(): calls `ended` (on this thread, once) with why, when the portal
    // closes the session (its Closed signal: the desktop or its backend ended the cast) or leaves
    // the bus.
    void watchEnd(std::function<void(const QString&)> ended);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results);
    void onClosed(const QVariantMap& details);

private:
    struct Answer {
        bool came = false;
        uint response = 2;
        QVariantMap results;
        QString failure;                                 // the call itself failed
        StartOutcome failedAs = StartOutcome::Failed; // what that failure makes of the start
    };
    // Calls a portal method whose answer comes later as the Response of a request object, and
    // waits for that answer up to `bound`.
    Answer request(const QString& method, const QList<QVariant>& args, QVariantMap options,
                   std::chrono::milliseconds callBound, std::chrono::milliseconds bound);
    QVariant property(const QString& name, std::chrono::milliseconds bound);
    void close();
    // Starts or stops taking the Response signal of the request object at `path`.
    void listen(const QString& path, bool on);

    QDBusConnection m_bus;
    QString m_session;
    QString m_awaited; // the request path whose Response is awaited
    Answer m_answer;
    QEventLoop* m_waiting = nullptr; // the loop that waits for m_answer, while one does
    int m_tokens = 0;
    std::function<void(const QString&)> m_ended;
};

} // namespace tk::screencast
