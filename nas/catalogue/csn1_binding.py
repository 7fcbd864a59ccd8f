"""The CSN.1 structure family of the catalogue: struct blocks bound to a
structure of the CSN.1 program by its number, turned into decoded records,
descriptor builders (BuildType_), converters (ToValue_) and structure
decoders (DecodeCsn1_, with the result pass StoreCsn1_).

gen_catalogue.py hands its module to register() once; the family adds itself
to its FAMILIES. The family's tables (*.csn1) and the id table that csn1c.py
writes (*.ids) arrive among --tables and come to this family alone: it reads
and checks them (every problem is one line naming structure and member) and
adds one type per bound structure to the catalogue so that the build order,
BuildAllTypes, the descriptor lookup and the references of other types cover
them. Their records are written to nas/catalogue/csn1_records.h, which the
catalogue's header includes where the first of them stands (so that types
built later can hold them); their decoders are declared in
nas/catalogue/csn1_structures.h; descriptor variables, builders, converters
and decoders go to one csn1_<table>.cpp per table, and the index of
structures by name for tools to csn1_index.cpp.

Table form (see data/rr_structures.csn1 for the full list of member forms):

    list <Name> ... end                  a member list, pasted with "paste <Name>"
    struct <Name> csn1 <number> [| skip=<ids>]
      <member line> [| <columns>]
    end

A mandatory "int 0" member at a path the grammar does not have is a padding
member: nothing stores it and it always converts to 0.

Columns after "|": the bits a value reads or the cap of a bit string, the
count setter of an array (SetCount...), skip=<id>,<id> (ids of the block that
the decoder passes over), id=<n> (the field id, checked against the id found
by path), "width!" (a declared width that departs from the width rule),
"level" (a mandatory group of the record that the grammar does not have: it
takes no id, and its members are found by the grammar path without it), and
the reader of a member of a registered type: by=<Decoder> fills the type's
record, called as Decoder(data, pos, &record, field length) (its result is
not looked at: the type's decoder keeps what it could read), read=<Reader>
reads one value, Reader(data, pos, &value, field length), into the type's
only value member.

What a result entry does to the record follows from the member it binds:
a value (int, enum) reads its bits; an array's entry first counts (its
setter, -13 past the maximum, at once); an optional group's entry sets its
group flag; a dynamic bit string keeps the tail up to the next entry's
start, capped at its maximum. Closing entries change nothing.
"""

import os
import re

from static_text import static_text

# --- model -------------------------------------------------------------------


class Table:
    def __init__(self):
        self.structs = []
        self.lists = {}


class Member:
    def __init__(self, name, kind, where):
        self.name = name
        self.kind = kind  # int enum present bits struct array
        self.where = where
        self.opt = False
        self.width = 0  # declared width of int and enum
        self.max = 0  # bits: maximum bit count; array: maximum count
        self.fixed = False  # bits
        self.elem = None  # array: the element, a Member named "data"
        self.members = []  # struct, or an array's struct element
        self.bits = None  # column: bits read, or cap
        self.setter = None
        self.skips = []
        self.stated = None
        self.width_ok = False
        self.paste = None  # a "paste <List>" line
        self.level = False  # column "level": a record level the grammar does not have
        self.padded = False  # struct column "padded" (see Struct)
        self.reg = None  # type: the registered catalogue type
        self.reader = None  # type: ("by" | "read", function)
        self.read_field = None  # type with read=: the record field the value goes to
        # filled by binding
        self.id = None
        self.ups = []  # (array, levels up) of the arrays above the member
        self.path = []  # member names from the structure
        self.type_name = ""


class Struct:
    def __init__(self, name, number, where, table):
        self.name = name
        self.number = number
        self.where = where
        self.table = table  # file base name
        self.members = []
        self.skips = []
        # Column "padded": the value is filled to whole octets with spare
        # zeros, which a grammar of a later release than the sender's may
        # read as the start of a field. Such zeros left over where the data
        # ends inside a part (truncatable) count as read.
        self.padded = False


# --- reading -------------------------------------------------------------------


def parse_columns(m, text, where, fail, label):
    for tok in text.split():
        if tok.isdigit():
            m.bits = int(tok)
        elif tok.startswith("SetCount"):
            m.setter = tok
        elif tok.startswith("skip="):
            try:
                m.skips += [int(x) for x in tok[5:].split(",") if x]
            except ValueError:
                fail(where, f"{label}: bad skip list {tok}")
        elif tok.startswith("id="):
            try:
                m.stated = int(tok[3:])
            except ValueError:
                fail(where, f"{label}: bad id {tok}")
        elif tok == "width!":
            m.width_ok = True
        elif tok == "level":
            m.level = True
        elif tok == "padded":
            m.padded = True
        elif tok.startswith(("by=", "read=")) and tok.partition("=")[2]:
            how, _, fn = tok.partition("=")
            m.reader = (how, fn)
        else:
            fail(where, f"{label}: unknown column {tok}")


def parse_leaf(name, tokens, where):
    """int <w> | enum <w> | bits <max> fixed|dynamic | struct | type <Name>,
    or None."""
    kind = tokens[0] if tokens else None
    m = Member(name, kind, where)
    if kind in ("int", "enum") and len(tokens) == 2 and tokens[1].isdigit():
        m.width = int(tokens[1])
        if kind == "int" and m.width == 0:
            m.kind = "present"
        return m
    if kind == "bits" and len(tokens) == 3 and tokens[1].isdigit() and \
            tokens[2] in ("fixed", "dynamic"):
        m.max = int(tokens[1])
        m.fixed = tokens[2] == "fixed"
        return m
    if kind == "struct" and len(tokens) == 1:
        return m
    if kind == "type" and len(tokens) == 2 and tokens[1].isidentifier():
        m.reg = tokens[1]
        return m
    return None


