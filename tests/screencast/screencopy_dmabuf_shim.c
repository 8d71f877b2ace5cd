/* Loaded into the wlroots screen-cast portal backend of a test session (LD_PRELOAD): tells it of
 * one dmabuf format for every screencopy frame.
 *
 * A wlroots compositor that renders without a GPU offers screencopy frames in shared memory only.
 * The backend starts a cast only once it has seen a dmabuf format too, and then goes on to
 * negotiate shared memory with the consumer. This shim wraps the listener the backend adds to
 * each zwlr_screencopy_frame_v1 and, just before the frame's buffer_done, hands it a linux_dmabuf
 * event of XRGB8888 at the size of the frame's shared-memory buffer. Every other event passes on
 * unchanged, and so does every other object's listener. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include <wayland-client-core.h>

/* The events of zwlr_screencopy_frame_v1 version 3, in the protocol's order. */
struct frame_listener {
    void (*buffer)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
    void (*flags)(void* data, struct wl_proxy* frame, uint32_t flags);
    void (*ready)(void* data, struct wl_proxy* frame, uint32_t sec_hi, uint32_t sec_lo, uint32_t nsec);
    void (*failed)(void* data, struct wl_proxy* frame);
    void (*damage)(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void (*linux_dmabuf)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height);
    void (*buffer_done)(void* data, struct wl_proxy* frame);
};

#define DRM_FORMAT_XRGB8888 0x34325258u /* 'XR24' */

/* The backend's own listener (one static table for all its frames) and the size each frame
 * announced; frames are captured one after another, so a few slots are plenty. */
static const struct frame_listener* backend_listener;
enum { SLOTS = 16 };
static struct {
    struct wl_proxy* frame;
    uint32_t width, height;
    int dmabuf_seen;
} slots[SLOTS];
static unsigned next_slot;

static int slot_of(struct wl_proxy* frame)
{
    for (int i = 0; i < SLOTS; ++i)
        if (slots[i].frame == frame)
            return i;
    return -1;
}

static void on_buffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height, uint32_t stride)
{
    int i = slot_of(frame);
    if (i < 0) {
        i = (int)(next_slot++ % SLOTS);
        slots[i].frame = frame;
        slots[i].dmabuf_seen = 0;
    }
    slots[i].width = width;
    slots[i].height = height;
    if (backend_listener->buffer)
        backend_listener->buffer(data, frame, format, width, height, stride);
}

static void on_flags(void* data, struct wl_proxy* frame, uint32_t flags)
{
    if (backend_listener->flags)
        backend_listener->flags(data, frame, flags);
}

static void forget(struct wl_proxy* frame)
{
    const int i = slot_of(frame);
    if (i >= 0)
        slots[i].frame = NULL;
}

static void on_ready(void* data, struct wl_proxy* frame, uint32_t sec_hi, uint32_t sec_lo, uint32_t nsec)
{
    forget(frame);
    if (backend_listener->ready)
        backend_listener->ready(data, frame, sec_hi, sec_lo, nsec);
}

static void on_failed(void* data, struct wl_proxy* frame)
{
    forget(frame);
    if (backend_listener->failed)
        backend_listener->failed(data, frame);
}

static void on_damage(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (backend_listener->damage)
        backend_listener->damage(data, frame, x, y, width, height);
}

static void on_linux_dmabuf(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height)
{
    const int i = slot_of(frame);
    if (i >= 0)
        slots[i].dmabuf_seen = 1;
    if (backend_listener->linux_dmabuf)
        backend_listener->linux_dmabuf(data, frame, format, width, height);
}

static void on_buffer_done(void* data, struct wl_proxy* frame)
{
    const int i = slot_of(frame);
    if (i >= 0 && !slots[i].dmabuf_seen && backend_listener->linux_dmabuf)
        backend_listener->linux_dmabuf(data, frame, DRM_FORMAT_XRGB8888, slots[i].width, slots[i].height);
    if (backend_listener->buffer_done)
        backend_listener->buffer_done(data, frame);
}

static const struct frame_listener wrapped = {
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_linux_dmabuf, on_buffer_done,
};

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data)
{
    static int (*real)(struct wl_proxy*, void (**)(void), void*);
    if (!real)
        real = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
        const struct frame_listener* listener = (const struct frame_listener*)implementation;
        if (!backend_listener || backend_listener == listener) {
            backend_listener = listener;
            return real(proxy, (void (**)(void))&wrapped, data);
        }
    }
    return real(proxy, implementation, data);
}
