#!/usr/bin/python3
"""An installed (or a user's own) program folder works: vantorix3, started by the given command,
shows its main window and runs its test over exactly as many bitmaps as given, each scoring 0;
kestrom, started by its command, shows its main window. Read through AT-SPI, as a user sees them.

With --painted W H another program inverts W x H pixels of the moving test picture on the screen
(paint_on_picture.py) during the run: then exactly one bitmap must report W x H artifacts, the
others 0, and the score must be W x H. A check that does not read the screen fails that.

Usage: folder_run_test.py [--painted W H] <vantorix3 command> <kestrom command> <number of bitmaps>
(on an accessibility bus, under an X display). The programs' error output goes to a log, shown
when a step fails.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
from atspi import application, begin_test, fail, stop, wait_for, window  # noqa: E402

KESTROM_TITLE = "Kestrom 1.0"
PAINTER = os.path.join(os.path.dirname(os.path.realpath(__file__)), "paint_on_picture.py")


def started(command, log):
    # A working folder without bitmaps: what the program finds comes from its program folder.
    return subprocess.Popen([command], stdout=subprocess.DEVNULL, stderr=log, cwd=tempfile.gettempdir())


def run_vantorix3(command, bitmaps, log, painted=None):
    program = started(command, log)
    painter = None
    try:
        if painted:
            painter = subprocess.Popen([sys.executable, PAINTER, *map(str, painted)], stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
        score, console_lines = begin_test()
        wait_for("the score", lambda: score if score.name.endswith("RazareziDedad") else None)
        shown = score.name
        lines = console_lines()
    finally:
        stop(program)
        if painter:
            if painter.poll() is None:
                stop(painter)
                painter_status = "still looking for the picture"
            else:
                painter_status = painter.returncode
            painter_said = painter.stdout.read().strip()
    print(f"vantorix3 ({command}), {bitmaps} bitmaps: {shown}")
    print("\n".join("  " + line for line in lines))
    if f"Loading bitmap{bitmaps}" in lines:
        fail(f"the run tested more than {bitmaps} bitmaps")
    k = painted[0] * painted[1] if painted else 0
    if painted:
        print(painter_said)
        if painter_status != 0:
            fail(f"the screen was not changed under the run ({painter_status})")
    # Each bitmap's count: 0, except the one under the changed pixels, which must count all of them.
    counts = []
    for i in range(bitmaps):
        prefix = f"Bitmap{i} reported "
        line = next((line for line in lines if line.startswith(prefix) and line.endswith(" artifacts.")), None)
        if line is None:
            fail(f"bitmap {i} reported no count")
        counts.append(line[len(prefix):-len(" artifacts.")])
    wanted = sorted(["0"] * bitmaps if not painted else ["0"] * (bitmaps - 1) + [str(k)])
    if sorted(counts) != wanted:
        fail(f"the bitmaps reported {', '.join(counts)} artifacts; wanted {'every one 0' if not painted else f'{k} on one and 0 on the others'}")
    verdict = "You have artifacts...lower your video settings" if painted else "You have no artifacts...overclock some more!"
    if shown != f"{k} RazareziDedad" or verdict not in lines:
        fail(f"the run did not end with {k}: {shown}")


def run_kestrom(command, log):
    program = started(command, log)
    try:
        window(application("kestrom"), KESTROM_TITLE)
    finally:
        stop(program)
    print(f"kestrom ({command}) showed its main window")


def main():
    args = sys.argv[1:]
    painted = None
    if args[:1] == ["--painted"]:
        if len(args) < 3 or not (args[1].isdigit() and args[2].isdigit()):
            fail("--painted takes a width and a height")
        painted, args = (int(args[1]), int(args[2])), args[3:]
    if len(args) != 3 or not args[2].isdigit():
        fail("usage: folder_run_test.py [--painted W H] <vantorix3 command> <kestrom command> <number of bitmaps>")
    vantorix3, kestrom, bitmaps = args[0], args[1], int(args[2])
    with tempfile.TemporaryFile(mode="w+") as log:
        try:
            run_vantorix3(vantorix3, bitmaps, log, painted)
            run_kestrom(kestrom, log)
        except SystemExit:
            log.seek(0)
            sys.stderr.write(log.read())
            raise
    if painted:
        print(f"folder_run_test: both programs ran from their folder, and the {painted[0] * painted[1]} pixels changed on"
              " the screen were counted exactly")
    else:
        print("folder_run_test: both programs ran from their folder and every bitmap scored 0")


if __name__ == "__main__":
    main()