def parse_member(tokens, where):
    name = tokens[0]
    rest = tokens[1:]
    opt = False
    if rest and rest[-1] == "opt":
        opt = True
        rest = rest[:-1]
    if rest[:1] == ["array"] and len(rest) >= 3 and rest[1].isdigit():
        m = Member(name, "array", where)
        m.max = int(rest[1])
        m.elem = parse_leaf("data", rest[2:], where)
        if m.elem is None:
            return None
    else:
        m = parse_leaf(name, rest, where)
        if m is None:
            return None
    m.opt = opt
    return m


def read_table(path, fail):
    """Reads one *.csn1 file; problems go to fail(where, text)."""
    table = Table()
    base = os.path.splitext(os.path.basename(path))[0]
    stack = []  # open blocks: a Struct or list, then the members that hold members
    with open(path, encoding="utf-8") as fh:
        for no, raw in enumerate(fh, 1):
            where = f"{os.path.basename(path)}:{no}"
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            left, bar, right = line.partition("|")
            tok = left.split()
            if not stack:
                if tok[0] == "struct" and len(tok) == 4 and tok[2] == "csn1" and tok[3].isdigit():
                    s = Struct(tok[1], int(tok[3]), where, base)
                    if bar:
                        holder = Member(s.name, "struct", where)
                        parse_columns(holder, right, where, fail, s.name)
                        s.skips = holder.skips
                        s.padded = holder.padded
                    table.structs.append(s)
                    stack.append(s)
                elif tok[0] == "list" and len(tok) == 2:
                    lst = Struct(tok[1], None, where, base)
                    if tok[1] in table.lists:
                        fail(where, f"list {tok[1]} defined twice")
                    table.lists[tok[1]] = lst
                    stack.append(lst)
                else:
                    fail(where, f"expected 'struct <Name> csn1 <number>' or 'list <Name>': {line}")
                continue
            cur = stack[-1]
            owner = cur.members if not isinstance(cur, Member) else \
                (cur.elem.members if cur.kind == "array" else cur.members)
            if tok == ["end"]:
                stack.pop()
                continue
            if tok[0] == "paste" and len(tok) == 2 and not bar:
                p = Member(tok[1], "paste", where)
                p.paste = tok[1]
                owner.append(p)
                continue
            m = parse_member(tok, where)
            if m is None:
                fail(where, f"{stack[0].name}: bad member line: {left.strip()}")
                continue
            if bar:
                parse_columns(m, right, where, fail, f"{stack[0].name}.{m.name}")
            owner.append(m)
            if m.kind == "struct" or (m.kind == "array" and m.elem.kind == "struct"):
                stack.append(m)
    if stack:
        fail(stack[0].where, f"{stack[0].name} has no end")
    return table


def read_ids(path):
    """The table of csn1c.py: {structure name: (number, first, last, {id: info})}."""
    structs = {}
    cur = None
    with open(path, encoding="utf-8") as fh:
        for raw in fh:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            tok = line.split()
            if tok[0] == "struct":
                cur = {"number": int(tok[1]), "first": int(tok[3]), "last": int(tok[4]), "ids": {}}
                structs[tok[2]] = cur
            else:
                cur["ids"][int(tok[0])] = {
                    "parent": int(tok[1]), "kind": tok[2],
                    "width": None if tok[3] == "-" else int(tok[3]),
                    "path": tok[4].split("."),
                }
    return structs


def read_enum_widths(paths):
    widths = {}
    for path in paths:
        with open(path, encoding="utf-8") as fh:
            for raw in fh:
                m = re.match(r"\s*type\s+(\S+)\s+(\d+)", raw)
                if m:
                    widths[m.group(1)] = int(m.group(2))
    return widths


COUNT_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core", "ie", "include",
                       "nas", "ie", "count.h")


def read_setters(path=COUNT_H):
    """{setter name: (capacity, grow reset, shrink reset)} from count.h."""
    with open(path, encoding="utf-8") as fh:
        text = fh.read()
    out = {}
    for m in re.finditer(r"CountSetter<\s*(\d+)\s*(?:,\s*GrowReset::(\w+)\s*)?"
                         r"(?:,\s*ShrinkReset::(\w+)\s*)?>\s*(SetCount\w+)\s*\{\}", text):
        out[m.group(4)] = (int(m.group(1)), m.group(2) or "kWhole", m.group(3) or "kNone")
    return out


# --- binding and checks --------------------------------------------------------------


def storage_bits(width):
    return 8 if width <= 8 else (16 if width <= 16 else 32)


def expand(members, lists, fail, owner, seen=()):
    """The member list with every paste replaced by a fresh copy of its list."""
    out = []
    for m in members:
        if m.kind == "paste":
            lst = lists.get(m.paste)
            if lst is None:
                fail(m.where, f"{owner}: paste of unknown list {m.paste}")
            elif m.paste in seen:
                fail(m.where, f"{owner}: list {m.paste} pastes itself")
            else:
                out += expand(copy_members(lst.members), lists, fail, owner, seen + (m.paste,))
            continue
        if m.kind == "struct":
            m.members = expand(m.members, lists, fail, owner, seen)
        elif m.kind == "array" and m.elem.kind == "struct":
            m.elem.members = expand(m.elem.members, lists, fail, owner, seen)
        out.append(m)
    return out


def copy_members(members):
    out = []
    for m in members:
        c = Member(m.name, m.kind, m.where)
        c.__dict__.update({k: v for k, v in m.__dict__.items()
                           if k not in ("members", "elem")})
        c.skips = list(m.skips)
        c.members = copy_members(m.members)
        if m.elem is not None:
            c.elem = copy_members([m.elem])[0]
        out.append(c)
    return out


