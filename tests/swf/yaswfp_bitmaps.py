"""Decodes the bitmap tags of an SWF movie by the published format.

Usage: yaswfp_bitmaps.py file.swf

Debian's yaswfp finds the tags (it hands the bitmap tags over as raw
payloads); their bodies are inflated with Python's zlib and JPEG data is
decoded with PIL. One line per bitmap tag:
    <tag name> id=<id> <width>x<height> <pixels>
with the pixels as hex red, green, blue, alpha, 8 digits each, as stored
(DefineBitsLossless2 keeps its premultiplied colours; tags without alpha
give 255).
"""

import io
import struct
import sys
import zlib

from PIL import Image
from yaswfp import swfparser


def lossless(name, data):
    cid, fmt, w, h = struct.unpack("<HBHH", data[:7])
    alpha = name == "DefineBitsLossless2"
    pos = 7
    if fmt == 3:
        cols = data[7] + 1
        pos = 8
    raw = zlib.decompress(data[pos:])
    out = []
    if fmt == 3:
        entry = 4 if alpha else 3
        table = [raw[i * entry:(i + 1) * entry] for i in range(cols)]
        stride = (w + 3) & ~3
        for y in range(h):
            for x in range(w):
                e = table[raw[cols * entry + y * stride + x]]
                out.append((e[0], e[1], e[2], e[3] if alpha else 255))
    elif fmt == 5:
        for i in range(w * h):
            a, r, g, b = raw[4 * i:4 * i + 4]
            out.append((r, g, b, a if alpha else 255))
    else:
        raise SystemExit("format %d" % fmt)
    return cid, w, h, out


def jpeg(name, data):
    cid = struct.unpack("<H", data[:2])[0]
    if name == "DefineBitsJPEG3":
        n = struct.unpack("<I", data[2:6])[0]
        body, alpha = data[6:6 + n], zlib.decompress(data[6 + n:])
    else:
        body, alpha = data[2:], None
    # Tables and image may stand in two streams: join them.
    im = Image.open(io.BytesIO(body.replace(b"\xff\xd9\xff\xd8", b""))).convert("RGB")
    w, h = im.size
    px = list(im.getdata())
    out = [(r, g, b, alpha[i] if alpha else 255) for i, (r, g, b) in enumerate(px)]
    return cid, w, h, out


def main():
    with open(sys.argv[1], "rb") as fh:
        parser = swfparser.SWFParser(fh)
    for tag in parser.tags:
        if tag.name in ("DefineBitsLossless", "DefineBitsLossless2"):
            cid, w, h, px = lossless(tag.name, tag.raw_payload)
        elif tag.name in ("DefineBitsJPEG2", "DefineBitsJPEG3"):
            cid, w, h, px = jpeg(tag.name, tag.raw_payload)
        else:
            continue
        print("%s id=%d %dx%d %s" % (tag.name, cid, w, h, "".join("%02x%02x%02x%02x" % p for p in px)))


main()
