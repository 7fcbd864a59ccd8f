#!/usr/bin/env python3
"""Grammar compiler for the NAS CSN.1 interpreter.

Reads grammar files written in our notation (see README.md in this folder)
and writes the interpreter's program: the bytecode, the field-reference
table, the structure entry table, and a header with the structure numbers and
field ids.

    csn1c.py --cpp out.cpp --header out.h [--listing out.txt] grammar...
"""

import argparse
import re
import sys

# --------------------------------------------------------------------------
# Tokens and syntax tree


class GrammarError(Exception):
    pass


TOKEN_RE = re.compile(
    r"\s+|#[^\n]*|(?P<tok>\.\.|0x[0-9A-Fa-f]+|[0-9]+|[A-Za-z_][A-Za-z0-9_]*|[{}()|:,=>@;*+-])"
)


class Tok:
    def __init__(self, text, where):
        self.text = text
        self.where = where


def tokenize(text, filename):
    toks = []
    pos = 0
    line = 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise GrammarError(f"{filename}:{line}: unexpected character {text[pos]!r}")
        if m.group("tok"):
            toks.append(Tok(m.group("tok"), f"{filename}:{line}"))
        line += text.count("\n", pos, m.end())
        pos = m.end()
    return toks


class Node:
    def __init__(self, kind, where, **kw):
        self.kind = kind
        self.where = where
        self.__dict__.update(kw)


class Definition:
    def __init__(self, name, body, where, truncatable=False, keep=False, number=None, ids=None):
        self.name = name
        self.body = body
        self.where = where
        self.truncatable = truncatable
        self.keep = keep
        self.number = number  # structure number for a struct
        self.ids = ids  # (first, last) for a struct


