// Tokenisers, strings, number text, bit regrouping, printing and paths.
#include "baselib/text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "path_core.h"

namespace {

// `tkn` ends the text at the delimiter and returns what follows it, or null when there is none.
// `tknidx` gives the position alone, or -1, and leaves the text unchanged.
TEST(Tokens, ForwardTokeniser) {
  char a[] = "key=value";
  char* rest = tkn(a, "=", 0);
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(a, "key");
  EXPECT_STREQ(rest, "value");
  char b[] = "  ab";
  // Null delimiters mean blanks, and TKN_SKIP looks for the first character that is not one.
  char* p = tkn(b, nullptr, TKN_SKIP);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, b + 2);
  EXPECT_STREQ(b, " ");  // the blank before the a became the terminator
  char c[] = "ab cd";
  EXPECT_EQ(tkn(c, nullptr, TKN_SKIP), c);  // stops at once: nothing changes
  EXPECT_STREQ(c, "ab cd");
  EXPECT_EQ(tknidx(c, " ", 0), 2);
  EXPECT_EQ(tknidx(c, ";", 0), -1);
  EXPECT_EQ(tkn(c, ";", 0), nullptr);
  // A multi-byte character is never taken for a delimiter.
  char d[] = "\xea\xb0\x80;x";
  // The three bytes before the semicolon form one UTF-8 character, and the index counts bytes.
  EXPECT_EQ(tknidx(d, ";", 0), 3);
}

TEST(Tokens, BackwardTokeniser) {
  char a[] = "a\\b\\c.txt";
  // A length of 0 takes the whole string. The last delimiter is overwritten with the terminator,
  // so `a` keeps the folder part.
  char* p = bkwtkn(a, 0, "\\", 0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "c.txt");
  EXPECT_STREQ(a, "a\\b");
  char b[] = "x,,y";
  // TKN_SKIP treats the run of commas as one delimiter, so `b` ends at the first of them and no
  // comma stays behind the x.
  p = bkwtkn(b, 0, ",", TKN_SKIP);
  EXPECT_STREQ(p, "y");
  EXPECT_STREQ(b, "x");
  char c[] = "a,b,c";
  EXPECT_EQ(bkwtknidx(c, 3, ",", 0), 1);  // only the first 3 characters
  EXPECT_EQ(bkwtknidx(c, 0, ";", 0), -1);
  char d[] = "one two";
  // With TKN_AT_END the pointer marks the end of the text, and the 7 characters lie before it.
  p = bkwtkn(d + 7, 7, nullptr, TKN_AT_END | TKN_PEEK);
  EXPECT_STREQ(p, "two");
  EXPECT_EQ(cntchr("a,b;c,", ",;"), 3);
}

