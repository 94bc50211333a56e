#!/usr/bin/python3
"""Walks the ABC bytecode in an SWF movie and checks that it holds together.

    python3 abcwalk.py [--abc] [--dump] [--counts] FILE

FILE is a movie (FWS, CWS or ZWS); every DoABC tag (82, and the older 72
without header), at the top level and in sprites, is parsed to its exact end
by the public layout of AVM2 files (version 46.16): the constant pool,
methods, metadata, classes, scripts and method bodies. With --abc, FILE is
one bare ABC file.

Checked: every index into the constant pool, the methods, the classes and
the exception handlers is in range; every method body belongs to a method
that has no other; the initialisers of scripts and classes have bodies; the
code decodes instruction by instruction to its exact end, with only known
opcodes; branch, lookupswitch and exception offsets fall on instruction
starts; and a walk along every path from the start and from every handler
finds no stack underflow, no height that differs where paths meet, no path
that runs off the end of the code, heights within the body's max_stack and
scope depths, registers within local_count, and the method flags that
newactivation and dxns need.

This tool knows nothing of the writer whose output it checks: it is written
from the file format alone.

Prints one line per ABC file ("ok" or its problems), with --dump also every
method body's header and instructions with their operands resolved, with
--counts also a line with the size of every table of the file (the pool
tables counted with their entry 0, as the file's counts are). Exit
status: 0 all is well; 1 a problem was found; 2 bad usage or an unreadable
file.
"""

import argparse
import lzma
import math
import struct
import sys
import zlib

TAG_DOABC, TAG_DOABC_PLAIN, TAG_DEFINESPRITE, TAG_END = 82, 72, 39, 0


class Broken(Exception):
    """The file cannot be read on: its layout is broken here."""


class Reader:
    def __init__(self, data, start=0, end=None):
        self.data = data
        self.pos = start
        self.end = len(data) if end is None else end

    def need(self, n, what):
        if self.pos + n > self.end:
            raise Broken(f"{what} runs past the end at offset {self.pos}")

    def u8(self, what="a byte"):
        self.need(1, what)
        v = self.data[self.pos]
        self.pos += 1
        return v

    def u16(self, what="a u16"):
        self.need(2, what)
        v = struct.unpack_from("<H", self.data, self.pos)[0]
        self.pos += 2
        return v

    def u32le(self, what="a u32"):
        self.need(4, what)
        v = struct.unpack_from("<I", self.data, self.pos)[0]
        self.pos += 4
        return v

    def s24(self, what="an s24"):
        self.need(3, what)
        b = self.data[self.pos:self.pos + 3]
        self.pos += 3
        v = b[0] | (b[1] << 8) | (b[2] << 16)
        return v - (1 << 24) if v & 0x800000 else v

    def varint(self, what):
        """The variable-length integer of ABC files: 7 bits a byte, low
        bits first, at most five bytes; the 32-bit value."""
        v = 0
        for i in range(5):
            b = self.u8(what)
            v |= (b & 0x7F) << (7 * i)
            if not b & 0x80:
                return v & 0xFFFFFFFF
        raise Broken(f"{what} at offset {self.pos - 5} is longer than five bytes")

    def u30(self, what="a u30"):
        at = self.pos
        v = self.varint(what)
        if v >= 1 << 30:
            raise Broken(f"{what} at offset {at} is {v}, beyond 30 bits")
        return v

    def s32(self, what="an s32"):
        v = self.varint(what)
        return v - (1 << 32) if v & 0x80000000 else v

    def d64(self, what="a double"):
        self.need(8, what)
        v = struct.unpack_from("<d", self.data, self.pos)[0]
        self.pos += 8
        return v

    def block(self, n, what):
        self.need(n, what)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b


NAMESPACE_KINDS = {0x08: "namespace", 0x16: "public", 0x17: "internal", 0x18: "protected",
                   0x19: "explicit", 0x1A: "staticprotected", 0x05: "private"}
QNAME, QNAMEA, RTQNAME, RTQNAMEA, RTQNAMEL, RTQNAMELA = 0x07, 0x0D, 0x0F, 0x10, 0x11, 0x12
MULTINAME, MULTINAMEA, MULTINAMEL, MULTINAMELA, TYPENAME = 0x09, 0x0E, 0x1B, 0x1C, 0x1D
LATE_NAMESPACE = {RTQNAME, RTQNAMEA, RTQNAMEL, RTQNAMELA}
LATE_NAME = {RTQNAMEL, RTQNAMELA, MULTINAMEL, MULTINAMELA}

# Constant kinds of default values and slot values.
VALUE_KINDS = {0x00: "undefined", 0x01: "string", 0x03: "int", 0x04: "uint", 0x06: "double",
               0x0A: "false", 0x0B: "true", 0x0C: "null"}
VALUE_KINDS.update({k: "namespace" for k in NAMESPACE_KINDS})

METHOD_NEED_ARGUMENTS, METHOD_NEED_ACTIVATION, METHOD_NEED_REST = 0x01, 0x02, 0x04
METHOD_HAS_OPTIONAL, METHOD_SET_DXNS, METHOD_HAS_PARAM_NAMES = 0x08, 0x40, 0x80

# ---- instructions ----
#
# Operand kinds: u30 (a number), reg (a register), mn (multiname index),
# int/uint/dbl/str/ns (pool indices), method, class, exc (handler index),
# u8, s24 (branch offset), switch, debug.
#
# Stack effect: pops and pushes; "argc" counts from the operand named so,
# "late" adds the run-time namespace and name of the multiname operand.
# Kinds of control flow: "end" (return, throw), "jump", "branch", "switch".


