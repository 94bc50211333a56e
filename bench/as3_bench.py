#!/usr/bin/python3
"""Times tessel's ActionScript 3 compiler on a large generated program
(as3_gen.py) against Debian's haxe on the same program written for haxe,
side by side in one run.

    as3_bench.py TESSEL [--classes N] [--runs R] [--haxe HAXE]

Compiles the program of N classes and the one of 2N classes with both
compilers (each R times, the fastest run counts) and prints for each:
source lines, wall and processor time and peak memory of either compiler,
the size of either movie, and the ratios; then how tessel's time and memory
grew with the program, in processor time and, when valgrind is there, in
the instructions executed (a count that other work on the machine does not
change).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def generate(classes, lang, path):
    with open(path, "w") as fh:
        subprocess.run([sys.executable, os.path.join(HERE, "as3_gen.py"), "--classes", str(classes), "--lang", lang],
                       stdout=fh, check=True)
    with open(path) as fh:
        return sum(1 for _ in fh)


def run(command, cwd=None):
    """One compilation: wall time and processor time (user and system, to
    the microsecond) in seconds, and the peak memory in bytes as GNU time
    reports it (a direct child of this script would inherit the script's
    own peak). The processor time is what the comparisons use: other work
    on the machine stretches the wall time."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.monotonic()
        proc = subprocess.Popen(["/usr/bin/time", "-o", report.name, "-f", "%M"] + command, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)  # with the compiler, which time waited for
        wall = time.monotonic() - start
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        if status != 0:
            sys.exit("%s failed:\n%s" % (" ".join(command), err))
        peak = int(report.read().split()[-1]) * 1024
    return wall, usage.ru_utime + usage.ru_stime, peak


def instructions(command):
    """The instructions the command executes, counted by valgrind's
    callgrind: unlike the times, the count does not depend on what else
    runs on the machine. None without valgrind."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return None
    proc = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    for line in proc.stderr.decode(errors="replace").splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    return None


def best(runs):
    """The fastest of the runs, and the highest peak."""
    return min(w for w, _, _ in runs), min(c for _, c, _ in runs), max(p for _, _, p in runs)


def measure(tessel, haxe, classes, folder, runs):
    script = os.path.join(folder, "program%d.tes" % classes)
    movie = os.path.join(folder, "program%d.swf" % classes)
    lines = generate(classes, "as3", script)
    ours = best([run([tessel, "-o", movie, script]) for _ in range(runs)])
    counted = instructions([tessel, "-o", movie, script])
    hx_folder = os.path.join(folder, "haxe%d" % classes)
    os.mkdir(hx_folder)
    generate(classes, "haxe", os.path.join(hx_folder, "Main.hx"))
    theirs = best([run([haxe, "-swf", "program.swf", "-swf-version", "10", "-main", "Main"], hx_folder)
                   for _ in range(runs)])
    return {"classes": classes, "lines": lines, "ours": ours, "instructions": counted,
            "size": os.path.getsize(movie), "theirs": theirs,
            "hx_size": os.path.getsize(os.path.join(hx_folder, "program.swf"))}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tessel")
    ap.add_argument("--classes", type=int, default=39)
    ap.add_argument("--runs", type=int, default=15, help="runs of each compiler per program; the fastest counts")
    ap.add_argument("--haxe", default=shutil.which("haxe") or "haxe")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("GNU time is missing: apt-get install time")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        rows = [measure(args.tessel, args.haxe, n, folder, args.runs) for n in (args.classes, 2 * args.classes)]

    print("%7s %6s | %-29s | %-29s | %s" % ("", "", "tessel", "haxe", "tessel/haxe"))
    print("%7s %6s | %6s %6s %7s %7s | %6s %6s %7s %7s | %6s %6s" % (
        "classes", "lines", "wall s", "cpu s", "peakMiB", "swf kB", "wall s", "cpu s", "peakMiB", "swf kB", "cpu",
        "peak"))
    for r in rows:
        (w, c, p), (hw, hc, hp) = r["ours"], r["theirs"]
        print("%7d %6d | %6.3f %6.3f %7.1f %7.1f | %6.3f %6.3f %7.1f %7.1f | %6.3f %6.3f" % (
            r["classes"], r["lines"], w, c, p / 2**20, r["size"] / 1e3, hw, hc, hp / 2**20, r["hx_size"] / 1e3,
            c / hc, p / hp))
    a, b = rows
    print("doubling the program: tessel cpu x%.2f, wall x%.2f, peak memory x%.2f; haxe cpu x%.2f" % (
        b["ours"][1] / a["ours"][1], b["ours"][0] / a["ours"][0], b["ours"][2] / a["ours"][2],
        b["theirs"][1] / a["theirs"][1]))
    if a["instructions"] and b["instructions"]:
        print("tessel's instructions (callgrind): %.1f M and %.1f M, x%.2f" % (
            a["instructions"] / 1e6, b["instructions"] / 1e6, b["instructions"] / a["instructions"]))


main()
