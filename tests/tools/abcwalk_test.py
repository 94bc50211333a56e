#!/usr/bin/python3
"""Tests of abcwalk.py: ABC files and movies built here byte by byte from the
published file layout, each broken in one way, must be reported; sound ones
must pass. Run as a program, the way the other tests run the walker."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WALKER = os.path.join(HERE, "abcwalk.py")
ROOT = os.path.dirname(os.path.dirname(HERE))
HAXE_MOVIE = os.path.join(ROOT, "tests", "as3", "abc", "fixtures", "haxe", "main.swf")


def u30(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def s24(v):
    return struct.pack("<i", v)[:3]


def string(s):
    b = s.encode()
    return u30(len(b)) + b


# Strings: 1 "", 2 "f", 3 "x". Namespace 1: public "". Multinames: 1 ::f,
# 2 ::x, 3 a MultinameL over set 1.
POOL = (u30(2) + u30(300)            # ints: 300
        + u30(0) + u30(2) + struct.pack("<d", -0.0)  # no uints; doubles: -0.0
        + u30(4) + string("") + string("f") + string("x")
        + u30(2) + b"\x16" + u30(1)
        + u30(2) + u30(1) + u30(1)
        + u30(4) + b"\x07" + u30(1) + u30(2) + b"\x07" + u30(1) + u30(3) + b"\x1b" + u30(1))


def abc(code, max_stack=2, local_count=1, init_scope=0, max_scope=1, flags=0, params=0, exceptions=(),
        pool=POOL, bodies=None, tail=b"", script_method=0, methods=1):
    """An ABC file: `methods` methods (the first with `params` parameters and
    the flags), metadata none, no classes, one script whose init is
    script_method, and a body for method 0 with the code."""
    out = struct.pack("<HH", 16, 46) + pool
    out += u30(methods)
    out += u30(params) + u30(0) + b"".join(u30(0) for _ in range(params)) + u30(0) + bytes([flags])
    for _ in range(methods - 1):
        out += u30(0) + u30(0) + u30(0) + b"\x00"
    out += u30(0)  # metadata
    out += u30(0)  # classes
    out += u30(1) + u30(script_method) + u30(0)  # one script, no traits
    if bodies is None:
        body = (u30(0) + u30(max_stack) + u30(local_count) + u30(init_scope) + u30(max_scope)
                + u30(len(code)) + code + u30(len(exceptions)))
        for f, t, target in exceptions:
            body += u30(f) + u30(t) + u30(target) + u30(0) + u30(0)
        body += u30(0)
        bodies = [body]
    out += u30(len(bodies)) + b"".join(bodies)
    return out + tail


def movie(*abc_bodies, version=10, compress=False, sprite=False):
    """A movie with a DoABC tag per body (flags 1, name "t")."""
    def tag(code, body):
        if len(body) < 63:
            return struct.pack("<H", code << 6 | len(body)) + body
        return struct.pack("<HI", code << 6 | 63, len(body)) + body

    tags = b"".join(tag(82, struct.pack("<I", 1) + b"t\0" + b) for b in abc_bodies)
    if sprite:
        tags = tag(39, struct.pack("<HH", 1, 1) + tags + tag(1, b"") + tag(0, b""))
    rect = b"\x00"  # an empty stage: fields of 0 bits
    body = rect + struct.pack("<HH", 12 << 8, 1) + tags + tag(1, b"") + tag(0, b"")
    if compress:
        return b"CWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + zlib.compress(body)
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


RETURNVOID = b"\x47"


def run(data, *options, suffix=".swf"):
    with tempfile.NamedTemporaryFile(suffix=suffix, delete=False) as f:
        f.write(data)
        path = f.name
    try:
        r = subprocess.run([sys.executable, WALKER, *options, path], capture_output=True, text=True)
    finally:
        os.unlink(path)
    return r


class SoundFiles(unittest.TestCase):
    def test_sound_movies_pass(self):
        cases = {
            "plain": movie(abc(RETURNVOID)),
            "compressed": movie(abc(RETURNVOID), compress=True),
            "in a sprite": movie(abc(RETURNVOID), sprite=True),
            "two tags": movie(abc(RETURNVOID), abc(b"\xd0\x30\x47")),
            # iftrue over a push, both paths meeting at 0 with height 0
            "branches": movie(abc(b"\x26\x11" + s24(3) + b"\x24\x01\x29\x47")),
            "lookupswitch": movie(abc(b"\x24\x00\x1b" + s24(9) + u30(0) + s24(9) + b"\x47\x47")),
            "handler": movie(abc(b"\x20\x03\x29\x47", exceptions=[(0, 2, 2)])),
        }
        for what, data in cases.items():
            r = run(data)
            self.assertEqual(r.returncode, 0, f"{what}: {r.stderr}")
            self.assertIn(": ok", r.stdout, what)

    def test_foreign_movie_passes(self):
        with open(HAXE_MOVIE, "rb") as f:
            r = run(f.read())
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_bare_file_and_dump(self):
        r = run(abc(b"\x2f" + u30(1) + b"\x2d" + u30(1) + b"\x29\x29\x47", max_stack=2), "--abc", "--dump",
                suffix=".abc")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(lines[1], "body 0 method 0 name None ():* flags 0x00 max_stack 2 locals 1 scope 0-1 "
                                   "exceptions none")
        self.assertEqual(lines[2:], ["  0000 pushdouble -0.0", "  0002 pushint 300", "  0004 pop", "  0005 pop",
                                     "  0006 returnvoid"])

    def test_counts(self):
        data = abc(b"\x20\x03\x29\x47", methods=2, exceptions=[(0, 2, 2)])
        r = run(data, "--abc", "--counts", suffix=".abc")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[1],
                         "counts ints 2 uints 1 doubles 2 strings 4 namespaces 2 namespace_sets 2 multinames 4 "
                         "methods 2 metadata 0 classes 0 scripts 1 bodies 1 exceptions 1")

    def test_movie_without_abc(self):
        r = run(movie())
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, "no ABC tags\n")


class BrokenFiles(unittest.TestCase):
    def check(self, data, *wanted, options=()):
        r = run(data, *options)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        for w in wanted:
            self.assertIn(w, r.stderr)

    def test_layout(self):
        cases = [
            ("bytes after the end", abc(RETURNVOID, tail=b"\0"), "1 bytes after the method bodies"),
            ("cut short", abc(RETURNVOID)[:-3], "runs past the end"),
            ("version", struct.pack("<HH", 15, 46) + abc(RETURNVOID)[4:], "version 46.15, not 46.16"),
            ("string index", abc(b"\x2c" + u30(9) + b"\x29\x47"), "the operand of pushstring at 0: index 9"),
            ("multiname index 0", abc(b"\x60\x00\x29\x47"), "the operand of getlex at 0: index 0"),
            ("method index", abc(b"\x40" + u30(5) + b"\x29\x47"), "names method 5 of 1"),
            ("script init", abc(RETURNVOID, script_method=4), "method 4 is not one of the 1 methods"),
            ("init without body", abc(RETURNVOID, methods=2, script_method=1), "init method 1 of script 0 has no body"),
            ("two bodies", abc(b"", bodies=[abc_body(), abc_body()]), "which has body 0 already"),
            ("unknown opcode", abc(b"\xfd" + u30(1)), "unknown opcode 0xfd at 0"),
            ("operand cut short", abc(b"\x47\x10\x00"), "jump at 1 is cut short"),
            ("no UTF-8", abc(RETURNVOID, pool=POOL.replace(string("x"), b"\x01\xff")), "is no UTF-8"),
        ]
        for what, data, wanted in cases:
            with self.subTest(what):
                self.check(movie(data), wanted)

    def test_code(self):
        cases = [
            ("branch into an instruction", b"\x24\x01\x10" + s24(-5) + b"\x47", "goes to 1, no instruction start"),
            ("underflow", b"\xa0\x29\x47", "add at 0 takes 2 values from a stack of 0"),
            ("run off the end", b"\x24\x01\x29", "a path runs off the end of the code"),
            ("branch to the end", b"\x26\x11" + s24(0), "a path runs off the end"),
            ("heights that differ", b"\x26\x11" + s24(2) + b"\x24\x01\x47",
             "paths meet at 7 with heights (1, 0) and (0, 0)"),
            ("max_stack", b"\x24\x01\x24\x02\x24\x03\x29\x29\x29\x47", "beyond max_stack 2"),
            ("scope depth", b"\xd0\x30\xd0\x30\x1d\x1d\x47", "beyond the 1 the body declares"),
            ("popscope on nothing", b"\x1d\x47", "popscope at 0 pops an empty scope stack"),
            ("register", b"\xd1\x29\x47", "getlocal_1 at 0 uses register 1 of 1"),
            ("activation flag", b"\x57\x29\x47", "newactivation at 0 in a method without flag 0x02"),
            # getproperty on a MultinameL takes the name from the stack too
            ("late name", b"\xd0\x24\x01\x66" + u30(3) + b"\x29\x29\x47", "pop at 6 takes 1 values from a stack of 0"),
        ]
        for what, code, wanted in cases:
            with self.subTest(what):
                self.check(movie(abc(code)), wanted)

    def test_exceptions(self):
        cases = [
            ("range in an instruction", b"\x24\x01\x29\x47", [(1, 3, 3)], "the exception range 1-3"),
            ("handler in an instruction", b"\x24\x01\x29\x47", [(0, 2, 1)], "the exception handler at 1"),
            ("handler takes the caught value", b"\x47\x29\x29\x47", [(0, 1, 1)],
             "pop at 2 takes 1 values from a stack of 0"),
        ]
        for what, code, exceptions, wanted in cases:
            with self.subTest(what):
                self.check(movie(abc(code, exceptions=exceptions)), wanted)

    def test_local_count(self):
        self.check(movie(abc(RETURNVOID, params=2, local_count=3, flags=0x04)),
                   "has 3 registers for this, 2 parameters and their array")

    def test_not_a_movie(self):
        r = run(b"GIF89a....")
        self.assertEqual(r.returncode, 2)
        self.assertIn("not an SWF movie", r.stderr)


def abc_body(code=RETURNVOID):
    return u30(0) + u30(1) + u30(1) + u30(0) + u30(1) + u30(len(code)) + code + u30(0) + u30(0)


if __name__ == "__main__":
    unittest.main()
