#!/usr/bin/python3
"""Times tessel on a large generated animation (timeline_gen.py) against the
floor every compressed movie pays: zlib at level 9 on tessel's own
uncompressed output.

    timeline_bench.py TESSEL [--instances N] [--frames F]

Runs the script of F frames and the one of 2F frames (each twice, the faster
run counts, as the fastest of three zlib runs does; one more run under GNU
time measures the peak memory), and prints for each, side by side: the time
tessel spends on the processor and its peak memory, the size of its movie
uncompressed, the processor time zlib takes to compress that at level 9,
and the ratio of the two times; then how the time grew with the frames.
Run it for an older build as well to compare the two.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from tesselrun import peak_memory, run_tessel  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def uncompressed(movie):
    data = open(movie, "rb").read()
    if data[:3] == b"CWS":
        return b"FWS" + data[3:8] + zlib.decompress(data[8:])
    return data


def zlib_floor(data):
    best = None
    for _ in range(3):
        start = time.process_time()
        zlib.compress(data[8:], 9)
        t = time.process_time() - start
        best = t if best is None else min(best, t)
    return best


def measure(tessel, instances, frames, folder, runs):
    script = os.path.join(folder, "anim%d.tes" % frames)
    movie = os.path.join(folder, "anim%d.swf" % frames)
    with open(script, "w") as fh:
        subprocess.run([sys.executable, os.path.join(HERE, "timeline_gen.py"), "--instances", str(instances),
                        "--frames", str(frames)], stdout=fh, check=True)
    cpu = min(run_tessel(tessel, script, movie) for _ in range(runs))
    peak = peak_memory(tessel, script, movie)
    data = uncompressed(movie)
    floor = zlib_floor(data)
    return {"frames": frames, "cpu": cpu, "peak": peak, "size": len(data), "floor": floor}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tessel")
    ap.add_argument("--instances", type=int, default=1000)
    ap.add_argument("--frames", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=2, help="runs of tessel per script; the fastest counts")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        rows = [measure(args.tessel, args.instances, f, folder, args.runs) for f in (args.frames, 2 * args.frames)]

    print("%d instances" % args.instances)
    print("%7s %10s %10s %14s %12s %8s %12s" % ("frames", "tessel s", "peak MiB", "uncompressed MB",
                                                  "zlib -9 s", "ratio", "peak/output"))
    for r in rows:
        print("%7d %10.2f %10.1f %14.1f %12.2f %8.2f %12.2f" % (
            r["frames"], r["cpu"], r["peak"] / 2**20, r["size"] / 1e6, r["floor"], r["cpu"] / r["floor"],
            r["peak"] / r["size"]))
    a, b = rows
    print("doubling the frames: time x%.2f, output x%.2f, peak memory x%.2f" % (
        b["cpu"] / a["cpu"], b["size"] / a["size"], b["peak"] / a["peak"]))


main()
