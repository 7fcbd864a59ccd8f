#!/usr/bin/env python3
"""Turns the NAS catalogue tables into C++: decoded records, descriptor
builders (BuildType_), converters (ToValue_), header wrappers and body
decoders (DecodeL3_, Decode_), the message-set decoders, selectors and
converters, and BuildAllTypes in the registry's build order.

usage: gen_catalogue.py --out-dir DIR --order ORDER --sets SETS
                        --enums ENUM_FILES... --tables TABLES...

Fails (exit 1, one line per problem) when the tables contradict themselves:
unknown or missing enumerated types, builders out of order, references to
types built later, ERRID numbers that break the numbering rule, bounds that
overflow a record field, bindings to the element records that are missing or
do not fit the member.

The file has one table reader and one section per family of generated code:
element types, circuit-switched messages, message sets. A family kept in a
module of its own registers itself in FAMILIES (see the end of the file); it
may add block kinds to BLOCK_READERS, checks and emitters.
"""

import argparse
import glob
import os
import re
import sys

from static_text import static_text

errors = []


def fail(where, text):
    errors.append(f"{where}: {text}")


# =============================================================================
# The table reader: every family's blocks
# =============================================================================


class Binding:
    """Where a member of a bound type lives in the element record its
    decoder fills: a C++ path below the record, and its location word,
    presence flag, bit or element count and per-element location words."""

    def __init__(self, path, opts, where):
        self.path = path  # "-" for none
        self.loc = opts.pop("loc", None)
        self.present = opts.pop("present", None)
        self.within = opts.pop("within", None)
        self.count = opts.pop("count", None)
        self.eloc = opts.pop("eloc", None)
        for k in opts:
            fail(where, f"unknown binding option {k}=")


class Member:
    def __init__(self, name, kind, args, opt, where):
        self.name = name
        self.kind = kind  # int enum bits shared array inline message
        self.args = args
        self.opt = opt
        self.where = where
        self.field = None  # message layout (dict) or None
        self.sub = None  # the inline struct type of an "inline" member or array element
        self.bind = None  # Binding of a member of a bound type
        self.holds_message = False  # a shared member typed by a whole message

    # scalar members of width 0 keep no record field
    def width(self):
        if self.kind in ("int", "enum", "bits"):
            return int(self.args[0])
        return None

    def has_loc(self):
        return self.kind in ("int", "enum", "bits") and self.width() != 0


class Type:
    def __init__(self, kind, name, where):
        self.kind = kind  # struct union array message
        self.name = name
        self.where = where
        self.members = []
        self.header = None  # message: skip or ti
        self.errid = None
        self.array = None  # (max, elemkind, elemarg)
        self.inline = False  # a struct built inline by its owner's builder
        self.core = None  # the element record a bound type is (C++ type below nas::)
        self.choice = None  # bound union: the record field holding the choice
        self.items = None  # bound top-level array: path of the counted array
        self.eloc = None  # bound top-level array: element location words
        self.later = None  # message: later-IE list given as check data
        self.table = None  # the table file (its name without .cat) that holds it
        self.owner = None  # a Family that writes record, builder and converter itself
        self.title = None  # the descriptor's name where the builder's differs (builder=)
        self.sub = None  # an array type's inline element struct
        self.unconverted = False  # registered only: a builder, no record, no converter
        self.element_of = None  # the array type whose element this inline struct is
        self.bare = False  # message: a body without spare_padding (CP, RP)
        self.tpdu = False  # a TPDU: a struct with a body of its own (SMS transfer layer)


def parse_binding(text, where):
    tok = text.split()
    if not tok:
        fail(where, "binding without a field")
        return None
    opts = {}
    for t in tok[1:]:
        k, eq, v = t.partition("=")
        if not eq or not v:
            fail(where, f"bad binding option {t}")
            continue
        opts[k] = v
    return Binding(tok[0], opts, where)


def parse_member(tokens, where):
    name = tokens[0]
    kind = tokens[1] if len(tokens) > 1 else None
    rest = tokens[2:]
    opt = False
    if rest and rest[-1] == "opt":
        opt = True
        rest = rest[:-1]
    if kind in ("int", "enum") and len(rest) == 1 and rest[0].isdigit():
        return Member(name, kind, rest, opt, where)
    if kind == "bits" and len(rest) == 2 and rest[0].isdigit() and rest[1] in ("fixed", "dynamic"):
        return Member(name, kind, rest, opt, where)
    if kind == "shared" and len(rest) == 1:
        return Member(name, kind, rest, opt, where)
    if kind == "message" and len(rest) == 1:
        m = Member(name, "shared", rest, opt, where)
        m.holds_message = True
        return m
    if kind == "array" and len(rest) == 3 and rest[0].isdigit() and \
            rest[1] in ("int", "enum", "shared"):
        return Member(name, kind, rest, opt, where)
    if kind == "struct" and not rest:
        return Member(name, "inline", [], opt, where)
    if kind == "array" and len(rest) == 2 and rest[0].isdigit() and rest[1] == "struct":
        return Member(name, "array", [rest[0], "inline", None], opt, where)
    m = parse_bound_element_array(name, kind, rest, opt, where)
    if m is not None:
        return m
    m = parse_bit_string_array(name, kind, rest, opt, where)
    if m is not None:
        return m
    fail(where, f"bad member line: {' '.join(tokens)}")
    return None


# --- arrays of element records inside bound types ---------------------------
# A bound type whose record holds a counted array of records of its own (the
# packet filters of a traffic flow template) builds the element struct inline
# and binds it to that element record:
#   <member> array <max> struct binds <Record> = <counted array>
# The element's members name their fields in <Record> as a bound type's do.


def parse_bound_element_array(name, kind, rest, opt, where):
    if kind == "array" and len(rest) == 4 and rest[0].isdigit() and rest[1] == "struct" and \
            rest[2] == "binds":
        m = Member(name, "array", [rest[0], "inline", None], opt, where)
        m.element_record = rest[3]
        return m
    return None


# --- arrays of bit strings in descriptors registered only ---------------------
# A type registered only may hold an array whose elements are bit strings:
#   <member> array <max> bits <max bits> fixed|dynamic
# Nothing decodes or converts such a type, so no record keeps the elements.


def parse_bit_string_array(name, kind, rest, opt, where):
    if kind == "array" and len(rest) == 4 and rest[0].isdigit() and rest[1] == "bits" and \
            rest[2].isdigit() and rest[3] in ("fixed", "dynamic"):
        return Member(name, "array", [rest[0], "bits", (rest[2], rest[3])], opt, where)
    return None


def bit_string_arrays(t):
    every = t.members + [m for i in inline_types(t) for m in i.members]
    return [m for m in every if m.kind == "array" and m.args[1] == "bits"]


FIELD_KINDS = ("V", "V1", "V2", "LV", "TV", "TV1", "TLV", "T")
# Field options a family adds: name -> parse(value, where), the result kept
# in the field under that name.
FIELD_OPTIONS = {}


def parse_bits(val, f, where):
    """bits=<n>, bits=<lo>..<hi>, bits=every (any length an octet gives)."""
    if val == "every":
        f["lo"], f["hi"] = 0, 2040
    elif ".." in val:
        lo, hi = val.split("..")
        f["lo"], f["hi"] = int(lo), int(hi)
    elif val.isdigit():
        f["lo"] = f["hi"] = int(val)
    else:
        fail(where, f"bad bits={val}")


def parse_field(tokens, where):
    if not tokens or tokens[0] not in FIELD_KINDS:
        fail(where, f"bad field kind in: {' '.join(tokens)}")
        return None
    f = {"kind": tokens[0], "iei": None, "lo": None, "hi": None, "by": None, "errid": None,
         "rest": None, "later": None}
    for t in tokens[1:]:
        key, _, val = t.partition("=")
        if key == "iei":
            f["iei"] = int(val, 16)
        elif key == "bits":
            parse_bits(val, f, where)
        elif key == "by":
            f["by"] = val
        elif key == "rest":
            f["rest"] = val
        elif key == "later":
            f["later"] = val
        elif key in FIELD_OPTIONS:
            f[key] = FIELD_OPTIONS[key](val, where)
        elif key == "errid":
            parts = val.split("/")
            if len(parts) != 3 or not all(p == "-" or p.isdigit() for p in parts):
                fail(where, f"errid needs size/error/short: {t}")
            else:
                f["errid"] = [None if p == "-" else int(p) for p in parts]
        else:
            fail(where, f"unknown field option {t}")
    if f["lo"] is None:
        if f["kind"] != "T":
            fail(where, "field without bits=")
        f["lo"] = f["hi"] = 0
    if f["by"] is None and f["kind"] != "T":
        fail(where, "field without by=")
    if f["kind"] in ("TV", "TV1", "TLV", "T") and f["iei"] is None:
        fail(where, "field without iei=")
    if f["errid"] is None:
        fail(where, "field without errid= (size/error/short, a dash where none)")
    if f["rest"] not in (None, "skip", "untested"):
        fail(where, f"unknown rest={f['rest']}")
    if f["later"] not in (None, "own"):
        fail(where, f"unknown later={f['later']}")
    return f


def parse_later(tokens, where):
    out = []
    for t in tokens:
        m = re.fullmatch(r"([0-9A-Fa-f]{2}):([0-9A-Fa-f]{2}):([012])", t)
        if not m:
            fail(where, f"bad later-IE entry {t} (value:mask:flag in hex)")
            continue
        out.append((int(m.group(1), 16), int(m.group(2), 16), int(m.group(3))))
    return out


# Member lines of a message block that a family reads itself: each a
# function (message, tokens, where) that adds the member and returns True, or
# returns False when the line is not its form.
MESSAGE_LINE_FORMS = []


# Other ways of binding a struct or union block, each a function (tokens of
# the opening line, where) returning the opened Type, or None when the line
# is not its form. Families kept in other modules add theirs here.
STRUCT_HEADER_FORMS = []


def open_struct(tok, where):
    # struct <Name> [binds <Record>]
    for form in STRUCT_HEADER_FORMS:
        t = form(tok, where)
        if t is not None:
            return t
    if len(tok) == 2 or (len(tok) == 4 and tok[2] == "binds"):
        t = Type(tok[0], tok[1], where)
        if len(tok) == 4:
            t.core = tok[3]
        return t
    if tok[0] == "union" and len(tok) == 5 and tok[2] == "binds" and tok[4].startswith("choice="):
        t = Type("union", tok[1], where)
        t.core = tok[3]
        t.choice = tok[4][len("choice="):]
        return t
    fail(where, f"bad {tok[0]} line: {' '.join(tok)}")
    return None


def open_message(tok, where):
    # message <Name> skip|skip8|ti errid <base> [bare], or message <Name> none
    # (no layout)
    if len(tok) == 3 and tok[2] == "none":
        t = Type("message", tok[1], where)
        t.header = "none"
        return t
    bare = tok[5:] == ["bare"]
    if len(tok) in (5, 6) and (len(tok) == 5 or bare) and tok[2] in HEADER_BITS and \
            tok[3] == "errid" and tok[4].isdigit():
        t = Type("message", tok[1], where)
        t.header = tok[2]
        t.errid = int(tok[4])
        t.bare = bare
        return t
    fail(where, f"bad message line: {' '.join(tok)}")
    return None


def read_array(tok, where):
    # array <Name> <max> int|enum <bits> | shared <Type>  [binds <Record> = <path> [eloc=..]]
    head, eq, bind = " ".join(tok).partition(" = ")
    tok = head.split()
    core = None
    if len(tok) in (6, 7) and tok[-2] == "binds":
        core = tok[-1]
        tok = tok[:-2]
    element_struct = len(tok) == 4 and tok[2].isdigit() and tok[3] == "struct"
    if element_struct:
        tok = tok + [None]
    if len(tok) == 5 and tok[2].isdigit() and tok[3] in ("int", "enum", "shared", "struct"):
        t = Type("array", tok[1], where)
        t.array = (int(tok[2]), "inline" if element_struct else tok[3], tok[4])
        if core is not None:
            t.core = core
            b = parse_binding(bind, where) if eq else None
            if b is None:
                fail(where, "a bound array names its counted items: = <path> (. for the record)")
            else:
                t.items = b.path
                t.eloc = b.eloc
        elif eq:
            fail(where, "a binding needs a bound array (binds <Record>)")
        if element_struct:
            open_array_element(t, where)
        return t
    fail(where, f"bad array line: {' '.join(tok)}")
    return None


# The circuit-switched message catalogue (one "csmessage" line a message):
# name -> dict of pd, type, direction, uplink and downlink tag, header, base.
CS_MESSAGES = {}


def read_csmessage(tok, where):
    # csmessage <Name> <pd> <type> up|down|both <uptag>|- <downtag>|- skip|ti <base>
    ok = len(tok) == 9 and tok[2].isdigit() and re.fullmatch(r"0x[0-9A-Fa-f]{2}", tok[3]) \
        and tok[4] in ("up", "down", "both") and tok[7] in ("skip", "ti") and tok[8].isdigit() \
        and all(x == "-" or x.isdigit() for x in tok[5:7])
    if not ok:
        fail(where, f"bad csmessage line: {' '.join(tok)}")
        return None
    if tok[1] in CS_MESSAGES:
        fail(where, f"{tok[1]} listed twice")
    CS_MESSAGES[tok[1]] = {
        "pd": int(tok[2]), "type": int(tok[3], 16), "dir": tok[4],
        "up": None if tok[5] == "-" else int(tok[5]),
        "down": None if tok[6] == "-" else int(tok[6]),
        "header": tok[7], "base": int(tok[8]), "where": where}
    return None


# Block kinds by their first word: a reader that opens a block (its lines up
# to "end" follow) or reads a one-line type. Families kept in other modules
# add theirs here.
BLOCK_READERS = {
    "struct": ("block", open_struct),
    "union": ("block", open_struct),
    "message": ("block", open_message),
    "array": ("line", read_array),
    "csmessage": ("line", read_csmessage),
}


