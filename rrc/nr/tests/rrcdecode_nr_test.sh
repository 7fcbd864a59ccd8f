#!/bin/sh
# rrcdecode nr: text and kind of NR messages from arguments and standard input.
set -u
tool="$1"
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
check "kind" "kind 0x0502" "$("$tool" nr kind 5 '46 07 2F A0 00 04')"
check "kind from standard input" "kind 0x0601
kind 0x0400" "$(printf '6 0E00\n4 0600\n' | "$tool" nr kind)"
"$tool" nr kind 256 400004 >/dev/null 2>&1 && { echo "FAIL 256 classified"; fail=1; }
check "text" "[5G-NR RRC_f90 Signaling Data] : 
BCCH_BCH_Message {
   message {
      mib {
         systemFrameNumber = '100000'B" "$("$tool" nr text 0 400004 | head -5)"
check "header only" "[5G-NR RRC_f90 Signaling Data] : " "$("$tool" nr 8 400004)"
check "containers" "[5G-NR RRC_f90 Signaling Data] : " "$("$tool" nr-containers 8 400004)"
exit $fail
