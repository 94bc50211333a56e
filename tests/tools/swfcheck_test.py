#!/usr/bin/python3
"""Tests of swfcheck.py, run as a program the way the other tests run it.

The movies are built here from the published file format (with the writer
of the player fixtures), so each one is known byte by byte.
"""

import json
import lzma
import os
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(HERE, "swfcheck.py")
FIXTURES = os.path.join(ROOT, "tests", "player", "fixtures")
sys.path.insert(0, FIXTURES)

from make_fixtures import (  # noqa: E402
    END, SHOW_FRAME, background, define_shape, do_action, movie, place, rect, sprite, tag, trace, u16, u32, u8,
)

PYTHON = os.environ.get("TESSEL_TEST_PYTHON", "/usr/bin/python3")


def raw_movie(version, rect_bytes, frames, tags, rate=24):
    body = rect_bytes + u16(rate * 256) + u16(frames) + b"".join(tags) + END
    return b"FWS" + u8(version) + u32(8 + len(body)) + body


def lzma_movie(fws):
    """The same movie as an LZMA-compressed (ZWS) file."""
    alone = lzma.compress(fws[8:], format=lzma.FORMAT_ALONE)
    props, data = alone[:5], alone[13:]
    return b"ZWS" + fws[3:8] + u32(len(data)) + props + data


SIMPLE = movie(9, 320, 240, 12, 1, [background(0x102030), SHOW_FRAME])
NESTED = movie(8, 100, 100, 24, 1, [
    define_shape(1, 0, 0, 10, 10, 0xFF0000),
    sprite(2, 2, place(1, 1), SHOW_FRAME, SHOW_FRAME),
    place(1, 2),
    do_action(trace("x")),
    SHOW_FRAME,
])


class SwfCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def check(self, data, *options):
        path = os.path.join(self.tmp.name, "m.swf")
        with open(path, "wb") as f:
            f.write(data)
        r = subprocess.run([PYTHON, CHECKER, *options, path], capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout, r.stderr

    def check_json(self, data, *options):
        status, out, err = self.check(data, "--json", *options)
        return status, json.loads(out), err

    def test_reads_header_and_tags(self):
        cases = [
            # name, movie, fields expected in the result
            ("plain", SIMPLE, {
                "signature": "FWS", "compression": "none", "version": 9, "rect": [0, 6400, 0, 4800],
                "width": 320, "height": 240, "frame_rate": 12, "frame_count": 1, "background": "#102030",
                "tag_list": "SetBackgroundColor ShowFrame End"}),
            ("zlib", SIMPLE[:3].replace(b"F", b"C") + SIMPLE[3:8] + zlib.compress(SIMPLE[8:]), {
                "signature": "CWS", "compression": "zlib", "version": 9, "width": 320,
                "tag_list": "SetBackgroundColor ShowFrame End"}),
            ("lzma", lzma_movie(SIMPLE), {
                "signature": "ZWS", "compression": "lzma", "version": 9, "width": 320,
                "tag_list": "SetBackgroundColor ShowFrame End"}),
            # yaswfp reads RECT fields unsigned; the checker gives them signed
            ("negative origin", raw_movie(8, rect(-200, 6200, -100, 4700), 1, [SHOW_FRAME]), {
                "rect": [-200, 6200, -100, 4700], "width": 320, "height": 240}),
            ("empty rect", raw_movie(8, rect(0, 0, 0, 0), 1, [SHOW_FRAME]), {"rect": [0, 0, 0, 0]}),
            ("sprite", NESTED, {
                "tag_list": "DefineShape DefineSprite[PlaceObject2 ShowFrame ShowFrame End] PlaceObject2 DoAction "
                            "ShowFrame End",
                "tags": ["DefineShape id=1", "DefineSprite id=2", "  PlaceObject2 id=1 depth=1", "  ShowFrame",
                         "  ShowFrame", "PlaceObject2 id=2 depth=1", "DoAction [Push Trace]", "ShowFrame"]}),
            # a code yaswfp does not know is listed by number, not refused
            ("unknown tag", raw_movie(8, rect(0, 2000, 0, 2000), 1, [tag(63, b"abcd"), SHOW_FRAME]), {
                "tag_list": "Tag63 ShowFrame End"}),
        ]
        for name, data, fields in cases:
            with self.subTest(name):
                status, result, err = self.check_json(data)
                self.assertEqual(status, 0, err)
                for key, want in fields.items():
                    self.assertEqual(result[key], want, key)

    def test_expectations(self):
        ok = ["--version", "9", "--compression", "none", "--frames", "1", "--rate", "12", "--size", "320x240",
              "--rect", "0,6400,0,4800", "--background", "102030", "--tags", "SetBackgroundColor  ShowFrame End",
              "--has-tag", "ShowFrame"]
        status, out, err = self.check(SIMPLE, *ok)
        self.assertEqual((status, err), (0, ""))
        cases = [
            (["--version", "8"], "the version is 9, expected 8"),
            (["--compression", "zlib"], "the compression is none, expected zlib"),
            (["--frames", "2"], "the frame count is 1, expected 2"),
            (["--rate", "24"], "the frame rate is 12.0, expected 24.0"),
            (["--size", "320x241"], "the stage size is 320x240, expected 320x241"),
            (["--rect", "0,6400,0,4801"], "the stage rectangle is [0, 6400, 0, 4800], expected [0, 6400, 0, 4801]"),
            (["--background", "#ffffff"], "the background is #102030, expected #ffffff"),
            (["--tags", "ShowFrame End"], "the tags are\n  SetBackgroundColor ShowFrame End\nexpected\n  ShowFrame End"),
            (["--has-tag", "DoAction"], "no DoAction tag"),
        ]
        for options, message in cases:
            with self.subTest(options[0]):
                status, out, err = self.check(SIMPLE, *options)
                self.assertEqual(status, 1)
                self.assertIn(message, err)

    def test_movies_that_do_not_add_up(self):
        good = raw_movie(8, rect(0, 2000, 0, 2000), 1, [SHOW_FRAME])
        cases = [
            ("file length", good[:4] + u32(len(good) + 5) + good[8:],
             f"the header gives a length of {len(good) + 5} bytes, the uncompressed movie has {len(good)}"),
            ("frame count", raw_movie(8, rect(0, 2000, 0, 2000), 3, [SHOW_FRAME]),
             "the header gives 3 frames, the movie has 1 ShowFrame tags"),
            ("sprite frames", raw_movie(8, rect(0, 2000, 0, 2000), 1, [sprite(1, 2, SHOW_FRAME), SHOW_FRAME]),
             "sprite 1 gives 2 frames and has 1 ShowFrame tags"),
            ("after End", good[:4] + u32(len(good) + 3) + good[8:] + b"abc", "3 bytes after the End tag"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                status, out, err = self.check(data)
                self.assertEqual(status, 1, err)
                self.assertIn(message, err)

    def test_last_frame_closed_by_end(self):
        data = raw_movie(9, rect(0, 2000, 0, 2000), 2, [SHOW_FRAME, background(0x102030)])
        status, out, err = self.check(data)
        self.assertEqual(status, 1, err)
        self.assertIn("the header gives 2 frames, the movie has 1 ShowFrame tags", err)
        status, out, err = self.check(data, "--end-closes-frame")
        self.assertEqual(status, 0, err)
        # Only a frame that has tags is closed by End.
        status, out, err = self.check(raw_movie(9, rect(0, 2000, 0, 2000), 2, [SHOW_FRAME]), "--end-closes-frame")
        self.assertEqual(status, 1, err)
        self.assertIn("the header gives 2 frames, the movie has 1 ShowFrame tags", err)

    def test_abc_bytecode_is_walked(self):
        # An ABC file of one script whose init method returns; the code byte
        # is the one to break.
        def movie_with_code(code):
            abc = (b"\x10\x00\x2e\x00" + b"\x00" * 7 + b"\x01\x00\x00\x00\x00" + b"\x00\x00"
                   + b"\x01\x00\x00" + b"\x01\x00\x01\x01\x00\x01\x01" + code + b"\x00\x00")
            return raw_movie(10, rect(0, 2000, 0, 2000), 1, [tag(82, u32(1) + b"\0" + abc), SHOW_FRAME])

        status, result, err = self.check_json(movie_with_code(b"\x47"))
        self.assertEqual(status, 0, err)
        self.assertEqual(result["abc"], ["DoABC tag #1 '' (flags 1): 1 methods, 0 classes, 1 scripts, "
                                         "1 code bytes: ok"])
        status, out, err = self.check(movie_with_code(b"\xfe"))
        self.assertEqual(status, 1)
        self.assertIn("DoABC tag #1 '' (flags 1): method body 0 (method 0): unknown opcode 0xfe at 0", err)

    def test_what_yaswfp_cannot_parse(self):
        cut = raw_movie(8, rect(0, 2000, 0, 2000), 1, [SHOW_FRAME])[:-2]
        cut = cut[:4] + u32(len(cut)) + cut[8:]
        label_cut = raw_movie(8, rect(0, 2000, 0, 2000), 1, [SHOW_FRAME])[:-2] + u16((43 << 6) | 3) + b"abc"
        cases = [
            ("no End tag", cut, "yaswfp stopped before the End tag: EOFError"),
            # a string running off the end of the file: yaswfp alone would loop for ever
            ("string cut short", label_cut, "yaswfp stopped in tag #2 FrameLabel (body at offset 23): EOFError"),
            ("not a movie", b"GIF89a" + bytes(20), "not an SWF file"),
            ("too short", b"FWS", "too short for an SWF header"),
            ("broken zlib", b"CWS\x08" + u32(100) + b"\x78\x9c\xff\xff\xff", "the zlib stream is broken"),
            ("zlib cut short", b"CWS\x08" + u32(100) + zlib.compress(bytes(100))[:-6], "the zlib stream is cut short"),
            ("header cut short", b"FWS\x08" + u32(12) + b"\xff\xff\xff\xff", "the header is cut short"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                status, out, err = self.check(data)
                self.assertEqual(status, 3, err)
                self.assertIn(message, err)

    def test_known_limit_of_yaswfp(self):
        # a named anchor: the label is followed by a flag byte yaswfp does not read
        anchored = raw_movie(8, rect(0, 2000, 0, 2000), 1, [tag(43, b"top\x00\x01"), SHOW_FRAME])
        status, out, err = self.check(anchored)
        self.assertEqual(status, 3)
        self.assertIn("yaswfp could not read tag #1 FrameLabel (body at offset 21)", err)
        self.assertIn("does not read the anchor flag", err)
        # allowed: reported as not read, the rest of the movie still checked
        status, out, err = self.check(anchored, "--allow-unparsed", "FrameLabel", "--frames", "1")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("not read: yaswfp could not read tag #1 FrameLabel", out)
        self.assertIn("tag list: FrameLabel ShowFrame End", out)

    def test_missing_file(self):
        r = subprocess.run([PYTHON, CHECKER, os.path.join(self.tmp.name, "none.swf")], capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 3)
        self.assertIn("cannot read the file", r.stderr)

    def test_committed_fixtures(self):
        # the player's own fixtures, as the player tests expect them
        cases = {
            "stage.swf": ["--size", "320x240", "--background", "3366cc"],
            "trace_cws.swf": ["--compression", "zlib", "--tags", "SetBackgroundColor DoAction ShowFrame End"],
            "frames.swf": ["--frames", "3", "--rate", "30"],
            "button.swf": ["--has-tag", "DefineButton2"],
        }
        for name, options in cases.items():
            with self.subTest(name):
                with open(os.path.join(FIXTURES, name), "rb") as f:
                    status, out, err = self.check(f.read(), *options)
                self.assertEqual((status, err), (0, ""))


if __name__ == "__main__":
    unittest.main()