class Parser:
    def __init__(self, toks):
        self.toks = toks
        self.i = 0

    def peek(self, k=0):
        j = self.i + k
        return self.toks[j].text if j < len(self.toks) else None

    def where(self):
        return self.toks[min(self.i, len(self.toks) - 1)].where if self.toks else "?"

    def take(self, expected=None):
        if self.i >= len(self.toks):
            raise GrammarError(f"{self.where()}: unexpected end of file")
        t = self.toks[self.i]
        if expected is not None and t.text != expected:
            raise GrammarError(f"{t.where}: expected {expected!r}, found {t.text!r}")
        self.i += 1
        return t.text

    def number(self):
        t = self.take()
        if re.fullmatch(r"0x[0-9A-Fa-f]+", t):
            return int(t, 16)
        if not t.isdigit():
            raise GrammarError(f"{self.where()}: expected a number, found {t!r}")
        return int(t)

    def ident(self):
        t = self.take()
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", t):
            raise GrammarError(f"{self.where()}: expected a name, found {t!r}")
        return t

    def parse_file(self):
        defs = []
        while self.i < len(self.toks):
            where = self.where()
            kw = self.take()
            if kw == "def":
                name = self.ident()
                flags = self.flags()
                body = self.block()
                defs.append(Definition(name, body, where, **flags))
            elif kw == "struct":
                number = self.number()
                name = self.ident()
                self.take("ids")
                first = self.number()
                self.take("..")
                last = self.number()
                flags = self.flags()
                body = self.block()
                defs.append(
                    Definition(name, body, where, number=number, ids=(first, last), **flags)
                )
            else:
                raise GrammarError(f"{where}: expected 'def' or 'struct', found {kw!r}")
        return defs

    def flags(self):
        flags = {}
        while self.peek() in ("truncatable", "keep"):
            flags[self.take()] = True
        return flags

    def block(self):
        self.take("{")
        node = self.alternatives()
        self.take("}")
        return node

    def alternatives(self):
        where = self.where()
        branches = [self.sequence()]
        while self.peek() == "|":
            self.take()
            branches.append(self.sequence())
        if len(branches) == 1:
            return branches[0]
        return Node("alt", where, branches=branches)

    def sequence(self):
        where = self.where()
        items = []
        while self.peek() not in (None, "|", "}"):
            items.append(self.term())
        return Node("seq", where, items=items)

    def args(self):
        self.take("(")
        out = []
        while True:
            out.append(self.number())
            if self.peek() == ")":
                self.take()
                return out
            self.take(",")

    def term(self):
        where = self.where()
        t = self.peek()
        if t == "{":
            return self.block()
        if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", t or "") and self.peek(1) == ":":
            return self.named()
        if t == "@":
            self.take()
            return Node("call", where, name=self.ident())
        if re.fullmatch(r"[01]+", t or ""):
            self.take()
            return Node("bits", where, bits=t)
        if t in ("L", "H"):
            self.take()
            return Node("lh", where, which=t)
        if t in ("null", "fail", "commit", "end"):
            self.take()
            return Node(t, where)
        if t == "skip":
            self.take()
            (n,) = self.args()
            return Node("skip", where, n=n)
        if t == "mark":
            self.take()
            (k,) = self.args()
            return Node("mark", where, key=k)
        if t == "check":
            self.take()
            a = self.args()
            if len(a) == 2:
                return Node("check", where, key=a[0], lo=a[1], hi=a[1])
            if len(a) == 3:
                return Node("check", where, key=a[0], lo=a[1], hi=a[2])
            raise GrammarError(f"{where}: check(key, value) or check(key, low, high)")
        if t == "action":
            self.take()
            (slot,) = self.args()
            if not 27 <= slot <= 42:
                raise GrammarError(f"{where}: action slots are 27..42")
            return Node("action", where, slot=slot)
        if t == "span":
            self.take()
            a = self.args()
            if len(a) != 5:
                raise GrammarError(f"{where}: span(key, offset, width, unit, plus)")
            return Node("span", where, key=a[0], offset=a[1], width=a[2], unit=a[3], plus=a[4])
        if t == "not":
            self.take()
            (n,) = self.args()
            return Node("not", where, n=n, body=self.block())
        if t == "window":
            self.take()
            a = self.args()
            if len(a) == 1:
                size = Node("skip", where, n=a[0])
            elif len(a) == 5:
                size = Node("span", where, key=a[0], offset=a[1], width=a[2], unit=a[3], plus=a[4])
            else:
                raise GrammarError(f"{where}: window(n) or window(key, offset, width, unit, plus)")
            return Node("window", where, size=size, body=self.block())
        if t == "repeat":
            return self.repeat()
        raise GrammarError(f"{where}: unexpected {t!r}")

    def repeat(self):
        where = self.where()
        self.take("repeat")
        self.take("(")
        t = self.peek()
        if t == "cb":
            self.take()
            mode, a = "cb", (self.number(),)
        elif t == "key":
            self.take()
            mode, a = "key", (self.number(),)
        else:
            lo = self.number()
            if self.peek() == "..":
                self.take()
                if self.peek() == ")":
                    mode, a = "min", (lo,)
                else:
                    mode, a = "range", (lo, self.number())
            else:
                mode, a = "exact", (lo,)
        self.take(")")
        body = self.block()
        return Node("repeat", where, mode=mode, a=a, body=body)

    def named(self):
        where = self.where()
        name = self.ident()
        self.take(":")
        t = self.peek()
        if t == "=":
            self.take()
            bits = self.take()
            if not re.fullmatch(r"[01]{1,16}", bits):
                raise GrammarError(f"{where}: a fixed value is 1 to 16 bits")
            return Node("fixed", where, name=name, bits=bits)
        if t == "@":
            self.take()
            body = Node("call", where, name=self.ident())
        elif t == "{":
            body = self.block()
        else:
            n = self.number()
            if self.peek() != ">":
                return Node("field", where, name=name, n=n)
            body = Node("seq", where, items=[Node("skip", where, n=n)])
        key = None
        if self.peek() == ">":
            self.take()
            key = self.number()
        return Node("group", where, name=name, body=body, key=key)


# --------------------------------------------------------------------------
# Field numbering


