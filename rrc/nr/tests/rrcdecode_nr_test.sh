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
check "kind" "kind 0x0502" "$("$tool" nr --channel 5 --kind '46 07 2F A0 00 04')"
check "kind, positional" "kind 0x0502" "$("$tool" nr kind 5 '46 07 2F A0 00 04')"
check "kind from standard input" "kind 0x0601
kind 0x0400" "$(printf '6 0E00\n4 0600\n' | "$tool" nr --kind)"
"$tool" nr --channel 256 --kind 400004 >/dev/null 2>&1 && { echo "FAIL 256 classified"; fail=1; }
mib="[5G-NR RRC_f90 Signaling Data] : 
BCCH_BCH_Message {
   message {
      mib {
         systemFrameNumber = '100000'B"
check "text" "$mib" "$("$tool" nr --channel 0 400004 | head -5)"
check "text, positional" "$mib" "$("$tool" nr text 0 400004 | head -5)"
check "text from standard input" "$mib" "$(echo 400004 | "$tool" nr --channel 0 | head -5)"
# The library's header line alone holds nothing decoded: a failure.
check "header only" "rrcdecode: nr did not decode 3 octets as channel type 8 (unknown type or not such a message)" \
  "$("$tool" nr --channel 8 400004 2>&1)"
"$tool" nr --channel 8 400004 >/dev/null 2>&1 && { echo "FAIL header only: status"; fail=1; }
check "containers" "$mib" "$("$tool" nr --channel 0 --flags 0x8000 400004 | head -5)"
"$tool" nr --channel 0 --flags x 400004 >/dev/null 2>&1 && { echo "FAIL --flags x accepted"; fail=1; }
exit $fail
