#!/usr/bin/python3
"""Both programs work from a folder whose name is not UTF-8: copied there with their three good
bitmaps, vantorix3 runs its test over all three (each scoring 0) and starts the kestrom that lies
beside it, which shows its main window. Read through AT-SPI, as a user sees them; the console is
printed as it reads.

Usage: odd_folder_test.py <program folder>  (on an accessibility bus, under an X display)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "support"))
from atspi import application, begin_test, fail, one, press, stop, wait_for, window, VANTORIX3_TITLE  # noqa: E402

BITMAPS = 3
# Latin-1, and bytes that start no UTF-8 character with a folder under them.
FOLDERS = [b"caf\xe9", b"\xff\xfe/sub"]
SHIPPED = ["vantorix3", "kestrom", "tkwebengine.so", "tkscreencast.so", "chat.htm",
           "checkerboard.bmp", "colourbars.bmp", "gradient.bmp"]


def kestrom_processes(folder):
    """The pids of the processes running the kestrom of `folder`."""
    wanted = os.path.join(folder, b"kestrom")
    found = []
    for entry in os.listdir(b"/proc"):
        if entry.isdigit():
            try:
                if os.readlink(b"/proc/" + entry + b"/exe") == wanted:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def run_from(folder, log):
    # The current folder is another one: what the programs find comes from their own folder.
    program = subprocess.Popen([os.path.join(folder, b"vantorix3")], stdout=subprocess.DEVNULL, stderr=log,
                               cwd=tempfile.gettempdir())
    started = []
    try:
        score, console_lines = begin_test()
        wait_for("the score", lambda: score if score.name.endswith("RazareziDedad") else None)
        lines = console_lines()
        print(f"vantorix3 in {folder!r}: {score.name}")
        print("\n".join("  " + line for line in lines))
        for i in range(BITMAPS):
            if f"Bitmap{i} reported 0 artifacts." not in lines:
                fail(f"bitmap {i} did not score 0")
        if f"Loading bitmap{BITMAPS}" in lines or score.name != "0 RazareziDedad":
            fail(f"the run did not test exactly {BITMAPS} bitmaps to 0: {score.name}")

        main = window(application("vantorix3"), VANTORIX3_TITLE)
        press(one(main, "push button", "Start Kestrom 1.0 (CPU stability)"))
        window(application("kestrom"), "Kestrom 1.0")
        started = wait_for("kestrom's process", lambda: kestrom_processes(folder) or None)
        print(f"kestrom started from {os.path.join(folder, b'kestrom')!r} (pid {started[0]}) showed its main window")
    finally:
        stop(program)
        for pid in started or kestrom_processes(folder):
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
    wait_for("kestrom's end", lambda: None if kestrom_processes(folder) else True)


def main():
    if len(sys.argv) != 2:
        fail("usage: odd_folder_test.py <program folder>")
    source = os.fsencode(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="odd-folder-") as scratch, tempfile.TemporaryFile(mode="w+") as log:
        try:
            for name in FOLDERS:
                folder = os.path.join(os.fsencode(scratch), name)
                os.makedirs(folder)
                for file in SHIPPED:
                    shutil.copy2(os.path.join(source, os.fsencode(file)), folder)
                run_from(folder, log)
        except SystemExit:
            log.seek(0)
            sys.stderr.write(log.read())
            raise
    print("odd_folder_test: both programs ran from every folder and every bitmap scored 0")


if __name__ == "__main__":
    main()
