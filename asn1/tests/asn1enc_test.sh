#!/bin/sh
# asn1enc: values encoded to lines; bad input refused with its file and line,
# an output it cannot write named with the reason, and no output file left
# behind by a run that fails.
set -u
enc="$1"
good="$2"  # a file of values that encodes
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$enc" rrc "$tmp/out" "$good" 2>"$tmp/err" || fail "good: status $(cat "$tmp/err")"
grep -q '^rrc System-Information-Container [0-9a-f]*$' "$tmp/out" || fail "good: output"

# Refused input: status 1, the reason on standard error, no output file.
: >"$tmp/empty.val"
printf 'garbage\n' >"$tmp/garbage.val"
printf '\001\002\377\n' >"$tmp/binary.val"
printf -- '-- a note\n\nstray words\nvalue X ::= 1\n' >"$tmp/stray.val"
printf -- '-- a note\nvalue BCCH-BCH-Message ::= \000\n' >"$tmp/nul.val"
mkdir "$tmp/folder.val"
check_refused() {  # what, expected message (a grep pattern), input file
  rm -f "$tmp/out"
  "$enc" rrc "$tmp/out" "$good" "$3" >/dev/null 2>"$tmp/err"
  [ $? -eq 1 ] || fail "$1: status"
  grep -q "$2" "$tmp/err" || fail "$1: message: $(cat "$tmp/err")"
  [ ! -e "$tmp/out" ] || fail "$1: an output file was written"
}
check_refused "empty file" "^asn1enc: $tmp/empty.val: no value in the file" "$tmp/empty.val"
check_refused "garbage" "^$tmp/garbage.val:1: expected a value" "$tmp/garbage.val"
check_refused "binary" "^$tmp/binary.val:1: expected a value" "$tmp/binary.val"
check_refused "stray words" "^$tmp/stray.val:3: expected a value" "$tmp/stray.val"
check_refused "NUL byte" "^$tmp/nul.val:2: NUL byte in the line" "$tmp/nul.val"
check_refused "folder" "^asn1enc: cannot read $tmp/folder.val: Is a directory" "$tmp/folder.val"
check_refused "missing file" "^asn1enc: cannot read $tmp/none.val: No such file" "$tmp/none.val"

# An output it cannot write: the reason, status 1, nothing left behind, and
# an earlier output left as it was.
check_unwritable() {  # what, output, expected message (a grep pattern)
  "$enc" rrc "$2" "$good" >/dev/null 2>"$tmp/err"
  [ $? -eq 1 ] || fail "$1: status"
  grep -q "$3" "$tmp/err" || fail "$1: message: $(cat "$tmp/err")"
}
check_unwritable "missing folder" "$tmp/none/out" "^asn1enc: cannot write $tmp/none/out: "
check_unwritable "folder" "$tmp/folder.val" "^asn1enc: cannot write $tmp/folder.val: "
[ -d "$tmp/folder.val" ] || fail "folder: replaced"
if [ -w /dev/full ]; then
  check_unwritable "full device" /dev/full "^asn1enc: cannot write /dev/full: No space left"
fi
mkdir "$tmp/limited"
echo before >"$tmp/limited/out"
# No file may grow under the limit: the messages and status go through a pipe.
(
  trap '' XFSZ
  ulimit -f 0
  "$enc" rrc "$tmp/limited/out" "$good" 2>&1 >/dev/null
  echo "status $?"
) | cat >"$tmp/err"
grep -q '^status 1$' "$tmp/err" || fail "file size limit: status: $(cat "$tmp/err")"
grep -q "^asn1enc: cannot write $tmp/limited/out: File too large" "$tmp/err" ||
  fail "file size limit: message: $(cat "$tmp/err")"
[ "$(ls "$tmp/limited")" = out ] || fail "file size limit: left behind: $(ls "$tmp/limited")"
[ "$(cat "$tmp/limited/out")" = before ] || fail "file size limit: earlier output changed"

# Through a symbolic link: the file it names keeps its contents when the
# run fails and is replaced when it succeeds; the link stays a link.
mkdir "$tmp/linked"
echo before >"$tmp/linked/target"
ln -s target "$tmp/linked/link"
(
  trap '' XFSZ
  ulimit -f 0
  "$enc" rrc "$tmp/linked/link" "$good" 2>&1 >/dev/null
  echo "status $?"
) | cat >"$tmp/err"
grep -q '^status 1$' "$tmp/err" || fail "link, size limit: status: $(cat "$tmp/err")"
[ "$(cat "$tmp/linked/target")" = before ] || fail "link, size limit: earlier output changed"
[ -L "$tmp/linked/link" ] || fail "link, size limit: the link was replaced"
[ "$(ls "$tmp/linked" | tr '\n' ' ')" = "link target " ] ||
  fail "link, size limit: left behind: $(ls "$tmp/linked")"
"$enc" rrc "$tmp/linked/link" "$good" 2>"$tmp/err" || fail "link: status $(cat "$tmp/err")"
[ -L "$tmp/linked/link" ] || fail "link: the link was replaced"
"$enc" rrc "$tmp/plain" "$good" || fail "plain: status"
cmp -s "$tmp/linked/target" "$tmp/plain" || fail "link: the file it names holds another output"

# An output it replaces keeps its mode; a new one gets what the umask allows.
echo before >"$tmp/private"
chmod 600 "$tmp/private"
"$enc" rrc "$tmp/private" "$good" 2>"$tmp/err" || fail "private: status $(cat "$tmp/err")"
[ "$(stat -c %a "$tmp/private")" = 600 ] || fail "private: mode $(stat -c %a "$tmp/private")"
(umask 027 && "$enc" rrc "$tmp/new" "$good") || fail "new: status"
[ "$(stat -c %a "$tmp/new")" = 640 ] || fail "new: mode $(stat -c %a "$tmp/new")"
echo ok
