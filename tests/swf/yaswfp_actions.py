"""Prints the actions that Debian's yaswfp parser reads from the DoAction tags
of an SWF file, one action per line, a line "DoAction" before each tag:

    <ActionName> [<field>=<value> ...]

yaswfp splits a Push into one ActionPush per value and reads the double of
a push as a plain little-endian double; the high word comes first in SWF,
so this script swaps the words back. Actions it has no reader for show
their operand bytes as raw=<hex>.

Usage: yaswfp_actions.py file.swf
"""

import struct
import sys

from yaswfp import swfparser


def field(name, value):
    if name == "Double":
        raw = struct.pack("<d", value)
        value = struct.unpack("<d", raw[4:] + raw[:4])[0]
    elif name == "Integer":
        value = struct.unpack("<i", struct.pack("<I", value))[0]
    return "%s=%r" % (name, value)


def main():
    swf = swfparser.parsefile(sys.argv[1])
    for tag in swf.tags:
        if tag.name != "DoAction":
            continue
        print("DoAction")
        for action in tag.Actions:
            parts = [action.name]
            if type(action).__name__ == "UnknownAction":
                parts.append("raw=" + action.raw_payload.hex())
            else:
                parts += [field(a, getattr(action, a)) for a in action._attribs if a != "name"]
            print(" ".join(parts))


main()
