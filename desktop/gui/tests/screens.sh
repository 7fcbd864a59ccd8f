#!/bin/sh
# A layout kept on a 1600-wide screen, then started on screens narrower,
# a little narrower and wider: each run on an X server of its own
# (x_server.sh), the kept profile handed on in a scratch folder.
# Usage: screens.sh TEST-PROGRAM
set -u
here=$(dirname "$0")
program=$1
kept=$(mktemp -d) || exit 1
trap 'rm -rf "$kept"' EXIT
run() {  # screen size, phase
  echo "screens.sh: $2 on $1" >&2
  TOVAN_XVFB_SCREEN=$1 TOVAN_KEPT_LAYOUT=$2 TOVAN_KEPT_LAYOUT_DIR=$kept \
    "$here/x_server.sh" "$program" \
    --gtest_filter=StudioViewTest.AKeptLayoutComesBackOnAScreenOfAnotherSize
}
run 1600x1000 keep || exit 1
failed=0
for size in 1024x600 1366x768 2560x1440; do
  run "$size" check || failed=1
done
exit $failed
