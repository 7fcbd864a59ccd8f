#!/usr/bin/env python3
"""The catalogue generator refuses data it cannot read exactly."""

import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'gen_enums.py')


def run(*texts):
    with tempfile.TemporaryDirectory() as d:
        paths = []
        for i, t in enumerate(texts):
            p = os.path.join(d, f'g{i}.enums')
            with open(p, 'w', encoding='ascii', newline='') as f:
                f.write(t)
            paths.append(p)
        r = subprocess.run([sys.executable, GEN, '--out-dir', os.path.join(d, 'out')] + paths,
                           capture_output=True, text=True)
        out = None
        if r.returncode == 0:
            with open(os.path.join(d, 'out', 'enum_tables.cpp'), encoding='ascii') as f:
                out = f.read()
        return r.returncode, r.stderr, out


class GeneratorTest(unittest.TestCase):
    def test_accepts_and_escapes(self):
        rc, err, out = run('# c\ntype A_B 4\n  default "Res"\n  1 "x\\ty "\n  2 "q?"\n\ntype C 1\n')
        self.assertEqual(rc, 0, err)
        # The records hold offsets into one text table, each text once, and
        # each text's length.
        self.assertIn('{1, 0u, 4u}', out)
        self.assertIn('{2, 5u, 2u}', out)
        self.assertIn('{12u, 3u, 4, 8u, 0u, 2u, 0u}', out)
        self.assertIn('{16u, 1u, 1, EnumTypeRecord::kNoText, 2u, 0u, 0u}', out)
        self.assertIn('"x\\ty " "\\0"\n    "q\\?" "\\0"\n    "Res" "\\0"\n    "A_B" "\\0"\n'
                      '    "C" "\\0";', out)
        self.assertIn('sizeof(kTexts) == 18 + 1', out)

    def test_rejects(self):
        cases = {
            'duplicate name': ('type A 8\n', 'type A 8\n'),
            'values out of order': ('type A 8\n  2 "a"\n  1 "b"\n',),
            'duplicate value': ('type A 8\n  1 "a"\n  1 "b"\n',),
            'value too wide': ('type A 2\n  4 "a"\n',),
            'bad escape': ('type A 8\n  1 "a\\n"\n',),
            'inner quote': ('type A 8\n  1 "a"b"\n',),
            'text after quote': ('type A 8\n  1 "a" x\n',),
            'empty label': ('type A 8\n  1 ""\n',),
            'default after items': ('type A 8\n  1 "a"\n  default "r"\n',),
            'item outside a type': ('  1 "a"\n',),
            'unknown line': ('type A 8\n  one "a"\n',),
            'bad width': ('type A 33\n',),
            'control character': ('type A 8\n  1 "a\x01"\n',),
            'carriage return': ('type A 8\r\n',),
        }
        for what, texts in cases.items():
            with self.subTest(what):
                rc, err, _ = run(*texts)
                self.assertNotEqual(rc, 0)
                self.assertIn('gen_enums.py:', err)


if __name__ == '__main__':
    unittest.main()
