#!/bin/sh
# rstool as a user meets it at its edges: closed or full outputs, bundles
# whose members are broken, two writers at once, read-only files, refused
# creations and merges, cut files, and values that must come back as given.
# A read never changes a file, a refused command leaves nothing behind, and
# no failure exits 0.
set -u
tool="$1"
dir="$(mktemp -d)"
trap 'chmod -R u+w "$dir" 2>/dev/null; rm -rf "$dir"' EXIT
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
refused() {  # what, expected message, command...: non-zero status and the message
  what="$1" want="$2"
  shift 2
  got="$("$@" 2>&1)" && { echo "FAIL exit status of $what"; fail=1; }
  check "$what" "$want" "$got"
}
same() {  # what, file, copy: the file is as it was
  cmp -s "$2" "$3" || { echo "FAIL $1 changed $2"; fail=1; }
}
gone() {  # what, path: nothing was left there
  [ -e "$2" ] && { echo "FAIL $1 left $2 behind"; fail=1; }
  return 0
}

# Closed standard streams: the file never takes their place.
"$tool" create "$dir/t.rsf" n:u32 s:var || fail=1
"$tool" append "$dir/t.rsf" 1,one 2,two || fail=1
cp "$dir/t.rsf" "$dir/t.keep"; cp "$dir/t_.rsf" "$dir/t_.keep"
got="$("$tool" dump "$dir/t.rsf" 2>&1 >&-)" && { echo "FAIL dump to a closed output exits 0"; fail=1; }
check "dump to a closed output" "rstool: cannot write the output: standard output is closed" "$got"
"$tool" stat "$dir/t.rsf" >/dev/null 2>&- || { echo "FAIL stat with closed error output"; fail=1; }
"$tool" append "$dir/t.rsf" 1,2,3 2>&- && { echo "FAIL refused append exits 0"; fail=1; }
"$tool" dump "$dir/t.rsf" <&- >/dev/null 2>&- || { echo "FAIL dump with closed input"; fail=1; }
same "closed streams" "$dir/t.rsf" "$dir/t.keep"
same "closed streams" "$dir/t_.rsf" "$dir/t_.keep"

# Output that cannot be written is an error.
for cmd in dump stat; do
  got="$("$tool" $cmd "$dir/t.rsf" 2>&1 >/dev/full)" && { echo "FAIL $cmd >/dev/full exits 0"; fail=1; }
  check "$cmd to a full device" "rstool: cannot write the output: No space left on device" "$got"
done
"$tool" --help >/dev/full 2>/dev/null && { echo "FAIL --help >/dev/full exits 0"; fail=1; }

# A bundle (RSB, one row of one member) naming MEMBER.
bundle() {  # path, member name
  n=${#2}
  printf 'RSB\001\000\000\000\001\000\001\000\000\000\000\000' > "$1"
  printf "\\$(printf %03o "$n")\\000%s\\000\\000\\000\\000" "$2" >> "$1"
}
: > "$dir/empty.rsf"
bundle "$dir/e.rsb" empty.rsf
"$tool" dump "$dir/e.rsb" >/dev/null 2>&1 && { echo "FAIL dump of a bundle with an empty member exits 0"; fail=1; }
[ -f "$dir/empty.rsf" ] || { echo "FAIL dump of a bundle removed its empty member"; fail=1; }
mkdir "$dir/v"
"$tool" create "$dir/v/m.rsf" s:var || fail=1
"$tool" append "$dir/v/m.rsf" - || fail=1
rm "$dir/v/m_.rsf"
bundle "$dir/v.rsb" v/m.rsf
"$tool" stat "$dir/v.rsb" >/dev/null 2>&1 && { echo "FAIL stat of a bundle whose member lacks its side file exits 0"; fail=1; }
gone "stat of a bundle" "$dir/v/m_.rsf"

# Two writers at once lose no row; a reader meanwhile sees whole rows. The
# writers race, so a few rounds make a lost row show.
i=0
while [ $i -lt 20000 ]; do echo $i; i=$((i + 1)); done > "$dir/rows"
for round in 1 2 3; do
  rm -f "$dir/w.rsf"
  "$tool" create "$dir/w.rsf" n:u32 || fail=1
  "$tool" append "$dir/w.rsf" < "$dir/rows" & p1=$!
  "$tool" append "$dir/w.rsf" < "$dir/rows" & p2=$!
  "$tool" dump "$dir/w.rsf" > "$dir/w.during" 2>&1; reader=$?
  wait $p1 || { echo "FAIL first writer"; fail=1; }
  wait $p2 || { echo "FAIL second writer"; fail=1; }
  check "rows of two writers, round $round" 40001 "$("$tool" dump "$dir/w.rsf" | wc -l | tr -d ' ')"
  case "$reader:$(wc -l < "$dir/w.during" | tr -d ' ')" in
    0:1 | 0:20001 | 0:40001) ;;
    *) echo "FAIL reader during two writers: status $reader, $(wc -l < "$dir/w.during") lines"; fail=1 ;;
  esac
