#!/bin/sh
# rrcdecode s1ap: text and kind of S1AP PDUs from arguments and standard input.
set -u
tool="$1"
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
nas=000B401B000003000000020001000800020002001A000807075D020002E0E0
check "kind" "kind 0x004B" "$("$tool" s1ap kind $nas)"
check "kind from standard input" "kind 0x004B
kind 0x006B" "$(printf '%s\n002B0003000000\n' $nas | "$tool" s1ap kind)"
check "text" "
value S1AP-PDU ::= initiatingMessage : 
  {
    procedureCode 11," "$("$tool" s1ap text $nas | head -4)"
"$tool" s1ap FF >/dev/null 2>&1; [ $? -eq 1 ] || { echo "FAIL text of FF"; fail=1; }
"$tool" s1ap kind FF >/dev/null 2>&1; [ $? -eq 1 ] || { echo "FAIL kind of FF"; fail=1; }
exit $fail