def op(name, operands=(), pops=0, pushes=0, scope=0, flow=None, late=False, argc=0, flags=0):
    return {"name": name, "operands": operands, "pops": pops, "pushes": pushes, "scope": scope,
            "flow": flow, "late": late, "argc": argc, "flags": flags}


OPS = {
    0x01: op("bkpt"),
    0x02: op("nop"),
    0x03: op("throw", pops=1, flow="end"),
    0x04: op("getsuper", ("mn",), 1, 1, late=True),
    0x05: op("setsuper", ("mn",), 2, 0, late=True),
    0x06: op("dxns", ("str",), flags=METHOD_SET_DXNS),
    0x07: op("dxnslate", (), 1, 0, flags=METHOD_SET_DXNS),
    0x08: op("kill", ("reg",)),
    0x09: op("label"),
    0x0C: op("ifnlt", ("s24",), 2, 0, flow="branch"),
    0x0D: op("ifnle", ("s24",), 2, 0, flow="branch"),
    0x0E: op("ifngt", ("s24",), 2, 0, flow="branch"),
    0x0F: op("ifnge", ("s24",), 2, 0, flow="branch"),
    0x10: op("jump", ("s24",), flow="jump"),
    0x11: op("iftrue", ("s24",), 1, 0, flow="branch"),
    0x12: op("iffalse", ("s24",), 1, 0, flow="branch"),
    0x13: op("ifeq", ("s24",), 2, 0, flow="branch"),
    0x14: op("ifne", ("s24",), 2, 0, flow="branch"),
    0x15: op("iflt", ("s24",), 2, 0, flow="branch"),
    0x16: op("ifle", ("s24",), 2, 0, flow="branch"),
    0x17: op("ifgt", ("s24",), 2, 0, flow="branch"),
    0x18: op("ifge", ("s24",), 2, 0, flow="branch"),
    0x19: op("ifstricteq", ("s24",), 2, 0, flow="branch"),
    0x1A: op("ifstrictne", ("s24",), 2, 0, flow="branch"),
    0x1B: op("lookupswitch", ("switch",), 1, 0, flow="switch"),
    0x1C: op("pushwith", (), 1, 0, scope=1),
    0x1D: op("popscope", (), scope=-1),
    0x1E: op("nextname", (), 2, 1),
    0x1F: op("hasnext", (), 2, 1),
    0x20: op("pushnull", (), 0, 1),
    0x21: op("pushundefined", (), 0, 1),
    0x23: op("nextvalue", (), 2, 1),
    0x24: op("pushbyte", ("u8",), 0, 1),
    0x25: op("pushshort", ("u30",), 0, 1),
    0x26: op("pushtrue", (), 0, 1),
    0x27: op("pushfalse", (), 0, 1),
    0x28: op("pushnan", (), 0, 1),
    0x29: op("pop", (), 1, 0),
    0x2A: op("dup", (), 1, 2),
    0x2B: op("swap", (), 2, 2),
    0x2C: op("pushstring", ("str",), 0, 1),
    0x2D: op("pushint", ("int",), 0, 1),
    0x2E: op("pushuint", ("uint",), 0, 1),
    0x2F: op("pushdouble", ("dbl",), 0, 1),
    0x30: op("pushscope", (), 1, 0, scope=1),
    0x31: op("pushnamespace", ("ns",), 0, 1),
    0x32: op("hasnext2", ("reg", "reg"), 0, 1),
    0x35: op("li8", (), 1, 1),
    0x36: op("li16", (), 1, 1),
    0x37: op("li32", (), 1, 1),
    0x38: op("lf32", (), 1, 1),
    0x39: op("lf64", (), 1, 1),
    0x3A: op("si8", (), 2, 0),
    0x3B: op("si16", (), 2, 0),
    0x3C: op("si32", (), 2, 0),
    0x3D: op("sf32", (), 2, 0),
    0x3E: op("sf64", (), 2, 0),
    0x40: op("newfunction", ("method",), 0, 1),
    0x41: op("call", ("u30",), 2, 1, argc=1),
    0x42: op("construct", ("u30",), 1, 1, argc=1),
    0x43: op("callmethod", ("u30", "u30"), 1, 1, argc=2),
    0x44: op("callstatic", ("method", "u30"), 1, 1, argc=2),
    0x45: op("callsuper", ("mn", "u30"), 1, 1, late=True, argc=2),
    0x46: op("callproperty", ("mn", "u30"), 1, 1, late=True, argc=2),
    0x47: op("returnvoid", (), flow="end"),
    0x48: op("returnvalue", (), 1, 0, flow="end"),
    0x49: op("constructsuper", ("u30",), 1, 0, argc=1),
    0x4A: op("constructprop", ("mn", "u30"), 1, 1, late=True, argc=2),
    0x4C: op("callproplex", ("mn", "u30"), 1, 1, late=True, argc=2),
    0x4E: op("callsupervoid", ("mn", "u30"), 1, 0, late=True, argc=2),
    0x4F: op("callpropvoid", ("mn", "u30"), 1, 0, late=True, argc=2),
    0x50: op("sxi1", (), 1, 1),
    0x51: op("sxi8", (), 1, 1),
    0x52: op("sxi16", (), 1, 1),
    0x53: op("applytype", ("u30",), 1, 1, argc=1),
    0x55: op("newobject", ("u30",), 0, 1, argc=-1),  # name/value pairs
    0x56: op("newarray", ("u30",), 0, 1, argc=1),
    0x57: op("newactivation", (), 0, 1, flags=METHOD_NEED_ACTIVATION),
    0x58: op("newclass", ("class",), 1, 1),
    0x59: op("getdescendants", ("mn",), 1, 1, late=True),
    0x5A: op("newcatch", ("exc",), 0, 1),
    0x5D: op("findpropstrict", ("mn",), 0, 1, late=True),
    0x5E: op("findproperty", ("mn",), 0, 1, late=True),
    0x5F: op("finddef", ("mn",), 0, 1),
    0x60: op("getlex", ("mn",), 0, 1),
    0x61: op("setproperty", ("mn",), 2, 0, late=True),
    0x62: op("getlocal", ("reg",), 0, 1),
    0x63: op("setlocal", ("reg",), 1, 0),
    0x64: op("getglobalscope", (), 0, 1),
    # The index of getscopeobject is read as a variable-length integer by
    # today's players; it is one byte below 128 either way.
    0x65: op("getscopeobject", ("u30",), 0, 1),
    0x66: op("getproperty", ("mn",), 1, 1, late=True),
    0x67: op("getouterscope", ("u30",), 0, 1),
    0x68: op("initproperty", ("mn",), 2, 0, late=True),
    0x6A: op("deleteproperty", ("mn",), 1, 1, late=True),
    0x6C: op("getslot", ("u30",), 1, 1),
    0x6D: op("setslot", ("u30",), 2, 0),
    0x6E: op("getglobalslot", ("u30",), 0, 1),
    0x6F: op("setglobalslot", ("u30",), 1, 0),
    0x70: op("convert_s", (), 1, 1),
    0x71: op("esc_xelem", (), 1, 1),
    0x72: op("esc_xattr", (), 1, 1),
    0x73: op("convert_i", (), 1, 1),
    0x74: op("convert_u", (), 1, 1),
    0x75: op("convert_d", (), 1, 1),
    0x76: op("convert_b", (), 1, 1),
    0x77: op("convert_o", (), 1, 1),
    0x78: op("checkfilter", (), 1, 1),
    0x80: op("coerce", ("mn",), 1, 1),
    0x81: op("coerce_b", (), 1, 1),
    0x82: op("coerce_a", (), 1, 1),
    0x83: op("coerce_i", (), 1, 1),
    0x84: op("coerce_d", (), 1, 1),
    0x85: op("coerce_s", (), 1, 1),
    0x86: op("astype", ("mn",), 1, 1),
    0x87: op("astypelate", (), 2, 1),
    0x88: op("coerce_u", (), 1, 1),
    0x89: op("coerce_o", (), 1, 1),
    0x90: op("negate", (), 1, 1),
    0x91: op("increment", (), 1, 1),
    0x92: op("inclocal", ("reg",)),
    0x93: op("decrement", (), 1, 1),
    0x94: op("declocal", ("reg",)),
    0x95: op("typeof", (), 1, 1),
    0x96: op("not", (), 1, 1),
    0x97: op("bitnot", (), 1, 1),
    0xA0: op("add", (), 2, 1),
    0xA1: op("subtract", (), 2, 1),
    0xA2: op("multiply", (), 2, 1),
    0xA3: op("divide", (), 2, 1),
    0xA4: op("modulo", (), 2, 1),
    0xA5: op("lshift", (), 2, 1),
    0xA6: op("rshift", (), 2, 1),
    0xA7: op("urshift", (), 2, 1),
    0xA8: op("bitand", (), 2, 1),
    0xA9: op("bitor", (), 2, 1),
    0xAA: op("bitxor", (), 2, 1),
    0xAB: op("equals", (), 2, 1),
    0xAC: op("strictequals", (), 2, 1),
    0xAD: op("lessthan", (), 2, 1),
    0xAE: op("lessequals", (), 2, 1),
    0xAF: op("greaterthan", (), 2, 1),
    0xB0: op("greaterequals", (), 2, 1),
    0xB1: op("instanceof", (), 2, 1),
    0xB2: op("istype", ("mn",), 1, 1),
    0xB3: op("istypelate", (), 2, 1),
    0xB4: op("in", (), 2, 1),
    0xC0: op("increment_i", (), 1, 1),
    0xC1: op("decrement_i", (), 1, 1),
    0xC2: op("inclocal_i", ("reg",)),
    0xC3: op("declocal_i", ("reg",)),
    0xC4: op("negate_i", (), 1, 1),
    0xC5: op("add_i", (), 2, 1),
    0xC6: op("subtract_i", (), 2, 1),
    0xC7: op("multiply_i", (), 2, 1),
    0xD0: op("getlocal_0", (), 0, 1),
    0xD1: op("getlocal_1", (), 0, 1),
    0xD2: op("getlocal_2", (), 0, 1),
    0xD3: op("getlocal_3", (), 0, 1),
    0xD4: op("setlocal_0", (), 1, 0),
    0xD5: op("setlocal_1", (), 1, 0),
    0xD6: op("setlocal_2", (), 1, 0),
    0xD7: op("setlocal_3", (), 1, 0),
    0xEF: op("debug", ("debug",)),
    0xF0: op("debugline", ("u30",)),
    0xF1: op("debugfile", ("str",)),
    0xF2: op("bkptline", ("u30",)),
    0xF3: op("timestamp"),
}


