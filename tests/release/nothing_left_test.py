#!/usr/bin/python3
"""Neither program leaves anything running: the processes of this session (every process that
carries its XDG_RUNTIME_DIR, which a session bus, a bus the programs would start themselves and
the services such a bus starts all inherit) are the same before a program starts and after it
ends. kestrom runs its generator (which asks the desktop to stay awake) and ends by "Exit";
vantorix3 opens its chat window (the web engine's processes with it) and is asked to end.

Usage: nothing_left_test.py <program folder>  (under an X display without a window manager;
with or without a session bus, which the run names)
"""
import os
import signal
import subprocess
import sys
import time

DEADLINE = 30  # seconds: a bound on a wait for a condition, never a timing


def fail(message):
    print(f"nothing_left_test: FAILED: {message}", flush=True)
    sys.exit(1)


def wait_for(what, find, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while True:
        found = find()
        if found:
            return found
        if time.monotonic() > end:
            fail(f"{what} did not come within {deadline} s")
        time.sleep(0.1)


def session_processes():
    """pid -> command line of every process of this session but this test's own."""
    marker = ("XDG_RUNTIME_DIR=" + os.environ["XDG_RUNTIME_DIR"]).encode()
    mine = {os.getpid()}
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in mine:
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if marker not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue  # gone meanwhile, or not ours to read
        if command and not command.startswith("xdotool"):
            found[int(entry)] = command
    return found


def ps(pids):
    if not pids:
        return "  (none)"
    result = subprocess.run(["ps", "-o", "pid,ppid,args", "-p", ",".join(map(str, sorted(pids)))],
                            capture_output=True, text=True)
    return "\n".join("  " + line for line in result.stdout.rstrip().splitlines())


def window(title):
    def find():
        result = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True)
        ids = result.stdout.split()
        return ids[0] if ids else None
    return wait_for(f'the window "{title}"', find)


def keys(window_id, *names):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id, "key", "--clearmodifiers", *names], check=True)


def run_kestrom(folder):
    program = subprocess.Popen([os.path.join(folder, "kestrom")], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    main = window("Kestrom 1.0")
    keys(main, "Return")  # "Begin Fractal Testing!" has the first focus
    window("Generating Fractals...")
    keys(main, "Tab", "Tab", "Return")  # "Exit"
    return program


def run_vantorix3(folder):
    program = subprocess.Popen([os.path.join(folder, "vantorix3")], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    main = window("Vantorix 3: Featuring the Quarnvell 1.0 Engine")
    # "Begin Chat Room!!" (48, 80, 169 x 25 in the client area): the web engine starts processes
    # of its own.
    subprocess.run(["xdotool", "mousemove", "--window", main, "132", "92", "click", "1"], check=True)
    window("Vantorix Chat")
    program.send_signal(signal.SIGTERM)
    return program


def main():
    if len(sys.argv) != 2:
        fail("usage: nothing_left_test.py <program folder>")
    folder = sys.argv[1]
    bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    print(f"session bus: {bus or 'none'}", flush=True)
    for name, run in (("kestrom", run_kestrom), ("vantorix3", run_vantorix3)):
        before = session_processes()
        print(f"{name}: before\n{ps(before)}", flush=True)
        program = run(folder)
        try:
            program.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            program.kill()
            fail(f"{name} did not end")
        errors = program.stderr.read()
        # kestrom has nothing to say, with a bus or without; the web engine talks of its start.
        if name == "kestrom" and errors.strip():
            print(f"{name}'s error output:\n{errors}", flush=True)
            fail(f"{name} wrote to its error output")

        def settled():
            left = set(session_processes()) - set(before)
            return None if left else True
        end = time.monotonic() + DEADLINE
        while settled() is None and time.monotonic() < end:
            time.sleep(0.2)
        after = session_processes()
        print(f"{name}: after\n{ps(after)}", flush=True)
        left = set(after) - set(before)
        if left:
            fail(f"{name} left running:\n{ps(left)}")
    print("nothing_left_test: neither program left anything running", flush=True)


if __name__ == "__main__":
    main()
