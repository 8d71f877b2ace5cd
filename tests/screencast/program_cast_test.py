#!/usr/bin/env python3
"""The real vantorix3 executable in a Wayland session with a screen-cast portal (run-with-sway.sh,
run-with-mutter.sh) or without one: its Begin Test pressed and its console read through AT-SPI.

Usage: program_cast_test.py EXECUTABLE [--overlay x11|x11-once|wayland OVERLAY_TOOL]
                            [--corners wayland|x11 OVERLAY_TOOL]
                            [--during OVERLAY_TOOL] [--bitmaps N] [--starts N] [--kill SERVICE]
                            [--expect-count K] [--expect-covered TEXT] [--expect-line TEXT]
  --overlay       another program's surface of 10 x 6 pixels lies over the middle of the picture's
                  last place through the whole run: an X window that keeps itself above the others
                  (x11), one mapped once before the run and left where the X server stacks it, below
                  the test window (x11-once, 13 x 7), or a Wayland surface on the compositor's
                  overlay layer
  --corners       besides, a surface of 24 x 24 over each corner of the screen (where panels, trays
                  and clocks lie), from before the run to its end: a Wayland surface on the overlay
                  layer, or (where the compositor has no such layer) an X window above the others
  --during        an X window of 13 x 7 over the picture is mapped and raised while the run goes
                  on, between 0.6 and 1.0 s after its first bitmap began; the run must end with the
                  line naming it, and every bitmap before reports 0
  --bitmaps       the number of bitmaps (4 unless given), the sizes taken in turn
  --starts        the program is started that many times, each run checked the same way
  --kill          the run is made twice in one program start; between the runs the session's
                  SERVICE (backend: the portal's backend; pipewire) is ended by its process id.
                  The second run must say in one line that the screen cast stopped, and read the
                  X server's copy without waiting for a frame
  --expect-count  every bitmap reports exactly K artifacts (0 unless given)
  --expect-covered  a bitmap fails with TEXT, the line naming another program's window over the
                  picture, no bitmap reports artifacts, and the run ends without a score
  --expect-line   the console says TEXT in one line at the start of the run; without it the
                  console has no line about how the screen is read
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "vantorix3"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
import atspi  # noqa: E402
import program_run_test as runs  # noqa: E402
from atspi import begin_test, fail, one, press, wait_for  # noqa: E402

# Sessions that render in software, several side by side on a loaded machine, may take a while.
atspi.TIMEOUT = 90.0

SIZES = [(150, 150), (200, 200), (199, 150), (37, 203)]
# The picture's last place on a 1024 x 768 screen is centred 50 pixels right of the middle, for
# every size: a surface there lies wholly on the picture, whatever its size.
OVERLAY = (557, 381, 10, 6)
# The X window of the runs checked from outside: 13 x 7 at 540, 380, also on every picture.
X_WINDOW = (540, 380, 13, 7)
CORNER = 24
CORNERS = [(0, 0), (1024 - CORNER, 0), (0, 768 - CORNER), (1024 - CORNER, 768 - CORNER)]
OVERLAY_COLOUR = "ff00ff"  # no pixel of the test pattern there has no green
CORNER_COLOUR = "00ff00"
HELD = "The screen is compared as the X server holds it"
READING_LINES = (HELD, "The desktop ")
STOPPED = f"{HELD}: the screen cast stopped ("
BACKENDS = ("xdg-desktop-portal-wlr", "xdg-desktop-portal-gnome")

# A compositor that renders in software on a loaded machine may send no frame within the reader's
# deadline: the program then says that the screen could not be read, which is its right answer
# there, but no answer about the picture. Such a run is made once more.
NO_FRAME = "the screen could not be read (no frame of the monitor showed"


def show_surface(tool, kind, rect, colour):
    surface = subprocess.Popen([tool, kind, *map(str, rect), colour], stdout=subprocess.PIPE, text=True)
    if surface.stdout.readline().strip() != "overlay: shown":
        fail(f"the {kind} surface at {rect} did not show")
    return surface


def end_surfaces(surfaces):
    for surface in surfaces:
        surface.terminate()
        surface.wait()


def console_of_main():
    main = atspi.window(atspi.application("vantorix3"), atspi.VANTORIX3_TITLE)
    console = one(main, "text", "Program Messages:").queryText()
    return main, lambda: console.getText(0, -1).replace("\r\n", "\n").split("\n")


def ended(lines):
    return any(line.startswith("Score is ") or re.match(r"(Bitmap\d+|Test run) failed: ", line) for line in lines)


class Watch:
    """Presses Begin Test once per run and reads each run's console lines; `between(i)` is called
    after run i (from 0) ended, before the next one begins; `during` is called once the first
    bitmap is being tested."""

    def __init__(self, runs_per_start, between=None, during=None):
        self.runs = runs_per_start
        self.between = between
        self.during = during

    def __call__(self):
        _, lines_now = begin_test()
        main, lines_now = console_of_main()
        taken = []
        start = 0
        for i in range(self.runs):
            if i > 0:
                start = len(lines_now())
                press(one(main, "push button", "Begin Test"))
            pressed = time.monotonic()
            if self.during:
                wait_for("the first bitmap's test", lambda: any(line == "Testing bitmap0" for line in lines_now()[start:]) or None)
                self.during()
            first_test = None
            while True:
                new = lines_now()[start:]
                if first_test is None and any(line.startswith("Testing bitmap") for line in new):
                    first_test = time.monotonic() - pressed
                if ended(new):
                    break
                if time.monotonic() - pressed > atspi.TIMEOUT:
                    fail("the run did not end in time")
                time.sleep(0.05)
            taken.append((new, first_test))
            if self.between and i + 1 < self.runs:
                self.between(i)
        return taken


def check_run(lines, expect_count, expect_line, expect_covered, bitmaps):
    reading = [line for line in lines if line.startswith(READING_LINES)]
    if expect_line is None and reading:
        fail(f"the console says how the screen is read, where it should not: {reading}")
    if expect_line is not None and reading != [expect_line]:
        fail(f"expected the one line '{expect_line}' about how the screen is read, got {reading}")
    if expect_covered is not None:
        covered = [line for line in lines if re.fullmatch(r"Bitmap\d+ failed: " + re.escape(expect_covered), line)]
        if not covered:
            fail(f"the console does not say 'BitmapN failed: {expect_covered}'")
        counted = [line for line in lines if re.fullmatch(r"Bitmap\d+ reported [1-9]\d* artifacts\.", line)]
        if counted or any(line.startswith("Score is ") for line in lines):
            fail(f"a covered picture was counted: {counted}")
        return
    for i in range(bitmaps):
        if f"Bitmap{i} reported {expect_count} artifacts." not in lines:
            fail(f"bitmap {i} did not report {expect_count} artifacts")
    total = expect_count * bitmaps
    if f"Score is {total} RazareziDedad" not in lines:
        fail(f"the run did not end with {total}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("executable")
    parser.add_argument("--overlay", nargs=2, metavar=("KIND", "TOOL"))
    parser.add_argument("--corners", nargs=2, metavar=("KIND", "TOOL"))
    parser.add_argument("--during", metavar="TOOL")
    parser.add_argument("--bitmaps", type=int, default=len(SIZES))
    parser.add_argument("--starts", type=int, default=1)
    parser.add_argument("--kill", choices=("backend", "pipewire"))
    parser.add_argument("--expect-count", type=int, default=0)
    parser.add_argument("--expect-line")
    parser.add_argument("--expect-covered")
    args = parser.parse_args()
    sizes = [SIZES[i % len(SIZES)] for i in range(args.bitmaps)]
    surfaces = []
    late = []
    try:
        if args.corners:
            kind, tool = args.corners
            surfaces += [show_surface(tool, kind, (x, y, CORNER, CORNER), CORNER_COLOUR) for x, y in CORNERS]
        if args.overlay:
            kind, tool = args.overlay
            surfaces.append(show_surface(tool, kind, X_WINDOW if kind == "x11-once" else OVERLAY, OVERLAY_COLOUR))

        def map_late():
            # Mapped while the run goes on: the window shows in the middle of a bitmap's cycle.
            def show():
                late.append(show_surface(args.during, "x11", X_WINDOW, OVERLAY_COLOUR))
            time.sleep(0.6)
            threading.Thread(target=show, daemon=True).start()

        def kill_service(_):
            folder = os.environ.get("SESSION_PID_DIR")
            names = BACKENDS if args.kill == "backend" else ("pipewire",)
            pid_files = [os.path.join(folder, n) for n in names if folder and os.path.exists(os.path.join(folder, n))]
            if not pid_files:
                fail(f"the session tells no process id of {args.kill}")
            with open(pid_files[0]) as f:
                pid = int(f.read())
            os.kill(pid, signal.SIGKILL)
            print(f"program_cast_test: killed {os.path.basename(pid_files[0])} (process {pid}) between the runs")
            time.sleep(1)  # whatever the program hears of it has come by then

        runs_per_start = 2 if args.kill else 1
        watch = Watch(runs_per_start, between=kill_service if args.kill else None, during=map_late if args.during else None)
        for start in range(args.starts):
            for attempt in (1, 2):
                taken, errors = runs.run_in_folder(args.executable, sizes, "vantorix3-cast-", watch)
                end_surfaces(late)
                late.clear()
                for i, (lines, first_test) in enumerate(taken):
                    took = f", its first bitmap tested {first_test:.2f} s after Begin Test" if first_test is not None else ""
                    print(f"console of start {start + 1}, run {i + 1}{took}:")
                    print("\n".join("  " + line for line in lines if line))
                if attempt == 1 and any(NO_FRAME in line for lines, _ in taken for line in lines) and not args.kill:
                    print("program_cast_test: no frame came in time (a loaded machine); the run is made once more")
                    continue
                break
            if any(report in errors for report in runs.SANITIZER_REPORTS):
                sys.stderr.write(errors)
                fail("a sanitizer reported a fault in the run")
            if args.kill:
                check_run(taken[0][0], args.expect_count, None, None, args.bitmaps)
                lines = taken[1][0]
                reading = [line for line in lines if line.startswith(READING_LINES)]
                if len(reading) != 1 or not reading[0].startswith(STOPPED):
                    fail(f"after the {args.kill} was ended, expected one line '{STOPPED}…)', got {reading}")
                check_run(lines, args.expect_count, reading[0], None, args.bitmaps)
            else:
                for lines, _ in taken:
                    check_run(lines, args.expect_count, args.expect_line, args.expect_covered, args.bitmaps)
    finally:
        end_surfaces(surfaces + late)
    print("program_cast_test: the run read as expected")


if __name__ == "__main__":
    main()
