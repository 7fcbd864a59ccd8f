#!/usr/bin/env python3
"""The short-PD message family refuses broken message blocks, each problem
with one line at its place in rr_shortpd.cat."""

import glob
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]  # nas/catalogue
gen = os.path.join(root, "gen_catalogue.py")
csn1c = os.path.join(root, "..", "csn1gen", "csn1c.py")
grammars = sorted(glob.glob(os.path.join(root, "..", "csn1gen", "grammars", "*.csng")))
enums = sorted(glob.glob(os.path.join(root, "..", "enums", "data", "*.enums")))
data = os.path.join(root, "data")
TABLE = "rr_shortpd.cat"
with open(os.path.join(data, TABLE), encoding="utf-8") as fh:
    GOOD = fh.read()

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

failures = 0
with tempfile.TemporaryDirectory() as tmp:
    ids = os.path.join(tmp, "csn1.ids")
    subprocess.run([sys.executable, csn1c, "--ids", ids] + grammars, check=True)
    others = [p for p in sorted(glob.glob(os.path.join(data, "*.cat"))) if not p.endswith(TABLE)]
    csn1 = sorted(glob.glob(os.path.join(data, "*.csn1")))
    for what, change, expect in CASES:
        table = GOOD
        if change is not None:
            assert change[0] in table, what
            table = table.replace(change[0], change[1], 1)
        p = os.path.join(tmp, TABLE)
        with open(p, "w", encoding="utf-8") as fh:
            fh.write(table)
        r = subprocess.run([sys.executable, gen, "--check-only", "--out-dir", tmp,
                            "--order", os.path.join(data, "build_order.list"),
                            "--sets", os.path.join(root, "..", "core", "data", "message_sets.tab"),
                            "--enums"] + enums + ["--tables"] + others + [p] + csn1 + [ids],
                           capture_output=True, text=True)
        lines = r.stderr.strip().splitlines()
        if expect is None:
            ok = r.returncode == 0 and not lines
        else:
            ok = r.returncode == 1 and len(lines) == 1 and expect in lines[0] and \
                lines[0].startswith(TABLE + ":")
        if not ok:
            failures += 1
            print(f"FAIL {what}: rc={r.returncode} stderr={r.stderr.strip()}")
print("failures:", failures)
sys.exit(1 if failures else 0)
