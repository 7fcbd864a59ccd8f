#!/usr/bin/env python3
"""rrcdecode --json against rrcdecode's own text, field for field.

    rrcdecode_text_check.py RRCDECODE NASDECODE_CHECK ASN1DEC_CHECK CORPUS

CORPUS holds "<set> <Type> <hex>" lines (the random differential test's
dump); more messages (NAS PDUs inside WCDMA direct transfers) are added
here. Each library decodes its messages once as text and once as JSON; every
JSON line must parse and its names and values must be, in order, the ones
the library's text shows:
  umts, lte  value notation, then the library's sections: a NAS PDU's text
             must agree with the "$nas" object decoded in its place, a NAS
             PDU that did not decode with an "$error" there;
  nr         "name = value" lines and "name {" blocks ('_' for '-');
  s1ap       value notation whose open types show their octets in place and
             their decoded values, type by type, after them.
NASDECODE_CHECK is nasdecode's JSON-against-text check, whose comparison of
one NAS message is used for the NAS sections; ASN1DEC_CHECK is asn1dec's,
whose reading of value notation is used for the values.
"""

import collections
import importlib.util
import json
import re
import subprocess
import sys

CHANNELS = {
    ('rrc', 'UL-CCCH-Message'): ('umts', 0),
    ('rrc', 'UL-DCCH-Message'): ('umts', 1),
    ('rrc', 'DL-CCCH-Message'): ('umts', 2),
    ('rrc', 'DL-DCCH-Message'): ('umts', 3),
    ('rrc', 'BCCH-FACH-Message'): ('umts', 5),
    ('rrc', 'PCCH-Message'): ('umts', 6),
    ('lte-rrc', 'UL-CCCH-Message'): ('lte', 0),
    ('lte-rrc', 'UL-DCCH-Message'): ('lte', 1),
    ('lte-rrc', 'DL-CCCH-Message'): ('lte', 2),
    ('lte-rrc', 'DL-DCCH-Message'): ('lte', 3),
    ('lte-rrc', 'BCCH-BCH-Message'): ('lte', 4),
    ('lte-rrc', 'BCCH-DL-SCH-Message'): ('lte', 5),
    ('lte-rrc', 'PCCH-Message'): ('lte', 6),
    ('lte-rrc', 'MCCH-Message'): ('lte', 7),
    ('nr-rrc', 'BCCH-BCH-Message'): ('nr', 0),
    ('nr-rrc', 'BCCH-DL-SCH-Message'): ('nr', 1),
    ('nr-rrc', 'DL-CCCH-Message'): ('nr', 3),
    ('nr-rrc', 'DL-DCCH-Message'): ('nr', 4),
    ('nr-rrc', 'UL-CCCH-Message'): ('nr', 5),
    ('nr-rrc', 'UL-DCCH-Message'): ('nr', 6),
    ('s1ap', 'S1AP-PDU'): ('s1ap', None),
}
# WCDMA BCCH-BCH messages are left out: the library collects their segments
# across messages and tells how, which one message's JSON cannot show.

# Direct transfers whose NAS PDUs the NAS library decodes (MM, GMM, SM and
# SMS with its relay layers), one it cannot and one the library never hands
# to it (first octet 00).
EXTRA = [
    ('umts', 3, '1400040a4422'),
    ('umts', 3, '14601210120092c5e4402468ac'),
    ('umts', 3, '146054120250020a0f22e506020021ea0038081790e471101201e20001326124a2c32b0015d06537fa'
     '8d2fb3d86e'),
    ('umts', 3, '14601f1484061647223ee53281fee896808002'),
    ('umts', 1, '6c80d84008172f038850002fa091a2b3c317910091a2b038ac981954031000'),
    ('umts', 1, '6c8128c809180028003c8b9418080087a8b888005c8b91c440480788000538574194dfea34becf61'
     'b8'),
    ('umts', 1, '6c80a852082818191c88f81009094048434b73a32b93732ba0'),
    ('umts', 1, '6c0040284010980788800008'),
    ('umts', 1, '6c80080090'),
    # S1AP UE radio capabilities, which the library decodes as LTE
    # UERadioAccessCapabilityInformation.
    ('s1ap', None, '000B8012000002011B800100004A8006057D657A3CFD'),
    ('s1ap', None, '000B4016000002013A800504FB84389A004A80060570E652EF72'),
    ('s1ap', None, '000B400F000001004A800807002a0110201020'),
]


