#!/bin/sh
# nasdecode prints the library's text for arguments and for standard input,
# and one line on standard error for what does not decode. ($(...) drops the
# trailing line ends.)
set -u
tool="$1"
corpus="${2:-}"  # the folder of the circuit-switched corpus, one file per direction
fail=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
reject='
CM_SERVICE_REJECT_DN: 
 RejCause: 
    RejectCauseValue: 17 (Network failure)'
check "argument" "$reject" "$("$tool" --mode 1 052211)"
check "standard input" "$reject" "$(printf '05 22 11\n' | "$tool" --mode 1)"
check "bad hex" "nasdecode: not a hexadecimal message: 05zz" "$("$tool" --mode 1 05zz 2>&1 >/dev/null)"
check "not decoded" "nasdecode: no message decoded (mode 0): 052211" \
  "$("$tool" --mode 0 052211 2>&1 >/dev/null)"
rau='
ROUTING_AREA_UPDATE_ACCEPT_DN: 
 ForceToStandby: 0 (Force to standby not indicated)
 UpdateResult: 
    xFOR: 0 (No follow-on pending)
    UpdateResultValue: 0 (RA updating)
 PeriodicRaUpdateTimer: 
    Unit: 2 (value is incremented in multiples of decihours)
    TimerValue: 9
 RoutingAreaId: 
    MCC1: 2
    MCC2: 6
    MCC3: 2
    MNC1: 0
    MNC2: 2
    MNC3: 15
    LAC: 0x1234
    RAC: 0x56'
check "gmm routing area update accept" "$rau" "$("$tool" --mode 1 0809004962F220123456)"
# A GMM type code the catalogue does not hold.
check "unknown gmm type" "nasdecode: no message decoded (mode 1): 08FF07" \
  "$("$tool" --mode 1 08FF07 2>&1 >/dev/null)"
"$tool" --mode 1 05FF >/dev/null 2>&1 && { echo "FAIL exit status"; fail=1; }
check "chosen data" 'code: 0x0325
slot 3: 16
cause: 16' "$("$tool" --chosen --mode 1 036502E090)"
check "chosen data with identity digits" 'code: 0x0801
slot 0: 1
identity digits: 18 52 86 120' \
  "$("$tool" --chosen --mode 0 080102E5E0710A0005F41234567862F220123456071593032A806200)"
# The value exports: what each wrote, "-" for what it left alone.
z() { printf '00%.0s' $(seq "$1"); }
check "extract bit map 0" 'channels: 124 121
count: 2' "$("$tool" --extract GetNasCellChannelListData "49061D09$(z 15)")"
check "extract range 512" 'channels: 100 110
count: 2' "$("$tool" --extract GetNasCellChannelListData "49061D88320280$(z 12)")"
check "extract timeslots" "count: 3" \
  "$("$tool" --extract GetNasUL_TS_Count 2D063F1048607D230D2E010048A9AC6543994E6B2B2B2B)"
check "extract timeslots of a reject" "count: 0" \
  "$("$tool" --extract GetNasUL_TS_Count 2D063A01230D2E05240D2E06250D2E07260D2E082B2B2B)"
sms_cut=090124010507917283010010F50018040BC87238880900F1000499309251619580064142434445
check "extract a short message whose user data runs short" 'text: ABCDE
status 1' "$("$tool" --extract GetNasSMSMessage $sms_cut 2>/dev/null; echo "status $?")"
check "extract a short message whose user data runs short: why" \
  "nasdecode: GetNasSMSMessage: the user data is not whole: 090124010507917283010010F50018040BC87238..." \
  "$("$tool" --extract GetNasSMSMessage $sms_cut 2>&1 >/dev/null)"
check "extract timeslots, kind 0" "nasdecode: GetNasUL_TS_Count wrote nothing: 2D063A01" \
  "$("$tool" --extract GetNasUL_TS_Count --channel-kind 0 2D063A01 2>&1)"
check "extract report" "report: 1 0 32 32 0 6 1 33 3 10$(printf ' -%.0s' $(seq 15))" \
  "$("$tool" --extract GetNasMeasurementReportData "0615A0A00C4A1C3002$(z 9)")"
