#!/bin/sh
# Golden texts of CSN.1 structures and of messages with CSN.1 bodies: each
# csn1_golden/*.txt holds a line "<Structure> HEX" (decoded with --csn1) or
# "--mode <N> HEX" (a whole message in that mode), a line "---", then what
# nasdecode prints for it.
set -u
tool="$1"
dir="$2"
fail=0
count=0
for f in "$dir"/*.txt; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  set -- $(sed -n 1p "$f")
  structure="$1"
  shift
  expected=$(sed '1,/^---$/d' "$f")
  if [ "$structure" = "--mode" ]; then
    mode="$1"
    shift
    actual=$("$tool" --mode "$mode" "$*")
  else
    actual=$("$tool" --csn1 "$structure" "$*")
  fi
  if [ "$expected" != "$actual" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$f" "$expected" "$actual"
    fail=1
  fi
done
[ "$count" -gt 0 ] || { echo "no golden texts in $dir"; fail=1; }
exit $fail
