#!/usr/bin/env python3
"""nasdecode --json: one form a member, whatever its value.

    json_shape_check.py NASDECODE SOURCE...

A SOURCE is a folder of golden cases (line "args: --mode N HEX") and of C++
tables of golden messages (*goldens*.inc, lines starting {"HEX", MODE,), one
such table, a corpus file
("<family> <mode> <dissector> <octets>" lines), or MODE:FILE, a file of one
message in hex a line decoded in that mode. Each message is decoded as it
stands and with each octet after the first replaced in turn by a few others,
so that members meet values beside those of the goldens (an identity type
other than the one given, a number no item of an enumeration has, a layer
without octets). Every member, by its path from the message (set, message,
the member names, union alternatives among them, "[]" for an array's items),
must have one JSON form in all of them: a reader that has met it once can
read it every time.
"""

import collections
import glob
import json
import os
import re
import subprocess
import sys

# What each octet is replaced by, besides its own value.
REPLACEMENTS = (lambda o: 0x00, lambda o: 0xFF, lambda o: o ^ 0x01, lambda o: o ^ 0x08,
                lambda o: o ^ 0x55, lambda o: o ^ 0xF0)


def messages_of(source):
    """(mode, octets) of one source."""
    if os.path.isdir(source):
        found = []
        for f in sorted(glob.glob(os.path.join(source, '*goldens*.inc'))):
            found.extend(messages_of(f))
        for f in sorted(glob.glob(os.path.join(source, '*.case'))):
            for line in open(f):
                if line.startswith('args:'):
                    w = line[len('args:'):].split()
                    if len(w) == 3 and w[0] == '--mode' and w[1].isdigit():
                        found.append((w[1], w[2]))
                    break
        return found
    if re.match(r'^\d+:', source):
        mode, path = source.split(':', 1)
        return [(mode, line.strip()) for line in open(path) if line.strip()]
    text = open(source).read()
    if source.endswith('.inc'):
        return [(m.group(2), m.group(1))
                for m in re.finditer(r'^\{"([0-9A-Fa-f ]+)",\s*(\d+),', text, re.M)]
    found = []
    for line in text.splitlines():
        w = line.split()
        if len(w) >= 4 and not line.startswith('#'):
            found.append((w[1], ''.join(w[3:])))
    return found


def octets_of(hexs):
    try:
        return bytes.fromhex(re.sub(r'0x|[\s:-]', '', hexs))
    except ValueError:
        return None


def form(v):
    """The JSON form of one value, without what it holds."""
    if isinstance(v, bool):
        return 'boolean'
    if isinstance(v, int):
        return 'number'
    if isinstance(v, str):
        return 'string'
    if v is None:
        return 'null'
    if isinstance(v, list):
        return 'array'
    if '$hex' in v:
        # A layer: the message it holds ("$nas") or why none ("$error").
        return 'layer' if set(v) in ({'$hex', '$nas'}, {'$hex', '$error'}) else 'layer ' + str(
            sorted(v))
    if '$value' in v or '$text' in v:
        # "$error" says the text form was cut.
        return 'text form' if set(v) - {'$error'} == {'$value', '$text'} else str(sorted(v))
    if 'number' in v and set(v) <= {'name', 'number'}:
        return 'enumerated ' + str(sorted(v))
    return 'object'


def walk(path, v, example, forms):
    forms[path][form(v)].append(example)
    if isinstance(v, list):
        for item in v:
            walk(path + '[]', item, example, forms)
    elif isinstance(v, dict) and not form(v).startswith('enumerated'):
        for k, m in v.items():
            if k == '$nas':
                walk(path + '.$nas:%s:%s' % (m['set'], m['message']), m['value'], example, forms)
            elif k == '$value':
                walk(path + '.$value', m, example, forms)
            elif not k.startswith('$'):
                walk(path + '.' + k, m, example, forms)


def main():
    tool, sources = sys.argv[1], sys.argv[2:]
    by_mode = collections.defaultdict(list)
    for source in sources:
        found = messages_of(source)
        # A source that yields no message would let the check pass on nothing.
        assert found, 'no message in ' + source
        for mode, hexs in found:
            octets = octets_of(hexs)
            if not octets:
                continue
            variants = {octets}
            for i in range(1, len(octets)):
                for replace in REPLACEMENTS:
                    v = bytearray(octets)
                    v[i] = replace(octets[i]) & 0xFF
                    variants.add(bytes(v))
            by_mode[mode].extend(sorted(variants))
    forms = collections.defaultdict(lambda: collections.defaultdict(list))
    decoded = 0
    for mode, all_octets in sorted(by_mode.items()):
        lines = [o.hex().upper() for o in all_octets]
        run = subprocess.run([tool, '--json', '--mode', mode], input='\n'.join(lines) + '\n',
                             capture_output=True, text=True)
        out = run.stdout.splitlines()
        assert len(out) == len(lines), 'mode %s: %d lines for %d messages' % (mode, len(out),
                                                                            len(lines))
        for line, hexs in zip(out, lines):
            obj = json.loads(line)
            if 'value' not in obj:
                continue
            decoded += 1
            walk('%s:%s' % (obj['set'], obj['message']), obj['value'], '--mode %s %s' %
                 (mode, hexs), forms)
    bad = [(path, f) for path, f in sorted(forms.items()) if len(f) > 1]
    for path, f in bad[:40]:
        print('%s: %s' % (path, '; '.join('%s (%d, e.g. %s)' % (k, len(e), e[0])
                                          for k, e in sorted(f.items()))))
    print('%d messages decoded, %d member paths%s' %
          (decoded, len(forms), ', %d with more than one form' % len(bad) if bad else ''))
    # The variants must reach most of the sets' members for the check to
    # mean anything.
    assert decoded > 1000, 'too few messages decoded'
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
