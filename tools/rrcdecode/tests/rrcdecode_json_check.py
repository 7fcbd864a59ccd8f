#!/usr/bin/env python3
"""rrcdecode --json and --pcap.

    rrcdecode_json_check.py RRCDECODE ASN1DEC CORPUS

CORPUS holds "<set> <Type> <hex>" lines (the random differential test's
dump). Every message of a logical channel is decoded by rrcdecode --json
through its library's channel type; each line must parse and hold the value
that asn1dec -o --json gives the same octets (whose agreement with the text
is tested beside asn1dec). Then the same messages go in one capture written
by text2pcap (exported PDUs naming tshark's dissectors): each library takes
its own packets, counts the others as skipped and numbers its lines by
packet.
"""

import json
import os
import subprocess
import sys
import tempfile

CHANNELS = {
    ('rrc', 'UL-CCCH-Message'): ('umts', 0, 'rrc.ul.ccch'),
    ('rrc', 'UL-DCCH-Message'): ('umts', 1, 'rrc.ul.dcch'),
    ('rrc', 'DL-CCCH-Message'): ('umts', 2, 'rrc.dl.ccch'),
    ('rrc', 'DL-DCCH-Message'): ('umts', 3, 'rrc.dl.dcch'),
    ('rrc', 'BCCH-BCH-Message'): ('umts', 4, 'rrc.bcch.bch'),
    ('rrc', 'BCCH-FACH-Message'): ('umts', 5, 'rrc.bcch.fach'),
    ('rrc', 'PCCH-Message'): ('umts', 6, 'rrc.pcch'),
    ('lte-rrc', 'UL-CCCH-Message'): ('lte', 0, 'lte-rrc.ul.ccch'),
    ('lte-rrc', 'UL-DCCH-Message'): ('lte', 1, 'lte-rrc.ul.dcch'),
    ('lte-rrc', 'DL-CCCH-Message'): ('lte', 2, 'lte-rrc.dl.ccch'),
    ('lte-rrc', 'DL-DCCH-Message'): ('lte', 3, 'lte-rrc.dl.dcch'),
    ('lte-rrc', 'BCCH-BCH-Message'): ('lte', 4, 'lte-rrc.bcch.bch'),
    ('lte-rrc', 'BCCH-DL-SCH-Message'): ('lte', 5, 'lte-rrc.bcch.dl.sch'),
    ('lte-rrc', 'PCCH-Message'): ('lte', 6, 'lte-rrc.pcch'),
    ('lte-rrc', 'MCCH-Message'): ('lte', 7, 'lte-rrc.mcch'),
    ('nr-rrc', 'BCCH-BCH-Message'): ('nr', 0, 'nr-rrc.bcch.bch'),
    ('nr-rrc', 'BCCH-DL-SCH-Message'): ('nr', 1, 'nr-rrc.bcch.dl.sch'),
    ('nr-rrc', 'DL-CCCH-Message'): ('nr', 3, 'nr-rrc.dl.ccch'),
    ('nr-rrc', 'DL-DCCH-Message'): ('nr', 4, 'nr-rrc.dl.dcch'),
    ('nr-rrc', 'UL-CCCH-Message'): ('nr', 5, 'nr-rrc.ul.ccch'),
    ('nr-rrc', 'UL-DCCH-Message'): ('nr', 6, 'nr-rrc.ul.dcch'),
    ('s1ap', 'S1AP-PDU'): ('s1ap', None, 's1ap'),
}


def plain(v):
    """The value with WCDMA NAS PDUs and S1AP radio capabilities decoded in
    place put back to their octets."""
    if isinstance(v, dict):
        if '$hex' in v and ('$nas' in v or ('$error' in v and '$partial' not in v)):
            return v['$hex']
        if v.get('$type') == 'UERadioAccessCapabilityInformation' and '$hex' in v:
            return v['$hex']
        return {k: plain(m) for k, m in v.items()}
    if isinstance(v, list):
        return [plain(m) for m in v]
    return v


