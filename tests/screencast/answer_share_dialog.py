"""A user of the GNOME portal's "Screen Share" dialog, through AT-SPI: every time the dialog
appears it chooses the first monitor and presses Share, or with "cancel" presses Cancel. Runs until
it is ended (run-with-mutter.sh ends it with the session); prints one line per answer.
Usage: answer_share_dialog.py share|cancel
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import pyatspi  # noqa: E402
import atspi  # noqa: E402

APP = "xdg-desktop-portal-gnome"


def portal_application():
    """The portal's own application, found while it is the only one: a program that waits for the
    portal's answer cannot answer AT-SPI either, and asking its name would wait for it."""
    while True:
        for app in atspi.children(pyatspi.Registry.getDesktop(0)):
            if app is not None and app.name == APP:
                return app
        time.sleep(0.1)


def dialogs(app):
    for w in atspi.children(app):
        if w is not None and w.name == "Screen Share" and w.getState().contains(pyatspi.STATE_SHOWING):
            yield w


def button(dialog, label):
    for acc in atspi.walk(dialog):
        if acc.getRoleName() == "push button" and label in acc.name.replace("_", "").split():
            return acc
    return None


def answer(dialog, choice):
    if choice == "share":
        monitors = [a for a in atspi.walk(dialog) if a.getRoleName() == "list"]
        if not monitors or monitors[0].childCount == 0:
            return False
        monitors[0].querySelection().selectChild(0)
    target = button(dialog, "Share" if choice == "share" else "Cancel")
    if target is None:
        return False
    atspi.press(target)
    return True


def main():
    choice = sys.argv[1] if len(sys.argv) > 1 else "share"
    answered = set()
    app = portal_application()
    print("answer_share_dialog: watching the portal's dialogs", flush=True)
    while True:
        try:
            for dialog in dialogs(app):
                key = hash(dialog)
                if key not in answered and answer(dialog, choice):
                    answered.add(key)
                    print(f"answer_share_dialog: pressed {choice}", flush=True)
        except Exception as error:  # a dialog that went while it was read: look again
            print(f"answer_share_dialog: {error}", flush=True)
        time.sleep(0.1)


if __name__ == "__main__":
    main()
