#!/usr/bin/env python3
"""Turns the enumerated-type catalogue (data/*.enums) into C++ tables.

Data format, one type per block:

    type <Name> <width>
      default "<text>"          (optional)
      <value> "<label>"         (zero or more, in catalogue order)

Lines starting with '#' are comments. Inside quotes every character stands
for itself except the two-character escape \\t (a tab); quotes keep runs of
blanks and blanks at the end of a label. The generator refuses anything it
cannot read exactly, so a mistyped line fails the build instead of silently
changing a label.

Usage: gen_enums.py --out-dir DIR [--factories] FILE...
Writes enum_tables.cpp (type, item and group records and a sorted name
index) and, with --factories, the MakeEnum_ factories: one source per data
file (make_enum_<file>.cpp), nas/enums/factories.h declaring all of them, and
enum_factory_index.cpp with the factories in catalogue order.
"""

import argparse
import os
import re
import sys

NAME_RE = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
TYPE_RE = re.compile(r'^type\s+(\S+)\s+(\d+)$')
DEFAULT_RE = re.compile(r'^default\s+(".*)$')
ITEM_RE = re.compile(r'^(\d+)\s+(".*)$')
MAX_LABEL = 360


class CatalogueError(Exception):
    pass


def parse_quoted(text, where):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise CatalogueError(f'{where}: text must be one quoted string')
    body = text[1:-1]
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == '"':
            raise CatalogueError(f'{where}: double quote inside a text')
        if c == '\\':
            if body[i + 1:i + 2] != 't':
                raise CatalogueError(f'{where}: only \\t may follow a backslash')
            out.append('\t')
            i += 2
            continue
        if not (0x20 <= ord(c) <= 0x7E):
            raise CatalogueError(f'{where}: character {ord(c):#x} is not printable ASCII')
        out.append(c)
        i += 1
    s = ''.join(out)
    if not 1 <= len(s) <= MAX_LABEL:
        raise CatalogueError(f'{where}: text length {len(s)} outside 1..{MAX_LABEL}')
    return s


class EnumType:
    def __init__(self, name, width, group, where):
        self.name, self.width, self.group, self.where = name, width, group, where
        self.default = None
        self.items = []


def parse_file(path, group, types):
    current = None
    with open(path, encoding='ascii', newline='') as f:
        for n, raw in enumerate(f, 1):
            where = f'{path}:{n}'
            line = raw.rstrip('\n')
            if line.endswith('\r'):
                raise CatalogueError(f'{where}: carriage return')
            stripped = line.strip()
            if not stripped or stripped.startswith('#'):
                continue
            m = TYPE_RE.match(stripped)
            if m:
                name, width = m.group(1), int(m.group(2))
                if not NAME_RE.match(name):
                    raise CatalogueError(f'{where}: bad type name {name!r}')
                if not 1 <= width <= 32:
                    raise CatalogueError(f'{where}: width {width} outside 1..32')
                current = EnumType(name, width, group, where)
                types.append(current)
                continue
            if current is None:
                raise CatalogueError(f'{where}: line outside a type block')
            m = DEFAULT_RE.match(stripped)
            if m:
                if current.default is not None or current.items:
                    raise CatalogueError(f'{where}: default text must follow the type line, once')
                current.default = parse_quoted(m.group(1), where)
                continue
            m = ITEM_RE.match(stripped)
            if m:
                value = int(m.group(1))
                limit = (1 << current.width) - 1 if current.width < 32 else 0x7FFFFFFF
                if value > limit:
                    raise CatalogueError(f'{where}: value {value} does not fit {current.width} bits')
                if current.items and value <= current.items[-1][0]:
                    raise CatalogueError(f'{where}: values must be distinct and ascending')
                current.items.append((value, parse_quoted(m.group(2), where)))
                continue
            raise CatalogueError(f'{where}: cannot read {stripped!r}')


def c_string(s):
    out = ['"']
    for c in s:
        if c == '\t':
            out.append('\\t')
        elif c in '"\\?':
            out.append('\\' + c)
        else:
            out.append(c)
    out.append('"')
    return ''.join(out)


def write_if_changed(path, text):
    try:
        with open(path, encoding='ascii') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, 'w', encoding='ascii') as f:
        f.write(text)


HEADER_NOTE = '// Generated from nas/enums/data by gen_enums.py. Do not edit.\n'


