// The monitor's stream through libpipewire: its own thread loop receives the frames, copies the
// newest one out of PipeWire's buffer and wakes whoever waits for a frame after a given time.
#include "toolkit/platform/screencast/PipeWireStream.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace tk::screencast {

// PipeWire keeps pointers to these hooks and event tables, not copies, so they must stay in place
// while the listeners exist. The destructor's body destroys the objects that use them before the
// member that holds them is released.
struct PipeWireStream::Hooks {
    spa_hook core{};
    spa_hook stream{};
    spa_hook registry{};
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};
    pw_registry_events registryEvents{};
};

namespace {

// The 32-bit layouts asked for, as the compositors give them without a GPU.
bool isSupported(std::uint32_t format)
{
    return format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_BGRA || format == SPA_VIDEO_FORMAT_RGBx
           || format == SPA_VIDEO_FORMAT_RGBA;
}

// One line of the frame as Format_RGB32 (0xffRRGGBB in native order).
void copyLine(std::uint32_t format, const std::uint8_t* src, QRgb* dst, int width)
{
    // The format names give the byte order in memory. For BGRx the bytes 10 20 30 (hex) become
    // 0xFF302010; the fourth byte is dropped and alpha is set to opaque.
    const bool bgr = format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_BGRA;
    for (int x = 0; x < width; ++x, src += 4) {
        const std::uint32_t r = bgr ? src[2] : src[0];
        const std::uint32_t g = src[1];
        const std::uint32_t b = bgr ? src[0] : src[2];
        dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

// An error may be followed by a change to unconnected; failed() keeps the first text, so the more
// telling reason remains.
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* self = static_cast<PipeWireStream*>(data);
    if (state == PW_STREAM_STATE_ERROR)
        self->failed(QStringLiteral("the screen-cast stream failed: %1").arg(QString::fromUtf8(error ? error : "")));
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        self->failed(QStringLiteral("the screen-cast stream was closed"));
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    auto* self = static_cast<PipeWireStream*>(data);
    // Other parameters are of no interest here, and a null one means that the format was cleared.
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0 || !isSupported(info.format)) {
        self->failed(QStringLiteral("the screen-cast stream offered no pixel format of 32 bits"));
        return;
    }
    // Stores the format that open() is waiting for, and the size by which frameArrived later
    // judges each buffer.
    self->formatChanged(info.format, static_cast<int>(info.size.width), static_cast<int>(info.size.height));

    // Buffers this process can map, with a header that tells a corrupted frame.
    std::uint8_t storage[1024];
    // The pods are built inside `storage` and `params` points into it, so it has to live until the
    // update call below.
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[2];
    // dataType is a mask with one bit per memory type. Leaving out DMA-BUF keeps the buffers to
    // memory that the processor can read directly.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(self->stream(), params, 2);
}

void onProcess(void* data)
{
    auto* self = static_cast<PipeWireStream*>(data);
    // Only the newest buffer matters: older ones queued behind it go straight back.
    pw_buffer* newest = nullptr;
    // With A, B and C waiting, A goes back when B is taken, B when C is, and C is left to be read.
    // Each buffer taken out must be queued again once, or the producer runs short of them.
    while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream())) {
        if (newest)
            pw_stream_queue_buffer(self->stream(), newest);
        newest = b;
    }
    if (!newest)
        return;
    spa_buffer* buffer = newest->buffer;
    // Null when the producer attached no header; the chunk's own flag then still tells a corrupted
    // frame.
    const auto* header = static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    const bool corrupted = header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
    // A buffer with no pixels carries only news of the cursor: nothing on the monitor changed.
    if (!corrupted && buffer->n_datas > 0 && buffer->datas[0].data && buffer->datas[0].chunk
        && buffer->datas[0].chunk->size > 0 && !(buffer->datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
        const spa_data& d = buffer->datas[0];
        // The offset is wrapped into the mapped area and the size cut to what remains behind it:
        // with maxsize 8000, offset 100 and size 8000, 7900 bytes are passed on. The max with 1
        // avoids a division by zero; a maxsize of 0 then gives size 0, which frameArrived refuses.
        const auto* bytes = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset % std::max<std::uint32_t>(d.maxsize, 1);
        self->frameArrived(bytes, d.chunk->stride, std::min(d.chunk->size, d.maxsize - d.chunk->offset % std::max<std::uint32_t>(d.maxsize, 1)));
    }
    // Only now, after frameArrived has copied the pixels: once queued, the producer may write over
    // them.
    pw_stream_queue_buffer(self->stream(), newest);
}

