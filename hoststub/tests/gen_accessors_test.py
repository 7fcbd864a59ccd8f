#!/usr/bin/env python3
"""The accessor generator refuses a faulty table line by line and emits what a
good line asks for."""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gen", "gen_accessors.py")


def run(table, *classes):
    with tempfile.TemporaryDirectory() as out:
        path = os.path.join(out, "t.tab")
        with open(path, "w", encoding="utf-8") as f:
            f.write(table)
        done = subprocess.run([sys.executable, GEN, path, out, *classes],
                              capture_output=True, text=True)
        files = {}
        if done.returncode == 0:
            for cls in classes:
                for suffix in ("_members.inc", "_accessors.cpp"):
                    with open(os.path.join(out, cls + suffix), encoding="utf-8") as f:
                        files[cls + suffix] = f.read()
        return done.returncode, done.stderr, files


class Refusals(unittest.TestCase):
    def test_each_fault_is_named_with_its_line(self):
        cases = [
            ("CX int A get\n", "class CX is not one of"),
            ("CA int A\n", "expected class, type, member and accessors"),
            ("CA int A fetch\n", "accessors must be get, is or set"),
            ("CA int A get get\n", "accessors must be get, is or set"),
            ("CA bool A get is\n", "either get or is"),
            ("CA int A get\nCA int A set\n", "CA::A listed twice"),
            ("CA int A-b get\n", "is not an identifier part"),
        ]
        for table, message in cases:
            with self.subTest(table=table):
                code, err, _ = run("# comment\n\n" + table, "CA")
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertIn("t.tab:", err)
                self.assertRegex(err, r"t\.tab:[34]: ")


class Output(unittest.TestCase):
    def test_getters_setters_and_text_setters(self):
        code, err, files = run("CA CString Name get set\nCA bool On is\nCB int N set\n", "CA", "CB")
        self.assertEqual(code, 0, err)
        inc, cpp = files["CA_members.inc"], files["CA_accessors.cpp"]
        self.assertIn("CString GetName() const;", inc)
        self.assertIn("void SetName(CString value);", inc)
        self.assertIn("void SetName(const char* value);", inc)
        self.assertIn("bool IsOn() const;", inc)
        self.assertNotIn("SetOn", inc)
        self.assertIn("CString m_Name{};", inc)
        self.assertIn("bool CA::IsOn() const { return m_On; }", cpp)
        self.assertIn("void CB::SetN(int value) { m_N = std::move(value); }",
                      files["CB_accessors.cpp"])
        self.assertNotIn("GetN", files["CB_members.inc"])


if __name__ == "__main__":
    unittest.main()
