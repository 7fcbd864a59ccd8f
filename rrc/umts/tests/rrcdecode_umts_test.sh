#!/bin/sh
# rrcdecode umts: a downlink direct transfer with its NAS text, and NULL.
set -u
tool="$1"
fail=0
out="$("$tool" umts text 3 1400040a4422)"
case "$out" in
  "value DL-DCCH-Message ::= {"*"nas-Message '052211'H"*"CM_SERVICE_REJECT"*"17 (Network failure)"*) ;;
  *) printf 'FAIL downlinkDirectTransfer\n%s\n' "$out"; fail=1 ;;
esac
if "$tool" umts text 15 00 >/dev/null 2>&1; then echo "FAIL channel 15 decoded"; fail=1; fi
err="$("$tool" umts text 15 00 2>&1 >/dev/null)"
[ "$err" = "rrcdecode: not decoded" ] || { printf 'FAIL error line: %s\n' "$err"; fail=1; }
exit $fail
