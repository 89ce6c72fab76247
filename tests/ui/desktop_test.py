#!/usr/bin/python3
"""The window on a real X display with a real window manager (Xvfb and openbox), where the frame
around it is known only once the window manager has drawn it: a position stored below and right
of the screen must bring the whole frame, title bar and borders included, onto the screen.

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


def long_run_document(path):
    """One page whose drawing the strongest run takes seconds to compress: the window stays up
    while the test looks at it."""
    rand = random.Random(1)
    content = "".join("0.%d g %d %d %d %d re f\n" % (rand.randrange(10), rand.randrange(600),
                                                       rand.randrange(800), rand.randrange(50),
                                                       rand.randrange(50))
                      for _ in range(200000)).encode()
    pdf = PdfWriter("1.4")
    pdf.obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    pdf.obj(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    pdf.obj(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
    pdf.stream(4, b"", content)
    pdf.xref(b"/Root 1 0 R")
    with open(path, "wb") as f:
        f.write(bytes(pdf.data))


def output(args, env):
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=30).stdout


def frame_of(window, env):
    """The window's frame as left, top, right, bottom, or None while the frame is not drawn."""
    info = output(["xwininfo", "-id", window], env)
    extents = re.search(r"= (\d+), (\d+), (\d+), (\d+)",
                        output(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], env))
    numbers = dict(re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info))
    if not extents or len(numbers) < 4:
        return None
    left, right, top, bottom = (int(value) for value in extents.groups())
    x, y = int(numbers["Absolute upper-left X"]), int(numbers["Absolute upper-left Y"])
    return (x - left, y - top, x + int(numbers["Width"]) + right,
            y + int(numbers["Height"]) + bottom)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--session", required=True)
    args = parser.parse_args()
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("SKIP: %s not installed" % ", ".join(missing))
        return 77
    work = tempfile.mkdtemp(prefix="tamsel-desktop.")
    processes = []
    try:
        read_end, write_end = os.pipe()
        processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL))
        os.close(write_end)
        display = os.read(read_end, 32).decode().strip()
        os.close(read_end)
        env = {key: value for key, value in os.environ.items() if not key.startswith("QT_")}
        env.update(DISPLAY=":" + display, HOME=work)
        processes.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        time.sleep(1)
        # A copy, so that the position it keeps beside itself stays out of the build folder.
        session = os.path.join(work, "ui_session")
        shutil.copy(args.session, session)
        with open(os.path.join(work, "ui_session.ini"), "w") as f:
            f.write("[frmMain]\nLeft=5000\nTop=5000\n")
        document = os.path.join(work, "long.pdf")
        long_run_document(document)
        app = subprocess.Popen([session, document, os.path.join(work, "out.pdf"), "0", "max"],
                               env=dict(env, QT_QPA_PLATFORM="xcb"), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        processes.append(app)
        frame = None
        deadline = time.monotonic() + 60
        while app.poll() is None and time.monotonic() < deadline:
            windows = output(["xdotool", "search", "--onlyvisible", "--name", "^Tamsel v"], env)
            for window in windows.split():
                seen = frame_of(window, env)
                frame = seen or frame
            time.sleep(0.2)
        app.wait(timeout=120)
        if frame is None:
            print("FAILED: the main window's frame was never seen")
            return 1
        if not (0 <= frame[0] and 0 <= frame[1] and frame[2] <= SCREEN[0] and
                frame[3] <= SCREEN[1]):
            print("FAILED: the frame %s is not inside the screen %s" % (frame, SCREEN))
            return 1
        print("frame %s inside %s" % (frame, SCREEN))
        return 0
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
