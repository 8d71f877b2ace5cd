// The screen-cast module: the portal's handshake and the PipeWire stream behind the toolkit's
// ScreenCast contract.
//
// Built as a separately loaded library beside the executables and opened only in a Wayland
// session, so that elsewhere no program maps PipeWire or speaks to the portal.
#include "toolkit/platform/screencast/PipeWireStream.h"
#include "toolkit/platform/screencast/PortalSession.h"
#include "toolkit/platform/screencast/ScreenCast.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <memory>

namespace tk::screencast {

namespace {

class PortalScreenCast final : public ScreenCast {
public:
    ~PortalScreenCast() override
    {
        // The stream goes first, then the session (closed on its own thread, which ends with it).
        m_stream.reset();
        if (m_thread) {
            m_thread->quit();
            m_thread->wait();
        }
    }

    StartResult start(const StartBounds& bounds) override
    {
        if (m_started)
            return m_result;
        m_started = true;
        // The handshake runs nested event loops; on a thread of its own they handle no event of
        // the program's. The thread then keeps the session open until this object goes.
        auto handed = std::make_shared<std::promise<PortalStream>>();
        std::future<PortalStream> portal = handed->get_future();
        // The stream is there before the session, so that the session's end, which its thread
        // hears of, ends the stream at once and wakes whoever waits for a frame.
        m_stream = std::make_shared<PipeWireStream>();
        std::weak_ptr<PipeWireStream> receiver = m_stream;
        m_thread.reset(QThread::create([handed, bounds, receiver] {
            PortalSession session;
            PortalStream opened = session.open(bounds);
            const bool started = opened.result.outcome == StartOutcome::Started;
            handed->set_value(std::move(opened));
            if (started) {
                session.watchEnd([receiver](const QString& why) {
                    if (const auto s = receiver.lock())
                        s->failed(why);
                });
            }
            QEventLoop().exec();
        }));
        m_thread->start();
        // Every step inside has its own bound; this one only keeps a wedged bus from hanging here.
        // While the desktop asks the user, the program goes on answering its own events but the
        // user's input (a screen reader reads it, the desktop sees it alive); the caller's run
        // goes on only once the answer is in.
        const auto deadline = std::chrono::steady_clock::now() + bounds.call * 6 + bounds.answer + std::chrono::seconds(5);
        const bool mainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        while (portal.wait_for(std::chrono::milliseconds(mainThread ? 10 : 100)) != std::future_status::ready
               && std::chrono::steady_clock::now() < deadline) {
            if (mainThread)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (portal.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            m_result = {StartOutcome::Failed, QStringLiteral("the screen-cast portal did not answer in time")};
            return m_result; // the thread ends once its bounded steps are over, at the latest here
        }
        const PortalStream stream = portal.get();
        if (stream.result.outcome != StartOutcome::Started) {
            m_result = stream.result;
            return m_result;
        }
        m_area = stream.area;
        const QString failure = m_stream->open(stream.fd, stream.node, bounds.stream);
        m_result = failure.isEmpty() ? StartResult{StartOutcome::Started, {}} : StartResult{StartOutcome::Failed, failure};
        return m_result;
    }

    QRect area() const override { return m_result.outcome == StartOutcome::Started ? m_area : QRect(); }

    Frame frameAfter(Clock::time_point after, std::chrono::milliseconds bound) override
    {
        return ready() ? m_stream->frameAfter(after, bound) : Frame{};
    }

    Frame newest() override { return ready() ? m_stream->newest() : Frame{}; }

    QString streamFailure() override
    {
        if (!m_started)
            return QStringLiteral("the screen cast was not started");
        if (m_result.outcome != StartOutcome::Started)
            return m_result.why;
        return m_stream->failure();
    }

private:
    bool ready() const { return m_started && m_result.outcome == StartOutcome::Started && m_stream; }

    bool m_started = false;
    StartResult m_result;
    QRect m_area;
    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<PipeWireStream> m_stream;
};

} // namespace

} // namespace tk::screencast

extern "C" Q_DECL_EXPORT tk::screencast::ScreenCast* tkCreateScreenCast()
{
    return new tk::screencast::PortalScreenCast;
}