def bind(struct, grammar, enum_widths, setters, report, quiet=False, registered=None):
    """Gives every member its id, type name and path and checks the columns.
    With quiet (the table already failed), ids left unbound go unreported.
    registered maps the catalogue's type names to their types, for the
    members of a registered type."""
    registered = registered or {}
    problems = []

    def fail(where, text):
        problems.append(1)
        report(where, text)

    info = grammar["ids"]
    by_path = {tuple(v["path"]): k for k, v in info.items()}
    bound = {}
    skipped = set(struct.skips)

    def where(m):
        return f"{m.where}: {struct.name}.{'.'.join(m.path)}"

    def check_value(m, bits_col, decl, leaf_info, node):
        """A value of bits_col wire bits declared decl bits wide."""
        if bits_col is None:
            fail(where(node), "needs the bits it reads")
            return
        if not 1 <= bits_col <= 32:
            fail(where(node), f"reads {bits_col} bits; values hold 1 to 32")
            return
        if leaf_info and leaf_info["width"] is not None and leaf_info["width"] != bits_col:
            fail(where(node), f"reads {bits_col} bits, the grammar's field has {leaf_info['width']}")
        want = 1 if bits_col == 1 else (8 if bits_col <= 8 else bits_col)
        if decl != want and not node.width_ok:
            fail(where(node), f"declared {decl} bits wide; the width rule gives {want} "
                              f"(mark an exception with width!)")
        if bits_col > storage_bits(decl):
            fail(where(node), f"reads {bits_col} bits into a {storage_bits(decl)}-bit value")

    def check_bits(m, node, leaf_info):
        if node.bits is not None and node.bits != m.max:
            fail(where(node), f"cap {node.bits} differs from the bit string's {m.max} bits")
        if m.max <= 0:
            fail(where(node), "a bit string holds at least one bit")
        if m.fixed and leaf_info and leaf_info["width"] is not None and \
                leaf_info["width"] != m.max:
            fail(where(node), f"fixed bit string of {m.max} bits, the grammar's field has "
                              f"{leaf_info['width']}")

    def check_enum(tname, width, node):
        if tname not in enum_widths:
            fail(where(node), f"no enumerated type {tname}")
        elif enum_widths[tname] != width:
            fail(where(node), f"{tname} is {enum_widths[tname]} bits wide in the enumerations")

    def check_registered(m, node):
        """m: a member or array item of a registered type; node: its line."""
        t = registered.get(m.reg)
        if t is None or t.kind == "message":
            fail(where(node), f"no registered type {m.reg} in the catalogue")
            return
        if m.reader is None:
            fail(where(node), "a member of a registered type needs its reader "
                              "(by=<Decoder> or read=<Reader>)")
            return
        if m.reader[0] == "read":
            values = [x for x in t.members if x.kind in ("int", "enum") and x.width() != 0]
            if t.core is not None or len(values) != 1 or len(t.members) != 1:
                fail(where(node), f"read= fills a type of one value member; {m.reg} is not one")
                return
            m.read_field = values[0].name

    def walk(members, path, tname, arrays, gpath=None):
        gpath = path if gpath is None else gpath
        names = set()
        for m in members:
            m.path = path + [m.name]
            m.type_name = f"{tname}_{m.name}"
            if m.name in names:
                fail(where(m), "member named twice")
            names.add(m.name)
            is_reg = m.kind == "type" or (m.kind == "array" and m.elem.kind == "type")
            if m.reader is not None and not is_reg:
                fail(where(m), "only a member of a registered type takes a reader")
            skipped.update(m.skips)
            if m.level:
                if m.kind != "struct" or m.opt:
                    fail(where(m), "a record level of our own is a mandatory group")
                elif m.bits is not None or m.setter or m.stated is not None or m.skips:
                    fail(where(m), "a record level of our own has no field: no bits, setter, "
                                   "id or skip")
                else:
                    walk(m.members, m.path, m.type_name, arrays, gpath)
                continue
            fid = by_path.get(tuple([struct.name] + gpath + [m.name]))
            if m.stated is not None:
                if fid is not None and fid != m.stated:
                    fail(where(m), f"stated id {m.stated} differs from the grammar's {fid}")
                elif fid is None:
                    if m.stated not in info:
                        fail(where(m), f"stated id {m.stated} lies outside the structure's ids")
                    fid = m.stated
            if fid is None and m.kind == "present" and not m.opt and m.stated is None:
                # A padding member: no field fills it, and it always converts
                # to 0 (rest octets that hold spare padding alone).
                if m.bits is not None:
                    fail(where(m), "a padding member reads no bits")
                continue
            if fid is None:
                fail(where(m), "the grammar structure has no field of this path")
                continue
            if fid in bound:
                fail(where(m), f"id {fid} is bound twice")
            bound[fid] = m
            m.id = fid
            fi = info[fid]
            # the arrays above m whose element the entry reaches through word 4
            m.ups = []
            chain = []
            p = fi["parent"]
            while p in info:
                chain.append(p)
                p = info[p]["parent"]
            for a in arrays:
                if a.id not in chain:
                    fail(where(m), f"lies outside the grammar group of array {a.name}")
                    m.ups.append((a, 1))
                else:
                    m.ups.append((a, chain.index(a.id) + 1))
            if m.kind in ("int", "enum"):
                check_value(m, m.bits, m.width, fi, m)
                if m.kind == "enum":
                    check_enum(m.type_name, m.width, m)
            elif m.kind == "present":
                if not m.opt:
                    fail(where(m), "a present-only member is optional")
                if m.bits is not None:
                    fail(where(m), "a present-only member reads no bits")
            elif m.kind == "bits":
                check_bits(m, m, fi)
            elif m.kind == "type":
                if m.bits is not None or m.setter:
                    fail(where(m), "a member of a registered type takes no bits and no setter")
                else:
                    check_registered(m, m)
            elif m.kind == "struct":
                if m.bits is not None or m.setter:
                    fail(where(m), "a group takes no bits and no setter")
                walk(m.members, m.path, m.type_name, arrays, gpath + [m.name])
            elif m.kind == "array":
                if m.opt:
                    fail(where(m), "arrays are never optional; put the array in an optional group")
                if m.max <= 0:
                    fail(where(m), "an array holds at least one item")
                e = m.elem
                e.type_name = f"{m.type_name}_data"
                if e.kind == "present":
                    if m.setter is not None:
                        fail(where(m), "items of a present-only array have no setter")
                else:
                    s = setters.get(m.setter)
                    if m.setter is None:
                        fail(where(m), "needs its count setter")
                    elif s is None:
                        fail(where(m), f"no count setter {m.setter}")
                    elif s[0] != m.max:
                        fail(where(m), f"{m.setter} counts to {s[0]}, the array to {m.max}")
                    elif e.kind in ("int", "enum") and (s[1] == "kMembers" or s[2] != "kNone"):
                        fail(where(m), f"{m.setter} resets members; the items are plain values")
                    elif e.kind == "type" and (s[1] != "kWhole" or s[2] != "kNone"):
                        fail(where(m), f"{m.setter} resets members; items of a registered "
                                       "type are zeroed whole")
                if e.kind in ("int", "enum"):
                    e.width_ok = m.width_ok
                    e.path = m.path
                    check_value(m, m.bits, e.width, fi, m)
                    if e.kind == "enum":
                        check_enum(e.type_name, e.width, m)
                elif e.kind == "bits":
                    e.bits = m.bits
                    e.path = m.path
                    check_bits(e, m, fi)
                elif e.kind == "type":
                    if m.bits is not None:
                        fail(where(m), "an array of a registered type takes no bits")
                    else:
                        e.reader = m.reader
                        e.path = m.path
                        check_registered(e, m)
                elif e.kind == "struct":
                    if m.bits is not None:
                        fail(where(m), "a group array takes no bits")
                    walk(e.members, m.path, e.type_name, arrays + [m], gpath + [m.name])

    walk(struct.members, [], struct.name, [])
    for fid in range(grammar["first"], grammar["last"] + 1):
        if fid not in bound and fid not in skipped and not problems and not quiet:
            fail(f"{struct.where}: {struct.name}",
                 f"id {fid} ({'.'.join(info[fid]['path'])}) is neither bound nor skipped")
    for fid in sorted(skipped):
        if fid in bound:
            fail(f"{bound[fid].where}: {struct.name}.{'.'.join(bound[fid].path)}",
                 f"id {fid} is bound and skipped")
        elif fid not in info:
            fail(f"{struct.where}: {struct.name}", f"skipped id {fid} lies outside the structure")
    struct.skipped = sorted(skipped)


