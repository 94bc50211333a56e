"""One timed run of the built tessel program, shared by the benchmark scripts."""

import os
import subprocess
import sys
import time


def run_tessel(tessel, script, movie):
    """Compiles script into movie; the wall time in seconds and the peak
    memory in bytes. A failing run ends the benchmark with its messages."""
    start = time.monotonic()
    proc = subprocess.Popen([tessel, "-o", movie, script], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if status != 0:
        sys.exit("tessel failed on %s:\n%s" % (script, err))
    return wall, usage.ru_maxrss * 1024  # ru_maxrss is in KiB on Linux