def read_tables(paths):
    types = []
    for path in paths:
        stack = []  # open blocks: the top-level type, then inline structs
        with open(path, encoding="utf-8") as fh:
            for no, raw in enumerate(fh, 1):
                where = f"{os.path.basename(path)}:{no}"
                line = raw.split("#", 1)[0].strip()
                if not line:
                    continue
                tok = line.split()
                if not stack:
                    reader = BLOCK_READERS.get(tok[0])
                    if reader is None:
                        fail(where, f"expected a type or message: {line}")
                        continue
                    tok, builder = take_builder(tok, where)
                    t = reader[1](tok, where)
                    if t is not None and builder is not None:
                        name_builder(t, builder, where)
                    if t is None:
                        if reader[0] == "block":
                            stack.append(Type("struct", "(bad)", where))  # swallow to "end"
                        continue
                    t.table = table_stem(path)
                    if reader[0] == "block" or t.sub is not None:
                        stack.append(t)
                    else:
                        types.append(t)
                    continue
                cur = stack[-1]
                if tok == ["end"]:
                    stack.pop()
                    if not stack and cur.name != "(bad)":
                        types.append(cur)
                    continue
                if cur.kind == "message" and tok == ["spare_padding"]:
                    m = Member("spare_padding", "bits", ["4800", "dynamic"], False, where)
                    m.field = {"kind": "spare"}
                    cur.members.append(m)
                    continue
                if cur.kind == "message" and len(stack) == 1 and \
                        any(form(cur, tok, where) for form in MESSAGE_LINE_FORMS):
                    continue
                if cur.kind == "message" and tok[0] == "later":
                    cur.later = parse_later(tok[1:], where)
                    continue
                if cur.sub is not None:
                    # the member lines of an array type describe its element
                    cur = cur.sub
                left, bar, right = line.partition("|")
                left, eq, bind = left.partition(" = ")
                m = parse_member(left.split(), where)
                if m is None:
                    continue
                if eq:
                    m.bind = parse_binding(bind, where)
                if cur.tpdu and len(stack) == 1:
                    if not bar:
                        fail(where, "TPDU member without its field form")
                        continue
                    m.tpdu = parse_tpdu_field(right.split(), where)
                elif cur.kind == "message" and len(stack) == 1 and cur.header != "none":
                    if not bar:
                        fail(where, "message member without its field kind")
                        continue
                    m.field = parse_field(right.split(), where)
                    if m.field is None:
                        continue
                elif bar:
                    fail(where, "field kind outside a message")
                cur.members.append(m)
                if m.kind == "inline" or (m.kind == "array" and m.args[1] == "inline"):
                    alternative = cur.kind == "union" and m.kind == "inline"
                    if cur.kind == "union" and not alternative:
                        fail(where, "union alternatives are registered types, inline "
                                    "structs or arrays of integers")
                    # a bound struct's own arrays may hold inline structs: the
                    # elements are the record's items, or those of the record
                    # the array names with `struct binds <Record>`
                    element = m.kind == "array" and len(stack) == 1 and cur.kind == "struct"
                    element_record = getattr(m, "element_record", None)
                    same = reads_own_record(cur, m)
                    if top_of(stack).core is not None and not alternative and not element \
                            and element_record is None and not same:
                        fail(where, "a bound type has no inline structs")
                    sub_name = f"{cur.name}_{m.name}" + ("_data" if m.kind == "array" else "")
                    sub = Type("struct", sub_name, where)
                    sub.inline = True
                    if alternative or same:
                        # the alternatives of a bound choice read the choice's record
                        sub.core = cur.core
                    elif element_record is not None:
                        sub.core = element_record
                    elif element and cur.core is not None:
                        sub.core = cur.core
                        sub.element_of = cur
                    m.sub = sub
                    stack.append(sub)
        if stack:
            fail(stack[0].where, f"{stack[0].name} has no end")
    return types


# --- inline structs over their owner's record ---------------------------------
# A bound struct may group some of its record's fields in an inline struct of
# its own, optional behind one of the record's flags (the address of an RP
# message: the struct is absent for an empty address):
#   <member> struct [opt] = . [present=<field>]
# Its members name their fields in the owner's record.


def reads_own_record(cur, m):
    return cur.core is not None and m.kind == "inline" and m.bind is not None and \
        m.bind.path == "."


def table_stem(path):
    return os.path.splitext(os.path.basename(path))[0]


def top_of(stack):
    return stack[0]


def inline_types(t):
    """The inline struct types of t, innermost first."""
    out = []
    if t.sub is not None:
        out += inline_types(t.sub)
        out.append(t.sub)
    for m in t.members:
        if m.sub is not None:
            out += inline_types(m.sub)
            out.append(m.sub)
    return out


def read_enum_widths(paths):
    widths = {}
    for path in paths:
        with open(path, encoding="utf-8") as fh:
            for raw in fh:
                m = re.match(r"\s*type\s+(\S+)\s+(\d+)", raw)
                if m:
                    widths[m.group(1)] = int(m.group(2))
    return widths


def read_order(path):
    order = []
    with open(path, encoding="utf-8") as fh:
        for raw in fh:
            line = raw.split("#", 1)[0].strip()
            if line:
                order.append(line)
    return order


FAMILY_HEADER = {"l3-nsd": "L3SetHeader", "l3": "L3SetHeader", "plen": "L3SetHeader",
                 "xtid": "L3SetHeader", "shortpd": "ShortPdSetHeader", "rp": "RpSetHeader",
                 "tpdu": "TpduSetHeader", "none": None}


def read_sets(path):
    sets = []
    with open(path, encoding="utf-8") as fh:
        for raw in fh:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            tok = line.split()
            if tok[0] == "set":
                sets.append({"name": tok[1], "family": tok[2], "messages": []})
            else:
                sets[-1]["messages"].append((int(tok[0]), tok[2]))
                if tok[1] != "-":
                    sets[-1].setdefault("keys", {})[tok[2]] = int(tok[1], 16)
    return sets


class Catalogue:
    def __init__(self, types, order, sets, enum_widths):
        self.types = types
        self.order = order
        self.sets = sets
        self.enum_widths = enum_widths
        self.by_name = {t.name: t for t in types}
        rank = {nm: i for i, nm in enumerate(order)}
        self.rank = rank
        self.ordered = sorted(types, key=lambda t: rank.get(t.name, 1 << 30))


# =============================================================================
# Checks common to every family
# =============================================================================


def check_types(cat):
    by_name = {}
    for t in cat.types:
        if t.name in by_name:
            fail(t.where, f"{t.name} defined twice")
        by_name[t.name] = t
    rank = cat.rank
    for t in cat.types:
        if t.name not in rank:
            fail(t.where, f"{t.name} has no place in the build order")
    # references point to types built earlier
    for t in cat.types:
        every = t.members + [m for i in inline_types(t) for m in i.members]
        refs = [m.args[0] for m in every if m.kind == "shared"]
        refs += [m.args[2] for m in every if m.kind == "array" and m.args[1] == "shared"]
        if t.kind == "array" and t.array[1] == "shared":
            refs.append(t.array[2])
        for r in refs:
            if r not in by_name:
                fail(t.where, f"{t.name} refers to {r}, which the catalogue does not hold")
            elif r in rank and t.name in rank and rank[r] >= rank[t.name]:
                fail(t.where, f"{t.name} refers to {r}, which is built after it")
    for t in cat.types + [i for t in cat.types for i in inline_types(t)]:
        for m in t.members:
            if m.kind == "enum":
                check_enum(cat, f"{t.name}_{m.name}", int(m.args[0]), m.where)
            if m.kind == "array" and m.args[1] == "enum":
                check_enum(cat, f"{t.name}_{m.name}_data", int(m.args[2]), m.where)
            if t.kind == "union" and not choice_alternative_form(m) and \
                    not bound_scalar_alternative(t, m):
                fail(m.where, "union alternatives are registered types, inline structs or "
                              "arrays of integers")
            target = by_name.get(m.args[0]) if m.kind == "shared" else None
            if target is not None and (target.kind == "message") != m.holds_message:
                fail(m.where, "a member typed by a whole message is declared "
                              "\"<member> message <MESSAGE>\"" if target.kind == "message"
                     else f"{m.args[0]} is not a message")
            if m.holds_message and target is not None and target.header == "none":
                fail(m.where, f"{m.args[0]} has no body decoder to fill the member")
        if t.kind == "array" and t.array[1] == "enum":
            check_enum(cat, f"{t.name}_data", int(t.array[2]), t.where)
        check_binding(t)


def check_enum(cat, en, width, where):
    if en not in cat.enum_widths:
        fail(where, f"no enumerated type {en}")
    elif cat.enum_widths[en] != width:
        fail(where, f"{en} is {cat.enum_widths[en]} bits wide in the enumerations")


def check_binding(t):
    """A bound type binds every member that holds something; an unbound one
    binds none."""
    if t.kind == "message" or (t.inline and t.core is None):
        for m in t.members:
            if m.bind is not None:
                fail(m.where, "only members of a bound type (binds <Record>) name a field")
        return
    if t.core is None:
        for m in t.members:
            if m.bind is not None:
                fail(m.where, "only members of a bound type (binds <Record>) name a field")
        return
    for m in t.members:
        b = m.bind
        empty = m.kind in ("int", "enum") and m.width() == 0
        if b is None:
            if not empty and not (t.kind == "union" and m.kind == "inline"):
                fail(m.where, f"{t.name}.{m.name} needs its field: = <path> ...")
            continue
        if empty and (b.path != "-" or b.loc or b.count or b.eloc):
            fail(m.where, "a member of width 0 keeps no field")
        if b.present is not None and not m.opt:
            fail(m.where, "present= belongs to optional members")
        if b.within is not None and (m.opt or t.kind == "union" or
                                     m.kind not in ("int", "enum", "bits")):
            fail(m.where, "within= belongs to mandatory integer, enumerated and bit-string "
                          "members of a struct")
        if m.opt and b.present is None:
            fail(m.where, "an optional member names its presence flag: present=<field>")
        if b.count is not None and not (m.kind == "bits" and m.args[1] == "dynamic") and \
                m.kind != "array":
            fail(m.where, "count= belongs to dynamic bit strings and arrays")
        if m.kind == "bits" and b.path == "-" and m.args[1] != "dynamic":
            fail(m.where, "only a dynamic bit string may stay empty (= -)")
        if m.kind == "bits" and b.path == "-" and (b.loc or b.count):
            fail(m.where, "a bit string no decoder fills keeps no field")
        if m.kind == "bits" and m.args[1] == "dynamic" and b.count is None and b.path != "-":
            fail(m.where, "a dynamic bit string names its bit count: count=<field>")
        if b.eloc is not None and m.kind != "array":
            fail(m.where, "eloc= belongs to arrays")
        if b.loc is not None and not m.has_loc():
            fail(m.where, "loc= belongs to integer, enumerated and bit-string members")
        if m.has_loc() and b.loc is None and b.path != "-" and \
                not re.fullmatch(r"\w+|value\[\w+\]", b.path):
            fail(m.where, "name the location word: loc=<index>|none")
        if m.kind == "bits" and re.fullmatch(r"value\[\w+\]", b.path) and \
                (m.args[1] != "fixed" or int(m.args[0]) > 8):
            fail(m.where, "bits kept in an integer field are a fixed string of at most 8 bits")
        if t.kind == "union" and bound_scalar_alternative(t, m):
            if b.present or b.eloc:
                fail(m.where, "a scalar alternative names its field, location and count")
        elif t.kind == "union" and m.kind != "array" and (b.loc or b.present or b.count or b.eloc):
            fail(m.where, "a union alternative names only its record")


# =============================================================================
# Family: element types (records, descriptor builders, converters)
# =============================================================================


def ctype_of_width(w):
    return "uint8_t" if w <= 8 else ("uint16_t" if w <= 16 else "uint32_t")


def desc_class(t):
    return {"struct": "NasStructDesc", "message": "NasStructDesc", "union": "NasUnionDesc",
            "array": "NasArrayDesc"}[t.kind]


def value_class(t):
    return {"struct": "NasStructValue", "message": "NasStructValue", "union": "NasUnionValue",
            "array": "NasArrayValue"}[t.kind]


def all_members(t):
    if t.kind != "message" or t.header not in TI_HEADERS:
        return t.members
    ti = [Member("TI_Value", "int", ["3"], False, t.where),
          Member("TI_Flag", "int", ["1"], False, t.where)]
    return ti + t.members


def qualify(core, expr):
    """Record-scope constants (kName) of a bound record spelled in full."""
    return re.sub(r"\bk([A-Z]\w*)", lambda mm: f"{core}::k{mm.group(1)}", expr)


class Access:
    """C++ expressions, relative to a record pointer r, for one member."""

    def __init__(self, value=None, loc="0", present=None, count=None, items=None, eloc=None):
        self.value = value
        self.loc = loc
        self.present = present
        self.within = None  # the presence flag of the octet a mandatory member lies in
        self.count = count
        self.items = items
        self.eloc = eloc
        self.octet = False


def accesses(t):
    """Where every member of t lives in its record, by member: the generated
    layout of an unbound type, the named fields of a bound one."""
    out = {}
    if t.core is None:
        loc = 0
        for m in all_members(t):
            # the alternatives of a choice share the storage of its union
            held = f"u.{m.name}" if t.kind == "union" else m.name
            a = Access(value=f"r->{held}")
            if m.has_loc() and t.kind != "union":
                a.loc = f"r->loc[{loc}]"
                loc += 1
            if m.opt:
                a.present = f"r->{m.name}_present"
            if m.kind == "bits" and m.args[1] == "dynamic":
                a.count = f"r->{m.name}_bits"
            if m.kind == "array":
                a.items = f"r->{held}.data"
                a.count = f"r->{held}.count"
                if m.args[1] in ("int", "enum"):
                    a.eloc = f"r->{held}.loc[i]"
            out[m.name] = a
        return out
    core = t.core
    for m in t.members:
        b = m.bind
        if b is None or b.path == "-":
            # a member of width 0 may still carry a presence flag of its own
            out[m.name] = Access(present=None if b is None or b.present is None else
                                 f"r->{qualify(core, b.present)}")
            if b is not None and b.within is not None:
                out[m.name].within = f"r->{qualify(core, b.within)}"
            continue
        path = qualify(core, b.path)
        a = Access(value="(*r)" if b.path == "." else f"r->{path}")
        if m.has_loc():
            if b.loc == "none":
                a.loc = "0"
            elif b.loc is None:
                if re.fullmatch(r"\w+", b.path):
                    a.loc = f"r->loc[{core}::k{b.path[0].upper()}{b.path[1:]}]"
                else:  # value[kX]: the location word of the same index
                    a.loc = "r->" + qualify(core, "loc" + b.path[len("value"):])
            elif re.fullmatch(r"\w+", b.loc):
                a.loc = f"r->loc[{qualify(core, b.loc)}]"
            else:
                a.loc = f"r->{qualify(core, b.loc)}"
        if b.present is not None:
            a.present = f"r->{qualify(core, b.present)}"
        if b.within is not None:
            a.within = f"r->{qualify(core, b.within)}"
        if b.count is not None:
            a.count = f"r->{qualify(core, b.count)}"
        if m.kind == "array" and b.count is not None:
            # a plain field array with its count in a field of its own
            a.items = f"r->{path}"
            a.count = f"r->{qualify(core, b.count)}"
        elif m.kind == "array":
            a.items = f"r->{path}.item"
            a.count = f"r->{path}.count"
            if b.eloc not in (None, "none"):
                a.eloc = f"r->{qualify(core, b.eloc)}"
        if t.kind == "union":
            a.value = f"r->{path}"
        if m.kind == "bits" and re.fullmatch(r"value\[\w+\]", b.path):
            # an octet group's integer field holding bits: they sit at the
            # top of its low octet
            a.octet = True
        out[m.name] = a
    return out


def top_array_access(t):
    if t.core is None:
        eloc = "r->loc[i]" if t.array[1] in ("int", "enum") else None
        return "r->data", "r->count", eloc
    base = "r->" if t.items == "." else f"r->{qualify(t.core, t.items)}."
    eloc = None if t.eloc in (None, "none") else f"r->{qualify(t.core, t.eloc)}"
    return base + "item", base + "count", eloc


