#!/usr/bin/python3
"""The window on a real X display with a real window manager (Xvfb and openbox), where the frame
around a window is known only once the window manager has drawn it. One session of the program
runs the strongest run of a long document and the test checks, while the run goes on:
- a position stored below and right of the screen brings the main window's whole frame, title
  bar and borders included, onto the screen;
- the progress window's frame shows no minimise and no maximise button, only the close button;
- pressing that close button stops the run, as the stop button does.

Every wait polls until what it waits for is there; the deadlines only end a test that would
otherwise hang, they measure nothing.

Usage: desktop_test.py --session PATH   (the ui_session program of the build)
Exit status 77 (skipped) when Xvfb, openbox, xdotool, xprop or xwininfo is missing."""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
from pdfwriter import PdfWriter  # noqa: E402

SCREEN = (800, 600)
TOOLS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo")
# Generous: the machine may be busy with other builds; a test that passes waits far less.
PATIENCE = 180
MAIN_TITLE = "^Tamsel v"
# The progress window's title: its first text, then the phases of the run.
PROGRESS_TITLE = "^PDF"
CANCELLED = "% キャンセルされました。m(_ _)m"


class Failure(Exception):
    pass


def long_run_document(path):
    """One page whose drawing the strongest run takes a long time to compress: the windows stay
    up while the test looks at them, and the run is still going when the test stops it."""
    rand = random.Random(1)
    content = "".join("0.%d g %d %d %d %d re f\n" % (rand.randrange(10), rand.randrange(600),
                                                       rand.randrange(800), rand.randrange(50),
                                                       rand.randrange(50))
                      for _ in range(1500000)).encode()
    pdf = PdfWriter("1.4")
    pdf.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
    pdf.stream(4, b"", content)
    pdf.xref(b"/Root 1 0 R")
    with open(path, "wb") as f:
        f.write(bytes(pdf.data))


def display_in_use(number):
    """Whether an X server of any session on the machine listens on display `number`."""
    name = "/tmp/.X11-unix/X" + number
    with open("/proc/net/unix") as sockets:
        listed = any(line.split()[-1] in (name, "@" + name)
                     for line in sockets if len(line.split()) > 7)
    return listed or os.path.exists(name)