class Numbering:
    """Gives every field of every structure its id.

    A level (a structure or a group) first numbers its own fields in the
    order written (a group counts as one field; inline calls and inline
    alternatives stay in place; a name met again reuses its id), then each of
    its groups' contents in turn, completely, before the next.
    """

    def __init__(self, defs):
        self.defs = defs
        # (def name, field name) -> {enclosing id: field id}
        self.pairs = {}
        self.paths = []  # (constant name, id)
        # Per id: path (list of names), enclosing id (structure number at the
        # top level), kind ("field" or "group") and fixed width (None when
        # the width is not fixed or differs between the places of a name).
        self.info = {}
        self.used_defs = set()

    def structure(self, s):
        self.next_id = s.ids[0]
        self.used_defs.add(s.name)
        self.level(s.body, s.name, s.number, [s.name], depth=0)
        last = self.next_id - 1
        if last != s.ids[1]:
            raise GrammarError(
                f"{s.where}: {s.name} numbers its fields {s.ids[0]}..{last}, "
                f"declared {s.ids[0]}..{s.ids[1]}"
            )

    def level(self, body, owner, enclosing, path, depth):
        if depth > 24:
            raise GrammarError(f"{body.where}: groups nest too deep (recursive group?)")
        names = {}
        nested = []
        self.walk(body, owner, enclosing, names, nested, [owner], path)
        for name, content, content_owner in nested:
            self.level(content, content_owner, names[name], path + [name], depth + 1)

    def assign(self, node, owner, enclosing, names, path):
        name = node.name
        if name not in names:
            names[name] = self.next_id
            self.next_id += 1
            self.paths.append(("_".join(path + [name]), names[name]))
            self.info[names[name]] = {
                "path": path + [name], "parent": enclosing, "kind": node_kind(node),
                "width": node_width(node),
            }
        else:
            known = self.info[names[name]]
            if known["kind"] != node_kind(node):
                known["kind"] = "group"
            if known["width"] != node_width(node):
                known["width"] = None
        run = self.pairs.setdefault((owner, name), {})
        old = run.get(enclosing)
        if old is not None and old != names[name]:
            raise GrammarError(f"{node.where}: field {name} of {owner} gets two ids under {enclosing}")
        run[enclosing] = names[name]
        return name

    def walk(self, node, owner, enclosing, names, nested, stack, path):
        k = node.kind
        if k == "seq":
            for it in node.items:
                self.walk(it, owner, enclosing, names, nested, stack, path)
        elif k == "alt":
            for b in node.branches:
                self.walk(b, owner, enclosing, names, nested, stack, path)
        elif k in ("repeat", "not", "window"):
            self.walk(node.body, owner, enclosing, names, nested, stack, path)
        elif k in ("field", "fixed"):
            self.assign(node, owner, enclosing, names, path)
        elif k == "group":
            first = node.name not in names
            name = self.assign(node, owner, enclosing, names, path)
            if first:
                if node.body.kind == "call":
                    target = self.lookup(node.body)
                    self.used_defs.add(target.name)
                    nested.append((name, target.body, target.name))
                else:
                    nested.append((name, node.body, owner))
        elif k == "call":
            target = self.lookup(node)
            self.used_defs.add(target.name)
            if target.name in stack:
                return  # recursion repeats the same fields at this level
            self.walk(target.body, target.name, enclosing, names, nested, stack + [target.name], path)

    def lookup(self, call):
        d = self.defs.get(call.name)
        if d is None:
            raise GrammarError(f"{call.where}: unknown definition {call.name}")
        if d.number is not None:
            raise GrammarError(f"{call.where}: {call.name} is a structure, not a definition")
        return d


def node_kind(node):
    return "group" if node.kind == "group" else "field"


def node_width(node):
    """The number of bits a reported field always spans, or None."""
    if node.kind == "field":
        return node.n
    if node.kind == "fixed":
        return len(node.bits)
    if node.kind == "group" and node.body.kind == "seq" and len(node.body.items) == 1 \
            and node.body.items[0].kind == "skip":
        return node.body.items[0].n  # Name:n>k
    return None


# --------------------------------------------------------------------------
# Code generation

JUMP_LIMIT = 4095


