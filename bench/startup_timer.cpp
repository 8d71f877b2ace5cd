// Starts a program and prints the milliseconds until the X server maps a top-level window whose
// title contains the given text; then ends the program. Without a window manager the root window
// reports each map of its children, so no polling is involved.
//
//   startup_timer TITLE TIMEOUT_MS PROGRAM [ARGUMENTS...]
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the program inherits this process's environment, DISPLAY included.
extern char** environ;

namespace {

// Sends both atom requests before reading either reply, so the two names cost one round trip to
// the server. Returns an empty string if neither title property yields text.
std::string windowTitle(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_intern_atom_cookie_t utf8Cookie = xcb_intern_atom(c, 0, 11, "UTF8_STRING");
    const xcb_intern_atom_cookie_t nameCookie = xcb_intern_atom(c, 0, 12, "_NET_WM_NAME");
    xcb_intern_atom_reply_t* utf8 = xcb_intern_atom_reply(c, utf8Cookie, nullptr);
    xcb_intern_atom_reply_t* netName = xcb_intern_atom_reply(c, nameCookie, nullptr);
    std::string title;
    // The UTF-8 title is tried first and WM_NAME only if that left the title empty. A failed atom
    // lookup becomes XCB_ATOM_NONE, which the loop skips. A property stored under another type
    // comes back with no bytes, so it counts as empty too.
    for (const auto& [property, type] : {std::pair{netName ? netName->atom : xcb_atom_t(XCB_ATOM_NONE),
                                                   utf8 ? utf8->atom : xcb_atom_t(XCB_ATOM_NONE)},
                                         std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        if (property == XCB_ATOM_NONE || !title.empty())
            continue;
        // The length limit is in 32-bit units: 1024 of them allow up to 4096 bytes of title.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
        if (reply) {
            // The property value has no terminating null, so its length must be passed along.
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
    }
    std::free(utf8);
    std::free(netName);
    return title;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: startup_timer TITLE TIMEOUT_MS PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    const long timeoutMs = std::atol(argv[2]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_timer: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    // The mask must be in place before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    // Taken before the spawn, so creating the process is part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // The path is used as given, without a PATH search. argv + 3 serves as the child's argument
    // list because argv itself ends with a null pointer.
    if (posix_spawn(&child, argv[3], nullptr, nullptr, argv + 3, environ) != 0) {
        std::fprintf(stderr, "startup_timer: cannot start %s\n", argv[3]);
        return 1;
    }
    double mappedMs = -1;
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (mappedMs < 0) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeoutMs)
            break;
        int status = 0;
        // A child that has ended is reaped here; zeroing the pid keeps the code after the loop
        // from signalling or waiting for it again.
        if (waitpid(child, &status, WNOHANG) == child) {
            child = 0;
            break;
        }
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            // Wakes as soon as the connection has data, and after 10 ms at the latest, so that the
            // time limit and the child's exit are checked again.
            poll(&pfd, 1, 10);
            continue;
        }
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            // Read before windowTitle, whose round trips would otherwise be added to the result.
            const auto at = std::chrono::steady_clock::now();
            if (!map->override_redirect && windowTitle(c, map->window).find(wanted) != std::string::npos)
                mappedMs = std::chrono::duration<double, std::milli>(at - start).count();
        }
        std::free(event);
    }
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    xcb_disconnect(c);
    // Still -1 after a timeout and also when the program ended before a matching window was
    // mapped.
    if (mappedMs < 0) {
        std::fprintf(stderr, "startup_timer: no window titled \"%s\" within %ld ms\n", wanted.c_str(), timeoutMs);
        return 1;
    }
    std::printf("%.1f\n", mappedMs);
    return 0;
}
