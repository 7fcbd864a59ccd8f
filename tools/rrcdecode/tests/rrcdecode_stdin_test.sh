#!/bin/sh
# rrcdecode over standard input as a user hands it over: a NUL byte inside a
# line, a folder, a closed standard input, an empty one.
set -u
tool="$1"
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The two halves of one S1AP message, the first with a NUL byte before its
# end: the first line is bad, and the second gives what it gives alone; they
# must not be joined into one message.
second=000500080003401004001A00181707417108091010103254769804E0E0C04000040201D0110043\
00060000F1100001006440080000F110001234500086400130
printf '%s\n' "$second" | "$tool" s1ap - >"$tmp/out2" 2>"$tmp/err2"
printf '000C404100\000\n%s\n' "$second" >"$tmp/in"
"$tool" s1ap - <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "NUL: status"
cmp -s "$tmp/out" "$tmp/out2" || fail "NUL: line 2 gives other output than alone"
[ "$(sed -n 1p "$tmp/err")" = "rrcdecode: line 1: NUL byte in the line" ] || fail "NUL: line 1"
[ "$(sed 1d "$tmp/err")" = "$(sed 's/^rrcdecode: line 1: /rrcdecode: line 2: /' "$tmp/err2")" ] ||
  fail "NUL: line 2 gives other errors than alone"

for how in folder closed; do
  case $how in
  folder) "$tool" s1ap - </ >"$tmp/out" 2>"$tmp/err" ;;
  closed) "$tool" s1ap - <&- >"$tmp/out" 2>"$tmp/err" ;;
  esac
  [ $? -eq 1 ] || fail "standard input $how: status"
  grep -q '^rrcdecode: cannot read standard input: ' "$tmp/err" || fail "standard input $how: message"
done
"$tool" s1ap - </dev/null >"$tmp/out" 2>"$tmp/err" || fail "empty input: status"
[ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] || fail "empty input: output"
echo ok