TEST(Strings, CopyInsertUnionReplace) {
  EXPECT_EQ(comp_str("abc", "ABC", 0) > 0, true);
  EXPECT_EQ(comp_str("abc", "ABC", TKN_NOCASE), 0);
  char small[3];
  // The size counts the terminator, so "abc" needs 4 bytes and 3 are refused.
  EXPECT_EQ(copy_str(small, "abc", 3), nullptr);
  // A null destination asks for a new block, which the caller must free.
  char* c = copy_str(nullptr, "abc", 10);
  EXPECT_STREQ(c, "abc");
  free(c);
  EXPECT_EQ(copy_str(nullptr, nullptr, 0), nullptr);

  char fixed[8] = "ad";
  // A null growth pointer marks a buffer that cannot be enlarged: the text must fit or the call
  // returns null without touching it. The second insert would need 4 + 4 + 1 = 9 bytes of 8.
  EXPECT_EQ(ins_str(fixed, "bc", 1, sizeof fixed, nullptr), fixed);
  EXPECT_STREQ(fixed, "abcd");
  EXPECT_EQ(ins_str(fixed, "xyzw", 99, sizeof fixed, nullptr), nullptr);  // would not fit
  EXPECT_STREQ(fixed, "abcd");
  char* heap = strdup("abcd");
  int32_t growth = 10;
  // The block holds 5 bytes and 9 are needed, so it is enlarged. It may move, so the returned
  // pointer replaces the old one, and `growth` reports back a number.
  heap = append_str(heap, "efgh", 5, &growth);
  EXPECT_STREQ(heap, "abcdefgh");
  EXPECT_EQ(growth, 10 + 4 + 4 + 1 + 4 + 1);
  growth = 3;
  // The stated capacity of 103 covers the 10 bytes needed, so nothing grows and `growth` comes
  // back as 0.
  heap = ins_str(heap, "-", 0, growth + 100, &growth);
  EXPECT_STREQ(heap, "-abcdefgh");
  EXPECT_EQ(growth, 0);
  free(heap);

  char* u = union_str(nullptr, "ab", "cd", 0);
  EXPECT_STREQ(u, "abcd");
  free(u);
  char ub[4];
  // The joined text needs 5 bytes with its terminator, one more than `ub` has.
  EXPECT_EQ(union_str(ub, "ab", "cd", sizeof ub), nullptr);
  EXPECT_EQ(union_str(ub, nullptr, nullptr, sizeof ub), nullptr);

  struct Case {
    const char* in;
    const char* from;
    const char* to;
    int32_t count;
    const char* want;
  };
  // A count of 0 replaces every match, 1 the first and -1 the last. Characters of `from` and `to`
  // pair up by position, and a single one in `to` serves all of `from`. In the last case the slash
  // after a lone lead byte still counts as a separator.
  const Case cases[] = {
      {"a/b/c", "/", "\\", 0, "a\\b\\c"}, {"a/b/c", "/", "\\", 1, "a\\b/c"},
      {"a/b/c", "/", "\\", -1, "a/b\\c"}, {"x.y,z", ".,", "_", 0, "x_y_z"},
      {"x.y,z", ".,", "-+", 0, "x-y+z"},  {"\xea/\xb0", "/", "\\", 0, "\xea\\\xb0"},
  };
  for (const auto& cs : cases) {
    std::string s = cs.in;
    EXPECT_STREQ(replace_char(s.data(), cs.from, cs.to, cs.count), cs.want) << cs.in;
  }
}