def emit_tables(types, groups):
    lines = [HEADER_NOTE, '#include "nas/enums/catalogue.h"', '',
             'namespace nas::enums {', 'namespace {', '']
    # One text table for every name, label and default, each text once.
    texts = {}
    text_lines = []
    size = 0

    def text_at(text):
        nonlocal size
        if text not in texts:
            texts[text] = size
            text_lines.append(f'    {c_string(text)} "\\0"')
            size += len(text.encode('ascii')) + 1
        return texts[text]

    def text_size(text):
        return len(text.encode('ascii'))

    lines.append('constexpr EnumItemRecord kItems[] = {')
    first = []
    count = 0
    for t in types:
        first.append(count)
        for v, label in t.items:
            lines.append(f'    {{{v}, {text_at(label)}u, {text_size(label)}u}},')
            count += 1
    if count == 0:
        lines.append('    {0, 0u, 0u},')
    lines += ['};', '']
    lines.append('constexpr EnumTypeRecord kTypes[] = {')
    for t, f in zip(types, first):
        d = f'{text_at(t.default)}u' if t.default is not None else 'EnumTypeRecord::kNoText'
        lines.append(f'    {{{text_at(t.name)}u, {text_size(t.name)}u, {t.width}, {d}, {f}u, {len(t.items)}u, '
                     f'{groups.index(t.group)}u}},')
    lines += ['};', '']
    # The literal's own NUL ends the table; an empty table still has one.
    lines.append('constexpr char kTexts[] =')
    lines += text_lines if text_lines else ['    ""']
    lines[-1] += ';'
    lines.append('')
    lines.append('constexpr EnumGroupRecord kGroups[] = {')
    start = 0
    for g in groups:
        n = sum(1 for t in types if t.group == g)
        lines.append(f'    {{{c_string(g)}, {start}u, {n}u}},')
        start += n
    lines += ['};', '']
    order = sorted(range(len(types)), key=lambda i: types[i].name.encode('ascii'))
    lines.append('constexpr std::uint16_t kByName[] = {')
    for i in range(0, len(order), 16):
        lines.append('    ' + ', '.join(str(x) for x in order[i:i + 16]) + ',')
    lines += ['};', '', '}  // namespace', '',
              f'static_assert(std::size(kTypes) == {len(types)});',
              f'static_assert(std::size(kByName) == {len(types)});', '',
              f'static_assert(sizeof(kTexts) == {size} + 1);', '',
              'const char* EnumTexts() { return kTexts; }',
              'std::span<const EnumTypeRecord> EnumTypes() { return kTypes; }',
              f'std::span<const EnumItemRecord> AllEnumItems() {{ return {{kItems, {count}u}}; }}',
              'std::span<const EnumGroupRecord> EnumGroups() { return kGroups; }',
              'std::span<const std::uint16_t> EnumTypesByName() { return kByName; }', '',
              '}  // namespace nas::enums', '']
    return '\n'.join(lines)


def emit_factory_header(types):
    lines = [HEADER_NOTE, '#pragma once', '', '#include <cstdint>', '', '#include "nas/types.h"', '',
             '// The enumerated-type factories: each returns a new type named after its',
             '// field, with the width given, that the caller owns.', '', 'namespace nas {', '']
    for t in types:
        lines.append(f'NasEnumDesc* MakeEnum_{t.name}(std::int32_t bitWidth);')
    lines += ['', '}  // namespace nas', '']
    return '\n'.join(lines)


def emit_factory_source(types, base_index):
    lines = [HEADER_NOTE, '#include "nas/enums/factories.h"', '#include "nas/enums/make_enum.h"', '',
             'namespace nas {', '']
    for i, t in enumerate(types):
        lines.append(f'NasEnumDesc* MakeEnum_{t.name}(std::int32_t bitWidth) {{')
        lines.append(f'  return enums::MakeEnumFromRecord(enums::EnumTypes()[{base_index + i}], bitWidth);')
        lines.append('}')
        lines.append('')
    lines += ['}  // namespace nas', '']
    return '\n'.join(lines)


def emit_factory_index(types):
    lines = [HEADER_NOTE, '#include "nas/enums/factories.h"', '#include "nas/enums/make_enum.h"', '',
             'namespace nas::enums {', 'namespace {', '',
             '// Aligned with EnumTypes().', 'constexpr EnumFactory kFactories[] = {']
    for t in types:
        lines.append(f'    &MakeEnum_{t.name},')
    lines += ['};', '', '}  // namespace', '',
              f'static_assert(std::size(kFactories) == {len(types)});', '',
              'std::span<const EnumFactory> EnumFactories() { return kFactories; }', '',
              '// Here, beside the table: a program that never looks a factory up by',
              '// name links neither, nor has the loader relocate the table.',
              'EnumFactory FindEnumFactory(std::string_view name) {',
              '  const EnumTypeRecord* record = FindEnumType(name);',
              '  if (record == nullptr) return nullptr;',
              '  return kFactories[static_cast<std::size_t>(record - EnumTypes().data())];',
              '}', '',
              '}  // namespace nas::enums', '']
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out-dir', required=True)
    ap.add_argument('--factories', action='store_true')
    ap.add_argument('files', nargs='+')
    args = ap.parse_args()
    types = []
    groups = []
    try:
        for path in args.files:
            group = os.path.splitext(os.path.basename(path))[0]
            if group in groups:
                raise CatalogueError(f'{path}: data file given twice')
            groups.append(group)
            parse_file(path, group, types)
        seen = {}
        for t in types:
            if t.name in seen:
                raise CatalogueError(f'{t.where}: type {t.name} already defined at {seen[t.name]}')
            seen[t.name] = t.where
        if len(types) > 0xFFFF:
            raise CatalogueError('too many types for the name index')
        # The records keep a text's offset in 20 bits and its length in 12
        # (nas/enums/catalogue.h).
        texts = {x for t in types for x in [t.name, t.default, *(label for _, label in t.items)]
                 if x is not None}
        if sum(len(x) + 1 for x in texts) >= 1 << 20 or any(len(x) >= 1 << 12 for x in texts):
            raise CatalogueError('the texts outgrow the records\' offsets and lengths')
    except (CatalogueError, UnicodeDecodeError, OSError) as e:
        print(f'gen_enums.py: {e}', file=sys.stderr)
        return 1
    os.makedirs(args.out_dir, exist_ok=True)
    write_if_changed(os.path.join(args.out_dir, 'enum_tables.cpp'), emit_tables(types, groups))
    if args.factories:
        inc = os.path.join(args.out_dir, 'nas', 'enums')
        os.makedirs(inc, exist_ok=True)
        write_if_changed(os.path.join(inc, 'factories.h'), emit_factory_header(types))
        write_if_changed(os.path.join(args.out_dir, 'enum_factory_index.cpp'),
                         emit_factory_index(types))
        base = 0
        for g in groups:
            mine = [t for t in types if t.group == g]
            write_if_changed(os.path.join(args.out_dir, f'make_enum_{g}.cpp'),
                             emit_factory_source(mine, base))
            base += len(mine)
    return 0


if __name__ == '__main__':
    sys.exit(main())