# --- emitting ------------------------------------------------------------------


def ctype(width):
    return f"uint{storage_bits(width)}_t"


def has_loc(m):
    return m.kind in ("int", "enum", "bits")


def elem_ctype(a):
    e = a.elem
    if e.kind in ("int", "enum"):
        return ctype(e.width)
    if e.kind == "bits":
        return f"Csn1Bits<{(e.max + 7) // 8}>" if e.fixed else f"Csn1DynBits<{(e.max + 7) // 8}>"
    if e.kind == "type":
        return f"::nas::rec::{e.reg}"
    return f"::nas::rec::{e.type_name}"


def levels(members, tname):
    """(type name, members) of every nested level below members, innermost first."""
    out = []
    for m in members:
        if m.kind == "struct":
            out += levels(m.members, m.type_name)
            out.append((m.type_name, m.members))
        elif m.kind == "array" and m.elem.kind == "struct":
            out += levels(m.elem.members, m.elem.type_name)
            out.append((m.elem.type_name, m.elem.members))
    return out


def emit_record(name, members, out):
    out.append(f"struct {name} {{")
    nloc = sum(1 for m in members if has_loc(m))
    if nloc:
        out.append(f"  LocationWord loc[{nloc}];")
    for m in members:
        if m.kind in ("int", "enum"):
            out.append(f"  {ctype(m.width)} {m.name};")
        elif m.kind == "bits":
            out.append(f"  uint8_t {m.name}[{(m.max + 7) // 8}];")
            if not m.fixed:
                out.append(f"  int32_t {m.name}_bits;")
        elif m.kind == "struct":
            out.append(f"  ::nas::rec::{m.type_name} {m.name};")
        elif m.kind == "type":
            out.append(f"  ::nas::rec::{m.reg} {m.name};")
        elif m.kind == "array":
            if m.elem.kind == "present":
                out.append(f"  Csn1Marks<{m.max}> {m.name};")
            else:
                out.append(f"  Csn1Array<{elem_ctype(m)}, {m.max}> {m.name};")
        if m.opt:
            out.append(f"  uint8_t {m.name}_present;")
    # Everything the converter can read, so that a record needs no zeroing
    # before its decoder runs: values, bit strings, location words, presence
    # flags and counts. The items of arrays are left as they are; a count
    # setter resets each item it takes into use.
    out.append("  void Clear() {")
    if nloc:
        out.append("    memset(loc, 0, sizeof loc);")
    for m in members:
        if m.kind in ("int", "enum"):
            out.append(f"    {m.name} = 0;")
        elif m.kind == "bits":
            out.append(f"    memset({m.name}, 0, sizeof {m.name});")
            if not m.fixed:
                out.append(f"    {m.name}_bits = 0;")
        elif m.kind == "struct":
            out.append(f"    {m.name}.Clear();")
        elif m.kind == "type":
            out.append(f"    memset(&{m.name}, 0, sizeof {m.name});")
        elif m.kind == "array":
            out.append(f"    {m.name}.Clear();")
        if m.opt:
            out.append(f"    {m.name}_present = 0;")
    out.append("  }")
    out.append("  void ResetOnGrow() { Clear(); }")
    out.append("  void ResetOnShrink() { Clear(); }")
    out.append("};")
    out.append("")


