#!/usr/bin/python3
"""Times builds of tessel side by side on a movie of one 1000x1000 PNG
image (a smooth pattern with noise in its low bits, made here, so that the
bitmap's compression has real work).

    png_bench.py TESSEL [TESSEL...] [--runs N]

Runs the builds in turn, N rounds (default 5), and prints for each its
least processor time, its peak memory, the size of its movie and its time as
a ratio to the first build's.
"""

import os
import struct
import sys
import tempfile
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from tesselrun import builds_to_compare, peak_memory, run_tessel  # noqa: E402

SIZE = 1000


def png(path):
    rows = []
    seed = 1
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = seed >> 27
            row += bytes(((x * 255 // SIZE) ^ noise, (y * 255 // SIZE) ^ noise, ((x + y) * 127 // SIZE) ^ noise))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as fh:
        fh.write(b"\x89PNG\r\n\x1a\n")
        fh.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)))
        fh.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 6)))
        fh.write(chunk(b"IEND", b""))


def main():
    args = builds_to_compare()
    with tempfile.TemporaryDirectory() as tmp:
        png(os.path.join(tmp, "image.png"))
        script = os.path.join(tmp, "image.tes")
        with open(script, "w") as fh:
            fh.write(".flash bbox=%dx%d version=8\n.png img \"image.png\"\n.put img\n.end\n" % (SIZE, SIZE))
        movie = os.path.join(tmp, "out.swf")
        best = {}
        sizes = {}
        peaks = {t: peak_memory(t, script, movie, cwd=tmp) for t in args.tessel}
        for _ in range(args.runs):
            for tessel in args.tessel:
                t = run_tessel(tessel, script, movie, cwd=tmp)
                best[tessel] = min(t, best.get(tessel, t))
                sizes[tessel] = os.path.getsize(movie)
    first = best[args.tessel[0]]
    for tessel in args.tessel:
        print("%-40s %8.1f ms  peak %6.1f MiB  movie %8d bytes  x%.2f" % (
            tessel, best[tessel] * 1000, peaks[tessel] / 2**20, sizes[tessel], best[tessel] / first))


if __name__ == "__main__":
    main()
