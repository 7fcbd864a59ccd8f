"""The chosen-data slot table generator: what it refuses and what it emits."""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(__file__), "..", "gen_chosen.py")


def run(text):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "t.tab")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(d, "out.cpp")
        r = subprocess.run([sys.executable, GEN, src, out], capture_output=True, text=True)
        emitted = None
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                emitted = f.read()
        return r.returncode, r.stderr, emitted


class ChosenTable(unittest.TestCase):
    def test_refusals(self):
        cases = [
            ("L3Uplink X 9 value A.B", "slot 9"),
            ("L3Uplink X 1 sum A.B", "unknown form"),
            ("L3Uplink X 1 value A..B", "needs one member path"),
            ("L3Uplink X 1 value", "needs one member path"),
            ("L3Uplink X 1 pd A", "takes no path"),
            ("L3Uplink X 1 const=2 A", "takes no path"),
            ("L3Uplink X 1 const=two", "bad constant"),
            ("L3Uplink X 1 value A if", "'if' takes one member path"),
            ("L3Uplink X 1 value A if B=x", "bad guard"),
            ("L3Uplink X 1 value A\nL3Uplink X 1 value B if C", "written twice"),
            ("L3-Uplink X 1 value A", "bad set or message name"),
        ]
        for text, words in cases:
            code, err, emitted = run(text + "\n")
            self.assertEqual(code, 1, text)
            self.assertIn("t.tab:", err, text)
            self.assertIn(words, err, text)
            self.assertIsNone(emitted, text)

    def test_rows(self):
        code, err, emitted = run("# note\n"
                                 "L3Uplink X 1 value A.B if C.D=1\n"
                                 "L3Uplink X 1 value E if F\n"
                                 "L3Uplink Y 2 const=20\n"
                                 "RRDownlink Z 0 pd if G\n")
        self.assertEqual(code, 0, err)
        self.assertIn('{kSetL3Uplink, "X", 1, ChosenForm::kValue, "A.B", "C.D", true, 1, 0},',
                      emitted)
        self.assertIn('{kSetL3Uplink, "X", 1, ChosenForm::kValue, "E", "F", false, 0, 0},',
                      emitted)
        self.assertIn('{kSetL3Uplink, "Y", 2, ChosenForm::kConst, "", nullptr, false, 0, 20},',
                      emitted)
        self.assertIn('{kSetRRDownlink, "Z", 0, ChosenForm::kPd, "", "G", false, 0, 0},', emitted)


if __name__ == "__main__":
    unittest.main()
