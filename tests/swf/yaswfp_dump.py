"""Prints what Debian's yaswfp parser reads from an SWF file, one line per tag.

Usage: yaswfp_dump.py file.swf

The first line is the header:
    header <signature> <version> <file length> <xmin> <xmax> <ymin> <ymax> <rate> <frames>
then one line per tag, indented by sprite nesting (the End tags that close
the movie and each sprite are consumed by the parser and not listed):
    <TagName> [key=value ...]
Tags the parser could not decode carry the word FAILING. yaswfp reads bit
fields unsigned; this script sign-extends the signed ones itself.
"""

import sys

from yaswfp import swfparser

FIELDS = ("CharacterID", "CharacterId", "Depth", "FrameCount", "Ratio", "Name",
          "ClipDepth", "ClassName", "BlendMode", "Label")


def signed(v, nbits):
    if v is None or not nbits:
        return 0
    return v - (1 << nbits) if v >> (nbits - 1) else v


def matrix(m):
    out = []
    if m.HasScale:
        out += ["sx=%d" % signed(m.ScaleX, m.NScaleBits), "sy=%d" % signed(m.ScaleY, m.NScaleBits)]
    if m.HasRotate:
        out += ["r0=%d" % signed(m.RotateSkew0, m.NRotateBits),
                "r1=%d" % signed(m.RotateSkew1, m.NRotateBits)]
    out += ["tx=%d" % signed(m.TranslateX, m.NTranslateBits),
            "ty=%d" % signed(m.TranslateY, m.NTranslateBits)]
    return out


def dump_tags(tags, indent):
    for tag in tags:
        words = [tag.name]
        if type(tag).__name__ == "FailingObject":
            words.append("FAILING")
        for f in FIELDS:
            if hasattr(tag, f) and getattr(tag, f) is not None:
                v = getattr(tag, f)
                words.append("%s=%s" % (f.lower().replace("characterid", "id"), v))
        if getattr(tag, "Matrix", None) is not None:
            words += matrix(tag.Matrix)
        if hasattr(tag, "raw_payload"):
            words.append("payload=%d" % len(tag.raw_payload))
        print("  " * indent + " ".join(words))
        if hasattr(tag, "ControlTags"):
            dump_tags(tag.ControlTags, indent + 1)


def main():
    with open(sys.argv[1], "rb") as fh:
        parser = swfparser.SWFParser(fh)
    h = parser.header
    # The parser reads the stage RECT without its width; recover it from
    # the file to sign-extend.
    with open(sys.argv[1], "rb") as fh:
        raw = fh.read()
    if h.Signature[0] == "C":
        import zlib
        raw = raw[:8] + zlib.decompress(raw[8:])
    nbits = raw[8] >> 3
    rect = [signed(v, nbits) for v in h.FrameSize]
    print("header %s %d %d %d %d %d %d %d %d" % (
        h.Signature, h.Version, h.FileLength, rect[0], rect[1], rect[2], rect[3],
        h.FrameRate, h.FrameCount))
    dump_tags(parser.tags, 0)


main()