TEST(Strings, NumberText) {
  struct Case {
    const char* in;
    int32_t flags;
    const char* want;
  };
  // Plain flags drop trailing zeros of the fraction, the bare point, the sign of zero, and the
  // plus and leading zeros of the exponent. Flag 1 keeps the point, 2 keeps one zero after it but
  // adds none to "3.", 0x100 keeps a zero exponent and 0x200 leaves the exponent as written. The
  // zeros of "100" carry value and stay.
  const Case cases[] = {
      {"1.2500E+005", 0, "1.25E5"},
      {"3.000", 0, "3"},
      {"3.000", 1, "3."},
      {"3.000", 2, "3.0"},
      {"3.", 2, "3."},
      {"-0.0", 0, "0"},
      {"-0.0", 2, "0.0"},
      {"100", 0, "100"},
      {"1.0E+000", 0, "1"},
      {"1.0E+000", 0x100, "1E0"},
      {"2.5e-007", 0, "2.5e-7"},
      {"2.5e-007", 0x200, "2.5e-007"},
      {"-0", 0, "0"},
      {"120.050", 0, "120.05"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_STREQ(reduce0(s.data(), c.flags), c.want) << c.in << " flags " << c.flags;
  }
}

TEST(Strings, MemconvBase64AndBack) {
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned char rev[256];
  // 255 marks bytes outside the alphabet, so decoding can stop at them; the table has an entry for
  // every possible byte value.
  memset(rev, 255, sizeof rev);
  for (int i = 0; i < 64; ++i)
    rev[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {{"", ""},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    unsigned char out[16] = {};
    // The first count goes in as the number of input units and comes back as the number written.
    // The second receives the stopping position when MC_STOP_COUNT is given.
    int32_t count[2] = {static_cast<int32_t>(strlen(c.plain)), 0};
    // Regroups 8-bit units into 6-bit ones and maps each through the alphabet. For "f", 01100110
    // splits into 011001 (25, Z) and 10 filled up to 100000 (32, g), then two pad characters
    // complete the group of four.
    ASSERT_EQ(
        memconv(out, reinterpret_cast<const unsigned char*>(c.plain), count,
                reinterpret_cast<const unsigned char*>(alphabet), nullptr, 6, 8, MC_PAD | '='),
        0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(count[0])), c.encoded);
    // Back: stop at the padding, drop the partial byte.
    unsigned char back[16] = {};
    count[0] = static_cast<int32_t>(strlen(c.encoded));
    const int32_t r = memconv(back, reinterpret_cast<const unsigned char*>(c.encoded), count,
                              nullptr, rev, 8, 6, MC_DROP_PARTIAL | MC_STOP_COUNT);
    if (strchr(c.encoded, '=')) {
      // The result carries the character that stopped the decoding, added to 0x8000. For "Zg=="
      // the stopping index is 2.
      EXPECT_EQ(r, 0x8000 + '=');
      EXPECT_EQ(count[1], static_cast<int32_t>(strchr(c.encoded, '=') - c.encoded));
      // Decode again only up to the padding.
      count[0] = count[1];
      // Two characters carry 12 bits, which give one byte; the 4 bits left over are only filling
      // and are dropped.
      ASSERT_EQ(memconv(back, reinterpret_cast<const unsigned char*>(c.encoded), count, nullptr,
                        rev, 8, 6, MC_DROP_PARTIAL),
                0);
    } else {
      EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<size_t>(count[0])), c.plain);
  }
  unsigned char out[4];
  int32_t n = 1;
  const unsigned char one = 0xB4;  // 1011 0100
  // MC_LSB takes the low half of the byte first, so 0xB4 yields 4 and then B. Without tables the
  // values are stored as they are.
  ASSERT_EQ(memconv(out, &one, &n, nullptr, nullptr, 4, 8, MC_LSB), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[0], 0x4);
  EXPECT_EQ(out[1], 0xB);
  EXPECT_EQ(memconv(out, &one, &n, nullptr, nullptr, 9, 8, 0), -7);
}

TEST(Strings, PrintingIntoGrowingBuffers) {
  char* buf = nullptr;
  int32_t pos = 0;
  // A null buffer is allocated on first use, and `pos` remembers where the next text goes. The
  // answer is the total length so far, not the length just added.
  EXPECT_EQ(abprintf(&buf, &pos, "%s=%d", "a", 1), 3);
  std::string want = "a=1";
  for (int i = 0; i < 200; ++i) {
    const int32_t r = abprintf(&buf, &pos, ",%04d", i);
    want += "," + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i);
    ASSERT_EQ(r, static_cast<int32_t>(want.size()));
  }
  EXPECT_EQ(std::string(buf), want);
  const std::string big(1000, 'x');
  // One piece of 1000 characters on top of the 1003 already there checks growth by a large step as
  // well as by many small ones.
  EXPECT_EQ(abprintf(&buf, &pos, "%s", big.c_str()), static_cast<int32_t>(want.size() + 1000));
  free(buf);
  buf = nullptr;
  EXPECT_EQ(bl_asprintf(&buf, "%d-%s", 42, "z"), 4);
  EXPECT_STREQ(buf, "42-z");
  free(buf);
}

