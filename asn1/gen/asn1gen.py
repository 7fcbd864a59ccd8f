#!/usr/bin/env python3
"""Turns one 3GPP ASN.1 module set into constant C++ tables for the PER
decoder and a header of per-type member constants.

usage: asn1gen.py <set-id> <module folder> <out.cpp> <out.h>
       asn1gen.py --check <module folder> [Type ...]
"""

import os
import sys

sys.setrecursionlimit(20000)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asn1parse as P  # noqa: E402

# Small defects of the fetched module text, mended before parsing:
# (file, text, replacement).
FIXES = [
    ("S1AP-SonTransfer-IEs.asn", "--MobilityInformation ::= BIT STRING (SIZE(32))",
     "MobilityInformation ::= BIT STRING (SIZE(32))"),
]

KIND = {"NULL": "Null", "BOOLEAN": "Boolean", "INTEGER": "Integer", "ENUMERATED": "Enumerated",
        "BIT STRING": "BitString", "OCTET STRING": "OctetString", "STRING": "String",
        "SEQUENCE": "Sequence", "SEQUENCE OF": "SequenceOf", "CHOICE": "Choice",
        "OPEN": "Open", "OBJECT IDENTIFIER": "ObjectId"}

# string kind: (id, alphabet size without a permitted-alphabet constraint,
# alphabet text or None when the codes are used as they stand)
STRK = {"IA5String": (1, 128), "PrintableString": (2, 74), "VisibleString": (3, 95),
        "NumericString": (4, 11), "UTF8String": (5, 0), "BMPString": (6, 65536),
        "UTCTime": (3, 95), "GeneralizedTime": (3, 95), "GraphicString": (5, 0),
        "GeneralString": (5, 0), "TeletexString": (5, 0), "UniversalString": (5, 0)}

KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new
noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using
virtual void volatile wchar_t while xor xor_eq NULL EOF""".split())

I64_MIN = -(1 << 63)
I64_MAX = (1 << 63) - 1
U64_MAX = (1 << 64) - 1


def i64(v):
    # INT64_MIN has no literal of its own.
    return "(-%dLL-1)" % I64_MAX if v == I64_MIN else "%dLL" % v


def kept_length(name):
    """A member's or item's name length as the tables keep it: 0 (measured
    when printed) from 255 on."""
    n = len(name.encode())
    return n if n < 255 else 0


def ident(name):
    s = name.replace("-", "_")
    if s in KEYWORDS:
        s += "_"
    return s


def load(folder):
    mods = P.load_set(folder, FIXES)
    r = P.Resolver(mods)
    errs = r.resolve_all()
    return mods, r, errs


def proto_of(t):
    while t.proto is not None and t.proto is not t:
        t = t.proto
    return t


class Names:
    def __init__(self):
        self.buf = bytearray(b"\0")
        self.at = {"": 0}

    def add(self, s):
        if s in self.at:
            return self.at[s]
        off = len(self.buf)
        self.buf += s.encode("latin-1") + b"\0"
        self.at[s] = off
        return off


def emit(setid, folder, out_cpp, out_h):
    mods, r, errs = load(folder)
    if errs:
        for e in sorted(set(errs)):
            print("asn1gen: %s: %s" % (setid, e), file=sys.stderr)
        sys.exit(1)
    aligned = setid == "s1ap"
    names = Names()
    modnames = [m["name"] for m in mods]
    types = r.types
    members, defaults, dbytes, objects = [], [], bytearray(), []
    trow = []
    NONE = 0xFFFFFFFF
    assigned = set()
    for key, t in r.memo.items():
        if key[0] == "named" and key[1] == t.module:
            assigned.add(t.idx)
    for t in types:
        kind = KIND[t.kind]
        flags = 0
        if t.ext:
            flags |= 1
        lb, ub = t.lb, t.ub
        if lb is not None:
            flags |= 2
        if ub is not None:
            flags |= 4
        if t.idx in assigned:
            flags |= 8
        first = count = root = 0
        sub = NONE
        strk = 0
        if t.kind in ("SEQUENCE", "CHOICE"):
            first = len(members)
            count = len(t.members)
            root = t.root
            if t.kind == "SEQUENCE":
                # The decoder reads the root's presence bitmap before its
                # members; its width and whether any DEFAULT needs filling in
                # are kept with the type rather than counted per value.
                sub = sum(1 for m in t.members[:t.root] if m.opt or m.default is not None)
                if any(m.default is not None for m in t.members):
                    flags |= 32
            for m in t.members:
                mf = 0
                d = NONE
                if m.opt:
                    mf |= 1
                if m.default is not None:
                    mf |= 2
                    d = len(defaults)
                    k, v = m.default
                    if k == "bits":
                        defaults.append((len(v), len(dbytes)))
                        bits = v + "0" * (-len(v) % 8)
                        dbytes += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
                    elif k == "hex":
                        defaults.append((len(v) * 4, len(dbytes)))
                        dbytes += bytes.fromhex(v + "0" * (len(v) % 2))
                    else:
                        dv = int(v)
                        defaults.append((dv - (1 << 64) if dv > I64_MAX else dv, NONE))
                if m.ext:
                    mf |= 4
                if m.bracket:
                    mf |= 8
                members.append((names.add(m.name), m.type.idx, d, m.group, mf, kept_length(m.name)))
        elif t.kind == "ENUMERATED":
            first = len(members)
            count = len(t.items)
            root = t.root
            for it in t.items:
                members.append((names.add(it), NONE, NONE, 0, 0, kept_length(it)))
        elif t.kind == "SEQUENCE OF":
            sub = t.elem.idx
        elif t.kind in ("OCTET STRING", "BIT STRING"):
            if t.contained is not None:
                sub = t.contained.idx
        elif t.kind == "OPEN" and t.oset:
            keyname, rows = t.oset
            sub = names.add(keyname)
            first = len(objects)
            count = len(rows)
            objects.extend((k, ty.idx) for k, ty in rows)
        elif t.kind == "STRING":
            strk = STRK[t.sk][0]
            if t.alphabet:
                first = names.add(t.alphabet)
                count = len(t.alphabet)
        if t.kind not in ("INTEGER",) and lb is not None and lb < 0:
            lb = 0
        if t.kind == "INTEGER" and lb is not None and lb >= 0 and ub is not None and ub > I64_MAX:
            # A range past INT64_MAX but within 64 unsigned bits (S1AP's usage
            # counters): bounds and values are held as unsigned 64-bit patterns.
            if ub > U64_MAX:
                sys.exit("asn1gen: %s: %s: upper bound %d passes 64 bits" % (setid, t.name, ub))
            flags |= 16
            lbv, ubv = lb - (1 << 64) if lb > I64_MAX else lb, ub - (1 << 64)
        else:
            lbv = 0 if lb is None else max(I64_MIN, min(I64_MAX, lb))
            ubv = 0 if ub is None else max(I64_MIN, min(I64_MAX, ub))
        trow.append((lbv, ubv, names.add(t.name), first, sub, proto_of(t).idx, count, root,
                     kind, flags, strk, modnames.index(t.module)))

    steps = [(i,) + decode_step(row, aligned) + (row[6],) for i, row in enumerate(trow)]

    ns = ident(setid.replace("-rrc", "").replace("rrc", "umts"))
    with open(out_cpp + ".tmp", "w") as f:
        w = f.write
        w("// Generated by asn1gen.py from the %s module set; do not edit.\n" % setid)
        w('#include "asn1/schema.h"\n\nnamespace asn1 {\nnamespace {\n')
        w("constexpr TypeInfo kTypes[] = {\n")
        for (lb, ub, nm, first, sub, proto, count, root, kind, flags, strk, mod) in trow:
            w("{%s,%s,%d,%d,%du,%d,%d,%d,Kind::%s,%d,%d,%d},\n" % (
                i64(lb if lb != I64_MIN or flags & 16 else I64_MIN + 1), i64(ub), nm, first, sub,
                proto, count, root, kind, flags, strk, mod))
        w("};\nconstexpr MemberInfo kMembers[] = {\n")
        for (nm, ty, d, g, mf, ln) in members:
            w("{%d,%du,%du,%d,%d,%d},\n" % (nm, ty, d, g, mf, ln))
        if not members:
            w("{0,0,0,0,0,0},\n")
        w("};\nconstexpr DefaultInfo kDefaults[] = {\n")
        for (v, off) in defaults:
            w("{%s,%du},\n" % (i64(v), off))
        if not defaults:
            w("{0,0},\n")
        w("};\nconstexpr ObjectInfo kObjects[] = {\n")
        for (k, ty) in objects:
            w("{%dLL,%du},\n" % (k, ty))
        if not objects:
            w("{0,0},\n")
        w("};\nconstexpr unsigned char kDefaultBytes[] = {")
        w(",".join(str(b) for b in (dbytes or b"\0")))
        w("};\n")
        # the name pool as a string literal split in chunks
        w("constexpr char kNames[] =\n")
        raw = bytes(names.buf)
        for i in range(0, len(raw), 96):
            chunk = raw[i:i + 96]
            w('"' + "".join("\\%03o" % b if b < 32 or b > 126 or b in (34, 92, 63) else chr(b)
                            for b in chunk) + '"\n')
        w(";\n")
        w("constexpr DecodeStep kSteps[] = {\n")
        for (ty, op, width, vflags, kind, proto, limit, lb, count) in steps:
            shift = 64 - width if op != "Sequence" and width else 0
            slots = ((count or 1) + 1) & ~1 if op == "Sequence" and width != 255 else 0
            w("{%du,%du,%du,%d,Step::%s,%d,Kind::%s,%d,%d,%d},\n" % (
                ty, proto, limit, lb, op, width, kind, vflags, shift, slots))
        w("};\n")
        w("constexpr const char* kModules[] = {%s};\n" % ",".join('"%s"' % m for m in modnames))
        w("}  // namespace\n\n")
        w("const Schema& schema_%s() {\n" % ns)
        w("  static const Schema s{kTypes, sizeof kTypes / sizeof kTypes[0], kMembers, kDefaults, kObjects,\n")
        w("                        kDefaultBytes, kNames, sizeof kNames - 1, kModules, %d, %s, \"%s\",\n"
          "                        kSteps};\n"
          % (len(modnames), "true" if aligned else "false", setid))
        w("  return s;\n}\n\nnamespace %s {\nconst Schema& schema() { return schema_%s(); }\n}  // namespace %s\n" % (ns, ns, ns))
        w("\n}  // namespace asn1\n")
    os.replace(out_cpp + ".tmp", out_cpp)

    # Member constants: a struct per named type, nested structs for inline
    # constructed members.
    named = {}
    for key, t in r.memo.items():
        if key[0] == "named" and key[1] == t.module:
            named[(t.module, key[2])] = t
        elif key[0] == "proto":
            named[(key[1], key[2])] = t
    with open(out_h + ".tmp", "w") as f:
        w = f.write
        w("// Generated by asn1gen.py from the %s module set; do not edit.\n#pragma once\n" % setid)
        w('#include "asn1/schema.h"\n\nnamespace asn1::%s {\n' % ns)
        w("const Schema& schema();\n")
        for mname in modnames:
            w("namespace %s {\n" % ident(mname))
            done = set()
            for (m2, tn), t in sorted(named.items(), key=lambda kv: kv[1].idx):
                if m2 != mname or tn in done:
                    continue
                done.add(tn)
                struct(w, ident(tn), t, 0)
            w("}  // namespace %s\n" % ident(mname))
        w("}  // namespace asn1::%s\n" % ns)
    os.replace(out_h + ".tmp", out_h)


def bits_for(n):
    """Bits that code 0..n-1."""
    return 0 if n <= 1 else (n - 1).bit_length()


def decode_step(row, aligned):
    """The decoder's step for a type's row, as decodeStepOf works it out
    (a test holds the two alike)."""
    lb, ub, _, first, sub, proto, count, root, kind, flags, _, _ = row
    op, width, vflags, limit, slb = "Other", 0, 0, 0, 0
    most = 255 if aligned else 0xFFFFFFFF
    if kind == "Choice":
        if 1 < root <= most:
            width, limit = bits_for(root), root
            if not flags & 1:
                op, slb = "Choice", first
    elif kind in ("Sequence", "Boolean"):
        op = kind
        if kind == "Sequence":
            # kPlainOptionals, kNotPlain
            if not flags & 1 and count == root and sub <= 57 and count < 65535:
                width, limit, slb = sub, first, count
            else:
                width = 255
    elif kind == "Integer":
        if flags & 16:
            vflags = 8
        rng = ((ub - lb) % (1 << 64) + 1) % (1 << 64)
        if flags & 7 == 6 and 1 < rng <= most and -(1 << 31) <= lb < (1 << 31):
            op, width, limit, slb = "Range", bits_for(rng), rng, lb
        elif flags & 7 == 6 and rng == 1 and -(1 << 31) <= lb < (1 << 31):
            op, limit, slb = "Fixed", 1, lb
    elif kind == "Enumerated":
        if not flags & 1 and 1 < root <= most:
            op, width, limit = "Enum", bits_for(root), root
        elif not flags & 1 and root == 1:
            op, limit = "Fixed", 1
    return (op, width, vflags, kind, proto, limit, slb)


def struct(w, cname, t, depth):
    p = proto_of(t)
    w("struct %s {\n  static constexpr TypeId type{%d};\n" % (cname, p.idx))
    used = {"type"}
    if t.kind in ("SEQUENCE", "CHOICE"):
        for i, m in enumerate(t.members):
            mi = ident(m.name)
            if mi == "type":
                mi = "type_"
            if mi in used:
                continue
            used.add(mi)
            w("  static constexpr Field %s{%d, %d};\n" % (mi, p.idx, i))
        for m in t.members:
            mt = m.type
            if mt.inline and mt.kind in ("SEQUENCE", "CHOICE", "ENUMERATED", "SEQUENCE OF") \
                    and depth < 40:
                sn = ident(m.name) + "_"
                while sn == cname:
                    sn += "_"
                struct(w, sn, mt, depth + 1)
    elif t.kind == "ENUMERATED":
        w("  enum : unsigned {")
        seen = set()
        items = []
        for i, it in enumerate(t.items):
            ii = ident(it)
            if ii in seen or ii == "type":
                continue
            seen.add(ii)
            items.append("%s = %d" % (ii, i))
        w(", ".join(items))
        w("};\n")
    elif t.kind == "SEQUENCE OF":
        e = t.elem
        if e.inline and e.kind in ("SEQUENCE", "CHOICE", "ENUMERATED", "SEQUENCE OF") and depth < 40:
            struct(w, "item_" if cname != "item_" else "item__", e, depth + 1)
    w("};\n")


def check(folder, wanted):
    mods, r, errs = load(folder)
    for e in errs:
        print("unresolved: %s" % e)
    status = 1 if errs else 0
    for tn in wanted:
        found = any((m["name"], tn) in r.defs and r.defs[(m["name"], tn)]["a"] == "type"
                    for m in mods)
        if not found:
            print("missing type: %s" % tn)
            status = 1
    print("%d modules, %d types, %d object sets" % (len(mods), len(r.types), len(r.osets)))
    return status


def main(argv):
    if len(argv) >= 2 and argv[1] == "--check":
        return check(argv[2], argv[3:])
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    emit(argv[1], argv[2], argv[3], argv[4])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
