#!/usr/bin/env python3
"""The real vantorix3 executable runs its test over bitmaps of different sizes, in both orders:
started from a program folder of its own, its Begin Test pressed and its console read through
AT-SPI, as a user (or a screen reader) sees them. Every bitmap must score 0 on the healthy display.

Usage: program_run_test.py <vantorix3 executable>   (on an accessibility bus, under an X display)
Prints each run's console. The program's error output goes to a log, shown when the run fails;
a sanitizer's report in it fails the run.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
from atspi import begin_test, fail, stop, wait_for  # noqa: E402
from bitmaps import write_bitmap  # noqa: E402

ORDERS = [[(150, 150), (200, 200), (199, 150), (37, 203)], [(37, 203), (199, 150), (200, 200), (150, 150)]]
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error: ")


def run_in_folder(executable, sizes, prefix, watch):
    """Runs the executable from a program folder of its own, beside the screen-cast module (as a
    Wayland session's program reads the screen with it) and a bitmap of each size. `watch()` reads
    the run through AT-SPI; returns what it returned and the program's error output, which is shown
    when `watch()` fails."""
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        shutil.copy2(executable, folder)
        module = os.path.join(os.path.dirname(executable), "tkscreencast.so")
        if os.path.exists(module):
            shutil.copy2(module, folder)
        for i, (w, h) in enumerate(sizes):
            write_bitmap(os.path.join(folder, f"{i}.bmp"), w, h, i)
        log_path = os.path.join(folder, "vantorix3.log")
        with open(log_path, "w") as log:
            program = subprocess.Popen([os.path.join(folder, "vantorix3")], stdout=subprocess.DEVNULL, stderr=log)
        finished = False
        try:
            seen = watch()
            finished = True
        finally:
            stop(program)
            with open(log_path) as log:
                errors = log.read()
            if not finished:
                sys.stderr.write(errors)
    finally:
        shutil.rmtree(folder)
    return seen, errors


def watch_to_score():
    score, console_lines = begin_test()
    wait_for("the score", lambda: score if score.name.endswith("RazareziDedad") else None)
    return score.name, console_lines()


def run(executable, sizes):
    (shown, lines), errors = run_in_folder(executable, sizes, "vantorix3-run-", watch_to_score)
    sizes_text = ", ".join(f"{w} x {h}" for w, h in sizes)
    print(f"console of a run over {sizes_text} (score label: {shown}):")
    print("\n".join("  " + line for line in lines))
    if any(report in errors for report in SANITIZER_REPORTS):
        sys.stderr.write(errors)
        fail(f"a sanitizer reported a fault in the run over {sizes_text}")
    for i in range(len(sizes)):
        if f"Bitmap{i} reported 0 artifacts." not in lines:
            fail(f"bitmap {i} ({sizes[i][0]} x {sizes[i][1]}) did not score 0")
    if shown != "0 RazareziDedad" or "You have no artifacts...overclock some more!" not in lines:
        fail(f"the run did not end with 0: {shown}")


def main():
    for sizes in ORDERS:
        run(sys.argv[1], sizes)
    print("program_run_test: every bitmap scored 0 in both orders")


if __name__ == "__main__":
    main()
