#!/usr/bin/python3
"""Checks an SWF movie with an independent parser, Debian's python3-yaswfp.

    /usr/bin/python3 swfcheck.py [options] MOVIE.swf

Prints the header (signature, compression, version, stage rectangle, frame
rate, frame count, background) and the tag list as yaswfp reads it, and
compares them with the expectations given as options.

Every DoABC tag is walked by abcwalk.py (ABC bytecode checked from the AVM2
file layout); what it finds counts as the movie not adding up.

Exit status: 0 the movie parses and matches; 1 it parses but something does
not match or does not add up (file length, frame count against ShowFrame
tags, bytes after the End tag, a DoABC tag the walker finds fault with); 3
yaswfp could not parse it (or the file could not be read); 2 bad usage; 5 a
fault of this checker.

The uncompressed movie is handed to yaswfp whatever the signature: zlib and
LZMA bodies are inflated here with Python's own zlib and lzma modules. The
stage rectangle is re-signed here, since yaswfp reads RECT fields unsigned.
Where yaswfp gives up, the report says which tag (index path and offset in
the uncompressed movie), why, and which of yaswfp's own known limits may be
the cause; such a failure says nothing against the movie by itself.
"""

import argparse
import io
import json
import lzma
import struct
import sys
import zlib

import abcwalk

try:
    from yaswfp import swfparser
except ImportError:  # pragma: no cover - depends on the machine
    sys.stderr.write(
        "swfcheck: yaswfp is missing: run this with Debian's /usr/bin/python3 "
        "(package python3-yaswfp)\n")
    sys.exit(3)

EXIT_OK, EXIT_MISMATCH, EXIT_USAGE, EXIT_PARSE, EXIT_INTERNAL = 0, 1, 2, 3, 5

COMPRESSION = {b"FWS": "none", b"CWS": "zlib", b"ZWS": "lzma"}

# Tag codes whose body yaswfp may misread for reasons of its own.
LIMIT_SIGNED_BITS = (
    "yaswfp reads 0-bit signed fields by consuming bits and 1-bit signed "
    "fields as unsigned (shape moves and edges, text records)")
LIMIT_ENCODED_U32 = "yaswfp misreads an EncodedU32 whose last byte is 0x7F"
LIMIT_ANCHOR = "yaswfp does not read the anchor flag of a named anchor frame label"
KNOWN_LIMITS = {
    "DefineShape": LIMIT_SIGNED_BITS,
    "DefineShape2": LIMIT_SIGNED_BITS,
    "DefineShape3": LIMIT_SIGNED_BITS,
    "DefineShape4": LIMIT_SIGNED_BITS,
    "DefineMorphShape": LIMIT_SIGNED_BITS,
    "DefineMorphShape2": LIMIT_SIGNED_BITS,
    "DefineFont": LIMIT_SIGNED_BITS,
    "DefineFont2": LIMIT_SIGNED_BITS,
    "DefineFont3": LIMIT_SIGNED_BITS,
    "DefineText": LIMIT_SIGNED_BITS,
    "DefineText2": LIMIT_SIGNED_BITS,
    "DefineSceneAndFrameLabelData": LIMIT_ENCODED_U32,
    "FrameLabel": LIMIT_ANCHOR,
}

HANDLED_TAG = {"_handle_tag_" + n.lower(): n for n in swfparser.TAG_NAMES.values()}

ID_FIELDS = ("CharacterID", "CharacterId", "ShapeId", "ButtonId", "FontID", "FontId", "TextId")


class StrictStream(io.BytesIO):
    """A byte stream that fails on a short read instead of returning less:
    some yaswfp loops would never end on a movie cut short."""

    def read(self, n=-1):
        start = self.tell()
        data = super().read(n)
        if n is not None and n > 0 and len(data) < n:
            raise EOFError(f"read past the end of the movie at offset {start}")
        return data


class CheckError(Exception):
    """The movie cannot be checked at all."""


