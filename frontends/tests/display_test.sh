#!/bin/sh
# The programs without a usable display: none named, or one named that cannot
# be reached (as after a closed remote session), with the window toolkit's
# platform left to its default or asked for by name. A program that can run
# without a window does so and says once why; the desktop program, which
# cannot, ends with 1 and says why; none is ended by a signal of its own.
# Programs that never open a window (the launcher, the console) are not
# troubled by either.
#
# A Wayland display alone is no display: the toolkit, left to its default,
# takes X11. A platform the toolkit has no plugin for (a Wayland session's
# QT_QPA_PLATFORM=wayland where its Wayland plugin is not installed, a typo,
# the desktop program's -platform) cannot show a window either, on a live
# display too; a list of platforms falls back to the next one.
#
# Run with a live display in DISPLAY (on an X server of its own, see
# desktop/gui/tests/x_server.sh) and `x11` as its first argument, it checks
# instead that the programs show their windows there as before, and that a
# screen that server lacks (":N.5") is no display either.
#
# usage: display_test.sh [x11] STUDIO SERVER AUTO LAUNCHER CONSOLE WORKER HOSTSTUB
set -u
mode=none
if [ "$1" = x11 ]; then
  mode=x11
  shift
fi
studio=$1 server=$2 auto=$3 launcher=$4 console=$5 worker=$6 hoststub=$7

scratch=$(mktemp -d) || exit 1
started=
finish() {
  for pid in $started; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap finish EXIT
failed=0
fail() {
  echo "FAIL $case_name: $*" >&2
  for f in "$scratch/out" "$scratch/err"; do
    [ -s "$f" ] && sed 's/^/  | /' "$f" >&2
  done
  failed=1
}

# The server and the launcher beside it, in a folder of their own (the
# server works in its folder), on a port the system picks, with settings,
# logs and locks in the scratch folder.
mkdir -p "$scratch/server" "$scratch/docs/Quenby/Tovan/Settings" "$scratch/home" \
  "$scratch/auto/Settings" || exit 1
cp "$server" "$scratch/server/Server.exe" && cp "$launcher" "$scratch/server/" || exit 1
printf '[CONFIG]\nServerPort=0\n' >"$scratch/docs/Quenby/Tovan/Settings/TovanServer.ini"
# The automatic runner with the stand-in worker and a list of one log file.
cp "$auto" "$worker" "$hoststub" "$scratch/auto/" || exit 1
printf '<?xml version="1.0"?>\n<LogFiles><File>/logs/a.drm</File></LogFiles>\n' \
  >"$scratch/auto/Settings/velkLogFiles.xml"
export HOME="$scratch/home" TOVAN_DOCUMENTS_DIR="$scratch/docs" \
  TOVAN_RUNTIME_DIR="$scratch/run" TOVAN_LOG_DIR="$scratch/logs" \
  TOVAN_CHECKLOG_FILE="$scratch/no-log" TOVAN_HOST_INSTALLED_PATH='' TOVAN_TIME_SCALE=0.01
unset WAYLAND_DISPLAY TOVAN_CONFIG_DIR XDG_SESSION_TYPE
# No Wayland compositor: where the toolkit has its Wayland plugin, none
# answers.
mkdir -p "$scratch/xdg" && chmod 700 "$scratch/xdg" && export XDG_RUNTIME_DIR="$scratch/xdg"

# run_bg NAME PROGRAM ARGS...: starts PROGRAM in the background with the
# case's display settings, its output in out and err; its id in $pid.
run_bg() {
  case_name="$1 ($case_env)"
  shift
  : >"$scratch/out"
  : >"$scratch/err"
  # shellcheck disable=SC2086
  env -u DISPLAY -u QT_QPA_PLATFORM $case_env "$@" <"$scratch/in" >"$scratch/out" \
    2>"$scratch/err" &
  pid=$!
  started="$started $pid"
}
# wait_for WHAT COMMAND...: up to 60 s for COMMAND to succeed while $pid lives.
wait_for() {
  what=$1
  shift
  i=0
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $i -ge 600 ]; then
      fail "$what did not come"
      return 1
    fi
    sleep 0.1
    i=$((i + 1))
  done
}
# ended STATUS...: waits for $pid (bounded: ended by SIGKILL after 60 s) and
# checks that its status is one of STATUS.
ended() {
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 600 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  for want in "$@"; do
    [ "$status" -eq "$want" ] && return 0
  done
  fail "exit status $status, wanted $*"
}
listening() { grep -q '^Listening on port [1-9]' "$scratch/out"; }
says_once() {  # PATTERN: standard error matches the extended PATTERN exactly once
  n=$(grep -c -E -- "$1" "$scratch/err")
  [ "$n" -eq 1 ] || fail "standard error says \"$1\" $n times"
}
says_not() {
  if grep -q -i -F -- "$1" "$scratch/err"; then fail "standard error says \"$1\""; fi
}
echo exit >"$scratch/in"

