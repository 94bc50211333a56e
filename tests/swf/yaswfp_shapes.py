"""Prints the shapes of an SWF movie as Debian's yaswfp parser reads them.

Usage: yaswfp_shapes.py file.swf

For every DefineShape, DefineShape2, DefineShape3 and DefineShape4 tag:
    shape <id> <tag name> bounds <xmin> <ymin> <xmax> <ymax>
    fill <type> ...            one line per fill style (colour r,g,b,a;
                               bitmap id; matrix; gradient ratio:r,g,b,a)
    line <width> <r,g,b,a>     one line per line style
    M|L|S ... f<fill0>/<fill1> l<line>
                               the segments with absolute coordinates (the
                               edges summed up here), splines with their
                               control point first
    box <xmin> <ymin> <xmax> <ymax>
                               the box of the drawn segments, each point
                               widened by 3 * width / 2 of its line style
For every DefineFont2 glyph:
    glyph <font id> <index> followed by its segments.

yaswfp reads every bit field unsigned and cannot read signed fields of 0 or
1 bits; both are read here as the SWF format defines them.
"""

import sys

from yaswfp import helpers, swfparser


def s_get(self, quant):
    """SB[n]: two's complement, SB[0] is 0."""
    if not quant:
        return 0
    v = self.u_get(quant)
    return v - (1 << quant) if v >> (quant - 1) else v


helpers.BitConsumer.s_get = s_get


def signed(v, nbits):
    if v is None or not nbits:
        return 0
    return v - (1 << nbits) if v >> (nbits - 1) else v


def colour(c):
    return ",".join(str(v) for v in (list(c) + [255])[:4])


def matrix(m):
    sx = signed(m.ScaleX, m.NScaleBits) if m.HasScale else 0x10000
    sy = signed(m.ScaleY, m.NScaleBits) if m.HasScale else 0x10000
    r0 = signed(m.RotateSkew0, m.NRotateBits) if m.HasRotate else 0
    r1 = signed(m.RotateSkew1, m.NRotateBits) if m.HasRotate else 0
    tx = signed(m.TranslateX, m.NTranslateBits)
    ty = signed(m.TranslateY, m.NTranslateBits)
    return "matrix %d %d %d %d %d %d" % (sx, r1, tx, r0, sy, ty)


def fill_line(f):
    words = ["fill", "0x%02x" % f.FillStyleType]
    if f.FillStyleType == 0x00:
        words.append(colour(f.Color))
    if f.FillStyleType in (0x10, 0x12, 0x13):
        words.append(matrix(f.GradientMatrix))
        words.append("gradient")
        words += ["%d:%s" % (r.Ratio, colour(r.Color)) for r in f.Gradient.GradientRecords]
        if f.FillStyleType == 0x13:
            # FIXED8 read with an unsigned integer part: sign it here.
            words.append("focal %d" % signed(round(f.Gradient.FocalPoint * 256) & 0xffff, 16))
    if f.FillStyleType in (0x40, 0x41, 0x42, 0x43):
        words.append("bitmap %d" % f.BitmapId)
        words.append(matrix(f.BitmapMatrix))
    return " ".join(words)


