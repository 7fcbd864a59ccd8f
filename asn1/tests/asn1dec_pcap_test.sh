#!/bin/sh
# asn1dec --pcap and --json over captures written by tshark's text2pcap:
# exported PDUs naming their dissector, GSMTAP over UDP, a user link type,
# a capture cut short and files that are no capture.
set -u
dec="$1"
py="$2"
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Hex text to text2pcap's input: one packet a line, "offset octets".
packets() {
  while read -r hex; do
    printf '0000 %s\n' "$(echo "$hex" | sed 's/../& /g')"
  done
}
# The exported-PDU tags naming a dissector, then the end tag.
tags() {
  name=$(printf '%s' "$1" | od -An -tx1 | tr -d ' \n')
  printf '000c%04x%s00000000' "${#1}" "$name"
}
mib=9b8a40
s1ap=000b401800000300000003c01234000800020001001a000403075501
{
  echo "$(tags lte-rrc.bcch.bch)$mib"
  echo "$(tags gsm_a_dtap)0541"
  echo "$(tags s1ap)$s1ap"
  echo "$(tags lte-rrc.bcch.bch)9b"
} | packets >"$tmp/upper.txt"
text2pcap -q -l 252 "$tmp/upper.txt" "$tmp/upper.pcap" >/dev/null 2>&1 || fail "text2pcap"
cp "$tmp/upper.pcap" "$tmp/before"

"$dec" --json -o --pcap "$tmp/upper.pcap" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "upper: status"
"$py" -c '
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert [l["packet"] for l in lines] == [1, 3, 4], lines
assert all(isinstance(l["time"], float) for l in lines), lines
assert lines[0]["type"] == "BCCH-BCH-Message" and lines[0]["set"] == "lte-rrc"
assert lines[0]["value"]["message"]["dl-Bandwidth"] == {"name": "n75", "number": 4}
ie = lines[1]["value"]["initiatingMessage"]["value"]["$value"]["protocolIEs"][0]["value"]
assert ie["$type"] == "MME-UE-S1AP-ID" and ie["$error"] == "input ends too early", ie
assert lines[2]["error"] == "input ends too early" and "partial" in lines[2]
' "$tmp/out" || fail "upper: JSON"
grep -q '^asn1dec: packet 3: initiatingMessage.value.protocolIEs\[0\].value (MME-UE-S1AP-ID): input ends too early' \
  "$tmp/err" || fail "upper: inner failure"
grep -q '^asn1dec: packet 4: decode failed: ' "$tmp/err" || fail "upper: failure"
grep -q '^asn1dec: 4 packets: 1 decoded, 2 failed, 1 skipped$' "$tmp/err" || fail "upper: totals"
cmp -s "$tmp/upper.pcap" "$tmp/before" || fail "upper: the capture changed"

# The same packets in text: the values the batch prints.
"$dec" --pcap "$tmp/upper.pcap" 2>/dev/null >"$tmp/text.all"
[ "$(grep -c '^-- packet [134], time [0-9]*\.[0-9]\{9\}$' "$tmp/text.all")" -eq 3 ] || fail "upper: text heads"
grep -q '^-- refused: packet 4: ' "$tmp/text.all" || fail "upper: refusal names its packet"
# The refusal names the packet there and the line in the batch.
grep -v '^-- packet \|^-- refused: ' "$tmp/text.all" >"$tmp/text"
printf 'lte-rrc BCCH-BCH-Message %s\ns1ap S1AP-PDU %s\nlte-rrc BCCH-BCH-Message 9b\n' "$mib" "$s1ap" |
  "$dec" --batch 2>/dev/null | grep -v '^-- refused: ' >"$tmp/batch"
cmp -s "$tmp/text" "$tmp/batch" || fail "upper: text differs from the batch"

# Cut inside the last packet: the packets before it, then the packet where it
# broke, failed with its error object (no time: its block was not read).
size=$(wc -c <"$tmp/upper.pcap")
head -c $((size - 1)) "$tmp/upper.pcap" >"$tmp/cut.pcap"
"$dec" --json --pcap "$tmp/cut.pcap" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "cut: status"
[ "$(wc -l <"$tmp/out")" -eq 3 ] || fail "cut: packets before"
tail -n 1 "$tmp/out" | grep -q '^{"packet":4,"error":"truncated pcapng dump file; ' ||
  fail "cut: the packet where it broke"
