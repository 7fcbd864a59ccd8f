#!/usr/bin/env python3
"""The CSN.1 binding refuses broken tables, each problem with one line that
names the structure and the member."""

import os
import subprocess
import sys
import tempfile

root = sys.argv[1]  # nas/catalogue
gen = os.path.join(root, "gen_catalogue.py")
csn1c = os.path.join(root, "..", "csn1gen", "csn1c.py")
enums_dir = os.path.join(root, "..", "enums", "data")
enums = [os.path.join(enums_dir, f) for f in sorted(os.listdir(enums_dir))]
grammar = os.path.join(root, "tests", "data", "csn1", "edge.csng")

GOOD = """
list Pair
  A int 8 | 3
  B int 8 opt | 5
end
struct SI2quaterRestOctets csn1 900
  Flag int 8 opt | 3
  Mark int 0 opt
  Dyn bits 64 dynamic opt | 64
  Fix bits 36 fixed
  Outer array 20 struct | SetCount20x12B
    Tag int 8 | 2
    Inner array 20 int 8 | 4 SetCount20x1
  end
  Seen array 20 int 0
  Strings array 20 bits 64 dynamic | SetCount20x12A
  CCN_Support_Description struct opt
    CCN_SUPPORTED array 20 enum 1 | 1 SetCount20x1
  end
  First struct
    paste Pair
  end
  Second struct opt
    paste Pair
  end
end
struct RegisteredForms csn1 901
  Steps array 20 type LHBit | read=ReadLHBit SetCount20x8A
  Report type BitmapTypeReporting opt | by=DecodeFlaggedSixBitList
end
"""

# The registered types the structures hold, and the build order.
REGISTERED = """
struct LHBit
  LHValue enum 1
end
struct BitmapTypeReporting binds FlaggedSixBitList
  BitmapLength int 8 = bitmapLength loc=none
end
"""
ORDER = ["LHBit", "BitmapTypeReporting", "SI2quaterRestOctets", "RegisteredForms"]

