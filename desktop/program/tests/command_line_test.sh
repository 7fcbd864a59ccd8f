#!/bin/sh
# TovanStudio's command line: an argument it does not know is refused with
# the usage and exit status 2 before any window; -h and --help print the
# usage and end with 0, or say so when it cannot be written; all of it also
# without a display. Without a screen it says why and ends with 1.
set -u
# A program that starts its window instead of refusing would run for ever.
program=$1
run() { timeout 60 "$program" "$@"; }
failed=0
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT

expect() {  # name, wanted status, status, file that must hold the usage
  if [ "$3" -ne "$2" ]; then
    echo "FAIL $1: exit status $3, wanted $2" >&2
    failed=1
  elif [ -n "$4" ] && ! grep -q '^usage: TovanStudio' "$4"; then
    echo "FAIL $1: no usage" >&2
    failed=1
  fi
}

for arg in --bogus report.xlsx -x; do
  run "$arg" >"$out" 2>"$err"
  expect "unknown $arg" 2 $? "$err"
  grep -q "unknown argument: $arg" "$err" || { echo "FAIL $arg: not named" >&2; failed=1; }
  [ -s "$out" ] && { echo "FAIL $arg: wrote to standard output" >&2; failed=1; }
done
run one two >"$out" 2>"$err"
expect "two arguments" 2 $? "$err"
for arg in -h --help; do
  run "$arg" >"$out" 2>"$err"
  expect "$arg" 0 $? "$out"
done
# Without a display (and no offscreen platform asked for): read before Qt
# looks for one, the arguments get the same answers, not Qt's abort.
bare() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 60 "$program" "$@"; }
bare --help >"$out" 2>"$err"
expect "--help without a display" 0 $? "$out"
for args in --bogus "-style Fusion report.xlsx"; do
  # shellcheck disable=SC2086
  bare $args >"$out" 2>"$err"
  expect "$args without a display" 2 $? "$err"
done
grep -qi "platform plugin" "$err" && { echo "FAIL: Qt was started without a display" >&2; failed=1; }
# A platform that loads without a screen (the frame buffer one without a
# frame buffer) is no display either: why, on standard error, and 1, not a
# crash in the first window's layout.
platforms="linuxfb:fb=/dev/null"
[ -e /dev/fb0 ] || platforms="$platforms linuxfb"
for platform in $platforms; do
  # The toolkit leaves that platform's input handlers to the end.
  QT_QPA_PLATFORM=$platform ASAN_OPTIONS=detect_leaks=0 timeout 60 "$program" >"$out" 2>"$err"
  expect "$platform without a screen" 1 $? ""
  grep -q '^TovanStudio: the window toolkit.s platform "linuxfb" has no screen; its window cannot be shown$' "$err" ||
    { echo "FAIL $platform: not said: $(cat "$err")" >&2; failed=1; }
  [ -s "$out" ] && { echo "FAIL $platform: wrote to standard output" >&2; failed=1; }
done
run --help >/dev/full 2>"$err"
status=$?
[ "$status" -ne 0 ] && grep -q "cannot write" "$err" || {
  echo "FAIL --help to a full output: status $status" >&2
  failed=1
}
exit $failed
