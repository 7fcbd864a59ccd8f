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

Fillers. A file that names its ASN.1 module's member constants
(`module <C++ namespace> <header>`) may
give a layout the type it is filled from (`source <Type>` after the layout
line) and its rows what they copy, as words after the row:

    path=<a>.<b>...  the element, member by member from the source type; a
                     step `Type::member` starts again from a named type
    enc=<encoding>   value, index, boolean, position (the chosen
                     alternative), fold (bits as a number), foldon (bits
                     shifted onto the value held), octets (bytes rows)
    const=<n>        a number written whenever the row's condition holds
    flag=<field>     a field of the layout set to 1 with the value
    when=<path>      written only when that element is present (a row
                     with a path is written when its element is present)
    count=<field>    (lists) where the number of stored entries goes
    restart|append   (lists) entries from index 0, or after those the
                     record holds

and the generator emits Fill<Layout>(asn1::Ref, Record<Layout>) into
<file>_fill.h (written for every file, empty when nothing is filled). Every
number goes through Record::Set, so a value its field cannot keep (an
ENUMERATED index or CHOICE position past the root, wider than the field) is
not written and fails the fill, never wraps. A
flag or count naming no scalar field of the layout, an encoding its kind cannot hold, a path without a source, or a list path
whose entry has no source stops the build at the row.
"""
import os
import re
import sys

SCALARS = {"u8": ("uint8_t", 1), "i8": ("int8_t", 1), "u16": ("uint16_t", 2),
           "i16": ("int16_t", 2), "u32": ("uint32_t", 4), "i32": ("int32_t", 4),
           "u64": ("uint64_t", 8), "i64": ("int64_t", 8)}
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


ENCODINGS = ("value", "index", "boolean", "position", "fold", "foldon", "octets")
FILL_KEYS = ("path", "enc", "const", "flag", "when", "count")
STEP = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*::)?[A-Za-z_][A-Za-z0-9_]*$")


class Layout:
    def __init__(self, name, size, line, source):
        self.name, self.size, self.line, self.fields = name, size, line, []
        self.source = source
        self.fill_type = None      # the ASN.1 type the layout is filled from
        self.fills = {}            # field name -> (attributes, where)
        self.module = None


def split_fill(words, where, errors):
    """The row's positional words and its fill attributes."""
    plain, attrs = [], {}
    for w in words:
        if "=" in w:
            key, _, value = w.partition("=")
            if key not in FILL_KEYS or not value:
                errors.append(f"{where}: unknown fill word {w}")
            elif key in attrs:
                errors.append(f"{where}: {key} given twice")
            else:
                attrs[key] = value
        elif w in ("append", "restart"):
            if "mode" in attrs:
                errors.append(f"{where}: append and restart both given")
            attrs["mode"] = w
        else:
            plain.append(w)
    return plain, attrs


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


def parse(path, known, errors, modules=None, declared=None):
    """Layouts of one file, in order; `known` holds those of earlier files,
    `declared` those of every file (entries from another file only)."""
    out, cur, module = [], None, None
    with open(path, encoding="utf-8") as f:
        lines = list(enumerate(f, 1))
    for lineno, raw in lines:
        where = f"{path}:{lineno}"
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if cur is None and words[0] == "module":
            if len(words) != 3 or not re.match(r"^[A-Za-z_][A-Za-z0-9_:]*$", words[1]):
                errors.append(f"{where}: expected 'module <C++ namespace> <header>'")
            else:
                module = (words[1], words[2])
            continue
        if cur is not None and words[0] == "source":
            if len(words) != 2 or not NAME.match(words[1]):
                errors.append(f"{where}: expected 'source <Type>'")
            elif module is None:
                errors.append(f"{where}: source {words[1]} without a module line in the file")
            elif cur.fields or cur.fill_type:
                errors.append(f"{where}: source must follow the layout line")
            else:
                cur.fill_type, cur.module = words[1], module
            continue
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
            check_fills(cur, known, errors)
            known[cur.name] = cur
            out.append(cur)
            cur = None
            continue
        words, attrs = split_fill(words, where, errors)
        overlaps = bool(words) and words[-1] == "overlaps"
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
        if attrs:
            cur.fills[field[3]] = (attrs, where)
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


def check_path(path, where, errors, what="path"):
    steps = path.split(".")
    if not all(STEP.match(step) for step in steps):
        errors.append(f"{where}: bad {what} {path}")
        return False
    return True