// The desktop's end of the stream went away (its backend ended, or the compositor stopped the
// cast): no frame comes again, whatever the stream's own state says.
void onGlobalRemoved(void* data, std::uint32_t id)
{
    auto* self = static_cast<PipeWireStream*>(data);
    // The registry reports the removal of any object in the remote, so only the node this stream
    // was opened on counts.
    if (id == self->node())
        self->failed(QStringLiteral("the desktop's end of the screen-cast stream went away"));
}

void onCoreError(void* data, std::uint32_t id, int, int res, const char* message)
{
    // Errors on other objects do not end the connection; the stream's own arrive through
    // onStateChanged.
    if (id == PW_ID_CORE)
        static_cast<PipeWireStream*>(data)->failed(
            QStringLiteral("PipeWire failed: %1 (%2)").arg(QString::fromUtf8(message ? message : ""), QString::fromUtf8(spa_strerror(res))));
}

} // namespace

PipeWireStream::PipeWireStream() = default;

// The thread is stopped first, so that no callback runs on it while the objects go. They are then
// destroyed from the dependent to the one depended on, with the loop last because the context uses
// it. Each may be null, as open() can return after any step and leaves the tidying to this
// destructor.
PipeWireStream::~PipeWireStream()
{
    if (m_loop)
        pw_thread_loop_stop(m_loop);
    if (m_stream)
        pw_stream_destroy(m_stream);
    if (m_registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
    if (m_core)
        pw_core_disconnect(m_core);
    if (m_context)
        pw_context_destroy(m_context);
    if (m_loop)
        pw_thread_loop_destroy(m_loop);
}

// Builds loop, context, core and stream in that order, then blocks the caller until onParamChanged
// or a failure reports from the loop's thread. An empty result means success. Until
// pw_context_connect_fd is called, the early returns close `fd` themselves; from that call on
// PipeWire owns it, even when the call fails.
QString PipeWireStream::open(int fd, std::uint32_t node, std::chrono::milliseconds bound)
{
    pw_init(nullptr, nullptr);
    m_hooks = std::make_unique<Hooks>();
    m_loop = pw_thread_loop_new("tk-screencast", nullptr);
    if (!m_loop) {
        ::close(fd);
        return QStringLiteral("PipeWire could not start its thread");
    }
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    if (!m_context || pw_thread_loop_start(m_loop) < 0) {
        ::close(fd);
        return QStringLiteral("PipeWire could not start");
    }
    // The loop's thread is running by now, so PipeWire's objects may be touched from here only
    // under its lock. It also holds callbacks back until everything is set up.
    pw_thread_loop_lock(m_loop);
    m_core = pw_context_connect_fd(m_context, fd, nullptr, 0);
    if (!m_core) {
        pw_thread_loop_unlock(m_loop);
        return QStringLiteral("PipeWire refused the screen cast's connection");
    }
    m_hooks->coreEvents.version = PW_VERSION_CORE_EVENTS;
    m_hooks->coreEvents.error = onCoreError;
    pw_core_add_listener(m_core, &m_hooks->core, &m_hooks->coreEvents, this);
    // Set before the registry listener is added, since onGlobalRemoved compares against it.
    m_node = node;
    m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
    // Without a registry the stream still works; only the news that its source was removed is
    // lost.
    if (m_registry) {
        m_hooks->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
        m_hooks->registryEvents.global_remove = onGlobalRemoved;
        pw_registry_add_listener(m_registry, &m_hooks->registry, &m_hooks->registryEvents, this);
    }

    m_stream = pw_stream_new(m_core, "tk-screencast",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!m_stream) {
        pw_thread_loop_unlock(m_loop);
        return QStringLiteral("PipeWire could not make the screen cast's stream");
    }
    m_hooks->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    m_hooks->streamEvents.state_changed = onStateChanged;
    m_hooks->streamEvents.param_changed = onParamChanged;
    m_hooks->streamEvents.process = onProcess;
    // Added before the stream is connected, so that no change of state or format goes unheard.
    pw_stream_add_listener(m_stream, &m_hooks->stream, &m_hooks->streamEvents, this);

    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    // Each set is a preferred value with its lowest and highest. 1024 x 768 is only a starting
    // point for the negotiation, and a rate of 0/1 stands for a variable one, as fits a screen
    // that sends frames when it changes.
    spa_rectangle size{1024, 768}, smallest{1, 1}, largest{16384, 16384};
    spa_fraction rate{0, 1}, slowest{0, 1}, fastest{1000, 1};
    const spa_pod* params[1];
    // In the format choice the first entry is the default and is repeated among the alternatives,
    // hence a count of 5 for four formats. They must match isSupported, which turns down anything
    // else.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    // MAP_BUFFERS makes PipeWire map the memory, which gives onProcess its data pointer. As
    // real-time processing is not asked for, onProcess runs on the loop's thread like the other
    // callbacks.
    const int connected = pw_stream_connect(m_stream, PW_DIRECTION_INPUT, node,
                                            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                            params, 1);
    // Must be released before the wait below: the loop's thread needs this lock to run the
    // callbacks that end the wait.
    pw_thread_loop_unlock(m_loop);
    if (connected < 0)
        return QStringLiteral("PipeWire could not connect to the screen cast: %1").arg(QString::fromUtf8(spa_strerror(connected)));

    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, bound, [this] { return m_format != 0 || !m_failure.isEmpty(); }))
        return QStringLiteral("the screen-cast stream agreed on no format within %1 ms").arg(bound.count());
    // Empty when a format was agreed; if a failure came as well, the failure is what the caller
    // gets.
    return m_failure;
}