def nr_tokens(text):
    """Names and values of the NR library's "name = value" blocks."""
    toks = []
    for raw in text.split('\n'):
        s = raw.strip()
        if not s or s == '}':
            continue
        if s.endswith('{'):
            name = s[:-1].strip()
            if name:
                toks.append(name)
            continue
        name, eq, value = s.partition(' = ')
        toks.append(name.strip())
        if not eq:
            continue
        value = value.strip()
        m = re.fullmatch(r"'([01]*)'B", value)
        if m:
            toks.append('B:' + m.group(1))
        elif value.startswith('0x'):
            toks.append('H:' + value[2:].upper())
        else:
            toks.append(value)
    return toks


class Walk:
    """Tokens of a JSON value in the order a library's text shows them."""

    def __init__(self, name=lambda k: k):
        self.name = name
        self.segments = []  # (type, tokens) of open types shown after their parent
        self.nas = []  # the NAS PDUs decoded in place, in order
        self.split = False  # open types as their own segments (S1AP)
        self.indexed = False  # list items named "name[i]" (NR)
        self.contained = False  # contained values decoded in place (WCDMA)
        self.opaque = False  # other values decoded in place shown as octets (LTE, NR)

    def tokens(self, v, toks):
        if v is None:
            toks.append('NULL')
        elif isinstance(v, bool):
            toks.append('TRUE' if v else 'FALSE')
        elif isinstance(v, int):
            toks.append(str(v))
        elif isinstance(v, str):
            toks.append(('?' if re.fullmatch(r'[0-9A-F]*', v) else '"') + v)
        elif isinstance(v, list):
            for item in v:
                self.tokens(item, toks)
        elif isinstance(v, dict):
            keys = set(v)
            if keys == {'bits', 'hex'}:
                toks.append('B:' + bits_of(v['hex'], v['bits']))
            elif keys in ({'name', 'number'}, {'number'}):
                toks.append(v.get('name', str(v['number'])))
            elif keys == {'$unknown'}:
                toks.append(str(v['$unknown']['index']))
                toks.append('H:' + v['$unknown']['hex'])
            elif '$nas' in keys or ('$hex' in keys and '$error' in keys and '$partial' not in keys):
                toks.append('H:' + v['$hex'])
                self.nas.append(v)
            elif '$containing' in keys and not self.contained:
                # The LTE, NR and S1AP texts show contained values as their
                # octets; the S1AP text decodes some of them again after.
                toks.append('H:' + v['$hex'])
                if self.split and '$value' in keys:
                    self.segments.append([v['$containing']] + self.tokens(v['$value'], []))
            elif '$hex' in keys and self.opaque:
                # A capability container decoded in place: the LTE text shows
                # its octets (and decodes it in a section of its own).
                toks.append('H:' + v['$hex'])
            elif '$hex' in keys and self.split:
                toks.append('H:' + v['$hex'])
                inner = [v.get('$type', v.get('$containing'))]
                if '$value' in keys:
                    self.tokens(v['$value'], inner)
                else:
                    inner.append('$error')
                self.segments.append(inner)
            elif '$hex' in keys:
                if '$value' in keys:
                    if '$type' in keys:
                        toks.append(v['$type'])
                    self.tokens(v['$value'], toks)
                else:
                    toks.append('H:' + v['$hex'])
                    toks.append(v.get('$type', v.get('$containing')))
                    toks.extend(v['$error'].split())
                    if v['$partial'] is not None:
                        toks.extend(['partial', 'value'])
                        self.tokens(v['$partial'], toks)
            else:
                for k, m in v.items():
                    if self.indexed and isinstance(m, list):
                        # The NR text names each item with its index.
                        for i, item in enumerate(m):
                            toks.append('%s[%d]' % (self.name(k), i))
                            self.tokens(item, toks)
                        continue
                    toks.append(self.name(k))
                    if self.split and k.lower().endswith('transportlayeraddress') and \
                            isinstance(m, dict) and 'bits' in m:
                        # The S1AP text shows an address as its octets in
                        # decimal, dot-separated.
                        octets = bytes.fromhex(m['hex'])[:(m['bits'] + 7) // 8]
                        toks.append('.'.join(str(o) for o in octets))
                        continue
                    self.tokens(m, toks)
        return toks


def same_token(a, b):
    return a == b or (a[:1] == '?' and b in ('H:' + a[1:], '"' + a[1:]))


def differ(ours, theirs):
    """None when the token lists agree, else where they part."""
    if len(ours) == len(theirs) and all(same_token(a, b) for a, b in zip(ours, theirs)):
        return None
    at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if not same_token(a, b)),
              min(len(ours), len(theirs)))
    return 'at field %d: json %r, text %r' % (at, ours[at:at + 4], theirs[at:at + 4])