def uncompress(raw):
    """Returns (signature, compression, uncompressed movie as FWS bytes)."""
    if len(raw) < 8:
        raise CheckError(f"only {len(raw)} bytes: too short for an SWF header")
    sig = raw[:3]
    if sig not in COMPRESSION:
        raise CheckError(f"not an SWF file (signature {sig!r})")
    version = raw[3]
    length = struct.unpack("<I", raw[4:8])[0]
    if sig == b"FWS":
        return sig.decode(), COMPRESSION[sig], raw
    if sig == b"CWS":
        try:
            d = zlib.decompressobj()
            body = d.decompress(raw[8:])
            if not d.eof:
                raise CheckError("the zlib stream is cut short")
            if d.unused_data:
                raise CheckError(f"{len(d.unused_data)} bytes after the zlib stream")
        except zlib.error as e:
            raise CheckError(f"the zlib stream is broken: {e}") from None
    else:
        # LZMA: compressed length (4 bytes), the 5 properties bytes of an
        # LZMA1 stream, then the raw stream, often without an end marker.
        if len(raw) < 17:
            raise CheckError("LZMA header cut short")
        props = raw[12]
        if props >= 9 * 5 * 5:
            raise CheckError(f"bad LZMA properties byte {props}")
        filt = {
            "id": lzma.FILTER_LZMA1,
            "lc": props % 9,
            "lp": (props // 9) % 5,
            "pb": props // 45,
            "dict_size": struct.unpack("<I", raw[13:17])[0],
        }
        try:
            d = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[filt])
            body = d.decompress(raw[17:], max_length=max(0, length - 8))
        except lzma.LZMAError as e:
            raise CheckError(f"the LZMA stream is broken: {e}") from None
    return sig.decode(), COMPRESSION[sig], b"FWS" + bytes([version]) + raw[4:8] + body


def raw_tags(data, start, end, prefix, out):
    """Walks the tag headers between start and end (recursing into sprites)
    and maps each tag's body offset to its index path; used only to say
    where yaswfp stopped."""
    index = 1
    pos = start
    while pos + 2 <= end:
        code_len = struct.unpack("<H", data[pos:pos + 2])[0]
        code, length = code_len >> 6, code_len & 0x3F
        pos += 2
        if length == 0x3F:
            if pos + 4 > end:
                return
            length = struct.unpack("<I", data[pos:pos + 4])[0]
            pos += 4
        path = f"{prefix}{index}"
        out[pos] = (path, code)
        if code == 39 and length >= 4:
            raw_tags(data, pos + 4, min(pos + length, end), path + ".", out)
        if code == 0:
            return
        pos += length
        index += 1


def header_rect(data):
    """The stage RECT, signed, in twips, and the byte offset after it."""
    nbits = data[8] >> 3
    total = 5 + 4 * nbits
    nbytes = (total + 7) // 8
    if 8 + nbytes > len(data):
        raise CheckError("the header is cut short")
    bits = int.from_bytes(data[8:8 + nbytes], "big")
    values = []
    for i in range(4):
        shift = nbytes * 8 - 5 - (i + 1) * nbits
        v = (bits >> shift) & ((1 << nbits) - 1) if nbits else 0
        if nbits and v >= 1 << (nbits - 1):
            v -= 1 << nbits
        values.append(v)
    return values, 8 + nbytes


class WatchedQuantity(swfparser.ReadQuantityController):
    """yaswfp's check that a tag reader read exactly the tag's body, with the
    reason kept for the report (yaswfp itself keeps only the raw bytes)."""

    parser = None

    def __exit__(self, *exc):
        try:
            return super().__exit__(*exc)
        except ValueError as e:
            p = WatchedQuantity.parser
            if p is not None and exc[0] is None:
                p.failures.append((self._started, str(e)))
            raise


swfparser.ReadQuantityController = WatchedQuantity


class Parser(swfparser.SWFParser):
    """yaswfp's parser, watched: every tag reader it calls is wrapped so that
    a failure is known with its tag and reason. The parsing is yaswfp's."""

    def __init__(self, src):
        self.failures = []  # (body offset, reason) of tags yaswfp gave up on
        self.current = []  # (offset, tag name) of the tags being read
        self.error = None  # what made yaswfp stop, if it did
        WatchedQuantity.parser = self
        try:
            super().__init__(src)
        except Exception as e:  # yaswfp stops on anything but its own ValueError
            self.error = e
        finally:
            WatchedQuantity.parser = None

    def __getattribute__(self, name):
        attr = super().__getattribute__(name)
        if not name.startswith("_handle_tag_"):
            return attr

        def watched(*args, **kwargs):
            offset = self._src.tell()
            tag = HANDLED_TAG.get(name, name)
            self.current.append((offset, tag))
            try:
                result = attr(*args, **kwargs)
            except ValueError as e:
                # yaswfp keeps the raw bytes of this tag and goes on
                self.failures.append((offset, f"{type(e).__name__}: {e}"))
                self.current.pop()
                raise
            self.current.pop()
            return result

        return watched


