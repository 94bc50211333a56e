#!/usr/bin/python3
"""Prints the timeline of an SWF movie as Debian's yaswfp reads it.

Usage: timeline_tags.py MOVIE.swf

The first line is "frames N" (the header's frame count). Then one line per
tag: placement records as tests/swf/yaswfp_place.py writes them,
"FrameLabel <name>", "RemoveObject2 depth=<d>", "DefineSprite id=<id>
frames=<n>" with the sprite's own tags indented below it, and the bare name
of any other tag. A tag yaswfp fails on is printed as "FAILING <name>".
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "swf"))

import yaswfp_place  # noqa: E402


def lines(tags, indent, out):
    for tag in tags:
        name = tag.name
        if type(tag).__name__ == "FailingObject":
            out.append(indent + "FAILING " + name)
        elif name in ("PlaceObject2", "PlaceObject3"):
            out.append(indent + yaswfp_place.place_text(tag))
        elif name == "FrameLabel":
            out.append(indent + "FrameLabel " + tag.Name)
        elif name == "RemoveObject2":
            out.append(indent + "RemoveObject2 depth=%d" % tag.Depth)
        elif name == "DefineSprite":
            out.append(indent + "DefineSprite id=%d frames=%d" % (tag.CharacterID, tag.FrameCount))
            lines(tag.ControlTags, indent + "  ", out)
        else:
            out.append(indent + name)


def main():
    with open(sys.argv[1], "rb") as fh:
        parser = yaswfp_place.Parser(fh)
    out = ["frames %d" % parser.header.FrameCount]
    lines(parser.tags, "", out)
    print("\n".join(out))


main()
