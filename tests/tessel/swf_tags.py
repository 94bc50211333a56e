#!/usr/bin/python3
"""Lists the tags of an SWF movie with their bodies, read with nothing but
Python's zlib and struct, for checks of bodies that yaswfp does not decode.

    swf_tags.py MOVIE.swf

One line per tag, "<indent><code> <hex body>", a DefineSprite's own tags
indented below it (its line shows only the sprite id and frame count).
"""

import struct
import sys
import zlib


def walk(data, pos, end, depth, out):
    while pos + 2 <= end:
        code, = struct.unpack_from("<H", data, pos)
        pos += 2
        tagid, length = code >> 6, code & 63
        if length == 63:
            length, = struct.unpack_from("<I", data, pos)
            pos += 4
        body = data[pos:pos + length]
        if tagid == 39:
            out.append("  " * depth + "39 " + body[:4].hex())
            walk(data, pos + 4, pos + length, depth + 1, out)
        else:
            out.append("  " * depth + "%d %s" % (tagid, body.hex()))
        pos += length
        if tagid == 0:
            break


def main():
    raw = open(sys.argv[1], "rb").read()
    body = zlib.decompress(raw[8:]) if raw[:1] == b"C" else raw[8:]
    nbits = body[0] >> 3
    pos = (5 + 4 * nbits + 7) // 8 + 4
    out = []
    walk(body, pos, len(body), 0, out)
    print("\n".join(out))


main()
