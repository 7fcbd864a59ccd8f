#!/usr/bin/env python3
"""Member paths through decoded ASN.1 values, turned into C++ functions that
step through the generated member constants, so that a member renamed
between releases stops the build instead of reading as absent.

    namespace <C++ namespace of the functions>
    schema <C++ namespace of the compiled module> <its header>
    module <alias> <ASN.1 module>       e.g. "module P PDU-definitions"
    path <Name> <alias>.<Type> <path> [| <path> ...]
    choice <Name> <alias>.<CHOICE type>
    <alternative> <alias>.<Type> <path> [| <path> ...]
    end

A path is member names joined by '.', through the inline types of the root;
a step '{<alias>.<Type>}' goes on in that named type (the member before it
is of that type); a step 'name*N' stands for N steps of that name. Of the
paths of a row the first that reaches a value gives it.

`path` becomes `asn1::Ref <Name>(asn1::Ref v)` over a value of the root type.
`choice` becomes `asn1::Ref <Name>(asn1::Ref c)` over a value of the CHOICE:
the row of the chosen alternative applies to the alternative's value; an
alternative without a row gives a null Ref. One header per table file.

A name given twice, an unknown alias, a malformed step or a missing 'end'
stops the build at file:line.
"""
import os
import re
import sys

from tablefile import ASN1_NAME, CPP_NAME, Head, lines, run

STEP = re.compile(r"^([A-Za-z][A-Za-z0-9-]*)(?:\*([1-9][0-9]*))?$")
# The C++ keywords the module compiler suffixes with '_' (as asn1gen does).
KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast
continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new
noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union unsigned using
virtual void volatile wchar_t while xor xor_eq NULL EOF""".split())


def ident(name):
    s = name.replace("-", "_")
    if s in KEYWORDS:
        s += "_"
    if s == "type":
        s = "type_"
    return s


class Table(Head):
    def __init__(self, path):
        super().__init__()
        self.path = path
        self.modules = {}
        self.funcs = []  # (name, kind, root, rows)
        self.names = set()


def named_type(text, table, where, errors):
    alias, _, name = text.partition(".")
    if alias not in table.modules:
        errors.append(f"{where}: unknown module alias '{alias}'")
        return None
    if not ASN1_NAME.match(name):
        errors.append(f"{where}: bad ASN.1 name {text}")
        return None
    return f"{table.schema}::{ident(table.modules[alias])}::{ident(name)}"


def compile_path(root, text, table, where, errors):
    """The C++ expression of one path over the value 'v'."""
    expr, scope, last = "v", root, root.rsplit("::", 1)[-1]
    steps = text.split(".") if text else []
    if not steps:
        errors.append(f"{where}: empty path")
        return None
    # '{P.Type}' holds a '.': put such steps back together.
    joined, i = [], 0
    while i < len(steps):
        s = steps[i]
        if s.startswith("{") and not s.endswith("}") and i + 1 < len(steps):
            s = s + "." + steps[i + 1]
            i += 1
        joined.append(s)
        i += 1
    for n, step in enumerate(joined):
        if step.startswith("{") and step.endswith("}"):
            if n == 0:
                errors.append(f"{where}: a path starts with a member, not {step}")
                return None
            t = named_type(step[1:-1], table, where, errors)
            if t is None:
                return None
            scope, last = t, t.rsplit("::", 1)[-1]
            continue
        m = STEP.match(step)
        if not m:
            errors.append(f"{where}: bad step '{step}'")
            return None
        for _ in range(int(m.group(2) or 1)):
            member = ident(m.group(1))
            expr = f"{expr}[{scope}::{member}]"
            # The struct of an inline member type: its name with '_', one
            # more while it equals the enclosing struct's name.
            sub = member + "_"
            while sub == last:
                sub += "_"
            scope, last = f"{scope}::{sub}", sub
    return expr


def parse(path, errors):
    table = Table(path)
    cur = None
    for where, words in lines(path):
        if cur is not None:
            if words == ["end"]:
                table.funcs.append(cur)
                cur = None
                continue
            if len(words) < 3 or not ASN1_NAME.match(words[0]):
                errors.append(f"{where}: expected '<alternative> <alias>.<Type> <path>'")
                continue
            t = named_type(words[1], table, where, errors)
            paths = [compile_path(t, p.strip(), table, where, errors)
                     for p in " ".join(words[2:]).split("|")] if t else []
            if any(r[0] == words[0] for r in cur["rows"]):
                errors.append(f"{where}: alternative {words[0]} given twice")
            cur["rows"].append((words[0], paths))
            continue
        if table.take(words):
            continue
        head = words[0]
        if head == "module" and len(words) == 3 and ASN1_NAME.match(words[2]):
            table.modules[words[1]] = words[2]
        elif head in ("path", "choice") and len(words) >= 3 and CPP_NAME.match(words[1]):
            if table.schema is None:
                errors.append(f"{where}: 'schema' must come first")
                continue
            name = words[1]
            if name in table.names:
                errors.append(f"{where}: {name} given twice")
            table.names.add(name)
            root = named_type(words[2], table, where, errors)
            if head == "choice":
                if len(words) != 3:
                    errors.append(f"{where}: expected 'choice <Name> <alias>.<Type>'")
                cur = {"name": name, "kind": "choice", "root": root, "rows": [],
                       "where": where}
                continue
            paths = [compile_path(root, p.strip(), table, where, errors)
                     for p in " ".join(words[3:]).split("|")] if root else []
            table.funcs.append({"name": name, "kind": "path", "root": root, "paths": paths})
        else:
            errors.append(f"{where}: expected 'namespace', 'schema', 'module', 'path' or "
                          "'choice'")
    if cur is not None:
        errors.append(f"{cur['where']}: choice {cur['name']} without 'end'")
    if table.funcs and table.space is None:
        errors.append(f"{path}: paths need 'namespace' first")
    return table


def first_of(paths, indent):
    out = []
    for p in paths[:-1]:
        out.append(f"{indent}if (asn1::Ref r = {p}) return r;")
    out.append(f"{indent}return {paths[-1]};")
    return out


def emit(table):
    out = [f"// Generated from {os.path.basename(table.path)} by gen_paths.py; do not edit.",
           "#pragma once", "", '#include "asn1/read.h"', f'#include "{table.header}"', "",
           f"namespace {table.space} {{", ""]
    for f in table.funcs:
        out.append(f"inline asn1::Ref {f['name']}(asn1::Ref c) {{")
        if f["kind"] == "path":
            out.append("  asn1::Ref v = c;")
            out += first_of(f["paths"], "  ")
        else:
            for alt, paths in f["rows"]:
                out.append(f"  if (asn1::Ref v = c[{f['root']}::{ident(alt)}]) {{")
                out += first_of(paths, "    ")
                out.append("  }")
            out.append("  return asn1::Ref();")
        out.append("}")
        out.append("")
    out.append(f"}}  // namespace {table.space}")
    return "\n".join(out) + "\n"


def main(argv):
    run(argv, "gen_paths.py", parse, lambda path, table: emit(table))


if __name__ == "__main__":
    main(sys.argv)
