#!/usr/bin/env python3
"""Turns the packet layout table into a C++ header of field descriptors."""
import sys

KINDS = {"i32": ("I32Field", 4), "u16": ("U16Field", 2), "u8": ("U8Field", 1),
         "text": ("TextField", None), "pad": (None, None)}


def fail(path, lineno, msg):
    sys.exit(f"{path}:{lineno}: {msg}")


def parse(path):
    layouts, order, sizes = {}, [], []
    cur = None
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if cur is None:
                if words[0] == "layout" and len(words) == 3:
                    cur = ("layout", words[1], int(words[2]), [])
                elif words[0] == "sizes" and len(words) == 3:
                    cur = ("sizes", words[1], int(words[2]), [])
                else:
                    fail(path, lineno, "expected 'layout' or 'sizes'")
                continue
            if words == ["end"]:
                if cur[0] == "layout":
                    check(path, lineno, cur)
                    layouts[cur[1]] = cur
                    order.append(cur[1])
                else:
                    sizes.append(cur)
                cur = None
                continue
            if cur[0] == "layout":
                if words[0] == "use":
                    if words[1] not in layouts:
                        fail(path, lineno, f"unknown layout {words[1]}")
                    cur[3].extend(layouts[words[1]][3])
                    continue
                if len(words) != 4 or words[2] not in KINDS:
                    fail(path, lineno, "expected '<offset> <size> <kind> <name>'")
                off, size, kind, name = int(words[0]), int(words[1]), words[2], words[3]
                width = KINDS[kind][1]
                if width is not None and width != size:
                    fail(path, lineno, f"{kind} needs size {width}")
                cur[3].append((off, size, kind, name))
            else:
                if not words[0].endswith(":"):
                    fail(path, lineno, "expected '<size>: <types>'")
                value = int(words[0][:-1])
                for item in words[1:]:
                    lo, _, hi = item.partition("-")
                    cur[3].append((int(lo), int(hi or lo), value))
    if cur is not None:
        fail(path, lineno, "missing 'end'")
    return [layouts[n] for n in order], sizes


def check(path, lineno, layout):
    _, name, total, fields = layout
    pos = 0
    for off, size, _, fname in sorted(fields):
        if off != pos:
            fail(path, lineno, f"{name}.{fname}: gap or overlap at offset {off}")
        pos = off + size
    if pos != total:
        fail(path, lineno, f"{name}: fields end at {pos}, not {total}")


def emit(layouts, sizes):
    out = ["// Generated from packet_layouts.txt by gen_layouts.py. Do not edit.",
           "#pragma once", "", "#include <cstddef>", "#include <cstdint>", "",
           '#include "server/core/bytes.h"', "", "namespace server::layout {", ""]
    for _, name, total, fields in layouts:
        out.append(f"struct {name} {{")
        out.append(f"  static constexpr std::size_t kSize = {total};")
        for off, size, kind, fname in fields:
            cls = KINDS[kind][0]
            if cls is None:
                continue
            if kind == "text":
                out.append(f"  static constexpr {cls} {fname}{{{off}, {size}}};")
            else:
                out.append(f"  static constexpr {cls} {fname}{{{off}}};")
        out.append("};")
        last = max(fields)
        out.append(f"static_assert({last[0]} + {last[1]} == {name}::kSize);")
        out.append("")
    for _, fname, default, ranges in sizes:
        out.append(f"constexpr int {fname}(std::int32_t type) {{")
        for lo, hi, value in ranges:
            if lo == hi:
                out.append(f"  if (type == {lo}) return {value};")
            else:
                out.append(f"  if (type >= {lo} && type <= {hi}) return {value};")
        out.append(f"  return {default};")
        out.append("}")
        out.append("")
    out.append("}  // namespace server::layout")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: gen_layouts.py <table> <header>")
    layouts, sizes = parse(sys.argv[1])
    text = emit(layouts, sizes)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
