#!/usr/bin/python3
"""The program as a screen reader finds it, through AT-SPI.

    accessible_press.py [--box-open] PROGRAM STANDIN_DIR

Run on a private session bus (dbus-run-session) under a display of its own
(accessible_press.sh starts both). Switches accessibility on as a running
screen reader does, with org.a11y.Status IsEnabled on the accessibility bus,
starts PROGRAM with the stand-in netstat first on PATH, reads its tree, presses
"Show IT" through the button's action and reads the text box's text back.

With --box-open, netstat is nowhere on PATH at first: the press opens the
error box, and the button's action, which the modal box does not block as it
blocks the mouse and the keyboard, is taken twice more while the box is open.
There must be one box all along; once it is closed, with the stand-in put on
PATH, a press shows the stand-in's output.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# get_action_name is what Debian 12's Atspi has; later ones call it deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning)



def shown_text(name):
    """A text the program shows, as the header every test takes it from has it."""
    header = pathlib.Path(__file__).resolve().parents[2] / "support" / "shown_texts.h"
    match = re.search(r"\b%s\[\] = (?:u8)?\"([^\"]*)\"" % name, header.read_text(encoding="utf-8"))
    return match.group(1)


CAPTION = shown_text("kCaption")
CANNOT_START = shown_text("kCannotStartUtf8")
BUTTON = "Show IT"
BOX = "Ausgabe von netstat"
OUTPUT = "".join(line + "\n" for line in [
    "Active Internet connections (servers and established)",
    "Proto Recv-Q Send-Q Local Address           Foreign Address         State      ",
    "tcp        0      0 0.0.0.0:22              0.0.0.0:*               LISTEN     ",
    "tcp        0      0 127.0.0.1:631           0.0.0.0:*               LISTEN     ",
    "tcp        0      0 192.168.1.20:51234      140.82.121.4:443        ESTABLISHED",
    "tcp6       0      0 :::22                   :::*                    LISTEN     ",
    "udp        0      0 0.0.0.0:68              0.0.0.0:*                          ",
    "udp6       0      0 :::5353                 :::*                               ",
])
WAIT = 30  # seconds for the window to appear and for the press to show


def switch_accessibility_on():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def role(accessible):
    return accessible.get_role_name()


def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def tree(accessible, depth=0):
    states = accessible.get_state_set()
    shown = [s.value_nick for s in Atspi.StateType.__enum_values__.values()
             if s not in (Atspi.StateType.INVALID, Atspi.StateType.LAST_DEFINED)
             and states.contains(s)]
    line = "%s%s %r [%s]\n" % ("  " * depth, role(accessible), accessible.get_name(),
                               " ".join(shown))
    return line + "".join(tree(child, depth + 1) for child in children(accessible))


def find_application(pid):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for application in children(desktop):
            try:
                if application is not None and application.get_process_id() == pid \
                        and application.get_child_count() > 0:
                    return application
            except GLib.Error:
                pass  # an application that went away while we looked
        time.sleep(0.2)
    return None


def take_screenshot(target):
    # weston-screenshooter writes wayland-screenshot-<time>.png into its
    # working folder; weston must run with --debug to let it.
    folder = os.path.dirname(os.path.abspath(target))
    before = set(os.listdir(folder))
    time.sleep(1)  # the repaint after the press reaches the compositor
    result = subprocess.run(["weston-screenshooter"], cwd=folder, capture_output=True, text=True)
    made = [name for name in set(os.listdir(folder)) - before
            if name.startswith("wayland-screenshot")]
    check(result.returncode == 0 and len(made) == 1,
          "weston-screenshooter took a picture: %s" % (result.stderr.strip() or made))
    if made:
        os.replace(os.path.join(folder, made[0]), target)


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def wait_until(condition):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def text_of(box):
    return Atspi.Text.get_text(box, 0, Atspi.Text.get_character_count(box))


def press(button):
    """Presses through the button's action, as a screen reader's user does."""
    names = [Atspi.Action.get_action_name(button, i)
             for i in range(Atspi.Action.get_n_actions(button))]
    if not check("Press" in names, "the button's actions include Press: %r" % names):
        return False
    Atspi.Action.do_action(button, names.index("Press"))
    return True


def shown_controls(frame):
    return {child.get_name(): child for child in children(frame)
            if child.get_state_set().contains(Atspi.StateType.SHOWING)}


def window_and_press(application):
    """The window as a screen reader finds it, and a press that shows the output."""
    # The frame named by the caption, with the two controls right under it.
    frames = children(application)
    check(len(frames) == 1, "one top-level object")
    frame = frames[0]
    check(role(frame) == "frame", "the top-level object is a frame, not a %s" % role(frame))
    check(frame.get_name() == CAPTION, "the frame is named by the caption: %r"
          % frame.get_name())
    controls = shown_controls(frame)
    check(sorted(controls) == sorted([BUTTON, BOX]),
          "the frame shows the button and the box and nothing nameless between: %r"
          % sorted(controls))
    # The window's own scroll bars and the square between them are there
    # for a screen reader only while they show: at the designed size, none.
    others = [child for child in children(frame) if child.get_name() not in (BUTTON, BOX)]
    check(sorted(role(other) for other in others).count("scroll bar") == 2,
          "the frame holds its two scroll bars: %r" % [role(other) for other in others])
    check(not any(other.get_state_set().contains(Atspi.StateType.VISIBLE)
                  or other.get_state_set().contains(Atspi.StateType.SHOWING)
                  for other in others),
          "the hidden bars and corner are invisible: %r"
          % [(role(other), other.get_state_set().get_states()) for other in others])
    button, box = controls.get(BUTTON), controls.get(BOX)
    if button is None or box is None:
        return 1

    check(role(button) == "push button", "the button is a push button: %s" % role(button))
    check(role(box) == "text", "the box is a text: %s" % role(box))
    states = box.get_state_set()
    check(states.contains(Atspi.StateType.READ_ONLY)
          and not states.contains(Atspi.StateType.EDITABLE), "the box is read-only")
    check(states.contains(Atspi.StateType.MULTI_LINE), "the box is multi-line")

    if not press(button):
        return 1
    wait_until(lambda: text_of(box) == OUTPUT)
    shown = text_of(box)
    check(shown == OUTPUT, "after the press the box's text is the output: %r" % shown)
    if os.environ.get("VARNOLT_SCREENSHOT"):
        take_screenshot(os.environ["VARNOLT_SCREENSHOT"])
    return 0


def descendants(accessible):
    return [accessible] + [d for child in children(accessible) for d in descendants(child)]


def is_pressed(button):
    Atspi.Accessible.clear_cache(button)  # as the program has it now
    return button.get_state_set().contains(Atspi.StateType.PRESSED)


def error_boxes(application):
    return [child for child in children(application) if child.get_name() == CANNOT_START]


def press_while_box_open(application, path_folder, standin):
    """Presses taken while the error box of the first is open run no press of their own."""
    frame = children(application)[0]
    controls = shown_controls(frame)
    button, box = controls.get(BUTTON), controls.get(BOX)
    if not check(button is not None and box is not None, "the button and the box: %r"
                 % sorted(controls)):
        return 1
    if not press(button):
        return 1
    if not check(wait_until(lambda: len(error_boxes(application)) == 1),
                 "the press opens one error box:\n%s" % tree(application)):
        return 1
    first_box = error_boxes(application)[0]
    for _ in range(2):
        # Qt answers the action once the button is held down, and lets it go
        # a moment later, as the click its press would run from.
        if not press(button):
            return 1
        check(wait_until(lambda: not is_pressed(button)), "the action lets the button go")
        check(len(error_boxes(application)) == 1,
              "a press while the box is open opens no box of its own:\n%s" % tree(application))
    # The user closes the one box there is; a box of another press would stay.
    ok = [child for child in descendants(first_box)
          if role(child) == "push button" and child.get_name() == "OK"]
    if not check(len(ok) == 1, "the box has its OK button:\n%s" % tree(first_box)):
        return 1
    press(ok[0])
    if not check(wait_until(lambda: not error_boxes(application)),
                 "its OK closes the box, and no other is left:\n%s" % tree(application)):
        return 1

    os.symlink(os.path.join(standin, "netstat"), os.path.join(path_folder, "netstat"))
    if not press(button):
        return 1
    wait_until(lambda: text_of(box) == OUTPUT)
    shown = text_of(box)
    check(shown == OUTPUT, "once the box is closed a press shows the output: %r" % shown)
    check(not error_boxes(application), "and opens no box:\n%s" % tree(application))
    return 0


def main():
    arguments = sys.argv[1:]
    box_open = arguments[:1] == ["--box-open"]
    if box_open:
        arguments = arguments[1:]
    # The program takes no relative PATH entry, so the stand-in's folder is made absolute.
    program, standin = arguments[0], os.path.abspath(arguments[1])
    switch_accessibility_on()
    env = dict(os.environ)
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)  # switched on as a screen reader does
    env.pop("AT_SPI_BUS_ADDRESS", None)
    env["VARNOLT_STANDIN"] = "--out " + OUTPUT.encode().hex()
    with tempfile.TemporaryDirectory() as path_folder:
        # Where netstat is looked for: the stand-in's folder, or at first one
        # without a netstat (not even the machine's own).
        env["PATH"] = path_folder if box_open else standin + os.pathsep + env.get("PATH", "")
        child = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL)
        try:
            application = find_application(child.pid)
            if application is None:
                print("no accessible application for the program within %d s (exit status %s)"
                      % (WAIT, child.poll()))
                return 1
            print(tree(application), end="")
            if box_open:
                return press_while_box_open(application, path_folder, standin)
            return window_and_press(application)
        finally:
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


if __name__ == "__main__":
    status = main()
    for failure in failures:
        print("FAILED:", failure)
    sys.exit(1 if failures or status else 0)
