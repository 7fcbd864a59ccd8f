#!/usr/bin/env python3
"""The short-PD message family refuses broken message blocks, each problem
with one line at its place in rr_shortpd.cat."""

import sys

import family_refusals

# (what, (old, new) replacements in the table, the one line expected)
CASES = [
    ("the real table", None, None),
    ("an ERRID the body does not write", ("errid=-/3685/-", "errid=-/3686/-"),
     "NOTIFICATION_FACCH.contents: the ERRIDs it writes are -/3685/-"),
    ("a body with padding", ("NOTIFICATION_FACCH shortpd errid 3684 bare",
                             "NOTIFICATION_FACCH shortpd errid 3684"),
     "NOTIFICATION_FACCH: a short-PD body is bare"),
    ("contents before a fixed field",
     ("  CellChannelDescription shared CellChannel | V bits=128 by=DecodeIE_FrequencyList "
      "errid=-/3713/3714\n  contents shared SYSTEM_INFORMATION_TYPE_10ter_BODY | V bits=every "
      "by=DecodeCsn1_SYSTEM_INFORMATION_TYPE_10ter_BODY errid=-/3715/-\n",
      "  contents shared SYSTEM_INFORMATION_TYPE_10ter_BODY | V bits=every "
      "by=DecodeCsn1_SYSTEM_INFORMATION_TYPE_10ter_BODY errid=-/3713/-\n"
      "  CellChannelDescription shared CellChannel | V bits=128 by=DecodeIE_FrequencyList "
      "errid=-/3715/3716\n"),
     "contents is the last member of a short-PD body"),
    ("contents filled by another structure's decoder",
     ("by=DecodeCsn1_NOTIFICATION_FACCH_BODY", "by=DecodeCsn1_UPLINK_FREE_BODY"),
     "contents is a CSN.1 structure filled by its DecodeCsn1_<Type>"),
    ("contents over part of the body",
     ("V bits=every by=DecodeCsn1_UPLINK_FREE_BODY", "V bits=8..16 by=DecodeCsn1_UPLINK_FREE_BODY"),
     "contents takes the whole body: bits=every"),
    ("a fixed field of several lengths",
     ("V bits=128 by=DecodeIE_FrequencyList errid=-/3692", "V bits=120..128 by=DecodeIE_FrequencyList errid=-/3692"),
     "a fixed short-PD field has one length"),
    ("an optional field", ("StartingTime int 16 | V", "StartingTime int 16 opt | V"),
     "short-PD fields are mandatory V fields"),
    ("a value too narrow for its bits", ("StartingTime int 16 | V", "StartingTime int 8 | V"),
     "by=read fills an int member wide enough"),
]

sys.exit(family_refusals.run(sys.argv[1], "rr_shortpd.cat", CASES))