def member_ref(m):
    tn = m.type_name
    if m.kind in ("int", "present"):
        return f"NasTypeRef(new NasIntDesc({static_text(tn)}, {m.width}), true)"
    if m.kind == "enum":
        return f"NasTypeRef(MakeEnum_{tn}({m.width}), true)"
    if m.kind == "bits":
        return f"NasTypeRef(new NasBinaryDesc({static_text(tn)}, {m.max}, {'true' if m.fixed else 'false'}), true)"
    if m.kind == "struct":
        return f"NasTypeRef(BuildLevel_{tn}().release(), true)"
    if m.kind == "type":
        return f"NasTypeRef(TypeDesc_{m.reg}, false)"
    if m.kind == "array":
        return (f"NasTypeRef(new NasArrayDesc({static_text(tn)}, {member_ref(m.elem)}, {m.max}, false), "
                "true)")
    raise AssertionError(m.kind)


def reserve_members(members):
    """The builder line sizing the member slots once, before the appends."""
    return f"  type->members.Reserve({len(members)});"


def add_member(m):
    """The builder line appending member m; a present-only member prints as
    its name and 0, so the descriptor marks it."""
    if m.kind == "present" and m.opt:
        return f"  type->AddPresentOnlyMember({static_text(m.name)}, {member_ref(m)});"
    return (f"  type->AddMember({static_text(m.name)}, {member_ref(m)}, "
            f"{'true' if m.opt else 'false'});")


def emit_level_builder(name, members, out):
    out.append(f"std::unique_ptr<NasStructDesc> BuildLevel_{name}() {{")
    out.append(f"  auto type = std::make_unique<NasStructDesc>({static_text(name)});")
    out.append(reserve_members(members))
    for m in members:
        out.append(add_member(m))
    out.append("  return type;")
    out.append("}")
    out.append("")


def leaf_value(kind, dtype, value, loc):
    """Code making the value of a leaf of type expression dtype."""
    if kind in ("int", "present"):
        return f"Csn1IntValue({dtype}, {value}, {loc})"
    if kind == "enum":
        return f"Csn1EnumValue({dtype}, {value}, {loc})"
    raise AssertionError(kind)


def emit_level_filler(name, members, out):
    out.append(f"void Fill_{name}(NasStructValue* v, const rec::{name}* r) {{")
    loc = 0
    for i, m in enumerate(members):
        ind = "  "
        if m.opt:
            out.append(f"  if (r->{m.name}_present != 0) {{")
            ind = "    "
        mt = f"v->type->MemberAt({i})->Type()"
        if m.kind in ("int", "enum"):
            setter = "SetIntMember" if m.kind == "int" else "SetEnumMember"
            out.append(f"{ind}{setter}(v, {i}, static_cast<int32_t>(r->{m.name}), r->loc[{loc}]);")
        elif m.kind == "present":
            out.append(f"{ind}SetIntMember(v, {i}, 0, 0);")
        elif m.kind == "bits":
            cnt = str(m.max) if m.fixed else f"r->{m.name}_bits"
            out.append(f"{ind}SetBitsMember(v, {i}, r->{m.name}, sizeof r->{m.name}, {cnt}, "
                       f"r->loc[{loc}]);")
        elif m.kind == "type":
            out.append(f"{ind}PutMember(v, {i}, ToValue_{m.reg}(&r->{m.name}));")
        elif m.kind == "struct":
            out.append(f"{ind}{{")
            out.append(f"{ind}  auto s = NewStructValue({mt});")
            out.append(f"{ind}  Fill_{m.type_name}(s.get(), &r->{m.name});")
            out.append(f"{ind}  PutMember(v, {i}, s.release());")
            out.append(f"{ind}}}")
        elif m.kind == "array":
            e = m.elem
            out.append(f"{ind}{{")
            out.append(f"{ind}  auto a = NewArrayValue({mt});")
            if e.kind != "type":  # a registered type's converter binds its own type
                out.append(f"{ind}  const NasTypeDesc* et = a->Type()->ElementType();")
            if e.kind == "present":
                out.append(f"{ind}  const int32_t n = Csn1Bounded(r->{m.name}.count, kCsn1ResultCapacity);")
            else:
                out.append(f"{ind}  const int32_t n = Csn1Bounded(r->{m.name}.list.count, {m.max});")
            out.append(f"{ind}  for (int32_t k = 0; k < n; ++k) {{")
            if e.kind in ("int", "enum"):
                out.append(f"{ind}    Csn1Append(a.get(), {leaf_value(e.kind, 'et', f'r->{m.name}.list.item[k]', f'r->{m.name}.loc[k]')});")
            elif e.kind == "present":
                out.append(f"{ind}    Csn1Append(a.get(), {leaf_value('present', 'et', '0', '0')});")
            elif e.kind == "bits":
                cnt = str(e.max) if e.fixed else f"r->{m.name}.list.item[k].count"
                out.append(f"{ind}    Csn1Append(a.get(), Csn1BitsValue(et, "
                           f"r->{m.name}.list.item[k].bits, sizeof r->{m.name}.list.item[k].bits, "
                           f"{cnt}, r->{m.name}.loc[k]));")
            elif e.kind == "type":
                out.append(f"{ind}    Csn1Append(a.get(), ToValue_{e.reg}(&r->{m.name}.list.item[k]));")
            else:
                out.append(f"{ind}    auto s = NewStructValue(et);")
                out.append(f"{ind}    Fill_{e.type_name}(s.get(), &r->{m.name}.list.item[k]);")
                out.append(f"{ind}    Csn1Append(a.get(), s.release());")
            out.append(f"{ind}  }}")
            out.append(f"{ind}  PutMember(v, {i}, a.release());")
            out.append(f"{ind}}}")
        elif not m.opt:
            out.append(f"{ind}PutMember(v, {i}, {mt}->NewValue());")
        if has_loc(m):
            loc += 1
        if m.opt:
            out.append("  }")
    out.append("}")
    out.append("")


