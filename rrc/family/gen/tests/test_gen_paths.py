"""The member-path generator: what it refuses and the member constants it
steps through."""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(__file__), "..", "gen_paths.py")
HEAD = "namespace rrc::x\nschema asn1::x asn1/x.h\nmodule P PDU-definitions\n"


def run(text):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "t.paths")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(d, "out")
        r = subprocess.run([sys.executable, GEN, out, src], capture_output=True, text=True)
        header = None
        if os.path.exists(os.path.join(out, "t.h")):
            with open(os.path.join(out, "t.h"), encoding="utf-8") as f:
                header = f.read()
        return r.returncode, r.stderr, header


class Paths(unittest.TestCase):
    def refused(self, text, *words):
        code, err, header = run(text)
        self.assertNotEqual(code, 0)
        self.assertIsNone(header)
        for w in words:
            self.assertIn(w, err)

    def test_refusals(self):
        self.refused(HEAD + "path F P.A b\npath F P.A c\n", "F given twice", ":5:")
        self.refused(HEAD + "path F Q.A b\n", "unknown module alias 'Q'")
        self.refused(HEAD + "path F P.A b..c\n", "bad step ''")
        self.refused(HEAD + "path F P.A {P.B}.c\n", "starts with a member")
        self.refused(HEAD + "choice F P.A\nx P.B c\n", "without 'end'")
        self.refused(HEAD + "choice F P.A\nx P.B c\nx P.B d\nend\n", "x given twice")
        self.refused("namespace n\npath F P.A b\n", "'schema' must come first")

    def test_steps(self):
        # Repeated inline levels alternate their struct names as the module
        # compiler does; a named type restarts the scope; '|' tries in order.
        code, err, header = run(HEAD + "path F P.Msg-A later-than-r3.criticalExtensions*2.r5."
                                       "msg-r5.{P.Msg-r5-IEs}.x-Y | other\n")
        self.assertEqual(code, 0, err)
        self.assertIn('#include "asn1/x.h"', header)
        m = "asn1::x::PDU_definitions::Msg_A"
        c = m + "::later_than_r3_::criticalExtensions_"
        self.assertIn(f"[{m}::later_than_r3][{m}::later_than_r3_::criticalExtensions]"
                      f"[{c}::criticalExtensions][{c}::criticalExtensions__::r5]"
                      f"[{c}::criticalExtensions__::r5_::msg_r5]"
                      "[asn1::x::PDU_definitions::Msg_r5_IEs::x_Y]", header)
        self.assertIn("if (asn1::Ref r = v[", header)
        self.assertIn(f"return v[{m}::other];", header)

    def test_choice(self):
        code, err, header = run(HEAD + "choice T P.MsgType\nmsg-a P.A class\nend\n")
        self.assertEqual(code, 0, err)
        self.assertIn("inline asn1::Ref T(asn1::Ref c) {", header)
        self.assertIn("if (asn1::Ref v = c[asn1::x::PDU_definitions::MsgType::msg_a]) {", header)
        self.assertIn("return v[asn1::x::PDU_definitions::A::class_];", header)
        self.assertIn("return asn1::Ref();", header)


if __name__ == "__main__":
    unittest.main()