class Abc:
    """One parsed ABC file and the problems found in it."""

    def __init__(self, where):
        self.where = where
        self.problems = []
        self.bodies_text = []

    def problem(self, text):
        self.problems.append(text)

    # ---- text forms for the dump ----

    def string(self, i):
        return self.strings[i] if 0 < i < len(self.strings) else None

    def ns_text(self, i):
        if i == 0:
            return "*"
        kind, name = self.namespaces[i]
        return f"{NAMESPACE_KINDS.get(kind, hex(kind))}:{self.string(name) or ''}"

    def mn_text(self, i):
        if i == 0:
            return "*"
        m = self.multinames[i]
        kind = m["kind"]
        name = "*" if m.get("name", 0) == 0 else self.string(m["name"])
        attr = "@" if kind in (QNAMEA, RTQNAMEA, RTQNAMELA, MULTINAMEA, MULTINAMELA) else ""
        if kind in (QNAME, QNAMEA):
            return f"{attr}{self.ns_text(m['ns'])}::{name}"
        if kind in (RTQNAME, RTQNAMEA):
            return f"{attr}[rt]::{name}"
        if kind in (RTQNAMEL, RTQNAMELA):
            return f"{attr}[rt]::[late]"
        if kind in (MULTINAME, MULTINAMEA):
            return f"{attr}{{{self.set_text(m['set'])}}}::{name}"
        if kind in (MULTINAMEL, MULTINAMELA):
            return f"{attr}{{{self.set_text(m['set'])}}}::[late]"
        return f"{self.mn_text(m['base'])}.<{','.join(self.mn_text(p) for p in m['params'])}>"

    def set_text(self, i):
        return ",".join(self.ns_text(n) for n in self.namespace_sets[i])

    def value_text(self, kind, index):
        if kind == 0x01:
            return repr(self.string(index))
        if kind == 0x03:
            return str(self.ints[index])
        if kind == 0x04:
            return str(self.uints[index])
        if kind == 0x06:
            return double_text(self.doubles[index])
        if kind in NAMESPACE_KINDS:
            return self.ns_text(index)
        return VALUE_KINDS.get(kind, f"kind {kind:#x}")