class Display:
    """Xvfb with openbox on it, both ended when the test ends."""

    def __init__(self, home):
        self.processes = []
        self.pipes = []
        try:
            self.start(home)
        except BaseException:
            self.close()
            raise

    def start(self, home):
        number = self.start_server()
        self.env = {key: value for key, value in os.environ.items()
                    if not key.startswith("QT_")}
        self.env.update(DISPLAY=":" + number, HOME=home)
        self.processes.append(subprocess.Popen(["openbox"], env=self.env,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        # openbox names itself on the root window once it manages the screen.
        wait_for(self.manager_named, "openbox to manage the screen")

    def start_server(self):
        """Starts Xvfb on a display of its own and gives its number once it answers. Other
        sessions on the machine may hold displays whose lock files this one cannot see (their
        /tmp is not ours) while their abstract sockets, which clients try first, are shared:
        the number is one that no socket names, and the next is tried when Xvfb ends."""
        rand = random.Random()
        for _ in range(100):
            number = str(rand.randrange(100, 1000))
            if display_in_use(number):
                continue
            read_end, write_end = os.pipe()
            server = subprocess.Popen(
                ["Xvfb", ":" + number, "-displayfd", str(write_end), "-screen", "0",
                 "%dx%dx24" % SCREEN, "-nolisten", "tcp"], pass_fds=[write_end],
                stderr=subprocess.DEVNULL)
            os.close(write_end)
            # The server writes the number and its line end apart: the pipe stays open while it
            # runs, or the second write would end it.
            answered = os.read(read_end, 32).decode().strip()  # empty when the server ended
            if answered == number and server.poll() is None:
                self.processes.append(server)
                self.pipes.append(read_end)
                return number
            os.close(read_end)
            server.wait(timeout=60)
        raise Failure("no display could be started")

    def manager_named(self):
        check = re.search(r"window id # (0x[0-9a-f]+)",
                          self.output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
        return bool(check) and "Openbox" in self.output(
            ["xprop", "-id", check.group(1), "_NET_WM_NAME"])

    def output(self, args):
        return subprocess.run(args, capture_output=True, text=True, env=self.env,
                              timeout=60).stdout

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=60)
        for pipe in self.pipes:
            os.close(pipe)


def wait_for(probe, what, alive=lambda: True):
    """Polls `probe` until it gives something true; fails when `alive` says that waiting is
    pointless or after PATIENCE seconds."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        if not alive():
            break
        time.sleep(0.1)
    raise Failure("never saw " + what)


def geometry(display, window):
    """Absolute left, top, width and height of an X window, and whether it is viewable."""
    info = display.output(["xwininfo", "-id", window])
    numbers = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
    if len(numbers) < 4:
        return None
    return (int(numbers["Absolute upper-left X"]), int(numbers["Absolute upper-left Y"]),
            int(numbers["Width"]), int(numbers["Height"]), "IsViewable" in info)


def framed(display, title):
    """The viewable window whose title matches, once the window manager has framed it: its id
    and the frame as left, top, right, bottom."""
    for window in display.output(["xdotool", "search", "--onlyvisible", "--name", title]).split():
        extents = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                            display.output(["xprop", "-id", window, "_NET_FRAME_EXTENTS"]))
        inner = geometry(display, window)
        if not extents or not inner or not inner[4]:
            continue
        left, right, top, bottom = (int(value) for value in extents.groups())
        x, y, width, height, _ = inner
        return window, (x - left, y - top, x + width + right, y + height + bottom)
    return None


def title_buttons(display, frame):
    """The buttons that the frame shows right of its title's middle: the viewable square
    windows in the title bar (openbox unmaps the buttons a window does not get)."""
    left, top, right, _ = frame
    tree = display.output(["xwininfo", "-root", "-tree"])
    buttons = []
    for match in re.finditer(r"(0x[0-9a-f]+) .*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)",
                             tree):
        window = match.group(1)
        width, height, x, y = (int(match.group(n)) for n in range(2, 6))
        square = width == height and 6 <= width <= 40
        in_title = left + (right - left) // 2 < x < right and top <= y < top + 40
        if square and in_title:
            seen = geometry(display, window)
            if seen and seen[4]:
                buttons.append((x + width // 2, y + height // 2))
    return sorted(set(buttons))


def check_main_frame(display, alive):
    _, frame = wait_for(lambda: framed(display, MAIN_TITLE), "the main window's frame", alive)
    # The window manager may still move the window once it has placed the frame: the frame
    # counts once two looks agree.
    while True:
        time.sleep(0.5)
        again = framed(display, MAIN_TITLE)
        if again is None or again[1] == frame:
            break
        frame = again[1]
    if not (0 <= frame[0] and 0 <= frame[1] and frame[2] <= SCREEN[0] and
            frame[3] <= SCREEN[1]):
        raise Failure("the main window's frame %s is not inside the screen %s" % (frame, SCREEN))
    print("main window's frame %s inside %s" % (frame, SCREEN))


def check_progress_buttons_and_close(display, alive):
    _, frame = wait_for(lambda: framed(display, PROGRESS_TITLE), "the progress window's frame",
                        alive)
    buttons = wait_for(lambda: title_buttons(display, frame), "the progress window's buttons",
                       alive)
    if len(buttons) != 1:
        raise Failure("the progress window's frame %s shows %d buttons right of its title "
                      "(at %s); only the close button belongs there" %
                      (frame, len(buttons), buttons))
    x, y = buttons[0]
    print("progress window's frame %s shows only its close button, at %d,%d" % (frame, x, y))
    # A picture of the screen for a person to look at, when asked for.
    picture = os.environ.get("TAMSEL_DESKTOP_PICTURE")
    if picture and shutil.which("import"):
        display.output(["import", "-window", "root", picture])
    display.output(["xdotool", "mousemove", str(x), str(y), "click", "1"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--session", required=True)
    args = parser.parse_args()
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("SKIP: %s not installed" % ", ".join(missing))
        return 77
    work = tempfile.mkdtemp(prefix="tamsel-desktop.")
    display = None
    app = None
    try:
        display = Display(work)
        started = time.monotonic()
        # A copy, so that the position it keeps beside itself stays out of the build folder.
        session = os.path.join(work, "ui_session")
        shutil.copy(args.session, session)
        with open(os.path.join(work, "ui_session.ini"), "w") as f:
            f.write("[frmMain]\nLeft=5000\nTop=5000\n")
        document = os.path.join(work, "long.pdf")
        long_run_document(document)
        output = os.path.join(work, "out.pdf")
        app = subprocess.Popen([session, document, output, "0", "max"],
                               env=dict(display.env, QT_QPA_PLATFORM="xcb"),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def alive():
            return app.poll() is None

        check_main_frame(display, alive)
        check_progress_buttons_and_close(display, alive)
        clicked = time.monotonic()
        out, err = app.communicate(timeout=PATIENCE)
        print("clicked after %.1f s, the program ended %.1f s later" %
              (clicked - started, time.monotonic() - clicked))
        if CANCELLED not in out.splitlines():
            raise Failure("the close button did not stop the run; the window said:\n%s%s" %
                          (out, err))
        if os.path.exists(output):
            raise Failure("the stopped run left its output %s" % output)
        print("the close button stopped the run")
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait(timeout=60)
        if display is not None:
            display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