def varint(v, width=None):
    if v < 0 or v >= 1 << 32:
        raise GrammarError(f"operand {v} out of range")
    groups = []
    while True:
        groups.append(v & 0x7F)
        v >>= 7
        if v == 0:
            break
    if width is not None:
        if len(groups) > width:
            raise GrammarError("operand too large for its fixed width")
        groups += [0] * (width - len(groups))
    if len(groups) > 4:
        raise GrammarError("operand needs more than 28 bits")
    groups.reverse()
    return bytes([g | 0x80 for g in groups[:-1]] + [groups[-1]])


class Ins:
    """One instruction with its size fixed before layout."""

    def __init__(self, size, encode, note):
        self.size = size
        self.encode = encode  # f(offset, labels, entries) -> bytes
        self.note = note
        self.label = None


class Emitter:
    def __init__(self, field_runs):
        self.field_runs = field_runs
        self.code = []
        self.labels_n = 0

    def new_label(self):
        self.labels_n += 1
        return f"L{self.labels_n}"

    def place(self, label):
        ins = Ins(0, lambda o, L, E: b"", f"{label}:")
        ins.label = label
        self.code.append(ins)

    def op(self, opcode, *operands, note=None):
        data = bytes([opcode]) + b"".join(varint(v) for v in operands)
        self.code.append(Ins(len(data), lambda o, L, E, d=data: d, note or f"op {opcode} {operands}"))

    def branch(self, kind, label):
        base = 0x40 if kind == "jump" else 0x80

        def enc(o, L, E):
            k = L[label] - o
            if not 0 <= k <= JUMP_LIMIT:
                raise GrammarError(f"{kind} over {k} octets: split the definition")
            return bytes([base | (k >> 8), k & 0xFF])

        self.code.append(Ins(2, enc, f"{kind} {label}"))

    def call(self, name):
        self.code.append(
            Ins(4, lambda o, L, E: bytes([12]) + varint(E[name], 3), f"call {name}")
        )

    def loop(self, opcode, exit_label, extra):
        tail = b"".join(varint(v) for v in extra)

        def enc(o, L, E):
            return bytes([opcode]) + varint(2 * (L[exit_label] - o), 3) + tail

        self.code.append(Ins(4 + len(tail), enc, f"loop {opcode} {extra} exit {exit_label}"))

    def loop_end(self, body_label):
        self.code.append(
            Ins(4, lambda o, L, E: bytes([29]) + varint(o - L[body_label], 3), "end of iteration")
        )

    def skip(self, n):
        while n > 0:
            if n > 63 * 4:
                # Long skips loop over 63-bit skips.
                count, n = divmod(n, 63)
                self.repeat_exact(count, lambda: self.skip(63))
                continue
            m = min(n, 63)
            self.code.append(Ins(1, lambda o, L, E, m=m: bytes([0xC0 | m]), f"skip {m}"))
            n -= m

    def repeat_exact(self, count, body):
        self.repeat(20, [count], body)

    def repeat(self, opcode, extra, body):
        exit_label = self.new_label()
        body_label = self.new_label()
        self.loop(opcode, exit_label, extra)
        self.place(body_label)
        body()
        self.loop_end(body_label)
        self.place(exit_label)

    def bits(self, s):
        while s:
            chunk, s = s[:16], s[16:]
            if len(chunk) == 1:
                self.op(2 if chunk == "0" else 3, note=f"bit {chunk}")
            else:
                self.op(38, (int(chunk, 2) << 4) | (len(chunk) - 1), note=f"match {chunk}")

    def run_of(self, owner, name, where):
        r = self.field_runs.get((owner, name))
        if r is None:
            raise GrammarError(f"{where}: field {name} of {owner} is never reached by a structure")
        return r

    def node(self, n, owner):
        k = n.kind
        if k == "seq":
            for it in n.items:
                self.node(it, owner)
        elif k == "alt":
            join = self.new_label()
            fail = self.new_label()
            for i, b in enumerate(n.branches):
                nxt = self.new_label() if i + 1 < len(n.branches) else fail
                self.branch("alt", nxt)
                self.node(b, owner)
                self.branch("jump", join)
                if nxt != fail:
                    self.place(nxt)
            self.place(fail)
            self.op(1, note="fail")
            self.place(join)
            self.op(6, note="pop")
        elif k == "bits":
            self.bits(n.bits)
        elif k == "lh":
            self.op(4 if n.which == "H" else 5, note=n.which)
        elif k == "null":
            pass
        elif k == "fail":
            self.op(1, note="fail")
        elif k == "commit":
            self.op(37, note="commit")
        elif k == "end":
            self.op(44, note="at end")
        elif k == "skip":
            self.skip(n.n)
        elif k == "mark":
            self.op(36, n.key, note=f"mark {n.key}")
        elif k == "check":
            if n.lo == n.hi:
                self.op(39, n.key, n.lo, note=f"check {n.key} == {n.lo}")
            else:
                self.op(40, n.key, n.lo, n.hi, note=f"check {n.key} in {n.lo}..{n.hi}")
        elif k == "action":
            self.op(9, n.slot - 27, note=f"action {n.slot}")
        elif k == "call":
            self.call(n.name)
        elif k == "field":
            if not 0 <= n.n <= 0xFFFF:
                raise GrammarError(f"{n.where}: field width out of range")
            self.op(16, self.run_of(owner, n.name, n.where), n.n, note=f"field {n.name}:{n.n}")
        elif k == "fixed":
            v = (int(n.bits, 2) << 4) | (len(n.bits) - 1)
            self.op(43, self.run_of(owner, n.name, n.where), v, note=f"field {n.name}={n.bits}")
        elif k == "group":
            run = self.run_of(owner, n.name, n.where)
            self.op(17, run << 1, note=f"group {n.name}")
            if n.body.kind == "call":
                self.call(n.body.name)
            else:
                self.node(n.body, owner)
            if n.key is None:
                self.op(18, run << 1, note=f"end {n.name}")
            else:
                self.op(19, run << 1, n.key, note=f"end {n.name} keep {n.key}")
        elif k == "repeat":
            body = lambda: self.node(n.body, owner)  # noqa: E731
            if n.mode == "exact":
                self.repeat(20, [n.a[0]], body)
            elif n.mode == "min":
                if n.a[0] == 0:
                    self.repeat(23, [], body)
                elif n.a[0] == 1:
                    self.repeat(24, [], body)
                else:
                    self.repeat(25, [n.a[0], 0x3FFF], body)
            elif n.mode == "range":
                self.repeat(25, [n.a[0], n.a[1]], body)
            elif n.mode == "cb":
                self.repeat(26, [n.a[0]], body)
            elif n.mode == "key":
                self.repeat(22, [n.a[0]], body)
        elif k == "span":
            # (value of `width` bits at mark + offset, plus `plus`) units,
            # one loop per bit of the value, so no result is recorded.
            for i in range(n.width):
                weight = 1 << (n.width - 1 - i)
                self.repeat(21, [n.key, n.offset + i], lambda w=weight: self.skip(w * n.unit))
            self.skip(n.plus * n.unit)
        elif k == "not":
            # Accept the next n bits only when they do not match the body.
            cont = self.new_label()
            self.op(34, note="push position")
            self.skip(n.n)

            def enc(o, L, E):
                return bytes([7]) + varint(L[cont] - o, 3)

            self.code.append(Ins(4, enc, f"look-ahead, else {cont}"))
            self.node(n.body, owner)
            self.op(8, note="matched: reject")
            self.place(cont)
        elif k == "window":
            # Decode the body within a window of bits. The body and the rest
            # of the window are kept by a commit; the failure that follows
            # takes the run back to the window's choice point, which gives
            # the end bit back and continues after the window.
            after = self.new_label()
            self.op(34, note="push position")
            self.node(n.size, owner)

            def enc_w(o, L, E):
                return bytes([7]) + varint(L[after] - o, 3)

            self.code.append(Ins(4, enc_w, f"window, else {after}"))
            self.node(n.body, owner)
            self.repeat(23, [], lambda: self.skip(1))
            self.op(37, note="commit")
            self.op(1, note="leave the window")
            self.place(after)
        else:
            raise GrammarError(f"{n.where}: cannot compile {k}")

    def definition(self, d):
        self.place(("entry", d.name))
        end = self.new_label()
        if d.truncatable:
            self.branch("alt", end)
        self.node(d.body, d.name)
        if d.truncatable:
            self.op(6, note="pop")
        self.place(end)
        self.op(35 if d.keep else 45, note="return")


