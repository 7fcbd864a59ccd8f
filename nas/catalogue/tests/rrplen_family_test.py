#!/usr/bin/env python3
"""The pseudo-length RR message family refuses broken message blocks, each
problem reported at its place in rr_ccch_si.cat."""

import sys

import family_refusals

# (what, (old, new) replacements in the table, the one line expected)
CASES = [
    ("the real table", None, None),
    ("an ERRID the body does not write",
     ("errid=-/2832/-", "errid=-/2832/2833"),
     "IMMEDIATE_ASSIGNMENT_DN.IaRestOctets: the ERRIDs it writes are -/2832/-"),
    ("a number off the chain", ("errid=2824/2825/2826", "errid=2825/2826/2827"),
     "IMMEDIATE_ASSIGNMENT_DN.MobileAllocation: the ERRIDs it writes are 2824/2825/2826"),
    ("a base off the chain", ("IMMEDIATE_ASSIGNMENT_EXTENDED_DN plen errid 2834",
                              "IMMEDIATE_ASSIGNMENT_EXTENDED_DN plen errid 2835"),
     "ERRID base 2835 of IMMEDIATE_ASSIGNMENT_EXTENDED_DN should be 2834"),
    ("the chain's first base", ("IMMEDIATE_ASSIGNMENT_DN plen errid 2802",
                                "IMMEDIATE_ASSIGNMENT_DN plen errid 2800"),
     "ERRID base 2800 of IMMEDIATE_ASSIGNMENT_DN should be 2802"),
    ("a condition on a mandatory member",
     ("ChannelDescription shared TChDesc opt | V", "ChannelDescription shared TChDesc | V"),
     "if= makes an optional V member conditional"),
    ("a condition on a later member",
     ("if=DedicatedModeOrTbf.td=0", "if=ReqRef.td=0"),
     "if= names ReqRef, which is no earlier member"),
    ("a failure code without a condition",
     ("by=DecodeIE_RequestReference errid=-/2820/2821",
      "by=DecodeIE_RequestReference fail=-8 errid=-/2820/2821"),
     "fail= belongs to conditional members"),
    ("a failure code that is no failure", ("td=0 fail=-8", "td=0 fail=8"),
     "bad fail=8"),
    ("an optional fixed field without a condition",
     ("TimingAdvance shared TimingAdvance | V bits=8 by=DecodeIE_TimingAdvance errid=-/2822",
      "TimingAdvance shared TimingAdvance opt | V bits=8 by=DecodeIE_TimingAdvance errid=-/2822"),
     "optional members need an IEI, or a condition"),
    ("rest octets of every bit before the end",
     ("  EndOfL2Length\n  IaRestOctets shared IARestOctets | V bits=every "
      "by=DecodeCsn1_IARestOctets errid=-/2832/-\n",
      "  IaRestOctets shared IARestOctets | V bits=every by=DecodeCsn1_IARestOctets "
      "errid=-/2830/-\n  EndOfL2Length\n"),
     "a member of bits=every takes the rest of the body: it is last"),
    ("the remaining bits to another structure's decoder",
     ("by=DecodeCsn1_NTNRestOctets", "by=DecodeCsn1_P1RestOctets"),
     "the remaining bits go to a CSN.1 structure"),
    ("a raw remainder of fixed width",
     ("Si19RestOctets bits 4800 dynamic", "Si19RestOctets bits 4800 fixed"),
     "the raw remainder is a dynamic bit string"),
    ("a body that ends on a fixed field",
     ("  ExtendedMeasurementFrequencyList shared CellChannel | V bits=128 "
      "by=DecodeIE_FrequencyList errid=-/3170/3171\n  spare_padding\n",
      "  ExtendedMeasurementFrequencyList shared CellChannel | V bits=128 "
      "by=DecodeIE_FrequencyList errid=-/3170/3171\n"),
     "EXTENDED_MEASUREMENT_ORDER_DN ends with spare_padding or with a member of bits=every"),
    ("a copy wider than its bit string",
     ("Si9RestOctets bits 136 fixed | V bits=136", "Si9RestOctets bits 128 fixed | V bits=136"),
     "by=copy fills a bit string at least as wide as the field"),
    ("a mandatory member sought by its IEI",
     ("CbchChannelDescription shared TChDesc opt |", "CbchChannelDescription shared TChDesc |"),
     "a member sought by its IEI is optional"),
    ("a second half without its first",
     ("PageMode shared PageMode | V1 bits=4 by=DecodeIE_HalfOctet2Bits errid=-/2846/2847",
      "PageMode shared PageMode | V bits=4 by=DecodeIE_HalfOctet2Bits errid=-/2846/2847"),
     "V2 without its V1 in front"),
    ("a message of another set", ("message SYSTEM_INFORMATION_TYPE_5_DN plen",
                                  "message SYSTEM_INFORMATION_TYPE_5_UP plen"),
     "SYSTEM_INFORMATION_TYPE_5_UP has the pseudo-length header but is not in RRPLENDownlink"),
]

# a base off the chain moves the numbers of its own lines too: those lines
# are refused as well
sys.exit(family_refusals.run(sys.argv[1], "rr_ccch_si.cat", CASES, one_line=False))