# no_window_case WHY: the case's display cannot be used, for WHY (an
# extended pattern).
no_window_case() {
  why="($1)"
  run_bg TovanStudio "$studio"
  ended 1
  says_once "TovanStudio: $why"
  says_not "Qt platform plugin"

  run_bg Server.exe "$scratch/server/Server.exe"
  wait_for "the port" listening && kill -TERM "$pid"
  ended 0
  says_once "Server.exe: $why"
  says_once "running without a window"

  run_bg Velk-Report_Auto "$scratch/auto/$(basename "$auto")"
  ended 0
  says_once "Velk-Report_Auto: $why"
  says_once "running without a window"
  grep -q '^/logs/a.drm: Success$' "$scratch/out" || fail "no result line"

  # The launcher's server runs without a window too, rather than being
  # started again and again.
  run_bg TovanServerLauncher "$scratch/server/TovanServerLauncher"
  wait_for "the server's port" listening && kill -TERM "$pid"
  ended 143
  says_once "Server.exe: $why"
  says_not "starting it again"

  run_bg Velk-Report-Console "$console"
  ended 0
  says_not "display"
  says_not "Qt platform plugin"
}

# Where the toolkit has no Wayland plugin, or (with one) no compositor.
no_wayland='the window toolkit has no platform plugin "wayland"|cannot open the Wayland display'
# The desktop program's own -platform, on the display of the case.
platform_argument_case() {
  run_bg "TovanStudio -platform wayland" "$studio" -platform wayland
  ended 1
  says_once "TovanStudio: ($no_wayland)"
  says_not "Qt platform plugin"
}

if [ "$mode" = none ]; then
  # A display number nobody serves: no socket for it, in the socket folder
  # or in the abstract namespace.
  unserved=9731
  while [ -e "/tmp/.X11-unix/X$unserved" ] ||
    grep -q "/tmp/.X11-unix/X$unserved\$" /proc/net/unix; do
    unserved=$((unserved + 1))
  done
  # A Wayland display alone is none: the toolkit, left to its default,
  # takes X11.
  for case_env in "" "QT_QPA_PLATFORM=xcb" "DISPLAY=:$unserved" \
    "DISPLAY=:$unserved QT_QPA_PLATFORM=xcb" "WAYLAND_DISPLAY=wayland-0" \
    "QT_QPA_PLATFORM=wayland" "QT_QPA_PLATFORM=xbc"; do
    case $case_env in
      *=wayland) why="$no_wayland" ;;
      *=xbc) why="the window toolkit has no platform plugin \"xbc\" \\(it has: " ;;
      *DISPLAY=:*) why="cannot open the display \":$unserved\"" ;;
      *) why="no display" ;;
    esac
    no_window_case "$why"
  done
  case_env=""
  platform_argument_case
else
  # On a live display the windows open as before.
  shown() { xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; }
  case_env="DISPLAY=$DISPLAY QT_QPA_PLATFORM=xcb"
  run_bg TovanStudio "$studio"
  wait_for "its window" shown && kill -TERM "$pid"
  ended 143 0
  says_not "display"

  run_bg Server.exe "$scratch/server/Server.exe"
  wait_for "its window" shown && kill -TERM "$pid"
  ended 0
  says_not "without a window"

  # Kept open after the run (-close 0): on a scaled clock the window it
  # would close itself may be gone before it is looked for.
  run_bg Velk-Report_Auto "$scratch/auto/$(basename "$auto")" -close 0
  wait_for "its window" shown && kill -TERM "$pid"
  ended 0 143
  says_not "without a window"
  [ -s "$scratch/out" ] && fail "result lines printed although a window was shown"

  # A list of platforms falls back to X11 where Wayland has no plugin.
  case_env="DISPLAY=$DISPLAY QT_QPA_PLATFORM=wayland;xcb"
  run_bg TovanStudio "$studio"
  wait_for "its window" shown && kill -TERM "$pid"
  ended 143 0
  says_not "window cannot be shown"

  # The live server has one screen: one it lacks cannot be used.
  case_env="DISPLAY=${DISPLAY%.*}.5"
  no_window_case "cannot open the display \"${DISPLAY%.*}.5\": it has no such screen"

  # A Wayland session's setting with the X11 display there too, where the
  # toolkit has no Wayland plugin: no window, rather than an abort.
  case_env="DISPLAY=$DISPLAY QT_QPA_PLATFORM=wayland"
  no_window_case "$no_wayland"
  case_env="DISPLAY=$DISPLAY"
  platform_argument_case
fi
exit $failed
