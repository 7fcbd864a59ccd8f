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
]

failures = 0
with tempfile.TemporaryDirectory() as tmp:
    for what, table, expect in CASES:
        if table is None:
            data = os.path.join(root, "data")
            tables = [os.path.join(data, f) for f in sorted(os.listdir(data)) if f.endswith(".cat")]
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
