#!/usr/bin/env python3
"""Channel-type tables of the decoder libraries: the code a caller passes and
the ASN.1 PDU type it selects, turned into constexpr C++ arrays.

    namespace <C++ namespace of the tables>
    schema <C++ namespace of the compiled module> <its header>
    table <Name> <count>
    <code> <Module>.<Type>        ASN.1 names, as the module spells them
    end

Each table becomes `inline constexpr ChannelRow <Name>[]` of {code, PDU
type id}. A code given twice in one table, a count that does not match the
rows, or a name that is not an ASN.1 reference stops the build at file:line.
One header per table file.
"""
import os
import re
import sys

ASN1_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9-]*$")
CPP_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")


def cpp(asn1_name):
    return asn1_name.replace("-", "_")


def parse(path, errors):
    space, schema, header, tables, cur = None, None, None, [], None
    with open(path, encoding="utf-8") as f:
        lines = list(enumerate(f, 1))
    for lineno, raw in lines:
        where = f"{path}:{lineno}"
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if cur is None:
            if words[0] == "namespace" and len(words) == 2 and CPP_NAME.match(words[1]):
                space = words[1]
            elif words[0] == "schema" and len(words) == 3 and CPP_NAME.match(words[1]):
                schema, header = words[1], words[2]
            elif words[0] == "table" and len(words) == 3 and CPP_NAME.match(words[1]):
                try:
                    cur = {"name": words[1], "count": int(words[2], 0), "rows": [],
                           "where": where}
                except ValueError:
                    errors.append(f"{where}: bad count {words[2]}")
            else:
                errors.append(f"{where}: expected 'namespace', 'schema' or 'table'")
            continue
        if words == ["end"]:
            if len(cur["rows"]) != cur["count"]:
                errors.append(f"{cur['where']}: table {cur['name']} has {len(cur['rows'])} rows, "
                              f"not {cur['count']}")
            tables.append(cur)
            cur = None
            continue
        if len(words) != 2 or "." not in words[1]:
            errors.append(f"{where}: expected '<code> <Module>.<Type>'")
            continue
        try:
            code = int(words[0], 0)
        except ValueError:
            errors.append(f"{where}: bad code {words[0]}")
            continue
        module, _, type_name = words[1].partition(".")
        if not ASN1_NAME.match(module) or not ASN1_NAME.match(type_name):
            errors.append(f"{where}: bad ASN.1 name {words[1]}")
            continue
        if any(r[0] == code for r in cur["rows"]):
            errors.append(f"{where}: code {code} given twice in {cur['name']}")
        cur["rows"].append((code, module, type_name))
    if cur is not None:
        errors.append(f"{cur['where']}: table {cur['name']} without 'end'")
    if tables and (space is None or schema is None):
        errors.append(f"{path}: tables need 'namespace' and 'schema' first")
    return space, schema, header, tables


def emit(source, space, schema, header, tables):
    out = [f"// Generated from {os.path.basename(source)} by gen_channels.py; do not edit.",
           "#pragma once", "", "#include <stdint.h>", "", f'#include "{header}"', "",
           f"namespace {space} {{", "",
           "struct ChannelRow {", "  int code;", "  uint32_t pdu;", "};", ""]
    for t in tables:
        out.append(f"inline constexpr ChannelRow {t['name']}[] = {{")
        for code, module, type_name in t["rows"]:
            out.append(f"    {{{code}, {schema}::{cpp(module)}::{cpp(type_name)}::type.id}},")
        out.append("};")
        out.append(f"static_assert(sizeof {t['name']} / sizeof {t['name']}[0] == {t['count']});")
        out.append("")
    out.append(f"}}  // namespace {space}")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: gen_channels.py <output folder> <table file>...")
    outdir, sources = argv[1], argv[2:]
    errors, parsed = [], []
    for src in sources:
        parsed.append((src, parse(src, errors)))
    if errors:
        sys.exit("\n".join(errors))
    os.makedirs(outdir, exist_ok=True)
    for src, (space, schema, header, tables) in parsed:
        name = os.path.splitext(os.path.basename(src))[0] + ".h"
        with open(os.path.join(outdir, name), "w", encoding="utf-8") as f:
            f.write(emit(src, space, schema, header, tables))


if __name__ == "__main__":
    main(sys.argv)