S = "SI2quaterRestOctets"
R = "RegisteredForms"
# (what, (old, new) replacements in GOOD, the one line expected)
CASES = [
    ("the good table", None, None),
    ("stated id differs", ("Tag int 8 | 2", "Tag int 8 | 2 id=9011"),
     f"{S}.Outer.Tag: stated id 9011 differs from the grammar's 9010"),
    ("id neither bound nor skipped", ("  Mark int 0 opt\n", ""),
     f"{S}: id 9001 ({S}.Mark) is neither bound nor skipped"),
    ("an unbound id may be skipped", ("  Mark int 0 opt\n", "  Flag2 int 0 opt | skip=9001\n"),
     f"{S}.Flag2: the grammar structure has no field of this path"),
    ("bits differ from the grammar", ("Flag int 8 opt | 3", "Flag int 8 opt | 4"),
     f"{S}.Flag: reads 4 bits, the grammar's field has 3"),
    ("declared width breaks the rule", ("Tag int 8 | 2", "Tag int 2 | 2"),
     f"{S}.Outer.Tag: declared 2 bits wide; the width rule gives 8"),
    ("fixed bit string of another length", ("Fix bits 36 fixed", "Fix bits 40 fixed"),
     f"{S}.Fix: fixed bit string of 40 bits, the grammar's field has 36"),
    ("unknown setter", ("SetCount20x12A", "SetCount20x99"),
     f"{S}.Strings: no count setter SetCount20x99"),
    ("setter of another capacity", ("Inner array 20 int 8 | 4 SetCount20x1", "Inner array 20 int 8 | 4 SetCount8x1"),
     f"{S}.Outer.Inner: SetCount8x1 counts to 8, the array to 20"),
    ("value setter that resets members", ("Inner array 20 int 8 | 4 SetCount20x1", "Inner array 20 int 8 | 4 SetCount20x20"),
     f"{S}.Outer.Inner: SetCount20x20 resets members; the items are plain values"),
    ("array without setter", ("Outer array 20 struct | SetCount20x12B", "Outer array 20 struct"),
     f"{S}.Outer: needs its count setter"),
    ("value without bits", ("Flag int 8 opt | 3", "Flag int 8 opt"),
     f"{S}.Flag: needs the bits it reads"),
    ("mandatory present-only member", ("Mark int 0 opt", "Mark int 0"),
     f"{S}.Mark: a present-only member is optional"),
    ("a padding member has no field", ("  Mark int 0 opt\n", "  Mark int 0 opt\n  dummy int 0\n"),
     None),
    ("a padding member reads nothing", ("  Mark int 0 opt\n", "  Mark int 0 opt\n  dummy int 0 | 3\n"),
     f"{S}.dummy: a padding member reads no bits"),
    ("no enumerated type", ("Tag int 8 | 2", "Tag enum 8 | 2"),
     f"{S}.Outer.Tag: no enumerated type {S}_Outer_data_Tag"),
    ("enumerated width differs", ("CCN_SUPPORTED array 20 enum 1 | 1", "CCN_SUPPORTED array 20 enum 8 | 1 width!"),
     f"{S}.CCN_Support_Description.CCN_SUPPORTED: {S}_CCN_Support_Description_CCN_SUPPORTED_data is 1 bits wide"),
    ("optional array", ("Seen array 20 int 0", "Seen array 20 int 0 opt"),
     f"{S}.Seen: arrays are never optional"),
    ("paste of an unknown list", ("    paste Pair\n  end\n  Second", "    paste Pears\n  end\n  Second"),
     "paste of unknown list Pears"),
    ("bad member line", ("Tag int 8 | 2", "Tag integer 8 | 2"),
     f"{S}: bad member line: Tag integer 8"),
    ("unknown column", ("Tag int 8 | 2", "Tag int 8 | 2 wide"),
     f"{S}.Tag: unknown column wide"),
    ("structure number differs", ("csn1 900", "csn1 901"),
     f"{S}: the grammar numbers it 900, not 901"),
    ("a record level the grammar does not have",
     ("  First struct\n    paste Pair\n  end\n",
      "  Wrap struct | level\n    First struct\n      paste Pair\n    end\n  end\n"), None),
    ("an optional record level",
     ("  First struct\n    paste Pair\n  end\n",
      "  Wrap struct opt | level\n    First struct\n      paste Pair\n    end\n  end\n"),
     f"{S}.Wrap: a record level of our own is a mandatory group"),
    ("a record level with an id",
     ("  First struct\n    paste Pair\n  end\n",
      "  Wrap struct | level id=9000\n    First struct\n      paste Pair\n    end\n  end\n"),
     f"{S}.Wrap: a record level of our own has no field"),
    ("a value marked as a record level", ("Flag int 8 opt | 3", "Flag int 8 opt | 3 level"),
     f"{S}.Flag: a record level of our own is a mandatory group"),
    ("no such registered type", ("type LHBit", "type LHBits"),
     f"{R}.Steps: no registered type LHBits in the catalogue"),
    ("a registered member without its reader", (" | by=DecodeFlaggedSixBitList", ""),
     f"{R}.Report: a member of a registered type needs its reader"),
    ("one value read into a type of more", ("by=DecodeFlaggedSixBitList", "read=ReadLHBit"),
     f"{R}.Report: read= fills a type of one value member; BitmapTypeReporting is not one"),
    ("a reader on a value", ("Flag int 8 opt | 3", "Flag int 8 opt | 3 by=ReadBits"),
     f"{S}.Flag: only a member of a registered type takes a reader"),
    ("a registered member with bits", ("opt | by=Decode", "opt | 8 by=Decode"),
     f"{R}.Report: a member of a registered type takes no bits and no setter"),
    ("registered items with bits", ("| read=ReadLHBit", "| 1 read=ReadLHBit"),
     f"{R}.Steps: an array of a registered type takes no bits"),
    ("registered items reset by member", ("ReadLHBit SetCount20x8A", "ReadLHBit SetCount20x12B"),
     f"{R}.Steps: SetCount20x12B resets members; items of a registered type are zeroed whole"),
    ("a registered type built after its holder", ("ORDER", ["LHBit", "SI2quaterRestOctets",
                                                           "RegisteredForms", "BitmapTypeReporting"]),
     f"{R}.Report: BitmapTypeReporting is built after {R}"),
    ("member outside its array's group", ("  Seen array 20 int 0\n", "  Seen array 20 int 0 | skip=9005\n"),
     f"{S}.Seen: id 9005 is bound and skipped"),
]

failures = 0
with tempfile.TemporaryDirectory() as tmp:
    ids = os.path.join(tmp, "edge.ids")
    subprocess.run([sys.executable, csn1c, "--ids", ids, grammar], check=True)
    order = os.path.join(tmp, "order.list")
    reg = os.path.join(tmp, "registered.cat")
    with open(reg, "w") as fh:
        fh.write(REGISTERED)
    for what, change, expect in CASES:
        table = GOOD
        with open(order, "w") as fh:
            fh.write("\n".join(change[1] if change and change[0] == "ORDER" else ORDER) + "\n")
        if change is not None and change[0] != "ORDER":
            assert change[0] in table, what
            table = table.replace(change[0], change[1], 1)
        p = os.path.join(tmp, "edge.csn1")
        with open(p, "w") as fh:
            fh.write(table)
        r = subprocess.run([sys.executable, gen, "--check-only", "--relaxed", "--out-dir", tmp,
                            "--order", order,
                            "--sets", os.path.join(root, "..", "core", "data", "message_sets.tab"),
                            "--enums"] + enums + ["--tables", reg, p, ids],
                           capture_output=True, text=True)
        lines = r.stderr.strip().splitlines()
        if expect is None:
            ok = r.returncode == 0 and not lines
        else:
            ok = r.returncode == 1 and len(lines) == 1 and expect in lines[0] and \
                lines[0].startswith("edge.csn1:")
        if not ok:
            failures += 1
            print(f"FAIL {what}: rc={r.returncode} stderr={r.stderr.strip()}")
print("failures:", failures)
sys.exit(1 if failures else 0)