def emit_record(t, out):
    if t.core is not None:
        out.append(f"using {t.name} = ::nas::{t.core};")
        return
    out.append(f"struct {t.name} {{")
    if t.kind == "array":
        mx, ek, ea = t.array
        if ek in ("int", "enum"):
            out.append(f"  {ctype_of_width(int(ea))} data[{mx}];")
            out.append("  int32_t count;")
            out.append(f"  LocationWord loc[{mx}];")
        else:
            out.append(f"  ::nas::rec::{ea} data[{mx}];")
            out.append("  int32_t count;")
        out.append("};")
        return
    if t.kind == "union":
        out.append("  int32_t choice;  // alternative index + 1")
        out.append("  union {")
        for m in t.members:
            emit_alternative_field(m, out)
        out.append("  } u;")
        out.append("};")
        return
    members = all_members(t)
    nloc = sum(1 for m in members if m.has_loc())
    if nloc:
        out.append(f"  LocationWord loc[{nloc}];")
    for m in members:
        if m.kind in ("int", "enum"):
            if m.width() != 0:
                out.append(f"  {ctype_of_width(m.width())} {m.name};")
        elif m.kind == "bits":
            out.append(f"  uint8_t {m.name}[{(int(m.args[0]) + 7) // 8}];")
            if m.args[1] == "dynamic":
                out.append(f"  int32_t {m.name}_bits;")
        elif m.kind == "shared":
            out.append(f"  ::nas::rec::{m.args[0]} {m.name};")
        elif m.kind == "inline":
            out.append(f"  ::nas::rec::{m.sub.name} {m.name};")
        elif m.kind == "array":
            mx, ek, ea = m.args
            if ek == "inline":
                ea = m.sub.name
            out.append("  struct {")
            if ek in ("int", "enum"):
                out.append(f"    {ctype_of_width(int(ea))} data[{mx}];")
                out.append("    int32_t count;")
                out.append(f"    LocationWord loc[{mx}];")
            else:
                out.append(f"    ::nas::rec::{ea} data[{mx}];")
                out.append("    int32_t count;")
            out.append(f"  }} {m.name};")
        if m.opt:
            out.append(f"  uint8_t {m.name}_present;")
    out.append("};")


def member_ref(t, m):
    tn = f"{t.name}_{m.name}"
    if m.kind == "int":
        return f"NasTypeRef(new NasIntDesc({static_text(tn)}, {m.args[0]}), true)"
    if m.kind == "enum":
        return f"NasTypeRef(MakeEnum_{tn}({m.args[0]}), true)"
    if m.kind == "bits":
        return (f"NasTypeRef(new NasBinaryDesc({static_text(tn)}, {m.args[0]}, "
                f"{'true' if m.args[1] == 'fixed' else 'false'}), true)")
    if m.kind == "shared":
        return f"NasTypeRef(TypeDesc_{m.args[0]}, false)"
    if m.kind == "inline":
        return f"NasTypeRef(BuildInline_{m.sub.name}().release(), true)"
    if m.kind == "array":
        mx, ek, ea = m.args
        return f"NasTypeRef(new NasArrayDesc({static_text(tn)}, {element_ref(tn, ek, ea, m)}, {mx}, false), true)"
    raise AssertionError(m.kind)


def element_ref(tn, ek, ea, m=None):
    if ek == "int":
        return f"NasTypeRef(new NasIntDesc({static_text(tn + '_data')}, {ea}), true)"
    if ek == "enum":
        return f"NasTypeRef(MakeEnum_{tn}_data({ea}), true)"
    if ek == "inline":
        return f"NasTypeRef(BuildInline_{m.sub.name}().release(), true)"
    if ek == "bits":
        return (f"NasTypeRef(new NasBinaryDesc({static_text(tn + '_data')}, {ea[0]}, "
                f"{'true' if ea[1] == 'fixed' else 'false'}), true)")
    return f"NasTypeRef(TypeDesc_{ea}, false)"


def emit_inline_builder(t, out):
    out.append(f"std::unique_ptr<NasStructDesc> BuildInline_{t.name}() {{")
    out.append(f"  auto type = std::make_unique<NasStructDesc>({static_text(t.name)});")
    out.append(f"  type->members.Reserve({len(t.members)});")
    for m in t.members:
        out.append(f"  type->AddMember({static_text(m.name)}, {member_ref(t, m)}, "
                   f"{'true' if m.opt else 'false'});")
    out.append("  return type;")
    out.append("}")
    out.append("")


def emit_builder(t, out):
    if inline_types(t):
        out.append("namespace {")
        out.append("")
        for i in inline_types(t):
            emit_inline_builder(i, out)
        out.append("}  // namespace")
        out.append("")
    cls = desc_class(t)
    out.append(f"void BuildType_{t.name}() {{")
    if t.kind == "array":
        mx, ek, ea = t.array
        el = element_ref(title_of(t), ek, ea, t)
        out.append(f"  auto type = std::make_unique<NasArrayDesc>({static_text(title_of(t))}, {el}, {mx}, "
                   "false);")
    else:
        out.append(f"  auto type = std::make_unique<{cls}>({static_text(title_of(t))});")
        out.append(f"  type->members.Reserve({len(all_members(t))});")
        for m in all_members(t):
            if t.kind == "union":
                out.append(f"  type->AddAlternative({static_text(m.name)}, {member_ref(t, m)});")
            else:
                out.append(f"  type->AddMember({static_text(m.name)}, {member_ref(t, m)}, "
                           f"{'true' if m.opt else 'false'});")
    out.append(f"  TypeDesc_{t.name} = type.get();")
    out.append("  RegisterType(type.release());")
    out.append("}")
    out.append("")


def emit_capacity_check(items, mx, ind, out):
    out.append(f"{ind}static_assert(sizeof({items}) / sizeof({items}[0]) == {mx},")
    out.append(f"{ind}              \"the record holds as many elements as the type\");")


def emit_array_elements(items, count, eloc, mx, ek, ea, etype, sub, ind, out, target):
    """Appends count elements (held to 0..mx) of items to the array value target."""
    emit_capacity_check(items, mx, ind, out)
    out.append(f"{ind}const int32_t n = {count} < 0 ? 0 : ({count} > {mx} ? {mx} : {count});")
    if ek in ("int", "enum") and eloc is None:
        vc, dc = ("NasIntValue", "NasIntDesc") if ek == "int" else ("NasEnumValue", "NasEnumDesc")
        out.append(f"{ind}AppendIntElements<{vc}>(&*{target}, static_cast<const {dc}*>({etype}), "
                   f"{items}, n);")
        return
    out.append(f"{ind}{target}->Reserve(static_cast<uint32_t>(n));")
    out.append(f"{ind}for (int32_t i = 0; i < n; ++i) {{")
    if ek in ("int", "enum"):
        vc, dc = ("NasIntValue", "NasIntDesc") if ek == "int" else ("NasEnumValue", "NasEnumDesc")
        out.append(f"{ind}  auto e = std::make_unique<{vc}>(static_cast<const {dc}*>({etype}), "
                   f"static_cast<int32_t>({items}[i]));")
        if eloc is not None:
            out.append(f"{ind}  e->location = {eloc};")
    elif ek == "inline":
        out.append(f"{ind}  std::unique_ptr<NasValue> e(ConvertInline_{sub}("
                   f"static_cast<const NasStructDesc*>({etype}), &{items}[i]));")
    else:
        out.append(f"{ind}  std::unique_ptr<NasValue> e(ToValue_{ea}(&{items}[i]));")
    out.append(f"{ind}  {target}->Append(e.get());")
    out.append(f"{ind}  e.release();")
    out.append(f"{ind}}}")


def emit_converter(t, out):
    cls = value_class(t)
    out.append(f"{cls}* ToValue_{t.name}(const rec::{t.name}* r) {{")
    out.append(f"  if (TypeDesc_{t.name} == nullptr) EnsureTypesBuilt(BuildAllTypes);")
    out.append(f"  const {desc_class(t)}* d = TypeDesc_{t.name};")
    # a struct's body sets every mandatory member, so none gets a default
    # first; a union gets its default (alternative 0) only when its tag names
    # none of its alternatives
    empty = {"NasStructValue": ", NasStructValue::NoDefaults{}",
             "NasUnionValue": ", NasUnionValue::NoDefaults{}"}.get(cls, "")
    if cls == "NasStructValue":
        out.append("  std::unique_ptr<NasStructValue> v(NewStructValueOf(d));")
    else:
        out.append(f"  auto v = std::make_unique<{cls}>(d{empty});")
    if t.kind == "array":
        mx, ek, ea = t.array
        items, count, eloc = top_array_access(t)
        emit_array_elements(items, count, eloc, mx, ek, ea, "d->ElementType()",
                            t.sub.name if t.sub else None, "  ", out, "v")
        out.append("  return v.release();")
        out.append("}")
        out.append("")
        return
    if t.kind == "union":
        acc = accesses(t)
        choice = "r->choice" if t.core is None else f"r->{t.choice}"
        out.append(f"  switch ({choice}) {{")
        for i, m in enumerate(t.members):
            out.append(f"    case {i + 1}:")
            if m.kind == "shared":
                out.append(f"      v->SetChoice({i}, ToValue_{m.args[0]}(&{acc[m.name].value}));")
            elif bound_scalar_alternative(t, m):
                emit_scalar_alternative(i, m, acc[m.name], out)
            else:
                emit_choice_alternative(t, i, m, acc[m.name], out)
            out.append("      break;")
        out.append("    default:")
        out.append("      v = std::make_unique<NasUnionValue>(d);")
        out.append("      break;")
        out.append("  }")
        out.append("  return v.release();")
        out.append("}")
        out.append("")
        return
    emit_struct_body(t, out)


# --- choice types with inline alternatives ----------------------------------
# A choice's alternatives may be inline structs or arrays of integers besides
# registered types. Those of a bound choice read the choice's own record (the
# tag names the alternative); those of an unbound one have records of their
# own in its union.


def choice_alternative_form(m):
    return m.kind in ("shared", "inline") or (m.kind == "array" and m.args[1] in ("int", "enum"))


# A bound choice may also hold plain values in its record's storage: an
# integer (one of width 0 holds nothing and converts to 0) or a dynamic bit
# string with its count, each with the location word its binding names (the
# raw and octet elements of a user-data header).


def bound_scalar_alternative(t, m):
    return t.core is not None and (m.kind == "int" or (m.kind == "bits" and m.args[1] == "dynamic"))


def emit_scalar_alternative(i, m, a, out):
    mt = f"d->MemberAt({i})->Type()"
    out.append("    {")
    if m.kind == "int" and (m.width() == 0 or a.value is None):
        out.append(f"      v->SetChoice({i}, new NasIntValue(static_cast<const NasIntDesc*>({mt}), 0));")
    elif m.kind == "int":
        out.append(f"      auto* n = new NasIntValue(static_cast<const NasIntDesc*>({mt}), "
                   f"static_cast<int32_t>({a.value}));")
        out.append(f"      n->location = {a.loc};")
        out.append(f"      v->SetChoice({i}, n);")
    else:
        out.append(f"      auto* n = NasBinaryValue::FromBits(static_cast<const NasBinaryDesc*>({mt}), "
                   f"{a.value}, sizeof {a.value}, {a.count});")
        out.append(f"      n->location = {a.loc};")
        out.append(f"      v->SetChoice({i}, n);")
    out.append("    }")


def emit_alternative_field(m, out):
    if m.kind == "shared":
        out.append(f"    ::nas::rec::{m.args[0]} {m.name};")
    elif m.kind == "inline":
        out.append(f"    ::nas::rec::{m.sub.name} {m.name};")
    else:
        mx, ek, ea = m.args
        out.append("    struct {")
        out.append(f"      {ctype_of_width(int(ea))} data[{mx}];")
        out.append("      int32_t count;")
        out.append(f"      LocationWord loc[{mx}];")
        out.append(f"    }} {m.name};")


def emit_choice_alternative(t, i, m, a, out):
    mt = f"d->MemberAt({i})->Type()"
    out.append("    {")
    if m.kind == "inline":
        rec = "r" if t.core is not None else f"&{a.value}"
        out.append(f"      v->SetChoice({i}, ConvertInline_{m.sub.name}("
                   f"static_cast<const NasStructDesc*>({mt}), {rec}));")
    else:
        mx, ek, ea = m.args
        out.append(f"      const auto* at = static_cast<const NasArrayDesc*>({mt});")
        out.append("      auto a = std::make_unique<NasArrayValue>(at);")
        emit_array_elements(a.items, a.count, a.eloc, mx, ek, ea, "at->ElementType()", None,
                            "      ", out, "a")
        out.append(f"      v->SetChoice({i}, a.release());")
    out.append("    }")


# --- types named apart from their builder, and types without a converter -----
# "builder=<Name>" on a type's opening line names its builder, converter,
# descriptor variable and record <Name> while the descriptor keeps the type's
# own name; the build order and other types' members name it by <Name>. An
# array type may describe an inline element struct in a block of its own, its
# member lines up to "end"; such an array binds its record, whose items are
# the elements. "struct <Name> registered only" is a descriptor that a builder
# registers and nothing converts: it has no record and no converter, and no
# type holds it.


def take_builder(tok, where):
    rest = [t for t in tok if not t.startswith("builder=")]
    named = [t[len("builder="):] for t in tok if t.startswith("builder=")]
    if len(named) > 1 or any(not re.fullmatch(r"[A-Za-z_]\w*", n) for n in named):
        fail(where, "builder= takes one name")
        return rest, None
    return rest, (named[0] if named else None)


def name_builder(t, builder, where):
    if t.kind == "message":
        fail(where, "a message is built under its own name: no builder=")
        return
    if builder == t.name:
        fail(where, f"builder={builder} is the type's own name")
        return
    t.title, t.name = t.name, builder


def title_of(t):
    return t.title if t.title is not None else t.name


def open_array_element(t, where):
    sub = Type("struct", f"{t.name}_data", where)
    sub.inline = True
    sub.element_of = t
    sub.core = t.core
    t.sub = sub


def open_registered_only(tok, where):
    if len(tok) != 4 or tok[2:] != ["registered", "only"]:
        return None
    if tok[0] != "struct":
        fail(where, "only a struct is registered without a converter")
    t = Type("struct", tok[1], where)
    t.unconverted = True
    return t


STRUCT_HEADER_FORMS.append(open_registered_only)


def check_builder_forms(cat):
    titles = {}
    for t in cat.types:
        if t.title is None:
            continue
        if t.title in cat.by_name or t.title in titles:
            fail(t.where, f"{t.title} defined twice")
        titles[t.title] = t
    for t in cat.types:
        every = t.members + [m for i in inline_types(t) for m in i.members]
        refs = [(m.args[0], m.where) for m in every if m.kind == "shared"]
        refs += [(m.args[2], m.where) for m in every
                 if m.kind == "array" and m.args[1] == "shared"]
        if t.kind == "array" and t.array[1] == "shared":
            refs.append((t.array[2], t.where))
        for r, where in refs:
            if r in titles and r not in cat.by_name:
                fail(where, f"{r} is built by BuildType_{titles[r].name}: "
                            f"name it {titles[r].name}")
            target = cat.by_name.get(r)
            if target is not None and target.unconverted:
                fail(where, f"{r} has no converter: no type holds it")
        if t.kind == "array" and t.sub is not None:
            if t.core is None:
                fail(t.where, "an array type of inline structs binds its record "
                              "(binds <Record> = <items>)")
            if not t.sub.members:
                fail(t.where, f"{title_of(t)} describes no element members")
        if t.unconverted and (t.core is not None or t.title is not None):
            fail(t.where, "a type registered only has neither a record nor a builder= name")
        if not t.unconverted:
            for m in bit_string_arrays(t):
                fail(m.where, "only a type registered only holds an array of bit strings")


def emit_inline_converter(t, out):
    if t.element_of is not None:
        # the element record of a bound array type is whatever its items are
        out.append("template <typename Element>")
        out.append(f"NasStructValue* ConvertInline_{t.name}(const NasStructDesc* d, "
                   "const Element* r) {")
    else:
        out.append(f"NasStructValue* ConvertInline_{t.name}(const NasStructDesc* d, "
                   f"const rec::{t.name}* r) {{")
    out.append("  std::unique_ptr<NasStructValue> v(NewStructValueOf(d));")
    emit_struct_body(t, out)


