/* Another program's surface over the screen, for the tests: one rectangle of one colour, either an
 * X window that bypasses the window manager, or a Wayland surface on the compositor's overlay
 * layer (wlr-layer-shell, as notifications and on-screen displays use), which no X request sees.
 * The X window (x11) raises itself above every other X window again and again; x11-once is
 * mapped once and left where the X server stacks it, below any window mapped later (a compositor
 * may still draw it above them: sway draws override-redirect windows over everything).
 *
 * Usage: overlay x11|x11-once|wayland X Y W H RRGGBB
 * Prints "overlay: shown" once the surface is mapped and drawn, then stays until it is ended. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xcb/xcb.h>

static int x11_overlay(int x, int y, int w, int h, uint32_t colour, int raise)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "overlay: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    /* A compositor draws a shadow round most windows, which shows over the picture too; it draws
     * none round a window with an alpha channel, so the window has one (and is opaque all over):
     * the surface then covers exactly its own pixels. */
    xcb_visualid_t visual = 0;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d)) {
        if (d.data->depth != 32)
            continue;
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                visual = v.data->visual_id;
                break;
            }
        }
    }
    if (!visual) {
        fprintf(stderr, "overlay: the X server has no 32-bit visual\n");
        return 1;
    }
    xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
    xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {0xFF000000u | colour, 0, 1, colormap};
    xcb_create_window(c, 32, window, screen->root, (int16_t)x, (int16_t)y, (uint16_t)w, (uint16_t)h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    static const char title[] = "Overlay";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(c, window);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("overlay: shown\n");
    fflush(stdout);
    if (!raise) {
        while (!xcb_connection_has_error(c)) {
            xcb_generic_event_t* event = xcb_wait_for_event(c);
            if (!event)
                break;
            free(event);
        }
        return 0;
    }
    /* Stays above whatever is raised later: the test window raises itself when it shows. */
    for (;;) {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            return 0;
        usleep(20000);
    }
}

/* The parts of wlr-layer-shell-unstable-v1 used here, described as wayland-scanner would. */
static const struct wl_interface zwlr_layer_surface_v1_interface;
/* Holds one entry for each argument of a message, NULL where the argument is no object of a named
   interface. The first four NULLs serve messages of up to four plain arguments, such as
   set_margin. The five entries from index 4 belong to get_layer_surface: new layer surface,
   surface, output, layer, name. */
static const struct wl_interface* layer_shell_types[] = {
    NULL, NULL, NULL, NULL, &zwlr_layer_surface_v1_interface, &wl_surface_interface, &wl_output_interface, NULL, NULL,
};
/* The position in the table is the opcode sent on the wire, so the order must stay. In a
   signature, n is a new object, o an object, ? allows the next argument to be null, u is unsigned,
   i signed and s a string. A leading digit is the protocol version that introduced the message. */
static const struct wl_message layer_shell_requests[] = {
    {"get_layer_surface", "no?ous", layer_shell_types + 4},
    {"destroy", "3", layer_shell_types},
};
static const struct wl_interface zwlr_layer_shell_v1_interface = {
    "zwlr_layer_shell_v1", 3, 2, layer_shell_requests, 0, NULL,
};
static const struct wl_message layer_surface_requests[] = {
    {"set_size", "uu", layer_shell_types},
    {"set_anchor", "u", layer_shell_types},
    {"set_exclusive_zone", "i", layer_shell_types},
    {"set_margin", "iiii", layer_shell_types},
    {"set_keyboard_interactivity", "u", layer_shell_types},
    {"get_popup", "o", layer_shell_types},
    {"ack_configure", "u", layer_shell_types},
    {"destroy", "", layer_shell_types},
    {"set_layer", "2u", layer_shell_types},
};
static const struct wl_message layer_surface_events[] = {
    {"configure", "uuu", layer_shell_types},
    {"closed", "", layer_shell_types},
};
/* The counts 9 and 2 must match the lengths of the two tables above, since libwayland looks
   messages up by opcode within them. */
static const struct wl_interface zwlr_layer_surface_v1_interface = {
    "zwlr_layer_surface_v1", 3, 9, layer_surface_requests, 2, layer_surface_events,
};
/* The anchors are bits that can be combined: top and left together give 5. */
enum { LAYER_OVERLAY = 3, ANCHOR_TOP = 1, ANCHOR_LEFT = 4 };
/* Each value is the index of its request in layer_surface_requests; reordering that table would
   send the wrong request. */
enum { SET_SIZE = 0, SET_ANCHOR = 1, SET_EXCLUSIVE_ZONE = 2, SET_MARGIN = 3, ACK_CONFIGURE = 6 };

/* Filled in by on_global during the first roundtrip; NULL means the compositor has not announced
   that global. */
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_proxy* layer_shell;
static uint32_t configured_serial;
static int configured;