void PipeWireStream::formatChanged(std::uint32_t format, int width, int height)
{
    // Format, width and height change under one lock, so that frameArrived never pairs a new size
    // with an old format.
    std::lock_guard lock(m_mutex);
    m_format = format;
    m_width = width;
    m_height = height;
    m_changed.notify_all();
}

void PipeWireStream::frameArrived(const void* data, int stride, std::uint32_t size)
{
    // Taken before the copy, so that the time of copying does not count towards the frame's
    // arrival.
    const Clock::time_point arrived = Clock::now();
    std::uint32_t format;
    int width, height;
    {
        // The lock is held just long enough to take the three values; copying a whole monitor
        // under it would hold up callers of newest() and frameAfter().
        std::lock_guard lock(m_mutex);
        format = m_format;
        width = m_width;
        height = m_height;
    }
    // The last line needs only its pixels, not a full stride: 1920 x 1080 with a stride of 8192
    // needs 8192 * 1079 + 7680 = 8846848 bytes. The sum is done in 64 bits so that it cannot wrap.
    // A negative stride is refused too.
    if (!format || width <= 0 || height <= 0 || stride < width * 4
        || static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height - 1) + static_cast<std::uint64_t>(width) * 4 > size)
        return; // a buffer too small for the agreed size is not a frame
    // A new image for each frame, so one already handed to a caller is never written to again.
    QImage image(width, height, QImage::Format_RGB32);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (int y = 0; y < height; ++y)
        copyLine(format, bytes + static_cast<std::ptrdiff_t>(y) * stride, reinterpret_cast<QRgb*>(image.scanLine(y)), width);
    std::lock_guard lock(m_mutex);
    m_newest = {std::move(image), arrived, ++m_frames};
    m_changed.notify_all();
}

void PipeWireStream::failed(const QString& why)
{
    std::lock_guard lock(m_mutex);
    if (m_failure.isEmpty())
        m_failure = why;
    // Wakes both kinds of waiter, open() and frameAfter(), since a failure ends either wait early.
    m_changed.notify_all();
}

// Waits for a frame that arrived strictly later than `after`; one already stored returns at once.
// A timeout and a failure both give an empty frame, and failure() tells them apart.
Frame PipeWireStream::frameAfter(Clock::time_point after, std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, bound, [&] { return (m_newest.valid() && m_newest.arrived > after) || !m_failure.isEmpty(); });
    // Tested again because the wait also ends on failure or timeout; a frame that is new enough is
    // still handed out after a failure.
    if (m_newest.valid() && m_newest.arrived > after)
        return m_newest;
    return {};
}

Frame PipeWireStream::newest()
{
    // The copy is made under the lock, as PipeWire's thread may be replacing the frame at that
    // moment.
    std::lock_guard lock(m_mutex);
    return m_newest;
}

QString PipeWireStream::failure()
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

} // namespace tk::screencast