done

# Output to a pipe whose reader left, with SIGPIPE ignored: an error.
( trap '' PIPE; "$tool" dump "$dir/w.rsf" 2>"$dir/pipe.err"; echo $? > "$dir/pipe.status" ) | head -1 >/dev/null
check "dump into a closed pipe" "1" "$(cat "$dir/pipe.status")"
check "dump into a closed pipe says so" "rstool: cannot write the output: Broken pipe" "$(cat "$dir/pipe.err")"

# Merge: every row of every source, or no destination.
"$tool" create "$dir/one.rsf" k:u32 || fail=1
"$tool" append "$dir/one.rsf" 1 3 || fail=1
# three.rsf: three files, one row in each (keys 2, 4, 6).
printf 'RSF\002\000\000\000\003\000\001\000\003\000\000\000\002\000' > "$dir/three.rsf"
printf '\000\000\000\000\001\000\000\000\002\000\000\000\001\000k\011\020\004\000\000\000\000\000' >> "$dir/three.rsf"
printf '\001\002\000\000\000\001\004\000\000\000\001\006\000\000\000' >> "$dir/three.rsf"
check "merge of sources with more files" "5 rows" "$("$tool" merge "$dir/m1.rsf" 0 "$dir/one.rsf" "$dir/three.rsf")"
check "rows of a merge of sources with more files" "k 1 2 3 4 6" "$("$tool" dump "$dir/m1.rsf" | tr '\n' ' ' | sed 's/ $//')"
"$tool" create "$dir/nk.rsf" k:i32 s:fixed4 || fail=1
"$tool" append "$dir/nk.rsf" -,b 1,a 3,c || fail=1
"$tool" create "$dir/nk2.rsf" k:i32 s:fixed4 || fail=1
"$tool" append "$dir/nk2.rsf" -,e 1,d || fail=1
check "merge of keys without a value" "5 rows" "$("$tool" merge "$dir/m2.rsf" 0 "$dir/nk.rsf" "$dir/nk2.rsf")"
check "rows of keys without a value" 'k,s
-,b
-,e
1,a
1,d
3,c' "$("$tool" dump "$dir/m2.rsf")"
# Cells are copied as stored, whatever bytes their text holds.
"$tool" create "$dir/tx.rsf" k:u8 f:fixed6 v:var || fail=1
"$tool" append "$dir/tx.rsf" '1,\x09\x01,\x2d' '2,a\x5cb,x\x2cy' '3,\x2d,-' || fail=1
check "merge of texts" "3 rows" "$("$tool" merge "$dir/m3.rsf" 0 "$dir/tx.rsf")"
check "texts merged" 'k,f,v
1,\x09\x01,\x2d
2,a\x5cb,x\x2cy
3,\x2d,-' "$("$tool" dump "$dir/m3.rsf")"
refused "merge by a text column" "rstool: $dir/tx.rsf: column 1 is not a number column to merge by" \
  "$tool" merge "$dir/m4.rsf" 1 "$dir/tx.rsf"
gone "a merge by a text column" "$dir/m4.rsf"
gone "a merge by a text column" "$dir/m4_.rsf"
# A source whose side file lost its values: the merge fails part way and
# leaves no destination.
cp "$dir/tx.rsf" "$dir/bad.rsf"
head -c 13 "$dir/tx_.rsf" > "$dir/bad_.rsf"
"$tool" merge "$dir/m5.rsf" 0 "$dir/bad.rsf" >/dev/null 2>&1 && { echo "FAIL merge of unreadable cells exits 0"; fail=1; }
gone "a failed merge" "$dir/m5.rsf"
gone "a failed merge" "$dir/m5_.rsf"

