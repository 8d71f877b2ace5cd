#!/usr/bin/python3
"""Another program changes the screen under a running artifact test: once the test picture moves
(a child window of a window that fills the screen), it inverts W x H pixels in the middle of the
picture on the root window, through every window over it (a graphics context that includes
inferiors), with the server grabbed so that the picture stands still meanwhile. The pixels then
travel with the picture, and a check that reads the screen must count exactly W x H of them:
every one differs from what the picture showed there, whatever its colour.

Usage: paint_on_picture.py W H   (under an X display). Prints "paint_on_picture: inverted ..."
once done and ends; fails when no moving picture was seen within the deadline.
"""
import ctypes
import select
import sys
import time

DEADLINE = 120.0  # a failure bound: the run starts when the test is begun
IS_VIEWABLE = 2
INPUT_OUTPUT = 1
GX_XOR = 6
INCLUDE_INFERIORS = 1


def fail(message):
    print(f"paint_on_picture: {message}", file=sys.stderr)
    sys.exit(1)


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class ConfigureEvent(ctypes.Structure):
    # XCreateWindowEvent has the same layout up to its size: parent in `event`.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("configure", ConfigureEvent), ("pad", ctypes.c_long * 24)]


x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_ulong)]
x11.XCreateGC.restype = ctypes.c_void_p
x11.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
x11.XSetFunction.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
x11.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
x11.XSetSubwindowMode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
x11.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint]
x11.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XGrabServer.argtypes = [ctypes.c_void_p]
x11.XUngrabServer.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
SUBSTRUCTURE_NOTIFY = 1 << 19
CREATE_NOTIFY = 16
CONFIGURE_NOTIFY = 22

# Windows come and go while the tree is walked: an error about one that has gone is no failure.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, event: 0)
x11.XSetErrorHandler(ignore_errors)


def children(display, window):
    root, parent, kids, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                          ctypes.byref(count)):
        return []
    found = [kids[i] for i in range(count.value)]
    if kids:
        x11.XFree(kids)
    return found


def attributes(display, window):
    a = WindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(a)):
        return None
    return a


def on_root(display, root, window):
    x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
    return x.value, y.value


def select_everywhere(display, window, depth=0):
    """Asks for the creation and the moves of every window inside `window`, as far down as the
    test picture lies (a frame, the test window, the picture)."""
    x11.XSelectInput(display, window, SUBSTRUCTURE_NOTIFY)
    if depth < 4:
        for child in children(display, window):
            select_everywhere(display, child, depth + 1)


def paint(display, root, screen, window, w, h):
    """With the server grabbed: where `window` is the test picture (viewable, inside a window that
    fills the screen, big enough), inverts w x h pixels in its middle. Returns what was done, or
    None where it is not the picture."""
    x11.XGrabServer(display)
    try:
        a = attributes(display, window)
        if a is None or a.map_state != IS_VIEWABLE or a.class_ != INPUT_OUTPUT:
            return None
        root_, parent, kids, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(display, window, ctypes.byref(root_), ctypes.byref(parent), ctypes.byref(kids),
                              ctypes.byref(count)):
            return None
        if kids:
            x11.XFree(kids)
        p = attributes(display, parent.value)
        if p is None or (p.width, p.height) != screen or a.width >= p.width or a.height >= p.height:
            return None
        if a.width < w + 2 or a.height < h + 2:
            fail(f"the picture, {a.width} x {a.height}, is too small for {w} x {h} pixels")
        left, top = on_root(display, root, window)
        x, y = left + (a.width - w) // 2, top + (a.height - h) // 2
        gc = x11.XCreateGC(display, root, 0, None)
        x11.XSetFunction(display, gc, GX_XOR)
        x11.XSetForeground(display, gc, 0xFFFFFF)
        x11.XSetSubwindowMode(display, gc, INCLUDE_INFERIORS)
        x11.XFillRectangle(display, root, gc, x, y, w, h)
        x11.XFreeGC(display, gc)
        return f"inverted {w} x {h} = {w * h} pixels at {x}, {y} on the {a.width} x {a.height} picture at {left}, {top}"
    finally:
        x11.XUngrabServer(display)
        x11.XSync(display, 0)


def main():
    if len(sys.argv) != 3 or not all(a.isdigit() and int(a) > 0 for a in sys.argv[1:]):
        fail("usage: paint_on_picture.py W H")
    w, h = int(sys.argv[1]), int(sys.argv[2])
    display = x11.XOpenDisplay(None)
    if not display:
        fail("no X display")
    root = x11.XDefaultRootWindow(display)
    r = attributes(display, root)
    screen = (r.width, r.height)
    # The server tells of every move as it carries it out, however busy: no looking around that
    # could come too late for a motion loop of a fraction of a second.
    select_everywhere(display, root)
    x11.XFlush(display)
    deadline = time.monotonic() + DEADLINE
    places = {}  # window: its last place and size, from its moves
    event = Event()
    while time.monotonic() < deadline:
        if not x11.XPending(display):
            select.select([x11.XConnectionNumber(display)], [], [], 0.5)
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == CREATE_NOTIFY:
            x11.XSelectInput(display, event.configure.window, SUBSTRUCTURE_NOTIFY)
            continue
        if event.type != CONFIGURE_NOTIFY or event.configure.event == root:
            continue
        c = event.configure
        before = places.get(c.window)
        places[c.window] = (c.x, c.y, c.width, c.height)
        # A child window moved without changing its size: the motion loop may run. It still runs
        # when the window moves again between this and a round trip to the server (the events of
        # the moves until then are in once the round trip is over): only then is it painted, so
        # that a move seen late, of a motion already over, paints nothing.
        if before and before[2:] == (c.width, c.height) and before[:2] != (c.x, c.y):
            x11.XSync(display, 0)
            moved = False
            while x11.XPending(display):
                x11.XNextEvent(display, ctypes.byref(event))
                if event.type == CREATE_NOTIFY:
                    x11.XSelectInput(display, event.configure.window, SUBSTRUCTURE_NOTIFY)
                elif event.type == CONFIGURE_NOTIFY and event.configure.window == c.window:
                    e = event.configure
                    moved = moved or places[c.window][:2] != (e.x, e.y)
                    places[c.window] = (e.x, e.y, e.width, e.height)
            done = moved and paint(display, root, screen, c.window, w, h)
            if done:
                print(f"paint_on_picture: {done}", flush=True)
                return
    fail(f"no moving test picture was seen within {DEADLINE:.0f} s")


if __name__ == "__main__":
    main()
