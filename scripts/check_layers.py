#!/usr/bin/env python3
"""Fails when a source includes a top folder its folder's README does not allow.

Each top folder's README.md holds a "May include:" sentence; every
backquoted name in it that starts with a top folder (`platform/`,
`nas/core`) allows that folder, or only that part of it; "any component"
allows every folder. A "Tests may include:" sentence adds folders for
files under a `tests/` folder, which may always include `testkit/`; a
"`part/` may also include:" sentence adds folders for the files under that
part of the folder.

An include, in quotes or in angle brackets, is resolved as the compiler
would find it in this tree: a quoted one beside the including file first
(a path that leaves the folder with `..` included), then any file of the
tree whose path ends with the included name. A name in angle brackets
without a `/` is a system header. A name found nowhere in the tree whose
first part is a top folder (`asn1/lte.h`, `server/core/packet_layouts.h`)
is a header generated at build time by that folder: by the part whose
CMakeLists.txt names the file, else by the part its name reads as. A name
found in the including folder itself is always allowed; any other found
nowhere (system headers) is not checked. A name found only in folders that
are not allowed is a fault, reported as file:line. Shipped code (not under
`tests/`) must also form no cycle of folders, whatever the READMEs allow.

Usage: check_layers.py [ROOT]   (ROOT defaults to the tree holding this script)
"""

import collections
import os
import re
import sys

SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')
SKIPPED = {'build', 'third_party', '.git'}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
PART_RULE = re.compile(r'`([^`]+)` may also include:')
TICKED = re.compile(r'`([^`]+)`')


def sentence_after(text, opening):
    """The text from `opening` to the first full stop outside backquotes."""
    at = text.find(opening)
    if at < 0:
        return None
    rest = text[at + len(opening):]
    quoted = False
    for i, ch in enumerate(rest):
        if ch == '`':
            quoted = not quoted
        elif ch == '.' and not quoted and (i + 1 == len(rest) or rest[i + 1].isspace()):
            return rest[:i]
    return rest


def allowed_prefixes(sentence, tops):
    """Path prefixes ("nas/core/", "platform/") named in a README sentence."""
    if sentence and 'any component' in sentence:
        return {t + '/' for t in tops}
    found = set()
    for name in TICKED.findall(sentence or ''):
        name = name.strip().rstrip('/')
        first = name.split('/')[0]
        if first in tops:
            found.add(name + '/')
    return found


def read_rules(root, tops):
    rules = {}
    problems = []
    for top in sorted(tops):
        readme = os.path.join(root, top, 'README.md')
        try:
            with open(readme, encoding='utf-8') as f:
                text = ' '.join(f.read().split())
        except OSError:
            problems.append(f'{top}/README.md: missing; it must say what {top}/ may include')
            continue
        shipped = sentence_after(text, 'May include:')
        if shipped is None and 'May include nothing' not in text:
            problems.append(f'{top}/README.md: no "May include:" sentence')
        tests = sentence_after(text, 'Tests may include:')
        own = allowed_prefixes(shipped, tops)
        parts = {}
        for part in PART_RULE.findall(text):
            more = allowed_prefixes(sentence_after(text, f'`{part}` may also include:'), tops)
            parts[f'{top}/{part.strip().rstrip("/")}/'] = more
        rules[top] = (own, own | allowed_prefixes(tests, tops) | {'testkit/'}, parts)
    return rules, problems


def generated_parts(root, tops):
    """For each top folder, its CMakeLists.txt files' folders and texts."""
    found = collections.defaultdict(list)
    for top in sorted(tops):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith('.'))
            if 'CMakeLists.txt' in files:
                with open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8',
                          errors='replace') as f:
                    found[top].append((os.path.relpath(folder, root), f.read()))
    return found


def generated_owner(name, cmakes):
    """The part of its top folder that generates the header `name`: the one
    folder whose CMakeLists.txt names its file, else the name read as a path."""
    base = name.rsplit('/', 1)[-1]
    owners = [folder for folder, text in cmakes.get(name.split('/')[0], [])
              if re.search(r'[/}]' + re.escape(base) + r'\b', text)]
    return owners[0] + '/' + base if len(owners) == 1 else name


def source_files(root, tops):
    for top in sorted(tops):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith('.'))
            for name in sorted(files):
                yield os.path.relpath(os.path.join(folder, name), root)


def cycles(uses):
    """A fault for each folder that its shipped code reaches again."""
    faults = []
    for start in sorted(uses):
        path, seen = {start: None}, [start]
        while seen:
            folder = seen.pop()
            for other in sorted(uses.get(folder, {})):
                if other == start:
                    chain, at = [other], folder
                    while at is not None:
                        chain.append(at)
                        at = path[at]
                    chain.reverse()
                    steps = ' -> '.join(chain)
                    faults.append(f'{uses[start][chain[1]]}: {steps} (a cycle of folders; '
                                  f'first step here, last at {uses[folder][start]})')
                    seen = []
                    break
                if other not in path:
                    path[other] = folder
                    seen.append(other)
    return faults


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    tops = {d for d in os.listdir(root)
            if d not in SKIPPED and not d.startswith('.') and os.path.isdir(os.path.join(root, d))
            and os.path.isfile(os.path.join(root, d, 'CMakeLists.txt'))}
    rules, problems = read_rules(root, tops)

    all_files = list(source_files(root, tops))
    by_ending = collections.defaultdict(list)
    for path in all_files:
        parts = path.split('/')
        for i in range(len(parts)):
            by_ending['/'.join(parts[i:])].append(path)

    cmakes = generated_parts(root, tops)

    uses = collections.defaultdict(dict)  # shipped code: folder -> folder -> first place
    for path in all_files:
        if not path.endswith(SOURCE_ENDINGS):
            continue
        top = path.split('/')[0]
        if top not in rules:
            continue
        is_test = '/tests/' in '/' + path
        allowed = set(rules[top][1 if is_test else 0])
        for part, more in rules[top][2].items():
            if path.startswith(part):
                allowed |= more
        try:
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                lines = f.readlines()
        except OSError as e:
            problems.append(f'{path}: {e.strerror}')
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted = m.group(1) is not None
            written = m.group(1) if quoted else m.group(2)
            if not quoted and '/' not in written:
                continue  # a system header
            name = os.path.normpath(written)
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if quoted and os.path.isfile(os.path.join(root, beside)):
                found = [beside]
            else:
                found = by_ending.get(name, [])
            kind = ''
            if not found and name.split('/')[0] in tops:
                found = [generated_owner(name, cmakes)]
                kind = 'the generated header '
            if not found or any(f.split('/')[0] == top for f in found):
                continue
            if not is_test:
                for other in {f.split('/')[0] for f in found}:
                    uses[top].setdefault(other, f'{path}:{number}')
            if any(f.startswith(p) for f in found for p in allowed):
                continue
            where = ', '.join(sorted({f.split('/')[0] + '/' for f in found}))
            problems.append(f'{path}:{number}: includes {kind}"{written}" of {where}, '
                            f'which {top}/README.md does not allow')

    problems += cycles(uses)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f'check_layers: {len(problems)} fault(s)', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
