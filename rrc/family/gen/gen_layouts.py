#!/usr/bin/env python3
"""Record layouts of the decoder libraries' caller records, turned into C++
field constants for rrc::family::Record.

The notation grows the report server's packet layouts (server/tools):

    layout <Name> <size>
    <offset> <size> <kind> <name> [overlaps]
    end

Kinds: u8 i8 u16 i16 u32 i32 u64 i64 (sizes 1, 2, 4, 8), text (a char array,
NUL included), bytes, pad (bytes the library never writes), and
`list <Entry> <count>`: <count> entries of the layout <Entry> (defined
before in its file, or in any other file), its size being the stride. Every byte of a record is covered once:
a field past its record, a gap, or an overlap not marked `overlaps` stops the
build at file:line. One header per layout file.
"""
import os
import re
import sys

SCALARS = {"u8": ("uint8_t", 1), "i8": ("int8_t", 1), "u16": ("uint16_t", 2),
           "i16": ("int16_t", 2), "u32": ("uint32_t", 4), "i32": ("int32_t", 4),
           "u64": ("uint64_t", 8), "i64": ("int64_t", 8)}
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


class Layout:
    def __init__(self, name, size, line, source):
        self.name, self.size, self.line, self.fields = name, size, line, []
        self.source = source


def number(text):
    return int(text, 0)


def declarations(paths):
    """The layouts each file declares, by name, so that a file may take its
    entries from a file that sorts after it."""
    out = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            inside = False
            for lineno, raw in enumerate(f, 1):
                words = raw.split("#", 1)[0].split()
                if not words:
                    continue
                if not inside and words[0] == "layout" and len(words) == 3:
                    try:
                        out.setdefault(words[1], Layout(words[1], number(words[2]),
                                                        f"{path}:{lineno}", path))
                    except ValueError:
                        pass
                    inside = True
                elif words == ["end"]:
                    inside = False
    return out


def parse(path, known, errors, declared=None):
    """Layouts of one file, in order; `known` holds those of earlier files,
    `declared` those of every file (entries from another file only)."""
    out, cur = [], None
    with open(path, encoding="utf-8") as f:
        lines = list(enumerate(f, 1))
    for lineno, raw in lines:
        where = f"{path}:{lineno}"
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if cur is None:
            if words[0] != "layout" or len(words) != 3 or not NAME.match(words[1]):
                errors.append(f"{where}: expected 'layout <Name> <size>'")
                continue
            if words[1] in known:
                errors.append(f"{where}: layout {words[1]} defined twice")
            try:
                cur = Layout(words[1], number(words[2]), where, path)
            except ValueError:
                errors.append(f"{where}: bad size {words[2]}")
            continue
        if words == ["end"]:
            check(cur, errors)
            known[cur.name] = cur
            out.append(cur)
            cur = None
            continue
        overlaps = words[-1] == "overlaps"
        if overlaps:
            words = words[:-1]
        try:
            off, size = number(words[0]), number(words[1])
        except (ValueError, IndexError):
            errors.append(f"{where}: expected '<offset> <size> <kind> <name>'")
            continue
        kind = words[2] if len(words) > 2 else ""
        if kind == "list":
            if len(words) != 6:
                errors.append(f"{where}: expected '<offset> <size> list <name> <Entry> <count>'")
                continue
            entry = known.get(words[4])
            if entry is None and declared is not None:
                entry = declared.get(words[4])
                if entry is not None and entry.source == path:
                    entry = None
            if entry is None:
                errors.append(f"{where}: unknown entry layout {words[4]}")
                continue
            count = number(words[5])
            if entry.size * count != size:
                errors.append(f"{where}: {count} x {entry.size} is not {size}")
            field = (off, size, kind, words[3], overlaps, where, (entry.name, count))
        else:
            if len(words) != 4 or (kind not in SCALARS and kind not in ("text", "bytes", "pad")):
                errors.append(f"{where}: expected '<offset> <size> <kind> <name>'")
                continue
            if kind in SCALARS and SCALARS[kind][1] != size:
                errors.append(f"{where}: {kind} needs size {SCALARS[kind][1]}")
            if size <= 0:
                errors.append(f"{where}: empty field")
            field = (off, size, kind, words[3], overlaps, where, None)
        if not NAME.match(field[3]):
            errors.append(f"{where}: bad field name {field[3]}")
        cur.fields.append(field)
    if cur is not None:
        errors.append(f"{cur.line}: layout {cur.name} without 'end'")
    return out