def check_fills(layout, known, errors):
    """The fill words of a layout's rows: what they name must exist in the
    layout, and the encoding must suit the row's kind."""
    fields = {f[3]: f for f in layout.fields}
    for name, (attrs, where) in layout.fills.items():
        off, size, kind, _, _, _, extra = fields[name]
        if layout.fill_type is None:
            errors.append(f"{where}: {layout.name}.{name} has fill words but the layout no source")
            continue
        for key in ("flag", "count"):
            target = attrs.get(key)
            if target is None:
                continue
            other = fields.get(target)
            if other is None or other[2] not in SCALARS:
                errors.append(f"{where}: {key} {target} is not a number field of {layout.name}")
            elif target == name:
                errors.append(f"{where}: {layout.name}.{name} is its own {key}")
        for key in ("path", "when"):
            if key in attrs:
                check_path(attrs[key], where, errors, key)
        enc = attrs.get("enc")
        if kind == "list":
            entry = known.get(extra[0])
            if "enc" in attrs or "const" in attrs or "flag" in attrs:
                errors.append(f"{where}: a list takes path, count and restart or append only")
            if "path" not in attrs:
                errors.append(f"{where}: list {layout.name}.{name} without a path")
            if "count" not in attrs:
                errors.append(f"{where}: list {layout.name}.{name} without a count")
            if "mode" not in attrs:
                errors.append(f"{where}: list {layout.name}.{name} says neither restart nor append")
            if entry is not None and entry.fill_type is None:
                errors.append(f"{where}: entry layout {entry.name} has no source to fill it")
            continue
        if "mode" in attrs or "count" in attrs:
            errors.append(f"{where}: count, restart and append are for lists")
        if "const" in attrs:
            try:
                int(attrs["const"], 0)
            except ValueError:
                errors.append(f"{where}: const {attrs['const']} is not a number")
            if "enc" in attrs or "path" in attrs:
                errors.append(f"{where}: const takes no path or encoding")
            if kind not in SCALARS:
                errors.append(f"{where}: const on a {kind} field")
            continue
        if "path" not in attrs or enc is None:
            errors.append(f"{where}: {layout.name}.{name} needs both path and enc")
            continue
        if enc not in ENCODINGS:
            errors.append(f"{where}: unknown encoding {enc}")
        elif (enc == "octets") != (kind == "bytes"):
            errors.append(f"{where}: encoding {enc} does not suit a {kind} field")
        elif kind not in SCALARS and kind != "bytes":
            errors.append(f"{where}: encoding {enc} does not suit a {kind} field")


def cxx_path(base, path, module):
    """`src[...]...` for a dotted path from the type `base`."""
    out, cur = "src", base
    for step in path.split("."):
        if "::" in step:
            typ, member = step.split("::")
            out += f"[{module}::{typ}::{member}]"
            cur = f"{module}::{typ}::{member}_"
        else:
            out += f"[{cur}::{step}]"
            cur = f"{cur}::{step}_"
    return out


ENCODE = {"value": "rrc::family::FillNumber(v)", "index": "rrc::family::FillNumber(v)",
          "boolean": "rrc::family::FillNumber(v)", "position": "int64_t(v.choice())",
          "fold": "rrc::family::FillFold(v)"}


def emit_fill(source, layouts, known):
    """Fill<Layout> for every layout of the file that has a source."""
    filled = [lay for lay in layouts if lay.fill_type is not None]
    out = [f"// Generated from {os.path.basename(source)} by gen_layouts.py; do not edit.",
           "#pragma once", "", '#include "rrc/family/fill.h"',
           f'#include "rrc/layout/{stem(source)}.h"']
    others = sorted({known[f[6][0]].source for lay in filled for f in lay.fields
                     if f[2] == "list" and f[3] in lay.fills and known[f[6][0]].source != source})
    out += [f'#include "rrc/layout/{stem(o)}_fill.h"' for o in others]
    out += ['#include "asn1/read.h"']
    out += sorted({f'#include "{lay.module[1]}"' for lay in filled})
    out += ["", "namespace rrc::layout {", ""]
    for lay in filled:
        module = lay.module[0]
        base = f"{module}::{lay.fill_type}"
        out.append(f"// {lay.name} from {lay.fill_type}.")
        out.append(f"inline void Fill{lay.name}(asn1::Ref src, "
                   f"rrc::family::Record<{lay.name}> r) {{")
        out.append("  (void)src;")
        for off, size, kind, name, _, _, extra in lay.fields:
            if name not in lay.fills:
                continue
            attrs, _ = lay.fills[name]
            cond = f"{cxx_path(base, attrs['when'], module)}.present()" if "when" in attrs else None
            if kind == "list":
                count = attrs["count"]
                out.append("  {")
                out.append(f"    asn1::Ref v = {cxx_path(base, attrs['path'], module)};")
                out.append(f"    if (v.present(){' && ' + cond if cond else ''}) {{")
                start = (f"size_t(r.Held({lay.name}::{count}))" if attrs["mode"] == "append"
                         else "0")
                out.append(f"      size_t n = {start};")
                out.append(f"      for (size_t i = 0; i < v.size() && n < {lay.name}::{name}.kCount;"
                           " ++i, ++n)")
                out.append(f"        Fill{extra[0]}(v[i], r.Entry({lay.name}::{name}, n));")
                out.append(f"      r.Set({lay.name}::{count}, n);")
                out.append("    }")
                out.append("  }")
                continue
            flag = f" r.Set({lay.name}::{attrs['flag']}, 1);" if "flag" in attrs else ""
            if "const" in attrs:
                body = f"{flag} r.Set({lay.name}::{name}, {attrs['const']});"
                out.append(f"  if ({cond}) {{{body} }}" if cond else f"  {{{body} }}")
                continue
            enc = attrs["enc"]
            if enc == "octets":
                write = f"r.Set({lay.name}::{name}, v.octets(), v.octetCount());"
            elif enc == "foldon":
                write = f"rrc::family::FillFoldOnto(r, {lay.name}::{name}, v);"
            else:
                write = f"r.Set({lay.name}::{name}, {ENCODE[enc]});"
            test = "v.present()" + (f" && {cond}" if cond else "")
            out.append("  {")
            out.append(f"    asn1::Ref v = {cxx_path(base, attrs['path'], module)};")
            out.append(f"    if ({test}) {{{flag} {write} }}")
            out.append("  }")
        out.append("}")
        out.append("")
    out.append("}  // namespace rrc::layout")
    return "\n".join(out) + "\n"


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
        parsed.append((src, parse(src, known, errors, declared=declared)))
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
        fill = emit_fill(src, layouts, known)
        with open(os.path.join(outdir, stem(src) + "_fill.h"), "w", encoding="utf-8") as f:
                f.write(fill)


if __name__ == "__main__":
    main(sys.argv)
