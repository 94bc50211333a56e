"""Prints the font and text tags of an SWF movie as Debian's yaswfp reads them.

Usage: yaswfp_fonts.py file.swf

    font <id> <tag> flags <layout shiftjis smalltext ansi wideoffsets widecodes italic bold> name <name>
    codes <code>...                  (DefineFont2/3)
    layout <ascent> <descent> <leading> advances <advance>... bounds <n> kerning <a>:<b>:<adj>...
    glyph <index> <segments>         with the end point of its last segment
    text <id> <tag> glyphbits <n> advancebits <n>
    record font <id> colour <r,g,b,a> x <x> y <y> height <h> glyphs <index>:<advance>...
                                     fields a record leaves out are "-"
    edittext <id> flags <hex> font <id> height <h> colour <r,g,b,a> maxlength <n>
             layout <align>,<left>,<right>,<indent>,<leading> variable <name> text <text>
    csm <text id> flashtype <n> gridfit <n>

yaswfp has no reader for DefineFont and DefineFontInfo; tags it cannot
read at all are printed as "unreadable <tag>". Its table of language codes
lacks 0 (no language), which is added here.
"""

import os
import sys

from yaswfp import swfparser

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from yaswfp_shapes import Segments, colour, s_get, signed  # noqa: E402,F401  (s_get signs SB fields)

swfparser.LANGCODES.setdefault(0, "None")


def field(v):
    return "-" if v is None else str(v)


def main():
    with open(sys.argv[1], "rb") as fh:
        parser = swfparser.SWFParser(fh)
    for tag in parser.tags:
        name = type(tag).__name__
        if name == "FailingObject":
            print("unreadable %s" % tag.name)
            continue
        if name == "UnknownObject":
            continue
        if tag.name in ("DefineFont2", "DefineFont3"):
            flags = [tag.FontFlagsHasLayout, tag.FontFlagsShiftJIS, tag.FontFlagsSmallText, tag.FontFlagsANSI,
                     tag.FontFlagsWideOffsets, tag.FontFlagsWideCodes, tag.FontFlagsItalic, tag.FontFlagsBold]
            print("font %d %s flags %s name %s" % (tag.FontID, tag.name, "".join(map(str, flags)),
                                                   tag.FontName or "-"))
            print("codes " + " ".join(str(c) for c in tag.CodeTable))
            if tag.FontFlagsHasLayout:
                kern = ["%d:%d:%d" % (k["FontKerningCode1"], k["FontKerningCode2"], k["FontKerningAdjustment"])
                        for k in tag.FontKerningTable]
                print("layout %d %d %d advances %s bounds %d kerning %s" % (
                    tag.FontAscent, tag.FontDecent, tag.FontLeading,
                    " ".join(str(a) for a in tag.FontAdvanceTable), len(tag.FontBoundsTable), " ".join(kern)))
            for i, glyph in enumerate(tag.GlyphShapeTable):
                segs = Segments([], []).run(glyph.ShapeRecords).out
                print("glyph %d %d %s" % (i, len(segs), segs[-1] if segs else "-"))
        elif tag.name in ("DefineText", "DefineText2"):
            print("text %d %s glyphbits %d advancebits %d" % (tag.CharacterID, tag.name, tag.GlyphBits,
                                                              tag.AdvanceBits))
            for r in tag.TextRecords:
                c = getattr(r, "TextColor", None)
                # A font of one glyph has glyph bits 0: yaswfp reads such an
                # index as None, which is glyph 0.
                glyphs = ["%d:%d" % (g.GlyphIndex or 0, signed(g.GlyphAdvance, tag.AdvanceBits))
                          for g in r.GlyphEntries]
                print("record font %s colour %s x %s y %s height %s glyphs %s" % (
                    field(getattr(r, "FontID", None)), colour(c) if c is not None else "-",
                    field(getattr(r, "XOffset", None)), field(getattr(r, "YOffset", None)),
                    field(getattr(r, "TextHeight", None)), " ".join(glyphs)))
        elif tag.name == "DefineEditText":
            bits = 0
            for f in ("HasText", "WordWrap", "Multiline", "Password", "ReadOnly", "HasTextColor", "HasMaxLength",
                      "HasFont", "HasFontClass", "AutoSize", "HasLayout", "NoSelect", "Border", "WasStatic", "HTML",
                      "UseOutlines"):
                bits = bits << 1 | getattr(tag, f)
            lay = "-"
            if tag.HasLayout:
                lay = "%d,%d,%d,%d,%d" % (tag.Align, tag.LeftMargin, tag.RightMargin, tag.Indent, tag.Leading)
            c = getattr(tag, "TextColor", None)
            print("edittext %d flags %04x font %s height %s colour %s maxlength %s layout %s variable %s text %s" % (
                tag.CharacterID, bits, field(getattr(tag, "FontID", None)), field(getattr(tag, "FontHeight", None)),
                colour(c) if c is not None else "-", field(getattr(tag, "MaxLength", None)), lay,
                tag.VariableName or "-", getattr(tag, "InitialText", None) or "-"))
        elif tag.name == "CSMTextSettings":
            print("csm %d flashtype %d gridfit %d" % (tag.TextId, tag.UseFlashType, tag.GridFit))


if __name__ == "__main__":
    main()