def double_text(d):
    if math.isnan(d):
        return "NaN"
    if d == 0:
        return "-0.0" if math.copysign(1, d) < 0 else "0.0"
    return repr(d)


def check_index(abc, table, index, what, zero_ok=True):
    if index == 0 and zero_ok:
        return
    if index == 0 or index >= len(table):
        abc.problem(f"{what}: index {index} is not in the table of {max(len(table) - 1, 0)} entries")


def read_pool(r, abc):
    counts = {}

    def count(name):
        n = r.u30(f"the {name} count")
        counts[name] = n
        return max(n - 1, 0)

    abc.ints = [0] + [r.s32("an int") for _ in range(count("int"))]
    abc.uints = [0] + [r.varint("a uint") for _ in range(count("uint"))]
    abc.doubles = [math.nan] + [r.d64() for _ in range(count("double"))]
    abc.strings = [None]
    for i in range(count("string")):
        n = r.u30("a string length")
        raw = r.block(n, f"string {i + 1}")
        try:
            abc.strings.append(raw.decode("utf-8"))
        except UnicodeDecodeError:
            abc.problem(f"string {i + 1} is no UTF-8: {raw!r}")
            abc.strings.append(raw.decode("utf-8", "replace"))
    abc.namespaces = [(0, 0)]
    for i in range(count("namespace")):
        kind = r.u8("a namespace kind")
        name = r.u30("a namespace name")
        if kind not in NAMESPACE_KINDS:
            abc.problem(f"namespace {i + 1} has the unknown kind {kind:#04x}")
        check_index(abc, abc.strings, name, f"the name of namespace {i + 1}")
        abc.namespaces.append((kind, name))
    abc.namespace_sets = [[]]
    for i in range(count("namespace set")):
        members = [r.u30("a namespace set member") for _ in range(r.u30("a namespace set size"))]
        for m in members:
            check_index(abc, abc.namespaces, m, f"a member of namespace set {i + 1}", zero_ok=False)
        abc.namespace_sets.append(members)
    abc.multinames = [None]
    typenames = []
    for i in range(count("multiname")):
        what = f"multiname {i + 1}"
        kind = r.u8("a multiname kind")
        m = {"kind": kind}
        if kind in (QNAME, QNAMEA):
            m["ns"] = r.u30(what)
            m["name"] = r.u30(what)
            check_index(abc, abc.namespaces, m["ns"], f"the namespace of {what}")
        elif kind in (RTQNAME, RTQNAMEA):
            m["name"] = r.u30(what)
        elif kind in (RTQNAMEL, RTQNAMELA):
            pass
        elif kind in (MULTINAME, MULTINAMEA):
            m["name"] = r.u30(what)
            m["set"] = r.u30(what)
        elif kind in (MULTINAMEL, MULTINAMELA):
            m["set"] = r.u30(what)
        elif kind == TYPENAME:
            m["base"] = r.u30(what)
            m["params"] = [r.u30(what) for _ in range(r.u30(what))]
            typenames.append((i + 1, m))
        else:
            raise Broken(f"{what} has the unknown kind {kind:#04x}")
        if "name" in m:
            check_index(abc, abc.strings, m["name"], f"the name of {what}")
        if "set" in m:
            check_index(abc, abc.namespace_sets, m["set"], f"the namespace set of {what}", zero_ok=False)
        abc.multinames.append(m)
    for i, m in typenames:
        for p in [m["base"]] + m["params"]:
            check_index(abc, abc.multinames, p, f"a part of type name {i}")


