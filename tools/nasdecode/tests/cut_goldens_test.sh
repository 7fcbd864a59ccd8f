#!/bin/sh
# The golden cases of <dir> whose names match <pattern>, cut after every
# octet and with every octet after the first three set to a few values, go
# through nasdecode in their golden's mode: each decodes or fails cleanly
# (exit 0 or 1, nothing from the sanitizers on standard error).
set -u
tool="$1"
dir="$2"
pattern="$3"
fail=0
count=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for f in "$dir"/$pattern; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  # shellcheck disable=SC2046  # the argument line is split on purpose
  set -- $(sed -n 's/^args: //p' "$f")
  [ "$1" = "--mode" ] || continue
  mode="$2"
  hex="$3"
  awk -v hex="$hex" 'BEGIN {
    n = length(hex) / 2
    for (i = 1; i <= n; i++) print substr(hex, 1, 2 * i)
    split("00 FF 7F 80 01 55", values, " ")
    for (i = 4; i <= n; i++)
      for (v in values) print substr(hex, 1, 2 * i - 2) values[v] substr(hex, 2 * i + 1)
  }' | "$tool" --mode "$mode" >/dev/null 2>"$err"
  rc=$?
  if [ "$rc" -gt 1 ] || grep -q 'Sanitizer\|runtime error' "$err"; then
    printf 'FAIL %s (exit %s)\n' "$f" "$rc"
    grep 'Sanitizer\|runtime error' "$err" | head -5
    fail=1
  fi
done
[ "$count" -gt 0 ] || { echo "no golden texts match $dir/$pattern"; fail=1; }
exit $fail
