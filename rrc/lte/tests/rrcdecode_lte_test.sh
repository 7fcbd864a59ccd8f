#!/bin/sh
# rrcdecode lte: the MIB's text, kinds, and what is not decoded.
set -u
tool="$1"
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
mib="value BCCH-BCH-Message ::= {
  message 
  {
    dl-Bandwidth n50,
    phich-Config 
    {
      phich-Duration normal,
      phich-Resource one
    },
    systemFrameNumber '01011010'B,"
check "text" "$mib" "$("$tool" lte --channel 4 696800 | head -10)"
check "text, positional" "$mib" "$("$tool" lte text 4 696800 | head -10)"
check "text, dcs and version" "$mib" "$("$tool" lte --channel 4 --dcs 0x48 --nas-version 5 696800 | head -10)"
check "kind" "kind 0x0000" "$("$tool" lte --channel 4 --kind 696800)"
check "kind of a single type" "kind 0x1300" "$("$tool" lte --channel 105 --kind 00)"
check "kind from standard input" "kind 0x0000
kind 0x0501" "$(printf '4 696800\n0 501020304058\n' | "$tool" lte --kind)"
"$tool" lte --channel 8 696800 >/dev/null 2>&1 && { echo "FAIL channel 8 decoded"; fail=1; }
err="$("$tool" lte --channel 8 696800 2>&1 >/dev/null)"
check "error line" "rrcdecode: lte did not decode 3 octets as channel type 8 (unknown type or not such a message)" "$err"
"$tool" lte --channel 4 --dcs x 696800 >/dev/null 2>&1 && { echo "FAIL --dcs x accepted"; fail=1; }
# A Paging whose record's PagingUE-Identity has an index past 2^31 - 1: the
# partial holds the record begun, not an identity it did not read.
paging=403047FFFFFFD0112000
check "paging refused, JSON partial" '{"library":"lte","channel":6,"type":"PCCH-Message","error":"invalid encoding","partial":{"message":{"c1":{"paging":{"pagingRecordList":[{}]}}}}}' \
  "$("$tool" lte --json --channel 6 $paging 2>/dev/null)"
exit $fail
