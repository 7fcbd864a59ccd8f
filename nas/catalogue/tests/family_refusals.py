"""The harness of the message family refusal tests: each case changes one
table of data/ and runs the generator's checks over every table; the real
table must pass, a broken one must be refused with a line at its place in
that table."""

import glob
import os
import subprocess
import sys
import tempfile


def run(root, table_name, cases, one_line=True):
    """Runs cases, (what, (old, new) replacement or None, the line expected
    or None), against table_name in root/data (root is nas/catalogue). With
    one_line the refusal is exactly one line; otherwise some line holds the
    text and every line is at the table. Prints the failures and returns the
    exit status."""
    gen = os.path.join(root, "gen_catalogue.py")
    csn1c = os.path.join(root, "..", "csn1gen", "csn1c.py")
    grammars = sorted(glob.glob(os.path.join(root, "..", "csn1gen", "grammars", "*.csng")))
    enums = sorted(glob.glob(os.path.join(root, "..", "enums", "data", "*.enums")))
    data = os.path.join(root, "data")
    with open(os.path.join(data, table_name), encoding="utf-8") as fh:
        good = fh.read()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        ids = os.path.join(tmp, "csn1.ids")
        subprocess.run([sys.executable, csn1c, "--ids", ids] + grammars, check=True)
        others = [p for p in sorted(glob.glob(os.path.join(data, "*.cat")))
                  if not p.endswith(table_name)]
        csn1 = sorted(glob.glob(os.path.join(data, "*.csn1")))
        for what, change, expect in cases:
            table = good
            if change is not None:
                assert change[0] in table, what
                table = table.replace(change[0], change[1], 1)
            p = os.path.join(tmp, table_name)
            with open(p, "w", encoding="utf-8") as fh:
                fh.write(table)
            r = subprocess.run([sys.executable, gen, "--check-only", "--out-dir", tmp,
                                "--order", os.path.join(data, "build_order.list"),
                                "--sets", os.path.join(root, "..", "core", "data",
                                                       "message_sets.tab"),
                                "--enums"] + enums + ["--tables"] + others + [p] + csn1 + [ids],
                               capture_output=True, text=True)
            lines = r.stderr.strip().splitlines()
            if expect is None:
                ok = r.returncode == 0 and not lines
            elif one_line:
                ok = r.returncode == 1 and len(lines) == 1 and expect in lines[0] and \
                    lines[0].startswith(table_name + ":")
            else:
                ok = r.returncode == 1 and any(expect in line for line in lines) and \
                    all(line.startswith(table_name + ":") for line in lines)
            if not ok:
                failures += 1
                print(f"FAIL {what}: rc={r.returncode} stderr={r.stderr.strip()}")
    print("failures:", failures)
    return 1 if failures else 0