check "extract amr" "amr: 1 0 1 0 129 14 - - 4 - -" \
  "$("$tool" --extract GetNasAMR_ConfigData 062BABA709A0642F00030428810E40)"
check "extract target" 'arfcn: 679
ncc: 5
bcc: 3' "$("$tool" --extract GetNasTargetInfoData 062BABA709A0642F00030428810E40)"
check "extract routing area" 'lac: 12 34
mcc: 02 06 02
mnc: 00 02 0F
rac: 56' "$("$tool" --extract GetNasRoutingAreaID 0809004962F220123456)"
check "extract ucs2 text" 'text: \x00H\x00i' "$("$tool" --extract GetNasSMSMessage \
  090123010507917283010010F50017040BC87238880900F10008993092516195800400480069)"
check "extract apn" 'apn: \x08internet' \
  "$("$tool" --extract GetNasAccessPointName 0A4105030323911F020121280908696E7465726E6574)"
check "extract digits" 'digits: 1 2 3 4 5 6 7 8 9
count: 9' "$("$tool" --extract GetNasMinNumber 03055C069121436587F9)"
check "extract qos" "qos: 4 3 9 1 31 3 2 2 1520 64 0 7 4 300 3 64 64 0 0 0 0 0 0" \
  "$("$tool" --extract GetNasNegotiatedQos 8A42030B23911F729940FF744B404001)"
"$tool" --extract GetNasRoutingAreaID 052211 >/dev/null 2>&1 && { echo "FAIL extract exit status"; fail=1; }
check "extract unknown" "nasdecode: no value export Nope" "$("$tool" --extract Nope 00 2>&1)"
# Radio-resource messages of the dedicated channels: a text, and a failure
# that prints the body's numbered line before the tool's own and exits 1.
handover='
HANDOVER_COMMAND_DN: 
 CellDescription: 
    BCCHArfcnHi: 0
    NCC: 1
    BCC: 7
    BCCHArfcnLo: 125
 DescriptionOfTheFirstChannelAfterTime: 
    ChType: 
       ChType: 1 (TCH/F + ACCHs)
       Subchannel: 0
    TN: 2
    TSC: 7
    H: 0 (Single RF channel)
    ARFCN: 125
 HandoverRef: 5
 PowerCommandAndAccessType: 
    ATC: 0
    FPC: 0
    PowerLevel: 0'
check "rr handover command" "$handover" "$("$tool" --mode 1 062B0F7D0AE07D0500)"
check "rr error line" "<ERRID:1965> Message too short decoding subfield CiphModeSetting
nasdecode: no message decoded (mode 1): 0635" "$("$tool" --mode 1 0635 2>&1 >/dev/null)"
"$tool" --mode 1 0635 >/dev/null 2>&1 && { echo "FAIL rr exit status"; fail=1; }
[ -z "$("$tool" --mode 0 0615242400 2>/dev/null)" ] || { echo "FAIL short report printed"; fail=1; }
check "rr short report" "<ERRID:2647> Message too short decoding subfield MeasurementResults" \
  "$("$tool" --mode 0 0615242400 2>&1 >/dev/null | head -1)"
check "bad mode" "nasdecode: bad mode: x" "$("$tool" --mode x 0521 2>&1)"
pcd='result: 24