def read_traits(r, abc, what, body_method=None):
    traits = []
    for _ in range(r.u30(f"the trait count of {what}")):
        name = r.u30(f"a trait name of {what}")
        check_index(abc, abc.multinames, name, f"a trait name of {what}", zero_ok=False)
        if 0 < name < len(abc.multinames) and abc.multinames[name]["kind"] != QNAME:
            abc.problem(f"a trait name of {what} is no QName")
        kind_byte = r.u8("a trait kind")
        kind, attributes = kind_byte & 0x0F, kind_byte >> 4
        t = {"name": name, "kind": kind}
        where = f"trait {abc.mn_text(name) if 0 < name < len(abc.multinames) else name} of {what}"
        if kind in (0, 6):
            t["slot"] = r.u30(where)
            check_index(abc, abc.multinames, r.u30(where), f"the type of {where}")
            vindex = r.u30(where)
            if vindex:
                vkind = r.u8(where)
                check_value(abc, vkind, vindex, f"the value of {where}")
        elif kind == 4:
            t["slot"] = r.u30(where)
            t["class"] = r.u30(where)
            abc.class_refs.append((t["class"], where))
        elif kind in (1, 2, 3, 5):
            t["slot"] = r.u30(where)
            t["method"] = r.u30(where)
            abc.method_refs.append((t["method"], where))
            if 0 < name < len(abc.multinames):
                abc.method_names.setdefault(t["method"], abc.mn_text(name))
        else:
            raise Broken(f"{where} has the unknown kind {kind}")
        if attributes & 0x04:
            for _ in range(r.u30(where)):
                abc.metadata_refs.append((r.u30(where), where))
        traits.append(t)
    return traits


def check_value(abc, kind, index, what):
    tables = {0x01: abc.strings, 0x03: abc.ints, 0x04: abc.uints, 0x06: abc.doubles}
    if kind in tables:
        check_index(abc, tables[kind], index, what, zero_ok=False)
    elif kind in NAMESPACE_KINDS:
        check_index(abc, abc.namespaces, index, what, zero_ok=False)
    elif kind not in VALUE_KINDS:
        abc.problem(f"{what} has the unknown kind {kind:#04x}")


def read_abc(data, start, end, where, dump=False):
    abc = Abc(where)
    abc.method_refs = []  # (method index, who refers to it)
    abc.class_refs = []
    abc.metadata_refs = []
    abc.method_names = {}  # method index to the name of the first trait that names it
    r = Reader(data, start, end)
    try:
        minor, major = r.u16("the minor version"), r.u16("the major version")
        if (major, minor) != (46, 16):
            abc.problem(f"version {major}.{minor}, not 46.16")
        read_pool(r, abc)

        abc.methods = []
        for i in range(r.u30("the method count")):
            what = f"method {i}"
            params = r.u30(what)
            m = {"params": params, "body": None, "types": []}
            for k in range(params + 1):
                t = r.u30(what)
                check_index(abc, abc.multinames, t, f"the {'return' if k == 0 else 'parameter'} type of {what}")
                m["types"].append(abc.mn_text(t) if t < len(abc.multinames) else f"#{t}")
            m["name"] = r.u30(what)
            check_index(abc, abc.strings, m["name"], f"the name of {what}")
            m["flags"] = r.u8(what)
            if m["flags"] & METHOD_HAS_OPTIONAL:
                options = r.u30(what)
                if options > params:
                    abc.problem(f"{what} has {options} default values for {params} parameters")
                m["defaults"] = []
                for _ in range(options):
                    index = r.u30(what)
                    kind = r.u8(what)
                    if kind not in (0x00, 0x0A, 0x0B, 0x0C):  # else the value is the kind itself
                        check_value(abc, kind, index, f"a default value of {what}")
                    m["defaults"].append((kind, index))
            if m["flags"] & METHOD_HAS_PARAM_NAMES:
                for _ in range(params):
                    check_index(abc, abc.strings, r.u30(what), f"a parameter name of {what}")
            abc.methods.append(m)

        metadata = abc.metadata = r.u30("the metadata count")
        for i in range(metadata):
            check_index(abc, abc.strings, r.u30("a metadata name"), f"the name of metadata {i}")
            for _ in range(r.u30("a metadata item count")):
                r.u30("a metadata key")
                r.u30("a metadata value")

        classes = r.u30("the class count")
        abc.classes = []
        for i in range(classes):
            what = f"class {i}"
            name = r.u30(what)
            check_index(abc, abc.multinames, name, f"the name of {what}", zero_ok=False)
            check_index(abc, abc.multinames, r.u30(what), f"the superclass of {what}")
            flags = r.u8(what)
            if flags & 0x08:
                check_index(abc, abc.namespaces, r.u30(what), f"the protected namespace of {what}", zero_ok=False)
            for _ in range(r.u30(what)):
                check_index(abc, abc.multinames, r.u30(what), f"an interface of {what}", zero_ok=False)
            iinit = r.u30(what)
            abc.method_refs.append((iinit, f"the instance initialiser of {what}"))
            c = {"flags": flags, "iinit": iinit}
            read_traits(r, abc, what)
            abc.classes.append(c)
        for i, c in enumerate(abc.classes):
            c["cinit"] = r.u30(f"the class initialiser of class {i}")
            abc.method_refs.append((c["cinit"], f"the class initialiser of class {i}"))
            read_traits(r, abc, f"the class of class {i}")

        abc.scripts = []
        for i in range(r.u30("the script count")):
            init = r.u30(f"script {i}")
            abc.method_refs.append((init, f"the init method of script {i}"))
            read_traits(r, abc, f"script {i}")
            abc.scripts.append(init)

        bodies = abc.bodies = r.u30("the method body count")
        abc.exceptions = 0
        abc.code_bytes = 0
        for i in range(bodies):
            read_body(r, abc, i, dump)
        if r.pos != r.end:
            abc.problem(f"{r.end - r.pos} bytes after the method bodies")
    except Broken as e:
        abc.problem(f"cannot read on: {e}")
        return abc

    for index, who in abc.method_refs:
        if index >= len(abc.methods):
            abc.problem(f"{who}: method {index} is not one of the {len(abc.methods)} methods")
    for index, who in abc.class_refs:
        if index >= len(abc.classes):
            abc.problem(f"{who}: class {index} is not one of the {len(abc.classes)} classes")
    for index, who in abc.metadata_refs:
        if index >= metadata:
            abc.problem(f"{who}: metadata {index} is not one of the {metadata} entries")
    for i, init in enumerate(abc.scripts):
        if init < len(abc.methods) and abc.methods[init]["body"] is None:
            abc.problem(f"the init method {init} of script {i} has no body")
    for i, c in enumerate(abc.classes):
        if c["cinit"] < len(abc.methods) and abc.methods[c["cinit"]]["body"] is None:
            abc.problem(f"the class initialiser {c['cinit']} of class {i} has no body")
        if not c["flags"] & 0x04 and c["iinit"] < len(abc.methods) and abc.methods[c["iinit"]]["body"] is None:
            abc.problem(f"the instance initialiser {c['iinit']} of class {i} has no body")
    return abc


