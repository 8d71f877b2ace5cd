"""Reading programs through AT-SPI as a screen reader does: finding applications, windows and
objects, their relations and focus, and pressing buttons. Shared by the tests that run our programs
on an accessibility bus (support/with-accessibility-bus.sh).
"""
import os
import subprocess
import sys
import time

import pyatspi

TIMEOUT = 60.0  # a failure bound, long enough for a loaded machine
VANTORIX3_TITLE = "Vantorix 3: Featuring the Quarnvell 1.0 Engine"


def fail(message):
    print(f"{os.path.basename(sys.argv[0])}: {message}", file=sys.stderr)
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


def stop(program):
    """Ends the program: asked first, then killed if it has not gone after 10 s."""
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()


def begin_test():
    """Presses Begin Test in vantorix3's main window once its score label shows. Returns the score
    label and a function that reads the console's lines."""
    main = window(application("vantorix3"), VANTORIX3_TITLE)
    score = wait_for("the score label", lambda: next(
        (a for a in walk(main) if a.getRoleName() == "label" and a.name == "Test not run."), None))
    press(one(main, "push button", "Begin Test"))
    console = one(main, "text", "Program Messages:").queryText()
    return score, lambda: console.getText(0, -1).replace("\r\n", "\n").split("\n")
