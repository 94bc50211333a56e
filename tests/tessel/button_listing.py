#!/usr/bin/python3
"""Prints the DefineButton2 tags of an SWF movie as Debian's yaswfp reads them.

Usage: button_listing.py MOVIE.swf

Per button:
    DefineButton2 id=<id> menu=<0|1> offset=<action offset>
      record <states> id=<character> depth=<d> t=<tx>,<ty> [cx=<mult r,g,b,a>/<add r,g,b,a>]
      cond size=<size> bits=0x<16-bit word> key=<key code> [<action> ...]
<states> are the letters u, o, d, h (up, over, down, hit test) of the bits
set. The condition word is put together again from yaswfp's named fields
(bit 0 idle to over-up ... bit 8 over-down to idle, key code in bits 9-15).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "swf"))

import yaswfp_place  # noqa: E402

CONDITIONS = [
    ("CondIdleToOverUp", 0x1), ("CondOverUpToIdle", 0x2), ("CondOverUpToOverDown", 0x4),
    ("CondOverDownToOverUp", 0x8), ("CondOverDownToOutDown", 0x10), ("CondOutDownToOverDown", 0x20),
    ("CondOutDownToIdle", 0x40), ("CondIdleToOverDown", 0x80), ("CondOverDownToIdle", 0x100),
]


def signed(v, nbits):
    return yaswfp_place.signed(v, nbits)


def record(r):
    states = "".join(letter for letter, name in (("u", "ButtonStateUp"), ("o", "ButtonStateOver"),
                                                  ("d", "ButtonStateDown"), ("h", "ButtonStateHitTest"))
                     if getattr(r, name))
    m = r.PlaceMatrix
    n = m.NTranslateBits
    text = "  record %s id=%d depth=%d t=%d,%d" % (states, r.CharacterId, r.PlaceDepth,
                                                  signed(m.TranslateX, n), signed(m.TranslateY, n))
    cx = r.ColorTransform
    if cx.HasMultTerms or cx.HasAddTerms:
        text += " " + yaswfp_place.cxform_text(cx)
    return text


def main():
    with open(sys.argv[1], "rb") as fh:
        parser = yaswfp_place.Parser(fh)
    for tag in parser.tags:
        if tag.name != "DefineButton2":
            continue
        if type(tag).__name__ == "FailingObject":
            print("FAILING DefineButton2")
            continue
        print("DefineButton2 id=%d offset=%d" % (tag.ButtonId, tag.ActionOffset))
        for r in tag.Characters:
            print(record(r))
        for c in tag.Actions:
            bits = sum(bit for name, bit in CONDITIONS if getattr(c, name)) | c.CondKeyPress << 9
            names = " ".join(a.name for a in c.Actions)
            print(("  cond size=%d bits=0x%04x key=%d %s" % (c.CondActionSize, bits, c.CondKeyPress, names)).rstrip())


main()
