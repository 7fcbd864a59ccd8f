#!/bin/sh
# rstool makes, fills, dumps, merges and describes record sets, and says in
# one line what is wrong with a file it cannot read.
set -u
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
"$tool" create "$dir/a.rsf" --stats 4 t:u32 level:i16 name:fixed8 note:var || fail=1
"$tool" append "$dir/a.rsf" '10,-3,abc,first' '30,-,,-' || fail=1
printf '50,7,x,y\n' | "$tool" append "$dir/a.rsf" || fail=1
check "dump" 't,level,name,note
10,-3,abc,first
30,-,,-
50,7,x,y' "$("$tool" dump "$dir/a.rsf")"
"$tool" create "$dir/b.rsf" t:u32 level:i16 name:fixed8 note:var || fail=1
"$tool" append "$dir/b.rsf" '20,1,b,second' '40,2,d,fourth' || fail=1
check "merge" "5 rows" "$("$tool" merge "$dir/m.rsf" 0 "$dir/a.rsf" "$dir/b.rsf")"
check "merged rows" 't,level,name,note
10,-3,abc,first
20,1,b,second
30,-,,-
40,2,d,fourth
50,7,x,y' "$("$tool" dump "$dir/m.rsf")"
stat="$("$tool" stat "$dir/a.rsf")"
case "$stat" in
  *"rows: 3"*"statistics: value 0, 4 slots per column per file"*) ;;
  *) printf 'FAIL stat\n%s\n' "$stat"; fail=1 ;;
esac
check "bad value" "rstool: $dir/a.rsf: bad value for column level: 99999" \
  "$("$tool" append "$dir/a.rsf" '1,99999,a,b' 2>&1)"
printf 'RSQ\002\000' > "$dir/bad.rsf"
check "foreign file" "rstool: $dir/bad.rsf: not a record-set file (-2049)" \
  "$("$tool" dump "$dir/bad.rsf" 2>&1)"
# A file cut inside its last row: the whole rows, then what happened.
"$tool" create "$dir/ten.rsf" n:u32 || fail=1
"$tool" append "$dir/ten.rsf" 0 1 2 3 4 5 6 7 8 9 || fail=1
size=$(wc -c < "$dir/ten.rsf")
head -c $((size - 1)) "$dir/ten.rsf" > "$dir/ten-cut.rsf"
check "cut rows" 'n
0
1
2
3
4
5
6
7
8' "$("$tool" dump "$dir/ten-cut.rsf" 2>/dev/null)"
check "cut message" "rstool: $dir/ten-cut.rsf: the file is truncated: 9 of its 10 rows read" \
  "$("$tool" dump "$dir/ten-cut.rsf" 2>&1 >/dev/null)"
"$tool" dump "$dir/ten-cut.rsf" >/dev/null 2>&1 && { echo "FAIL exit status of a cut file"; fail=1; }
head -c 20 "$dir/a.rsf" > "$dir/cut.rsf"
check "truncated file" "rstool: $dir/cut.rsf: cannot read or write the file (missing, truncated or damaged) (-1)" \
  "$("$tool" dump "$dir/cut.rsf" 2>&1)"
"$tool" dump "$dir/cut.rsf" >/dev/null 2>&1 && { echo "FAIL exit status"; fail=1; }
exit $fail