def emit_struct_body(t, out):
    """The member values of a struct value v of descriptor d from record r."""
    acc = accesses(t)
    for i, m in enumerate(all_members(t)):
        a = acc[m.name]
        ind = "  "
        gate = a.present if m.opt else a.within
        if gate is not None:
            out.append(f"  if ({gate} != 0) {{")
            ind = "    "
        mt = f"d->MemberAt({i})->Type()"
        if m.kind in ("int", "enum"):
            setter = "SetIntMember" if m.kind == "int" else "SetEnumMember"
            if m.width() == 0:
                out.append(f"{ind}{setter}(v.get(), {i}, 0, 0);")
            else:
                out.append(f"{ind}{setter}(v.get(), {i}, static_cast<int32_t>({a.value}), {a.loc});")
        elif m.kind == "bits" and a.value is None:
            # no decoder fills it: the default, empty string stands
            if not m.opt:
                out.append(f"{ind}PutMember(v.get(), {i}, {mt}->NewValue());")
        elif m.kind == "bits":
            cnt = a.count if m.args[1] == "dynamic" else m.args[0]
            if a.octet:
                out.append(f"{ind}{{")
                out.append(f"{ind}  const uint8_t octet[1] = {{static_cast<uint8_t>({a.value})}};")
                out.append(f"{ind}  SetBitsMember(v.get(), {i}, octet, sizeof octet, {cnt}, {a.loc});")
                out.append(f"{ind}}}")
            else:
                out.append(f"{ind}SetBitsMember(v.get(), {i}, {a.value}, sizeof {a.value}, {cnt}, "
                           f"{a.loc});")
        elif m.kind == "shared":
            out.append(f"{ind}PutMember(v.get(), {i}, ToValue_{m.args[0]}(&{a.value}));")
        elif m.kind == "inline":
            out.append(f"{ind}PutMember(v.get(), {i}, ConvertInline_{m.sub.name}("
                       f"static_cast<const NasStructDesc*>({mt}), &{a.value}));")
        elif m.kind == "array":
            mx, ek, ea = m.args
            out.append(f"{ind}{{")
            out.append(f"{ind}  const auto* at = static_cast<const NasArrayDesc*>({mt});")
            out.append(f"{ind}  auto a = std::make_unique<NasArrayValue>(at);")
            emit_array_elements(a.items, a.count, a.eloc, mx, ek, ea, "at->ElementType()",
                                m.sub.name if m.sub else None, ind + "  ", out, "a")
            out.append(f"{ind}  PutMember(v.get(), {i}, a.release());")
            out.append(f"{ind}}}")
        elif not m.opt:
            out.append(f"{ind}PutMember(v.get(), {i}, {mt}->NewValue());")
        if gate is not None:
            out.append("  }")
    out.append("  return v.release();")
    out.append("}")
    out.append("")


def types_header(cat, h):
    for t in cat.ordered:
        if t.owner is not None:
            if t.owner.type_record:
                t.owner.type_record(cat, t, h)
            continue
        if t.unconverted:
            continue  # nothing fills or reads a record of it
        for i in inline_types(t):
            if i.element_of is None:
                emit_record(i, h)
                h.append("")
        emit_record(t, h)
        h.append("")


def types_declarations(cat, h):
    for t in cat.ordered:
        h.append(f"extern {desc_class(t)}* TypeDesc_{t.name};")
        h.append(f"void BuildType_{t.name}();")
        if not t.unconverted:
            h.append(f"{value_class(t)}* ToValue_{t.name}(const rec::{t.name}* r);")


def types_builders(cat, c, types):
    types = [t for t in types if t.owner is None]
    for t in types:
        c.append(f"{desc_class(t)}* TypeDesc_{t.name} = nullptr;")
    c.append("")
    for t in types:
        emit_builder(t, c)


def types_converters(cat, c, types):
    for t in types:
        if t.owner is not None or t.unconverted:
            continue
        if inline_types(t):
            c.append("namespace {")
            c.append("")
            for i in inline_types(t):
                emit_inline_converter(i, c)
            c.append("}  // namespace")
            c.append("")
        emit_converter(t, c)


# =============================================================================
# Family: circuit-switched messages (layouts, body decoders, header wrappers)
# =============================================================================


def errid_layout(msg):
    """The ERRID numbers of every field, [size, error, short] by member
    name, and the number of ERRIDs the message uses."""
    fields = [m for m in msg.members]
    c = msg.errid + sum(1 for m in fields if m.field["kind"] != "T")
    nums = {}
    for m in fields:
        k = m.field["kind"]
        if k in ("V", "V1", "V2"):
            nums[m.name] = [None, c, c + 1]
            c += 2
        elif k == "spare":
            nums[m.name] = [None, None, None]
            c += 2
        elif k == "LV":
            nums[m.name] = [c, c + 1, c + 2]
            c += 3
        elif k in ("TV", "TV1", "T"):
            nums[m.name] = [None, c + 1, c + 2]
            c += 3
        elif k == "TLV":
            nums[m.name] = [c + 1, c + 2, c + 3]
            c += 4
    return nums, c - msg.errid


def later_list(t):
    """The later-IE list of a message: (value, mask, flag) from the first
    optional IE on, the catch-all and end marker included; and each IE's
    index in it."""
    later = []
    index = {}
    first_opt = next((i for i, m in enumerate(t.members) if m.opt), None)
    if first_opt is None:
        return later, index
    for m in t.members[first_opt:]:
        f = m.field
        if f["kind"] in ("TV", "TV1", "TLV", "T"):
            index[m.name] = len(later)
            if f["kind"] == "TV1":
                later.append((f["iei"] << 4 & 0xF0, 0xF0, 0 if m.opt else 1))
            else:
                later.append((f["iei"], 0xFF, 0 if m.opt else 1))
    later += [(0, 0, 1), (0, 0, 2)]
    return later, index


def size_refusable(f):
    return f["kind"] in ("LV", "TLV") and (f["lo"] > 0 or f["hi"] < 2040)


def check_messages(cat):
    for t in cat.types:
        if t.kind != "message" or t.header == "none" or t.header in OWN_BODY_FORMS:
            continue
        if t.bare:
            check_bare_body(t)
        elif not t.members or t.members[-1].name != "spare_padding":
            fail(t.where, f"{t.name} must end with spare_padding")
        elif sum(1 for m in t.members if m.name == "spare_padding") != 1:
            fail(t.where, f"{t.name} needs exactly one spare_padding")
        if any(m.field is None for m in t.members):
            continue
        seen_half = None
        for m in t.members:
            f = m.field
            if f["kind"] == "spare":
                continue
            k = f["kind"]
            if k == "V1":
                seen_half = m
            elif k == "V2":
                if seen_half is None:
                    fail(m.where, "V2 without its V1 in front")
                seen_half = None
            elif seen_half is not None:
                fail(seen_half.where, "V1 without its V2 behind")
                seen_half = None
            if k in ("V1", "V2", "TV1") and f["hi"] != 4:
                fail(m.where, "half-octet fields hold 4 bits")
            if k in ("V", "V1", "V2", "TV", "TV1") and f["lo"] != f["hi"]:
                fail(m.where, "fixed-position fields have one length")
            if k == "T":
                if m.kind != "int" or m.width() != 0 or not m.opt:
                    fail(m.where, "a T field is an optional int 0 member")
            elif m.opt and k not in ("TV", "TV1", "TLV", "T"):
                fail(m.where, "optional members need an IEI")
            by = f["by"]
            if by == "read":
                if m.kind not in ("int", "enum"):
                    fail(m.where, "by=read takes int or enum members")
                elif f["hi"] > 32:
                    fail(m.where, "by=read takes at most 32 bits")
                if k in ("LV", "TLV") and (f["lo"] != 8 or f["hi"] != 8):
                    fail(m.where, "by=read of a length field takes exactly 8 bits")
            elif by == "copy":
                if m.kind != "bits":
                    fail(m.where, "by=copy takes bit-string members")
                elif f["hi"] > int(m.args[0]):
                    fail(m.where, "accepted length exceeds the bit string")
            elif m.holds_message:
                if by != f"Decode_{m.args[0]}":
                    fail(m.where, f"a member typed by a message is filled by Decode_{m.args[0]}")
                if k not in ("LV", "TLV"):
                    fail(m.where, "a message inside a message has a length field")
            elif by == "none":
                if m.kind != "int" or m.width() != 0 or k != "V2":
                    fail(m.where, "by=none is the spare second half of a half-octet pair "
                                  "(an int 0 member)")
            elif by is not None and by.startswith(CSN1_READER):
                check_csn1_reader(cat, m, by)
            elif by is not None:
                if not by.startswith("DecodeIE_"):
                    fail(m.where, f"unknown reader {by}")
                if m.kind != "shared":
                    fail(m.where, "element decoders fill shared types")
            if f["rest"] is not None and (k not in ("LV", "TLV") or by in ("read", "copy")):
                fail(m.where, f"rest={f['rest']} belongs to length fields read by an element "
                              "decoder")
            check_later_own(t, m)
            if k in ("LV", "TLV") and (f["lo"] % 8 or f["hi"] % 8 or f["lo"] > f["hi"]):
                fail(m.where, "length bounds are whole octets, lo <= hi")
        nums, _ = errid_layout(t)
        for m in t.members:
            f = m.field
            given = f.get("errid")
            if given is None:
                continue
            want = list(nums[m.name])
            # a text the field cannot produce has no number in the table
            if not size_refusable(f):
                want[0] = None
            if f["by"] in ("read", "copy") or f["kind"] == "T" or f["rest"] == "untested":
                want[1] = None
            if f["kind"] == "T":
                want[2] = None
            decoder = f["by"] not in ("read", "copy") and f["kind"] != "T"
            for what, g, w, n in zip(("size", "error", "too-short"), given, want, nums[m.name]):
                # whether an element decoder can fail is the table's word
                if what == "error" and decoder and g is None:
                    continue
                if g != w:
                    if w is None:
                        fail(m.where, f"{t.name}.{m.name} cannot produce the {what} text "
                                      f"(a dash, not {g})")
                    else:
                        fail(m.where, f"ERRID {g} of the {what} line of {t.name}.{m.name} "
                                      f"breaks the numbering (expected {n})")
        if t.later is not None:
            got = later_list(t)[0][:-2]
            if got != t.later:
                fail(t.where, f"later-IE list of {t.name} differs from the fields: "
                              + " ".join(f"{v:02X}:{mk:02X}:{fl}" for v, mk, fl in got))


def check_chain(by_name, numbering, first):
    """Each message's base follows from the block of the one before it; the
    first, when given, starts at `first`."""
    # a message without a field layout uses no number, and its block may
    # still be reserved for a body to come: the chain is not checked
    # across it, as across a message the catalogue does not hold yet
    for a, b in zip(numbering, numbering[1:]):
        ta, tb = by_name.get(a), by_name.get(b)
        if ta and tb and ta.kind == "message" and tb.kind == "message" and \
                ta.header != "none" and tb.header != "none":
            _, size = errid_layout(ta)
            if ta.errid + size != tb.errid:
                fail(tb.where, f"ERRID base {tb.errid} of {b} should be {ta.errid + size}")
    t0 = by_name.get(numbering[0]) if numbering and first is not None else None
    if t0 is not None and t0.kind == "message" and t0.header != "none" and t0.errid != first:
        fail(t0.where, f"ERRID base {t0.errid} of {t0.name} should be {first}")


def check_numbering(cat):
    """Message bases follow one another in numbering order: within each run
    of NUMBERED_SETS, set by set, each message once."""
    by_name = cat.by_name
    numbered = set()
    for run in NUMBERED_SETS:
        numbering = []
        for s in cat.sets:
            if s["name"] in run:
                for _, msg in s["messages"]:
                    if msg not in numbering:
                        numbering.append(msg)
        numbered.update(numbering)
        check_chain(by_name, numbering, None)
    for chain in NUMBERING_CHAINS:
        numbering, first = chain(cat)
        numbered.update(numbering)
        check_chain(by_name, numbering, first)
    for t in cat.types:
        if t.kind == "message" and t.header != "none" and t.name not in numbered:
            fail(t.where, f"{t.name} is in no message set whose ERRID blocks are numbered")


def check_cs_catalogue(cat):
    """The circuit-switched message list agrees with the message sets, and
    every message block with its line."""
    sets = {s["name"]: s for s in cat.sets}
    for name, e in CS_MESSAGES.items():
        key = e["pd"] << 8 | e["type"]
        want = {"up": (e["up"] is not None, e["down"] is None),
                "down": (e["up"] is None, e["down"] is not None),
                "both": (e["up"] is not None, e["down"] is not None)}[e["dir"]]
        if not all(want):
            fail(e["where"], f"{name}: the tags do not fit the direction {e['dir']}")
        for setname, tag in (("L3Uplink", e["up"]), ("L3Downlink", e["down"])):
            s = sets.get(setname)
            if s is None or tag is None:
                continue
            if (tag, name) not in s["messages"]:
                fail(e["where"], f"{name} is not tag {tag} of {setname}")
            elif s.get("keys", {}).get(name, key) != key:
                fail(e["where"], f"{name}: key 0x{key:X} differs from {setname}'s "
                                 f"0x{s['keys'][name]:X}")
    for t in cat.types:
        if not laid_out(t):
            continue
        e = CS_MESSAGES.get(t.name)
        if e is None:
            if t.header in ("skip", "ti") and any(
                    t.name in s.get("keys", {}) and s["keys"][t.name] >> 8 in (3, 5, 11)
                    for s in cat.sets if s["name"] in ("L3Uplink", "L3Downlink")):
                fail(t.where, f"{t.name} is not in the circuit-switched message list")
            continue
        if e["header"] != t.header:
            fail(t.where, f"{t.name} has a {e['header']} header in the message list")
        if e["base"] != t.errid:
            fail(t.where, f"{t.name} has ERRID base {e['base']} in the message list")


