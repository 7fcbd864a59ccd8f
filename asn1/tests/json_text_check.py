#!/usr/bin/env python3
"""asn1dec's JSON Lines against its text, field for field.

    json_text_check.py ASN1DEC CORPUS [option...]

CORPUS holds "<set> <Type> <hex>" lines (as the random differential test
dumps them). Both outputs come from the same messages with the same options;
every JSON line must parse and name its line, and the sequence of names and
values it holds must equal the one the value notation shows. Exits 1 with the
first differences.
"""

import json
import re
import subprocess
import sys


def text_tokens(text):
    """Names and values of value notation, without its punctuation."""
    toks = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ' \n\t{},:;':
            i += 1
        elif text.startswith('/*', i) or text.startswith('*/', i):
            i += 2
        elif c == '"':
            # Strings are printed as they stand: the closing quote is the one
            # followed by the end of the value.
            j = i + 1
            while j < n and not (text[j] == '"' and (j + 1 == n or text[j + 1] in '\n,')):
                j += 1
            toks.append('"' + text[i + 1:j])
            i = j + 1
        elif c == "'":
            j = text.index("'", i + 1)
            body, kind = text[i + 1:j], text[j + 1]
            toks.append(('B:' if kind == 'B' else 'H:') + body)
            i = j + 2
        else:
            j = i
            while j < n and text[j] not in ' \n\t{},;' and not text.startswith('*/', j):
                if text[j] == ':' and (j + 1 == n or text[j + 1] in ' \n'):
                    break
                j += 1
            word = text[i:j]
            if word != 'CONTAINING':
                toks.append(word)
            i = j
    return toks


def bits_of(hexs, count):
    v = ''.join(format(int(hexs[k:k + 2], 16), '08b') for k in range(0, len(hexs), 2))
    return v[:count]


def json_tokens(v, toks):
    if v is None:
        toks.append('NULL')
    elif isinstance(v, bool):
        toks.append('TRUE' if v else 'FALSE')
    elif isinstance(v, int):
        toks.append(str(v))
    elif isinstance(v, str):
        # Octets and a string of hex digits look the same in JSON.
        toks.append(('?' if re.fullmatch(r'[0-9A-F]*', v) else '"') + v)
    elif isinstance(v, list):
        for item in v:
            json_tokens(item, toks)
    elif isinstance(v, dict):
        keys = set(v)
        if keys == {'bits', 'hex'}:
            toks.append('B:' + bits_of(v['hex'], v['bits']))
        elif keys in ({'name', 'number'}, {'number'}):
            toks.append(v.get('name', str(v['number'])))
        elif keys == {'$unknown'}:
            toks.append(str(v['$unknown']['index']))
            toks.append('H:' + v['$unknown']['hex'])
        elif '$hex' in keys:
            if '$value' in keys:
                if '$type' in keys:
                    toks.append(v['$type'])
                json_tokens(v['$value'], toks)
            else:
                toks.append('H:' + v['$hex'])
                toks.append(v.get('$type', v.get('$containing')))
                toks.extend(v['$error'].split())
                if v['$partial'] is not None:
                    toks.extend(['partial', 'value'])
                    json_tokens(v['$partial'], toks)
        else:
            for k, m in v.items():
                toks.append(k)
                json_tokens(m, toks)
    return toks


def main():
    tool, corpus, opts = sys.argv[1], sys.argv[2], sys.argv[3:]
    data = open(corpus, 'rb').read()
    text = subprocess.run([tool, *opts, '--batch'], input=data, capture_output=True)
    js = subprocess.run([tool, *opts, '--json', '--batch'], input=data, capture_output=True)
    if text.returncode != js.returncode or text.stderr != js.stderr:
        print('exit status or standard error differ:', text.returncode, js.returncode)
        print(text.stderr.decode(errors='replace')[:2000], js.stderr.decode(errors='replace')[:2000])
        return 1
    values = re.split(r'(?m)^(?=value )', text.stdout.decode('utf-8', errors='surrogateescape'))
    values = [v for v in values if v]
    lines = js.stdout.decode('utf-8').splitlines()
    if len(values) != len(lines):
        print('%d values as text, %d JSON lines' % (len(values), len(lines)))
        return 1
    wanted = [l.split() for l in data.decode().splitlines() if l.strip() and not l.startswith('#')]
    bad = 0
    for k, (t, line) in enumerate(zip(values, lines)):
        obj = json.loads(line)
        head = re.match(r'value (\S+) ::= ', t)
        if obj['line'] != k + 1 or obj['type'] != head.group(1) or obj['set'] != wanted[k][0]:
            print('line %d: identity %r' % (k + 1, {x: obj.get(x) for x in ('line', 'set', 'type')}))
            bad += 1
            continue
        ours = json_tokens(obj['value'] if 'value' in obj else obj['partial'], [])
        theirs = text_tokens(t[head.end():])
        same = lambda a, b: a == b or (a[:1] == '?' and b in ('H:' + a[1:], '"' + a[1:]))
        if len(ours) != len(theirs) or not all(same(a, b) for a, b in zip(ours, theirs)):
            at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if not same(a, b)),
                      min(len(ours), len(theirs)))
            print('line %d differs at field %d: json %r, text %r' %
                  (k + 1, at, ours[at:at + 4], theirs[at:at + 4]))
            bad += 1
            if bad > 5:
                break
    print('%d messages compared%s' % (len(lines), ', %d differ' % bad if bad else ''))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
