#!/bin/sh
# rrcdecode umts: a downlink direct transfer with its NAS text, under either
# form and any key, and NULL.
set -u
tool="$1"
fail=0
for args in "text 3" "--channel 3" "--channel 3 --key 99"; do
  # shellcheck disable=SC2086
  out="$("$tool" umts $args 1400040a4422)"
  case "$out" in
    "value DL-DCCH-Message ::= {"*"nas-Message '052211'H"*"CM_SERVICE_REJECT"*"17 (Network failure)"*) ;;
    *) printf 'FAIL downlinkDirectTransfer (%s)\n%s\n' "$args" "$out"; fail=1 ;;
  esac
done
if "$tool" umts --channel 15 00 >/dev/null 2>&1; then echo "FAIL channel 15 decoded"; fail=1; fi
err="$("$tool" umts text 15 00 2>&1 >/dev/null)"
[ "$err" = "rrcdecode: umts did not decode 1 octets as channel type 15 (unknown type or not such a message)" ] || { printf 'FAIL error line: %s\n' "$err"; fail=1; }
if "$tool" umts --channel 3 --key x 00 >/dev/null 2>&1; then echo "FAIL --key x accepted"; fail=1; fi
kind="$("$tool" umts --channel 3 --kind 1400040a4422 | head -1)"
[ "$kind" = "kind 0x0006" ] || { printf 'FAIL kind: %s\n' "$kind"; fail=1; }
slots="$("$tool" umts kind 3 1400040a4422 | sed -n 2p)"
case "$slots" in
  "slots 0=5 1=2 2=2 4=0 8=0 10="*) ;;
  *) printf 'FAIL slots: %s\n' "$slots"; fail=1 ;;
esac
if "$tool" umts --channel 3 --kind 00 >/dev/null 2>&1; then echo "FAIL 00 classified"; fail=1; fi
exit $fail
