"""Prints what fontTools reads from a font file, for the font loader tests.

Usage: font_reference.py FONT

    upem <units per em>
    symbol <1 when the font's only character maps are symbol maps, else 0>
    glyph <index> <name> <advance width> <contours>
    code <code> <glyph name>     one line per character of the map in use

Contours of composite glyphs are counted decomposed.
"""

import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class CountingPen(BasePen):
    def __init__(self, glyphset):
        super().__init__(glyphset)
        self.contours = 0

    def _moveTo(self, pt):
        self.contours += 1

    def _lineTo(self, pt):
        pass

    def _qCurveToOne(self, pt1, pt2):
        pass

    def _curveToOne(self, pt1, pt2, pt3):
        pass


def main():
    font = TTFont(sys.argv[1])
    order = font.getGlyphOrder()
    glyphset = font.getGlyphSet()
    hmtx = font["hmtx"]
    print("upem", font["head"].unitsPerEm)
    best = font.getBestCmap()
    symbol = best is None
    print("symbol", 1 if symbol else 0)
    for i, name in enumerate(order):
        pen = CountingPen(glyphset)
        glyphset[name].draw(pen)
        print("glyph", i, name, hmtx[name][0], pen.contours)
    if symbol:
        best = {}
        for table in font["cmap"].tables:
            if table.platformID == 3 and table.platEncID == 0:
                best.update(table.cmap)
    for code in sorted(best):
        print("code", code, best[code])


if __name__ == "__main__":
    main()
