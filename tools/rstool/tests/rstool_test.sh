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
refused() {  # what, expected message, command...: one run, non-zero status and the message
  what="$1" want="$2"
  shift 2
  got="$("$@" 2>&1)" && { echo "FAIL exit status of $what"; fail=1; }
  check "$what" "$want" "$got"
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
refused "bad value" "rstool: $dir/a.rsf: row 1: bad value for column level: 99999; no rows added" \
  "$tool" append "$dir/a.rsf" '1,99999,a,b'
# Every value of every row is checked before anything is written: a refused
# call adds none of its rows.
"$tool" create "$dir/t.rsf" a:u8 b:fixed1 c:fixed3 || fail=1
"$tool" append "$dir/t.rsf" 1,y,a || fail=1
cp "$dir/t.rsf" "$dir/t-before.rsf"
refused "refused second row" "rstool: $dir/t.rsf: row 2: bad value for column c: toolong; no rows added" \
  "$tool" append "$dir/t.rsf" 2,y,a 3,z,toolong
refused "refused row count" "rstool: $dir/t.rsf: row 2: a row needs 3 values: 3,z; no rows added" \
  "$tool" append "$dir/t.rsf" 2,y,a 3,z
# A backslash starts an escape; the message says how to write one.
refused "a lone backslash" "rstool: $dir/t.rsf: row 1: bad value for column c: a\\ (a backslash starts \\xHH; write a backslash as \\x5c); no rows added" \
  "$tool" append "$dir/t.rsf" '2,y,a\'
printf '2,y,a\n\n256,z,b\n' > "$dir/lines"
refused "refused line" "rstool: $dir/t.rsf: line 3: bad value for column a: 256; no rows added" \
  sh -c '"$1" append "$2" < "$3"' - "$tool" "$dir/t.rsf" "$dir/lines"
printf '4\0005,z,b\n' > "$dir/lines"
refused "NUL in a number" "rstool: $dir/t.rsf: line 1: bad value for column a: 4\\x005; no rows added" \
  sh -c '"$1" append "$2" < "$3"' - "$tool" "$dir/t.rsf" "$dir/lines"
refused "folder as input" "rstool: standard input: cannot read: Is a directory; no rows added" \
  sh -c '"$1" append "$2" < "$3"' - "$tool" "$dir/t.rsf" "$dir"
cmp -s "$dir/t.rsf" "$dir/t-before.rsf" || { echo "FAIL a refused append changed the file"; fail=1; }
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
stat="$("$tool" stat "$dir/ten-cut.rsf" 2>&1)" && { echo "FAIL exit status of stat of a cut file"; fail=1; }
case "$stat" in
  *"rows: 9"*"rstool: $dir/ten-cut.rsf: the file is truncated: 9 of its 10 rows read") ;;
  *) printf 'FAIL stat of a cut file\n%s\n' "$stat"; fail=1 ;;
esac
refused "merge of a cut file" "rstool: $dir/ten-cut.rsf: the file is truncated: 9 of its 10 rows read" \
  "$tool" merge "$dir/m2.rsf" 0 "$dir/ten.rsf" "$dir/ten-cut.rsf"
[ -e "$dir/m2.rsf" ] && { echo "FAIL merge of a cut file made its destination"; fail=1; }
# Reading never changes a file, whole or cut.
cp "$dir/ten-cut.rsf" "$dir/ten-cut-before.rsf"
cp "$dir/a.rsf" "$dir/a-before.rsf"
cp "$dir/a_.rsf" "$dir/a_-before.rsf"
for f in ten-cut a; do
  "$tool" dump "$dir/$f.rsf" >/dev/null 2>&1
  "$tool" stat "$dir/$f.rsf" >/dev/null 2>&1
  cmp -s "$dir/$f.rsf" "$dir/$f-before.rsf" || { echo "FAIL reading $f.rsf changed it"; fail=1; }
done
cmp -s "$dir/a_.rsf" "$dir/a_-before.rsf" || { echo "FAIL reading a.rsf changed its side file"; fail=1; }
# An empty file, a folder, a record set without its side file: each command
# says what is wrong, exits non-zero and leaves the files as they were.
: > "$dir/empty.rsf"
for cmd in "dump $dir/empty.rsf" "stat $dir/empty.rsf" "append $dir/empty.rsf 1" \
           "merge $dir/m3.rsf 0 $dir/empty.rsf"; do
  # shellcheck disable=SC2086
  refused "$cmd" "rstool: $dir/empty.rsf: the file is empty" "$tool" $cmd
  [ -f "$dir/empty.rsf" ] && [ ! -s "$dir/empty.rsf" ] || { echo "FAIL $cmd changed the file"; fail=1; }
done
[ -e "$dir/m3.rsf" ] && { echo "FAIL merge of an empty file made its destination"; fail=1; }
mkdir "$dir/folder.rsf"
refused "folder" "rstool: $dir/folder.rsf: is a folder, not a file" "$tool" stat "$dir/folder.rsf"
mv "$dir/a_.rsf" "$dir/side"
refused "missing side file" "rstool: $dir/a.rsf: its side file $dir/a_.rsf is missing" \
  "$tool" dump "$dir/a.rsf"
[ -e "$dir/a_.rsf" ] && { echo "FAIL dump made a side file"; fail=1; }
: > "$dir/a_.rsf"
refused "empty side file" "rstool: $dir/a.rsf: its side file $dir/a_.rsf is empty" \
  "$tool" stat "$dir/a.rsf"
[ -s "$dir/a_.rsf" ] && { echo "FAIL stat wrote into an empty side file"; fail=1; }
mv "$dir/side" "$dir/a_.rsf"
head -c 20 "$dir/a.rsf" > "$dir/cut.rsf"
check "truncated file" "rstool: $dir/cut.rsf: cannot read or write the file (missing, truncated or damaged) (-1)" \
  "$("$tool" dump "$dir/cut.rsf" 2>&1)"
"$tool" dump "$dir/cut.rsf" >/dev/null 2>&1 && { echo "FAIL exit status"; fail=1; }
exit $fail
