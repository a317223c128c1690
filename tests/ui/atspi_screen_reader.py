#!/usr/bin/python3
"""The game as a screen reader meets it, through AT-SPI over D-Bus.

Run inside a D-Bus session of its own (CTest starts it under dbus-run-session):
    atspi_screen_reader.py PROBE

It starts an X server (Xvfb, as CI has no display; Qt's AT-SPI bridge comes with its X11
platform), turns accessibility on as a screen reader does, and starts PROBE, the game's main
window with a scripted first spin. Then, as a client of the accessibility bus (pyatspi):
  1. lists the window's tree and checks that every control has a name in words, the values in
     words with grouped numbers, the status line as a status bar and the reels as a 4 x 5 table;
  2. presses SPIN through its accessible action and records what the game announces: the cells
     whose symbols changed, then the status line's result, then the win line;
  3. reads the reel table after the spin and compares it with the grid the probe drew.
Exits 0 when all holds, 1 with the reasons otherwise.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

TIMEOUT_S = 20
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
    return ok


def start_x_server():
    """Xvfb on the first free display number, which it reports through a pipe."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    if not display:
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + display


def turn_accessibility_on():
    """What a screen reader does when it starts: org.a11y.Status IsEnabled on the a11y bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


def pump(seconds):
    """Lets the AT-SPI client handle what came in for a while."""
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while time.monotonic() < end:
        while ctx.pending():
            ctx.iteration(False)
        time.sleep(0.01)


def find_app(name):
    end = time.monotonic() + TIMEOUT_S
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name and app.childCount > 0:
                frame = app[0]
                if frame is not None and frame.childCount > 0:
                    return app
        time.sleep(0.1)
    return None


def walk(obj, depth=0, out=None):
    out = [] if out is None else out
    try:
        role, name, desc = obj.getRoleName(), obj.name, obj.description
    except Exception as e:  # an object gone meanwhile
        print("cannot read an object:", e)
        return out
    out.append((depth, role, name, desc, obj))
    for child in obj:
        if child is not None:
            walk(child, depth + 1, out)
    return out


def has_emoji(text):
    return any(ord(ch) >= 0x1F000 or 0x2300 <= ord(ch) <= 0x2BFF for ch in text)


def main():
    probe = sys.argv[1]
    xvfb, display = start_x_server()
    work = tempfile.mkdtemp(prefix="atspi_probe_")
    game = None
    try:
        os.environ["DISPLAY"] = display
        turn_accessibility_on()
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy")
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        game = subprocess.Popen([probe, work], env=env, cwd=work, stdout=subprocess.PIPE, text=True)
        first = game.stdout.readline().strip()
        if not check(first.startswith("GRID "), "the probe tells its grid"):
            return 1
        grid = first[len("GRID "):].split("|")

        app = find_app(os.path.basename(probe))
        if not check(app is not None, "the game is on the accessibility bus"):
            return 1

        # 1. The tree.
        tree = walk(app)
        print("Accessibility tree of the main window:")
        for depth, role, name, desc, _ in tree:
            if role in ("filler", "table cell"):
                continue
            print("  " * depth + f"{role}: {name!r}" + (f" ({desc})" if desc else ""))
        buttons = [(n, d) for _, r, n, d, _ in tree if r == "push button"]
        check(len(buttons) >= 15, f"every control is listed ({len(buttons)} buttons)")
        for name, _ in buttons:
            check(bool(name) and not has_emoji(name), f"button named in words: {name!r}")
        names = {n for _, _, n, _, _ in tree}
        for want in ("Spin for 50 credits", "Balance 5,000 credits", "Bet 50 credits", "Bet up", "Bet down",
                     "Sound level 2", "Mode classic", "Target RTP 95%", "Buy bonus: locked for 80 more spins"):
            check(want in names, f"{want!r} in the tree")
        status = [o for _, r, _, _, o in tree if r == "status bar"]
        check(len(status) == 1, "one status bar")
        tables = [o for _, r, n, _, o in tree if r == "table" and n == "Reels"]
        if not check(len(tables) == 1, "the reels are a table"):
            return 1
        table = tables[0].queryTable()
        check((table.nRows, table.nColumns) == (4, 5), f"4 rows by 5 reels ({table.nRows} x {table.nColumns})")

        # 2. A spin and what it announces.
        heard = []

        def on_event(event):
            try:
                role = event.source.getRoleName()
                if event.type.startswith("object:property-change:accessible-name"):
                    heard.append(("name", role, event.source.name))
                elif event.type.startswith("object:text-changed:insert"):
                    heard.append(("text", role, str(event.any_data)))
            except Exception:
                pass

        pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                               "object:text-changed:insert")
        pump(0.5)  # the game learns that someone listens
        spin = [o for _, r, n, _, o in tree if r == "push button" and n == "Spin for 50 credits"][0]
        action = spin.queryAction()
        check(action.getName(0) in ("press", "Press"), f"SPIN can be pressed ({action.getName(0)})")
        action.doAction(0)

        def said(pred):
            return next((i for i, h in enumerate(heard) if pred(h)), None)

        end = time.monotonic() + TIMEOUT_S
        while time.monotonic() < end and said(lambda h: h[1] == "status bar" and h[2].startswith("LINE WIN")) is None:
            pump(0.1)
        pyatspi.Registry.deregisterEventListener(on_event, "object:property-change:accessible-name",
                                                 "object:text-changed:insert")
        print("Announced during the spin:")
        for kind, role, text in heard:
            if role != "table cell":
                print(f"  {role} {kind}: {text!r}")
        print(f"  ... and {sum(1 for h in heard if h[1] == 'table cell')} cell name changes")
        result = said(lambda h: h[1] == "status bar" and h[2] == "WIN: 38 CREDITS!")
        line = said(lambda h: h[1] == "status bar" and h[2].startswith("LINE WIN: Black Paddle (2-in-a-row)"))
        first_cell = said(lambda h: h[1] == "table cell")
        check(result is not None, "the result is announced: WIN: 38 CREDITS!")
        check(any(h[0] == "text" and h[2] == "WIN: 38 CREDITS!" for h in heard), "as text inserted in the status bar")
        check(line is not None and (result is None or line > result), "then the win line")
        check(first_cell is not None and (result is None or first_cell < result), "the new cells before the result")
        check(any(h[2] == "Balance 4,988 credits" for h in heard), "the balance after the win")

        # 3. The table after the spin.
        read = [table.getAccessibleAt(r, c).name for r in range(4) for c in range(5)]
        check(read == grid, f"the table reads the spin's grid: {read}")
        check(spin.name == "Spin for 50 credits", f"SPIN is named again after the spin ({spin.name!r})")
        return 1 if failures else 0
    finally:
        if game is not None:
            game.terminate()
            try:
                game.wait(5)
            except subprocess.TimeoutExpired:
                game.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    code = main()
    print("OK" if code == 0 else f"{len(failures)} failed")
    sys.exit(code)