class BodyWriter:
    """Writes the member forms of one message body into out: the fixed
    fields (V, V1, V2), length-value fields, spare_padding and the fields
    sought by their IEI. emit_decoder lays every body of this module out
    with them; a family with a body form of its own (OWN_BODY_FORMS) writes
    its own members and hands the common ones here."""

    def __init__(self, t, out):
        self.t = t
        self.out = out
        self.nums, _ = errid_layout(t)
        self.later, self.index = later_list(t)

    def short_fail(self, m, ind, optional, code="kDecodeTooShort"):
        out = self.out
        _, _, short = self.nums[m.name]
        out.append(f"{ind}if (pos > end) {{")
        out.append(f"{ind}  WriteDecodeError({short}, \"Message too short decoding subfield {m.name}\");")
        if optional:
            out.append(f"{ind}  r->{m.name}_present = 0;")
            out.append(f"{ind}  pos = end;")
        else:
            out.append(f"{ind}  return {code};")
        out.append(f"{ind}}}")

    def take_fixed(self, m, at, nbits, ind, optional, locidx, code="kDecodeTooShort"):
        """Reads, copies or decodes nbits at `at` (an expression); a mandatory
        field that fails returns code."""
        out = self.out
        by = m.field["by"]
        _, error, _ = self.nums[m.name]
        if by == "none":
            return  # a placeholder: counted, never read
        if by == "read":
            out.append(f"{ind}r->{m.name} = static_cast<{ctype_of_width(m.width())}>("
                       f"ReadBitsOutOfLine(in, {at}, {nbits}));")
            out.append(f"{ind}SetLocation(&r->loc[{locidx}], {at}, {nbits});")
        elif by == "copy" and self.t.header in COPY_WITHIN_END:
            # What lies inside the data is copied; the record's zeros stand
            # for the bits past its end.
            out.append(f"{ind}{{")
            out.append(f"{ind}  const int32_t have = end - {at};")
            out.append(f"{ind}  CopyBits(BitSink(r->{m.name}, sizeof r->{m.name}), 0, in, "
                       f"{at}, have < {nbits} ? have : {nbits});")
            if m.args[1] == "dynamic":
                out.append(f"{ind}  r->{m.name}_bits = have <= 0 ? 0 : (have < {nbits} ? have : "
                           f"{nbits});")
            out.append(f"{ind}}}")
            out.append(f"{ind}SetLocation(&r->loc[{locidx}], {at}, {nbits});")
        elif by == "copy":
            out.append(f"{ind}CopyBits(BitSink(r->{m.name}, sizeof r->{m.name}), 0, in, {at}, "
                       f"{nbits});")
            out.append(f"{ind}SetLocation(&r->loc[{locidx}], {at}, {nbits});")
            if m.args[1] == "dynamic":
                out.append(f"{ind}r->{m.name}_bits = {nbits};")
        else:
            call = decoder_call(self.t, by, "in", at, f"&r->{m.name}", nbits)
            out.append(f"{ind}if ({call} != {nbits}) {{")
            out.append(f"{ind}  WriteDecodeError({error}, \"Error decoding subfield {m.name}\");")
            if optional:
                out.append(f"{ind}  r->{m.name}_present = 0;")
            else:
                out.append(f"{ind}  return {code};")
            out.append(f"{ind}}}")

    def take_length(self, m, ind, optional, locidx):
        """Length octet, size test, then the value of that many octets."""
        t, out = self.t, self.out
        f = m.field
        size, error, short = self.nums[m.name]
        if t.header not in LENGTH_READ_PAST_END:
            out.append(f"{ind}if (pos + 8 > end) {{")
            out.append(f"{ind}  WriteDecodeError({short}, \"Message too short decoding subfield {m.name}\");")
            if optional:
                out.append(f"{ind}  r->{m.name}_present = 0;")
                out.append(f"{ind}  pos = end;")
                out.append(f"{ind}  goto after_{m.name};")
            else:
                out.append(f"{ind}  return kDecodeTooShort;")
            out.append(f"{ind}}}")
        out.append(f"{ind}{{")
        out.append(f"{ind}  const int32_t m = 8 * static_cast<int32_t>(ReadBitsOutOfLine(in, pos, 8));")
        out.append(f"{ind}  pos += 8;")
        conds = []
        if f["lo"] > 0:
            conds.append(f"m < {f['lo']}")
        if f["hi"] < 2040:
            conds.append(f"m > {f['hi']}")
        if conds:
            out.append(f"{ind}  if ({' || '.join(conds)}) {{")
            out.append(f"{ind}    WriteDecodeError({size}, \"Size error decoding IE {m.name}\");")
            out.append(f"{ind}    return kDecodeBadLength;")
            out.append(f"{ind}  }}")
        by = f["by"]
        if by == "copy" and t.bare:
            emit_bare_end_test(m, ind, optional, short, out)
        if by == "copy":
            out.append(f"{ind}  SetLocation(&r->loc[{locidx}], pos, m);")
            out.append(f"{ind}  if (m > 0) {{")
            if counted_buffer(t, m):
                # Not zeroed beforehand (counted_buffer): a copy that does
                # not take place leaves zeros, as a zeroed record would.
                out.append(f"{ind}    if (!CopyBits(BitSink(r->{m.name}, sizeof r->{m.name}), 0, in, "
                           f"pos, m))")
                out.append(f"{ind}      memset(r->{m.name}, 0, sizeof r->{m.name});")
            else:
                out.append(f"{ind}    CopyBits(BitSink(r->{m.name}, sizeof r->{m.name}), 0, in, "
                           f"pos, m);")
            if m.args[1] == "dynamic":
                out.append(f"{ind}    r->{m.name}_bits = m;")
            out.append(f"{ind}  }}")
        elif by == "read":
            out.append(f"{ind}  r->{m.name} = static_cast<{ctype_of_width(m.width())}>("
                       f"ReadBitsOutOfLine(in, pos, 8));")
            out.append(f"{ind}  SetLocation(&r->loc[{locidx}], pos, 8);")
        else:
            bounded = getattr(t, "bounded_values", False)
            dind = ind + "  " if bounded else ind
            if bounded:
                out.append(f"{ind}  // A value reaching past the data is not handed to its decoder.")
                out.append(f"{ind}  if (int64_t{{pos}} + m <= end) {{")
            call = decoder_call(t, by, "in", "pos", f"&r->{m.name}", "m")
            if f["rest"] == "untested":
                # Whatever the decoder stored stays; its result is not looked at.
                out.append(f"{dind}  (void){call};")
            elif f["rest"] == "skip":
                # The record keeps what it has room for; the rest of the value
                # is passed over.
                out.append(f"{dind}  const DecodeResult used = {call};")
                out.append(f"{dind}  if (used < 0 || used > m) {{")
            else:
                out.append(f"{dind}  if ({call} != m) {{")
            if f["rest"] != "untested":
                out.append(f"{dind}    WriteDecodeError({error}, \"Error decoding subfield {m.name}\");")
                if optional:
                    out.append(f"{dind}    r->{m.name}_present = 0;")
                else:
                    out.append(f"{dind}    return kDecodeTooShort;")
                out.append(f"{dind}  }}")
            if bounded:
                out.append(f"{ind}  }}")
        out.append(f"{ind}  pos += m;")
        out.append(f"{ind}}}")

    def member(self, m, locidx):
        """The member's form, by its field kind: spare_padding, V, V1, V2,
        LV, or a field with an IEI, mandatory or optional."""
        t, out = self.t, self.out
        f = m.field
        k = f["kind"]
        if k == "spare":
            out.append("  {")
            out.append("    const int32_t rest = end - pos;")
            out.append(f"    SetLocation(&r->loc[{locidx}], pos, rest);")
            out.append("    if (rest > 0) {")
            out.append("      const int32_t keep = rest < 4800 ? rest : 4800;")
            out.append("      CopyBits(BitSink(r->spare_padding, sizeof r->spare_padding), 0, in, "
                       "pos, keep);")
            out.append("      r->spare_padding_bits = keep;")
            out.append("    }")
            out.append("    pos = end;")
            out.append("  }")
        elif k == "V":
            self.take_fixed(m, "pos", f["hi"], "  ", False, locidx)
            out.append(f"  pos += {f['hi']};")
            self.short_fail(m, "  ", False)
        elif k == "V1":
            self.take_fixed(m, "pos + 4", 4, "  ", False, locidx)
            out.append("  pos += 4;")
            self.short_fail(m, "  ", False)
        elif k == "V2":
            self.take_fixed(m, "pos - 4", 4, "  ", False, locidx)
            out.append("  pos += 4;")
            self.short_fail(m, "  ", False)
        elif k == "LV":
            self.take_length(m, "  ", False, locidx)
            self.short_fail(m, "  ", False)
        elif not m.opt:
            # a mandatory element with an IEI
            width = 4 if k == "TV1" else 8
            out.append("  {")
            out.append(f"    const int s = SeekOptionalIe(0x{f['iei']:02X}, {width}, in, &pos, end, "
                       "IeiSkipTable, kIeiSkipTableCount, nullptr);")
            out.append("    if (s < 0) return s;")
            out.append("  }")
            out.append(f"  pos += {width};")
            if k == "TLV":
                self.take_length(m, "  ", False, locidx)
            else:
                self.take_fixed(m, "pos", f["hi"], "  ", False, locidx)
                out.append(f"  pos += {f['hi']};")
            self.short_fail(m, "  ", False)
        else:
            width = 4 if k == "TV1" else 8
            out.append("  {")
            out.append(f"    const int s = SeekOptionalIe(0x{f['iei']:02X}, {width}, in, &pos, end, "
                       f"IeiSkipTable, kIeiSkipTableCount, {later_of(t, m, self.index)});")
            out.append("    if (s < 0) return s;")
            emit_own_clamp(m, out)
            out.append(f"    if (s == 0x{f['iei']:02X}) {{")
            out.append(f"      r->{m.name}_present = 1;")
            out.append(f"      pos += {width};")
            if k in ("TV", "TV1"):
                self.take_fixed(m, "pos", f["hi"], "      ", True, locidx)
                out.append(f"      pos += {f['hi']};")
            elif k == "TLV":
                self.take_length(m, "      ", True, locidx)
            if k != "T":
                self.short_fail(m, "      ", True)
            if k == "TLV" and t.header not in LENGTH_READ_PAST_END:
                out.append(f"    after_{m.name}:;")
            out.append("    }")
            out.append("  }")

    def later_table(self):
        """kLater_<message>, the later-IE list its optional fields seek with."""
        out = self.out
        out.append(f"const LaterIe kLater_{self.t.name}[] = {{")
        for v, mk, fl in self.later:
            out.append(f"    {{0x{v:02X}, 0x{mk:02X}, {fl}}},")
        out.append("};")
        out.append("")

    def opening(self):
        out = self.out
        out.append(f"DecodeResult Decode_{self.t.name}(BitSource data, int32_t start, "
                   f"rec::{self.t.name}* r, int32_t length) {{")
        out.append("  const int32_t end = ClampEnd(start, length);")
        out.append("  const BitSource in = Window(data, end);")


def decoder_call(t, by, data, at, record, nbits):
    """The call of a value decoder: straight, or through DecodePastEnd for
    the bodies that read the bits past the end of the data as 0."""
    if t.header in DECODE_PAST_END:
        return f"DecodePastEnd({by}, {data}, {at}, {record}, {nbits})"
    return f"{by}({data}, {at}, {record}, {nbits})"


def emit_decoder(t, out):
    n = t.name
    w = BodyWriter(t, out)
    if any(m.opt and m.field["later"] is None for m in t.members):
        w.later_table()
    emit_own_lists(t, w.later, w.index, out)
    w.opening()
    out.append("  int32_t pos = start;")
    if not t.members:
        out.append("  (void)in;  // a body without fields (CP-ACK) reads nothing")
    # TI_Value and TI_Flag hold the first two location words; nothing sets them
    loc = 2 if t.header in TI_HEADERS else 0
    for m in t.members:
        w.member(m, loc)
        if m.has_loc():
            loc += 1
    if t.header in LENGTH_READ_PAST_END:
        out.append("  if (end < start) return kDecodeTooShort;")
    out.append("  return pos - start;")
    out.append("}")
    out.append("")
    # header wrapper
    out.append(f"DecodeResult DecodeL3_{n}(BitSource data, int32_t start, rec::{n}* r, "
               "int32_t length) {")
    k = HEADER_BITS[t.header]
    if t.header == "xti":
        emit_xti_header(out)
        k = "k"
    if t.header == "ti":
        out.append("  const uint32_t tiValue = ReadBits(data, start + 1, 3);")
    out.append(f"  const DecodeResult res = Decode_{n}(data, start + {k}, r, length - {k});")
    out.append("  if (res < 0) return res;")
    if t.header in TI_HEADERS:
        out.append("  r->TI_Flag = static_cast<uint8_t>(ReadBits(data, start, 1));")
        out.append("  r->TI_Value = static_cast<uint8_t>(tiValue);")
    out.append(f"  return res + {k};")
    out.append("}")
    out.append("")


def laid_out(t):
    return t.kind == "message" and t.header != "none"


def messages_declarations(cat, h):
    for t in cat.ordered:
        if laid_out(t):
            h.append(f"DecodeResult Decode_{t.name}(BitSource data, int32_t start, "
                     f"rec::{t.name}* r, int32_t length);")
            h.append(f"DecodeResult DecodeL3_{t.name}(BitSource data, int32_t start, "
                     f"rec::{t.name}* r, int32_t length);")


def emit_decode_past_end(c):
    c.append("// Decodes the n bits at pos with the bits past the end of the data read as 0:")
    c.append("// a value that runs past the end is handed to its decoder in a copy of the")
    c.append("// data zero-extended to the value's end (built only then; n is at most a")
    c.append("// length octet's 2040 bits or a fixed field's width).")
    c.append("template <typename Decoder, typename Record>")
    c.append("DecodeResult DecodePastEnd(Decoder decode, BitSource in, int32_t pos, Record* rec, "
             "int32_t n) {")
    c.append("  const int64_t stop = int64_t{pos} + n;")
    c.append("  if (n <= 0 || pos < 0 || stop <= in.bitEnd || stop > INT32_MAX)")
    c.append("    return decode(in, pos, rec, n);")
    c.append("  std::vector<uint8_t> copy(static_cast<size_t>((stop + 7) / 8), 0);")
    c.append("  CopyBits(BitSink(copy.data(), copy.size()), 0, in, 0, in.bitEnd);")
    c.append("  return decode(BitSource::FromBits(copy.data(), static_cast<int32_t>(stop)), pos, "
             "rec, n);")
    c.append("}")
    c.append("")


def messages_source(cat, c, types):
    if not any(laid_out(t) for t in types):
        return
    c.append("namespace {")
    c.append("")
    c.append("// The end of a body, held to 32 bits. A negative length puts it before the")
    c.append("// start; a body of spare_padding alone then hands that length back.")
    c.append("int32_t ClampEnd(int32_t start, int32_t length) {")
    c.append("  const int64_t e = int64_t{start} + length;")
    c.append("  return e > INT32_MAX ? INT32_MAX : (e < INT32_MIN ? INT32_MIN : "
             "static_cast<int32_t>(e));")
    c.append("}")
    c.append("")
    c.append("// Nothing at or behind a body's end is read.")
    c.append("BitSource Window(BitSource data, int32_t end) {")
    c.append("  return BitSource::FromBits(data.data, end < data.bitEnd ? end : data.bitEnd);")
    c.append("}")
    c.append("")
    if any(laid_out(t) and t.header in DECODE_PAST_END for t in types):
        emit_decode_past_end(c)
    if any(laid_out(t) and t.header == "xti" for t in types):
        emit_ti_extension(c)
    c.append("}  // namespace")
    c.append("")
    for t in types:
        if laid_out(t):
            OWN_BODY_FORMS.get(t.header, emit_decoder)(t, c)


# =============================================================================
# Family: message sets
# =============================================================================


def sets_header(cat, h):
    for s in cat.sets:
        hdr = FAMILY_HEADER[s["family"]]
        if hdr is None:
            continue
        present = [(k, m) for k, m in s["messages"] if m in cat.by_name]
        h.append(f"union Message_set_{s['name']}_Body {{")
        h.append("  uint8_t none;")
        for _, m in present:
            h.append(f"  ::nas::rec::{m} {m};")
        h.append("};")
        h.append(f"using Message_set_{s['name']} = "
                 f"MessageSetUnion<{hdr}, Message_set_{s['name']}_Body>;")
        h.append("")


def sets_declarations(cat, h):
    h.append("extern NasStructDesc* TypeDesc_GenericTLV;")
    h.append("void BuildType_GenericTLV();")
    for s in cat.sets:
        nm = s["name"]
        h.append(f"extern NasUnionDesc* TypeDesc_Message_set_{nm};")
        h.append(f"void BuildType_Message_set_{nm}();")
        h.append(f"void BuildTypesOfSet_{nm}();")
        if FAMILY_HEADER[s["family"]] is None:
            continue
        h.append(f"DecodeResult DecodeMessageSet_{nm}(const uint8_t* data, "
                 f"rec::Message_set_{nm}* r, int32_t bitLength);")
        h.append(f"void SelectMessage_{nm}(rec::Message_set_{nm}* r, int32_t kind);")
        h.append(f"NasUnionValue* ToValue_Message_set_{nm}(const rec::Message_set_{nm}* r);")
    h.append("")
    h.append("// Decodes one message with the set's decoder and converts it: the value")
    h.append("// tree (owned by the caller), or nullptr when the set has no decoder or the")
    h.append("// message does not decode. *result receives the decoder's result.")
    h.append("NasValue* DecodeMessageSetToValue(MessageSetId id, const uint8_t* data, "
             "int32_t bitLength,")
    h.append("                                  DecodeResult* result = nullptr);")