def read_body(r, abc, i, dump):
    what = f"method body {i}"
    method = r.u30(what)
    max_stack = r.u30(what)
    local_count = r.u30(what)
    init_scope = r.u30(what)
    max_scope = r.u30(what)
    length = r.u30(what)
    code_start = r.pos
    code = r.block(length, f"the code of {what}")
    exceptions = []
    names = []
    for _ in range(r.u30(what)):
        abc.exceptions += 1
        e = [r.u30(what) for _ in range(3)]
        kinds = [r.u30(what), r.u30(what)]
        for k in kinds:
            check_index(abc, abc.multinames, k, f"an exception name of {what}")
        names.append(",".join(abc.mn_text(k) if k < len(abc.multinames) else f"#{k}" for k in kinds))
        exceptions.append(e)
    read_traits(r, abc, f"the activation of {what}")
    abc.code_bytes += length

    if method >= len(abc.methods):
        abc.problem(f"{what} belongs to method {method}, not one of the {len(abc.methods)} methods")
        return
    m = abc.methods[method]
    if m["body"] is not None:
        abc.problem(f"{what} belongs to method {method}, which has body {m['body']} already")
    m["body"] = i
    what = f"method body {i} (method {method})"
    needed = m["params"] + 1 + (1 if m["flags"] & (METHOD_NEED_ARGUMENTS | METHOD_NEED_REST) else 0)
    if local_count < needed:
        abc.problem(f"{what} has {local_count} registers for this, {m['params']} parameters and their array")
    if max_scope < init_scope:
        abc.problem(f"{what} has a max scope depth {max_scope} below its init scope depth {init_scope}")
    body = {"what": what, "method": m, "max_stack": max_stack, "local_count": local_count,
            "scope_room": max_scope - init_scope, "exceptions": exceptions}
    instructions = decode(abc, code, code_start, body)
    if instructions is not None:
        walk(abc, instructions, body)
    if dump:
        named = f" ({abc.method_names[method]})" if method in abc.method_names else ""
        types = m["types"]
        abc.bodies_text.append(
            f"body {i} method {method}{named} name {abc.string(m['name'])!r} ({','.join(types[1:])}):{types[0]} "
            f"flags {m['flags']:#04x} max_stack {max_stack} locals {local_count} scope {init_scope}-{max_scope} "
            "exceptions " + (" ".join(f"{a}-{b}->{c}({n})" for (a, b, c), n in zip(exceptions, names)) or "none")
            + ("".join(f" default {abc.value_text(k, v)}" for k, v in m.get("defaults", []))))
        for ins in instructions or []:
            abc.bodies_text.append(f"  {ins['at']:04d} {ins['op']['name']}" +
                                   (" " + ", ".join(ins["text"]) if ins["text"] else ""))


def decode(abc, code, code_start, body):
    """The instructions of a body as dicts, or None when the code cannot be
    decoded to its end."""
    r = Reader(code)
    out = []
    what = body["what"]
    while r.pos < len(code):
        at = r.pos
        opcode = code[at]
        r.pos += 1
        o = OPS.get(opcode)
        if o is None:
            abc.problem(f"{what}: unknown opcode {opcode:#04x} at {at}")
            return None
        ins = {"at": at, "op": o, "args": [], "text": [], "targets": []}
        try:
            for kind in o["operands"]:
                decode_operand(abc, r, kind, ins, what)
        except Broken as e:
            abc.problem(f"{what}: {o['name']} at {at} is cut short: {e}")
            return None
        ins["next"] = r.pos
        out.append(ins)
    starts = {ins["at"] for ins in out}
    for ins in out:
        for t in ins["targets"]:
            # The end of the code is a place to go to for dead code only:
            # the walk reports a path that gets there.
            if t not in starts and t != len(code):
                abc.problem(f"{what}: {ins['op']['name']} at {ins['at']} goes to {t}, no instruction start")
    for a, b, c in body["exceptions"]:
        if not (a < b <= len(code)) or a not in starts or (b not in starts and b != len(code)):
            abc.problem(f"{what}: the exception range {a}-{b} is not a range of instructions")
        if c not in starts:
            abc.problem(f"{what}: the exception handler at {c} is no instruction start")
    return out