def display_name(tag):
    name = tag.name
    if name.startswith("UnspecifiedObject(tag="):
        return "Tag" + name[len("UnspecifiedObject(tag="):-1]
    return name


def describe(tag):
    """One line on a tag: its name and the fields that identify it."""
    kind = type(tag).__name__
    parts = [display_name(tag)]
    for field in ID_FIELDS:
        if hasattr(tag, field) and isinstance(getattr(tag, field), int):
            parts.append(f"id={getattr(tag, field)}")
            break
    if hasattr(tag, "Depth") and kind not in ("UnknownObject", "FailingObject"):
        parts.append(f"depth={tag.Depth}")
    if tag.name == "SetBackgroundColor" and kind == "SetBackgroundColor":
        parts.append("#%02x%02x%02x" % tuple(tag.BackgroundColor))
    if tag.name == "FrameLabel" and kind == "FrameLabel":
        parts.append(repr(tag.Name))
    if hasattr(tag, "Actions") and isinstance(tag.Actions, list) and tag.name in ("DoAction", "DoInitAction"):
        parts.append("[" + " ".join(a.name.replace("Action", "", 1) for a in tag.Actions) + "]")
    if kind == "UnknownObject":
        parts.append("(body not read by yaswfp)")
    if kind == "FailingObject":
        parts.append("(yaswfp could not read the body)")
    return " ".join(parts)


def tag_list(tags, ended=True):
    """The compact tag list: names separated by blanks, a sprite's tags in
    brackets, each list closed by End as in the file."""
    items = []
    for tag in tags:
        name = display_name(tag)
        if type(tag).__name__ == "DefineSprite":
            name += "[" + tag_list(tag.ControlTags) + "]"
        items.append(name)
    if ended:
        items.append("End")
    return " ".join(items)


def count_show_frames(tags):
    return sum(1 for t in tags if t.name == "ShowFrame")


def walk(tags, depth=0):
    for tag in tags:
        yield depth, tag
        if type(tag).__name__ == "DefineSprite":
            yield from walk(tag.ControlTags, depth + 1)