class Segments:
    """Follows the records: current point, styles and the style bases."""

    def __init__(self, fills, lines):
        self.fills, self.lines = list(fills), list(lines)
        self.x = self.y = 0
        self.f0 = self.f1 = self.ln = 0
        self.out = []
        self.box = None

    def seg(self, kind, *points):
        self.out.append("%s %s f%d/%d l%d" % (
            kind, " ".join("%d %d" % p for p in points), self.f0, self.f1, self.ln))

    def widen(self, points):
        w = 0
        if 0 < self.ln <= len(self.lines):
            w = 3 * self.lines[self.ln - 1].Width // 2
        for x, y in points:
            b = (x - w, y - w, x + w, y + w)
            self.box = b if self.box is None else (
                min(self.box[0], b[0]), min(self.box[1], b[1]), max(self.box[2], b[2]), max(self.box[3], b[3]))

    def run(self, records):
        for r in records:
            name = type(r).__name__
            if r.TypeFlag == 0:
                if getattr(r, "StateNewStyles", 0):
                    fbase, lbase = len(self.fills), len(self.lines)
                    self.fills += r.FillStyles.FillStyles
                    self.lines += r.LineStyles.LineStyles
                else:
                    fbase = lbase = 0
                if r.StateMoveTo:
                    self.x, self.y = r.MoveDeltaX, r.MoveDeltaY
                if r.StateFillStyle0:
                    self.f0 = r.FillStyle0 + fbase if r.FillStyle0 else 0
                if r.StateFillStyle1:
                    self.f1 = r.FillStyle1 + fbase if r.FillStyle1 else 0
                if r.StateLineStyle:
                    self.ln = r.LineStyle + lbase if r.LineStyle else 0
                if r.StateMoveTo:
                    self.seg("M", (self.x, self.y))
            elif r.StraightFlag:
                start = (self.x, self.y)
                self.x += getattr(r, "DeltaX", 0) or 0
                self.y += getattr(r, "DeltaY", 0) or 0
                self.seg("L", (self.x, self.y))
                self.widen([start, (self.x, self.y)])
            else:
                assert name == "CurvedEdgeRecord"
                start = (self.x, self.y)
                cx, cy = self.x + r.ControlDeltaX, self.y + r.ControlDeltaY
                self.x, self.y = cx + r.AnchorDeltaX, cy + r.AnchorDeltaY
                self.seg("S", (cx, cy), (self.x, self.y))
                self.widen([start, (self.x, self.y), (cx, cy)])
        return self


def main():
    with open(sys.argv[1], "rb") as fh:
        parser = swfparser.SWFParser(fh)
    for tag in parser.tags:
        name = type(tag).__name__
        if name in ("FailingObject", "UnknownObject"):
            print("unreadable %s" % tag.name)
            continue
        if tag.name.startswith("DefineShape"):
            s = tag.Shapes
            print("shape %d %s" % (tag.ShapeId, tag.name))
            # yaswfp reads the RECT unsigned and does not keep its width.
            r = rect(tag.ShapeBounds)
            print("bounds %d %d %d %d" % (r[0], r[2], r[1], r[3]))
            for f in s.FillStyles.FillStyles:
                print(fill_line(f))
            for ls in s.LineStyles.LineStyles:
                c = ls.Color if isinstance(ls.Color, list) else [0, 0, 0, 0]
                print("line %d %s" % (ls.Width, colour(c)))
            seg = Segments(s.FillStyles.FillStyles, s.LineStyles.LineStyles).run(s.ShapeRecords)
            for line in seg.out:
                print(line)
            print("box %d %d %d %d" % (seg.box or (0, 0, 0, 0)))
        elif tag.name == "DefineFont2":
            for i, glyph in enumerate(tag.GlyphShapeTable):
                print("glyph %d %d" % (tag.FontID, i))
                for line in Segments([], []).run(glyph.ShapeRecords).out:
                    print(line)


RECT_WIDTH = {}


def rect(values):
    """The four RECT fields signed by the field width read from the file."""
    nbits = RECT_WIDTH["next"].pop(0)
    return [signed(v, nbits) for v in values]


def rect_widths(path):
    """Field widths of the bounds RECT of each shape tag, in file order."""
    import struct
    import zlib
    with open(path, "rb") as fh:
        raw = fh.read()
    if raw[:1] == b"C":
        raw = raw[:8] + zlib.decompress(raw[8:])
    pos = 8 + ((5 + 4 * (raw[8] >> 3) + 7) // 8) + 4
    widths = []
    while pos + 2 <= len(raw):
        code, = struct.unpack("<H", raw[pos:pos + 2])
        pos += 2
        kind, length = code >> 6, code & 0x3f
        if length == 0x3f:
            length, = struct.unpack("<I", raw[pos:pos + 4])
            pos += 4
        if kind in (2, 22, 32, 83):
            widths.append(raw[pos + 2] >> 3)
        pos += length
        if kind == 0:
            break
    return widths


if __name__ == "__main__":
    RECT_WIDTH["next"] = rect_widths(sys.argv[1])
    main()