Channel_type: 1
TN: 2
TSC: 3
MAIO: 5
MA_NUMBER_IND: 1 (MA_NUMBER = 15)
CHANGE_MARK_1: 2'
check "csn1 structure" "$pcd" "$("$tool" --csn1 PacketChannelDescription 0A 68 5E)"
check "csn1 failure" "result: -1" "$("$tool" --csn1 P3RestOctets 2B2B | head -1)"
"$tool" --csn1 P3RestOctets 2B2B >/dev/null 2>&1 && { echo "FAIL csn1 exit status"; fail=1; }
check "set unknown" "nasdecode: no message set Nope" "$("$tool" --set Nope 00 2>&1)"
"$tool" --set MS2MSC 06 >/dev/null 2>&1 && { echo "FAIL set exit status"; fail=1; }
check "csn1 unknown" "nasdecode: no CSN.1 structure Nope" "$("$tool" --csn1 Nope 00 2>&1)"
# The exact text, final line ends included.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '\nSTATUS_ENQUIRY: \n TI_Value: 3\n TI_Flag: 1\n\n' >"$tmp/expected"
"$tool" --mode 0 B334 >"$tmp/got" 2>"$tmp/err"
cmp -s "$tmp/expected" "$tmp/got" || { echo "FAIL status enquiry text"; od -c "$tmp/got"; fail=1; }
[ -s "$tmp/err" ] && { echo "FAIL status enquiry wrote to standard error"; fail=1; }
# Standard input at the edges of its reading: the longest line there may be
# (blanks, skipped; through a pipe, so that it comes in pieces) and one
# character more; a message behind more blanks than one read takes; a last
# line without its line end; and texts of more than one block of output,
# which come out whole, as from arguments.
blanks() { head -c "$1" /dev/zero | tr '\0' ' '; }
{ blanks 1048576; printf '\n052211'; } >"$tmp/in"
check "longest line, last line without its end" "$reject" \
  "$(cat "$tmp/in" | "$tool" --mode 1 2>&1)"
{ blanks 1048577; printf '\n052211\n'; } >"$tmp/in"
check "line too long" "nasdecode: line 1: longer than 1048576 characters" \
  "$("$tool" --mode 1 <"$tmp/in" 2>&1)"
{ printf '0x052211\n'; blanks 200000; printf '05 22 11\n'; } >"$tmp/in"
"$tool" --mode 1 052211 052211 >"$tmp/expected"
"$tool" --mode 1 <"$tmp/in" >"$tmp/got" 2>&1
cmp -s "$tmp/expected" "$tmp/got" || { echo "FAIL message behind blanks"; fail=1; }
set -- $(seq 15000 | sed 's/.*/052211/')
"$tool" --mode 1 "$@" >"$tmp/expected"
printf '%s\n' "$@" | "$tool" --mode 1 >"$tmp/got" 2>&1
cmp -s "$tmp/expected" "$tmp/got" && [ "$(wc -c <"$tmp/got")" -gt 1100000 ] ||
  { echo "FAIL output of many blocks"; fail=1; }
# Into a pipe the blocks are smaller; the text is the same.
printf '%s\n' "$@" | "$tool" --mode 1 2>&1 | cat >"$tmp/got"
cmp -s "$tmp/expected" "$tmp/got" || { echo "FAIL output of many blocks into a pipe"; fail=1; }
# The UTRAN classmark goes to the WCDMA decoder built beside the tool.
if [ -e "$(dirname "$tool")/libsigvaneR6.so" ]; then
  case "$("$tool" --mode 0 "06 60 01 00")" in
    *"UTRANClassmark: 0x00"*"value InterRATHandoverInfo ::= {"*) ;;
    *) echo "FAIL UTRAN classmark through the WCDMA decoder"; fail=1 ;;
  esac
fi
# So does the handover command to UTRAN that a GSM message carries.
if [ -e "$(dirname "$tool")/libsigvaneR6.so" ]; then
  case "$("$tool" --mode 1 "06 63 02 12 34")" in
    *"HandoverToUtranCommand: 0x1234"*) ;;
    *) echo "FAIL handover to UTRAN"; fail=1 ;;
  esac
fi
# Every message of the corpus prints, silently; together they name all 68
# circuit-switched messages.
if [ -n "$corpus" ]; then
  : >"$tmp/all"
  for pair in "0 cs_uplink.hex" "1 cs_downlink.hex"; do
    set -- $pair
    if ! "$tool" --mode "$1" <"$corpus/$2" >"$tmp/out" 2>"$tmp/err" || [ -s "$tmp/err" ]; then
      echo "FAIL corpus $2"
      cat "$tmp/err"
      fail=1
    fi
    cat "$tmp/out" >>"$tmp/all"
  done
  names=$(grep -E '^[A-Z][A-Z0-9_]*: $' "$tmp/all" | sort -u | wc -l)
  check "distinct message names" "68" "$names"
fi
exit $fail