grep -q "^asn1dec: $tmp/cut.pcap: packet 4: " "$tmp/err" || fail "cut: where"
grep -q '^asn1dec: 4 packets: 2 decoded, 1 failed, 1 skipped$' "$tmp/err" || fail "cut: totals"

# GSMTAP over UDP (Ethernet, IPv4): LTE RRC BCCH-BCH (type 13, sub-type 4)
# and UMTS RRC on a channel we do not decode (type 12, sub-type 5).
{
  echo "02040d00000000000000000004000000$mib"
  echo "02040c00000000000000000005000000$mib"
} | packets >"$tmp/gsmtap.txt"
text2pcap -q -u 40000,4729 "$tmp/gsmtap.txt" "$tmp/gsmtap.pcap" >/dev/null 2>&1 || fail "text2pcap gsmtap"
"$dec" --json --pcap "$tmp/gsmtap.pcap" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 0 ] || fail "gsmtap: status"
grep -q '^{"packet":1,"time":[0-9.]*,"set":"lte-rrc","type":"BCCH-BCH-Message","value":' "$tmp/out" ||
  fail "gsmtap: line"
grep -q '^asn1dec: 2 packets: 1 decoded, 0 failed, 1 skipped$' "$tmp/err" || fail "gsmtap: totals"

# A user link type: set and type from the command line, needed.
echo "$mib" | packets >"$tmp/user.txt"
text2pcap -q -l 147 "$tmp/user.txt" "$tmp/user.pcap" >/dev/null 2>&1 || fail "text2pcap user"
"$dec" --json --pcap "$tmp/user.pcap" lte-rrc BCCH-BCH-Message >"$tmp/out" 2>/dev/null ||
  fail "user: status"
grep -q '"type":"BCCH-BCH-Message"' "$tmp/out" || fail "user: line"
"$dec" --pcap "$tmp/user.pcap" >/dev/null 2>"$tmp/err"
[ $? -eq 2 ] || fail "user without a type: status"
grep -q 'user link type 147' "$tmp/err" || fail "user without a type: message"

# No capture: a text file, a folder, a missing file.
for f in "$tmp/upper.txt" "$tmp" "$tmp/none.pcap"; do
  "$dec" --pcap "$f" >"$tmp/out" 2>"$tmp/err"
  [ $? -eq 1 ] || fail "$f: status"
  grep -q "^asn1dec: $f: " "$tmp/err" || fail "$f: message"
  [ -s "$tmp/out" ] && fail "$f: output"
done

# Random octets as every PDU type: every line is JSON whatever decodes.
"$py" -c '
import random
r = random.Random(4729)
types = [("rrc", "DL-DCCH-Message"), ("lte-rrc", "UL-DCCH-Message"), ("nr-rrc", "DL-DCCH-Message"),
         ("s1ap", "S1AP-PDU"), ("rrc", "BCCH-BCH-Message"), ("lte-rrc", "BCCH-DL-SCH-Message")]
for k in range(600):
    s, t = types[k % len(types)]
    print(s, t, bytes(r.randrange(256) for _ in range(r.randrange(1, 60))).hex())
' >"$tmp/random.txt"
"$dec" -o --json --batch <"$tmp/random.txt" >"$tmp/out" 2>/dev/null
"$py" -c '
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
assert len(lines) == 600, len(lines)
for n, l in enumerate(lines):
    o = json.loads(l)
    assert o["line"] == n + 1 and ("value" in o) != ("error" in o), l[:200]
' "$tmp/out" || fail "random octets: JSON"

# A full or closed output is an error, whatever the input.
"$dec" --json --pcap "$tmp/upper.pcap" >/dev/full 2>"$tmp/err" && fail "full output: status"
"$dec" --json lte-rrc BCCH-BCH-Message "$mib" >/dev/full 2>/dev/null && fail "full output: one"
"$dec" --json lte-rrc BCCH-BCH-Message "$mib" >&- 2>/dev/null && fail "closed output: one"
echo "lte-rrc BCCH-BCH-Message $mib" | "$dec" --json --batch >/dev/full 2>/dev/null &&
  fail "full output: batch"
echo ok
