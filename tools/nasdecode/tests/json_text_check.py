#!/usr/bin/env python3
"""nasdecode --json against its text, field for field.

    json_text_check.py NASDECODE GOLDEN_DIR... [--corpus FILE]...

Messages come from golden files (first line "--mode N HEX") and corpus files
("<family> <mode> <dissector> <octets>" lines). For each, every line of the
JSON must parse, and its fields, in order, must stand in the text as
"name: value" lines with the value the printer's general rule gives; members
that the text prints in a form of its own carry that form ("$text") beside
their raw value, and the SMS layers inside CP-DATA and RP messages stand
below their octets ("$nas").
"""

import glob
import re
import json
import subprocess
import sys

# Members whose lines the text writes in ways the JSON does not follow (a
# label left out when empty, a parameter indicator that shows nothing).
SPECIAL = {'spare_padding', 'codec', 'TP_PI'}


def leaves(name, v, out, special=False):
    """(name, value or None for constructed, special) in text order; a value
    of text form lines is a list of them."""
    if isinstance(v, dict) and set(v) <= {'$value', '$text', '$error'} and '$text' in v:
        # The raw value and the text's own form of it, which is checked.
        out.append((name, [l for l in v['$text'].split('\n') if l.strip()], special))
    elif isinstance(v, dict) and '$hex' in v:
        # An SMS layer: its octets, then the message they hold below them;
        # one that holds none has nothing below them in the text either.
        out.append((name, '0x' + v['$hex'] if v['$hex'] else '',
                    special if '$nas' in v else 'bare'))
        if '$nas' in v:
            out.append((v['$nas']['message'], None, special))
            inner = v['$nas']['value']
            for k, m in inner.items():
                leaves(k, m, out, special or k in SPECIAL)
    elif isinstance(v, dict) and set(v) == {'number', 'name'}:
        text = str(v['number']) + (' (%s)' % v['name'] if v['name'] is not None else '')
        out.append((name, text, special))
    elif isinstance(v, dict):
        out.append((name, None, special))
        for k, m in v.items():
            leaves(k, m, out, special or k in SPECIAL)
    elif isinstance(v, list):
        out.append((name, None, special))
        for i, m in enumerate(v):
            leaves('%02d' % (i + 1), m, out, special)
    elif isinstance(v, bool) or v is None:
        out.append((name, str(v), True))
    elif isinstance(v, int):
        out.append((name, str(v), special))
    elif isinstance(v, str):
        # Octets as "0x..." (none for an empty string); text types as they are.
        out.append((name, ('0x' + v) if v else '', True if not v else special))
    return out


def compare(text, obj):
    lines, raw, indents = [], [], []
    # The character set of an SMS text stands on the line of its octets.
    for line in re.sub(r'(User Data:[ 0-9A-F]*?) +(CharSet: )', r'\1\n\2', text).split('\n'):
        s = line.strip()
        if not s:
            continue
        name, _, rest = s.partition(':')
        lines.append((name.strip(), rest.strip()))
        raw.append(s)
        indents.append(len(line) - len(line.lstrip(' ')))
    want = leaves(obj['message'], obj['value'], [])
    at = 0
    for name, value, special in want:
        found = at
        while found < len(lines) and lines[found][0] != name:
            found += 1
        if found == len(lines):
            if special is True:
                continue
            return 'field %s not in the text' % name
        at = found
        got = lines[at][1]
        if isinstance(value, list):
            # The text form: on the label's line, or below it when that line
            # ends with the label; later lines each begin as the text's.
            shown = ([got] if got else []) + raw[at + 1:at + 1 + len(value)]
            shown = shown[:len(value)]
            if len(shown) != len(value) or (value and shown[0] != value[0].strip()) or not all(
                    s.startswith(w.strip()) for s, w in zip(shown[1:], value[1:])):
                return 'field %s: json text form %r, text %r' % (name, value, shown)
            at += len(value) - (1 if got else 0)
        elif special == 'bare' and at + 1 < len(lines) and indents[at + 1] > indents[at]:
            return 'field %s: the text decodes the message below it, the JSON does not' % name
        elif value is not None and special is not True and got != value:
            # Octets compare without regard to case.
            if not (value.startswith('0x') and got.upper() == value.upper()):
                return 'field %s: json %r, text %r' % (name, value, lines[at][1])
        at += 1
    return None


def main():
    tool, args = sys.argv[1], sys.argv[2:]
    messages = []
    k = 0
    while k < len(args):
        if args[k] == '--corpus':
            for line in open(args[k + 1]):
                w = line.split()
                if len(w) >= 4 and not line.startswith('#'):
                    messages.append((w[1], ''.join(w[3:])))
            k += 2
            continue
        found = 0
        for f in sorted(glob.glob(args[k] + '/*.case')):
            for line in open(f):
                if line.startswith('args:'):
                    w = line[len('args:'):].split()
                    if len(w) == 3 and w[0] == '--mode' and w[1].isdigit():
                        messages.append((w[1], w[2]))
                        found += 1
                    break
        # A folder that yields no message would let the check pass on nothing.
        assert found > 0, 'no "--mode N HEX" case in ' + args[k]
        k += 1
    bad = 0
    for mode, hexs in messages:
        t = subprocess.run([tool, '--mode', mode, hexs], capture_output=True, text=True)
        j = subprocess.run([tool, '--mode', mode, '--json', hexs], capture_output=True, text=True)
        if t.returncode != j.returncode or t.stderr != j.stderr:
            print('mode %s %s: status or errors differ: %r %r' % (mode, hexs, t.stderr, j.stderr))
            bad += 1
            continue
        obj = json.loads(j.stdout)
        if t.returncode != 0:
            if 'error' not in obj:
                print('mode %s %s: no error object' % (mode, hexs))
                bad += 1
            continue
        problem = compare(t.stdout, obj)
        if problem:
            print('mode %s %s: %s' % (mode, hexs, problem))
            bad += 1
    print('%d messages compared%s' % (len(messages), ', %d differ' % bad if bad else ''))
    return 1 if bad or not messages else 0


if __name__ == '__main__':
    sys.exit(main())
