#!/usr/bin/env python3
"""Turns the fixed-layout element table into record structs and decoders."""
import re
import sys


def parse(path):
    ies = []
    cur = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            where = f"{path}:{lineno}"
            if not raw[0].isspace():
                if words[0] != "ie" or len(words) not in (3, 5):
                    sys.exit(f"{where}: expected 'ie <Record> <bits> [decoder <Name>]'")
                dec = "DecodeIE_" + words[1]
                if len(words) == 5:
                    if words[3] != "decoder":
                        sys.exit(f"{where}: expected 'decoder <Name>'")
                    dec = words[4]
                cur = {"name": words[1], "bits": int(words[2]), "decoder": dec, "fields": []}
                ies.append(cur)
                continue
            if cur is None:
                sys.exit(f"{where}: field outside an element")
            if words[0] == "flags":
                start = int(words[1])
                for i, n in enumerate(words[2].split(",")):
                    cur["fields"].append({"name": n, "off": start + i, "width": 1})
                continue
            if words[0] == "present":
                m = re.fullmatch(r"(\w+)=(\d+)", words[3])
                if words[2] != "if" or not m:
                    sys.exit(f"{where}: expected 'present <flag> if <field>=<value>'")
                cur["fields"].append({"name": words[1], "flagOnly": True,
                                      "cond": (m.group(1), int(m.group(2)))})
                continue
            m = re.fullmatch(r"(\d+)(?:-(\d+))?", words[1])
            if not m:
                sys.exit(f"{where}: bad bit range {words[1]}")
            first = int(m.group(1))
            last = int(m.group(2)) if m.group(2) else first
            fld = {"name": words[0], "off": first, "width": last - first + 1}
            rest = words[2:]
            while rest:
                if rest[0] == "bits":
                    fld["bits"] = True
                    rest = rest[1:]
                elif rest[0] == "sub" and len(rest) > 1:
                    fld["sub"] = rest[1]
                    rest = rest[2:]
                elif rest[0] == "if" and len(rest) > 1:
                    c = re.fullmatch(r"(\w+)=(\d+)", rest[1])
                    if not c:
                        sys.exit(f"{where}: bad condition {rest[1]}")
                    fld["cond"] = (c.group(1), int(c.group(2)))
                    rest = rest[2:]
                else:
                    sys.exit(f"{where}: unexpected {rest[0]}")
            if not fld.get("bits") and not fld.get("sub") and fld["width"] > 32:
                sys.exit(f"{where}: fields above 32 bits must be bit strings")
            if fld["off"] + fld["width"] > cur["bits"]:
                sys.exit(f"{where}: field ends past the element")
            cur["fields"].append(fld)
    for ie in ies:
        names = [f["name"] for f in ie["fields"]]
        if len(names) != len(set(names)):
            sys.exit(f"{path}: duplicate field in {ie['name']}")
        for f in ie["fields"]:
            if "cond" in f and f["cond"][0] not in names[: names.index(f["name"])]:
                sys.exit(f"{path}: {ie['name']}.{f['name']} depends on a later field")
    return ies


def const_name(field):
    return "k" + field[0].upper() + field[1:]


def emit(ies, hpath, cpath):
    h = ["// Generated from the fixed-layout element table. Do not edit.", "#pragma once",
         "", "#include <stdint.h>", "", '#include "nas/ie/common.h"',
         '#include "nas/ie/rr_small.h"', "", "namespace nas {", ""]
    c = ["// Generated from the fixed-layout element table. Do not edit.",
         '#include "nas/ie/fixed_ie.h"', "", "namespace nas {", ""]
    for ie in ies:
        located = [f for f in ie["fields"] if not f.get("flagOnly")]
        h.append(f"struct {ie['name']} {{")
        h.append(f"  static constexpr int kBits = {ie['bits']};")
        h.append(f"  static constexpr int kLocCount = {len(located)};")
        for i, f in enumerate(located):
            h.append(f"  static constexpr int {const_name(f['name'])} = {i};")
        h.append(f"  LocationWord loc[{len(located)}];")
        for f in ie["fields"]:
            if f.get("flagOnly"):
                h.append(f"  uint8_t {f['name']};")
                continue
            if "cond" in f:
                h.append(f"  uint8_t {f['name']}Present;")
            if f.get("sub"):
                h.append(f"  {f['sub']} {f['name']};")
            elif f.get("bits"):
                h.append(f"  uint8_t {f['name']}[{(f['width'] + 7) // 8}];  // {f['width']} bits")
            else:
                h.append(f"  uint32_t {f['name']};")
        h.append("};")
        h.append("")
        sig = f"int {ie['decoder']}(BitSource data, int32_t pos, {ie['name']}* rec, int32_t len)"
        h.append(sig + ";")
        h.append("")

        c.append(sig + " {")
        # Plain fields that always sit in the first 32 bits come out of one
        # read: such elements hold a dozen one-bit flags, each read (and its
        # bounds checked) alone before. Bits past the input read as 0 either
        # way.
        head = [f for f in ie["fields"] if plain_field(f) and f["off"] + f["width"] <= 32]
        head_bits = max((f["off"] + f["width"] for f in head), default=0)
        if len(head) >= 2:
            c.append(f"  const uint32_t head = ReadBitsOutOfLine(data, pos, {head_bits});")
        else:
            head = []
        for f in ie["fields"]:
            ind = "  "
            if "cond" in f:
                c.append(f"  if (rec->{f['cond'][0]} == {f['cond'][1]}u) {{")
                ind = "    "
            if f.get("flagOnly"):
                c.append(f"{ind}rec->{f['name']} = 1;")
            else:
                loc = f"&rec->loc[{ie['name']}::{const_name(f['name'])}]"
                if "cond" in f:
                    c.append(f"{ind}rec->{f['name']}Present = 1;")
                if f.get("sub"):
                    c.append(f"{ind}SetLocation({loc}, pos + {f['off']}, {f['width']});")
                    c.append(f"{ind}DecodeIE_{f['sub']}(data, pos + {f['off']}, &rec->{f['name']}, "
                             f"{f['width']});")
                elif f.get("bits"):
                    c.append(f"{ind}SetLocation({loc}, pos + {f['off']}, {f['width']});")
                    c.append(f"{ind}CopyBitString(rec->{f['name']}, {f['width']}, data, "
                             f"pos + {f['off']}, {f['width']});")
                elif any(f is g for g in head):
                    shift = head_bits - f["off"] - f["width"]
                    mask = (1 << f["width"]) - 1
                    value = "head" if shift == 0 else f"(head >> {shift})"
                    if f["width"] < 32:
                        value = f"{value} & {mask:#x}u"
                    c.append(f"{ind}rec->{f['name']} = {value};")
                    c.append(f"{ind}SetLocation({loc}, pos + {f['off']}, {f['width']});")
                else:
                    c.append(f"{ind}rec->{f['name']} = ReadField(data, pos, {f['off']}, "
                             f"{f['width']}, {loc});")
            if "cond" in f:
                c.append("  }")
        c.append(f"  return {ie['bits']};")
        c.append("}")
        c.append("")
    h.append("}  // namespace nas")
    c.append("}  // namespace nas")
    for path, lines in ((hpath, h), (cpath, c)):
        text = "\n".join(lines) + "\n"
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def plain_field(f):
    """A located value field read as it stands, whatever came before it."""
    return not (f.get("flagOnly") or "cond" in f or f.get("sub") or f.get("bits"))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: gen_fixed.py <table> <header out> <source out>")
    emit(parse(sys.argv[1]), sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
