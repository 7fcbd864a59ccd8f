"""Checks of the grammar compiler: numbering, encoding and its refusals."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import csn1c  # noqa: E402


def compile_text(text):
    return csn1c.compile_program(csn1c.Parser(csn1c.tokenize(text, "t")).parse_file())


class NumberingTest(unittest.TestCase):
    def test_own_fields_first_then_each_group_completely(self):
        prog = compile_text(
            """
            def Inner { X:1 Deep:{ Z:1 } Y:1 }
            struct 5 S ids 100..109 {
              A:1 G:@Inner { 0 | 1 B:2 } H:{ C:3 A:1 } A:1
            }
            """
        )
        ids = dict(prog["paths"])
        self.assertEqual(
            ids,
            {
                "S_A": 100, "S_G": 101, "S_B": 102, "S_H": 103,
                "S_G_X": 104, "S_G_Deep": 105, "S_G_Y": 106, "S_G_Deep_Z": 107,
                "S_H_C": 108, "S_H_A": 109,
            },
        )

    def test_id_table_gives_path_enclosing_id_kind_and_width(self):
        prog = compile_text(
            """
            def T { V:4 K:3>140 }
            struct 5 S ids 100..106 {
              A:1 { 0 | 1 A:2 } G:{ F:=01 P:@T } Q:{ 0 | 1 }
            }
            """
        )
        lines = csn1c.id_table(prog).splitlines()
        self.assertEqual([l for l in lines if l.startswith("struct")], ["struct 5 S 100 106"])
        rows = [l for l in lines if not l.startswith(("#", "struct"))]
        self.assertEqual(
            rows,
            [
                "100 5 field - S.A",  # one name, two widths
                "101 5 group - S.G",
                "102 5 group - S.Q",
                "103 101 field 2 S.G.F",
                "104 101 group - S.G.P",
                "105 104 field 4 S.G.P.V",
                "106 104 group 3 S.G.P.K",
            ],
        )

    def test_declared_range_is_checked(self):
        with self.assertRaises(csn1c.GrammarError):
            compile_text("struct 5 S ids 100..101 { A:1 }")

    def test_shared_definition_gets_one_pair_per_enclosing_group(self):
        prog = compile_text(
            """
            def T { V:4 }
            struct 5 S ids 200..203 { P:@T Q:@T }
            """
        )
        table = prog["table"]
        # One run for field V of T, with pairs (200, 202) and (201, 203).
        self.assertEqual(table, [-1, 5, 200, -2, 5, 201, -3, 200, 202, 201, 203])

    def test_recursion_repeats_fields_in_place(self):
        prog = compile_text(
            """
            def L { a:4 { @L | null } }
            struct 11 S ids 353..353 { @L }
            """
        )
        self.assertEqual(dict(prog["paths"]), {"S_a": 353})


class EncodingTest(unittest.TestCase):
    def test_varint(self):
        self.assertEqual(csn1c.varint(102, 3), bytes([0x80, 0x80, 0x66]))
        self.assertEqual(csn1c.varint(1415), bytes([0x8B, 0x07]))
        self.assertEqual(csn1c.varint(1), bytes([1]))

    def test_alternatives_pattern(self):
        prog = compile_text("struct 5 S ids 100..100 { { 0 | 1 A:2 } }")
        code = prog["code"]
        # alt(B) 0 jump(J) B: alt(F) 1 A:2 jump(J) F: fail J: pop return
        self.assertEqual(code[0], 0x80)
        self.assertEqual(code[2], 2)
        self.assertEqual(code[3] & 0xC0, 0x40)
        self.assertEqual(code[-3:], bytes([1, 6, 45]))

    def test_long_skips_loop(self):
        prog = compile_text("struct 5 S ids 100..100 { A:{ skip(1000) } }")
        self.assertLess(len(prog["code"]), 40)

    def test_jumps_too_long_are_refused(self):
        body = " ".join(["A:1"] * 1500)
        with self.assertRaises(csn1c.GrammarError):
            compile_text(f"struct 5 S ids 100..100 {{ {{ {body} | null }} }}")

    def test_refusals(self):
        bad = [
            "struct 5 S ids 1..1 { @Missing }",
            "struct 5 S ids 1..1 { A:=00000000000000000 }",
            "struct 5 S ids 1..1 { action(3) }",
            "struct 5 S ids 5..5 { A:1 }",  # id equals a structure number
            "def G { X:@G } struct 5 S ids 9..9 { A:@G }",  # groups nest forever
            "struct 5 S ids 1..1 { A:1 } struct 5 T ids 2..2 { B:1 }",
            "struct 5 S ids 1..1 { A:1 commit }",  # not truncatable
            "struct 5 S ids 1..1 truncatable { { L | H A:1 commit } }",  # inside a branch
        ]
        for text in bad:
            with self.assertRaises(csn1c.GrammarError, msg=text):
                compile_text(text)


if __name__ == "__main__":
    unittest.main()
