#!/bin/sh
# Runs a command on an X server of its own: Xvfb on a display number it picks
# itself (so that parallel runs never meet), with a plain window manager,
# so that the views meet what a user's desktop does: stacking, activation
# and the X11 branch of the docking library. Both end with the command.
set -u

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "x_server.sh: Xvfb is missing (package xvfb; run scripts/setup)" >&2
  exit 1
fi
if ! command -v openbox >/dev/null 2>&1; then
  echo "x_server.sh: the window manager openbox is missing (run scripts/setup)" >&2
  exit 1
fi

scratch=$(mktemp -d) || exit 1
xpid=
wmpid=
finish() {
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  [ -n "$xpid" ] && wait "$xpid" 2>/dev/null
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# wait_until WHAT PID LOG COMMAND...: waits up to 10 s for COMMAND to succeed
# while PID lives; otherwise says WHAT did not start, with its LOG, and fails.
wait_until() {
  what=$1 pid=$2 log=$3
  shift 3
  i=0
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $i -ge 200 ]; then
      echo "x_server.sh: $what did not start:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.05
    i=$((i + 1))
  done
}

# Xvfb writes the display number it took once it accepts connections.
# TOVAN_XVFB_SCREEN gives the screen another size (WIDTHxHEIGHT).
Xvfb -displayfd 3 -screen 0 "${TOVAN_XVFB_SCREEN:-1280x1024}x24" -nolisten tcp 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
xpid=$!
wait_until "Xvfb" "$xpid" "$scratch/xvfb.log" test -s "$scratch/display"
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY

HOME="$scratch" openbox --sm-disable >"$scratch/wm.log" 2>&1 &
wmpid=$!
# The window manager is up once it names itself on the root window.
wm_up() { xdotool get_desktop >/dev/null 2>&1; }
wait_until "the window manager" "$wmpid" "$scratch/wm.log" wm_up

QT_QPA_PLATFORM=xcb "$@"
