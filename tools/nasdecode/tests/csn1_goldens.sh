#!/bin/sh
# Golden texts of CSN.1 structures through nasdecode --csn1. A golden file
# holds cases, each a line "== <Structure> <hex>" followed by the exact text
# the tool prints for it.
set -u
tool="$1"
goldens="$2"
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
awk -v dir="$tmp" '
  /^== / { n++; f = sprintf("%s/%03d", dir, n); print $2, $3 > (f ".args"); close(f ".args");
           printf "" > (f ".want"); next }
  n > 0 { print >> (f ".want") }' "$goldens"
fail=0
cases=0
for args in "$tmp"/*.args; do
  [ -e "$args" ] || break
  cases=$((cases + 1))
  read -r name hex < "$args"
  "$tool" --csn1 "$name" "$hex" > "$tmp/got" 2>&1
  if ! cmp -s "${args%.args}.want" "$tmp/got"; then
    printf 'FAIL %s %s\n' "$name" "$hex"
    diff "${args%.args}.want" "$tmp/got"
    fail=1
  fi
done
[ "$cases" -gt 0 ] || { echo "FAIL no cases in $goldens"; fail=1; }
exit $fail