def decode_operand(abc, r, kind, ins, what):
    name = ins["op"]["name"]
    if kind == "u8":
        v = r.u8()
        ins["args"].append(v)
        ins["text"].append(str(v - 256 if v > 127 else v))
    elif kind in ("u30", "reg"):
        v = r.u30()
        ins["args"].append(v)
        ins["text"].append(f"r{v}" if kind == "reg" else str(v))
    elif kind == "s24":
        v = r.s24()
        t = r.pos + v
        ins["targets"].append(t)
        ins["text"].append(f"->{t}")
    elif kind == "switch":
        base = ins["at"]
        targets = [base + r.s24()]
        cases = r.u30()
        targets += [base + r.s24() for _ in range(cases + 1)]
        ins["targets"] += targets
        ins["text"].append("default->%d cases->%s" % (targets[0], ",".join(str(t) for t in targets[1:])))
    elif kind == "debug":
        debug_type = r.u8()
        index = r.u30()
        reg = r.u8()
        r.u30()
        check_index(abc, abc.strings, index, f"{what}: the name of debug")
        ins["text"].append(f"{debug_type} {abc.string(index)!r} r{reg}")
    else:
        v = r.u30()
        ins["args"].append(v)
        tables = {"mn": abc.multinames, "int": abc.ints, "uint": abc.uints, "dbl": abc.doubles,
                  "str": abc.strings, "ns": abc.namespaces}
        if kind in tables:
            check_index(abc, tables[kind], v, f"{what}: the operand of {name} at {ins['at']}", zero_ok=False)
            if 0 < v < len(tables[kind]):
                text = {"mn": abc.mn_text, "ns": abc.ns_text,
                        "str": lambda i: repr(abc.strings[i]), "dbl": lambda i: double_text(abc.doubles[i]),
                        "int": lambda i: str(abc.ints[i]), "uint": lambda i: str(abc.uints[i])}[kind](v)
            else:
                text = "*" if v == 0 else f"#{v}"
            ins["text"].append(text)
        elif kind == "method":
            if v >= len(abc.methods):
                abc.problem(f"{what}: {name} at {ins['at']} names method {v} of {len(abc.methods)}")
            ins["text"].append(f"method {v}")
        elif kind == "class":
            abc.class_refs.append((v, f"{what}: {name} at {ins['at']}"))
            ins["text"].append(f"class {v}")
        elif kind == "exc":
            ins["text"].append(f"handler {v}")
        else:
            raise AssertionError(kind)


def late_parts(abc, ins):
    if not ins["op"]["late"]:
        return 0
    index = ins["args"][0]
    if not 0 < index < len(abc.multinames):
        return 0
    kind = abc.multinames[index]["kind"]
    return (kind in LATE_NAMESPACE) + (kind in LATE_NAME)


def walk(abc, instructions, body):
    """Follows every path with the stack and scope heights; a height is
    recorded at each instruction the first time a path comes there."""
    what = body["what"]
    method = body["method"]
    index_at = {ins["at"]: i for i, ins in enumerate(instructions)}
    seen = {}
    work = [(0, 0, 0)] if instructions else []
    for a, b, c in body["exceptions"]:
        if c in index_at:
            work.append((index_at[c], 1, 0))
    reported = set()

    def report(key, text):
        if key not in reported:
            reported.add(key)
            abc.problem(f"{what}: {text}")

    while work:
        i, stack, scope = work.pop()
        while True:
            if i >= len(instructions):
                report(("end",), "a path runs off the end of the code")
                break
            if i in seen:
                if seen[i] != (stack, scope):
                    at = instructions[i]["at"]
                    report(("merge", at), f"paths meet at {at} with heights {seen[i]} and {(stack, scope)}")
                break
            seen[i] = (stack, scope)
            ins = instructions[i]
            o = ins["op"]
            name, at = o["name"], ins["at"]
            pops = o["pops"] + late_parts(abc, ins)
            if o["argc"] == -1:
                pops += 2 * ins["args"][0]
            elif o["argc"]:
                pops += ins["args"][o["argc"] - 1]
            if stack < pops:
                report(("under", at), f"{name} at {at} takes {pops} values from a stack of {stack}")
                stack = pops
            stack += o["pushes"] - pops
            if stack > body["max_stack"]:
                report(("max",), f"the stack grows to {stack} at {at}, beyond max_stack {body['max_stack']}")
            if o["scope"] < 0 and scope == 0:
                report(("scope-under", at), f"{name} at {at} pops an empty scope stack")
            scope += o["scope"]
            if scope > body["scope_room"]:
                report(("scope",), f"the scope stack grows to {scope} at {at}, beyond the "
                                   f"{body['scope_room']} the body declares")
            if name == "getscopeobject" and ins["args"][0] >= scope:
                report(("scopeobject", at), f"getscopeobject {ins['args'][0]} at {at} with {scope} scopes")
            registers = [a for k, a in zip(o["operands"], ins["args"]) if k == "reg"]
            if name.startswith(("getlocal_", "setlocal_")):
                registers.append(int(name[-1]))
            for reg in registers:
                if reg >= body["local_count"]:
                    report(("reg", at), f"{name} at {at} uses register {reg} of {body['local_count']}")
            if name == "newcatch" and ins["args"][0] >= len(body["exceptions"]):
                report(("catch", at), f"newcatch at {at} names handler {ins['args'][0]} of {len(body['exceptions'])}")
            if o["flags"] and not method["flags"] & o["flags"]:
                report(("flag", name), f"{name} at {at} in a method without flag {o['flags']:#04x}")

            flow = o["flow"]
            if flow == "end":
                break
            if flow == "jump":
                i = index_at.get(ins["targets"][0], len(instructions))
                continue
            if flow in ("branch", "switch"):
                for t in ins["targets"]:
                    work.append((index_at.get(t, len(instructions)), stack, scope))
                if flow == "switch":
                    break
            i += 1


