"""Timed runs of the built tessel program, shared by the benchmark scripts."""

import argparse
import os
import subprocess
import sys
import tempfile

# GNU time reports the peak memory of the program it runs. The peak that
# wait4 gives for a child of this script also counts the memory of the
# Python process it was forked from, before it became tessel.
TIME = "/usr/bin/time"


def builds_to_compare(runs=5):
    """The command line of a benchmark that runs builds side by side: the
    tessel programs, and --runs, the rounds in which each runs once."""
    ap = argparse.ArgumentParser()
    ap.add_argument("tessel", nargs="+")
    ap.add_argument("--runs", type=int, default=runs)
    args = ap.parse_args()
    args.tessel = [os.path.abspath(t) for t in args.tessel]
    return args


def run_tessel(tessel, script, movie, cwd=None):
    """Compiles script into movie (in the folder cwd, if given); the time in
    seconds that tessel spent on the processor (user and system), which a
    busy machine disturbs far less than the time on the clock. A failing run
    ends the benchmark with its messages."""
    proc = subprocess.Popen([tessel, "-o", movie, script], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            cwd=cwd)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("tessel failed on %s:\n%s" % (script, err.decode(errors="replace")))
    return usage.ru_utime + usage.ru_stime


def peak_memory(tessel, script, movie, cwd=None):
    """The peak memory in bytes of one run of tessel on script, measured by
    GNU time (Debian's package time)."""
    if not os.path.exists(TIME):
        sys.exit("%s (Debian's package time) is needed to measure the peak memory" % TIME)
    with tempfile.NamedTemporaryFile("r") as out:
        proc = subprocess.run([TIME, "-f", "%M", "-o", out.name, tessel, "-o", movie, script],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=cwd)
        if proc.returncode != 0:
            sys.exit("tessel failed on %s:\n%s" % (script, proc.stderr.decode(errors="replace")))
        return int(out.read().split()[-1]) * 1024  # %M is in KiB
