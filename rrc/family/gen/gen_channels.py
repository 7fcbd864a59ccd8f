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
import sys

from tablefile import ASN1_NAME, CPP_NAME, Head, lines, run


def cpp(asn1_name):
    return asn1_name.replace("-", "_")


def parse(path, errors):
    head, tables, cur = Head(), [], None
    for where, words in lines(path):
        if cur is None:
            if head.take(words):
                continue
            if words[0] == "table" and len(words) == 3 and CPP_NAME.match(words[1]):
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
    if tables and (head.space is None or head.schema is None):
        errors.append(f"{path}: tables need 'namespace' and 'schema' first")
    return head, tables


def emit(source, parsed):
    head, tables = parsed
    space, schema, header = head.space, head.schema, head.header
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
    run(argv, "gen_channels.py", parse, emit)


if __name__ == "__main__":
    main(sys.argv)
