#!/usr/bin/env python3
"""The catalogue generator refuses tables that break the catalogue's rules."""

import os
import subprocess
import sys
import tempfile

root = sys.argv[1]  # nas/catalogue
gen = os.path.join(root, "gen_catalogue.py")
enums_dir = os.path.join(root, "..", "enums", "data")
enums = [os.path.join(enums_dir, f) for f in sorted(os.listdir(enums_dir))]
base = ["--order", os.path.join(root, "data", "build_order.list"),
        "--sets", os.path.join(root, "..", "core", "data", "message_sets.tab"),
        "--enums"] + enums

GOOD_TYPES = "struct RejectCause binds OctetValue\n  RejectCauseValue enum 8 = value\nend\n"

CASES = [
    ("the tables as they stand", None, None),
    ("wrong ERRID of a field",
     "message CM_SERVICE_REJECT_DN skip errid 955\n"
     "  RejCause shared RejectCause | V bits=8 by=DecodeIE_OctetValue errid=-/-/959\n"
     "  spare_padding\nend\n", "breaks the numbering"),
    ("wrong ERRID base",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n  spare_padding\nend\n"
     "message CM_SERVICE_PROMPT_DN skip errid 950\n"
     "  PdAndSapiOfCm int 8 | V bits=8 by=read\n  spare_padding\nend\n", "should be 949"),
    ("unknown enumerated type",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n  Foo enum 8 | V bits=8 by=read\n"
     "  spare_padding\nend\n", "no enumerated type"),
    ("enumerated width differs",
     "message IDENTITY_REQUEST_DN skip errid 967\n  IdType enum 8 | V bits=8 by=read\n"
     "  spare_padding\nend\n", "bits wide"),
    ("reference to a type built later",
     "struct RejectCause\n  X shared TimeZoneAndTime\nend\n"
     "struct TimeZoneAndTime\n  Year int 8\nend\n", "built after it"),
    ("no spare_padding",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\nend\n", "must end with spare_padding"),
    ("copy longer than the bit string",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n  X bits 8 fixed | V bits=16 by=copy\n"
     "  spare_padding\nend\n", "exceeds the bit string"),
    # bound types
    ("bound member without its field",
     "struct RejectCause binds OctetValue\n  RejectCauseValue enum 8\nend\n", "needs its field"),
    ("field named in an unbound type",
     "struct MMTimer\n  MMtimerFollows enum 8 = value\n  TimerValue int 5\nend\n",
     "only members of a bound type"),
    ("optional bound member without its presence flag",
     "struct RejectCause binds OctetValue\n  RejectCauseValue enum 8 opt = value\nend\n",
     "names its presence flag"),
    ("dynamic bit string without its count",
     "struct NetwkName binds NetwkName\n  TextString bits 1992 dynamic = text.bits loc=kText\nend\n",
     "names its bit count"),
    ("bit count on an integer",
     "struct RejectCause binds OctetValue\n  RejectCauseValue enum 8 = value count=n\nend\n",
     "count= belongs"),
    ("choice alternative of an unsupported form",
     "union RejectCause\n  X int 8\nend\n", "union alternatives are"),
    ("inline struct inside a bound struct",
     "struct RejectCause binds OctetValue\n  X struct\n    Y int 8 = value\n  end\nend\n",
     "no inline structs"),
    ("fixed bit string left empty",
     "struct RejectCause binds OctetValue\n  X bits 8 fixed = -\nend\n",
     "only a dynamic bit string"),
    ("location word of a path left unnamed",
     "struct NetwkName binds NetwkName\n  TextString bits 1992 dynamic = text.bits count=text.count\n"
     "end\n", "name the location word"),
    ("spare member with a field",
     "struct DaylightSavingTime binds DaylightSavingTime\n  spare int 0 = value\n"
     "  Value enum 8 = value\nend\n", "keeps no field"),
    ("bits of an integer field wider than its octet",
     "struct HighLayerCpbility binds HighLayerCpbility\n"
     "  Interpretation bits 12 fixed = value[kInterpretation]\nend\n", "at most 8 bits"),
    ("within= on an optional member",
     "struct BcdNumber binds BcdNumber\n"
     "  X enum 8 opt = value[kTypeOfNumber] present=present[kTypeOfNumber] "
     "within=present[kTypeOfNumber]\nend\n", "within= belongs"),
    ("a member of width 0 within an optional octet",
     "struct BackupBearerCapability binds BackupBearerCapability\n"
     "  Layer1id int 2 opt = value[kLayer1Identity] present=present[kLayer1Identity]\n"
     "  spare int 0 = - within=present[kLayer1Identity]\nend\n", None),
    ("a member of width 0 with its presence flag alone",
     "struct BackupBearerCapability binds BackupBearerCapability\n"
     "  Layer2id int 0 opt = - present=present[kLayer2Identity]\nend\n", None),
    # builders named apart from their types, types registered without a converter
    ("an array type built under its element's name, held by that name",
     "array BaRange 32 struct builder=BaRange_data binds BaRange = ranges\n"
     "  Lower int 32 = lower loc=none\n  Higher int 32 = higher loc=none\nend\n"
     "struct NeighbourCellDescription\n  R shared BaRange_data\nend\n", None),
    ("a type held by its descriptor's name, not its builder's",
     "array BaRange 32 struct builder=BaRange_data binds BaRange = ranges\n"
     "  Lower int 32 = lower loc=none\nend\n"
     "struct NeighbourCellDescription\n  R shared BaRange\nend\n", "name it BaRange_data"),
    ("builder= naming the type itself",
     "struct RejectCause builder=RejectCause binds OctetValue\n  V enum 8 = value\nend\n",
     "the type's own name"),
    ("a descriptor name another type has",
     "array RejectCause 4 int 8 builder=BaRange_data\n", "RejectCause defined twice"),
    ("builder= on a message",
     "message CM_SERVICE_ACCEPT_DN skip errid 946 builder=X\n  spare_padding\nend\n",
     "no builder="),
    ("an array type of inline structs without its record",
     "array BaRange 32 struct builder=BaRange_data\n  Lower int 32\nend\n", "binds its record"),
    ("an inline struct inside an array type's element",
     "array BaRange 32 struct builder=BaRange_data binds BaRange = ranges\n"
     "  Pair struct\n    Lower int 32 = lower loc=none\n  end\nend\n", "no inline structs"),
    ("an array of inline structs deeper inside a bound struct",
     "struct RejectCause binds OctetValue\n  A array 2 struct = x\n    B array 2 struct = y\n"
     "      C int 8 = c loc=none\n    end\n  end\nend\n", "no inline structs"),
    ("a type registered only, held by another type",
     "struct TMultibandSupported registered only\n  X int 1\nend\n"
     "struct LocationUpdType\n  B shared TMultibandSupported\nend\n", "has no converter"),
    ("a type registered only naming record fields",
     "struct TMultibandSupported registered only\n  X int 1 = value\nend\n",
     "only members of a bound type"),
    ("an array of bit strings in a type that a converter reads",
     "struct LocationUpdType\n  B array 4 bits 6 dynamic\nend\n",
     "only a type registered only holds an array of bit strings"),
    ("a choice registered only",
     "union TMultibandSupported registered only\n  X shared RejectCause\nend\n",
     "only a struct is registered"),
    # field lines
    ("field line without its ERRID numbers",
     "message CM_SERVICE_REJECT_DN skip errid 955\n"
     "  RejCause shared RejectCause | V bits=8 by=DecodeIE_OctetValue\n"
     "  spare_padding\nend\n", "field without errid"),
    ("number for a text the field cannot produce",
     "message CM_SERVICE_REJECT_DN skip errid 955\n"
     "  RejCause shared RejectCause | V bits=8 by=DecodeIE_OctetValue errid=957/-/958\n"
     "  spare_padding\nend\n", "cannot produce the size text"),
    ("later-IE list that the fields contradict",
     "message AUTHENTICATION_REQUEST_DN skip errid 929\n  later 21:FF:0\n"
     "  CiphKeySequenceNum int 4 | V1 bits=4 by=read errid=-/-/935\n"
     "  SpareHalfOctet int 4 | V2 bits=4 by=read errid=-/-/937\n"
     "  AuthParamRandUmtsChallOrGsmChall bits 128 fixed | V bits=128 by=copy errid=-/-/939\n"
     "  AuthParamAutn bits 128 fixed opt | TLV iei=0x20 bits=128 by=copy errid=941/-/943\n"
     "  spare_padding\nend\n", "later-IE list"),
    ("length field read as more than one octet",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n"
     "  X int 16 opt | TLV iei=0x10 bits=8..16 by=read errid=950/-/952\n"
     "  spare_padding\nend\n", "exactly 8 bits"),
    ("rest=skip on a fixed field",
     "message CM_SERVICE_REJECT_DN skip errid 955\n"
     "  RejCause shared RejectCause | V bits=8 by=DecodeIE_OctetValue rest=skip errid=-/-/958\n"
     "  spare_padding\nend\n", "rest=skip belongs"),
    ("a whole message as a shared member",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n  spare_padding\nend\n"
     "message CM_SERVICE_PROMPT_DN skip errid 949\n"
     "  X shared CM_SERVICE_ACCEPT_DN | LV bits=every by=Decode_CM_SERVICE_ACCEPT_DN errid=-/951/952\n"
     "  spare_padding\nend\n", "declared"),
    ("a message member filled by another decoder",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n  spare_padding\nend\n"
     "message CM_SERVICE_PROMPT_DN skip errid 949\n"
     "  X message CM_SERVICE_ACCEPT_DN | LV bits=every by=DecodeIE_OctetValue errid=-/951/952\n"
     "  spare_padding\nend\n", "is filled by Decode_CM_SERVICE_ACCEPT_DN"),
    ("an element struct of a bound array that leaves a field unnamed",
     "struct TrafficFlowTemplate binds TrafficFlowTemplate\n"
     "  TFTOperationCode enum 8 = operationCode loc=none\n"
     "  PacketFilters array 15 struct binds PacketFilter = filters\n"
     "    PacketFilterId int 8\n  end\nend\n",
     "TrafficFlowTemplate_PacketFilters_data.PacketFilterId needs its field"),
    ("a message without a field layout takes no ERRID number",
     "message CM_SERVICE_ACCEPT_DN none\n  X int 1\n  Y int 4 opt\nend\n", None),
    ("field kinds in a message without a field layout",
     "message CM_SERVICE_ACCEPT_DN none\n  X int 1 | V bits=1 by=read errid=-/-/1\nend\n",
     "field kind outside a message"),
    ("header kind that the message list contradicts",
     "csmessage CM_SERVICE_ACCEPT_DN 5 0x21 down - 6 skip 946\n"
     "message CM_SERVICE_ACCEPT_DN ti errid 946\n  spare_padding\nend\n", "header in the message list"),
    ("message list entry that the sets contradict",
     "csmessage CM_SERVICE_ACCEPT_DN 5 0x22 down - 6 skip 946\n", "differs from L3Downlink"),
    # the forms of the GPRS, CP and RP layers
    ("blocks of the session-management sets follow one another",
     "message ACTIVATE_PDP_CONTEXT_REQUEST_UP xti errid 3174\n  spare_padding\nend\n"
     "message ACTIVATE_SECONDARY_PDP_CONTEXT_REQUEST_UP xti errid 3180\n  spare_padding\nend\n",
     "should be 3177"),
    ("the session-management chain opens at 3174",
     "message ACTIVATE_PDP_CONTEXT_REQUEST_UP xti errid 3175\n  spare_padding\nend\n",
     "should be 3174"),
    ("the session-management chain closes at 3610",
     "message REQUEST_MBMS_CONTEXT_ACTIVATION xti errid 3593\n  spare_padding\nend\n",
     "not 3610"),
    ("a session-management message with the call-control header",
     "message SM_STATUS ti errid 3325\n  spare_padding\nend\n", "have the header xti"),
    ("a call-control message with the session-management header",
     "message CONNECT_ACKNOWLEDGE xti errid 257\n  spare_padding\nend\n",
     "have the header xti"),
    ("blocks of the GMM uplink messages follow one another",
     "message DETACH_ACCEPT_UP skip errid 725\n  spare_padding\nend\n"
     "message P_TMSI_REALLOCATION_COMPLETE_UP skip errid 729\n  spare_padding\nend\n",
     "should be 728"),
    ("blocks of the GMM downlink messages follow one another",
     "message AUTHENTICATION_AND_CIPHERING_REJECT_DN skip errid 1565\n  spare_padding\nend\n"
     "message IDENTITY_REQUEST_B_DN skip errid 1567\n"
     "  IdType enum 8 | V1 bits=4 by=read errid=-/-/1571\n"
     "  ForceToStandby enum 8 | V2 bits=4 by=read errid=-/-/1573\n"
     "  spare_padding\nend\n", "should be 1568"),
    ("the GMM uplink chain opens at 626",
     "message ATTACH_REQUEST_UP skip errid 627\n  spare_padding\nend\n", "should be 626"),
    ("the GMM uplink chain closes at 917",
     "message SERVICE_REQUEST_UP skip errid 886\n  spare_padding\nend\n", "not 917"),
    ("the GMM downlink chain opens at 1405",
     "message ATTACH_ACCEPT_DN skip errid 1404\n  spare_padding\nend\n", "should be 1405"),
    ("the GMM downlink chain closes at 1731",
     "message SERVICE_REJECT_DN skip errid 1728\n  spare_padding\nend\n", "not 1731"),
    ("an RP body: one-octet header, bare, its own later-IE list",
     "message RP_RP_ACK_MS2MSC skip8 errid 3611 bare\n"
     "  RpMessageReference int 8 | V bits=8 by=read errid=-/-/3614\n"
     "  RP_UserData bits 1856 dynamic opt | TLV iei=0x41 bits=16..1856 by=copy later=own "
     "errid=3616/-/3618\nend\n", None),
    ("a CP body with spare_padding",
     "message CP_ACK skip errid 2799\n  spare_padding\nend\n", "ends in bare"),
    ("spare_padding in a bare body",
     "message CP_ACK skip errid 2799 bare\n  spare_padding\nend\n", "it has no spare_padding"),
    ("a bare layer-3 body",
     "message CM_SERVICE_ACCEPT_DN skip errid 946 bare\nend\n", "only CP and RP bodies are"),
    ("an RP body with a 16-bit header",
     "message RP_RP_SMMA_MS2MSC skip errid 3611 bare\nend\n", "8-bit header skip8"),
    ("later=own in a body with spare_padding",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n"
     "  X int 8 opt | TV iei=0x10 bits=8 by=read later=own errid=-/-/950\n"
     "  spare_padding\nend\n", "later=own belongs to bare bodies"),
    ("later=own on a mandatory field",
     "message CP_ACK skip errid 2799 bare\n"
     "  X int 8 | V bits=8 by=read later=own errid=-/-/2802\nend\n",
     "later=own belongs to optional fields"),
    ("a CSN.1 reader for a type of another family",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n"
     "  X shared RejectCause opt | TLV iei=0x10 bits=8 by=DecodeCsn1_RejectCause "
     "errid=951/952/953\n  spare_padding\nend\n", "is not a CSN.1 structure type"),
    ("a CSN.1 reader of another type",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n"
     "  X shared RejectCause opt | TLV iei=0x10 bits=8 by=DecodeCsn1_Other "
     "errid=951/952/953\n  spare_padding\nend\n", "is filled by DecodeCsn1_RejectCause"),
    ("a CSN.1 reader of a fixed field",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n"
     "  X shared RejectCause | V bits=8 by=DecodeCsn1_RejectCause errid=-/949/950\n"
     "  spare_padding\nend\n", "reads a value whose length field gives its bits"),
    ("an untested decoder with an error number",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n"
     "  X shared RejectCause | LV bits=8 by=DecodeIE_OctetValue rest=untested "
     "errid=948/949/950\n  spare_padding\nend\n", "cannot produce the error text"),
    # the radio-resource family
    ("the radio-resource chain starts at its first number",
     "message ADDITIONAL_ASSIGNMENT_DN rr errid 1733\n  spare_padding\nend\n", "should be 1732"),
    ("the radio-resource chain runs from the downlink set into the uplink set",
     "message UPLINK_RELEASE rr errid 2600\n  spare_padding\nend\n"
     "message EXTENDED_MEASUREMENT_REPORT_UP rr errid 2776\n  spare_padding\nend\n",
     "should be 2603"),
    ("the spare placeholder is an int 0 second half",
     "message CM_SERVICE_PROMPT_DN skip errid 949\n"
     "  PdAndSapiOfCm int 8 | V bits=8 by=none errid=-/-/952\n  spare_padding\nend\n",
     "by=none is the spare second half"),
    # the TPDU form and the scalar alternatives of a bound choice
    ("a TPDU flag past the first octet",
     "tpdu SMS_DELIVER\n  TP_MMS enum 1 | flag at=8 bits=1\nend\n", "lies in the first octet"),
    ("a TPDU flag wider than its member",
     "tpdu SMS_DELIVER\n  TP_MMS enum 1 | flag at=5 bits=2\nend\n", "is an int or enum of 2 bits"),
    ("an optional TPDU field that never says when",
     "tpdu SMS_DELIVER\n  TP_PID shared RejectCause opt | by=DecodeIE_OctetValue\nend\n",
     "says when it is there"),
    ("a TPDU member without its field form",
     "tpdu SMS_DELIVER\n  TP_MMS enum 1\nend\n", "without its field form"),
    ("a TPDU field naming no member",
     "tpdu SMS_DELIVER\n  TP_PID shared RejectCause opt | by=DecodeIE_OctetValue when=TP_PI.x\n"
     "end\n", "names no member"),
    ("a copied TPDU value without its flag",
     "tpdu SMS_COMMAND\n  TP_CD shared TP_CD | by=DecodeIE_TP_CD\n"
     "  X enum 32 opt | copy=TP_CD.notWhole\nend\n", "takes when="),
    ("a TPDU value copied from no decoded member before it",
     "tpdu SMS_COMMAND\n  X enum 32 opt | copy=TP_CD.notWhole when=TP_CD.notWholePresent\n"
     "  TP_CD shared TP_CD | by=DecodeIE_TP_CD\nend\n", "names no decoded member before it"),
    ("a scalar alternative with a presence flag",
     "union TUserDataIEUnion binds TUserDataIEUnion choice=kind\n"
     "  LMSDataSize int 8 = v.octet.value loc=v.octet.loc[0] present=x\nend\n",
     "a scalar alternative names"),
    ("rest=untested on a fixed field",
     "message CM_SERVICE_ACCEPT_DN skip errid 946\n"
     "  X shared RejectCause | V bits=8 by=DecodeIE_OctetValue rest=untested errid=-/-/950\n"
     "  spare_padding\nend\n", "rest=untested belongs"),
]

failures = 0
with tempfile.TemporaryDirectory() as tmp:
    for what, table, expect in CASES:
        if table is None and expect is None:
            data = os.path.join(root, "data")
            tables = [os.path.join(data, f) for f in sorted(os.listdir(data))
                      if f.endswith(".cat") or f.endswith(".csn1")]
            # the CSN.1 tables come with the id table csn1c writes from the grammars
            grammars = os.path.join(root, "..", "csn1gen", "grammars")
            ids = os.path.join(tmp, "csn1.ids")
            subprocess.run([sys.executable, os.path.join(root, "..", "csn1gen", "csn1c.py"),
                            "--ids", ids] +
                           [os.path.join(grammars, g) for g in sorted(os.listdir(grammars))
                            if g.endswith(".csng")], check=True)
            tables.append(ids)
        else:
            p = os.path.join(tmp, "t.cat")
            with open(p, "w") as fh:
                fh.write(table)
            tables = [p]
            if "RejectCause" in table and "struct RejectCause" not in table:
                q = os.path.join(tmp, "types.cat")
                with open(q, "w") as fh:
                    fh.write(GOOD_TYPES)
                tables.insert(0, q)
        r = subprocess.run([sys.executable, gen, "--check-only", "--out-dir", tmp] + base +
                           ["--tables"] + tables, capture_output=True, text=True)
        ok = (r.returncode == 0) if expect is None else (r.returncode == 1 and expect in r.stderr)
        if not ok:
            failures += 1
            print(f"FAIL {what}: rc={r.returncode} stderr={r.stderr.strip()}")
print("failures:", failures)
sys.exit(1 if failures else 0)