def walk_abc(data, start, end, where, dump=False):
    return read_abc(data, start, end, where, dump)


# ---- movies ----


def uncompress(raw):
    if len(raw) < 8 or raw[:3] not in (b"FWS", b"CWS", b"ZWS"):
        raise Broken("not an SWF movie")
    if raw[:3] == b"FWS":
        return raw
    if raw[:3] == b"CWS":
        try:
            return raw[:8] + zlib.decompress(raw[8:])
        except zlib.error as e:
            raise Broken(f"the zlib stream is broken: {e}") from None
    props = raw[12]
    filt = {"id": lzma.FILTER_LZMA1, "lc": props % 9, "lp": (props // 9) % 5, "pb": props // 45,
            "dict_size": struct.unpack("<I", raw[13:17])[0]}
    try:
        body = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[filt]).decompress(raw[17:])
    except lzma.LZMAError as e:
        raise Broken(f"the LZMA stream is broken: {e}") from None
    return raw[:8] + body


def abc_tags(data, start, end, path=""):
    """(index path, code, body start, body end) of the ABC tags in a tag
    list, sprites included."""
    pos, index = start, 1
    while pos + 2 <= end:
        code_len = struct.unpack_from("<H", data, pos)[0]
        code, length = code_len >> 6, code_len & 0x3F
        pos += 2
        if length == 0x3F:
            if pos + 4 > end:
                raise Broken(f"tag #{path}{index} is cut short")
            length = struct.unpack_from("<I", data, pos)[0]
            pos += 4
        if pos + length > end:
            raise Broken(f"tag #{path}{index} runs past the end of its list")
        if code in (TAG_DOABC, TAG_DOABC_PLAIN):
            yield f"{path}{index}", code, pos, pos + length
        elif code == TAG_DEFINESPRITE and length >= 4:
            yield from abc_tags(data, pos + 4, pos + length, f"{path}{index}.")
        elif code == TAG_END:
            return
        pos += length
        index += 1


def walk_movie(raw, dump=False):
    """The parsed ABC files of a movie (Abc records with their problems)."""
    data = uncompress(raw)
    nbits = data[8] >> 3
    start = 8 + (5 + 4 * nbits + 7) // 8 + 4
    found = []
    for path, code, body, end in abc_tags(data, start, len(data)):
        where = f"DoABC tag #{path}"
        if code == TAG_DOABC:
            r = Reader(data, body, end)
            try:
                flags = r.u32le("the DoABC flags")
                name_end = data.find(b"\0", r.pos, end)
                if name_end < 0:
                    raise Broken("the DoABC name has no end")
                name = data[r.pos:name_end].decode("utf-8", "replace")
            except Broken as e:
                a = Abc(where)
                a.problem(str(e))
                found.append(a)
                continue
            where = f"DoABC tag #{path} {name!r} (flags {flags})"
            body = name_end + 1
        found.append(walk_abc(data, body, end, where, dump))
    return found


def summary(abc):
    if not hasattr(abc, "methods") or not hasattr(abc, "code_bytes"):
        return f"{abc.where}: " + "; ".join(abc.problems)
    head = (f"{abc.where}: {len(abc.methods)} methods, {len(abc.classes)} classes, {len(abc.scripts)} scripts, "
            f"{abc.code_bytes} code bytes")
    return head + (": ok" if not abc.problems else "")


def counts(abc):
    if not hasattr(abc, "bodies"):
        return None
    tables = [("ints", abc.ints), ("uints", abc.uints), ("doubles", abc.doubles), ("strings", abc.strings),
              ("namespaces", abc.namespaces), ("namespace_sets", abc.namespace_sets),
              ("multinames", abc.multinames)]
    parts = [f"{name} {len(t)}" for name, t in tables]
    parts += [f"methods {len(abc.methods)}", f"metadata {abc.metadata}", f"classes {len(abc.classes)}",
              f"scripts {len(abc.scripts)}", f"bodies {abc.bodies}", f"exceptions {abc.exceptions}"]
    return "counts " + " ".join(parts)


def main(argv):
    ap = argparse.ArgumentParser(prog="abcwalk.py", description="Check the ABC bytecode of an SWF movie.")
    ap.add_argument("file")
    ap.add_argument("--abc", action="store_true", help="the file is one bare ABC file")
    ap.add_argument("--dump", action="store_true", help="list every method body")
    ap.add_argument("--counts", action="store_true", help="give the size of every table")
    args = ap.parse_args(argv)
    try:
        with open(args.file, "rb") as f:
            raw = f.read()
    except OSError as e:
        sys.stderr.write(f"abcwalk: {args.file}: {e.strerror}\n")
        return 2
    try:
        found = [walk_abc(raw, 0, len(raw), "ABC file", args.dump)] if args.abc else walk_movie(raw, args.dump)
    except Broken as e:
        sys.stderr.write(f"abcwalk: {args.file}: {e}\n")
        return 2
    bad = False
    for abc in found:
        print(summary(abc))
        if args.counts and counts(abc):
            print(counts(abc))
        for line in abc.bodies_text:
            print(line)
        for p in abc.problems:
            sys.stderr.write(f"abcwalk: {args.file}: {abc.where}: {p}\n")
            bad = True
    if not found:
        print("no ABC tags")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
