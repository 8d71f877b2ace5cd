#!/usr/bin/env python3
"""Both Windows programs run under Wine from program folders of their own and are driven from
outside, one row of RUNS each. The programs are read through their own state: the console's text
and a message box's text copied with Ctrl+A, Ctrl+C (Wine hands its clipboard to the X server's
CLIPBOARD, read with xclip), their windows by title and geometry as Wine maps them (xdotool,
xwininfo), the processes Wine runs for this prefix; pictures only where drawing is the point.

Usage: program_runs.py <program folder> [run...]   (under run-with-wine.sh: an X server and a
Wine prefix of its own). Prints each run's outcome; the last line says whether all passed.
"""
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
from bitmaps import write_bitmap  # noqa: E402

LOADER = os.environ.get("WINELOADER", "/usr/lib/wine/wine64")
MAIN_TITLE = "Vantorix 3: Featuring the Quarnvell 1.0 Engine"
# The main window's layout in pixels (twips / 15): the window, the console, the buttons.
MAIN_SIZE = (470, 406)
MAIN_PLACE = (326, 339)
CONSOLE = (8 + 228, 224 + 88)
BEGIN_TEST = (48 + 84, 56 + 12)
START_KESTROM = (256 + 84, 56 + 12)
# kestrom's windows are Wine's with their caption and border drawn inside the X window, which puts
# the client area 4 pixels right and 23 down; the picture is looked at well inside its box.
FRACTAL_PICTURE = (40, 60, 320, 240)
FRACTAL_STOP = (4 + 152 + 56, 23 + 424 + 12)
RUNTIME = ("Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll",
           "libwinpthread-1.dll", "platforms", "styles")


class Failed(Exception):
    pass


def wait_for(what, condition, timeout=60.0, every=0.25):
    """Waits until condition() gives something true and returns it; fails the run at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"timed out waiting for {what}")
        time.sleep(every)


def run(*command, check=True):
    return subprocess.run(command, capture_output=True, text=True, check=check).stdout


def windows():
    """The mapped top-level X windows of Wine's programs: (id, title, program, x, y, width, height)."""
    found = []
    for line in run("xwininfo", "-root", "-children").splitlines():
        m = re.match(r'\s+(0x[0-9a-f]+) "(.*)": \("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if m:
            wid, title, program, w, h, x, y = m.groups()
            state = run("xwininfo", "-id", wid, check=False)
            if "IsViewable" in state:
                found.append((wid, title, program, int(x), int(y), int(w), int(h)))
    return found


def window(title):
    return next((w for w in windows() if w[1] == title), None)


def click(win, x, y):
    run("xdotool", "mousemove", str(win[3] + x), str(win[4] + y), "click", "1")


def copied_text(win, at):
    """What the text box or box at `at` of the window holds: selected whole and copied."""
    # xclip stays to serve what it set: its output goes nowhere, so that nothing waits for it.
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    if at:
        click(win, *at)
    time.sleep(0.3)
    run("xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c")
    return wait_for("the clipboard", lambda: run("xclip", "-o", "-selection", "clipboard", check=False), 10)


def picture(win, area):
    x, y, w, h = area
    shot = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{win[3] + x}+{win[4] + y}", "-depth", "8", "rgb:-"],
                          capture_output=True, check=True).stdout
    expect(len(shot) == w * h * 3, f"a picture of {len(shot)} bytes, not {w} x {h}")
    return hashlib.sha256(shot).hexdigest()


def wine_processes(name):
    """Processes of this Wine prefix whose command line names `name`."""
    pids = []
    prefix = os.environ["WINEPREFIX"].encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read()
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if name.encode() in cmdline and b"WINEPREFIX=" + prefix in environ:
            pids.append(int(pid))
    return pids


