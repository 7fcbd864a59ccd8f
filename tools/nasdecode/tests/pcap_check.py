#!/usr/bin/env python3
"""nasdecode --pcap, in JSON and text, over a capture written by text2pcap.

    pcap_check.py NASDECODE GOLDEN_DIR

Exported PDUs: two gsm_a_dtap messages of the goldens, each with the
direction tag that gives its mode, an S1AP packet nasdecode skips, and a
short-PD message as gsm_a_sacch. The JSON lines carry packet numbers and
times and the same message the golden's own mode decodes; the text carries a
comment line a packet, followed by the message's text alone; the totals come
last on standard error; a capture cut inside its last packet keeps the
packets before it and fails the packet where it broke, with its error object.
Radio-resource messages under gsm_a_dtap, without their pseudo-length octet,
decode as tshark reads them.
"""

import json
import os
import subprocess
import sys
import tempfile


def golden(d, name):
    for line in open(os.path.join(d, name)):
        if line.startswith('args:'):
            w = line[len('args:'):].split()
            return int(w[1]), w[2]
    raise AssertionError('no args in ' + name)


def main():
    tool, gdir = sys.argv[1:3]
    up = golden(gdir, 'gmm_attach_request_uplink.case')
    down = golden(gdir, 'gmm_routing_area_update_accept.case')
    sacch = golden(gdir, 'csn1_shortpd_measurement_information.case')
    assert up[0] == 0 and down[0] == 1 and sacch[0] == 101, (up, down, sacch)
    fails = []
    with tempfile.TemporaryDirectory() as d:
        txt, cap = os.path.join(d, 'in.txt'), os.path.join(d, 'in.pcap')
        with open(txt, 'w') as f:
            for name, direction, hexs in (('gsm_a_dtap', 0, up[1]), ('s1ap', None, '0011'),
                                          ('gsm_a_dtap', 1, down[1]),
                                          ('gsm_a_sacch', 1, sacch[1])):
                pkt = bytes([0, 12, 0, len(name)]) + name.encode()
                if direction is not None:
                    pkt += bytes([0, 35, 0, 4, 0, 0, 0, direction])
                pkt += bytes(4) + bytes.fromhex(hexs)
                f.write('0000 ' + ' '.join('%02x' % b for b in pkt) + '\n')
        subprocess.run(['text2pcap', '-q', '-l', '252', txt, cap], check=True,
                       capture_output=True)
        r = subprocess.run([tool, '--json', '--pcap', cap], capture_output=True, text=True)
        lines = [json.loads(l) for l in r.stdout.splitlines()]
        if r.returncode != 0 or [l['packet'] for l in lines] != [1, 3, 4]:
            fails.append('json: status %d, lines %r' % (r.returncode, r.stdout[:200]))
        for l, (mode, hexs) in zip(lines, (up, down, sacch)):
            one = json.loads(subprocess.run([tool, '--json', '--mode', str(mode), hexs],
                                            capture_output=True, text=True).stdout)
            if not isinstance(l.get('time'), float) or l.get('value') != one.get('value') \
                    or l.get('message') != one.get('message'):
                fails.append('packet %d differs from its message alone' % l['packet'])
        if not r.stderr.endswith('nasdecode: 4 packets: 3 decoded, 0 failed, 1 skipped\n'):
            fails.append('totals: %r' % r.stderr)
        t = subprocess.run([tool, '--pcap', cap], capture_output=True, text=True)
        heads = [l for l in t.stdout.splitlines() if l.startswith('-- packet ')]
        if t.returncode != 0 or len(heads) != 3 or not heads[1].startswith('-- packet 3, time '):
            fails.append('text: %r' % t.stdout[:200])
        texts = [c.split('\n', 1)[1] if '\n' in c else '' for c in t.stdout.split('-- packet ')[1:]]
        for n, text, (mode, hexs) in zip((1, 3, 4), texts, (up, down, sacch)):
            alone = subprocess.run([tool, '--mode', str(mode), hexs], capture_output=True,
                                   text=True).stdout
            if not alone or text != alone:
                fails.append('text of packet %d differs from its message alone' % n)
        data = open(cap, 'rb').read()
        open(cap, 'wb').write(data[:-2])
        c = subprocess.run([tool, '--json', '--pcap', cap], capture_output=True, text=True)
        cut = [json.loads(l) for l in c.stdout.splitlines()]
        if c.returncode != 1 or [l['packet'] for l in cut] != [1, 3, 4] \
                or 'error' not in cut[-1] or ': packet 4: ' not in c.stderr \
                or not c.stderr.endswith('4 packets: 2 decoded, 1 failed, 1 skipped\n'):
            fails.append('cut: status %d, %r' % (c.returncode, c.stderr))
        u = subprocess.run([tool, '--pcap', d], capture_output=True, text=True)
        if u.returncode == 0 or u.stdout or not u.stderr.startswith('nasdecode: ' + d + ': '):
            fails.append('folder: %d %r' % (u.returncode, u.stderr))
    # A full output is an error.
    with open('/dev/full', 'w') as o:
        r = subprocess.run([tool, '--json', '--mode', str(down[0]), down[1]], stdout=o,
                           stderr=subprocess.PIPE)
    if r.returncode == 0 or b'cannot write standard output' not in r.stderr:
        fails.append('full output: status %d' % r.returncode)
    radio_resource(tool, fails)
    for f in fails:
        print(f)
    return 1 if fails else 0