def sets_builders(cat, c):
    c.append("NasStructDesc* TypeDesc_GenericTLV = nullptr;")
    for s in cat.sets:
        c.append(f"NasUnionDesc* TypeDesc_Message_set_{s['name']} = nullptr;")
    c.append("")
    c.append("void BuildType_GenericTLV() {")
    c.append("  TypeDesc_GenericTLV = BuildGenericTlvType();")
    c.append("}")
    c.append("")
    c.append("namespace {")
    c.append("")
    c.append("// A message the catalogue does not hold yet leaves its alternative without")
    c.append("// a type.")
    c.append("NasTypeDesc* ResolveMessage(const char* name) {")
    c.append("  return CatalogueTypeAsBuilt(name);")
    c.append("}")
    c.append("")
    c.append("}  // namespace")
    c.append("")
    for i, s in enumerate(cat.sets):
        c.append(f"void BuildType_Message_set_{s['name']}() {{")
        c.append(f"  TypeDesc_Message_set_{s['name']} = "
                 f"BuildMessageSetType(static_cast<MessageSetId>({i}), ResolveMessage);")
        c.append("}")
        c.append("")


def own_cleared_members(cat, t):
    """The members of message t whose records their decoders clear themselves."""
    out = []
    for m in all_members(t):
        if m.kind == "shared":
            st = cat.by_name.get(m.args[0])
            if st is not None and getattr(st.owner, "clears_own_records", False):
                out.append(m.name)
    return out


# A counted bit buffer at least this large is left out of its message's
# zeroing (see counted_buffers).
UNZEROED_BUFFER_BYTES = 128


