#!/bin/sh
# rrcdecode nr: text and kind of messages from arguments and standard input.
set -u
tool="$1"
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
check "kind" "kind 0x0502 11=2 12=500" "$("$tool" nr --channel 5 --kind '46 07 2F A0 00 04')"
check "kind from standard input" "kind 0x0601 11=3" "$(printf '0E00\n' | "$tool" nr --channel 6 --kind)"
check "nothing written" "kind none" "$("$tool" nr --channel 256 --kind 400004)"
check "text" "[5G-NR RRC_f90 Signaling Data] : 
BCCH_BCH_Message {
   message {
      mib {
         systemFrameNumber = '100000'B" "$("$tool" nr --channel 0 400004 | head -5)"
check "header only" "[5G-NR RRC_f90 Signaling Data] : " "$("$tool" nr --channel 8 400004)"
check "bad hex" "rrcdecode nr: not a hexadecimal message: 4z" "$("$tool" nr --channel 0 4z 2>&1)"
check "no channel" "usage: rrcdecode nr --channel N [--flags F] [--kind] [HEX ...]" \
  "$("$tool" nr 400004 2>&1)"
exit $fail
