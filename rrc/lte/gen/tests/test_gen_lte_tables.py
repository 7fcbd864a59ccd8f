#!/usr/bin/env python3
"""The LTE table generator: the shipped tables pass, faults stop at file:line."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "gen_lte_tables.py")
DATA = os.path.join(HERE, "..", "..", "data")


def run(data, out):
    return subprocess.run([sys.executable, GEN, data, out], capture_output=True, text=True)


class Generator(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.data = os.path.join(self.tmp, "data")
        shutil.copytree(DATA, self.data)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def edit(self, name, old, new):
        path = os.path.join(self.data, name)
        with open(path) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w") as f:
            f.write(text.replace(old, new, 1))

    def test_shipped_tables(self):
        r = run(self.data, os.path.join(self.tmp, "out"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.tmp, "out", "feature_groups_table.cpp")) as f:
            text = f.read()
        # Double spaces survive; every line carries six spaces.
        self.assertIn('"      - EUTRA RRC_CONNECTED to UTRA TDD  CELL_DCH  CS handover', text)
        self.assertEqual(text.count("    // "), 38)

    def test_refusals(self):
        cases = [
            ("feature_groups.tab", "4|- Short DRX cycle\n", "", "no description for indicators [4]"),
            ("feature_groups.tab", "6|- Prioritised", "31|- Prioritised", "indicator 31 has no"),
            ("feature_groups.tab", "7|- RLC UM", "x|- RLC UM", "is not a number"),
            ("cdma_parameters.tab", "3|MULT_SIDS", "4|MULT_SIDS", "row 4 where 3"),
            ("cdma_parameters.tab", "|SID|15", "|SID|40", "bits 40 outside"),
            ("cdma_parameters.tab", "|hysteresis|0", "|hysteresis|1", "hysteresis row"),
        ]
        for name, old, new, message in cases:
            with self.subTest(message=message):
                shutil.rmtree(self.data)
                shutil.copytree(DATA, self.data)
                self.edit(name, old, new)
                r = run(self.data, os.path.join(self.tmp, "out"))
                self.assertEqual(r.returncode, 1)
                self.assertIn(name + ":", r.stderr)
                self.assertIn(message, r.stderr)


if __name__ == "__main__":
    unittest.main()