def emit_store_case(m, loc_index, out):
    """The case of member m's id: what its opening entry stores."""
    out.append(f"      case {m.id}: {{  // {'.'.join(m.path)}")
    base = "r->"
    done = 0  # path length already in base
    for k, (a, up) in enumerate(m.ups):
        base += "".join(f"{p}." for p in a.path[done:-1])
        out.append(f"        const int32_t k{k} = Csn1Element(e, i, {up}, {base}{a.name}.list.count);")
        out.append(f"        if (k{k} < 0) break;")
        base += f"{a.name}.list.item[k{k}]."
        done = len(a.path)
    base += "".join(f"{p}." for p in m.path[done:-1])
    tgt = f"{base}{m.name}"
    pos = "e[i].bitPosition"
    if m.kind in ("int", "enum"):
        out.append(f"        {tgt} = static_cast<{ctype(m.width)}>(ReadBitsOutOfLine(data, {pos}, {m.bits}));")
        out.append(f"        SetLocation(&{base}loc[{loc_index}], {pos}, {m.bits});")
    elif m.kind == "bits":
        if m.fixed:
            out.append(f"        Csn1StoreFixed(data, {pos}, {m.max}, {tgt}, sizeof {tgt}, "
                       f"&{base}loc[{loc_index}]);")
        else:
            out.append(f"        Csn1StoreDynamic(data, {pos}, Csn1Length(e, count, i), {tgt}, "
                       f"sizeof {tgt}, {m.max}, &{tgt}_bits, &{base}loc[{loc_index}]);")
    elif m.kind == "type":
        emit_reader(m, tgt, out)
    elif m.kind == "array":
        e = m.elem
        idx = "e[i].repetitionIndex"
        if e.kind == "present":
            out.append(f"        if (Csn1RaiseMarks(&{tgt}, {idx}) != 0) return kDecodeTooMany;")
        else:
            out.append(f"        if (Csn1Raise({m.setter}, {tgt}.list, {idx}) != 0) return kDecodeTooMany;")
        if e.kind in ("int", "enum"):
            out.append(f"        {tgt}.list.item[{idx}] = static_cast<{ctype(e.width)}>("
                       f"ReadBitsOutOfLine(data, {pos}, {m.bits}));")
            out.append(f"        SetLocation(&{tgt}.loc[{idx}], {pos}, {m.bits});")
        elif e.kind == "type":
            emit_reader(e, f"{tgt}.list.item[{idx}]", out)
        elif e.kind == "bits":
            it = f"{tgt}.list.item[{idx}]"
            if e.fixed:
                out.append(f"        Csn1StoreFixed(data, {pos}, {e.max}, {it}.bits, sizeof {it}.bits, "
                           f"&{tgt}.loc[{idx}]);")
            else:
                out.append(f"        Csn1StoreDynamic(data, {pos}, Csn1Length(e, count, i), "
                           f"{it}.bits, sizeof {it}.bits, {e.max}, &{it}.count, &{tgt}.loc[{idx}]);")
    if m.opt:
        out.append(f"        {tgt}_present = 1;")
    out.append("        break;")
    out.append("      }")


def emit_reader(m, tgt, out):
    """The reader of a registered type's record tgt over the field's bits."""
    how, fn = m.reader
    args = "data, e[i].bitPosition"
    if how == "by":
        out.append(f"        (void){fn}({args}, &{tgt}, Csn1Length(e, count, i));")
    else:
        out.append("        {")
        out.append("          uint32_t value = 0;")
        out.append(f"          (void){fn}({args}, &value, Csn1Length(e, count, i));")
        out.append(f"          {tgt}.{m.read_field} = static_cast<decltype({tgt}.{m.read_field})>(value);")
        out.append("        }")


def store_cases(members, out):
    loc = 0
    for m in members:
        if m.id is not None and (m.kind != "struct" or m.opt):
            emit_store_case(m, loc, out)
        if has_loc(m):
            loc += 1
        if m.kind == "struct":
            store_cases(m.members, out)
        elif m.kind == "array" and m.elem.kind == "struct":
            store_cases(m.elem.members, out)


