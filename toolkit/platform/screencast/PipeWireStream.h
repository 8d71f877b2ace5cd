// One PipeWire video stream of the monitor, keeping the newest frame and when it arrived.
#pragma once

#include "toolkit/platform/screencast/ScreenCast.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;

namespace tk::screencast {

class PipeWireStream {
public:
    PipeWireStream();
    ~PipeWireStream();
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Connects to `node` through the remote `fd` (taken over) and waits up to `bound` until the
    // stream has agreed on a format of 32-bit pixels; an error text when it could not.
    QString open(int fd, std::uint32_t node, std::chrono::milliseconds bound);

    Frame frameAfter(Clock::time_point after, std::chrono::milliseconds bound);
    Frame newest();
    QString failure();

    // Called on PipeWire's thread.
    void formatChanged(std::uint32_t format, int width, int height);
    void frameArrived(const void* data, int stride, std::uint32_t size);
    // Also called from any other thread: the stream is over, for `why` (the first reason stays).
    void failed(const QString& why);
    pw_stream* stream() const { return m_stream; }
    std::uint32_t node() const { return m_node; }

private:
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    pw_registry* m_registry = nullptr; // tells when the stream's source goes away
    std::uint32_t m_node = 0;
    struct Hooks; // what PipeWire keeps for its callbacks
    std::unique_ptr<Hooks> m_hooks;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint32_t m_format = 0; // an spa_video_format of 32-bit pixels, 0 before one was agreed
    int m_width = 0;
    int m_height = 0;
    Frame m_newest;
    std::uint64_t m_frames = 0;
    QString m_failure;
};

} // namespace tk::screencast
