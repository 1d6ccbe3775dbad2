"""A stand-in for the desktop's screen saver on a session bus: it answers org.freedesktop.ScreenSaver
Inhibit and UnInhibit and prints each call, and each caller that leaves the bus, one a line."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.ScreenSaver"


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.next_cookie = 1

    @dbus.service.method(NAME, in_signature="ss", out_signature="u", sender_keyword="sender")
    def Inhibit(self, application, reason, sender=None):
        cookie = self.next_cookie
        self.next_cookie += 1
        print(f"inhibit {cookie} {sender} {application}", flush=True)
        return cookie

    @dbus.service.method(NAME, in_signature="u", sender_keyword="sender")
    def UnInhibit(self, cookie, sender=None):
        print(f"uninhibit {cookie} {sender}", flush=True)


def left(name, old, new):
    if name.startswith(":") and old and not new:
        print(f"left {name}", flush=True)


if __name__ == "__main__":
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    held = dbus.service.BusName(NAME, bus)
    service = ScreenSaver(bus)
    bus.add_signal_receiver(left, signal_name="NameOwnerChanged", dbus_interface="org.freedesktop.DBus")
    print("ready", flush=True)
    GLib.MainLoop().run()
