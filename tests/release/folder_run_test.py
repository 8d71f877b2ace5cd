#!/usr/bin/python3
"""An installed (or a user's own) program folder works: vantorix3, started by the given command,
shows its main window and runs its test over exactly as many bitmaps as given, each scoring 0;
kestrom, started by its command, shows its main window. Read through AT-SPI, as a user sees them.

Usage: folder_run_test.py <vantorix3 command> <kestrom command> <number of bitmaps>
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


def started(command, log):
    # A working folder without bitmaps: what the program finds comes from its program folder.
    return subprocess.Popen([command], stdout=subprocess.DEVNULL, stderr=log, cwd=tempfile.gettempdir())


def run_vantorix3(command, bitmaps, log):
    program = started(command, log)
    try:
        score, console_lines = begin_test()
        wait_for("the score", lambda: score if score.name.endswith("RazareziDedad") else None)
        shown = score.name
        lines = console_lines()
    finally:
        stop(program)
    print(f"vantorix3 ({command}), {bitmaps} bitmaps: {shown}")
    print("\n".join("  " + line for line in lines))
    for i in range(bitmaps):
        if f"Bitmap{i} reported 0 artifacts." not in lines:
            fail(f"bitmap {i} did not score 0")
    if f"Loading bitmap{bitmaps}" in lines:
        fail(f"the run tested more than {bitmaps} bitmaps")
    if shown != "0 RazareziDedad" or "You have no artifacts...overclock some more!" not in lines:
        fail(f"the run did not end with 0: {shown}")


def run_kestrom(command, log):
    program = started(command, log)
    try:
        window(application("kestrom"), KESTROM_TITLE)
    finally:
        stop(program)
    print(f"kestrom ({command}) showed its main window")


def main():
    if len(sys.argv) != 4 or not sys.argv[3].isdigit():
        fail("usage: folder_run_test.py <vantorix3 command> <kestrom command> <number of bitmaps>")
    vantorix3, kestrom, bitmaps = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with tempfile.TemporaryFile(mode="w+") as log:
        try:
            run_vantorix3(vantorix3, bitmaps, log)
            run_kestrom(kestrom, log)
        except SystemExit:
            log.seek(0)
            sys.stderr.write(log.read())
            raise
    print("folder_run_test: both programs ran from their folder and every bitmap scored 0")


if __name__ == "__main__":
    main()