def emit_structure(s, out):
    nested = levels(s.members, s.name)
    out.append("namespace {")
    out.append("")
    for name, members in nested:
        emit_level_builder(name, members, out)
    for name, members in nested:
        emit_level_filler(name, members, out)
    emit_level_filler(s.name, s.members, out)
    out.append("}  // namespace")
    out.append("")
    out.append(f"NasStructDesc* TypeDesc_{s.name} = nullptr;")
    out.append("")
    out.append(f"void BuildType_{s.name}() {{")
    out.append(f"  auto type = std::make_unique<NasStructDesc>({static_text(s.name)});")
    out.append(reserve_members(s.members))
    for m in s.members:
        out.append(add_member(m))
    out.append(f"  TypeDesc_{s.name} = type.get();")
    out.append("  RegisterType(type.release());")
    out.append("}")
    out.append("")
    out.append(f"NasStructValue* ToValue_{s.name}(const rec::{s.name}* r) {{")
    out.append(f"  if (TypeDesc_{s.name} == nullptr) EnsureTypesBuilt(BuildAllTypes);")
    out.append(f"  std::unique_ptr<NasStructValue> v(NewStructValueOf(TypeDesc_{s.name}));")
    out.append(f"  Fill_{s.name}(v.get(), r);")
    out.append("  return v.release();")
    out.append("}")
    out.append("")
    out.append(f"DecodeResult StoreCsn1_{s.name}(BitSource data, const Csn1ResultEntry* e, "
               f"int32_t count, rec::{s.name}* r) {{")
    cases = []
    store_cases(s.members, cases)
    if s.skipped:
        cases.insert(0, "      // passed over: " + " ".join(str(x) for x in s.skipped))
    out.append("  (void)data;")
    if not any(c.strip().startswith("case") for c in cases):
        out.append("  (void)e;")
        out.append("  (void)count;")
        out.append("  (void)r;")
        out.append("  return 0;")
    else:
        out.append("  for (int32_t i = 0; i < count; ++i) {")
        out.append("    if (e[i].repetitionIndex < 0) continue;")
        out.append("    switch (e[i].fieldId) {")
        out += cases
        out.append("      default:")
        out.append("        break;")
        out.append("    }")
        out.append("  }")
        out.append("  return 0;")
    out.append("}")
    out.append("")
    out.append(f"DecodeResult DecodeCsn1_{s.name}(BitSource data, int32_t start, rec::{s.name}* r, "
               "int32_t length) {")
    out.append("  r->Clear();")
    out.append("  Csn1Context ctx;")
    if s.padded:
        out.append(f"  DecodeResult res = RunCsn1Structure(&ctx, {s.number}, data, start, length);")
        out.append("  // Zeros to the end are the sender's padding, cut short as a field.")
        out.append("  const int32_t held = Csn1HeldBits(data, start, length);")
        out.append("  if (res >= 0 && res < held && Csn1ZerosTo(data, start + res, start + held)) res = held;")
    else:
        out.append(f"  const DecodeResult res = RunCsn1Structure(&ctx, {s.number}, data, start, length);")
    out.append(f"  const DecodeResult stored = StoreCsn1_{s.name}(data, ctx.results, Csn1ResultsHeld(ctx), r);")
    out.append("  return stored < 0 ? stored : res;")
    out.append("}")
    out.append("")


RECORDS_INCLUDE = "#include \"nas/catalogue/csn1_records.h\""
HEAD = "// Generated by nas/catalogue/csn1_binding.py from the CSN.1 structure tables. Do not edit."


def emit_files(structs, outdir, tables):
    rh = [HEAD, "// The decoded records of the CSN.1 structures; catalogue.h includes them.",
          "#pragma once", "", "#include <stdint.h>", "#include <string.h>", "",
          "#include \"nas/catalogue/csn1_support.h\"", "", "namespace nas {", "namespace rec {", ""]
    for s in structs:
        for name, members in levels(s.members, s.name):
            emit_record(name, members, rh)
        emit_record(s.name, s.members, rh)
    rh += ["}  // namespace rec", "}  // namespace nas"]
    h = [HEAD, "#pragma once", "", "#include <stdint.h>", "",
         "#include \"nas/catalogue/catalogue.h\"", "#include \"nas/catalogue/csn1_records.h\"",
         "#include \"nas/catalogue/csn1_support.h\"", "", "namespace nas {", ""]
    for s in structs:
        h.append(f"// {s.name}: structure {s.number} of the CSN.1 program.")
        h.append(f"DecodeResult DecodeCsn1_{s.name}(BitSource data, int32_t start, "
                 f"rec::{s.name}* r, int32_t length);")
        h.append(f"DecodeResult StoreCsn1_{s.name}(BitSource data, const Csn1ResultEntry* e, "
                 f"int32_t count, rec::{s.name}* r);")
    h.append("")
    h.append("// The bound structures by name, for tools; nullptr for another name.")
    h.append("const Csn1Structure* FindCsn1Structure(const char* name);")
    h.append("// Their number, and each by its place (0 .. count - 1), for tools that list them.")
    h.append("int32_t Csn1StructureCount();")
    h.append("const Csn1Structure& Csn1StructureAt(int32_t index);")
    h.append("")
    h.append("}  // namespace nas")
    os.makedirs(os.path.join(outdir, "nas", "catalogue"), exist_ok=True)
    write(os.path.join(outdir, "nas", "catalogue", "csn1_records.h"), rh)
    write(os.path.join(outdir, "nas", "catalogue", "csn1_structures.h"), h)
    for base in tables:
        c = [HEAD, "#include <memory>", "", "#include \"nas/catalogue/csn1_structures.h\"",
             "#include \"nas/enums/factories.h\"", "#include \"nas/registry.h\"", "",
             "namespace nas {", ""]
        for s in structs:
            if s.table == base:
                emit_structure(s, c)
        c.append("}  // namespace nas")
        write(os.path.join(outdir, f"csn1_{base}.cpp"), c)
    c = [HEAD, "#include <string.h>", "", "#include <memory>", "",
         "#include \"nas/catalogue/csn1_structures.h\"", "", "namespace nas {", "",
         "namespace {", "",
         "template <class R, DecodeResult (*Decode)(BitSource, int32_t, R*, int32_t),",
         "          NasStructValue* (*Convert)(const R*)>",
         "NasStructValue* DecodeAndConvert(BitSource data, DecodeResult* result) {",
         "  // Not zeroed: the decoder clears what the converter reads first, also",
         "  // when it fails.",
         "  auto r = std::make_unique_for_overwrite<R>();",
         "  *result = Decode(data, 0, r.get(), data.bitEnd);",
         "  return Convert(r.get());",
         "}", "",
         f"const Csn1Structure kStructures[{max(len(structs), 1)}] = {{"]
    for s in structs:
        c.append(f"    {{\"{s.name}\", &DecodeAndConvert<rec::{s.name}, DecodeCsn1_{s.name}, "
                 f"ToValue_{s.name}>}},")
    if not structs:
        c.append("    {nullptr, nullptr},")
    c += ["};", "", "}  // namespace", "",
          "const Csn1Structure* FindCsn1Structure(const char* name) {",
          "  if (name == nullptr) return nullptr;",
          "  for (const Csn1Structure& s : kStructures)",
          "    if (s.name != nullptr && strcmp(s.name, name) == 0) return &s;",
          "  return nullptr;",
          "}", "",
          "int32_t Csn1StructureCount() {",
          f"  return {len(structs)};",
          "}", "",
          "const Csn1Structure& Csn1StructureAt(int32_t index) {",
          "  return kStructures[index];",
          "}", "", "}  // namespace nas"]
    write(os.path.join(outdir, "csn1_index.cpp"), c)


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


