#!/usr/bin/env python3
"""A drawing on the screen that is no window of Windows': an override-redirect X window of another
X client, raised above Wine's windows again and again. x_overlay.py X Y W H SECONDS shows it, red,
at X, Y of the X screen for SECONDS; it prints "mapped" once the X server has mapped it."""
import ctypes
import ctypes.util
import sys
import time


class SetAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


def main():
    x, y, w, h = (int(v) for v in sys.argv[1:5])
    seconds = float(sys.argv[5])
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCreateWindow.restype = ctypes.c_ulong
    xlib.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                                   ctypes.c_ulong, ctypes.POINTER(SetAttributes)]
    for name in ("XMapRaised", "XRaiseWindow"):
        getattr(xlib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("x_overlay: no X display")
    attributes = SetAttributes(background_pixel=0xFF0000, override_redirect=1)
    cw_back_pixel, cw_override_redirect = 1 << 1, 1 << 9
    window = xlib.XCreateWindow(display, xlib.XDefaultRootWindow(display), x, y, w, h, 0, 0, 1, None,
                                cw_back_pixel | cw_override_redirect, ctypes.byref(attributes))
    xlib.XMapRaised(display, window)
    xlib.XSync(display, 0)
    print("mapped", flush=True)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        xlib.XRaiseWindow(display, window)
        xlib.XSync(display, 0)
        time.sleep(0.01)


if __name__ == "__main__":
    main()
