#!/usr/bin/env python3
"""Writes as3/builtins.def, the ActionScript 3 compiler's table of the
player's built-in classes, from the class listing as3/builtins.txt.

The listing names every class, member and package-level definition with its
flags and namespace. A member's type, unless the listing gives one after
":", is read from the Flash externs of Debian's haxe package (the public
player API; /usr/share/haxe/std/flash). Run by hand after editing the
listing:

    scripts/as3_builtins.py [--externs DIR] [--check]

--check compares the output with the committed file instead of writing it.
The build only includes the committed as3/builtins.def.
"""

import argparse
import os
import re
import sys
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
LISTING = os.path.join(HERE, '..', 'as3', 'builtins.txt')
OUTPUT = os.path.join(HERE, '..', 'as3', 'builtins.def')
EXTERNS = '/usr/share/haxe/std/flash'

# Haxe types that stand for a player type of another name.
HAXE_BASIC = {'Int': 'int', 'UInt': 'uint', 'Float': 'Number', 'Bool': 'Boolean',
              'Void': 'void', 'String': 'String', 'Dynamic': '*', 'Array': 'Array',
              'Class': 'Class', 'Date': 'Date'}
# Externs whose haxe path differs from the player's class name.
HAXE_RENAMED = {'flash.errors.Error': 'Error', 'flash.xml.XML': 'XML',
                'flash.xml.XMLList': 'XMLList', 'flash.utils.Namespace': 'Namespace',
                'flash.utils.QName': 'QName', 'flash.utils.Object': 'Object',
                'flash.utils.Function': 'Function', 'flash.Vector': '__AS3__.vec.Vector'}

FLAG_FINAL, FLAG_STATIC, FLAG_DYNAMIC, FLAG_INTERFACE, FLAG_CONST, FLAG_BUILTIN = \
    0x01, 0x02, 0x08, 0x10, 0x20, 0x80
ACCESS = {'public': 0x16, 'internal': 0x17, 'protected': 0x18, 'static protected': 0x1a,
          'namespace': 0x08}
MACROS = ('BUILTIN_CLASS', 'BUILTIN_INTERFACE', 'BUILTIN_MEMBER', 'BUILTIN_GLOBAL')
GLOBAL_VALUES = {'NaN': 'NAN', 'Infinity': 'INFINITY', 'AS3': 'AS3', 'flash_proxy': 'PROXY'}


class ListingError(Exception):
    pass


# ---- the haxe externs ----

