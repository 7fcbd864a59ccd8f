#!/bin/sh
# rstool on a full disk (a 64 KiB tmpfs): a failed append leaves the file as
# it was, however often it is tried, and says the disk is full; a merge or a
# creation that cannot be written says the same and leaves nothing behind.
# Mounting needs root: without it the test is skipped (status 77) and says why.
set -u
tool="$1"
dir="$(mktemp -d)"
disk="$dir/disk"
mounted=0
trap '[ $mounted = 1 ] && umount "$disk"; rm -rf "$dir"' EXIT
# Ended by a signal, it still unmounts.
trap 'exit 1' HUP INT PIPE TERM
mkdir "$disk"
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: mounting a small tmpfs needs root"
  exit 77
fi
if ! why="$(mount -t tmpfs -o size=64k,mode=0700 tmpfs "$disk" 2>&1)"; then
  echo "SKIP: cannot mount a tmpfs: $why"
  exit 77
fi
mounted=1
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
gone() {  # what, path: nothing was left there
  [ -e "$2" ] && { echo "FAIL $1 left $2 behind"; fail=1; }
  return 0
}
seq 0 19999 > "$dir/rows"

# Appends past the free room, three times in a row, for a table of numbers,
# of fixed texts and of side-file texts: each says why it failed and keeps
# none of its rows; the file (and its side file) stay as they were and dump.
for cols in "n:u32" "n:u32 t:fixed12" "n:u32 v:var"; do
  rm -f "$disk"/*
  # shellcheck disable=SC2086
  "$tool" create "$disk/a.rsf" $cols || fail=1
  case "$cols" in
    *:u32) first=7; cat "$dir/rows" ;;
    *) first=7,seven; sed 's/$/,some text/' "$dir/rows" ;;
  esac > "$dir/in"
  "$tool" append "$disk/a.rsf" "$first" || fail=1
  before="$("$tool" dump "$disk/a.rsf")"
  cp "$disk/a.rsf" "$dir/a.keep"
  [ -e "$disk/a_.rsf" ] && cp "$disk/a_.rsf" "$dir/a_.keep"
  for try in 1 2 3; do
    got="$("$tool" append "$disk/a.rsf" < "$dir/in" 2>&1)" &&
      { echo "FAIL $cols: append $try on a full disk exits 0"; fail=1; }
    case "$got" in
      "rstool: $disk/a.rsf: line "*": No space left on device; no rows added") ;;
      *) printf 'FAIL %s: message of append %s\n%s\n' "$cols" $try "$got"; fail=1 ;;
    esac
    cmp -s "$disk/a.rsf" "$dir/a.keep" || { echo "FAIL $cols: append $try changed the file"; fail=1; }
    if [ -e "$dir/a_.keep" ]; then
      cmp -s "$disk/a_.rsf" "$dir/a_.keep" || { echo "FAIL $cols: append $try changed the side file"; fail=1; }
    fi
    check "$cols: dump after append $try" "$before" "$("$tool" dump "$disk/a.rsf" 2>&1)"
  done
  # The room the failed rows took is given back.
  "$tool" append "$disk/a.rsf" "$first" || { echo "FAIL $cols: no room after failed appends"; fail=1; }
  rm -f "$dir/a_.keep"
done

# A merge onto the full disk: rows that do not fit, then a disk without room
# for a header. Both say so and leave no destination.
"$tool" create "$dir/s.rsf" k:u32 t:fixed8 || fail=1
sed 's/$/,abc/' "$dir/rows" | "$tool" append "$dir/s.rsf" || fail=1
rm -f "$disk"/*
check "merge past the free room" "rstool: $disk/m.rsf: No space left on device; nothing merged" \
  "$("$tool" merge "$disk/m.rsf" 0 "$dir/s.rsf" 2>&1)"
gone "a merge onto a full disk" "$disk/m.rsf"
head -c 65536 /dev/zero > "$disk/filler" 2>/dev/null
check "merge onto a full disk" "rstool: $disk/m.rsf: No space left on device; nothing merged" \
  "$("$tool" merge "$disk/m.rsf" 0 "$dir/s.rsf" 2>&1)"
"$tool" merge "$disk/m.rsf" 0 "$dir/s.rsf" >/dev/null 2>&1 && { echo "FAIL merge onto a full disk exits 0"; fail=1; }
gone "a merge onto a full disk" "$disk/m.rsf"
gone "a merge onto a full disk" "$disk/m_.rsf"
check "create on a full disk" "rstool: $disk/c.rsf: No space left on device" \
  "$("$tool" create "$disk/c.rsf" k:u32 2>&1)"
gone "a creation on a full disk" "$disk/c.rsf"
exit $fail
