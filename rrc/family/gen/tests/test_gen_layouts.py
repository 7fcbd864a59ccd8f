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


FILLED = """module ns::M m.h
layout Cell 3
source CellInfo
0 2 i16 id path=physCellId enc=value
2 1 u8 offset path=q_OffsetCell enc=index
end
layout Rec 21
source Block
0 4 i32 written const=1
4 4 i32 hystPresent
8 1 u8 hyst path=common.q_Hyst enc=index flag=hystPresent
9 2 i16 bits path=common.Config::cells enc=foldon
11 1 u8 count
12 6 list cells Cell 2 path=cellList count=count append
18 1 u8 kind path=common.choice enc=position when=common.extra
19 2 i16 raw
end
"""


class FillRefusals(unittest.TestCase):
    """Each bad fill row refused at its own line, with what is wrong."""

    refused = Refusals.refused

    def test_each_bad_row_named(self):
        head = "layout R 8\nsource T\n0 4 i32 flag\n4 1 u8 n\n"
        cases = [
            ("5 3 bytes raw path=a enc=value", "encoding value does not suit a bytes field"),
            ("5 1 u8 v path=a enc=octets", "encoding octets does not suit a u8 field"),
            ("5 1 u8 v path=a enc=scaled", "unknown encoding scaled"),
            ("5 1 u8 v path=a enc=value flag=missing", "flag missing is not a number field of R"),
            ("5 1 u8 v path=a enc=value flag=v", "R.v is its own flag"),
            ("5 1 u8 v path=a", "R.v needs both path and enc"),
            ("5 1 u8 v enc=value", "R.v needs both path and enc"),
            ("5 1 u8 v path=a..b enc=value", "bad path a..b"),
            ("5 1 u8 v path=a enc=value when=x-y", "bad when x-y"),
            ("5 1 u8 v const=one", "const one is not a number"),
            ("5 1 u8 v const=1 path=a", "const takes no path or encoding"),
            ("5 1 u8 v path=a enc=value count=n", "count, restart and append are for lists"),
            ("5 1 u8 v path=a enc=value append", "count, restart and append are for lists"),
            ("5 1 u8 v path=a enc=value size=3", "unknown fill word size=3"),
            ("5 1 u8 v path=a enc=value path=b", "path given twice"),
        ]
        for row, words in cases:
            with self.subTest(row=row):
                err = self.refused("module ns::M m.h\n" + head + row + "\n6 2 pad p\nend\n"
                                   if " 1 u8 " in row else
                                   "module ns::M m.h\n" + head + row + "\nend\n", words)
                self.assertIn(":6:", err)

    def test_lists_and_sources(self):
        entry = "module ns::M m.h\nlayout E 2\n0 2 i16 a\nend\n"
        rec = "layout R 9\nsource T\n0 1 u8 n\n1 8 list l E 4 {}\nend\n"
        for words, msg in [("path=x count=n restart", "entry layout E has no source"),
                           ("count=n restart", "list R.l without a path"),
                           ("path=x restart", "list R.l without a count"),
                           ("path=x count=n", "says neither restart nor append"),
                           ("path=x count=n append restart", "append and restart both given"),
                           ("path=x count=l append", "count l is not a number field of R"),
                           ("path=x count=n append enc=value", "a list takes path, count")]:
            with self.subTest(words=words):
                err = self.refused(entry + rec.format(words), msg)
                self.assertIn(":8:", err)
        self.refused("layout R 1\n0 1 u8 v path=a enc=value\nend\n",
                     "has fill words but the layout no source")
        self.refused("layout R 1\nsource T\n0 1 u8 v\nend\n", "source T without a module line")
        self.refused("module ns::M\nlayout R 1\n0 1 u8 v\nend\n",
                     "expected 'module <C++ namespace> <header>'")


class Emitted(unittest.TestCase):
    def test_fillers(self):
        code, err, headers = run(FILLED)
        self.assertEqual(code, 0, err)
        h = headers["t0_fill.h"]
        self.assertIn('#include "m.h"', h)
        self.assertIn("inline void FillRec(asn1::Ref src, rrc::family::Record<Rec> r) {", h)
        self.assertIn("{ r.Set(Rec::written, 1); }", h)
        # A path from the source, through nested members and a named type.
        self.assertIn("src[ns::M::Block::common][ns::M::Block::common_::q_Hyst]", h)
        self.assertIn("src[ns::M::Block::common][ns::M::Config::cells]", h)
        self.assertIn("r.Set(Rec::hystPresent, 1); r.Set(Rec::hyst, rrc::family::FillNumber(v));",
                      h)
        self.assertIn("rrc::family::FillFoldOnto(r, Rec::bits, v);", h)
        self.assertIn("int64_t(v.choice())", h)
        self.assertIn("src[ns::M::Block::common][ns::M::Block::common_::extra].present()", h)
        # An appended list goes on from the count held and stops at its
        # capacity.
        self.assertIn("size_t n = size_t(r.Held(Rec::count));", h)
        self.assertIn("i < v.size() && n < Rec::cells.kCount", h)
        self.assertIn("FillCell(v[i], r.Entry(Rec::cells, n));", h)
        self.assertIn("r.Set(Rec::count, n);", h)
        self.assertNotIn("Rec::raw", h)
        # A file without a source gets an empty filler header.
        code, err, headers = run(GOOD)
        self.assertEqual(code, 0, err)
        self.assertNotIn("inline void", headers["t0_fill.h"])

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
