#!/usr/bin/env python3
"""Reads both programs' windows through AT-SPI, as a screen reader does, and checks what it hears.

Run by accessibility_test.sh, which starts the programs on an accessibility bus. Prints each tree
it reads: role, name, the relations to labels and the focus.
"""
import sys
import time

import pyatspi

TIMEOUT = 20.0


def fail(message):
    print(f"accessibility_test: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(what, find):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    fail(f"{what} did not appear within {TIMEOUT:.0f} s")


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def walk(acc):
    yield acc
    for child in children(acc):
        if child is not None:
            yield from walk(child)


def application(name):
    def find():
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app is not None and app.name == name:
                return app
        return None
    return wait_for(f"the application {name}", find)


def window(app, title):
    def find():
        for w in children(app):
            if w is not None and w.name == title:
                return w
        return None
    return wait_for(f"the window '{title}'", find)


def related_objects(acc, relation):
    objects = []
    for rel in acc.getRelationSet():
        if rel.getRelationType() == relation:
            objects += [rel.getTarget(i) for i in range(rel.getNTargets())]
    return objects


def related(acc, relation):
    return [o.name for o in related_objects(acc, relation)]


def focused(acc):
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def describe(acc, depth=0):
    """One line per object, as a screen reader would name it."""
    line = f"{'  ' * depth}{acc.getRoleName()} \"{acc.name}\""
    labels = related(acc, pyatspi.RELATION_LABELLED_BY)
    if labels:
        line += " labelled by " + ", ".join(f'"{n}"' for n in labels)
    targets = related(acc, pyatspi.RELATION_LABEL_FOR)
    if targets:
        line += " label for " + ", ".join(f'"{n}"' for n in targets)
    if focused(acc):
        line += " [focused]"
    lines = [line]
    for child in children(acc):
        if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
            lines += describe(child, depth + 1)
    return lines


def one(acc, role, name):
    matches = [a for a in walk(acc) if a.getRoleName() == role and a.name == name]
    if len(matches) != 1:
        fail(f"expected one {role} named '{name}', found {len(matches)}")
    return matches[0]


def press(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    fail(f"'{acc.name}' offers no press action")


def check_vantorix3():
    app = application("vantorix3")
    main = window(app, "Vantorix 3: Featuring the Quarnvell 1.0 Engine")
    # The first focus goes to the console once the window is active.
    wait_for("the focus on the console", lambda: next((a for a in walk(main) if focused(a)), None))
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
    if not focused(console):
        fail("the console does not have the first focus")
    for caption in ("Begin Test", "Begin Chat Room!!", "Start Kestrom 1.0 (CPU stability)", "About..."):
        one(main, "push button", caption)
    one(main, "label", "Test not run.")


def check_kestrom():
    app = application("kestrom")
    main = window(app, "Kestrom 1.0")
    print("kestrom, main window:")
    print("\n".join(describe(main)))
    if main.getRoleName() != "dialog":
        fail(f"the main window is a {main.getRoleName()}, not a dialog")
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
    stop = one(generator, "push button", "Stop!!")
    if focused(stop):
        fail("the focus is on 'Stop!!' as the run starts")
    press(stop)
    wait_for("the generator window to close",
             lambda: None if any(w is not None and w.name == "Generating Fractals..." for w in children(app)) else True)


def main():
    check_vantorix3()
    check_kestrom()
    print("accessibility_test: both programs read as expected")


if __name__ == "__main__":
    main()
