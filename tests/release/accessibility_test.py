#!/usr/bin/env python3
"""Reads both programs' windows through AT-SPI, as a screen reader does, and checks what it hears.

Run by accessibility_test.sh, which starts vantorix3 on an accessibility bus; kestrom is started
here, after vantorix3 has been read. Prints each tree it reads: role, name, the relations to
labels and the focus.
"""
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
from atspi import application, children, describe, fail, focused, one, press, related, related_objects, wait_for, walk, window  # noqa: E402

def key(name):
    """Presses a key on the X keyboard, into the window that has the input focus."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def gone(app, title):
    return None if any(w is not None and w.name == title for w in children(app)) else True


def check_closes_with_keys(app, opener, title, button):
    """The window `title` that pressing `opener` opens has its first focus on its push button
    `button`, and Enter, keypad Enter and Escape each close it."""
    for name in ("Return", "KP_Enter", "Escape"):
        press(opener)
        box = window(app, title)
        # A container of the focused object may report the focus too: the innermost one has it.
        first = wait_for(f"the focus in '{title}'", lambda: ([a for a in walk(box) if focused(a)] or [None])[-1])
        print(f"{title}: the first focus is on the {first.getRoleName()} \"{first.name}\"")
        if first.getRoleName() != "push button" or first.name != button:
            fail(f"the first focus in '{title}' is on the {first.getRoleName()} '{first.name}', not on '{button}'")
        key(name)
        wait_for(f"{name} to close '{title}'", lambda: gone(app, title))


def check_vantorix3():
    app = application("vantorix3")
    main = window(app, "Vantorix 3: Featuring the Quarnvell 1.0 Engine")
    # The first focus goes to the console once the window is active.
    console = wait_for("the console", lambda: next((a for a in walk(main) if a.getRoleName() == "text"), None))
    wait_for("the focus on the console", lambda: console if focused(console) else None)
    print("vantorix3, main window:")
    print("\n".join(describe(main)))
    if main.getRoleName() != "frame":
        fail(f"the main window is a {main.getRoleName()}, not a frame")
    console = one(main, "text", "Program Messages:")
    if related(console, pyatspi.RELATION_LABELLED_BY) != ["Program Messages:"]:
        fail("the console is not labelled by 'Program Messages:'")
    label = one(main, "label", "Program Messages:")
    if related(label, pyatspi.RELATION_LABEL_FOR) != ["Program Messages:"]:
        fail("'Program Messages:' is not the console's label")
    for caption in ("Begin Test", "Begin Chat Room!!", "Start Kestrom 1.0 (CPU stability)", "About..."):
        one(main, "push button", caption)
    one(main, "label", "Test not run.")
    one(main, "image", "Vantorix 3 icon")
    check_closes_with_keys(app, one(main, "push button", "About..."), "About this zorb...", "OK")


def check_kestrom():
    app = application("kestrom")
    main = window(app, "Kestrom 1.0")
    print("kestrom, main window:")
    print("\n".join(describe(main)))
    if main.getRoleName() != "dialog":
        fail(f"the main window is a {main.getRoleName()}, not a dialog")
    one(main, "image", "Kestrom icon")
    about_button = one(main, "push button", "About...")
    press(about_button)
    about = window(app, "About Kestrom")
    wait_for("the about window's OK", lambda: next(
        (a for a in walk(about) if a.name == "OK"), None))
    print("kestrom, about window:")
    print("\n".join(describe(about)))
    one(about, "image", "A fractal in greens and blues")
    one(about, "push button", "OK")
    key("Escape")
    wait_for("Escape to close 'About Kestrom'", lambda: gone(app, "About Kestrom"))
    check_closes_with_keys(app, about_button, "About Kestrom", "OK")
    press(one(main, "push button", "Begin Fractal Testing!"))

    generator = window(app, "Generating Fractals...")
    wait_for("the generator's labels", lambda: next(
        (a for a in walk(generator) if a.getRoleName() == "label" and a.name == "Current Type of Fractal:"), None))
    print("kestrom, generator window:")
    print("\n".join(describe(generator)))
    if generator.getRoleName() != "frame":
        fail(f"the generator window is a {generator.getRoleName()}, not a frame")
    for caption in ("This test was started on:", "Number of fractals generated:", "Current Type of Fractal:"):
        label = one(generator, "label", caption)
        # The values change as the run goes on: the relation leads to the object, whatever it says.
        values = related_objects(label, pyatspi.RELATION_LABEL_FOR)
        if len(values) != 1 or values[0].getRoleName() != "label":
            fail(f"'{caption}' labels {[v.name for v in values]}, not one value label")
        if related(values[0], pyatspi.RELATION_LABELLED_BY) != [caption]:
            fail(f"the value '{values[0].name}' is not labelled by '{caption}'")
    # The focus reaches the new window a little after it is shown: wait for it to land anywhere,
    # then check where.
    first = wait_for("the focus in the generator window", lambda: next((a for a in walk(generator) if focused(a)), None))
    print(f"kestrom, generator window: the first focus is on the {first.getRoleName()} \"{first.name}\"")
    stop = one(generator, "push button", "Stop!!")
    if focused(stop):
        fail("the focus is on 'Stop!!' as the run starts")
    press(stop)
    wait_for("the generator window to close",
             lambda: None if any(w is not None and w.name == "Generating Fractals..." for w in children(app)) else True)


def main():
    # kestrom starts only once vantorix3 has been read: the window manager gives the input focus to
    # the window mapped last, and vantorix3's first focus is part of what is checked.
    check_vantorix3()
    with open(os.environ["KESTROM_LOG"], "w") as log:
        kestrom = subprocess.Popen([os.environ["KESTROM_PROGRAM"]], stdout=log, stderr=subprocess.STDOUT)
        try:
            check_kestrom()
        finally:
            kestrom.kill()
            kestrom.wait()
    print("accessibility_test: both programs read as expected")


if __name__ == "__main__":
    main()
