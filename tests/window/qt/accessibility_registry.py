#!/usr/bin/python3
"""An accessibility registry (org.a11y.Bus) on the session bus, with
accessibility on, as at-spi-bus-launcher is with a screen reader running.

    accessibility_registry.py FIRST [LATER]

GetAddress names the bus FIRST, and, when LATER is given, LATER from its
second answer on: a registry whose answer changes between the program's own
question and Qt's. Each GetAddress is logged on standard output; "ready" goes
to descriptor 3 once the name is owned.
"""
import os
import sys

from gi.repository import Gio, GLib

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""<node>
<interface name='org.a11y.Bus'>
  <method name='GetAddress'><arg type='s' direction='out'/></method>
</interface>
<interface name='org.a11y.Status'>
  <property name='IsEnabled' type='b' access='readwrite'/>
  <property name='ScreenReaderEnabled' type='b' access='readwrite'/>
</interface>
</node>""").interfaces


def main():
    first = sys.argv[1]
    later = sys.argv[2] if len(sys.argv) > 2 else first
    answers = [0]

    def call(connection, sender, path, interface, method, parameters, invocation):
        answers[0] += 1
        address = first if answers[0] == 1 else later
        print("GetAddress %d: %s" % (answers[0], address), flush=True)
        invocation.return_value(GLib.Variant("(s)", (address,)))

    def get(connection, sender, path, interface, name):
        return GLib.Variant("b", True)

    def acquired(connection, name):
        os.write(3, b"ready\n")
        os.close(3)

    def lost(connection, name):
        print("org.a11y.Bus not owned", flush=True)
        loop.quit()

    def on_bus(connection, name):
        for interface in INTERFACES:
            connection.register_object("/org/a11y/bus", interface, call, get, None)

    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE,
                     on_bus, acquired, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
