#!/usr/bin/env python3
"""nasdecode --pcap, in JSON and text, over a capture written by text2pcap.

    pcap_check.py NASDECODE GOLDEN_DIR

Exported PDUs: two gsm_a_dtap messages of the goldens, each with the
direction tag that gives its mode, an S1AP packet nasdecode skips, and a
short-PD message as gsm_a_sacch. The JSON lines carry packet numbers and
times and the same message the golden's own mode decodes; the text carries a
comment line a packet, followed by the message's text alone; the totals come
last on standard error; a capture cut inside its last packet keeps the
packets before it and says where it broke.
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
        if c.returncode != 1 or len(c.stdout.splitlines()) != 2 or ': packet 4: ' not in c.stderr:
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
    for f in fails:
        print(f)
    return 1 if fails else 0


if __name__ == '__main__':
    sys.exit(main())
