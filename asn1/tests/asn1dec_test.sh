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

# A NUL byte inside a line makes that line bad; the line still ends at its
# newline, so the next line gives what it gives alone. Here the two halves of
# one S1AP message, which must not be joined into one.
second=000500080003401004001A00181707417108091010103254769804E0E0C04000040201D0110043\
00060000F1100001006440080000F110001234500086400130
printf '%s\n' "$second" | "$dec" --batch s1ap S1AP-PDU >"$tmp/out2" 2>"$tmp/err2"
printf '000C404100\000\n%s\n' "$second" >"$tmp/in"
"$dec" --batch s1ap S1AP-PDU <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "NUL: status"
cmp -s "$tmp/out" "$tmp/out2" || fail "NUL: line 2 gives other output than alone"
[ "$(sed -n 1p "$tmp/err")" = "asn1dec: line 1: NUL byte in the line" ] || fail "NUL: line 1"
[ "$(sed 1d "$tmp/err")" = "$(sed 's/^asn1dec: line 1: /asn1dec: line 2: /' "$tmp/err2")" ] ||
  fail "NUL: line 2 gives other errors than alone"
printf 's1ap S1AP-PDU 00\000zz\nlte-rrc BCCH-BCH-Message 9b8a40\n' | "$dec" --batch \
  >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "NUL with names: status"
[ "$(grep -c '^value BCCH-BCH-Message' "$tmp/out")" -eq 1 ] || fail "NUL with names: line 2"
[ "$(cat "$tmp/err")" = "asn1dec: line 1: NUL byte in the line" ] || fail "NUL with names: error"

# Standard input that cannot be read is an error, not an empty input.
for how in folder closed; do
  case $how in
  folder) "$dec" --batch lte-rrc BCCH-BCH-Message </ >"$tmp/out" 2>"$tmp/err" ;;
  closed) "$dec" --batch lte-rrc BCCH-BCH-Message <&- >"$tmp/out" 2>"$tmp/err" ;;
  esac
  [ $? -eq 1 ] || fail "stdin $how: status"
  grep -q '^asn1dec: cannot read standard input: ' "$tmp/err" || fail "stdin $how: message"
done
"$dec" --batch </dev/null >"$tmp/out" 2>"$tmp/err" || fail "empty input: status"
[ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] || fail "empty input: output"
echo ok
