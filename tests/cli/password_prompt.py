#!/usr/bin/env python3
"""Runs a program with a pseudo-terminal as its controlling terminal, standard input and
standard error, answers its question once PROMPT shows there, and prints one JSON object: the exit
status (negative: the signal that ended it), what it wrote on the terminal, its standard output,
and whether the terminal echoes once it has ended.

Usage: password_prompt.py PROMPT ANSWER|--interrupt PROGRAM ARGUMENT...
--interrupt types Ctrl-C instead of an answer."""
import fcntl
import json
import os
import select
import subprocess
import sys
import tempfile
import termios
import time


def main():
    prompt, answer, argv = sys.argv[1].encode(), sys.argv[2], sys.argv[3:]
    leader, follower = os.openpty()

    def own_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    with tempfile.TemporaryFile() as output:
        child = subprocess.Popen(argv, stdin=follower, stdout=output, stderr=follower,
                                 preexec_fn=own_terminal, close_fds=True)
        terminal = b""
        answered = False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            ready, _, _ = select.select([leader], [], [], 0.05)
            if ready:
                terminal += os.read(leader, 4096)
            if not answered and prompt in terminal:
                answered = True
                os.write(leader, b"\x03" if answer == "--interrupt" else answer.encode() + b"\n")
            if not ready and child.poll() is not None:
                break
        if child.poll() is None:
            child.kill()
        status = child.wait()
        echoes = bool(termios.tcgetattr(follower)[3] & termios.ECHO)
        output.seek(0)
        print(json.dumps({
            "status": status,
            "terminal": terminal.decode("utf-8", "replace"),
            "output": output.read().decode("utf-8", "replace"),
            "echoes": echoes,
        }))


main()
