// The contract between the toolkit and the separately loaded screen-cast module.
//
// In a Wayland session the desktop shows a program what is on the monitor only through its
// screen-cast portal, as a stream of frames over PipeWire. The module that speaks to the portal
// and to PipeWire is opened only in such a session, so that a program elsewhere never maps the
// PipeWire library; everything the toolkit needs of it goes through this header, which holds only
// an abstract class, plain data and the entry point's signature.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>

namespace tk::screencast {

using Clock = std::chrono::steady_clock;

// One frame of the monitor as the compositor showed it.
struct Frame {
    QImage image;                 // Format_RGB32, the frame's own pixels; null when there is none
    Clock::time_point arrived{};  // when it reached this process
    std::uint64_t sequence = 0;   // 1 for the stream's first frame, counting up
    bool valid() const { return !image.isNull(); }
};

// How asking the desktop for the monitor ended.
enum class StartOutcome {
    Started,   // frames are on their way
    Cancelled, // the user (or the desktop on the user's behalf) said no
    NoPortal,  // no session bus, no portal on it, or a portal without screen casts
    Failed,    // the portal or PipeWire failed, or did not answer in time
};

struct StartResult {
    StartOutcome outcome = StartOutcome::Failed;
    QString why; // in words for the user, when not Started
};

// How long the module may wait for each step of the handshake.
struct StartBounds {
    std::chrono::milliseconds call{5000};    // one D-Bus call, or the portal's answer to it
    std::chrono::milliseconds answer{60000}; // the user's answer to the desktop's dialog
    std::chrono::milliseconds stream{5000};  // PipeWire's stream until it is set up
};

// A cast of one monitor. Not copyable; every member may be called from the thread that made it.
class ScreenCast {
public:
    virtual ~ScreenCast() = default;

    // Asks the portal for one monitor (the desktop may ask the user first) and connects to its
    // stream. Asks once per object: a second call returns the first one's result. Nothing is
    // stored for a later run: no restore token is asked for, and none is kept.
    virtual StartResult start(const StartBounds& bounds) = 0;

    // Where the monitor lies in the compositor's layout, in its logical pixels, as the portal gave
    // it (the stream's position and size); an empty rect before start() succeeded or when the
    // portal did not say.
    virtual QRect area() const = 0;

    // Once a frame has arrived after `after` (waiting for one up to `bound`), the newest frame:
    // the first one after `after` when the caller was already waiting for it, a later one when
    // more came before the call. An invalid frame when none came in time. Frames come only when
    // something on the monitor changed.
    virtual Frame frameAfter(Clock::time_point after, std::chrono::milliseconds bound) = 0;

    // The newest frame so far (invalid before the first one).
    virtual Frame newest() = 0;

    // Why the stream stopped, once it has (empty while it runs).
    virtual QString streamFailure() = 0;
};

// The module's one exported function: a cast not yet started. The caller owns the result.
using CreateScreenCastFn = ScreenCast* (*)();
inline constexpr const char* kCreateScreenCastSymbol = "tkCreateScreenCast";

} // namespace tk::screencast