TEST(Paths, NamesExtensionsAndSeparators) {
  EXPECT_STREQ(getdirsep(), ":\\/");
  char a[] = "D:\\a.b\\c";
  // The dot belongs to a folder name, so the file has no extension.
  EXPECT_EQ(getfext(a), nullptr);
  char b[] = "/x/y/t.rsb";
  EXPECT_STREQ(getfext(b), "rsb");
  EXPECT_STREQ(getfname(b), "t.rsb");
  EXPECT_STREQ(getpname(b), "/x/y");
  char c[] = "t.rsb";
  // Without a separator there is no folder part: the answer is null and the name stays whole.
  // `splitpname` gives empty strings for absent parts instead.
  EXPECT_EQ(getpname(c), nullptr);
  EXPECT_STREQ(getfname(c), "t.rsb");

  char d[] = "D:\\a\\t.rsb";
  char *folder, *name, *ext;
  splitpname(&folder, &name, &ext, d);
  EXPECT_STREQ(folder, "D:\\a");
  EXPECT_STREQ(name, "t");
  EXPECT_STREQ(ext, "rsb");
  char e[] = "plain";
  splitpname(&folder, &name, &ext, e);
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "plain");
  EXPECT_STREQ(ext, "");

  char f[BASELIB_PATH_MAX] = "/d/t.rsb";
  EXPECT_STREQ(replacefext(f, "vbf"), "/d/t.vbf");
  EXPECT_STREQ(replacefext(f, nullptr), "/d/t");
  EXPECT_STREQ(replacefext(f, "rsf"), "/d/t.rsf");
  char g[BASELIB_PATH_MAX] = "/d/e";
  // Uses the separator the path already contains and adds none if one is at the end. A path
  // without any gets a backslash.
  EXPECT_STREQ(appenddirsep(g), "/d/e/");
  EXPECT_STREQ(appenddirsep(g), "/d/e/");
  char h[BASELIB_PATH_MAX] = "abc";
  EXPECT_STREQ(appenddirsep(h), "abc\\");
  char raw[8] = {'a', '/', 'b'};
  // Stores the separator at index 3, in the style found before it, and returns the new length.
  EXPECT_EQ(stordirsep(raw, 3), 4);
  EXPECT_EQ(raw[3], '/');
  char cp[] = "//c/dir/x";
  // A leading "//c/" becomes the drive "c:\". A backslash in front of a blank turns into a blank,
  // so the second text keeps its length.
  EXPECT_STREQ(get_compat_path(cp), "c:\\dir\\x");
  char sp[] = "a\\ b";
  EXPECT_STREQ(get_compat_path(sp), "a  b");
}