def check(path, args):
    result = {
        "file": path,
        "problems": [],  # the movie does not add up
        "mismatches": [],  # the movie is not what was expected
        "parse_errors": [],  # yaswfp could not read it
        "not_read": [],  # tags yaswfp has no reader for
    }
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        result["parse_errors"].append(f"cannot read the file: {e.strerror}")
        return result
    try:
        sig, compression, data = uncompress(raw)
        rect, _ = header_rect(data)
    except CheckError as e:
        result["parse_errors"].append(str(e))
        return result

    version = data[3]
    file_length = struct.unpack("<I", data[4:8])[0]
    result.update({
        "signature": sig,
        "compression": compression,
        "version": version,
        "file_length": file_length,
        "actual_length": len(data),
        "rect": rect,
        "width": (rect[1] - rect[0]) / 20,
        "height": (rect[3] - rect[2]) / 20,
    })
    if file_length != len(data):
        result["problems"].append(
            f"the header gives a length of {file_length} bytes, the uncompressed movie has {len(data)}")
    walk_abc(data, result)

    locate = {}
    raw_tags(data, header_rect(data)[1] + 4, len(data), "", locate)
    stream = StrictStream(data)
    parser = Parser(stream)
    if parser.error is not None:
        e = parser.error
        where = ""
        tag = None
        if parser.current:
            offset, tag = parser.current[-1]
            index = locate.get(offset, ("?", None))[0]
            where = f" in tag #{index} {tag} (body at offset {offset})"
        elif isinstance(e, EOFError):
            where = " before the End tag"
        msg = f"yaswfp stopped{where}: {type(e).__name__}: {e}"
        if tag in KNOWN_LIMITS:
            msg += f"; if the movie is sound, this may be a limit of yaswfp: {KNOWN_LIMITS[tag]}"
        result["parse_errors"].append(msg)
        return result

    for offset, reason in parser.failures:
        index, code = locate.get(offset, ("?", None))
        tag = swfparser.TAG_NAMES.get(code, f"Tag{code}")
        msg = f"yaswfp could not read tag #{index} {tag} (body at offset {offset}): {reason}"
        if tag in KNOWN_LIMITS:
            msg += f"; if the movie is sound, this may be a limit of yaswfp: {KNOWN_LIMITS[tag]}"
        if tag in args.allow_unparsed:
            result["not_read"].append(msg)
        else:
            result["parse_errors"].append(msg)

    header = parser.header
    tags = parser.tags
    result["frame_rate"] = header.FrameRate / 256
    result["frame_count"] = header.FrameCount
    result["show_frames"] = count_show_frames(tags)
    result["tag_list"] = tag_list(tags)
    result["tags"] = [("  " * depth) + describe(tag) for depth, tag in walk(tags)]
    backgrounds = [t for t in tags if type(t).__name__ == "SetBackgroundColor"]
    result["background"] = ("#%02x%02x%02x" % tuple(backgrounds[0].BackgroundColor)) if backgrounds else None
    for depth, tag in walk(tags):
        if type(tag).__name__ == "UnknownObject":
            result["not_read"].append(f"{display_name(tag)}: yaswfp has no reader for this tag")

    # A last frame that End closes instead of a ShowFrame is one frame more.
    open_frame = getattr(args, "end_closes_frame", False) and bool(tags) and tags[-1].name != "ShowFrame"
    if result["show_frames"] + (1 if open_frame else 0) != header.FrameCount:
        result["problems"].append(
            f"the header gives {header.FrameCount} frames, the movie has {result['show_frames']} ShowFrame tags"
            + (" and a last frame that End closes" if open_frame else ""))
    for depth, tag in walk(tags):
        if type(tag).__name__ == "DefineSprite":
            shown = count_show_frames(tag.ControlTags)
            if shown != tag.FrameCount:
                result["problems"].append(
                    f"sprite {tag.CharacterID} gives {tag.FrameCount} frames and has {shown} ShowFrame tags")
    end = stream.tell()
    if end != len(data):
        result["problems"].append(f"{len(data) - end} bytes after the End tag")

    compare(result, args, tags)
    return result


def walk_abc(data, result):
    """The ABC bytecode of every DoABC tag, walked by abcwalk.py."""
    result["abc"] = []
    try:
        found = abcwalk.walk_movie(data)
    except abcwalk.Broken as e:
        result["problems"].append(f"the ABC tags cannot be walked: {e}")
        return
    for abc in found:
        result["abc"].append(abcwalk.summary(abc))
        result["problems"].extend(f"{abc.where}: {p}" for p in abc.problems)


def compare(result, args, tags):
    def expect(what, got, wanted):
        if got != wanted:
            result["mismatches"].append(f"{what} is {got}, expected {wanted}")

    if args.version is not None:
        expect("the version", result["version"], args.version)
    if args.compression is not None:
        expect("the compression", result["compression"], args.compression)
    if args.frames is not None:
        expect("the frame count", result["frame_count"], args.frames)
    if args.rate is not None and abs(result["frame_rate"] - args.rate) > 1 / 512:
        result["mismatches"].append(f"the frame rate is {result['frame_rate']}, expected {args.rate}")
    if args.rect is not None:
        expect("the stage rectangle", result["rect"], args.rect)
    if args.size is not None:
        got = [result["width"], result["height"]]
        if got != args.size:
            result["mismatches"].append(
                "the stage size is %gx%g, expected %gx%g" % (got[0], got[1], args.size[0], args.size[1]))
    if args.background is not None:
        expect("the background", result["background"], args.background)
    if args.tags is not None:
        wanted = " ".join(args.tags.split())
        if result["tag_list"] != wanted:
            result["mismatches"].append(f"the tags are\n  {result['tag_list']}\nexpected\n  {wanted}")
    names = {display_name(t) for _, t in walk(tags)}
    for name in args.has_tag:
        if name not in names:
            result["mismatches"].append(f"no {name} tag")


