#!/usr/bin/env python3
"""A stand-in desktop for tests: answers the idle inhibits of the freedesktop screen saver and of
the desktop portal on the session bus, and writes every call to a log, one line each:

    Inhibit APPLICATION|REASON -> COOKIE        UnInhibit COOKIE
    PortalInhibit FLAGS|REASON -> REQUEST       Close REQUEST

Usage: inhibit_service.py LOG [screensaver] [portal] [silent] [held]
`silent` owns the screen saver's name but never answers, as a hung service would; `held` owns it
and answers the calls it holds (logged "Unanswered" on arrival) only when it gets SIGUSR1. Prints
"ready" once it owns its names.
"""
import signal
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

log_path = sys.argv[1]
wanted = set(sys.argv[2:])


def record(line):
    with open(log_path, "a") as log:
        log.write(line + "\n")
        log.flush()


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, silent):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.cookie = 0
        self.silent = silent
        self.unanswered = []

    def answer_held(self):
        for application, reason, reply in self.unanswered:
            self.cookie += 1
            record(f"Inhibit {application}|{reason} -> {self.cookie}")
            reply(dbus.UInt32(self.cookie))
        self.unanswered = []
        return GLib.SOURCE_CONTINUE

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Inhibit(self, application, reason, reply, error):
        if self.silent:
            record(f"Unanswered {application}|{reason}")
            self.unanswered.append((application, reason, reply))
            return
        self.cookie += 1
        record(f"Inhibit {application}|{reason} -> {self.cookie}")
        reply(dbus.UInt32(self.cookie))

    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        record(f"UnInhibit {cookie}")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method("org.freedesktop.portal.Request", in_signature="", out_signature="")
    def Close(self):
        record(f"Close {self.path}")
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.count = 0
        self.requests = []

    @dbus.service.method("org.freedesktop.portal.Inhibit", in_signature="sua{sv}", out_signature="o")
    def Inhibit(self, window, flags, options):
        self.count += 1
        path = f"/org/freedesktop/portal/desktop/request/test/t{self.count}"
        self.requests.append(Request(self.bus, path))
        record(f"PortalInhibit {int(flags)}|{options.get('reason', '')} -> {path}")
        return dbus.ObjectPath(path)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = []
    if wanted & {"screensaver", "silent", "held"}:
        keep.append(dbus.service.BusName("org.freedesktop.ScreenSaver", bus))
        screen_saver = ScreenSaver(bus, bool(wanted & {"silent", "held"}))
        keep.append(screen_saver)
        if "held" in wanted:
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, screen_saver.answer_held)
    if "portal" in wanted:
        keep.append(dbus.service.BusName("org.freedesktop.portal.Desktop", bus))
        keep.append(Portal(bus))
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
