#!/usr/bin/python3
"""Times tessel on a script with one large text: 5,000 characters over 200
lines in DejaVu Sans. The same script without the text shows what loading
the font through FreeType costs on its own: its codes and the few glyphs
that decide its ascent and descent (the glyphs a text uses are loaded when
the font is written, so they count with the text). Then an empty movie
against one with a single line of text in that font.

    font_bench.py TESSEL [TESSEL...] [--runs N]

Prints for each build, for each script, the least processor time of N
runs (default 5), the part of the large text that is not the font loading,
and the line of text as a ratio to the empty movie. The builds run in turn, so that their figures are side by side.
"""

import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from tesselrun import builds_to_compare, run_tessel  # noqa: E402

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


def script(text):
    s = ".flash bbox=800x600 version=8 export=0\n"
    if text is None:
        return s + ".end\n"
    s += ".font f \"%s\"\n" % FONT
    if text:
        s += ".text t text=\"%s\" font=f size=20%%\n.put t\n" % text
    return s + ".end\n"


SCRIPTS = (("font only", ""), ("font and text", large_text()), ("empty movie", None),
           ("one line", "The quick brown fox jumps"))


def main():
    args = builds_to_compare()
    with tempfile.TemporaryDirectory() as tmp:
        paths = {}
        for name, text in SCRIPTS:
            paths[name] = os.path.join(tmp, name.replace(" ", "_") + ".tes")
            with open(paths[name], "w", encoding="utf-8") as fh:
                fh.write(script(text))
        best = {}
        sizes = {}
        for _ in range(args.runs):
            for tessel in args.tessel:
                for name, _ in SCRIPTS:
                    movie = os.path.join(tmp, "out.swf")
                    t = run_tessel(tessel, paths[name], movie)
                    best[tessel, name] = min(t, best.get((tessel, name), t))
                    sizes[tessel, name] = os.path.getsize(movie)
    for tessel in args.tessel:
        print(tessel)
        for name, _ in SCRIPTS:
            print("  %-14s %8.1f ms  movie %7d bytes" % (name, best[tessel, name] * 1000, sizes[tessel, name]))
        font = best[tessel, "font only"]
        whole = best[tessel, "font and text"]
        print("  font loading %.1f ms (%.0f%%), the rest %.1f ms (%.0f%%)" % (
            font * 1000, 100 * font / whole, (whole - font) * 1000, 100 * (whole - font) / whole))
        print("  one line of text: x%.2f the empty movie" % (best[tessel, "one line"] / best[tessel, "empty movie"]))


if __name__ == "__main__":
    main()
