#!/usr/bin/env python3
"""Watches mksfx's progress line on a terminal of a given width: when each percentage first
shows, and what the line says then; optionally sends Ctrl+C after some seconds.

usage: progress_line.py COLUMNS INTERRUPT_AFTER MKSFX ARGUMENTS...

COLUMNS: the pseudo terminal's width. INTERRUPT_AFTER: seconds until Ctrl+C, 0 for none.
Prints "seconds  line" for every new percentage, then the run's length and the last bytes
written (after a Ctrl+C they show whether the line was cleared).
For the tree of issue 24: one 400 MB file (base64 of random bytes) and 2,000 small files.
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    columns, interrupt_after, command = int(argv[1]), float(argv[2]), argv[3:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    start = time.time()
    events, written, interrupted = [], b"", False
    while True:
        if interrupt_after > 0 and not interrupted and time.time() - start > interrupt_after:
            os.write(fd, b"\x03")
            interrupted = True
        ready, _, _ = select.select([fd], [], [], 0.05)
        try:
            data = os.read(fd, 65536) if ready else b""
        except OSError:
            break
        if ready and not data:
            break
        if data:
            events.append((time.time() - start, data))
            written += data
    os.waitpid(pid, 0)
    length = time.time() - start
    last = None
    for at, data in events:
        for part in data.split(b"\r"):
            text = part.decode("utf-8", "replace").replace("\x1b[K", "")
            match = re.match(r"\s*(\d+)%", text)
            if match and int(match.group(1)) != last:
                last = int(match.group(1))
                print("%6.2f s  %s" % (at, text.rstrip()))
    print("run of %.2f s; last bytes: %r" % (length, written[-100:]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
