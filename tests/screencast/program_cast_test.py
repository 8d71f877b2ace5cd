#!/usr/bin/env python3
"""The real vantorix3 executable in a Wayland session with a screen-cast portal (run-with-sway.sh,
run-with-mutter.sh) or without one: its Begin Test pressed and its console read through AT-SPI.

Usage: program_cast_test.py EXECUTABLE [--overlay x11|wayland OVERLAY_TOOL] [--expect-count K]
                            [--expect-line TEXT]
  --overlay       another program's surface of 10 x 6 pixels lies over the middle of the picture's
                  last place through the whole run: an X window, or a Wayland surface on the
                  compositor's overlay layer
  --expect-count  every bitmap reports exactly K artifacts (0 unless given)
  --expect-covered  the first bitmap fails with TEXT, the line naming another program's window
                  over the picture, and the run ends without a score
  --expect-line   the console says TEXT in one line at the start of the run; without it the
                  console has no line about how the screen is read
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "vantorix3"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
import atspi  # noqa: E402
import program_run_test as runs  # noqa: E402
from atspi import begin_test, fail, wait_for  # noqa: E402

# Sessions that render in software, several side by side on a loaded machine, may take a while.
atspi.TIMEOUT = 90.0

SIZES = [(150, 150), (200, 200), (199, 150), (37, 203)]
# The picture's last place on a 1024 x 768 screen is centred 50 pixels right of the middle, for
# every size: a surface there lies wholly on the picture, whatever its size.
OVERLAY = (557, 381, 10, 6)
OVERLAY_COLOUR = "ff00ff"  # no pixel of the test pattern there has no green
READING_LINES = ("The screen is compared as the X server holds it", "The desktop ")


def watch_to_end():
    score, console_lines = begin_test()
    # The run ends with a score, or with a line saying why a bitmap could not be measured.
    wait_for("the end of the run", lambda: score.name.endswith("RazareziDedad")
             or any(" failed: " in line for line in console_lines()) or None)
    return score.name, console_lines()


# A compositor that renders in software on a loaded machine may send no frame within the reader's
# deadline: the program then says that the screen could not be read, which is its right answer
# there, but no answer about the picture. Such a run is made once more.
NO_FRAME = "the screen could not be read (no frame of the monitor showed"


def run(executable, expect_count, expect_line, expect_covered):
    for attempt in (1, 2):
        (shown, lines), errors = runs.run_in_folder(executable, SIZES, "vantorix3-cast-", watch_to_end)
        print("console:")
        print("\n".join("  " + line for line in lines))
        if attempt == 1 and any(NO_FRAME in line for line in lines):
            print("program_cast_test: no frame came in time (a loaded machine); the run is made once more")
            continue
        break
    if any(report in errors for report in runs.SANITIZER_REPORTS):
        sys.stderr.write(errors)
        fail("a sanitizer reported a fault in the run")
    reading = [line for line in lines if line.startswith(READING_LINES)]
    if expect_line is None and reading:
        fail(f"the console says how the screen is read, where it should not: {reading}")
    if expect_line is not None and reading != [expect_line]:
        fail(f"expected the one line '{expect_line}' about how the screen is read, got {reading}")
    if expect_covered is not None:
        if expect_covered not in lines:
            fail(f"the console does not say '{expect_covered}'")
        if any(" artifacts." in line for line in lines) or shown.endswith("RazareziDedad"):
            fail(f"a covered picture was counted: {shown}")
        return
    for i in range(len(SIZES)):
        if f"Bitmap{i} reported {expect_count} artifacts." not in lines:
            fail(f"bitmap {i} ({SIZES[i][0]} x {SIZES[i][1]}) did not report {expect_count} artifacts")
    total = expect_count * len(SIZES)
    if shown != f"{total} RazareziDedad":
        fail(f"the run did not end with {total}: {shown}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("executable")
    parser.add_argument("--overlay", nargs=2, metavar=("KIND", "TOOL"))
    parser.add_argument("--expect-count", type=int, default=0)
    parser.add_argument("--expect-line")
    parser.add_argument("--expect-covered")
    args = parser.parse_args()
    overlay = None
    try:
        if args.overlay:
            kind, tool = args.overlay
            overlay = subprocess.Popen([tool, kind, *map(str, OVERLAY), OVERLAY_COLOUR], stdout=subprocess.PIPE, text=True)
            if overlay.stdout.readline().strip() != "overlay: shown":
                fail(f"the {kind} overlay did not show")
        run(args.executable, args.expect_count, args.expect_line, args.expect_covered)
    finally:
        if overlay:
            overlay.terminate()
            overlay.wait()
    print("program_cast_test: the run read as expected")


if __name__ == "__main__":
    main()