def check_commits(d):
    """A commit keeps what came before for the nearest choice point: that of
    a truncatable definition when it stands at the top level of one, or of
    the truncatable caller of a plain definition. Inside an alternative or a
    repetition it would reach that construct's own choice point and quietly
    do nothing; in a structure that is not truncatable it ends the run."""

    def walk(node, top):
        if node.kind == "commit" and not top:
            raise GrammarError(
                f"{node.where}: commit only at the top level of a definition or a "
                "truncatable structure"
            )
        for child in getattr(node, "items", []):
            walk(child, top and node.kind == "seq" and node is d.body)
        for child in getattr(node, "branches", []):
            walk(child, False)
        for attr in ("body",):
            sub = getattr(node, attr, None)
            if isinstance(sub, Node):
                walk(sub, False)

    walk(d.body, d.truncatable or d.number is None)


def compile_program(defs_list):
    defs = {}
    for d in defs_list:
        if d.name in defs:
            raise GrammarError(f"{d.where}: {d.name} defined twice")
        defs[d.name] = d
    structs = sorted((d for d in defs_list if d.number is not None), key=lambda d: d.number)
    seen = {}
    for s in structs:
        if s.number in seen:
            raise GrammarError(f"{s.where}: structure number {s.number} used by {seen[s.number]}")
        seen[s.number] = s.name

    for d in defs_list:
        check_commits(d)

    numbering = Numbering(defs)
    for s in structs:
        numbering.structure(s)
    ids = [i for _, i in numbering.paths]
    if len(set(ids)) != len(ids):
        dup = sorted({i for i in ids if ids.count(i) > 1})
        raise GrammarError(f"field ids given twice: {dup[:10]}")
    clash = set(ids) & set(seen)
    if clash:
        raise GrammarError(f"structure numbers equal to field ids: {sorted(clash)}")
    if max(ids, default=0) > 0x7FFF:
        raise GrammarError("field ids exceed 16 bits")

    # Field-reference table: a negative name index opens each run.
    names = sorted({name for (_, name) in numbering.pairs})
    name_index = {n: i for i, n in enumerate(names)}
    table = []
    field_runs = {}
    for (owner, name), pairs in sorted(numbering.pairs.items()):
        table.append(-(name_index[name] + 1))
        field_runs[(owner, name)] = len(table)
        for enc in sorted(pairs):
            table += [enc, pairs[enc]]

    em = Emitter(field_runs)
    order = [s for s in structs] + [
        d for d in defs_list if d.number is None and d.name in numbering.used_defs
    ]
    for d in order:
        em.definition(d)

    # Layout with fixed sizes, then encode.
    labels = {}
    entries = {}
    offset = 0
    for ins in em.code:
        if ins.label is not None:
            if isinstance(ins.label, tuple):
                entries[ins.label[1]] = offset
            else:
                labels[ins.label] = offset
        offset += ins.size
    code = bytearray()
    listing = []
    for ins in em.code:
        data = ins.encode(len(code), labels, entries)
        if len(data) != ins.size:
            raise GrammarError(f"internal: size of {ins.note} changed")
        if ins.label is not None:
            listing.append(f"{ins.note}" if not isinstance(ins.label, tuple) else f"\n{ins.label[1]}:")
        else:
            listing.append(f"  {len(code):6d}  {data.hex(' '):24s} {ins.note}")
        code += data
    if len(code) > 0x7FFFFFFF:
        raise GrammarError("program too large")
    return {
        "code": bytes(code),
        "table": table,
        "names": names,
        "entries": [(s.number, entries[s.name], s.name) for s in structs],
        "paths": numbering.paths,
        "ids": [(s.number, s.name, s.ids, numbering.info) for s in structs],
        "listing": "\n".join(listing) + "\n",
    }


