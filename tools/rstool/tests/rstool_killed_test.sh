#!/bin/sh
# rstool stopped part way (a file-size limit ends it with SIGXFSZ as a kill
# would, at a point that does not depend on timing): a merge or a creation
# leaves nothing under the names asked for, the next run removes what the
# stopped one left (but not a running one's files) and makes the whole file,
# and a file that really exists is still refused. An append stopped part way
# leaves rows the next append cuts off, and values in the side file that stay
# (another record set may share it); the rows read as if it had never run.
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
stopped() {  # command...: run with files limited to 32 KiB; its status
  ( ulimit -c 0; ulimit -f 64; exec "$@" ) 2>/dev/null
}

seq 0 19999 | sed 's/$/,some text/' > "$dir/rows"
"$tool" create "$dir/s.rsf" k:u32 v:var || fail=1
"$tool" append "$dir/s.rsf" < "$dir/rows" || fail=1

# name | command | what the whole run prints | its dump's first line and line count
while IFS='|' read -r name cmd out dumped; do
  d="$dir/$name"
  mkdir "$d"
  # shellcheck disable=SC2086
  stopped "$tool" $cmd
  status=$?
  [ $status -gt 128 ] || { echo "FAIL $name: not stopped part way (status $status)"; fail=1; }
  [ -e "$d/m.rsf" ] && { echo "FAIL $name: a stopped run left m.rsf"; fail=1; }
  [ -e "$d/m_.rsf" ] && { echo "FAIL $name: a stopped run left m_.rsf"; fail=1; }
  left="$(ls "$d")"
  [ -n "$left" ] || { echo "FAIL $name: the stopped run made nothing"; fail=1; }
  # A run still going (this shell) keeps its file.
  echo running > "$d/m.rsf.rstool-$$.tmp"
  # shellcheck disable=SC2086
  got="$("$tool" $cmd 2>"$d.err")" || { echo "FAIL $name: the next run failed: $(cat "$d.err")"; fail=1; }
  check "$name: the next run" "$out" "$got"
  for f in $left; do
    grep -q "removed $d/$f, left by a run that did not finish" "$d.err" ||
      { echo "FAIL $name: $f not named as removed"; fail=1; }
  done
  check "$name: files after the next run" "m.rsf
m.rsf.rstool-$$.tmp
m_.rsf" "$(ls "$d")"
  check "$name: a running run's file" running "$(cat "$d/m.rsf.rstool-$$.tmp")"
  check "$name: what the next run made" "$dumped" \
    "$("$tool" dump "$d/m.rsf" | sed -n '1p;$=' | tr '\n' ' ' | sed 's/ $//')"
  # A file that is there is not replaced.
  cp "$d/m.rsf" "$d/keep"
  # shellcheck disable=SC2086
  check "$name: over an existing file" "rstool: $d/m.rsf: the file exists already" \
    "$("$tool" $cmd 2>&1)"
  cmp -s "$d/m.rsf" "$d/keep" || { echo "FAIL $name: an existing file was changed"; fail=1; }
done <<EOF
merge|merge $dir/merge/m.rsf 0 $dir/s.rsf|20000 rows|k,v 20001
create|create $dir/create/m.rsf --stats 65535 a:u32 b:u32 c:var||a,b,c 1
EOF

# An append stopped part way, then one that finishes: the same bytes as the
# one that finishes alone.
for f in a b; do
  "$tool" create "$dir/$f.rsf" k:u32 v:var || fail=1
  "$tool" append "$dir/$f.rsf" 1,one || fail=1
done
stopped "$tool" append "$dir/a.rsf" < "$dir/rows"
[ $? -gt 128 ] || { echo "FAIL append: not stopped part way"; fail=1; }
[ "$(wc -c < "$dir/a_.rsf")" -gt "$(wc -c < "$dir/b_.rsf")" ] ||
  { echo "FAIL append: the stopped run left no values behind"; fail=1; }
for f in a b; do
  "$tool" append "$dir/$f.rsf" 2,two || fail=1
done
[ "$(wc -c < "$dir/a.rsf")" = "$(wc -c < "$dir/b.rsf")" ] ||
  { echo "FAIL append: rows left by a stopped append stay"; fail=1; }
check "append: rows after a stopped append" "$("$tool" dump "$dir/b.rsf")" "$("$tool" dump "$dir/a.rsf")"
exit $fail