TEST(Paths, RelativeAndAbsolute) {
  struct Case {
    const char* base;
    const char* abs;
    const char* rel;
  };
  // The base names a file, so its last part is not counted. From D:\a\b\t.rsb one step up leaves
  // b, then c\m.rsf follows; from /a/b/c three steps reach the root.
  const Case cases[] = {
      {"D:\\a\\b\\t.rsb", "D:\\a\\c\\m.rsf", "..\\c\\m.rsf"},
      {"D:\\a\\t.rsb", "D:\\a\\m.rsf", "m.rsf"},
      {"D:\\a\\t.rsb", "D:\\a\\s\\m.rsf", "s\\m.rsf"},
      {"/a/b/t.rsb", "/a/c/m.rsf", "../c/m.rsf"},
      {"/a/b/c/t.rsb", "/x/m.rsf", "../../../x/m.rsf"},
      {"/a/t.rsb", "/a/m.rsf", "m.rsf"},
      {"/A/t.rsb", "/a/m.rsf", "../a/m.rsf"},  // Linux names keep their case
  };
  for (const auto& c : cases) {
    char buf[BASELIB_PATH_MAX];
    strcpy(buf, c.abs);
    ASSERT_EQ(relpath(c.base, buf, 0), buf) << c.abs;
    EXPECT_STREQ(buf, c.rel) << c.base;
    // PATH_NEW returns a separate block and leaves `buf` relative, which the in-place call below
    // still needs as its input.
    char* back = abspath(c.base, buf, PATH_NEW);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, c.abs) << c.base << " " << c.rel;
    free(back);
    EXPECT_EQ(abspath(c.base, buf, 0), buf);
    EXPECT_STREQ(buf, c.abs);
  }
  char mixed[BASELIB_PATH_MAX] = "D:\\a\\s\\m.rsf";
  EXPECT_STREQ(relpath("d:\\A\\t.rsb", mixed, 0), "s\\m.rsf");  // drive paths ignore case
  // Another drive stays as it is; so does a path that is not absolute.
  char other[BASELIB_PATH_MAX] = "E:\\m.rsf";
  EXPECT_STREQ(relpath("D:\\a\\t.rsb", other, 0), "E:\\m.rsf");
  char notAbs[BASELIB_PATH_MAX] = "m.rsf";
  EXPECT_STREQ(relpath("D:\\a\\t.rsb", notAbs, 0), "m.rsf");
  // Absolute inputs pass abspath unchanged, including Linux paths.
  char lin[BASELIB_PATH_MAX] = "/etc/x";
  EXPECT_STREQ(abspath("D:\\a\\t.rsb", lin, 0), "/etc/x");
  char dot[BASELIB_PATH_MAX] = "./m.rsf";
  // A "." part is carried over as written, while ".." parts are resolved against the base.
  EXPECT_STREQ(abspath("/a/t.rsb", dot, 0), "/a/./m.rsf");
  // More ".." than folders stops at the root or the drive.
  char up[BASELIB_PATH_MAX] = "..\\..\\..\\m.rsf";
  EXPECT_STREQ(abspath("D:\\a\\t.rsb", up, 0), "D:\\m.rsf");
  char up2[BASELIB_PATH_MAX] = "../../m.rsf";
  EXPECT_STREQ(abspath("/a/t.rsb", up2, 0), "/m.rsf");
  EXPECT_EQ(abspath("/a/t.rsb", nullptr, 0), nullptr);
}

TEST(Paths, NeverWriteALongerPathThanTheBufferHolds) {
  // The export assumes BASELIB_PATH_MAX bytes; a longer result is refused and
  // the caller's text is left alone.
  const std::string base = "/" + std::string(300, 'b') + "/t.rsb";
  char buf[BASELIB_PATH_MAX] = "m.rsf";
  // The result would be 302 characters of folder plus 5 of name, too long for the buffer; with
  // PATH_NEW the same path succeeds because the block is made to fit.
  EXPECT_EQ(abspath(base.c_str(), buf, 0), nullptr);
  EXPECT_STREQ(buf, "m.rsf");
  char* whole = abspath(base.c_str(), buf, PATH_NEW);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(strlen(whole), 302u + 5);
  free(whole);
  // Our own callers pass the real capacity.
  char tight[12] = "m.rsf";
  // "/ab/m.rsf" takes 10 bytes with its terminator, so it fits in 12 and is refused in 8.
  EXPECT_EQ(baselib::AbsPath("/ab/t.rsb", tight, 0, sizeof tight), tight);
  EXPECT_STREQ(tight, "/ab/m.rsf");
  char tighter[8] = "m.rsf";
  EXPECT_EQ(baselib::AbsPath("/ab/t.rsb", tighter, 0, sizeof tighter), nullptr);
  EXPECT_STREQ(tighter, "m.rsf");
  char rel[10] = "/a/x";
  EXPECT_EQ(baselib::RelPath("/a/b/c/d/t", rel, 0, sizeof rel), nullptr);  // ../../../x + NUL
  EXPECT_STREQ(rel, "/a/x");
  char ext[6] = "a.b";
  // "a.long" needs 7 bytes where 6 are given. The separator needs 5 where 4 are stated, although
  // the array is larger: the stated capacity decides.
  EXPECT_EQ(baselib::ReplaceFext(ext, "long", sizeof ext), nullptr);
  EXPECT_EQ(baselib::AppendDirSep(ext, 4), nullptr);
}

}  // namespace