def s1ap_segments(text):
    """The S1AP text's value and its open types' values, each as tokens."""
    segments, stack, quoted = [], [], False
    for raw in text.split('\n'):
        s = raw.strip()
        if re.fullmatch(r'\[[^\]]+\] :', s):
            continue  # the head of a section decoded by the LTE library
        if s == "'":
            if quoted:
                stack.pop()
            else:
                stack.append([])
                segments.append(stack[-1])
            quoted = not quoted
            continue
        m = re.match(r'value (\S+) ::= ?(.*)$', s)
        if m and not quoted and segments and not re.search(r'[{:]\s*$', s):
            # An open type of one line, unquoted, inside its parent.
            segments.append([raw])
            continue
        if m and not quoted and segments:
            # An unquoted value after the PDU: the PDU's own open type.
            stack = [[]]
            segments.append(stack[-1])
        elif not segments:
            stack = [[]]
            segments.append(stack[-1])
        stack[-1].append(raw)
    out = []
    for lines in segments:
        # The library names the IEs' ids after their numbers.
        body = re.sub(r' \(id-[^)]*\)', '', '\n'.join(lines))
        m = re.search(r'value (\S+) ::= ', body)
        if m is None:
            if body.strip():
                out.append(['?'] + value_tokens(body))
            continue
        out.append([m.group(1)] + value_tokens(body[m.end():]))
    return out


def check_value_notation(lib, text, obj, nas_compare):
    head = re.search(r'(?m)^value (\S+) ::= ', text)
    if head is None or head.group(1) != obj['type']:
        return 'no value of type %s in the text' % obj['type']
    walk = Walk()
    walk.contained = lib == 'umts'
    walk.opaque = lib in ('lte', 'nr')
    if lib == 's1ap':
        walk.split = True
        segments = s1ap_segments(text)
        ours = [obj['type']] + walk.tokens(obj['value'], [])
        problem = differ(ours, segments[0])
        if problem:
            return problem
        # Every open type the text decodes is in the JSON, decoded the same.
        left = list(walk.segments)
        for seg in segments[1:]:
            found = next((k for k, s in enumerate(left) if differ(s, seg) is None), None)
            if found is not None:
                del left[found]
                continue
            # The library may name a parameterized type by its generic name.
            if seg[0].startswith('ProtocolIE-'):
                found = next((k for k, s in enumerate(left) if differ(s[1:], seg[1:]) is None),
                             None)
                if found is not None:
                    del left[found]
                    continue
            close = [s for s in left if s[0] == seg[0]]
            return 'open type %s: %s' % (seg[0], differ(close[0], seg) if close else 'not in JSON')
        return None
    # The value ends at the first line that closes it at the left margin.
    end = re.search(r'(?m)^}\s*$', text[head.end():])
    body = text[head.end():head.end() + end.end()] if end else text[head.end():]
    rest = text[head.end() + end.end():] if end else ''
    problem = differ(walk.tokens(obj['value'], []), value_tokens(body))
    if problem:
        return problem
    sections = rest.strip('\n')
    if lib != 'umts':
        return None
    if not walk.nas:
        # The CDMA2000 messages of a list are shown as octets, which the
        # JSON holds in the list's value; any other section must have its
        # place in the JSON.
        if not sections.strip() or sections.strip().startswith('CDMA2000 MessageList['):
            return None
        return 'library sections the JSON lacks: %r' % sections[:80]
    if len(walk.nas) != 1:
        return '%d NAS PDUs in place' % len(walk.nas)
    nas = walk.nas[0]
    if '$nas' not in nas:
        # The library hands no PDU with a first octet 00 to the NAS decoder.
        told = not sections.strip() and nas['$error'] == 'not a NAS message (first octet 00)' \
            if nas['$hex'].startswith('00') else 'Decoding Format Error' in sections
        return None if told else 'NAS %s: $error %r, text %r' % (nas['$hex'], nas['$error'],
                                                               sections[:80])
    if not sections.strip():
        return 'NAS %s decoded in place, the text has no NAS' % nas['$hex']
    problem = nas_compare(sections, nas['$nas'])
    return 'NAS %s: %s' % (nas['$hex'], problem) if problem else None


