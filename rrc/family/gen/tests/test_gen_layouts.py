"""The record-layout generator: what it refuses and what it emits."""
import os
import subprocess
import sys
import tempfile
import unittest

GEN = os.path.join(os.path.dirname(__file__), "..", "gen_layouts.py")


def run(*texts):
    with tempfile.TemporaryDirectory() as d:
        files = []
        for i, text in enumerate(texts):
            p = os.path.join(d, f"t{i}.layout")
            with open(p, "w", encoding="utf-8") as f:
                f.write(text)
            files.append(p)
        out = os.path.join(d, "out")
        r = subprocess.run([sys.executable, GEN, out] + files, capture_output=True, text=True)
        headers = {}
        if os.path.isdir(out):
            for name in os.listdir(out):
                with open(os.path.join(out, name), encoding="utf-8") as f:
                    headers[name] = f.read()
        return r.returncode, r.stderr, headers


GOOD = """layout Entry 3
0 1 u8 a
1 2 i16 b
end
layout Rec 16
0 4 i32 present
4 1 u8 count
5 6 list entries Entry 2
11 4 text name
15 1 pad unused
0 4 bytes raw overlaps
end
"""


class Refusals(unittest.TestCase):
    def refused(self, text, *words):
        code, err, headers = run(text)
        self.assertNotEqual(code, 0)
        self.assertEqual(headers, {})
        for w in words:
            self.assertIn(w, err)
        return err

    def test_field_past_its_record(self):
        err = self.refused("layout R 4\n0 2 i16 a\n2 4 i32 b\nend\n", "R.b ends at 6", "4 bytes")
        self.assertIn(":3:", err)

    def test_overlap_not_marked(self):
        self.refused("layout R 4\n0 4 i32 a\n2 2 i16 b\nend\n", "R.b at 2 overlaps")

    def test_gap_and_short_record(self):
        self.refused("layout R 8\n0 2 i16 a\n4 2 i16 b\nend\n", "bytes 2 to 3", "fields end at 6")

    def test_widths_and_lists(self):
        self.refused("layout R 4\n0 2 i32 a\n2 2 pad p\nend\n", "i32 needs size 4")
        self.refused("layout E 2\n0 2 i16 a\nend\nlayout R 5\n0 5 list l E 3\nend\n",
                     "3 x 2 is not 5")
        self.refused("layout R 4\n0 4 list l Nope 1\nend\n", "unknown entry layout Nope")

    def test_every_error_at_once(self):
        err = self.refused("layout R 4\n0 8 i64 a\nend\nlayout S 2\n0 1 u8 a\n0 1 u8 b\nend\n")
        self.assertEqual(len(err.strip().splitlines()), 3)


class Emitted(unittest.TestCase):
    def test_constants(self):
        code, err, headers = run(GOOD)
        self.assertEqual(code, 0, err)
        h = headers["t0.h"]
        self.assertIn("static constexpr size_t kSize = 16;", h)
        self.assertIn("rrc::family::ListAt<5, Entry, 2> entries{};", h)
        self.assertIn("rrc::family::TextAt<11, 4> name{};", h)
        self.assertIn("rrc::family::BytesAt<0, 4> raw{};", h)
        self.assertNotIn("unused", h)
        self.assertIn("static_assert(decltype(Rec::name)::kEnd <= Rec::kSize);", h)

    def test_entries_from_another_file(self):
        code, err, headers = run("layout E 2\n0 2 i16 a\nend\n",
                                 "layout R 4\n0 4 list l E 2\nend\n")
        self.assertEqual(code, 0, err)
        self.assertIn('#include "t0.h"', headers["t1.h"])

    def test_entries_from_a_later_file(self):
        code, err, headers = run("layout R 4\n0 4 list l E 2\nend\n",
                                 "layout E 2\n0 2 i16 a\nend\n")
        self.assertEqual(code, 0, err)
        self.assertIn('#include "t1.h"', headers["t0.h"])

    def test_later_entries_of_the_same_file_and_cycles_refused(self):
        code, err, _ = run("layout R 4\n0 4 list l E 2\nend\nlayout E 2\n0 2 i16 a\nend\n")
        self.assertNotEqual(code, 0)
        self.assertIn("unknown entry layout E", err)
        code, err, _ = run("layout A 2\n0 2 list l B 1\nend\nlayout C 2\n0 2 i16 c\nend\n",
                           "layout B 2\n0 2 list l C 1\nend\n")
        self.assertNotEqual(code, 0)
        self.assertIn("take entries from each other", err)


if __name__ == "__main__":
    unittest.main()
