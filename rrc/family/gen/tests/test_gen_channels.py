"""The channel-table generator: what it refuses and what it emits."""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(__file__), "..", "gen_channels.py")
HEAD = "namespace rrc::x\nschema asn1::x asn1/x.h\n"


def run(text):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "t.channels")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(d, "out")
        r = subprocess.run([sys.executable, GEN, out, src], capture_output=True, text=True)
        header = None
        if os.path.exists(os.path.join(out, "t.h")):
            with open(os.path.join(out, "t.h"), encoding="utf-8") as f:
                header = f.read()
        return r.returncode, r.stderr, header


class Channels(unittest.TestCase):
    def refused(self, text, *words):
        code, err, header = run(text)
        self.assertNotEqual(code, 0)
        self.assertIsNone(header)
        for w in words:
            self.assertIn(w, err)

    def test_refusals(self):
        self.refused(HEAD + "table T 2\n0 M.A\n0 M.B\nend\n", "code 0 given twice", ":5:")
        self.refused(HEAD + "table T 3\n0 M.A\nend\n", "has 1 rows, not 3")
        self.refused(HEAD + "table T 1\n0 M.A_B\nend\n", "bad ASN.1 name")
        self.refused(HEAD + "table T 1\n0 M.A\n", "without 'end'")
        self.refused("table T 1\n0 M.A\nend\n", "need 'namespace' and 'schema'")

    def test_rows(self):
        code, err, header = run(HEAD + "table kT 2\n0 Class-definitions.UL-CCCH-Message\n"
                                       "0x8C PDU-definitions.SysInfoType13-1\nend\n")
        self.assertEqual(code, 0, err)
        self.assertIn('#include "asn1/x.h"', header)
        self.assertIn("namespace rrc::x {", header)
        self.assertIn("{0, asn1::x::Class_definitions::UL_CCCH_Message::type.id},", header)
        self.assertIn("{140, asn1::x::PDU_definitions::SysInfoType13_1::type.id},", header)
        self.assertIn("static_assert(sizeof kT / sizeof kT[0] == 2);", header)


if __name__ == "__main__":
    unittest.main()
