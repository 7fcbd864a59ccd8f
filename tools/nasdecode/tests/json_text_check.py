#!/usr/bin/env python3
"""nasdecode --json against its text, field for field.

    json_text_check.py NASDECODE GOLDEN_DIR... [--corpus FILE]...

Messages come from golden files (first line "--mode N HEX") and corpus files
("<family> <mode> <dissector> <octets>" lines). For each, every line of the
JSON must parse, and its fields, in order, must stand in the text as
"name: value" lines with the value the printer's general rule gives; members
that the text prints in a form of its own must at least be found by name.
"""

import glob
import json
import subprocess
import sys

# Members and types printed in forms of their own (their values differ).
SPECIAL = {
    'Year', 'Month', 'Day', 'Hour', 'Minute', 'Second', 'TimeZone', 'LocalTimeZone', 'RawData',
    'SMSAddress', 'Address', 'SMSUDMessage', 'CodecBitmap', 'AccessPointName', 'CellDescription',
    'CellChannelDescription', 'SMSRelative', 'FacilityBody', 'HandoverToUtranCommand',
    'UTRANClassmark', 'CPUserData', 'RP_UserData', 'spare_padding', 'codec', 'TP_PI',
    'IdentityType',
}
# Enumerations printed in units ("300 ms", "64 kbps", "undefined(0)").
UNIT_WORDS = ('BitRate', 'TransferDelay', 'MaximumSDUSize', 'EstablishmentCause')


def leaves(name, v, out, special=False):
    """(name, general-rule value or None for constructed, special) in text order."""
    if isinstance(v, dict) and set(v) <= {'number', 'name'} and 'number' in v:
        text = str(v['number']) + (' (%s)' % v['name'] if 'name' in v else '')
        out.append((name, text, special))
    elif isinstance(v, dict):
        out.append((name, None, special))
        for k, m in v.items():
            leaves(k, m, out, special or k in SPECIAL or any(w in k for w in UNIT_WORDS))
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
    lines = []
    for raw in text.split('\n'):
        s = raw.strip()
        if not s:
            continue
        name, _, rest = s.partition(':')
        lines.append((name.strip(), rest.strip()))
    want = leaves(obj['message'], obj['value'], [])
    at = 0
    for name, value, special in want:
        found = at
        while found < len(lines) and lines[found][0] != name:
            found += 1
        if found == len(lines):
            if special:
                continue
            return 'field %s not in the text' % name
        at = found
        got = lines[at][1]
        if value is not None and not special and got != value:
            # Enumerations with a unit form keep their item text in parentheses
            # (or alone); octets compare without regard to case.
            item = value[value.find(' ('):] if ' (' in value else None
            if not ((item and (got.endswith(item) or '(' + got + ')' == item.strip())) or
                    (value.startswith('0x') and got.upper() == value.upper())):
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