def check(layout, errors):
    pos = 0
    names = set()
    for off, size, kind, name, overlaps, where, _ in sorted(layout.fields, key=lambda f: (f[0], f[4])):
        if name in names:
            errors.append(f"{where}: {layout.name}.{name} named twice")
        names.add(name)
        if off + size > layout.size:
            errors.append(f"{where}: {layout.name}.{name} ends at {off + size}, "
                          f"past the record's {layout.size} bytes")
            pos = max(pos, min(off + size, layout.size)) if not overlaps else pos
            continue
        if overlaps:
            continue
        if off < pos:
            errors.append(f"{where}: {layout.name}.{name} at {off} overlaps the field before "
                          f"(ends at {pos})")
        elif off > pos:
            errors.append(f"{where}: {layout.name}: bytes {pos} to {off - 1} are not covered")
        pos = max(pos, off + size)
    if pos < layout.size:
        errors.append(f"{layout.line}: {layout.name}: fields end at {pos}, "
                      f"not at the size {layout.size}")


def stem(path):
    return os.path.splitext(os.path.basename(path))[0]


def emit(source, layouts, known):
    out = [f"// Generated from {os.path.basename(source)} by gen_layouts.py; do not edit.",
           "#pragma once", "", "#include <stddef.h>", "#include <stdint.h>", "",
           '#include "rrc/family/layout.h"']
    others = sorted({known[f[6][0]].source for lay in layouts for f in lay.fields
                     if f[2] == "list" and known[f[6][0]].source != source})
    out += [f'#include "{stem(o)}.h"' for o in others]
    out += ["", "namespace rrc::layout {", ""]
    for lay in layouts:
        out.append(f"struct {lay.name} {{")
        out.append(f"  static constexpr size_t kSize = {lay.size};")
        for off, size, kind, name, _, _, extra in lay.fields:
            if kind == "pad":
                continue
            if kind in SCALARS:
                t = f"rrc::family::FieldAt<{off}, {SCALARS[kind][0]}>"
            elif kind == "text":
                t = f"rrc::family::TextAt<{off}, {size}>"
            elif kind == "bytes":
                t = f"rrc::family::BytesAt<{off}, {size}>"
            else:
                t = f"rrc::family::ListAt<{off}, {extra[0]}, {extra[1]}>"
            out.append(f"  static constexpr {t} {name}{{}};")
        out.append("};")
        for off, size, kind, name, _, _, _ in lay.fields:
            if kind != "pad":
                out.append(f"static_assert(decltype({lay.name}::{name})::kEnd <= {lay.name}::kSize);")
        out.append("")
    out.append("}  // namespace rrc::layout")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: gen_layouts.py <output folder> <layout file>...")
    outdir, sources = argv[1], argv[2:]
    errors, known, parsed = [], {}, []
    declared = declarations(sources)
    for src in sources:
        parsed.append((src, parse(src, known, errors, declared)))
    uses = {}
    for src, layouts in parsed:
        for lay in layouts:
            for f in lay.fields:
                if f[2] == "list" and f[6][0] in known and known[f[6][0]].source != src:
                    uses.setdefault(src, set()).add(known[f[6][0]].source)
    for src in sources:
        seen, todo = set(), list(uses.get(src, ()))
        while todo:
            o = todo.pop()
            if o == src:
                errors.append(f"{src}: its layouts and another file's take entries from each other")
                break
            if o not in seen:
                seen.add(o)
                todo.extend(uses.get(o, ()))
    if errors:
        sys.exit("\n".join(errors))
    os.makedirs(outdir, exist_ok=True)
    for src, layouts in parsed:
        text = emit(src, layouts, known)
        with open(os.path.join(outdir, stem(src) + ".h"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv)