def print_text(result):
    out = []
    out.append(f"file: {result['file']}")
    if "signature" in result:
        out.append(f"signature: {result['signature']} (compression {result['compression']})")
        out.append(f"version: {result['version']}")
        out.append(f"file length: {result['file_length']} (uncompressed movie: {result['actual_length']})")
        r = result["rect"]
        out.append(f"stage: {r[0]},{r[1]},{r[2]},{r[3]} twips ({result['width']:g}x{result['height']:g} px)")
    for line in result.get("abc", []):
        out.append(f"abc: {line}")
    if "tag_list" in result:
        out.append(f"frame rate: {result['frame_rate']:g}")
        out.append(f"frame count: {result['frame_count']} ({result['show_frames']} ShowFrame)")
        out.append(f"background: {result['background'] or 'none'}")
        out.append(f"tag list: {result['tag_list']}")
        out.append("tags:")
        out.extend("  " + line for line in result["tags"])
    for line in result["not_read"]:
        out.append(f"not read: {line}")
    print("\n".join(out))
    for line in result["parse_errors"]:
        sys.stderr.write(f"swfcheck: {result['file']}: cannot parse: {line}\n")
    for line in result["problems"]:
        sys.stderr.write(f"swfcheck: {result['file']}: {line}\n")
    for line in result["mismatches"]:
        sys.stderr.write(f"swfcheck: {result['file']}: {line}\n")


def numbers(text, count, kind=int, sep=","):
    parts = text.replace("x", sep).split(sep) if sep == "x" else text.split(sep)
    if len(parts) != count:
        raise argparse.ArgumentTypeError(f"expected {count} numbers, got {text!r}")
    try:
        return [kind(p) for p in parts]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not numbers: {text!r}") from None


def colour(text):
    t = text.lower().lstrip("#")
    if len(t) != 6 or any(c not in "0123456789abcdef" for c in t):
        raise argparse.ArgumentTypeError(f"not a colour RRGGBB: {text!r}")
    return "#" + t


def main(argv):
    ap = argparse.ArgumentParser(
        prog="swfcheck.py",
        description="Parse an SWF movie with yaswfp, print its header and tags, and compare them.")
    ap.add_argument("movie")
    ap.add_argument("--json", action="store_true", help="print the result as one JSON object")
    ap.add_argument("--version", type=int, help="expected SWF version")
    ap.add_argument("--compression", choices=["none", "zlib", "lzma"], help="expected compression")
    ap.add_argument("--frames", type=int, help="expected frame count")
    ap.add_argument("--rate", type=float, help="expected frame rate (frames per second)")
    ap.add_argument("--rect", type=lambda t: numbers(t, 4), help="expected stage XMIN,XMAX,YMIN,YMAX in twips")
    ap.add_argument("--size", type=lambda t: numbers(t, 2, float, "x"), help="expected stage WIDTHxHEIGHT in pixels")
    ap.add_argument("--background", type=colour, help="expected background RRGGBB")
    ap.add_argument("--tags", help='expected tag list, e.g. "SetBackgroundColor ShowFrame End"')
    ap.add_argument("--has-tag", action="append", default=[], metavar="NAME", help="expect a tag of this name")
    ap.add_argument("--allow-unparsed", action="append", default=[], metavar="NAME",
                    help="a tag of this name that yaswfp cannot read is not an error")
    ap.add_argument("--end-closes-frame", action="store_true",
                    help="tags after the last ShowFrame are a frame of their own, which End closes")
    args = ap.parse_args(argv)

    try:
        result = check(args.movie, args)
    except Exception:  # a fault of this checker, never a verdict on the movie
        import traceback
        traceback.print_exc()
        sys.stderr.write("swfcheck: internal error\n")
        return EXIT_INTERNAL
    if args.json:
        print(json.dumps(result, indent=1))
    else:
        print_text(result)
    if result["parse_errors"]:
        return EXIT_PARSE
    if result["problems"] or result["mismatches"]:
        return EXIT_MISMATCH
    return EXIT_OK


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
