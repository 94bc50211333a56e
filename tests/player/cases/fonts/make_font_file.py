"""Writes dejavu-hi.swf, an SWF font file (a movie whose DefineFont2 has the
character id 20038) with the glyphs H and i of DejaVu Sans, read with
fontTools and written after the published file format, with nothing from
tessel. Glyph units are twips of an em square of 64 pixels (1280 twips),
the size tessel loads TrueType fonts at.

Usage: make_font_file.py [OUTPUT]   (default: dejavu-hi.swf beside this file)
"""

import os
import struct
import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
EM = 1280


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            chunk = self.bits[i:i + 8] + [0] * (8 - len(self.bits[i:i + 8]))
            out.append(int("".join(map(str, chunk)), 2))
        return bytes(out)


def sbits(*values):
    """Bits of the widest value as a signed field."""
    n = 1
    for v in values:
        while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
            n += 1
    return n


class ShapePen(BasePen):
    """Glyph outline to SHAPE records: fill style 0 = 1, no lines."""

    def __init__(self, glyphset, scale):
        super().__init__(glyphset)
        self.scale = scale
        self.out = Bits()
        self.out.put(1, 4)  # fill index bits
        self.out.put(0, 4)  # line index bits
        self.x = self.y = 0
        self.first = True
        self.box = None

    def at(self, pt):
        return round(pt[0] * self.scale), round(-pt[1] * self.scale)

    def grow(self, x, y):
        b = self.box
        self.box = (x, y, x, y) if b is None else (min(b[0], x), min(b[1], y), max(b[2], x), max(b[3], y))

    def _moveTo(self, pt):
        x, y = self.at(pt)
        n = sbits(x, y)
        self.out.put(0, 1)
        self.out.put(0b00001 | (0b00010 if self.first else 0), 5)  # move (and fill 0)
        self.out.put(n, 5)
        self.out.put(x & ((1 << n) - 1), n)
        self.out.put(y & ((1 << n) - 1), n)
        if self.first:
            self.out.put(1, 1)
            self.first = False
        self.x, self.y = x, y
        self.start = (x, y)
        self.grow(x, y)

    def _lineTo(self, pt):
        x, y = self.at(pt)
        dx, dy = x - self.x, y - self.y
        if dx or dy:
            n = max(sbits(dx, dy), 2)
            self.out.put(0b11, 2)
            self.out.put(n - 2, 4)
            self.out.put(1, 1)  # general line
            self.out.put(dx & ((1 << n) - 1), n)
            self.out.put(dy & ((1 << n) - 1), n)
        self.x, self.y = x, y
        self.grow(x, y)

    def _qCurveToOne(self, pt1, pt2):
        cx, cy = self.at(pt1)
        x, y = self.at(pt2)
        vals = (cx - self.x, cy - self.y, x - cx, y - cy)
        n = max(sbits(*vals), 2)
        self.out.put(0b10, 2)
        self.out.put(n - 2, 4)
        for v in vals:
            self.out.put(v & ((1 << n) - 1), n)
        self.x, self.y = x, y
        self.grow(cx, cy)
        self.grow(x, y)

    def _curveToOne(self, pt1, pt2, pt3):
        raise SystemExit("cubic outline: not a TrueType glyph")

    def _closePath(self):
        # Fills need closed contours; TrueType closes them implicitly.
        x, y = self.start
        dx, dy = x - self.x, y - self.y
        if dx or dy:
            n = max(sbits(dx, dy), 2)
            self.out.put(0b11, 2)
            self.out.put(n - 2, 4)
            self.out.put(1, 1)
            self.out.put(dx & ((1 << n) - 1), n)
            self.out.put(dy & ((1 << n) - 1), n)
            self.x, self.y = x, y

    def finish(self):
        self.out.put(0, 6)  # end of shape
        return self.out.bytes()


def rect(r):
    n = sbits(*r) if any(r) else 0
    b = Bits()
    b.put(n, 5)
    for v in (r[0], r[2], r[1], r[3]):
        b.put(v & ((1 << n) - 1), n)
    return b.bytes()


def tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "dejavu-hi.swf")
    font = TTFont(FONT)
    scale = EM / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    glyphset = font.getGlyphSet()
    names = [cmap[ord(c)] for c in "Hi"]
    shapes, boxes, advances = [], [], []
    for name in names:
        pen = ShapePen(glyphset, scale)
        glyphset[name].draw(pen)
        shapes.append(pen.finish())
        boxes.append(pen.box)
        advances.append(round(font["hmtx"][name][0] * scale))

    name = b"DejaVu Sans"
    body = struct.pack("<HBBB", 20038, 0x8C, 1, len(name) + 1) + name + b"\0"
    body += struct.pack("<H", len(names))
    offset = 4 * (len(names) + 1)
    for s in shapes:
        body += struct.pack("<I", offset)
        offset += len(s)
    body += struct.pack("<I", offset) + b"".join(shapes)
    body += b"".join(struct.pack("<H", ord(c)) for c in "Hi")
    ascent = round(font["hhea"].ascent * scale)
    descent = round(-font["hhea"].descent * scale)
    body += struct.pack("<HHH", ascent, descent, 0)
    body += b"".join(struct.pack("<h", a) for a in advances)
    body += b"".join(rect(b) for b in boxes)
    body += struct.pack("<H", 0)

    tags = tag(48, body) + tag(1, b"") + tag(0, b"")
    head = rect((0, 0, 2000, 2000)) + struct.pack("<HH", 24 << 8, 1)
    movie = b"FWS" + bytes([8]) + struct.pack("<I", 8 + len(head) + len(tags)) + head + tags
    with open(out, "wb") as fh:
        fh.write(movie)


if __name__ == "__main__":
    main()
