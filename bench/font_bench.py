#!/usr/bin/python3
"""Times tessel on a script with one large text: 5,000 characters over 200
lines in DejaVu Sans. The same script without the text shows what loading
the font through FreeType (in the pre-pass) costs on its own.

    font_bench.py TESSEL [--runs N]

Prints, for the script with only the font and for the whole script, the
fastest wall time of N runs (default 5) and the peak memory of that run,
and the part of the whole that is not the font loading.
"""

import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from tesselrun import run_tessel  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = ["tessel", "Font", "gl\u00fdph", "text", "movie", "2011", "\u00e9t\u00e9", "Quartz", "vex", "jumps"]


def large_text():
    lines = []
    for line in range(200):
        s = ""
        w = line
        while len(s) < 25:
            s += WORDS[w % 10] + " "
            w += 3
        lines.append(s[:25])
    return "\\n".join(lines)


def script(with_text):
    s = ".flash bbox=800x600 version=8 export=0\n.font f \"%s\"\n" % FONT
    if with_text:
        s += ".text t text=\"%s\" font=f size=20%%\n.put t\n" % large_text()
    return s + ".end\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tessel")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        results = {}
        for name, with_text in (("font only", False), ("font and text", True)):
            path = os.path.join(tmp, name.replace(" ", "_") + ".tes")
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(script(with_text))
            movie = os.path.join(tmp, "out.swf")
            best = min(run_tessel(args.tessel, path, movie) for _ in range(args.runs))
            results[name] = best
            print("%-14s %8.1f ms  peak %6.1f MiB  movie %7d bytes" % (
                name, best[0] * 1000, best[1] / 2**20, os.path.getsize(movie)))
        rest = results["font and text"][0] - results["font only"][0]
        whole = results["font and text"][0]
        print("font loading %.1f ms (%.0f%%), the rest %.1f ms (%.0f%%)" % (
            results["font only"][0] * 1000, 100 * results["font only"][0] / whole, rest * 1000, 100 * rest / whole))


if __name__ == "__main__":
    main()
