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
overflow a record field.
"""

import argparse
import os
import re
import sys

import csn1_binding

errors = []


def fail(where, text):
    errors.append(f"{where}: {text}")


# --- reading ---------------------------------------------------------------


class Member:
    def __init__(self, name, kind, args, opt, where):
        self.name = name
        self.kind = kind  # int enum bits shared array
        self.args = args
        self.opt = opt
        self.where = where
        self.field = None  # message layout (dict) or None
        self.sub = None  # the inline struct type of an "inline" member or array element

    # scalar members of width 0 keep no record field
    def width(self):
        if self.kind in ("int", "enum"):
            return int(self.args[0])
        if self.kind == "bits":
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
    if kind == "array" and len(rest) == 3 and rest[0].isdigit() and rest[1] in ("int", "shared"):
        return Member(name, kind, rest, opt, where)
    if kind == "struct" and not rest:
        return Member(name, "inline", [], opt, where)
    if kind == "array" and len(rest) == 2 and rest[0].isdigit() and rest[1] == "struct":
        return Member(name, "array", [rest[0], "inline", None], opt, where)
    fail(where, f"bad member line: {' '.join(tokens)}")
    return None


FIELD_KINDS = ("V", "V1", "V2", "LV", "TV", "TV1", "TLV", "T")


def parse_field(tokens, where):
    if not tokens or tokens[0] not in FIELD_KINDS:
        fail(where, f"bad field kind in: {' '.join(tokens)}")
        return None
    f = {"kind": tokens[0], "iei": None, "lo": None, "hi": None, "by": None, "errid": None}
    for t in tokens[1:]:
        key, _, val = t.partition("=")
        if key == "iei":
            f["iei"] = int(val, 16)
        elif key == "bits":
            if ".." in val:
                lo, hi = val.split("..")
                f["lo"], f["hi"] = int(lo), int(hi)
            else:
                f["lo"] = f["hi"] = int(val)
        elif key == "by":
            f["by"] = val
        elif key == "errid":
            parts = val.split("/")
            if len(parts) != 3:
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
    return f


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
                    if tok[0] in ("struct", "union") and len(tok) == 2:
                        stack.append(Type(tok[0], tok[1], where))
                    elif tok[0] == "message" and len(tok) == 5 and tok[2] in ("skip", "ti") \
                            and tok[3] == "errid":
                        t = Type("message", tok[1], where)
                        t.header = tok[2]
                        t.errid = int(tok[4])
                        stack.append(t)
                    elif tok[0] == "array" and len(tok) == 5 and tok[3] in ("int", "shared"):
                        t = Type("array", tok[1], where)
                        t.array = (int(tok[2]), tok[3], tok[4])
                        types.append(t)
                    else:
                        fail(where, f"expected a type or message: {line}")
                    continue
                cur = stack[-1]
                if tok == ["end"]:
                    stack.pop()
                    if not stack:
                        types.append(cur)
                    continue
                if cur.kind == "message" and tok == ["spare_padding"]:
                    m = Member("spare_padding", "bits", ["4800", "dynamic"], False, where)
                    m.field = {"kind": "spare"}
                    cur.members.append(m)
                    continue
                left, bar, right = line.partition("|")
                m = parse_member(left.split(), where)
                if m is None:
                    continue
                if cur.kind == "message" and len(stack) == 1:
                    if not bar:
                        fail(where, "message member without its field kind")
                        continue
                    m.field = parse_field(right.split(), where)
                elif bar:
                    fail(where, "field kind outside a message")
                cur.members.append(m)
                if m.kind == "inline" or (m.kind == "array" and m.args[1] == "inline"):
                    if cur.kind == "union":
                        fail(where, "union alternatives refer to registered types")
                    path = f"{cur.name}_{m.name}" + ("_data" if m.kind == "array" else "")
                    sub = Type("struct", path, where)
                    sub.inline = True
                    m.sub = sub
                    stack.append(sub)
        if stack:
            fail(stack[0].where, f"{stack[0].name} has no end")
    return types


def inline_types(t):
    """The inline struct types of t, innermost first."""
    out = []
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
    return sets


# --- checks ----------------------------------------------------------------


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


def check(types, order, enum_widths, sets, relaxed=False):
    by_name = {}
    for t in types:
        if t.name in by_name:
            fail(t.where, f"{t.name} defined twice")
        by_name[t.name] = t
    rank = {n: i for i, n in enumerate(order)}
    for t in types:
        if t.name not in rank:
            fail(t.where, f"{t.name} has no place in the build order")
    # references point to types built earlier
    for t in types:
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
    for t in types + [i for t in types for i in inline_types(t)]:
        for m in t.members:
            if m.kind == "enum":
                en = f"{t.name}_{m.name}"
                if en not in enum_widths:
                    fail(m.where, f"no enumerated type {en}")
                elif enum_widths[en] != int(m.args[0]):
                    fail(m.where, f"{en} is {enum_widths[en]} bits wide in the enumerations")
            if t.kind == "union" and m.kind != "shared":
                fail(m.where, "union alternatives refer to registered types")
            if m.kind == "shared" and by_name.get(m.args[0]) and \
                    by_name[m.args[0]].kind == "message":
                fail(m.where, "a member cannot hold a whole message")
    # message layouts
    for t in types:
        if t.kind != "message":
            continue
        if not t.members or t.members[-1].name != "spare_padding":
            fail(t.where, f"{t.name} must end with spare_padding")
        if sum(1 for m in t.members if m.name == "spare_padding") != 1:
            fail(t.where, f"{t.name} needs exactly one spare_padding")
        seen_half = None
        for m in t.members:
            f = m.field
            if f is None or f["kind"] == "spare":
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
                if k in ("LV", "TLV"):
                    fail(m.where, "by=read takes fixed-length fields")
            elif by == "copy":
                if m.kind != "bits":
                    fail(m.where, "by=copy takes bit-string members")
                elif f["hi"] > int(m.args[0]):
                    fail(m.where, "accepted length exceeds the bit string")
            elif by is not None:
                if not by.startswith("DecodeIE_"):
                    fail(m.where, f"unknown reader {by}")
                if m.kind != "shared":
                    fail(m.where, "element decoders fill shared types")
            if k in ("LV", "TLV") and (f["lo"] % 8 or f["hi"] % 8 or f["lo"] > f["hi"]):
                fail(m.where, "length bounds are whole octets, lo <= hi")
        nums, _ = errid_layout(t)
        for m in t.members:
            given = m.field.get("errid") if m.field else None
            if given is None:
                continue
            for what, g, want in zip(("size", "error", "too-short"), given, nums[m.name]):
                if g is not None and g != want:
                    fail(m.where, f"ERRID {g} of the {what} line of {t.name}.{m.name} "
                                  f"breaks the numbering (expected {want})")
    if relaxed:
        return
    # message bases follow one another in numbering order
    numbering = []
    for s in sets:
        if s["name"] in ("L3Uplink", "L3Downlink"):
            for _, msg in s["messages"]:
                if msg not in numbering:
                    numbering.append(msg)
    for a, b in zip(numbering, numbering[1:]):
        ta, tb = by_name.get(a), by_name.get(b)
        if ta and tb and ta.kind == "message" and tb.kind == "message":
            _, size = errid_layout(ta)
            if ta.errid + size != tb.errid:
                fail(tb.where, f"ERRID base {tb.errid} of {b} should be {ta.errid + size}")
    for t in types:
        if t.kind == "message" and t.name not in numbering:
            fail(t.where, f"{t.name} is in no layer-3 message set")


# --- emitting --------------------------------------------------------------


def ctype_of_width(w):
    return "uint8_t" if w <= 8 else ("uint16_t" if w <= 16 else "uint32_t")


def desc_class(t):
    return {"struct": "NasStructDesc", "message": "NasStructDesc", "union": "NasUnionDesc",
            "array": "NasArrayDesc"}[t.kind]


def value_class(t):
    return {"struct": "NasStructValue", "message": "NasStructValue", "union": "NasUnionValue",
            "array": "NasArrayValue"}[t.kind]


def all_members(t):
    if t.kind != "message" or t.header != "ti":
        return t.members
    ti = [Member("TI_Value", "int", ["3"], False, t.where),
          Member("TI_Flag", "int", ["1"], False, t.where)]
    return ti + t.members


def emit_record(t, out):
    out.append(f"struct {t.name} {{")
    if t.kind == "array":
        mx, ek, ea = t.array
        if ek == "int":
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
            out.append(f"    ::nas::rec::{m.args[0]} {m.name};")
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
            if ek == "int":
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
        return f"NasTypeRef(new NasIntDesc(\"{tn}\", {m.args[0]}), true)"
    if m.kind == "enum":
        return f"NasTypeRef(MakeEnum_{tn}({m.args[0]}), true)"
    if m.kind == "bits":
        return (f"NasTypeRef(new NasBinaryDesc(\"{tn}\", {m.args[0]}, "
                f"{'true' if m.args[1] == 'fixed' else 'false'}), true)")
    if m.kind == "shared":
        return f"NasTypeRef(TypeDesc_{m.args[0]}, false)"
    if m.kind == "inline":
        return f"NasTypeRef(BuildInline_{m.sub.name}().release(), true)"
    if m.kind == "array":
        mx, ek, ea = m.args
        if ek == "int":
            el = f"NasTypeRef(new NasIntDesc(\"{tn}_data\", {ea}), true)"
        elif ek == "inline":
            el = f"NasTypeRef(BuildInline_{m.sub.name}().release(), true)"
        else:
            el = f"NasTypeRef(TypeDesc_{ea}, false)"
        return f"NasTypeRef(new NasArrayDesc(\"{tn}\", {el}, {mx}, false), true)"
    raise AssertionError(m.kind)


def emit_inline_builder(t, out):
    out.append(f"std::unique_ptr<NasStructDesc> BuildInline_{t.name}() {{")
    out.append(f"  auto type = std::make_unique<NasStructDesc>(\"{t.name}\");")
    for m in t.members:
        out.append(f"  type->AddMember(\"{m.name}\", {member_ref(t, m)}, "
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
        el = (f"NasTypeRef(new NasIntDesc(\"{t.name}_data\", {ea}), true)" if ek == "int"
              else f"NasTypeRef(TypeDesc_{ea}, false)")
        out.append(f"  auto type = std::make_unique<NasArrayDesc>(\"{t.name}\", {el}, {mx}, false);")
    else:
        out.append(f"  auto type = std::make_unique<{cls}>(\"{t.name}\");")
        for m in all_members(t):
            if t.kind == "union":
                out.append(f"  type->AddAlternative(\"{m.name}\", {member_ref(t, m)});")
            else:
                out.append(f"  type->AddMember(\"{m.name}\", {member_ref(t, m)}, "
                           f"{'true' if m.opt else 'false'});")
    out.append(f"  TypeDesc_{t.name} = type.get();")
    out.append("  RegisterType(type.release());")
    out.append("}")
    out.append("")


def emit_converter(t, out):
    cls = value_class(t)
    out.append(f"{cls}* ToValue_{t.name}(const rec::{t.name}* r) {{")
    out.append(f"  if (TypeDesc_{t.name} == nullptr) EnsureTypesBuilt(BuildAllTypes);")
    out.append(f"  const {desc_class(t)}* d = TypeDesc_{t.name};")
    out.append(f"  auto v = std::make_unique<{cls}>(d);")
    if t.kind == "array":
        mx, ek, ea = t.array
        out.append(f"  int32_t n = r->count < 0 ? 0 : (r->count > {mx} ? {mx} : r->count);")
        out.append("  for (int32_t i = 0; i < n; ++i) {")
        if ek == "int":
            out.append("    auto e = std::make_unique<NasIntValue>("
                       "static_cast<const NasIntDesc*>(d->ElementType()), "
                       "static_cast<int32_t>(r->data[i]));")
            out.append("    e->location = r->loc[i];")
            out.append("    v->Append(e.get());")
            out.append("    e.release();")
        else:
            out.append(f"    std::unique_ptr<NasValue> e(ToValue_{ea}(&r->data[i]));")
            out.append("    v->Append(e.get());")
            out.append("    e.release();")
        out.append("  }")
        out.append("  return v.release();")
        out.append("}")
        out.append("")
        return
    if t.kind == "union":
        out.append("  switch (r->choice) {")
        for i, m in enumerate(t.members):
            out.append(f"    case {i + 1}:")
            out.append(f"      v->SetChoice({i}, ToValue_{m.args[0]}(&r->u.{m.name}));")
            out.append("      break;")
        out.append("    default:")
        out.append("      break;")
        out.append("  }")
        out.append("  return v.release();")
        out.append("}")
        out.append("")
        return
    emit_struct_body(t, out)


def emit_inline_converter(t, out):
    out.append(f"NasStructValue* ConvertInline_{t.name}(const NasStructDesc* d, "
               f"const rec::{t.name}* r) {{")
    out.append("  auto v = std::make_unique<NasStructValue>(d);")
    emit_struct_body(t, out)


def emit_struct_body(t, out):
    """The member values of a struct value v of descriptor d from record r."""
    loc = 0
    for i, m in enumerate(all_members(t)):
        ind = "  "
        if m.opt:
            out.append(f"  if (r->{m.name}_present != 0) {{")
            ind = "    "
        mt = f"d->MemberAt({i})->Type()"
        if m.kind in ("int", "enum"):
            vc = "NasIntValue" if m.kind == "int" else "NasEnumValue"
            dc = "NasIntDesc" if m.kind == "int" else "NasEnumDesc"
            if m.width() == 0:
                out.append(f"{ind}v->SetMember({i}, new {vc}(static_cast<const {dc}*>({mt}), 0));")
            else:
                out.append(f"{ind}{{")
                out.append(f"{ind}  auto* n = new {vc}(static_cast<const {dc}*>({mt}), "
                           f"static_cast<int32_t>(r->{m.name}));")
                out.append(f"{ind}  n->location = r->loc[{loc}];")
                out.append(f"{ind}  v->SetMember({i}, n);")
                out.append(f"{ind}}}")
        elif m.kind == "bits":
            size = (int(m.args[0]) + 7) // 8
            cnt = f"r->{m.name}_bits" if m.args[1] == "dynamic" else m.args[0]
            out.append(f"{ind}{{")
            out.append(f"{ind}  auto* n = NasBinaryValue::FromBits("
                       f"static_cast<const NasBinaryDesc*>({mt}), r->{m.name}, {size}, {cnt});")
            out.append(f"{ind}  n->location = r->loc[{loc}];")
            out.append(f"{ind}  v->SetMember({i}, n);")
            out.append(f"{ind}}}")
        elif m.kind == "shared":
            out.append(f"{ind}v->SetMember({i}, ToValue_{m.args[0]}(&r->{m.name}));")
        elif m.kind == "inline":
            out.append(f"{ind}v->SetMember({i}, ConvertInline_{m.sub.name}("
                       f"static_cast<const NasStructDesc*>({mt}), &r->{m.name}));")
        elif m.kind == "array":
            mx, ek, ea = m.args
            out.append(f"{ind}{{")
            out.append(f"{ind}  const auto* at = static_cast<const NasArrayDesc*>({mt});")
            out.append(f"{ind}  auto a = std::make_unique<NasArrayValue>(at);")
            out.append(f"{ind}  int32_t n = r->{m.name}.count < 0 ? 0 : "
                       f"(r->{m.name}.count > {mx} ? {mx} : r->{m.name}.count);")
            out.append(f"{ind}  for (int32_t i = 0; i < n; ++i) {{")
            if ek == "int":
                out.append(f"{ind}    auto e = std::make_unique<NasIntValue>("
                           "static_cast<const NasIntDesc*>(at->ElementType()), "
                           f"static_cast<int32_t>(r->{m.name}.data[i]));")
                out.append(f"{ind}    e->location = r->{m.name}.loc[i];")
            elif ek == "inline":
                out.append(f"{ind}    std::unique_ptr<NasValue> e(ConvertInline_{m.sub.name}("
                           "static_cast<const NasStructDesc*>(at->ElementType()), "
                           f"&r->{m.name}.data[i]));")
            else:
                out.append(f"{ind}    std::unique_ptr<NasValue> e(ToValue_{ea}(&r->{m.name}.data[i]));")
            out.append(f"{ind}    a->Append(e.get());")
            out.append(f"{ind}    e.release();")
            out.append(f"{ind}  }}")
            out.append(f"{ind}  v->SetMember({i}, a.release());")
            out.append(f"{ind}}}")
        if m.has_loc():
            loc += 1
        if m.opt:
            out.append("  }")
    out.append("  return v.release();")
    out.append("}")
    out.append("")


def emit_decoder(t, out):
    n = t.name
    nums, _ = errid_layout(t)
    # later-IE list
    later = []
    first_opt = next((i for i, m in enumerate(t.members) if m.opt), None)
    index = {}
    if first_opt is not None:
        for m in t.members[first_opt:]:
            f = m.field
            if f["kind"] in ("TV", "TV1", "TLV", "T"):
                index[m.name] = len(later)
                if f["kind"] == "TV1":
                    later.append((f["iei"] << 4 & 0xF0, 0xF0, 0 if m.opt else 1))
                else:
                    later.append((f["iei"], 0xFF, 0 if m.opt else 1))
        later += [(0, 0, 1), (0, 0, 2)]
        out.append(f"const LaterIe kLater_{n}[] = {{")
        for v, mk, fl in later:
            out.append(f"    {{0x{v:02X}, 0x{mk:02X}, {fl}}},")
        out.append("};")
        out.append("")
    out.append(f"DecodeResult Decode_{n}(BitSource data, int32_t start, rec::{n}* r, "
               "int32_t length) {")
    out.append("  const int32_t end = ClampEnd(start, length);")
    out.append("  const BitSource in = Window(data, end);")
    out.append("  int32_t pos = start;")
    loc = 0

    def short_fail(m, ind, optional):
        _, _, short = nums[m.name]
        out.append(f"{ind}if (pos > end) {{")
        out.append(f"{ind}  WriteDecodeError({short}, \"Message too short decoding subfield {m.name}\");")
        if optional:
            out.append(f"{ind}  r->{m.name}_present = 0;")
            out.append(f"{ind}  pos = end;")
        else:
            out.append(f"{ind}  return kDecodeTooShort;")
        out.append(f"{ind}}}")

    def take_fixed(m, at, nbits, ind, optional, locidx):
        """Reads, copies or decodes nbits at `at` (an expression)."""
        by = m.field["by"]
        _, error, _ = nums[m.name]
        if by == "read":
            out.append(f"{ind}r->{m.name} = static_cast<{ctype_of_width(m.width())}>("
                       f"ReadBits(in, {at}, {nbits}));")
            out.append(f"{ind}SetLocation(&r->loc[{locidx}], {at}, {nbits});")
        elif by == "copy":
            out.append(f"{ind}CopyBits(BitSink(r->{m.name}, sizeof r->{m.name}), 0, in, {at}, "
                       f"{nbits});")
            out.append(f"{ind}SetLocation(&r->loc[{locidx}], {at}, {nbits});")
            if m.args[1] == "dynamic":
                out.append(f"{ind}r->{m.name}_bits = {nbits};")
        else:
            out.append(f"{ind}if ({by}(in, {at}, &r->{m.name}, {nbits}) != {nbits}) {{")
            out.append(f"{ind}  WriteDecodeError({error}, \"Error decoding subfield {m.name}\");")
            if optional:
                out.append(f"{ind}  r->{m.name}_present = 0;")
            else:
                out.append(f"{ind}  return kDecodeTooShort;")
            out.append(f"{ind}}}")

    def take_length(m, ind, optional, locidx):
        """Length octet, size test, then the value of that many octets."""
        f = m.field
        size, error, short = nums[m.name]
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
        out.append(f"{ind}  const int32_t m = 8 * static_cast<int32_t>(ReadBits(in, pos, 8));")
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
        if by == "copy":
            out.append(f"{ind}  SetLocation(&r->loc[{locidx}], pos, m);")
            out.append(f"{ind}  if (m > 0) {{")
            out.append(f"{ind}    CopyBits(BitSink(r->{m.name}, sizeof r->{m.name}), 0, in, pos, m);")
            if m.args[1] == "dynamic":
                out.append(f"{ind}    r->{m.name}_bits = m;")
            out.append(f"{ind}  }}")
        else:
            out.append(f"{ind}  if ({by}(in, pos, &r->{m.name}, m) != m) {{")
            out.append(f"{ind}    WriteDecodeError({error}, \"Error decoding subfield {m.name}\");")
            if optional:
                out.append(f"{ind}    r->{m.name}_present = 0;")
            else:
                out.append(f"{ind}    return kDecodeTooShort;")
            out.append(f"{ind}  }}")
        out.append(f"{ind}  pos += m;")
        out.append(f"{ind}}}")

    for m in t.members:
        f = m.field
        k = f["kind"]
        locidx = loc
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
            take_fixed(m, "pos", f["hi"], "  ", False, locidx)
            out.append(f"  pos += {f['hi']};")
            short_fail(m, "  ", False)
        elif k == "V1":
            take_fixed(m, "pos + 4", 4, "  ", False, locidx)
            out.append("  pos += 4;")
            short_fail(m, "  ", False)
        elif k == "V2":
            take_fixed(m, "pos - 4", 4, "  ", False, locidx)
            out.append("  pos += 4;")
            short_fail(m, "  ", False)
        elif k == "LV":
            take_length(m, "  ", False, locidx)
            short_fail(m, "  ", False)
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
                take_length(m, "  ", False, locidx)
            else:
                take_fixed(m, "pos", f["hi"], "  ", False, locidx)
                out.append(f"  pos += {f['hi']};")
            short_fail(m, "  ", False)
        else:
            width = 4 if k == "TV1" else 8
            out.append("  {")
            out.append(f"    const int s = SeekOptionalIe(0x{f['iei']:02X}, {width}, in, &pos, end, "
                       f"IeiSkipTable, kIeiSkipTableCount, &kLater_{n}[{index[m.name]}]);")
            out.append("    if (s < 0) return s;")
            out.append(f"    if (s == 0x{f['iei']:02X}) {{")
            out.append(f"      r->{m.name}_present = 1;")
            out.append(f"      pos += {width};")
            if k in ("TV", "TV1"):
                take_fixed(m, "pos", f["hi"], "      ", True, locidx)
                out.append(f"      pos += {f['hi']};")
            elif k == "TLV":
                take_length(m, "      ", True, locidx)
            short_fail(m, "      ", True)
            if k == "TLV":
                out.append(f"    after_{m.name}:;")
            out.append("    }")
            out.append("  }")
        if m.has_loc():
            loc += 1
    out.append("  return pos - start;")
    out.append("}")
    out.append("")
    # header wrapper
    out.append(f"DecodeResult DecodeL3_{n}(BitSource data, int32_t start, rec::{n}* r, "
               "int32_t length) {")
    if t.header == "ti":
        out.append("  const uint32_t tiValue = ReadBits(data, start + 1, 3);")
    out.append(f"  const DecodeResult res = Decode_{n}(data, start + 16, r, length - 16);")
    out.append("  if (res < 0) return res;")
    if t.header == "ti":
        out.append("  r->TI_Flag = static_cast<uint8_t>(ReadBits(data, start, 1));")
        out.append("  r->TI_Value = static_cast<uint8_t>(tiValue);")
    out.append("  return res + 16;")
    out.append("}")
    out.append("")


def emit(types, order, sets, outdir):
    by_name = {t.name: t for t in types}
    rank = {nm: i for i, nm in enumerate(order)}
    ordered = sorted(types, key=lambda t: rank.get(t.name, 1 << 30))

    h = ["// Generated by gen_catalogue.py from the catalogue tables. Do not edit.",
         "#pragma once", "", "#include <stdint.h>", "",
         "#include \"nas/bits.h\"", "#include \"nas/message_set.h\"", "#include \"nas/result.h\"",
         "#include \"nas/types.h\"", "#include \"nas/values.h\"", "",
         "namespace nas {", "namespace rec {", ""]
    for t in ordered:
        for i in inline_types(t):
            emit_record(i, h)
            h.append("")
        emit_record(t, h)
        h.append("")
    # set records
    for s in sets:
        hdr = FAMILY_HEADER[s["family"]]
        if hdr is None:
            continue
        present = [(k, m) for k, m in s["messages"] if m in by_name]
        h.append(f"union Message_set_{s['name']}_Body {{")
        h.append("  uint8_t none;")
        for _, m in present:
            h.append(f"  ::nas::rec::{m} {m};")
        h.append("};")
        h.append(f"using Message_set_{s['name']} = "
                 f"MessageSetUnion<{hdr}, Message_set_{s['name']}_Body>;")
        h.append("")
    h.append("}  // namespace rec")
    h.append("")
    h.append("// Runs every builder of the catalogue once, in build order.")
    h.append("void BuildAllTypes();")
    h.append("// The descriptor a builder of the catalogue made, by type name; nullptr")
    h.append("// when the catalogue has no such type or it is not built yet.")
    h.append("NasTypeDesc* CatalogueType(const char* name);")
    h.append("// Number of builders BuildAllTypes runs.")
    h.append(f"inline constexpr int kCatalogueBuilderCount = {len(types) + 22};")
    h.append("")
    for t in ordered:
        h.append(f"extern {desc_class(t)}* TypeDesc_{t.name};")
        h.append(f"void BuildType_{t.name}();")
        h.append(f"{value_class(t)}* ToValue_{t.name}(const rec::{t.name}* r);")
        if t.kind == "message":
            h.append(f"DecodeResult Decode_{t.name}(BitSource data, int32_t start, "
                     f"rec::{t.name}* r, int32_t length);")
            h.append(f"DecodeResult DecodeL3_{t.name}(BitSource data, int32_t start, "
                     f"rec::{t.name}* r, int32_t length);")
    h.append("")
    h.append("extern NasStructDesc* TypeDesc_GenericTLV;")
    h.append("void BuildType_GenericTLV();")
    for s in sets:
        nm = s["name"]
        h.append(f"extern NasUnionDesc* TypeDesc_Message_set_{nm};")
        h.append(f"void BuildType_Message_set_{nm}();")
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
    h.append("")
    h.append("}  // namespace nas")

    c = ["// Generated by gen_catalogue.py from the catalogue tables. Do not edit.",
         "#include \"nas/catalogue/catalogue.h\"", "", "#include <string.h>", "",
         "#include <memory>", "", "#include \"nas/enums/factories.h\"",
         "#include \"nas/iei.h\"", "#include \"nas/registry.h\"",
         "#include \"nas/catalogue/element_glue.h\"", "",
         "namespace nas {", "", "namespace {", "",
         "// The end of a body, held to 32 bits. A negative length puts it before the",
         "// start; a body of spare_padding alone then hands that length back.",
         "int32_t ClampEnd(int32_t start, int32_t length) {",
         "  const int64_t e = int64_t{start} + length;",
         "  return e > INT32_MAX ? INT32_MAX : (e < INT32_MIN ? INT32_MIN : static_cast<int32_t>(e));",
         "}", "",
         "// Nothing at or behind a body's end is read.",
         "BitSource Window(BitSource data, int32_t end) {",
         "  return BitSource::FromBits(data.data, end < data.bitEnd ? end : data.bitEnd);",
         "}", "", "}  // namespace", ""]
    for t in ordered:
        c.append(f"{desc_class(t)}* TypeDesc_{t.name} = nullptr;")
    c.append("NasStructDesc* TypeDesc_GenericTLV = nullptr;")
    for s in sets:
        c.append(f"NasUnionDesc* TypeDesc_Message_set_{s['name']} = nullptr;")
    c.append("")
    for t in ordered:
        emit_builder(t, c)
    c.append("namespace {")
    c.append("")
    c.append("struct NamedType {")
    c.append("  const char* name;")
    c.append("  NasTypeDesc* const* desc;")
    c.append("};")
    c.append("")
    c.append("// Every descriptor variable of the catalogue, by type name.")
    c.append("const NamedType kNamedTypes[] = {")
    for t in ordered:
        c.append(f"    {{\"{t.name}\", reinterpret_cast<NasTypeDesc* const*>(&TypeDesc_{t.name})}},")
    c.append("    {\"GenericTLV\", reinterpret_cast<NasTypeDesc* const*>(&TypeDesc_GenericTLV)},")
    for s in sets:
        c.append(f"    {{\"Message_set_{s['name']}\", "
                 f"reinterpret_cast<NasTypeDesc* const*>(&TypeDesc_Message_set_{s['name']})}},")
    c.append("};")
    c.append("")
    c.append("// A message the catalogue does not hold yet leaves its alternative without")
    c.append("// a type.")
    c.append("NasTypeDesc* ResolveMessage(const char* name) {")
    c.append("  return CatalogueType(name);")
    c.append("}")
    c.append("")
    c.append("}  // namespace")
    c.append("")
    c.append("NasTypeDesc* CatalogueType(const char* name) {")
    c.append("  if (name == nullptr) return nullptr;")
    c.append("  for (const NamedType& t : kNamedTypes)")
    c.append("    if (strcmp(t.name, name) == 0) return *t.desc;")
    c.append("  return nullptr;")
    c.append("}")
    c.append("")
    c.append("void BuildType_GenericTLV() {")
    c.append("  TypeDesc_GenericTLV = BuildGenericTlvType();")
    c.append("}")
    c.append("")
    for i, s in enumerate(sets):
        c.append(f"void BuildType_Message_set_{s['name']}() {{")
        c.append(f"  TypeDesc_Message_set_{s['name']} = "
                 f"BuildMessageSetType(static_cast<MessageSetId>({i}), ResolveMessage);")
        c.append("}")
        c.append("")
    c.append("void BuildAllTypes() {")
    for nm in order:
        if nm in by_name or nm == "GenericTLV" or nm.startswith("Message_set_"):
            c.append(f"  BuildType_{nm}();")
    c.append("}")
    c.append("")
    for t in ordered:
        if inline_types(t):
            c.append("namespace {")
            c.append("")
            for i in inline_types(t):
                emit_inline_converter(i, c)
            c.append("}  // namespace")
            c.append("")
        emit_converter(t, c)
    for t in ordered:
        if t.kind == "message":
            emit_decoder(t, c)
    # message sets
    for i, s in enumerate(sets):
        nm = s["name"]
        if FAMILY_HEADER[s["family"]] is None:
            continue
        present = [(k, m) for k, m in s["messages"] if m in by_name]
        c.append(f"DecodeResult DecodeMessageSet_{nm}(const uint8_t* data, "
                 f"rec::Message_set_{nm}* r, int32_t bitLength) {{")
        c.append("  const BitSource in = BitSource::FromBits(data, bitLength);")
        c.append(f"  return DecodeMessageSet(static_cast<MessageSetId>({i}), in, r,")
        c.append(f"                          [&](int32_t kind, BitSource src, "
                 f"rec::Message_set_{nm}_Body* body) -> DecodeResult {{")
        c.append("    switch (kind) {")
        for k, m in present:
            c.append(f"      case {k}:")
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
        c.append(f"  SelectMessageKind(r, kind, GetMessageSet(static_cast<MessageSetId>({i})).count);")
        c.append("}")
        c.append("")
        c.append(f"NasUnionValue* ToValue_Message_set_{nm}(const rec::Message_set_{nm}* r) {{")
        c.append(f"  if (TypeDesc_Message_set_{nm} == nullptr) EnsureTypesBuilt(BuildAllTypes);")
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
    for i, s in enumerate(sets):
        nm = s["name"]
        if FAMILY_HEADER[s["family"]] is None:
            continue
        c.append(f"    case static_cast<MessageSetId>({i}): {{")
        c.append(f"      auto r = std::make_unique<rec::Message_set_{nm}>();")
        c.append(f"      res = DecodeMessageSet_{nm}(data, r.get(), bitLength);")
        c.append(f"      return res >= 0 ? ToValue_Message_set_{nm}(r.get()) : nullptr;")
        c.append("    }")
    c.append("    default:")
    c.append("      return nullptr;")
    c.append("  }")
    c.append("}")
    c.append("")
    c.append("}  // namespace nas")

    os.makedirs(os.path.join(outdir, "nas", "catalogue"), exist_ok=True)
    write(os.path.join(outdir, "nas", "catalogue", "catalogue.h"), h)
    write(os.path.join(outdir, "catalogue.cpp"), c)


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
    csn1_binding.hook(sys.modules[__name__], a)
    types = read_tables(a.tables)
    order = read_order(a.order)
    sets = read_sets(a.sets)
    check(types, order, read_enum_widths(a.enums), sets, a.relaxed)
    if errors:
        for e in errors:
            print(e, file=sys.stderr)
        return 1
    if not a.check_only:
        emit(types, order, sets, a.out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