def split_text(lib, out):
    """One text a message: the library's texts each start with a head line."""
    start = r'(?m)^(?=\[5G-NR )' if lib == 'nr' else r'(?m)^(?=value )'
    return [t for t in re.split(start, out) if t.strip()]


def load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    rrcdecode, nas_check, asn1_check, corpus = sys.argv[1:5]
    nas_module = load('nas_check', nas_check)
    asn1_module = load('asn1_check', asn1_check)
    global value_tokens, bits_of
    value_tokens, bits_of = asn1_module.text_tokens, asn1_module.bits_of
    groups = collections.OrderedDict()
    for line in open(corpus):
        w = line.split()
        if len(w) == 3 and (w[0], w[1]) in CHANNELS:
            groups.setdefault(CHANNELS[(w[0], w[1])], []).append(w[2])
    if not groups:
        print('no messages')
        return 1
    for lib, ch, h in EXTRA:
        groups.setdefault((lib, ch), []).append(h)
    bad = total = 0
    for (lib, ch), hexes in groups.items():
        chan = ['--channel', str(ch)] if ch is not None else []
        data = ''.join(h + '\n' for h in hexes).encode()
        t = subprocess.run([rrcdecode, lib] + chan + ['-'], input=data, capture_output=True)
        j = subprocess.run([rrcdecode, lib, '--json'] + chan + ['-'], input=data,
                           capture_output=True)
        if t.returncode != 0 or j.returncode != 0:
            print('%s %s: exit status %d as text, %d as JSON: %s' %
                  (lib, ch, t.returncode, j.returncode, (t.stderr + j.stderr).decode()[-300:]))
            bad += 1
            continue
        texts = split_text(lib, t.stdout.decode('utf-8', errors='surrogateescape'))
        lines = j.stdout.decode('utf-8').splitlines()
        if len(texts) != len(hexes) or len(lines) != len(hexes):
            print('%s %s: %d texts and %d JSON lines for %d messages' %
                  (lib, ch, len(texts), len(lines), len(hexes)))
            bad += 1
            continue
        for k, (h, text, line) in enumerate(zip(hexes, texts, lines)):
            total += 1
            obj = json.loads(line)
            if obj.get('line') != k + 1 or obj.get('library') != lib or 'value' not in obj:
                problem = 'identity %r' % {x: obj.get(x) for x in ('line', 'library', 'error')}
            elif lib == 'nr':
                m = re.match(r'\[5G-NR [^\]]*\] : \n(\S+) \{', text)
                walk = Walk(lambda k: k.replace('-', '_'))
                walk.indexed = True
                problem = None if m and m.group(1) == obj['type'].replace('-', '_') else \
                    'type %r in the text' % (m.group(1) if m else None)
                # The message ends at the first line that closes it at the
                # left margin; the library's own sections follow.
                end = re.search(r'(?m)^}\s*$', text) if m else None
                problem = problem or differ(walk.tokens(obj['value'], []),
                                            nr_tokens(text[m.end():end.start()]))
            else:
                problem = check_value_notation(lib, text, obj, nas_module.compare)
            if problem:
                print('%s channel %s line %d (%s): %s' % (lib, ch, k + 1, h, problem))
                bad += 1
    print('%d messages compared%s' % (total, ', %d differ' % bad if bad else ''))
    return 1 if bad or total == 0 else 0


if __name__ == '__main__':
    sys.exit(main())