# Radio-resource messages as tshark exports them under gsm_a_dtap: without
# the pseudo-length octet the common control channels carry (system
# information 1 to 6 and their variants, immediate assignment, paging,
# extended measurement order), and one both-direction message that never
# has it (channel release).
RADIO_RESOURCE = [
    '061900000000000000000000000000000007E504002B',  # system information 1
    '061A00000000000000000000000000080200FFE50400',  # 2
    '06038F0020800000000000000000000000002B2B2B2B',  # 2ter
    '06070000002B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B2B',  # 2quater
    '061B3D3C62F22000194903C90000952800002B2B2B2B',  # 3
    '061C62F220001900009528006420E07D2B2B2B2B2B2B',  # 4
    '061D00000000000000000000000000080200',  # 5
    '061E3D3C62F220001909FF2B2B2B2B2B2B2B2B',  # 6
    '06009000185A6FC9E08410AB2B2B2B2B2B2B2B2B2B2B',  # 13
    '063F0048607D230D2E01002B2B2B2B2B2B2B2B2B2B2B',  # immediate assignment
    '06210005F4123456782B2B2B2B2B2B2B2B2B2B2B2B2B',  # paging request type 1
    '0622001122334455667788' + '2B' * 11,  # paging request type 2
    '0637' + '00' * 16 + '2B2B2B',  # extended measurement order
    '060D00',  # channel release
]


def radio_resource(tool, fails):
    """Each decodes as its message alone in the radio-resource framing, and
    tshark, reading the same capture, names the same message."""
    with tempfile.TemporaryDirectory() as d:
        txt, cap = os.path.join(d, 'rr.txt'), os.path.join(d, 'rr.pcap')
        with open(txt, 'w') as f:
            for hexs in RADIO_RESOURCE:
                pkt = bytes([0, 12, 0, 10]) + b'gsm_a_dtap' + bytes([0, 35, 0, 4, 0, 0, 0, 1])
                pkt += bytes(4) + bytes.fromhex(hexs)
                f.write('0000 ' + ' '.join('%02x' % b for b in pkt) + '\n')
        subprocess.run(['text2pcap', '-q', '-l', '252', txt, cap], check=True,
                       capture_output=True)
        shark = subprocess.run(['tshark', '-r', cap, '-T', 'fields', '-e', '_ws.col.Info',
                                '-e', '_ws.malformed'], capture_output=True, text=True)
        names = [l.split('\t') for l in shark.stdout.splitlines()]
        r = subprocess.run([tool, '--json', '--pcap', cap], capture_output=True, text=True)
        lines = [json.loads(l) for l in r.stdout.splitlines()]
        if r.returncode != 0 or len(lines) != len(RADIO_RESOURCE) or len(names) != len(lines):
            fails.append('radio resource: status %d, %d lines, %r' %
                         (r.returncode, len(lines), r.stderr[-300:]))
            return
        for hexs, l, (info, malformed) in zip(RADIO_RESOURCE, lines, names):
            alone = json.loads(subprocess.run([tool, '--json', '--mode', '101', hexs],
                                              capture_output=True, text=True).stdout)
            if 'value' not in l or l.get('value') != alone.get('value'):
                fails.append('radio resource %s: %r' % (hexs[:4], l))
                continue
            # "SYSTEM_INFORMATION_TYPE_3_DN" is tshark's "System Information Type 3".
            ours = l['message'].rsplit('_', 1)[0].replace('_', ' ').lower()
            theirs = info.strip().split(') ')[-1].lower()
            if malformed or ours != theirs:
                fails.append('radio resource %s: %r, tshark %r' % (hexs[:4], ours, info))


if __name__ == '__main__':
    sys.exit(main())