def _skip_parens(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == '(':
            depth += 1
        elif text[i] == ')':
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


class Extern:
    """The public members of one extern class: (name, static) -> haxe type."""

    def __init__(self, path):
        src = open(path, encoding='utf-8').read()
        m = re.search(r'^package\s*([\w.]*)\s*;', src, re.M)
        self.package = m.group(1) if m else ''
        head = re.search(r'((?:@:[^\n]*?\s)*)extern\s+(?:final\s+)?(class|interface|enum\s+abstract)'
                         r'\s+(\w+)(?:\((\w+)\))?[^{]*\{', src)
        if not head:
            raise ValueError('no extern declaration')
        native = re.search(r'@:native\("([\w.]+)"\)', head.group(1) or '')
        self.name = head.group(3)
        self.haxe_path = (self.package + '.' if self.package else '') + self.name
        self.player_name = HAXE_RENAMED.get(self.haxe_path,
                                            native.group(1) if native else self.haxe_path)
        self.enum_base = head.group(4) if head.group(2).startswith('enum') else None
        self.members = {}
        for raw in src[head.end():].split('\n'):
            self._read_line(re.sub(r'@:[\w.]+(\([^)]*\))?', '', raw).strip())

    def _read_line(self, line):
        words = line.split()
        mods = set()
        while words and words[0] in ('private', 'public', 'static', 'final', 'inline',
                                     'override', 'dynamic', 'extern'):
            mods.add(words.pop(0))
        if not words or 'private' in mods:
            return
        rest = ' '.join(words)
        static = 'static' in mods or self.enum_base is not None
        if rest.startswith('function '):
            name = re.match(r'function\s+(\w+)', rest).group(1)
            ret = re.match(r'\s*:\s*(.*?)\s*;', rest[_skip_parens(rest, rest.index('(')):])
            self.members[(name, static)] = ret.group(1) if ret else 'Void'
            return
        m = re.match(r'(?:(?:var|final)\s+)?(\w+)\s*(?:\([^)]*\))?\s*(?::\s*([^=;]*?))?\s*'
                     r'(?:=\s*(.*?))?\s*;', rest)
        if not m or not (rest.startswith(('var ', 'final ')) or 'final' in mods):
            return
        name, haxe_type, value = m.groups()
        if haxe_type is None and self.enum_base:
            haxe_type = self.enum_base
        if haxe_type is None and value is not None:
            if re.fullmatch(r'-?\d+', value):
                haxe_type = 'Int'
            elif value.startswith('"'):
                haxe_type = 'String'
            else:
                haxe_type = 'Float'
        if haxe_type:
            self.members[(name, static)] = haxe_type


def read_externs(root):
    externs = {}
    for folder, _, files in os.walk(root):
        for f in sorted(files):
            if f.endswith('.hx'):
                try:
                    e = Extern(os.path.join(folder, f))
                except (ValueError, UnicodeDecodeError):
                    continue
                externs.setdefault(e.player_name, e)
    return externs


# ---- the listing ----

class Member:
    def __init__(self, owner, kind, name, static, access, namespace, explicit_type, line):
        self.owner, self.kind, self.name, self.static = owner, kind, name, static
        self.access, self.namespace, self.explicit_type, self.line = \
            access, namespace, explicit_type, line
        self.type = None


class Class:
    def __init__(self, package, name, flags, superclass, interfaces, line):
        self.package, self.name, self.flags = package, name, flags
        self.superclass, self.interfaces, self.line = superclass, interfaces, line
        self.members = []

    @property
    def player_name(self):
        return (self.package + '.' if self.package else '') + self.name


class Global:
    def __init__(self, package, kind, name, access, flags, type_, value, line):
        self.package, self.kind, self.name, self.access = package, kind, name, access
        self.flags, self.type, self.value, self.line = flags, type_, value, line


def read_listing(path):
    classes, globals_ = [], []
    package, current = None, None
    for number, raw in enumerate(open(path, encoding='utf-8'), 1):
        text = raw.split('#', 1)[0].rstrip()
        if not text:
            continue
        where = '%s:%d' % (os.path.basename(path), number)
        words = text.split()
        if raw[0] in ' \t':
            if current is None:
                raise ListingError(where + ': member outside a class')
            current.members.append(_read_member(current, words, where))
            continue
        current = None
        if words[0] == 'package':
            package = words[1] if len(words) > 1 else ''
        elif package is None:
            raise ListingError(where + ': no package yet')
        elif words[0] in ('class', 'interface'):
            current = _read_class(package, words, where)
            classes.append(current)
        else:
            globals_.append(_read_global(package, text, where))
    return classes, globals_


def _read_class(package, words, where):
    flags = FLAG_BUILTIN | (FLAG_INTERFACE if words[0] == 'interface' else 0)
    name, superclass, interfaces = words[1], 'Object', []
    if words[0] == 'interface' or (package == '' and name == 'Object'):
        superclass = None
    i = 2
    while i < len(words):
        w = words[i]
        if w == 'final':
            flags |= FLAG_FINAL
        elif w == 'dynamic':
            flags |= FLAG_DYNAMIC
        elif w == 'extends':
            i += 1
            superclass = words[i]
        elif w == 'implements':
            interfaces = words[i + 1:]
            break
        else:
            raise ListingError('%s: unknown class word %r' % (where, w))
        i += 1
    return Class(package, name, flags, superclass, interfaces, where)


def _split_type(text):
    if ':' not in text:
        return text, None
    head, t = text.split(':', 1)
    return head, t.strip()


def _read_member(owner, words, where):
    text, explicit = _split_type(' '.join(words))
    words = text.split()
    access, static, namespace = 'public', False, ''
    while words and words[0] in ('internal', 'protected', 'static', 'AS3', 'flash_proxy'):
        w = words.pop(0)
        if w == 'static':
            static = True
        elif w in ('AS3', 'flash_proxy'):
            namespace = w
        else:
            access = w
    if len(words) != 2 or words[0] not in ('var', 'function'):
        raise ListingError(where + ': expected var or function and a name')
    if owner.flags & FLAG_INTERFACE:
        namespace = owner.package + ':' + owner.name
    if namespace:
        access = 'namespace'
    elif access == 'protected' and static:
        access = 'static protected'
    return Member(owner, words[0], words[1], static, access, namespace, explicit, where)


def _read_global(package, text, where):
    value = None
    if '=' in text:
        text, value = [s.strip() for s in text.split('=', 1)]
    text, type_ = _split_type(text)
    words = text.split()
    access = 'public'
    if words[0] == 'internal':
        access = words.pop(0)
    if len(words) != 2 or words[0] not in ('const', 'var', 'function') or not type_:
        raise ListingError(where + ': expected const, var or function, a name and a type')
    flags = FLAG_BUILTIN | FLAG_STATIC | (FLAG_CONST if words[0] == 'const' else 0)
    if value is not None and value not in GLOBAL_VALUES:
        raise ListingError('%s: unknown value %r' % (where, value))
    kind = 'function' if words[0] == 'function' else 'var'
    return Global(package, kind, words[1], access, flags, type_, value, where)


# ---- types ----

def player_type(haxe_type, extern, classes_by_name, externs):
    """The player's type name for a haxe type written in an extern."""
    t = haxe_type.strip()
    if '->' in t:
        return 'Function'
    if t.startswith('Null<'):
        return 'Object'  # an optional value: the player declares Object
    if t.startswith('haxe.extern.EitherType'):
        return '*'
    base = t.split('<', 1)[0].strip()
    if base in HAXE_BASIC:
        return HAXE_BASIC[base]
    candidates = [base] if '.' in base else [extern.package + '.' + base, base]
    for c in candidates:
        c = HAXE_RENAMED.get(c, c)
        target = externs.get(c)
        if target is None:
            target = next((e for e in externs.values() if e.haxe_path == c), None)
        if target is not None:
            if target.enum_base:
                return HAXE_BASIC[target.enum_base]
            short = target.player_name.rsplit('.', 1)[-1]
            if short in classes_by_name:
                return short
    short = base.rsplit('.', 1)[-1]
    if short in classes_by_name:
        return short
    raise ListingError('no player class for haxe type %r' % haxe_type)


def find_in_externs(cls, member, classes_by_name, externs):
    """The haxe type of a member: its class's extern, those of its
    superclasses (instance members) and those of its interfaces."""
    chain, c = [], cls
    while c is not None:
        chain.append(c)
        if member.static:
            break
        c = classes_by_name.get(c.superclass) if c.superclass else None
    chain += [classes_by_name[i] for i in cls.interfaces]
    for c in chain:
        e = externs.get(c.player_name)
        if e and (member.name, member.static) in e.members:
            return e, e.members[(member.name, member.static)]
    return None, None


def assign_types(classes, externs):
    by_name = {c.name: c for c in classes}
    missing = []
    for cls in classes:
        for m in cls.members:
            if m.explicit_type:
                m.type = m.explicit_type
                continue
            e, haxe_type = find_in_externs(cls, m, by_name, externs)
            if haxe_type is None:
                missing.append('%s: %s.%s' % (m.line, cls.name, m.name))
                continue
            m.type = player_type(haxe_type, e, by_name, externs)
    if missing:
        raise ListingError('no type in the externs, give one in the listing:\n  ' +
                           '\n  '.join(missing))


# ---- output ----

def check(classes, globals_):
    by_name = {}
    for c in classes:
        if c.name in by_name:
            raise ListingError('%s: class %s listed twice' % (c.line, c.name))
        by_name[c.name] = c
    known = set(by_name) | {'*', 'void'}
    for c in classes:
        for ref in ([c.superclass] if c.superclass else []) + c.interfaces:
            if ref not in by_name:
                raise ListingError('%s: unknown class %s' % (c.line, ref))
        seen = set()
        for m in c.members:
            key = (m.namespace, m.name, m.static)
            if key in seen:
                raise ListingError('%s: %s.%s listed twice' % (m.line, c.name, m.name))
            seen.add(key)
            if m.type not in known:
                raise ListingError('%s: unknown type %s' % (m.line, m.type))
    for g in globals_:
        if g.type not in known:
            raise ListingError('%s: unknown type %s' % (g.line, g.type))


def type_ref(t):
    return {'*': 'any', 'void': 'void'}.get(t, t)


def namespace_expr(m):
    if m.namespace == 'AS3':
        return 'NS_AS3'
    if m.namespace == 'flash_proxy':
        return 'NS_PROXY'
    return '"%s"' % m.namespace


def render(classes, globals_):
    out = ['// The player\'s built-in classes, their members and the package-level',
           '// definitions. Written by scripts/as3_builtins.py from as3/builtins.txt',
           '// and the haxe Flash externs: edit the listing and run the script.',
           '//',
           '// BUILTIN_CLASS(id, package, name, flags, superclass id or none)',
           '// BUILTIN_INTERFACE(class id, interface id)',
           '// BUILTIN_MEMBER(class id, kind, flags, access, namespace, name, type id)',
           '// BUILTIN_GLOBAL(kind, flags, access, package, name, type id, value)',
           '//',
           '// An includer defines the rows it wants; the others are skipped.',
           '']
    for macro in MACROS:
        out += ['#ifndef ' + macro, '#define %s(...)' % macro, '#endif']
    out.append('')
    for c in classes:
        out.append('BUILTIN_CLASS(%s, "%s", "%s", 0x%02x, %s)' %
                   (c.name, c.package, c.name, c.flags, c.superclass or 'none'))
    out.append('')
    for c in classes:
        for i in c.interfaces:
            out.append('BUILTIN_INTERFACE(%s, %s)' % (c.name, i))
    for c in classes:
        if c.members:
            out.append('')
        for m in c.members:
            flags = FLAG_BUILTIN | (FLAG_STATIC if m.static else 0)
            out.append('BUILTIN_MEMBER(%s, %s, 0x%02x, 0x%02x, %s, "%s", %s)' %
                       (c.name, 'METHOD' if m.kind == 'function' else 'VAR', flags,
                        ACCESS[m.access], namespace_expr(m), m.name, type_ref(m.type)))
    out.append('')
    for g in globals_:
        out.append('BUILTIN_GLOBAL(%s, 0x%02x, 0x%02x, "%s", "%s", %s, %s)' %
                   ('METHOD' if g.kind == 'function' else 'VAR', g.flags, ACCESS[g.access],
                    g.package, g.name, type_ref(g.type), GLOBAL_VALUES.get(g.value, 'NONE')))
    out.append('')
    out += ['#undef ' + macro for macro in MACROS]
    return '\n'.join(out) + '\n'


def summary(classes, globals_):
    members = [m for c in classes for m in c.members]
    kinds = Counter((m.kind, m.static) for m in members)
    types = Counter(m.type for m in members)
    lines = ['%d classes, %d members, %d package-level records' %
             (len(classes), len(members), len(globals_)),
             'instance variables %d, instance methods %d, static variables %d, '
             'static methods %d' % (kinds[('var', False)], kinds[('function', False)],
                                   kinds[('var', True)], kinds[('function', True)]),
             'class flags: ' + ', '.join('0x%02x %d' % kv for kv in
                                         sorted(Counter(c.flags for c in classes).items())),
             'types: ' + ', '.join('%s %d' % kv for kv in types.most_common(15))]
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--externs', default=EXTERNS)
    ap.add_argument('--listing', default=LISTING)
    ap.add_argument('--output', default=OUTPUT)
    ap.add_argument('--check', action='store_true')
    args = ap.parse_args()
    try:
        classes, globals_ = read_listing(args.listing)
        assign_types(classes, read_externs(args.externs))
        check(classes, globals_)
    except ListingError as e:
        sys.exit('as3_builtins: %s' % e)
    text = render(classes, globals_)
    if args.check:
        same = os.path.exists(args.output) and open(args.output).read() == text
        print(summary(classes, globals_))
        sys.exit(0 if same else '%s differs from what the listing gives' % args.output)
    with open(args.output, 'w') as f:
        f.write(text)
    print(summary(classes, globals_))


if __name__ == '__main__':
    main()
