#!/bin/sh
# Golden texts of nasdecode: each <dir>/*.txt holds a line of arguments
# ("--mode 1 HEX", "--set MSC2MS HEX"), a line "---", then what nasdecode
# prints for them on standard output.
set -u
tool="$1"
dir="$2"
fail=0
count=0
for f in "$dir"/*.txt; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  # shellcheck disable=SC2046  # the argument line is split on purpose
  set -- $(sed -n 1p "$f")
  expected=$(sed '1,/^---$/d' "$f")
  actual=$("$tool" "$@" 2>/dev/null)
  if [ "$expected" != "$actual" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$f" "$expected" "$actual"
    fail=1
  fi
done
[ "$count" -gt 0 ] || { echo "no golden texts in $dir"; fail=1; }
exit $fail
