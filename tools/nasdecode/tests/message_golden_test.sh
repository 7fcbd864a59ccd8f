#!/bin/sh
# Golden texts of whole messages: each message_golden/*.txt holds a line
# "<mode> HEX", a line "---", then what nasdecode --mode <mode> prints for it.
set -u
tool="$1"
dir="$2"
fail=0
count=0
for f in "$dir"/*.txt; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  set -- $(sed -n 1p "$f")
  mode="$1"
  shift
  expected=$(sed '1,/^---$/d' "$f")
  actual=$("$tool" --mode "$mode" "$*")
  if [ "$expected" != "$actual" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$f" "$expected" "$actual"
    fail=1
  fi
done
[ "$count" -gt 0 ] || { echo "no golden texts in $dir"; fail=1; }
exit $fail
