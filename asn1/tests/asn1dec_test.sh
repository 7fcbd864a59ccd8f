#!/bin/sh
# asn1dec: in-place printing with a failed inner decode, and --batch.
set -u
dec="$1"
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The MME-UE-S1AP-ID body cut short: the tree, an error line naming the IE, status 1.
"$dec" -o s1ap S1AP-PDU 000b401800000300000003c01234000800020001001a000403075501 \
  >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "cut IE: status"
grep -q 'value NAS-PDU : ' "$tmp/out" || fail "cut IE: tree"
grep -q "initiatingMessage.value.protocolIEs\[0\].value (MME-UE-S1AP-ID): input ends too early" \
  "$tmp/err" || fail "cut IE: error line"

# Batch: set and type on each line, comments and blank lines skipped.
printf '%s\n' '# comment' 'lte-rrc BCCH-BCH-Message 9b8a40' '' 'lte-rrc BCCH-BCH-Message 9b' \
  'nr-rrc BCCH-BCH-Message 5bc771  # MIB' 'lte-rrc NoSuchType 00' 'rrc BCCH-BCH-Message zz' \
  >"$tmp/in"
"$dec" --batch <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "batch: status"
[ "$(grep -c '^value BCCH-BCH-Message ::= ' "$tmp/out")" -eq 3 ] || fail "batch: messages"
grep -q '^asn1dec: line 4: decode failed: ' "$tmp/err" || fail "batch: line 4"
grep -q '^asn1dec: line 6: no type NoSuchType in lte-rrc' "$tmp/err" || fail "batch: line 6"
grep -q '^asn1dec: line 7: bad hex' "$tmp/err" || fail "batch: line 7"
[ "$(wc -l <"$tmp/err")" -eq 3 ] || fail "batch: error lines"

# Words apart by tabs; a line with the set alone.
printf 'lte-rrc\tBCCH-BCH-Message\t9b8a40\nlte-rrc\n' | "$dec" --batch >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "batch words: status"
grep -q '^value BCCH-BCH-Message ::= ' "$tmp/out" || fail "batch words: tabs"
grep -q '^asn1dec: line 2: expected <set> <Type> <hex>' "$tmp/err" || fail "batch words: set alone"

# Batch with set and type given once; all good gives status 0.
printf '9b8a40\n9b8a41\n' | "$dec" --batch lte-rrc BCCH-BCH-Message >"$tmp/out" 2>"$tmp/err" \
  || fail "batch fixed type: status"
[ "$(grep -c '^value BCCH-BCH-Message' "$tmp/out")" -eq 2 ] || fail "batch fixed type: output"
echo ok
