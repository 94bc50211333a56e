"""Prints the placement records of an SWF movie as Debian's yaswfp reads them.

Usage: yaswfp_place.py file.swf

One line per PlaceObject2 or PlaceObject3 tag:
    <tag name> depth=<d> [id=<id>] [move] [class=<name>] [m=sx,sy,r0,r1,tx,ty]
        [cx=rm,gm,bm,am/ra,ga,ba,aa] [ratio=<r>] [name=<name>] [clip=<depth>]
        [filter=<kind> <values>]... [blend=<mode>]
Terms that are absent are printed at their neutral values (1.0 = 256 for the
multipliers). Numbers of filters are printed with %g. yaswfp reads bit fields
unsigned; the signed ones are sign-extended here.
"""

import sys

from yaswfp import swfparser
from yaswfp.helpers import unpack_ui8


def signed(v, nbits):
    if v is None or not nbits:
        return 0
    return v - (1 << nbits) if v >> (nbits - 1) else v


class Parser(swfparser.SWFParser):
    # yaswfp decodes the filter list but keeps nothing of it: decode each
    # filter with its own readers and keep them.
    def _get_struct_filterlist(self):
        readers = [self._get_struct_dropshadowfilter, self._get_struct_blurfilter,
                   self._get_struct_glowfilter, self._get_struct_bevelfilter,
                   self._get_struct_gradientglowfilter, self._get_struct_convolutionfilter,
                   self._get_struct_colormatrixfilter, self._get_struct_gradientbevelfilter]
        out = []
        for _ in range(unpack_ui8(self._src)):
            kind = unpack_ui8(self._src)
            out.append((kind, readers[kind]()))
        return out


def cxform_text(c):
    """A colour transform as cx=<mult r,g,b,a>/<add r,g,b,a>, absent terms at
    their neutral values."""
    n = c.NBits
    mult = [signed(getattr(c, k + "MultTerm"), n) if c.HasMultTerms else 256
            for k in ("Red", "Green", "Blue", "Alpha")]
    add = [signed(getattr(c, k + "AddTerm"), n) if c.HasAddTerms else 0
           for k in ("Red", "Green", "Blue", "Alpha")]
    return "cx=%s/%s" % (",".join(map(str, mult)), ",".join(map(str, add)))


def color(c):
    return ",".join(str(v) for v in c)  # yaswfp gives [red, green, blue, alpha]


def g(*values):
    return " ".join("%g" % v for v in values)


def filter_text(kind, f):
    if kind == 0:
        return "dropshadow %s %s %d %d %d %d" % (
            color(f.DropShadowColor), g(f.BlurX, f.BlurY, f.Angle, f.Distance, f.Strength),
            f.InnerShadow, f.Knockout, f.CompositeSource, f.Passes)
    if kind == 1:
        return "blur %s %d" % (g(f.BlurX, f.BlurY), f.Passes)
    if kind == 2:
        return "glow %s %s %d %d %d %d" % (color(f.GlowColor), g(f.BlurX, f.BlurY, f.Strength),
                                           f.InnerGlow, f.Knockout, f.CompositeSource, f.Passes)
    if kind == 3:
        return "bevel %s %s %s %d %d %d %d %d" % (
            # yaswfp names the colours after the published format document,
            # shadow first; players take the first as the highlight. Printed
            # as shadow, highlight in the players' reading.
            color(f.HighlightColor), color(f.ShadowColor),
            g(f.BlurX, f.BlurY, f.Angle, f.Distance, f.Strength),
            f.InnerShadow, f.Knockout, f.CompositeSource, f.OnTop, f.Passes)
    if kind == 4:
        return "gradientglow %s %s %s %d %d %d %d %d" % (
            " ".join(color(c) for c in f.GradientColors), " ".join(str(r) for r in f.GradientRatio),
            g(f.BlurX, f.BlurY, f.Angle, f.Distance, f.Strength),
            f.InnerShadow, f.Knockout, f.CompositeSource, f.OnTop, f.Passes)
    return "kind%d" % kind


def place_text(tag):
    words = [tag.name, "depth=%d" % tag.Depth]
    if tag.PlaceFlagHasCharacter:
        words.append("id=%d" % tag.CharacterId)
    if tag.PlaceFlagMove:
        words.append("move")
    if getattr(tag, "ClassName", None) is not None:
        words.append("class=%s" % tag.ClassName)
    if tag.PlaceFlagHasMatrix:
        m = tag.Matrix
        sx = signed(m.ScaleX, m.NScaleBits) if m.HasScale else 65536
        sy = signed(m.ScaleY, m.NScaleBits) if m.HasScale else 65536
        r0 = signed(m.RotateSkew0, m.NRotateBits) if m.HasRotate else 0
        r1 = signed(m.RotateSkew1, m.NRotateBits) if m.HasRotate else 0
        words.append("m=%d,%d,%d,%d,%d,%d" % (sx, sy, r0, r1, signed(m.TranslateX, m.NTranslateBits),
                                             signed(m.TranslateY, m.NTranslateBits)))
    if tag.PlaceFlagHasColorTransform:
        words.append(cxform_text(tag.ColorTransform))
    if tag.PlaceFlagHasRatio:
        words.append("ratio=%d" % tag.Ratio)
    if tag.PlaceFlagHasName:
        words.append("name=%s" % tag.Name)
    if tag.PlaceFlagHasClipDepth:
        words.append("clip=%d" % tag.ClipDepth)
    for kind, f in getattr(tag, "SurfaceFilterList", None) or []:
        words.append("filter=" + filter_text(kind, f))
    if getattr(tag, "BlendMode", None) is not None:
        words.append("blend=%d" % tag.BlendMode)
    return " ".join(words)


def main():
    with open(sys.argv[1], "rb") as fh:
        parser = Parser(fh)
    for tag in parser.tags:
        if tag.name in ("PlaceObject2", "PlaceObject3"):
            print(place_text(tag))
        elif type(tag).__name__ == "FailingObject":
            print("FAILING", tag.name)


if __name__ == "__main__":
    main()