class Folder:
    """A program folder of its own: vantorix3.exe (and kestrom.exe unless left out), Qt beside them."""

    def __init__(self, source, name, kestrom=True, bitmaps=()):
        self.root = tempfile.mkdtemp(prefix="program-run-")
        self.path = os.path.join(self.root, name)
        os.makedirs(self.path)
        for item in RUNTIME + ("vantorix3.exe",) + (("kestrom.exe",) if kestrom else ()):
            src = os.path.join(source, item)
            (shutil.copytree if os.path.isdir(src) else shutil.copy2)(src, os.path.join(self.path, item))
        for i, (w, h) in enumerate(bitmaps):
            write_bitmap(os.path.join(self.path, f"{i}.bmp"), w, h, i)
        self.processes = []

    def start(self):
        self.processes.append(subprocess.Popen([LOADER, os.path.join(self.path, "vantorix3.exe")], cwd=self.root,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return wait_for("the main window", lambda: window(MAIN_TITLE))

    def close(self):
        subprocess.run([os.environ.get("WINESERVER", "/usr/lib/wine/wineserver"), "-k"], check=False)
        for p in self.processes:
            p.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def begin_test(main, bitmaps):
    """Presses Begin Test, waits for the test window to cover the screen and go, returns the console."""
    click(main, *BEGIN_TEST)
    wait_for("the test window", lambda: any(w[5:] == (1024, 768) and w[2] == "vantorix3.exe" for w in windows()))
    wait_for("the end of the run", lambda: not any(w[5:] == (1024, 768) and w[2] == "vantorix3.exe" for w in windows()),
             timeout=60 + 60 * bitmaps)
    return copied_text(window(MAIN_TITLE), CONSOLE)


def expect(condition, what):
    if not condition:
        raise Failed(what)


# ---- The runs ----
def main_window(source):
    folder = Folder(source, "programs", bitmaps=[(100, 100)])
    try:
        main = folder.start()
        expect(main[5:] == MAIN_SIZE, f"the main window is {main[5]} x {main[6]}, not {MAIN_SIZE[0]} x {MAIN_SIZE[1]}")
        expect(main[3:5] == MAIN_PLACE, f"the main window is at {main[3]}, {main[4]}, not {MAIN_PLACE}")
        console = copied_text(main, CONSOLE)
        expect(console.strip() == "Quarnvell 1.0 Engine instance created.", f"the console holds {console!r}")
        return f"{main[5]} x {main[6]} at {main[3]}, {main[4]}; console: {console.strip().splitlines()[0]!r}"
    finally:
        folder.close()


def mixed_bitmaps(source, name="programs"):
    sizes = [(150, 150), (200, 200), (199, 150), (37, 203)]
    folder = Folder(source, name, bitmaps=sizes)
    try:
        console = begin_test(folder.start(), len(sizes))
        lines = [l.strip() for l in console.splitlines() if l.strip()]
        reported = [l for l in lines if re.fullmatch(r"Bitmap\d+ reported -?\d+ artifacts\.", l)]
        score = [l for l in lines if re.fullmatch(r"Score is -?\d+ RazareziDedad", l)]
        expect(len(reported) == len(sizes), f"{len(reported)} of {len(sizes)} bitmaps reported: {lines}")
        expect(len(score) == 1, f"no score line: {lines}")
        return f"{'; '.join(reported)}; {score[0]}"
    finally:
        folder.close()


NON_ASCII = "Prüfung ü ß 试验 #1"  # letters outside every ANSI code page among them


def non_ascii_folder(source):
    tested = mixed_bitmaps(source, NON_ASCII)
    # kestrom.exe started from beside vantorix3.exe there, by its wide-character path.
    folder = Folder(source, NON_ASCII, bitmaps=[(100, 100)])
    try:
        click(folder.start(), *START_KESTROM)
        wait_for("kestrom's window", lambda: window("Kestrom 1.0"))
        expect(wine_processes("kestrom.exe"), "no kestrom.exe process in the prefix")
    finally:
        folder.close()
    return tested + "; Start Kestrom started kestrom.exe from there"


def start_kestrom(source):
    folder = Folder(source, "programs", bitmaps=[(100, 100)])
    try:
        main = folder.start()
        click(main, *START_KESTROM)
        kestrom = wait_for("kestrom's window", lambda: window("Kestrom 1.0"))
        expect(wine_processes("kestrom.exe"), "no kestrom.exe process in the prefix")
        click(kestrom, kestrom[5] // 2, 8)  # its caption: the window takes the keyboard
        run("xdotool", "key", "Return")  # Begin Fractal Testing! has the focus
        fractal = wait_for("the fractal window", lambda: window("Generating Fractals..."))
        first = picture(fractal, FRACTAL_PICTURE)
        wait_for("the picture to change", lambda: picture(fractal, FRACTAL_PICTURE) != first, timeout=60, every=1)
        click(fractal, *FRACTAL_STOP)
        wait_for("the fractal window to close", lambda: not window("Generating Fractals..."), timeout=30)
        return (f"kestrom.exe runs ({len(wine_processes('kestrom.exe'))} process); the picture changed while "
                "drawing; Stop!! closed the fractal window")
    finally:
        folder.close()


def missing_kestrom(source):
    folder = Folder(source, "programs", kestrom=False, bitmaps=[(100, 100)])
    try:
        main = folder.start()
        click(main, *START_KESTROM)
        box = wait_for("the error box", lambda: window("Error"))
        text = copied_text(box, None)
        # The folder as Windows names it: on Wine's drive Z:, with its own separators.
        missing = "Z:" + os.path.join(folder.path, "kestrom.exe").replace("/", "\\")
        expect(missing in text, f"the box does not name {missing}: {text!r}")
        run("xdotool", "key", "Return")
        wait_for("the box to close", lambda: not window("Error"), timeout=20)
        expect(window(MAIN_TITLE), "the main window went with the box")
        return "box: " + " ".join(l.strip() for l in text.splitlines() if l.strip() and not l.startswith("---"))
    finally:
        folder.close()


# ---- What the test sees on Windows: the display, not its own window ----
TOOLS = os.environ.get("VANTORIX_TEST_TOOLS", "")
X_OVERLAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "x_overlay.py")


def tool(name):
    path = os.path.join(TOOLS, name)
    expect(os.path.isfile(path), f"the test tool {path} is missing (VANTORIX_TEST_TOOLS)")
    return path


def set_dpi(dpi):
    """The prefix's system scale, as the desktop's settings give it, taken up by the next start."""
    for key in (r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts"):
        run(LOADER, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    server = os.environ.get("WINESERVER", "/usr/lib/wine/wineserver")
    subprocess.run([server, "-k"], check=False)
    subprocess.run([server, "-w"], check=False)


def scaled(point, scale):
    return (round(point[0] * scale), round(point[1] * scale))


def test_run(folder, count, scale=1.0):
    """Begin Test at the given scale; the console's lines after the run."""
    main = folder.start()
    click(main, *scaled(BEGIN_TEST, scale))
    wait_for("the test window", lambda: any(w[5:] == (1024, 768) and w[2] == "vantorix3.exe" for w in windows()))
    wait_for("the end of the run", lambda: not any(w[5:] == (1024, 768) and w[2] == "vantorix3.exe" for w in windows()),
             timeout=60 + 60 * count)
    console = copied_text(window(MAIN_TITLE), scaled(CONSOLE, scale))
    return [l.strip() for l in console.splitlines() if l.strip()]


def reported(lines):
    return [int(m.group(1)) for l in lines if (m := re.fullmatch(r"Bitmap\d+ reported (-?\d+) artifacts\.", l))]


def picture_moves(source):
    """During the motion loop another program asks the window system where the picture is."""
    folder = Folder(source, "programs", bitmaps=[(200, 200)])
    try:
        main = folder.start()
        watcher = subprocess.Popen([LOADER, tool("places.exe"), "20"], stdout=subprocess.PIPE, text=True)
        time.sleep(1)
        click(main, *BEGIN_TEST)
        out = watcher.communicate(timeout=60)[0]
        m = re.match(r"places (\d+) samples (\d+)", out)
        expect(m, f"the watcher said {out[:200]!r}")
        seen = [tuple(map(int, p)) for p in re.findall(r"^at (-?\d+) (-?\d+)$", out, re.M)]
        expect(seen, f"the picture's window was never seen: {out[:200]!r}")
        # The places of the ellipse, 100 x 60 pixels around its centre (the median place); the
        # window's first place, where the form laid it out, lies elsewhere.
        xs, ys = sorted(p[0] for p in seen), sorted(p[1] for p in seen)
        cx, cy = xs[len(xs) // 2], ys[len(ys) // 2]
        on_path = [p for p in seen if abs(p[0] - cx) <= 51 and abs(p[1] - cy) <= 31]
        # The ellipse has 638 places for this size; a watcher in another process, sharing the
        # processor with the loop, sees many of them, never a picture that stays where it began.
        expect(len(on_path) >= 100, f"the picture was seen at {len(on_path)} places of its path during the motion loop")
        width = max(p[0] for p in on_path) - min(p[0] for p in on_path)
        height = max(p[1] for p in on_path) - min(p[1] for p in on_path)
        places = len(on_path)
        return f"{places} distinct places of the picture's window seen from another program, spanning {width} x {height}"
    finally:
        folder.close()


def covered(source):
    """A window of another Windows program over the picture is named, not counted."""
    folder = Folder(source, "programs", bitmaps=[(200, 200)])
    try:
        cover = subprocess.Popen([LOADER, tool("cover.exe"), "540", "380", "13", "7", "60"])
        wait_for("the covering window", lambda: window("Cover"))
        lines = test_run(folder, 1)
        cover.kill()
        want = 'Bitmap0 failed: another window covered the picture ("Cover", 13 x 7 at 540, 380)'
        expect(any(l == want for l in lines), f"no line {want!r}: {lines}")
        expect(not any(l.startswith("Score is") for l in lines), f"a score after a covered run: {lines}")
        expect(not reported(lines), f"a count after a covered run: {lines}")
        return want
    finally:
        folder.close()


def x_drawing(source, scale=1.0):
    """An X client's window over Wine's, which Windows knows nothing of: its pixels are what the
    display shows there, counted one by one, 6 x 4 on every bitmap."""
    sizes = [(150, 150), (200, 200), (199, 150), (120, 203)]
    folder = Folder(source, "programs", bitmaps=sizes)
    overlay = subprocess.Popen(["/usr/bin/python3", X_OVERLAY, "560", "383", "6", "4", "300"], stdout=subprocess.PIPE, text=True)
    try:
        expect(overlay.stdout.readline().strip() == "mapped", "the X overlay did not show")
        lines = test_run(folder, len(sizes), scale)
        counts = reported(lines)
        expect(counts == [24] * len(sizes), f"counted {counts}, not 24 on each of {len(sizes)} bitmaps: {lines}")
        expect(f"Score is {24 * len(sizes)} RazareziDedad" in lines, f"no score of {24 * len(sizes)}: {lines}")
        return "; ".join(l for l in lines if l.startswith(("Bitmap", "Score")))
    finally:
        overlay.kill()
        folder.close()


def clean_at(source, dpi):
    set_dpi(dpi)
    sizes = [(150, 150), (200, 200), (199, 150), (37, 203)]
    folder = Folder(source, "programs", bitmaps=sizes)
    try:
        lines = test_run(folder, len(sizes), dpi / 96)
        expect(reported(lines) == [0] * len(sizes), f"a clean run counted {reported(lines)}: {lines}")
        expect("Score is 0 RazareziDedad" in lines, f"no score of 0: {lines}")
        main = window(MAIN_TITLE)
        expect(main[3] >= 0 and main[4] >= 0 and main[3] + main[5] <= 1024 and main[4] + main[6] <= 768,
               f"the main window, {main[5]} x {main[6]} at {main[3]}, {main[4]}, reaches past the 1024 x 768 screen")
        return f"{main[5]} x {main[6]} at {main[3]}, {main[4]}; " + "; ".join(l for l in lines if l.startswith("Score"))
    finally:
        folder.close()


def clean_144dpi(source):
    return clean_at(source, 144)


def x_drawing_144dpi(source):
    set_dpi(144)
    return x_drawing(source, 1.5)


RUNS = [
    ("main_window", "the main window appears with its layout and its console", main_window),
    ("mixed_bitmaps", "Begin Test over bitmaps of mixed sizes ends with a line per bitmap and the score", mixed_bitmaps),
    ("start_kestrom", "Start Kestrom starts kestrom.exe, which draws until Stop!!", start_kestrom),
    ("missing_kestrom", "without kestrom.exe, Start Kestrom shows its box naming it", missing_kestrom),
    ("non_ascii_folder", "a program folder with non-ASCII characters in its name runs the test", non_ascii_folder),
    ("picture_moves", "the picture's own window passes the places of the ellipse during the motion loop", picture_moves),
    ("covered", "another program's window over the picture fails the bitmap, naming it, with no score", covered),
    ("x_drawing", "an X client's drawing over the picture, which Windows cannot see, is counted exactly", x_drawing),
    ("clean_144dpi", "at 150 % a clean run of mixed sizes scores 0 and the main window stays on the screen", clean_144dpi),
    ("x_drawing_144dpi", "at 150 % the X client's drawing is counted exactly too", x_drawing_144dpi),
]


def main():
    # Ended by the runner (a deadline, an interrupt): the run's folder and programs go first, and
    # a second signal (one sent to the whole process group) does not cut that short.
    def ended(*_):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        sys.exit(143)

    signal.signal(signal.SIGTERM, ended)
    source = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    unknown = set(wanted) - {name for name, _, _ in RUNS}
    if unknown:
        print(f"program_runs: no run named {', '.join(sorted(unknown))}", flush=True)
        return 2
    failed = 0
    for name, what, fn in RUNS:
        if wanted and name not in wanted:
            continue
        start = time.monotonic()
        try:
            outcome = fn(source)
            print(f"program_runs: PASS {name} ({time.monotonic() - start:.0f} s): {what}: {outcome}", flush=True)
        except (Failed, subprocess.CalledProcessError) as e:
            failed += 1
            print(f"program_runs: FAIL {name} ({time.monotonic() - start:.0f} s): {what}: {e}", flush=True)
    print("program_runs: every run passed" if not failed else f"program_runs: {failed} runs failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