def run(args, data=b''):
    return subprocess.run(args, input=data, capture_output=True)


def main():
    rrcdecode, asn1dec, corpus = sys.argv[1:4]
    msgs = []
    for line in open(corpus):
        w = line.split()
        if len(w) == 3 and (w[0], w[1]) in CHANNELS:
            msgs.append((w[0], w[1], w[2]))
    if not msgs:
        print('no messages')
        return 1
    ref = run([asn1dec, '-o', '--json', '--batch'],
              ''.join('%s %s %s\n' % m for m in msgs).encode())
    want = [json.loads(l) for l in ref.stdout.decode().splitlines()]
    bad = 0
    groups = {}
    for k, (s, t, h) in enumerate(msgs):
        groups.setdefault(CHANNELS[(s, t)][:2], []).append(k)
    for (lib, ch), ks in sorted(groups.items(), key=str):
        args = [rrcdecode, lib, '--json'] + (['--channel', str(ch)] if ch is not None else []) + ['-']
        out = run(args, ''.join(msgs[k][2] + '\n' for k in ks).encode())
        lines = [json.loads(l) for l in out.stdout.decode().splitlines()]
        if len(lines) != len(ks):
            print('%s %s: %d lines for %d messages' % (lib, ch, len(lines), len(ks)))
            bad += 1
            continue
        for n, (k, got) in enumerate(zip(ks, lines)):
            exp = want[k]
            if got.get('line') != n + 1 or got.get('library') != lib or got.get('type') != exp['type'] \
                    or plain(got.get('value')) != exp.get('value') or got.get('error') != exp.get('error'):
                print('%s channel %s line %d differs from asn1dec: %s' % (lib, ch, n + 1, msgs[k][2]))
                bad += 1
                break

    # One capture of every family, written by text2pcap.
    with tempfile.TemporaryDirectory() as d:
        txt, cap = os.path.join(d, 'in.txt'), os.path.join(d, 'in.pcap')
        with open(txt, 'w') as f:
            for s, t, h in msgs:
                name = CHANNELS[(s, t)][2].encode()
                pkt = bytes([0, 12, 0, len(name)]) + name + bytes(4) + bytes.fromhex(h)
                f.write('0000 ' + ' '.join('%02x' % b for b in pkt) + '\n')
        if run(['text2pcap', '-q', '-l', '252', txt, cap]).returncode != 0:
            print('text2pcap failed')
            return 1
        for lib in ('umts', 'lte', 'nr', 's1ap'):
            out = run([rrcdecode, lib, '--json', '--pcap', cap])
            lines = [json.loads(l) for l in out.stdout.decode().splitlines()]
            mine = [k for k, m in enumerate(msgs) if CHANNELS[(m[0], m[1])][0] == lib]
            totals = '%d packets: ' % len(msgs)
            if [l['packet'] for l in lines] != [k + 1 for k in mine] or \
                    any(plain(l.get('value')) != want[k].get('value') for l, k in zip(lines, mine)) or \
                    ('%d skipped' % (len(msgs) - len(mine))).encode() not in out.stderr or \
                    totals.encode() not in out.stderr:
                print('%s --pcap: %d lines for %d packets; %s' % (lib, len(lines), len(mine),
                                                                    out.stderr.decode()[-200:]))
                bad += 1
    # A NAS PDU inside a WCDMA message, decoded in place with its octets kept.
    out = run([rrcdecode, 'umts', '--json', '--channel', '3', '1400040a4422'])
    nas = json.loads(out.stdout)['value']['message']['downlinkDirectTransfer']['r3'][
        'downlinkDirectTransfer-r3']['nas-Message']
    if nas.get('$hex') != '052211' or nas.get('$nas', {}).get('message') != 'CM_SERVICE_REJECT_DN':
        print('umts nas-Message in place: %r' % nas)
        bad += 1
    print('%d messages compared%s' % (len(msgs), ', %d differ' % bad if bad else ''))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