# A file its user may read but not write is read all the same.
"$tool" create "$dir/ro.rsf" n:u32 || fail=1
"$tool" append "$dir/ro.rsf" 7 || fail=1
chmod 0444 "$dir/ro.rsf"
chmod 0755 "$dir"
ro_tool="$tool"
if [ "$(id -u)" = 0 ]; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  # A build inside a private folder is out of that user's reach: the
  # program and the project's libraries it loads are copied where it can.
  if ! as_user "$tool" --help >/dev/null 2>&1; then
    mkdir -p "$dir/bin"
    cp "$tool" "$dir/bin/"
    ldd "$tool" | awk '$3 ~ /^\// { print $3 }' | while read -r lib; do
      case "$lib" in /lib/* | /usr/*) ;; *) cp "$lib" "$dir/bin/" ;; esac
    done
    chmod -R a+rX "$dir/bin"
    ro_tool="$dir/bin/$(basename "$tool")"
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env LD_LIBRARY_PATH="$dir/bin" "$@"; }
  fi
else
  as_user() { "$@"; }
fi
check "dump of a read-only file" 'n
7' "$(as_user "$ro_tool" dump "$dir/ro.rsf" 2>&1)"
as_user "$ro_tool" stat "$dir/ro.rsf" >/dev/null 2>&1 || { echo "FAIL stat of a read-only file"; fail=1; }
# A file the system does not let its user read or write: the system's reason,
# with the library's code beside it.
"$tool" create "$dir/nr.rsf" n:u32 || fail=1
chmod 0000 "$dir/nr.rsf"
while IFS='|' read -r file cmd; do
  # shellcheck disable=SC2086
  got="$(as_user "$ro_tool" $cmd 2>&1)" && { echo "FAIL $cmd exits 0"; fail=1; }
  check "$cmd by a user the system refuses" "rstool: $dir/$file: Permission denied (-1)" "$got"
done <<EOF
nr.rsf|dump $dir/nr.rsf
nr.rsf|stat $dir/nr.rsf
nr.rsf|append $dir/nr.rsf 1
nr.rsf|merge $dir/m9.rsf 0 $dir/nr.rsf
ro.rsf|append $dir/ro.rsf 8
EOF
chmod 0700 "$dir"

# A refused creation leaves no file.
mkdir "$dir/s_.rsf"
"$tool" create "$dir/s.rsf" v:var >/dev/null 2>&1 && { echo "FAIL create over a folder side file exits 0"; fail=1; }
gone "a refused creation" "$dir/s.rsf"
cols=$(i=0; while [ $i -lt 32769 ]; do printf 'c%d:fixed65534 ' $i; i=$((i + 1)); done)
# shellcheck disable=SC2086
refused "a row over 2 GiB" "rstool: $dir/big.rsf: a row of these columns would be too long" \
  "$tool" create "$dir/big.rsf" $cols
gone "a refused creation" "$dir/big.rsf"

# Appending to a file cut short is refused, as dump and stat refuse it.
"$tool" create "$dir/cut.rsf" n:u32 || fail=1
"$tool" append "$dir/cut.rsf" 1 2 3 || fail=1
size=$(wc -c < "$dir/cut.rsf")
head -c $((size - 1)) "$dir/cut.rsf" > "$dir/cut2.rsf"
cp "$dir/cut2.rsf" "$dir/cut2.keep"
refused "append to a cut file" "rstool: $dir/cut2.rsf: the file is truncated: 2 of its 3 rows are whole; no rows added" \
  "$tool" append "$dir/cut2.rsf" 4
same "a refused append" "$dir/cut2.rsf" "$dir/cut2.keep"

# A side file that ends before a value its rows refer to (a copy cut short):
# append refuses it and says why, rather than put its value where row 2's is
# said to lie; the files stay as they were, and dump still reads what is there.
"$tool" create "$dir/sc.rsf" n:i32 v:var || fail=1
"$tool" append "$dir/sc.rsf" 1,aaaa 2,bbbb 3,cccc || fail=1
truncate -s -2 "$dir/sc_.rsf"
cp "$dir/sc.rsf" "$dir/sc.keep"; cp "$dir/sc_.rsf" "$dir/sc_.keep"
refused "append to a side file cut short" \
  "rstool: $dir/sc.rsf: its side file $dir/sc_.rsf is damaged or cut short: it ends before the value of row 2; no rows added" \
  "$tool" append "$dir/sc.rsf" 4,dddd
same "a refused append" "$dir/sc.rsf" "$dir/sc.keep"
same "a refused append" "$dir/sc_.rsf" "$dir/sc_.keep"
refused "dump of a side file cut short" "n,v
1,aaaa
2,bbbb
rstool: $dir/sc.rsf: row 2 cannot be read (damaged or truncated)" "$tool" dump "$dir/sc.rsf"

# A link under a gone run's name is no leftover of that run: what it points
# at (here the side file the new record set would have) stays.
sh -c 'exit 0' & gone_run=$!
wait $gone_run
mkdir "$dir/ln"
echo mine > "$dir/ln/k_.rsf"
echo left > "$dir/ln/k.rsf.rstool-$gone_run.tmp"
ln -s k_.rsf "$dir/ln/k.rsf.rstool-${gone_run}_.tmp"
refused "create beside a link under a run's name" \
  "rstool: $dir/ln/k.rsf: left $dir/ln/k.rsf.rstool-${gone_run}_.tmp alone: a link, not a file a run left
rstool: $dir/ln/k.rsf: removed $dir/ln/k.rsf.rstool-$gone_run.tmp, left by a run that did not finish
rstool: $dir/ln/k.rsf: its side file $dir/ln/k_.rsf exists already" \
  "$tool" create "$dir/ln/k.rsf" n:i32 v:var
check "a file a link under a run's name points at" mine "$(cat "$dir/ln/k_.rsf")"
[ -L "$dir/ln/k.rsf.rstool-${gone_run}_.tmp" ] || { echo "FAIL a link under a run's name was removed"; fail=1; }

# Values: what dump prints, append reads back to the same values.
"$tool" create "$dir/val.rsf" n:i32 x:f32 s:fixed8 v:var || fail=1
printf '\357\273\2771,1.5,ab,cd\r\n2,-,\\x5c,-\r\n' | "$tool" append "$dir/val.rsf" || fail=1
"$tool" append "$dir/val.rsf" '3,inf,a\x2cb,\x2d' '4,2,\x0d,\x1b[0m' || fail=1
check "values" 'n,x,s,v
1,1.5,ab,cd
2,-,\x5c,-
3,inf,a\x2cb,\x2d
4,2,\x0d,\x1b[0m' "$("$tool" dump "$dir/val.rsf")"
"$tool" create "$dir/val2.rsf" n:i32 x:f32 s:fixed8 v:var || fail=1
"$tool" dump "$dir/val.rsf" | tail -n +2 | "$tool" append "$dir/val2.rsf" || fail=1
check "dump read back by append" "$("$tool" dump "$dir/val.rsf")" "$("$tool" dump "$dir/val2.rsf")"
for v in 1e39 ' 5' '5 ' '5,' 'a\' '\x4' '\q'; do
  case "$v" in *'\'*) row="1,1,$v,-" col=s ;; *) row="1,$v,a,-" col=x ;; esac
  "$tool" append "$dir/val.rsf" "$row" >/dev/null 2>&1 && { echo "FAIL value '$v' for $col was taken"; fail=1; }
done
printf 'RSF\002\000\000\000\001\000\001\000\000\000\000\000\000\000\000\000\000\000\005\000a,b\033\n\011\020\004\000\000\000\000\000' > "$dir/names.rsf"
check "column names shown escaped" 'a\x2cb\x1b\x0a' "$("$tool" dump "$dir/names.rsf")"
case "$("$tool" stat "$dir/names.rsf")" in
  *'0 a\x2cb\x1b\x0a type'*) ;;
  *) echo "FAIL stat shows a column name raw"; fail=1 ;;
esac
exit $fail
