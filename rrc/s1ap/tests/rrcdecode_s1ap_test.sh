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
check "kind" "kind 0x004B" "$("$tool" s1ap kind $nas | head -1)"
# With --kind the record bytes the export wrote follow, as runs by offset.
check "kind and record" "kind 0x004B
record 110: 01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00
record 178: 4B 00 00 00" "$("$tool" s1ap --kind $nas)"
check "kind from standard input" "kind 0x004B
kind 0x006B" "$(printf '%s\n002B0003000000\n' $nas | "$tool" s1ap kind | grep '^kind')"
check "text" "
value S1AP-PDU ::= initiatingMessage : 
  {
    procedureCode 11," "$("$tool" s1ap text $nas | head -4)"
"$tool" s1ap FF >/dev/null 2>&1; [ $? -eq 1 ] || { echo "FAIL text of FF"; fail=1; }
"$tool" s1ap kind FF >/dev/null 2>&1; [ $? -eq 1 ] || { echo "FAIL kind of FF"; fail=1; }
# The toolkit's own decoder on the same corrupted PDUs: an error line, the
# partial tree, exit 1. The partial holds what was read only: an IE value of
# which nothing was read has none, never a value of 0.
asn1dec="$2"
for h in 000b40050000030000 000b401500000300000001c0000800020002001a0003020741; do
  out=$("$asn1dec" -o s1ap S1AP-PDU $h 2>&1)
  rc=$?
  [ $rc -eq 1 ] || { echo "FAIL asn1dec $h exit $rc"; fail=1; }
  case "$h:$out" in
    000b40050000030000:*"DownlinkNASTransport: input ends too early; partial value {"*) ;;
    000b4015*:*"value 'C0'H /* MME-UE-S1AP-ID: input ends too early */"*) ;;
    *) echo "FAIL asn1dec $h: $out"; fail=1 ;; esac
done
exit $fail