def counted_buffer(t, m):
    """Whether member m of message t is a large bit buffer of a length octet
    (LV or TLV, copied): every reader takes only the bits its count holds,
    and a copy that fails zeroes the buffer itself, so the message's zeroing
    can leave it out."""
    f = getattr(m, "field", None)
    return (laid_out(t) and not t.tpdu and m.kind == "bits" and len(m.args) > 1
            and m.args[1] == "dynamic" and f is not None and f.get("kind") in ("LV", "TLV")
            and f.get("by") == "copy"
            and (int(m.args[0]) + 7) // 8 >= UNZEROED_BUFFER_BYTES)


# The parts of core records that a record's zeroing may leave out: counted
# arrays whose count setters zero every element they start to use (count.h,
# GrowReset::kWhole) and whose readers stop at the count. The SMS user data
# holds some 4 KB of them, zeroed for every short message otherwise.
CORE_COUNTED_ARRAYS = {"TP_UD": ["header.elements.item", "chars.item"]}


def tpdu_unzeroed_members(t):
    """The parts of TPDU t that its set decoder does not zero, in record
    order (CORE_COUNTED_ARRAYS of its shared members)."""
    if not t.tpdu:
        return []
    out = []
    for m in all_members(t):
        if m.kind == "shared":
            out.extend(f"{m.name}.{part}" for part in CORE_COUNTED_ARRAYS.get(m.args[0], []))
    return out


def unzeroed_members(cat, t):
    """The members of message t that its set decoder does not zero, in
    record order: records their decoders clear themselves and large counted
    bit buffers (some messages hold a dozen of half a kilobyte each, which
    zeroing whole cost more than decoding them)."""
    cleared = set(own_cleared_members(cat, t))
    return [m.name for m in all_members(t) if m.name in cleared or counted_buffer(t, m)]


def emit_zero_empty(t, names, c):
    """Zeroes each of the counted buffers names of record t that its decoder
    left empty, so that an absent element reads as zeros, as it did from a
    zeroed record."""
    c.append(f"void ZeroEmpty_{t}(rec::{t}* r) {{")
    for n in names:
        c.append(f"  if (r->{n}_bits == 0) memset(r->{n}, 0, sizeof r->{n});")
    c.append("}")
    c.append("")


def emit_zero_around(t, names, c):
    """Zeroes record t except its members names (in record order), whose
    decoders clear them."""
    c.append(f"void ZeroAround_{t}(rec::{t}* r) {{")
    c.append("  auto* b = reinterpret_cast<unsigned char*>(r);")
    at = "0"
    for n in names:
        c.append(f"  memset(b + {at}, 0, offsetof(rec::{t}, {n}) - {at});")
        at = f"(offsetof(rec::{t}, {n}) + sizeof r->{n})"
    c.append(f"  memset(b + {at}, 0, sizeof(rec::{t}) - {at});")
    c.append("}")
    c.append("")


def sets_source(cat, c):
    by_name = cat.by_name
    zeroers = set()
    for i, s in enumerate(cat.sets):
        nm = s["name"]
        if FAMILY_HEADER[s["family"]] is None:
            continue
        present = [(k, m) for k, m in s["messages"] if m in by_name]
        # Only the record of the kind found is zeroed, not the whole union.
        c.append("namespace {")
        c.append("")
        c.append(f"size_t BodyBytes_{nm}(int32_t kind) {{")
        c.append("  switch (kind) {")
        for k, m in present:
            c.append(f"    case {k}:")
            c.append(f"      return sizeof(rec::{m});")
        c.append("    default:")
        c.append("      return 0;")
        c.append("  }")
        c.append("}")
        c.append("")
        # A record holding records that clear themselves (csn1_binding) is
        # zeroed around them by its set decoder, not whole.
        around = {m: unzeroed_members(cat, by_name[m]) for k, m in present
                  if laid_out(by_name[m]) and not by_name[m].tpdu}
        around.update({m: tpdu_unzeroed_members(by_name[m]) for k, m in present
                       if by_name[m].tpdu})
        around = {m: v for m, v in around.items() if v}
        counted = {m: [x.name for x in all_members(by_name[m]) if counted_buffer(by_name[m], x)]
                   for m in around}
        counted = {m: v for m, v in counted.items() if v}
        for m, names in around.items():
            if m not in zeroers:  # a message of several sets has one
                zeroers.add(m)
                emit_zero_around(m, names, c)
                if m in counted:
                    emit_zero_empty(m, counted[m], c)
        c.append(f"size_t DecodeBodyBytes_{nm}(int32_t kind) {{")
        if around:
            c.append("  switch (kind) {")
            for k, m in present:
                if m in around:
                    c.append(f"    case {k}:  // zeroed by ZeroAround_{m}")
            c.append("      return 0;")
            c.append("    default:")
            c.append(f"      return BodyBytes_{nm}(kind);")
            c.append("  }")
        else:
            c.append(f"  return BodyBytes_{nm}(kind);")
        c.append("}")
        c.append("")
        c.append("}  // namespace")
        c.append("")
        c.append(f"DecodeResult DecodeMessageSet_{nm}(const uint8_t* data, "
                 f"rec::Message_set_{nm}* r, int32_t bitLength) {{")
        c.append("  const BitSource in = BitSource::FromBits(data, bitLength);")
        c.append(f"  return DecodeMessageSetRecord(static_cast<MessageSetId>({i}), in, r, "
                 f"DecodeBodyBytes_{nm},")
        c.append(f"                                [&](int32_t kind, BitSource src, "
                 f"rec::Message_set_{nm}_Body* body) -> DecodeResult {{")
        c.append("    switch (kind) {")
        for k, m in present:
            if by_name[m].tpdu:
                # a TPDU has no header wrapper: its first octet is the body's
                c.append(f"      case {k}:")
                if m in around:
                    c.append(f"        ZeroAround_{m}(&body->{m});")
                c.append(f"        return Decode_{m}(src, 0, &body->{m}, src.bitEnd);")
                continue
            if not laid_out(by_name[m]):
                continue  # filled by decoders of its own; the set does not decode it
            c.append(f"      case {k}:")
            if m in around:
                c.append(f"        ZeroAround_{m}(&body->{m});")
            if m in counted:
                c.append("        {")
                c.append(f"          const DecodeResult res = DecodeL3_{m}(src, 0, &body->{m}, "
                         "src.bitEnd);")
                c.append(f"          ZeroEmpty_{m}(&body->{m});")
                c.append("          return res;")
                c.append("        }")
                continue
            c.append(f"        return DecodeL3_{m}(src, 0, &body->{m}, src.bitEnd);")
        c.append("      default:")
        c.append("        // A message whose decoder this catalogue does not hold yet.")
        c.append("        r->kind = 0;")
        c.append("        return kDecodeUnknownMessage;")
        c.append("    }")
        c.append("  });")
        c.append("}")
        c.append("")
        c.append(f"void SelectMessage_{nm}(rec::Message_set_{nm}* r, int32_t kind) {{")
        c.append(f"  SelectMessageKind(r, kind, GetMessageSet(static_cast<MessageSetId>({i})).count,")
        c.append(f"                    BodyBytes_{nm}(kind));")
        c.append("}")
        c.append("")
        c.append(f"NasUnionValue* ToValue_Message_set_{nm}(const rec::Message_set_{nm}* r) {{")
        c.append(f"  if (TypeDesc_Message_set_{nm} == nullptr)")
        c.append(f"    EnsureSomeTypesBuilt(BuildAllTypes, BuildTypesOfSet_{nm});")
        c.append("  switch (r->kind) {")
        for k, m in present:
            c.append(f"    case {k}: {{")
            c.append(f"      std::unique_ptr<NasValue> body(ToValue_{m}(&r->message.{m}));")
            c.append(f"      auto* v = MessageSetToValue(TypeDesc_Message_set_{nm}, {k}, body.get(),")
            c.append("                                  [](int32_t, const void* b) {")
            c.append("                                    return static_cast<NasValue*>(const_cast<void*>(b));")
            c.append("                                  });")
            c.append("      if (v != nullptr) body.release();")
            c.append("      return v;")
            c.append("    }")
        c.append("    default:")
        c.append("      return nullptr;")
        c.append("  }")
        c.append("}")
        c.append("")
    c.append("NasValue* DecodeMessageSetToValue(MessageSetId id, const uint8_t* data, "
             "int32_t bitLength,")
    c.append("                                  DecodeResult* result) {")
    c.append("  DecodeResult ignored;")
    c.append("  DecodeResult& res = result != nullptr ? *result : ignored;")
    c.append("  res = kDecodeUnknownMessage;")
    c.append("  switch (id) {")
    for i, s in enumerate(cat.sets):
        nm = s["name"]
        if FAMILY_HEADER[s["family"]] is None:
            continue
        c.append(f"    case static_cast<MessageSetId>({i}): {{")
        c.append(f"      ScratchRecord<rec::Message_set_{nm}> r("
                 f"ScratchRecord<rec::Message_set_{nm}>::Unzeroed{{}});")
        c.append(f"      res = DecodeMessageSet_{nm}(data, r.get(), bitLength);")
        c.append(f"      return res >= 0 ? ToValue_Message_set_{nm}(r.get()) : nullptr;")
        c.append("    }")
    c.append("    default:")
    c.append("      return nullptr;")
    c.append("  }")
    c.append("}")
    c.append("")


# =============================================================================
# The registry: every builder by name, BuildAllTypes
# =============================================================================


def registry_source(cat, c):
    c.append("namespace {")
    c.append("")
    c.append("struct NamedType {")
    c.append("  const char* name;")
    c.append("  NasTypeDesc* const* desc;")
    c.append("};")
    c.append("")
    named = [(title_of(t), f"TypeDesc_{t.name}") for t in cat.ordered]
    named.append(("GenericTLV", "TypeDesc_GenericTLV"))
    named += [(f"Message_set_{s['name']}", f"TypeDesc_Message_set_{s['name']}")
              for s in cat.sets]
    # Sorted by name in byte order (strcmp's), stably: of equal names the
    # first listed is found first. The message-set builders look up every
    # message by name.
    named.sort(key=lambda n: n[0].encode())
    c.append("// Every descriptor variable of the catalogue, by type name.")
    c.append("const NamedType kNamedTypes[] = {")
    for title, var in named:
        c.append(f"    {{\"{title}\", reinterpret_cast<NasTypeDesc* const*>(&{var})}},")
    c.append("};")
    c.append("")
    c.append("}  // namespace")
    c.append("")
    c.append("NasTypeDesc* CatalogueTypeAsBuilt(const char* name) {")
    c.append("  if (name == nullptr) return nullptr;")
    c.append("  const NamedType* end = kNamedTypes + sizeof(kNamedTypes) / sizeof(kNamedTypes[0]);")
    c.append("  const NamedType* t = std::lower_bound(")
    c.append("      kNamedTypes, end, name,")
    c.append("      [](const NamedType& a, const char* b) { return strcmp(a.name, b) < 0; });")
    c.append("  return t != end && strcmp(t->name, name) == 0 ? *t->desc : nullptr;")
    c.append("}")
    c.append("")
    c.append("NasTypeDesc* CatalogueType(const char* name) {")
    c.append("  CompleteTypeBuild();")
    c.append("  return CatalogueTypeAsBuilt(name);")
    c.append("}")
    c.append("")
    built = [nm for nm in cat.order
             if nm in cat.by_name or nm == "GenericTLV" or nm.startswith("Message_set_")]
    # A type a partial build made is listed here, in build order, not built
    # again: the types built after it refer to it.
    c.append("void BuildAllTypes() {")
    for nm in built:
        c.append(f"  if (TypeDesc_{nm} != nullptr) {{")
        c.append(f"    RegisterType(TypeDesc_{nm});")
        c.append("  } else {")
        c.append(f"    BuildType_{nm}();")
        c.append("  }")
    c.append("}")
    c.append("")
    # Per message set, the types its messages reach, in build order: what a
    # conversion of one of its messages needs.
    deps = getattr(cat, "builder_deps", {})
    titles = {}
    for t in cat.ordered:
        titles.setdefault(title_of(t), t.name)
    place = {nm: i for i, nm in enumerate(built)}
    for s in cat.sets:
        nm = s["name"]
        reach = {f"Message_set_{nm}", "GenericTLV"}
        todo = [titles[m] for _, m in s["messages"] if m in titles]
        while todo:
            t = todo.pop()
            if t in reach or t not in place:
                continue
            reach.add(t)
            todo += deps.get(t, ())
        c.append(f"void BuildTypesOfSet_{nm}() {{")
        for t in sorted((t for t in reach if t in place), key=place.get):
            c.append(f"  if (TypeDesc_{t} == nullptr) BuildType_{t}();")
        c.append("}")
        c.append("")
    c.append("void BuildTypesOfSet(MessageSetId id) {")
    c.append("  switch (id) {")
    for i, s in enumerate(cat.sets):
        c.append(f"    case static_cast<MessageSetId>({i}):")
        c.append(f"      BuildTypesOfSet_{s['name']}();")
        c.append("      break;")
    c.append("    default:")
    c.append("      break;")
    c.append("  }")
    c.append("}")
    c.append("")


# =============================================================================
# Body forms of the GPRS, CP and RP layers
# =============================================================================
# Header wrappers skip the header's bits before the body runs: 16 for the
# layer-3 and CP messages (skip), 8 for the message type indicator of the RP
# messages (skip8); the session-management wrappers read the transaction
# identifier from their 16 bits (ti).
#
# A message line ending in "bare" has no spare_padding: its body returns the
# bits up to the end of its last field, and bits after it are neither
# consumed nor kept (CP and RP bodies).
#
# later=own on an optional field hands SeekOptionalIe a list of the field's
# own entry and the end marker, without the catch-all: IEs met before it are
# stepped over by the skip table, an octet without a rule gives -3, the end
# of the data gives absence (RP-ACK, RP-ERROR). Bodies with spare_padding
# never step over an IE, so the form belongs to bare bodies.
#
# by=DecodeCsn1_<T> fills a member of the CSN.1 structure type T (a type of
# a family that names the reader prefix in its readers) from a length field;
# rest=untested calls the decoder without comparing its result (no error
# text; the error number stays reserved).

HEADER_BITS = {"skip": 16, "skip8": 8, "ti": 16}
CSN1_READER = "DecodeCsn1_"

# The sets whose messages' ERRID blocks follow one another, in set order;
# each tuple is one run of numbers.
NUMBERED_SETS = [("L3Uplink", "L3Downlink"), ("CM_CP",),
                 ("XTIDUplink", "XTIDDownlink", "MSC2MS", "MS2MSC")]
# The sets of the CP and RP layers: their bodies are bare; RP headers are
# one octet.
# Numbering chains kept by families of their own: each gives (messages in
# numbering order, the first one's base or None).
NUMBERING_CHAINS = []


def set_numbering_chain(set_name, start):
    """A numbering chain of one set's messages in key order, from start."""
    def chain(cat):
        sets = {s["name"]: s for s in cat.sets}
        s = sets.get(set_name)
        if s is None:
            return [], None
        return [msg for _, msg in sorted(s["messages"])], start
    return chain


# Headers whose bodies read a length octet past the end as 0 and test its
# size before the too-short test, and fail when given fewer bits than the
# header (rather than handing back a negative count that reads as another
# failure).
LENGTH_READ_PAST_END = set()
# Headers whose bodies hand a value that runs past the end of the data to its
# decoder as if the bits past the end were 0, so that the body's too-short
# test, not the decoder, reports the cut (rather than a decoder that stops at
# the end of the data and fails).
DECODE_PAST_END = set()
# Headers whose bodies copy of a fixed field only the bits inside the data,
# the record's zeros standing for the rest (rather than nothing when the
# field runs past the end).
COPY_WITHIN_END = set()
# Headers whose bodies a family lays out and checks itself: header -> the
# emitter of Decode_ and DecodeL3_ (t, out). The message forms of this module
# do not apply to them; records, builders, converters and ERRID numbering do.
OWN_BODY_FORMS = {}
BARE_SETS = ("CM_CP", "MSC2MS", "MS2MSC")
RP_SETS = ("MSC2MS", "MS2MSC")


def check_bare_body(t):
    for m in t.members:
        if m.name == "spare_padding":
            fail(m.where, f"{t.name} is bare: it has no spare_padding")


def check_csn1_reader(cat, m, by):
    target = cat.by_name.get(m.args[0]) if m.kind == "shared" else None
    if m.kind != "shared":
        fail(m.where, f"{by} fills a member of a CSN.1 structure type")
    elif by != CSN1_READER + m.args[0]:
        fail(m.where, f"a member of type {m.args[0]} is filled by {CSN1_READER}{m.args[0]}")
    elif target is not None and (target.owner is None or
                                 CSN1_READER not in target.owner.readers):
        fail(m.where, f"{m.args[0]} is not a CSN.1 structure type")
    if m.field["kind"] not in ("LV", "TLV"):
        fail(m.where, f"{by} reads a value whose length field gives its bits (LV, TLV)")


def check_later_own(t, m):
    if m.field["later"] != "own":
        return
    if not m.opt or m.field["kind"] not in ("TV", "TV1", "TLV", "T"):
        fail(m.where, "later=own belongs to optional fields with an IEI")
    elif not t.bare:
        fail(m.where, "later=own belongs to bare bodies; a body with spare_padding keeps "
                      "unknown IEs there and never steps over them")


def later_of(t, m, index):
    """The later-IE list SeekOptionalIe receives for optional field m."""
    if m.field["later"] == "own":
        return f"kLaterOwn_{t.name}_{m.name}"
    return f"&kLater_{t.name}[{index[m.name]}]"


def emit_own_clamp(m, out):
    # a stepped-over IE whose length runs past the data must not carry the
    # body's result beyond it
    if m.field["later"] == "own":
        out.append("    if (pos > end) pos = end;")


def emit_own_lists(t, later, index, out):
    for m in t.members:
        if m.opt and m.field["later"] == "own":
            v, mk, _ = later[index[m.name]]
            out.append(f"const LaterIe kLaterOwn_{t.name}_{m.name}[] = {{")
            out.append(f"    {{0x{v:02X}, 0x{mk:02X}, 0}},")
            out.append("    {0x00, 0x00, 2},")
            out.append("};")
            out.append("")


def emit_bare_end_test(m, ind, optional, short, out):
    # A bare body tests the end before it copies a value: an optional value
    # that overruns the message leaves nothing behind in the record.
    out.append(f"{ind}  if (int64_t{{pos}} + m > end) {{")
    out.append(f"{ind}    WriteDecodeError({short}, \"Message too short decoding subfield {m.name}\");")
    if optional:
        out.append(f"{ind}    r->{m.name}_present = 0;")
        out.append(f"{ind}    pos = end;")
        out.append(f"{ind}    goto after_{m.name};")
    else:
        out.append(f"{ind}    return kDecodeTooShort;")
    out.append(f"{ind}  }}")


def check_layer_forms(cat):
    """CP and RP bodies are bare, the others padded; RP headers are one octet."""
    sets = {}
    for s in cat.sets:
        for _, msg in s["messages"]:
            sets.setdefault(msg, set()).add(s["name"])
    for t in cat.types:
        if not laid_out(t) or t.header in OWN_BODY_FORMS:
            continue
        mine = sets.get(t.name, set())
        if t.bare and not mine & set(BARE_SETS):
            fail(t.where, f"{t.name} is bare, but only CP and RP bodies are")
        if not t.bare and mine & set(BARE_SETS):
            fail(t.where, f"{t.name} is a CP or RP body: its message line ends in bare")
        rp = bool(mine & set(RP_SETS))
        if rp != (t.header == "skip8"):
            fail(t.where, f"{t.name}: RP messages, and they alone, have the 8-bit header skip8")


# =============================================================================
# SMS transfer layer: TPDU bodies and hand-written types
# =============================================================================
# A TPDU (TS 23.040 9.2.2) has no header wrapper: the set decoder calls its
# body Decode_<MSG> at bit 0, and the flags of the first octet are fields of
# the body. A block
#   tpdu <MSG>
#     <member> <kind> ... | <form>
#   end
# is a struct type (record, builder and converter as for any struct); each
# member line also gives how the body fills it, in field order:
#   flag at=<n> bits=<w>   w bits of the first octet, n bits below its top bit
#   mti                    the message type, by DecodeIE_TP_MTI after the
#                          first octet (it consumes nothing)
#   octet                  an octet read in place
#   by=<Decoder> [when=<field>] [format=<field>] [udhi=<field> dcs=<field>]
#                          a TP field filled by a core decoder; when= makes
#                          the (optional) member present only when that flag
#                          of the record is set; format= hands the decoder
#                          the validity-period format, udhi= and dcs= hand
#                          the user-data decoder the message's header flag
#                          and decoded coding scheme.
#   copy=<member>.<field> when=<member>.<flag>
#                          a value that the decoder of an earlier by= member
#                          left in its record, copied when that flag of it
#                          is set (the mark of command data that is not
#                          whole, which its array type has no place for);
#                          an optional member, with no location of its own
# The bodies write no text and check nothing of their own: a field past the
# TPDU reads as zero bits (the bounded BitSource), and the result is the sum
# of the bits the fields used. A field decoder's failure is not the TPDU's:
# it uses no bits, so the next field starts where the failed one did.
#
# "handwritten <Kind> <Name> binds <Record>" is a type whose builder and
# converter are written by hand in src/ (the validity period: one record of
# the core backs a choice nested in a choice); the catalogue declares them,
# builds the type in order and lets other types hold it.

TPDU_FORMS = ("flag", "mti", "octet", "by", "copy")


def open_tpdu(tok, where):
    if len(tok) != 2:
        fail(where, f"bad tpdu line: {' '.join(tok)}")
        return None
    t = Type("struct", tok[1], where)
    t.tpdu = True
    return t


def parse_tpdu_field(tokens, where):
    f = {"form": None, "at": None, "bits": None, "by": None, "when": None, "format": None,
         "udhi": None, "dcs": None, "copy": None}
    for tk in tokens:
        key, eq, val = tk.partition("=")
        if not eq and key in ("flag", "mti", "octet") and f["form"] is None:
            f["form"] = key
        elif eq and key == "by" and f["form"] is None:
            f["form"], f["by"] = "by", val
        elif eq and key == "copy" and f["form"] is None and re.fullmatch(r"\w+\.\w+", val):
            f["form"], f["copy"] = "copy", val
        elif eq and key in ("at", "bits") and val.isdigit():
            f[key] = int(val)
        elif eq and key in ("when", "format", "udhi", "dcs") and re.fullmatch(r"\w+(\.\w+)?", val):
            f[key] = val
        else:
            fail(where, f"bad TPDU field option {tk}")
    if f["form"] is None:
        fail(where, "TPDU field without its form (" + ", ".join(TPDU_FORMS) + ")")
    elif f["form"] == "flag" and (f["at"] is None or f["bits"] is None or
                                  f["at"] + f["bits"] > 8 or f["bits"] == 0):
        fail(where, "a flag lies in the first octet: at=<n> bits=<w>")
    elif f["form"] != "flag" and (f["at"] is not None or f["bits"] is not None):
        fail(where, "at= and bits= belong to flags")
    if f["form"] == "copy":
        if f["when"] is None or "." not in f["when"] or any(
                f[k] for k in ("format", "udhi", "dcs")):
            fail(where, "a copied value takes when=<member>.<flag> and nothing else")
    elif f["form"] != "by" and any(f[k] for k in ("when", "format", "udhi", "dcs")):
        fail(where, "when=, format=, udhi= and dcs= belong to decoded fields (by=)")
    if (f["udhi"] is None) != (f["dcs"] is None):
        fail(where, "the user-data decoder takes both udhi= and dcs=")
    return f


def handwritten_family():
    """The owner of the hand-written types: it gives them their record."""
    global HANDWRITTEN
    if HANDWRITTEN is None:
        HANDWRITTEN = Family("hand-written types",
                             type_record=lambda cat, t, h: h.extend(
                                 [f"using {t.name} = ::nas::{t.core};", ""]))
    return HANDWRITTEN


HANDWRITTEN = None


def read_handwritten(tok, where):
    # handwritten struct|union|array <Name> binds <Record>
    if len(tok) != 5 or tok[1] not in ("struct", "union", "array") or tok[3] != "binds":
        fail(where, f"bad handwritten line: {' '.join(tok)}")
        return None
    t = Type(tok[1], tok[2], where)
    t.core = tok[4]
    t.owner = handwritten_family()
    return t


BLOCK_READERS["tpdu"] = ("block", open_tpdu)
BLOCK_READERS["handwritten"] = ("line", read_handwritten)


def check_sms_forms(cat):
    for t in cat.types:
        if not t.tpdu:
            continue
        names = {m.name: m for m in t.members}
        for m in t.members:
            f = getattr(m, "tpdu", None)
            if f is None or f["form"] is None:
                continue
            form = f["form"]
            if form == "flag" and (m.kind not in ("int", "enum") or m.width() != f["bits"]):
                fail(m.where, f"the flag {m.name} is an int or enum of {f['bits']} bits")
            if form == "octet" and (m.kind not in ("int", "enum") or m.width() != 8):
                fail(m.where, f"the octet {m.name} is an int or enum of 8 bits")
            if form == "mti" and (m.kind != "shared" or m.args[0] != "TP_MTI"):
                fail(m.where, "the message type is a shared TP_MTI member")
            if form == "by":
                if m.kind != "shared":
                    fail(m.where, "decoded TP fields are shared types")
                elif not f["by"].startswith("DecodeIE_"):
                    fail(m.where, f"unknown reader {f['by']}")
                if m.opt != (f["when"] is not None or f["format"] is not None):
                    fail(m.where, "an optional TP field says when it is there (when= or format=)")
            if form == "copy":
                if m.kind not in ("int", "enum") or not m.opt:
                    fail(m.where, "a copied value is an optional int or enum")
                before = {x.name: x for x in t.members[:t.members.index(m)]}
                for key in ("copy", "when"):
                    if f[key] is None:
                        continue
                    src = before.get(f[key].split(".")[0])
                    if src is None or (getattr(src, "tpdu", None) or {}).get("form") != "by":
                        fail(m.where, f"{key}={f[key]} names no decoded member before it")
            for key in ("when", "format", "udhi", "dcs", "copy"):
                ref = f[key]
                if ref is not None and ref.split(".")[0] not in names:
                    fail(m.where, f"{key}={ref} names no member of {t.name}")
            if m.opt and form not in ("by", "copy"):
                fail(m.where, "only decoded TP fields and copied values are optional")


def sms_declarations(cat, h):
    for t in cat.ordered:
        if t.tpdu:
            h.append(f"DecodeResult Decode_{t.name}(BitSource data, int32_t start, "
                     f"rec::{t.name}* r, int32_t length);")


def emit_tpdu_decoder(t, out):
    out.append(f"DecodeResult Decode_{t.name}(BitSource data, int32_t start, rec::{t.name}* r, "
               "int32_t length) {")
    out.append("  const int32_t end = TpduEnd(start, length);")
    out.append("  const BitSource in = TpduWindow(data, end);")
    out.append("  int32_t pos = start + 8;")
    out.append("  DecodeResult used = 8;")
    loc = 0
    for m in t.members:
        f = m.tpdu
        form = f["form"]
        if form == "flag":
            out.append(f"  r->{m.name} = static_cast<{ctype_of_width(m.width())}>("
                       f"ReadBitsOutOfLine(in, start + {f['at']}, {f['bits']}));")
            out.append(f"  SetLocation(&r->loc[{loc}], start + {f['at']}, {f['bits']});")
        elif form == "mti":
            out.append(f"  (void)DecodeIE_TP_MTI(in, start + 8, &r->{m.name}, 0);")
        elif form == "octet":
            out.append(f"  r->{m.name} = static_cast<uint8_t>(ReadBitsOutOfLine(in, pos, 8));")
            out.append(f"  SetLocation(&r->loc[{loc}], pos, 8);")
            out.append("  pos += 8;")
            out.append("  used += 8;")
        elif form == "copy":
            out.append(f"  if (r->{f['when']} != 0) {{")
            out.append(f"    r->{m.name}_present = 1;")
            out.append(f"    r->{m.name} = static_cast<{ctype_of_width(m.width())}>("
                       f"r->{f['copy']});")
            out.append("  }")
            out.append(f"  r->loc[{loc}] = 0;  // no octets of its own")
        else:
            args = f"in, pos, &r->{m.name}, end - pos"
            if f["format"] is not None:
                args += f", static_cast<int>(r->{f['format']})"
            if f["udhi"] is not None:
                args += f", r->{f['udhi']} != 0, r->{f['dcs']}"
            ind = "  "
            cond = f["when"] or f["format"]
            if cond is not None:
                out.append(f"  if (r->{cond} != 0) {{")
                out.append(f"    r->{m.name}_present = 1;")
                ind = "    "
            out.append(f"{ind}{{")
            out.append(f"{ind}  const int n = {f['by']}({args});")
            out.append(f"{ind}  if (n > 0) {{")
            out.append(f"{ind}    pos += n;")
            out.append(f"{ind}    used += n;")
            out.append(f"{ind}  }}")
            out.append(f"{ind}}}")
            if cond is not None:
                out.append("  }")
        if m.has_loc():
            loc += 1
    out.append("  (void)pos;")
    out.append("  return used;")
    out.append("}")
    out.append("")


def tpdu_source(cat, c, types):
    tpdus = [t for t in types if t.tpdu]
    if not tpdus:
        return
    c.append("namespace {")
    c.append("")
    c.append("int32_t TpduEnd(int32_t start, int32_t length) {")
    c.append("  const int64_t e = int64_t{start} + (length < 0 ? 0 : length);")
    c.append("  return e > INT32_MAX ? INT32_MAX : static_cast<int32_t>(e);")
    c.append("}")
    c.append("")
    c.append("// Nothing at or behind the TPDU's end is read: a field there reads as zero bits.")
    c.append("BitSource TpduWindow(BitSource data, int32_t end) {")
    c.append("  return BitSource::FromBits(data.data, end < data.bitEnd ? end : data.bitEnd);")
    c.append("}")
    c.append("")
    c.append("}  // namespace")
    c.append("")
    for t in tpdus:
        emit_tpdu_decoder(t, c)
# Session management: the extended transaction identifier, GPRS chain ends
# =============================================================================
# Session-management wrappers (xti) read the transaction identifier of octet
# 0; a TI value of 7 is followed by extension octets up to the first whose
# bit 8 is 1, the first of them holding the 7-bit value. The body starts
# after them and the type octet. A header that runs past the data (no type
# octet, or extension octets to the end) fails short, as the set decoder's
# own scan does. Call-control wrappers (ti) keep the three bits of octet 0.

HEADER_BITS["xti"] = 16
TI_HEADERS = ("ti", "xti")
XTID_FAMILY = "xtid"

# First and last ERRID of the GPRS bodies' blocks, by the message that opens
# and the one that closes each run: the chains between them are checked by
# the numbering of their sets, these pin them in place.
GPRS_CHAIN_ENDS = [("ATTACH_REQUEST_UP", 626, "SERVICE_REQUEST_UP", 917),
                   ("ATTACH_ACCEPT_DN", 1405, "SERVICE_REJECT_DN", 1731),
                   ("ACTIVATE_PDP_CONTEXT_REQUEST_UP", 3174, "REQUEST_MBMS_CONTEXT_ACTIVATION",
                    3610)]


def emit_ti_extension(c):
    c.append("// Bits of the extension octets after octet 0 (0 without them) and the TI")
    c.append("// value; -1 when the header, type octet included, runs past the data.")
    c.append("int32_t TiHeader(BitSource data, int32_t start, int32_t length, uint32_t* value) {")
    c.append("  const int64_t end = std::min<int64_t>(int64_t{start} + length, data.bitEnd);")
    c.append("  if (start < 0 || start + int64_t{16} > end) return -1;")
    c.append("  *value = ReadBits(data, start + 1, 3);")
    c.append("  if (*value != 7) return 0;")
    c.append("  int32_t x = 8;")
    c.append("  *value = ReadBits(data, start + 9, 7);")
    c.append("  while (ReadBits(data, start + x, 1) == 0) {")
    c.append("    x += 8;")
    c.append("    if (start + int64_t{x} + 8 > end) return -1;")
    c.append("  }")
    c.append("  if (start + int64_t{x} + 16 > end) return -1;")
    c.append("  return x;")
    c.append("}")
    c.append("")


def emit_xti_header(out):
    out.append("  uint32_t tiValue = 0;")
    out.append("  const int32_t x = TiHeader(data, start, length, &tiValue);")
    out.append("  if (x < 0) return kDecodeTooShort;")
    out.append("  const int32_t k = x + 16;")


# The GPRS bodies (session management, and GPRS mobility: protocol
# discriminator 8 in the layer-3 sets) hand no element decoder a value that
# reaches past the data: such a field is only too short, with its short text
# alone.
GPRS_MOBILITY_PD = 8


def check_session_forms(cat):
    """Messages of the session-management sets, and they alone, read the
    extended transaction identifier."""
    xtid = {msg for s in cat.sets if s["family"] == XTID_FAMILY for _, msg in s["messages"]}
    gmm = {msg for s in cat.sets if s["family"] in ("l3", "l3-nsd")
           for msg, key in s.get("keys", {}).items() if key >> 8 == GPRS_MOBILITY_PD}
    for t in cat.types:
        if not laid_out(t):
            continue
        t.bounded_values = t.name in xtid or t.name in gmm
        if (t.name in xtid) != (t.header == "xti"):
            fail(t.where, f"{t.name}: session-management messages, and they alone, have the "
                          "header xti")


def check_gprs_chain_ends(cat):
    for first, lo, last, hi in GPRS_CHAIN_ENDS:
        t = cat.by_name.get(first)
        if t is not None and laid_out(t) and t.errid != lo:
            fail(t.where, f"ERRID base {t.errid} of {first} should be {lo}")
        t = cat.by_name.get(last)
        if t is not None and laid_out(t):
            _, size = errid_layout(t)
            if t.errid + size - 1 != hi:
                fail(t.where, f"ERRID block of {last} ends at {t.errid + size - 1}, not {hi}")


# =============================================================================
# Families and output
# =============================================================================


class Family:
    """One family of generated code. check(cat) adds problems; records(cat, h)
    adds decoded records to namespace rec of the header; declarations(cat, h)
    adds functions to namespace nas of the header; per_table emitters
    (cat, c, types) fill the source file of each table file with the code of
    the types it holds; sources maps a further generated source file to the
    emitters (cat, c) that fill it.

    A family with table files of its own names their endings in tables; those
    files are not read as catalogue tables but handed to read(types, paths,
    args), which adds its types to the list (a type it marks with owner=the
    family gets its record from type_record(cat, t, h) and no builder or
    converter from the element types). write(cat, outdir) writes files of the
    family's own after the catalogue's. readers names the prefixes of the
    decoders (by=<prefix><Type>) it emits for its types."""

    def __init__(self, name, check=None, records=None, declarations=None, sources=None,
                 strict_check=None, per_table=None, tables=(), read=None, type_record=None,
                 write=None, readers=()):
        self.name = name
        self.readers = tuple(readers)  # prefixes of the decoders it emits for its types
        self.tables = tuple(tables)
        self.read = read
        self.type_record = type_record
        self.write = write
        self.check = check
        self.strict_check = strict_check  # left out for --relaxed test tables
        self.records = records
        self.declarations = declarations
        self.per_table = per_table or []
        self.sources = sources or {}


FAMILIES = [
    Family("element types", check=check_types, records=types_header,
           declarations=types_declarations, per_table=[types_builders, types_converters]),
    Family("builders named apart, types without converters", check=check_builder_forms),
    Family("circuit-switched messages", check=check_messages,
           strict_check=lambda cat: (check_numbering(cat), check_cs_catalogue(cat)),
           declarations=messages_declarations, per_table=[messages_source]),
    Family("GPRS, CP and RP body forms", strict_check=check_layer_forms),
    Family("SMS transfer layer: TPDU bodies, hand-written types", check=check_sms_forms,
           declarations=sms_declarations, per_table=[tpdu_source]),
    Family("session management", check=check_session_forms,
           strict_check=check_gprs_chain_ends),
    Family("message sets", records=sets_header, declarations=sets_declarations,
           sources={"catalogue_sets.cpp": [sets_builders, sets_source],
                    "catalogue_registry.cpp": [registry_source]}),
]
# Families kept in modules beside this one are added here, one import each:
# such a module receives this one (sys.modules[__name__]) and appends to
# FAMILIES, BLOCK_READERS, STRUCT_HEADER_FORMS and SOURCE_FILES (a new source
# file is also listed in NAS_CATALOGUE_SOURCES of CMakeLists.txt).

# Generated sources besides catalogue_<table>.cpp, one per table file.
SOURCE_FILES = ["catalogue_sets.cpp", "catalogue_registry.cpp"]

import csn1_binding  # noqa: E402  (the CSN.1 structure family)

csn1_binding.register(sys.modules[__name__])

import rr_family  # noqa: E402  (the radio-resource message family)

rr_family.register(sys.modules[__name__])

import shortpd_family  # noqa: E402  (the short protocol-discriminator messages)

shortpd_family.register(sys.modules[__name__])

import rrplen_family  # noqa: E402  (the RR messages with the L2 pseudo length)

rrplen_family.register(sys.modules[__name__])

SOURCE_PROLOGUE = [
    "#include \"nas/catalogue/catalogue.h\"", "", "#include <string.h>", "",
    "#include <algorithm>", "#include <memory>", "#include <vector>", "",
    "#include \"nas/enums/factories.h\"",
    "#include \"nas/iei.h\"", "#include \"nas/registry.h\"", "",
]


def emit(cat, outdir):
    h = ["// Generated by gen_catalogue.py from the catalogue tables. Do not edit.",
         "#pragma once", "", "#include <stdint.h>", "",
         "#include \"nas/bits.h\"", "#include \"nas/ie/callctl.h\"", "#include \"nas/ie/fixed.h\"",
         "#include \"nas/ie/rrlists.h\"", "#include \"nas/ie/variable.h\"", "#include \"nas/message_set.h\"",
         "#include \"nas/ie/sms.h\"", "#include \"nas/sm_values.h\"",
         "#include \"nas/result.h\"", "#include \"nas/types.h\"", "#include \"nas/values.h\"", "",
         "namespace nas {", "namespace rec {", ""]
    for fam in FAMILIES:
        if fam.records:
            fam.records(cat, h)
    h.append("}  // namespace rec")
    h.append("")
    h.append("// Runs every builder of the catalogue once, in build order.")
    h.append("void BuildAllTypes();")
    h.append("// The descriptor a builder of the catalogue made, by type name; nullptr")
    h.append("// when the catalogue has no such type or it is not built yet.")
    h.append("NasTypeDesc* CatalogueType(const char* name);")
    h.append("// The same, as far as the types are built (a partial build is not")
    h.append("// completed first).")
    h.append("NasTypeDesc* CatalogueTypeAsBuilt(const char* name);")
    h.append("// Builds what the messages of the set reach and is not built yet, in")
    h.append("// build order (BuildTypesOfSet_<Set>, by set).")
    h.append("void BuildTypesOfSet(MessageSetId id);")
    h.append("// Number of builders BuildAllTypes runs.")
    h.append(f"inline constexpr int kCatalogueBuilderCount = {len(cat.types) + 1 + len(cat.sets)};")
    h.append("")
    for fam in FAMILIES:
        if fam.declarations:
            fam.declarations(cat, h)
    h.append("")
    h.append("}  // namespace nas")
    os.makedirs(os.path.join(outdir, "nas", "catalogue"), exist_ok=True)
    write(os.path.join(outdir, "nas", "catalogue", "catalogue.h"), h)
    files = {name: [] for name in SOURCE_FILES}
    for fam in FAMILIES:
        for name, emitters in fam.sources.items():
            files.setdefault(name, [])
            files[name] += emitters
    # The registry's source goes last: its partial builds follow the
    # references every other source's builders make.
    last = {REGISTRY_SOURCE: files.pop(REGISTRY_SOURCE)}
    written = []

    def source(name, emitters):
        c = ["// Generated by gen_catalogue.py from the catalogue tables. Do not edit."]
        c += SOURCE_PROLOGUE + ["namespace nas {", ""]
        for e in emitters:
            e(cat, c)
        c.append("}  // namespace nas")
        write(os.path.join(outdir, name), c)
        written.append(c)

    for name, emitters in files.items():
        source(name, emitters)
    # one source per table file, so that the tables compile side by side
    for stem in cat.tables:
        types = [t for t in cat.ordered if t.table == stem]
        c = ["// Generated by gen_catalogue.py from " + stem + ".cat. Do not edit."]
        c += SOURCE_PROLOGUE + ["namespace nas {", ""]
        for fam in FAMILIES:
            for e in fam.per_table:
                e(cat, c, types)
        c.append("}  // namespace nas")
        write(os.path.join(outdir, f"catalogue_{stem}.cpp"), c)
        written.append(c)
    for fam in FAMILIES:
        if fam.write:
            fam.write(cat, outdir)
    # Families that write their own sources put them beside these.
    for path in sorted(glob.glob(os.path.join(outdir, "*.cpp"))):
        if os.path.basename(path) not in SOURCE_FILES and not os.path.basename(path).startswith(
                "catalogue_"):
            with open(path, encoding="utf-8") as fh:
                written.append(fh.read().split("\n"))
    cat.builder_deps = builder_deps(written)
    for name, emitters in last.items():
        source(name, emitters)


REGISTRY_SOURCE = "catalogue_registry.cpp"
# A function defined at the left margin on one line, and what it calls.
FUNCTION_START = re.compile(r"^[A-Za-z][\w:<>*&, ]*?\b(\w+)\([^;]*\)\s*\{$")
CALL = re.compile(r"\b(\w+)\(")
TYPE_VARIABLE = re.compile(r"\bTypeDesc_(\w+)")


def builder_deps(sources):
    """Per type built by a BuildType_ function of the generated sources, the
    types whose descriptors it refers to (through the helpers it calls)."""
    calls, refs = {}, {}
    for lines in sources:
        name = None
        for line in lines:
            if name is None:
                m = FUNCTION_START.match(line)
                if m and not line.startswith(("namespace", "struct", "class", "enum")):
                    name = m.group(1)
                    calls.setdefault(name, set())
                    refs.setdefault(name, set())
                continue
            if line == "}":
                name = None
                continue
            calls[name].update(CALL.findall(line))
            refs[name].update(TYPE_VARIABLE.findall(line))
    deps = {}
    for fn in calls:
        if not fn.startswith("BuildType_"):
            continue
        own = fn[len("BuildType_"):]
        seen, todo, found = set(), [fn], set()
        while todo:
            f = todo.pop()
            if f in seen:
                continue
            seen.add(f)
            found |= refs.get(f, set())
            # a helper's references count; another type's builder is its own
            todo += [g for g in calls.get(f, ()) if g in calls and not g.startswith("BuildType_")]
        deps[own] = sorted(found - {own})
    return deps


def write(path, lines):
    text = "\n".join(lines) + "\n"
    try:
        with open(path, encoding="utf-8") as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--order", required=True)
    ap.add_argument("--sets", required=True)
    ap.add_argument("--enums", nargs="+", required=True)
    ap.add_argument("--tables", nargs="+", required=True)
    ap.add_argument("--check-only", action="store_true")
    # for test tables: messages need not belong to a message set
    ap.add_argument("--relaxed", action="store_true")
    a = ap.parse_args(argv)
    claimed = {fam: [p for p in a.tables if p.endswith(fam.tables)]
               for fam in FAMILIES if fam.tables}
    own = {p for paths in claimed.values() for p in paths}
    paths = sorted(p for p in a.tables if p not in own)
    types = read_tables(paths)
    for fam, fam_paths in claimed.items():
        if fam.read:
            fam.read(types, sorted(fam_paths), a)
    cat = Catalogue(types, read_order(a.order), read_sets(a.sets), read_enum_widths(a.enums))
    cat.tables = sorted({table_stem(p) for p in paths})
    for fam in FAMILIES:
        if fam.check:
            fam.check(cat)
        if fam.strict_check and not a.relaxed:
            fam.strict_check(cat)
    if errors:
        for e in errors:
            print(e, file=sys.stderr)
        return 1
    if not a.check_only:
        emit(cat, a.out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