# --- the family ------------------------------------------------------------------


def registered_members(members):
    """Every member and array item of a registered type below members."""
    for m in members:
        if m.kind == "type":
            yield m
        elif m.kind == "array" and m.elem.kind == "type":
            yield m.elem
        elif m.kind == "struct" or (m.kind == "array" and m.elem.kind == "struct"):
            yield from registered_members(m.members if m.kind == "struct" else m.elem.members)

# What read() found, for the emitters: the bound structures and the stems of
# the family's tables; active when the catalogue was given any of its files.
state = {"active": False, "structs": [], "tables": []}


def register(catalogue):
    """Adds the family to gen_catalogue (the module, handed over once): its
    table files (*.csn1 and the id table *.ids), the records' include in the
    catalogue's header, and its own headers and sources."""
    fail = catalogue.fail

    def read(types, paths, args):
        """Reads and checks the family's tables and adds one catalogue type per
        bound structure, so that the build order, BuildAllTypes, the descriptor
        lookup and the references of other types cover them."""
        state.update(active=bool(paths), structs=[], tables=[])
        if not paths:
            return
        before = len(catalogue.errors)
        ids = [p for p in paths if p.endswith(".ids")]
        csn1 = [p for p in paths if p.endswith(".csn1")]
        if csn1 and not ids:
            fail("csn1_binding", "no id table (*.ids) among the tables")
            return
        grammar = {}
        for p in ids:
            grammar.update(read_ids(p))
        widths = read_enum_widths(args.enums)
        setters = read_setters()
        tables = [read_table(p, fail) for p in csn1]
        state["tables"] = [os.path.splitext(os.path.basename(p))[0] for p in csn1]
        lists = {}
        for t in tables:
            for name, lst in t.lists.items():
                if name in lists:
                    fail(lst.where, f"list {name} defined twice")
                lists[name] = lst
        numbers = {}
        registered = {t.name: t for t in types}
        for t in tables:
            for s in t.structs:
                s.members = expand(s.members, lists, fail, s.name)
                g = grammar.get(s.name)
                if g is None:
                    fail(s.where, f"{s.name}: no grammar structure of this name")
                    continue
                if g["number"] != s.number:
                    fail(s.where, f"{s.name}: the grammar numbers it {g['number']}, not {s.number}")
                    continue
                if s.number in numbers:
                    fail(s.where, f"{s.name}: structure {s.number} is bound twice")
                numbers[s.number] = s
                bind(s, g, widths, setters, fail, quiet=len(catalogue.errors) > before,
                     registered=registered)
                state["structs"].append(s)
                proxy = catalogue.Type("struct", s.name, s.where)
                proxy.owner = family
                types.append(proxy)

    def check(cat):
        # A registered type that a structure holds is built before it.
        for s in state["structs"]:
            for m in registered_members(s.members):
                r = cat.rank.get(m.reg)
                if r is not None and s.name in cat.rank and r >= cat.rank[s.name]:
                    fail(m.where, f"{s.name}.{'.'.join(m.path)}: {m.reg} is built after "
                                  f"{s.name}")

    def type_record(cat, t, out):
        # The records come from csn1_records.h, included once at file scope
        # where the first of them would stand, so that the types built after
        # them can hold them.
        if RECORDS_INCLUDE not in out:
            out += ["}  // namespace rec", "}  // namespace nas", RECORDS_INCLUDE,
                    "namespace nas {", "namespace rec {"]

    def write_files(cat, outdir):
        if not state["active"]:
            return  # a catalogue without the family
        structs = sorted(state["structs"], key=lambda s: cat.rank.get(s.name, 1 << 30))
        emit_files(structs, outdir, state["tables"])

    def declarations(cat, h):
        # The structure decoders, for the message bodies that name them
        # (by=DecodeCsn1_<T>); csn1_structures.h declares them again.
        for s in state["structs"]:
            h.append(f"DecodeResult DecodeCsn1_{s.name}(BitSource data, int32_t start, "
                     f"rec::{s.name}* r, int32_t length);")

    family = catalogue.Family("CSN.1 structures", tables=(".csn1", ".ids"), read=read, check=check,
                              type_record=type_record, write=write_files,
                              declarations=declarations, readers=("DecodeCsn1_",))
    # Every decoder of the family clears its own record first (Clear), so a
    # message record holding one need not zero it.
    family.clears_own_records = True
    catalogue.FAMILIES.append(family)