/* Runs once for each global the compositor announces and binds the three that are needed. The
   layer shell is bound at no more than version 3, the highest that the tables above describe: an
   offer of 4 is bound as 3, an offer of 1 as 1. */
static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, "wl_compositor") == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, "wl_shm") == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, "zwlr_layer_shell_v1") == 0)
        layer_shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, version < 3 ? version : 3);
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* Keeps only the serial, which the acknowledgement must repeat. The proposed size is ignored
   because the size was fixed by set_size. */
static void on_configure(void* data, struct wl_proxy* surface, uint32_t serial, uint32_t w, uint32_t h)
{
    (void)data;
    (void)surface;
    (void)w;
    (void)h;
    configured_serial = serial;
    configured = 1;
}
static void on_closed(void* data, struct wl_proxy* surface)
{
    (void)data;
    (void)surface;
    exit(0);
}
/* libwayland calls the entry at the event's opcode, so the order must be that of
   layer_surface_events. The casts only fit both handlers into one table. */
static void (*const layer_surface_listener[])(void) = {(void (*)(void))on_configure, (void (*)(void))on_closed};

/* data points to the flag that the waiting loop in wayland_overlay reads. A frame callback fires
   once, so it is destroyed here. */
static void on_frame_done(void* data, struct wl_callback* callback, uint32_t time)
{
    (void)time;
    *(int*)data = 1;
    wl_callback_destroy(callback);
}
static const struct wl_callback_listener frame_listener = {on_frame_done};

static int wayland_overlay(int x, int y, int w, int h, uint32_t colour)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "overlay: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* The globals are announced before the roundtrip's own answer, so after this call a pointer
       that is still NULL means the interface is absent. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !layer_shell) {
        fprintf(stderr, "overlay: the compositor offers no layer shell\n");
        return 1;
    }
    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    /* Opcode 0 is get_layer_surface. The first NULL holds the place of the new object's id, which
       libwayland fills in; the second leaves the choice of output to the compositor. */
    struct wl_proxy* layer = wl_proxy_marshal_constructor(layer_shell, 0, &zwlr_layer_surface_v1_interface, NULL, surface,
                                                          NULL, (uint32_t)LAYER_OVERLAY, "overlay");
    wl_proxy_add_listener(layer, (void (**)(void))layer_surface_listener, NULL);
    wl_proxy_marshal(layer, SET_SIZE, (uint32_t)w, (uint32_t)h);
    wl_proxy_marshal(layer, SET_ANCHOR, (uint32_t)(ANCHOR_TOP | ANCHOR_LEFT));
    wl_proxy_marshal(layer, SET_EXCLUSIVE_ZONE, -1); /* placed from the output's edge, not the panels' */
    /* The order is top, right, bottom, left. With the surface anchored top and left, X 100 and Y
       50 send 50, 0, 0, 100 and put its corner at (100, 50). */
    wl_proxy_marshal(layer, SET_MARGIN, y, 0, 0, x);
    /* This first commit carries no buffer on purpose: it asks for the configure event, and the
       protocol forbids attaching a buffer before that has been acknowledged. */
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) >= 0) {
    }
    wl_proxy_marshal(layer, ACK_CONFIGURE, configured_serial);

    /* Four bytes a pixel with no padding: 200 by 100 gives a stride of 800 and a size of 80000. */
    const int stride = w * 4, size = stride * h;
    /* The compositor maps the same memory through this descriptor. A new memfd is empty, so
       ftruncate has to give it its size before it is mapped and written. */
    const int fd = memfd_create("overlay", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) < 0)
        return 1;
    uint32_t* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    for (int i = 0; i < w * h; ++i)
        pixels[i] = 0xFF000000u | colour;
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, w, h);
    int shown = 0;
    /* The frame request belongs to the next commit, so it must come before it. Its answer is taken
       as the sign that the surface is on the screen. */
    wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, &shown);
    wl_surface_commit(surface);
    while (!shown && wl_display_dispatch(display) >= 0) {
    }
    printf("overlay: shown\n");
    fflush(stdout);
    /* Dispatching keeps the connection, and with it the surface, alive; on_closed can still end
       the process from here. */
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: overlay x11|x11-once|wayland X Y W H RRGGBB\n");
        return 2;
    }
    const int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
    const uint32_t colour = (uint32_t)strtoul(argv[6], NULL, 16);
    if (strcmp(argv[1], "x11") == 0 || strcmp(argv[1], "x11-once") == 0)
        return x11_overlay(x, y, w, h, colour, strcmp(argv[1], "x11") == 0);
    if (strcmp(argv[1], "wayland") == 0)
        return wayland_overlay(x, y, w, h, colour);
    fprintf(stderr, "overlay: no such kind of surface: %s\n", argv[1]);
    return 2;
}
