#!/usr/bin/env python3
"""Turns data/accessors.tab into the plain accessors of the host classes.

For each class named on the command line it writes <class>_members.inc (the
declarations and members, included at the end of the class body) and
<class>_accessors.cpp (the exported definitions). Every error of the table is
reported as file:line, and the build stops.
"""
import re
import sys

ACCESS = {"get", "is", "set"}
IDENT = re.compile(r"^[A-Za-z0-9_]+$")


def read_table(path, classes):
    rows, errors, seen = [], [], set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            where = f"{path}:{number}"
            parts = text.split()
            if len(parts) < 4:
                errors.append(f"{where}: expected class, type, member and accessors")
                continue
            cls, ctype, name, access = parts[0], parts[1], parts[2], parts[3:]
            if cls not in classes:
                errors.append(f"{where}: class {cls} is not one of {', '.join(classes)}")
            if not IDENT.match(name):
                errors.append(f"{where}: member name {name!r} is not an identifier part")
            bad = [a for a in access if a not in ACCESS]
            if bad or len(set(access)) != len(access):
                errors.append(f"{where}: accessors must be get, is or set, once each")
            if "get" in access and "is" in access:
                errors.append(f"{where}: a member has either get or is")
            if (cls, name) in seen:
                errors.append(f"{where}: {cls}::{name} listed twice")
            seen.add((cls, name))
            rows.append((cls, ctype, name, access))
    return rows, errors


def emit(cls, rows, outdir):
    decls, fields, defs = [], [], []
    for _, ctype, name, access in rows:
        member = f"m_{name}"
        for prefix in ("get", "is"):
            if prefix in access:
                getter = ("Get" if prefix == "get" else "Is") + name
                decls.append(f"  {ctype} {getter}() const;")
                defs.append(f"{ctype} {cls}::{getter}() const {{ return {member}; }}")
        if "set" in access:
            decls.append(f"  void Set{name}({ctype} value);")
            defs.append(f"void {cls}::Set{name}({ctype} value) {{ {member} = std::move(value); }}")
            if ctype == "CString":
                decls.append(f"  void Set{name}(const char* value);")
                defs.append(f"void {cls}::Set{name}(const char* value) {{ {member} = value; }}")
        fields.append(f"  {ctype} {member}{{}};")
    inc = ["// Generated from hoststub/data/accessors.tab; do not edit.", " public:"]
    inc += decls + [" protected:"] + fields
    cpp = ["// Generated from hoststub/data/accessors.tab; do not edit.",
           '#include "hoststub/host.h"', "", "#include <utility>", ""] + defs
    with open(f"{outdir}/{cls}_members.inc", "w", encoding="utf-8") as f:
        f.write("\n".join(inc) + "\n")
    with open(f"{outdir}/{cls}_accessors.cpp", "w", encoding="utf-8") as f:
        f.write("\n".join(cpp) + "\n")


def main(argv):
    if len(argv) < 4:
        print("usage: gen_accessors.py TABLE OUTDIR CLASS...", file=sys.stderr)
        return 2
    table, outdir, classes = argv[1], argv[2], argv[3:]
    rows, errors = read_table(table, classes)
    for e in errors:
        print(e, file=sys.stderr)
    if errors:
        return 1
    for cls in classes:
        emit(cls, [r for r in rows if r[0] == cls], outdir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