# --------------------------------------------------------------------------
# Output


def write_cpp(prog, path, header_name):
    out = []
    out.append("// Generated by nas/csn1gen/csn1c.py from the grammar files. Do not edit.")
    out.append(f'#include "{header_name}"')
    out.append('#include "nas/csn1.h"')
    out.append("")
    out.append("namespace nas {")
    out.append("namespace {")
    out.append(f"const uint8_t kCode[{len(prog['code'])}] = {{")
    code = prog["code"]
    for i in range(0, len(code), 16):
        out.append("    " + ", ".join(str(b) for b in code[i : i + 16]) + ",")
    out.append("};")
    table = prog["table"]
    out.append(f"const int16_t kFieldRefs[{max(len(table), 1)}] = {{")
    for i in range(0, len(table), 12):
        out.append("    " + ", ".join(str(v) for v in table[i : i + 12]) + ",")
    out.append("};")
    out.append(f"const Csn1Entry kEntries[{max(len(prog['entries']), 1)}] = {{")
    for number, offset, name in prog["entries"]:
        out.append(f"    {{{number}, {offset}}},  // {name}")
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const Csn1ProgramTables Csn1Program = {")
    out.append(f"    kCode, {len(code)}, kFieldRefs, {len(table)}, kCsn1Actions, kCsn1Callbacks,")
    out.append(f"    kEntries, {len(prog['entries'])},")
    out.append("};")
    out.append("")
    out.append("}  // namespace nas")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_header(prog, path):
    out = []
    out.append("// Generated by nas/csn1gen/csn1c.py from the grammar files. Do not edit.")
    out.append("// Structure numbers and field ids of the compiled CSN.1 program.")
    out.append("#pragma once")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append("namespace nas::csn1 {")
    out.append("")
    for number, _, name in prog["entries"]:
        out.append(f"inline constexpr int32_t kStruct_{name} = {number};")
    out.append("")
    for field_path, fid in prog["paths"]:
        out.append(f"inline constexpr int32_t kField_{field_path} = {fid};")
    out.append("")
    out.append("}  // namespace nas::csn1")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def id_table(prog):
    """The structures and their field ids as text lines, one id a line under
    its structure: id, enclosing id, kind, fixed width ("-" when none) and the
    path from the structure, names joined by dots."""
    out = ["# Generated by nas/csn1gen/csn1c.py from the grammar files. Do not edit.",
           "# struct <number> <name> <first id> <last id>",
           "# <id> <enclosing id> field|group <width|-> <path>"]
    for number, name, (first, last), info in prog["ids"]:
        out.append(f"struct {number} {name} {first} {last}")
        for fid in range(first, last + 1):
            i = info[fid]
            w = "-" if i["width"] is None else str(i["width"])
            out.append(f"{fid} {i['parent']} {i['kind']} {w} {'.'.join(i['path'])}")
    return "\n".join(out) + "\n"


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--cpp")
    ap.add_argument("--header")
    ap.add_argument("--ids", help="write the table of structures and field ids")
    ap.add_argument("--header-include", default=None)
    ap.add_argument("--listing")
    ap.add_argument("grammars", nargs="+")
    args = ap.parse_args(argv)
    defs = []
    try:
        for g in args.grammars:
            with open(g, encoding="utf-8") as f:
                defs += Parser(tokenize(f.read(), g)).parse_file()
        prog = compile_program(defs)
    except GrammarError as e:
        print(f"csn1c: {e}", file=sys.stderr)
        return 1
    if args.cpp:
        write_cpp(prog, args.cpp, args.header_include or args.header)
    if args.header:
        write_header(prog, args.header)
    if args.ids:
        with open(args.ids, "w") as f:
            f.write(id_table(prog))
    if args.listing:
        with open(args.listing, "w") as f:
            f.write(prog["listing"])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
