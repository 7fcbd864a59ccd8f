// The shared command line, over a subcommand bound to an outside stub.

#include "rrcdecode.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <utility>

namespace {

using rrcdecode::Subcommand;

// Calls the stub's text export and passes its result and length straight through. A missing export
// gives null, the same answer as octets that do not decode.
const char* StubText(const platform::SiblingLibrary& lib, int ch, const uint8_t* d, int n,
                     int* len) {
  using Fn = const char* (*)(int, const uint8_t*, int, int*, int, int);
  auto fn = lib.Function<Fn>("Sigvane");
  return fn ? fn(ch, d, n, len, 0, 0) : nullptr;
}

// Gets the code from the stub's kind export, which answers 0 for a failure. On false, `*code` is
// left unset.
bool StubKind(const platform::SiblingLibrary& lib, int ch, const uint8_t* d, int n,
              unsigned* code) {
  using Fn = int (*)(int, const uint8_t*, int, short*, void*);
  auto fn = lib.Function<Fn>("Sigvane_GetChosen");
  short k = -1;
  int record[10] = {};
  if (!fn || !fn(ch, d, n, &k, record)) return false;
  *code = unsigned(uint16_t(k));
  return true;
}

// The option values reach the stub folded into the channel type it prints:
// channel * 100 + dcs * 10 + nas-version.
int Folded(int ch, const int* v) {
  // The weights follow the order of `sub.options` in WithOptions: v[0] is dcs, v[1] is
  // nas-version. Channel 4 with the defaults 3 and 0 gives 400 + 30 + 0 = 430. The digits stay
  // apart only while both values are below 10, so keep the cases within that.
  return ch * 100 + v[0] * 10 + v[1];
}

const char* StubTextWith(const platform::SiblingLibrary& lib, int ch, const int* v,
                         const uint8_t* d, int n, int* len) {
  return StubText(lib, Folded(ch, v), d, n, len);
}

bool StubKindWith(const platform::SiblingLibrary& lib, int ch, const int* v, const uint8_t* d,
                  int n, unsigned* code) {
  return StubKind(lib, Folded(ch, v), d, n, code);
}

// The plain text and kind callbacks stay null here, so output for this subcommand can come only
// through the callbacks that take option values. The defaults, 3 and 0, show up in the folded
// number when a case leaves an option out.
Subcommand WithOptions(const char* library) {
  Subcommand sub{"lte", library, true, nullptr, nullptr};
  sub.options = {{"dcs", "the data coding scheme", 3}, {"nas-version", "the NAS version", 0}};
  sub.textWith = StubTextWith;
  sub.kindWith = StubKindWith;
  return sub;
}

// What one run left behind: the status Run returned and the full text of both output streams.
struct Result {
  int status;
  std::string out, err;
};

// The command line over the given standard input, which it closes.
Result RunOn(std::vector<const char*> args, FILE* in, const char* library = "SigvaneR9") {
  // The three entries differ on purpose: wcdma takes a channel type, s1ap takes none and has no
  // kind callback, and lte adds options of its own. The failure cases lean on these differences.
  std::vector<Subcommand> subs = {{"wcdma", library, true, StubText, StubKind},
                                  {"s1ap", library, false, StubText, nullptr},
                                  WithOptions(library)};
  // Run gets an argv as main would, so the program name goes in front. This is why `args[1]` in
  // the tests is the word after the library name.
  args.insert(args.begin(), "rrcdecode");
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  Result r;
  r.status = rrcdecode::Run(int(args.size()), args.data(), subs, STUB_DIR, in, out, err);
  // Run leaves the stream position at the end of what it wrote, so the file is rewound before it
  // is read back. The file is closed here, so each stream can be read only once.
  auto slurp = [](FILE* f) {
    std::string s;
    rewind(f);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  };
  fclose(in);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

// Puts the input in a temporary file, written by size so that NUL bytes reach the reader, and
// rewound so that Run starts at its first byte.
Result Cli(std::vector<const char*> args, const std::string& input = "",
           const char* library = "SigvaneR9") {
  FILE* in = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  rewind(in);
  return RunOn(std::move(args), in, library);
}

TEST(RrcDecode, ArgumentsAndLines) {
  Result r = Cli({"wcdma", "9", "0a0b0c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "SigvaneR9 Sigvane 9 of 3 octets\n");
  // The stub's kind codes here are 0x100 above the channel: 141 is 0x8D, so 0x018D is expected.
  r = Cli({"wcdma", "kind", "141", "0a0b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "kind 0x018D\n");
  r = Cli({"wcdma", "text"}, "9 0a0b\n# note\n\n141 zz\n7\n100 01\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "SigvaneR9 Sigvane 9 of 2 octets\nSigvaneR9 Sigvane 100 of 1 octets\n");
  EXPECT_EQ(r.err,
            "rrcdecode: line 4: bad hex: zz\nrrcdecode: line 5: expected <channelType> <hex>\n");
  // With the channel type given as an argument, each input line holds hex alone.
  r = Cli({"wcdma", "5", "-"}, "0a\n0b0c\n");
  EXPECT_EQ(r.out, "SigvaneR9 Sigvane 5 of 1 octets\nSigvaneR9 Sigvane 5 of 2 octets\n");
  r = Cli({"s1ap", "0a0b"});
  EXPECT_EQ(r.out, "SigvaneR9 Sigvane 0 of 2 octets\n");
}

// Kind cases for lte check the folded number too: channel 1, dcs 2 and nas-version 5 give 125,
// which is 0x7D, so 0x017D is expected.
TEST(RrcDecode, Options) {
  struct Case {
    std::vector<const char*> args;
    std::string input, out;
  } cases[] = {
      {{"wcdma", "--channel", "9", "0a0b0c"}, "", "SigvaneR9 Sigvane 9 of 3 octets\n"},
      {{"wcdma", "--kind", "--channel", "141", "0a0b"}, "", "kind 0x018D\n"},
      {{"wcdma", "--channel", "5", "--kind"}, "0a\n", "kind 0x0105\n"},
      {{"wcdma", "kind", "--channel", "5", "-"}, "0a\n", "kind 0x0105\n"},
      {{"lte", "--channel", "4", "0a0b"}, "", "SigvaneR9 Sigvane 430 of 2 octets\n"},
      {{"lte", "--nas-version", "5", "--kind", "--channel", "1", "--dcs", "2", "0a"},
       "",
       "kind 0x017D\n"},
      {{"lte", "--dcs", "0", "kind", "1", "00"}, "", "kind 0x0164\n"},
      {{"lte", "--dcs", "1", "--channel", "2"},
       "0a\n0b0c\n",
       "SigvaneR9 Sigvane 210 of 1 octets\nSigvaneR9 Sigvane 210 of 2 octets\n"},
      {{"lte", "--dcs", "1"}, "2 0a\n", "SigvaneR9 Sigvane 210 of 1 octets\n"},
  };
  for (const Case& c : cases) {
    Result r = Cli(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.args[1] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST(RrcDecode, Failures) {
  // Status 2 stands for a command that could not be started as given, status 1 for input that
  // failed.
  EXPECT_EQ(Cli({}).status, 2);
  EXPECT_EQ(Cli({"gsm", "00"}).status, 2);
  EXPECT_EQ(Cli({"s1ap", "kind", "00"}).status, 2);
  EXPECT_EQ(Cli({"wcdma", "x", "00"}).status, 2);
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"s1ap", "--channel", "1", "00"},
           {"wcdma", "--dcs", "1", "00"},
           {"wcdma", "--channel", "x", "00"},
           {"wcdma", "00", "--channel"},
           {"wcdma", "--kind", "text", "1", "00"},
           {"wcdma", "--channel", "9", "9", "00"},
           {"lte", "--", "00"},
       }) {
    Result r = Cli(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_FALSE(r.err.empty());
  }
  Result r = Cli({"wcdma", "9", "00"}, "", "NoSuchLibrary");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("libNoSuchLibrary.so"), std::string::npos);
  // Switches the stub to answering null. The variable belongs to the whole process, so it is unset
  // right after the run, before later runs can see it.
  setenv("TOVAN_OUTSIDE_MODE_SigvaneR9", "null", 1);
  r = Cli({"wcdma", "9", "00"});
  unsetenv("TOVAN_OUTSIDE_MODE_SigvaneR9");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "rrcdecode: wcdma did not decode 1 octets as channel type 9 (unknown type or not such "
            "a message)\n");
  setenv("TOVAN_OUTSIDE_MODE_SigvaneR9", "null", 1);
  // Each undecoded line gets its own message, and s1ap's wording names no channel type.
  r = Cli({"s1ap", "-"}, "00\n0a0b\n");
  unsetenv("TOVAN_OUTSIDE_MODE_SigvaneR9");
  EXPECT_EQ(r.err,
            "rrcdecode: line 1: s1ap did not decode 1 octets (not a message it decodes)\n"
            "rrcdecode: line 2: s1ap did not decode 2 octets (not a message it decodes)\n");
}

// Help is asked for, not a mistake: usage on standard output and success,
// before or after the library name.
TEST(RrcDecode, Help) {
  for (std::vector<const char*> args :
       std::vector<std::vector<const char*>>{{"--help"}, {"-h"}, {"lte", "--help"}}) {
    Result r = Cli(args);
    EXPECT_EQ(r.status, 0) << args.back();
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix.
    EXPECT_EQ(r.out.rfind("usage: rrcdecode <library>", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("lte --nas-version V"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

// A line ends at its newline, whatever it holds: a line with a NUL byte is
// refused by its number, and the next line is read alone, never joined on.
TEST(RrcDecode, NulInsideLine) {
  // Inputs holding a NUL are built with an explicit length, since a plain literal would end at the
  // first NUL. Change the count along with the text: "0a", NUL, "zz", newline, "0b0c", newline
  // make 11. The last case also ends without a newline, and its final line must still be decoded.
  struct Case {
    std::vector<const char*> args;
    std::string input, out, err;
  } cases[] = {
      {{"s1ap", "-"}, std::string("\0\n", 2), "", "rrcdecode: line 1: NUL byte in the line\n"},
      {{"s1ap", "-"},
       std::string("\0\n0a0b\n", 7),
       "SigvaneR9 Sigvane 0 of 2 octets\n",
       "rrcdecode: line 1: NUL byte in the line\n"},
      {{"s1ap", "-"},
       std::string("0a\0zz\n0b0c\n", 11),
       "SigvaneR9 Sigvane 0 of 2 octets\n",
       "rrcdecode: line 1: NUL byte in the line\n"},
      {{"wcdma", "text"},
       std::string("9 0a\n9 0b\0\n9 0c0d", 17),
       "SigvaneR9 Sigvane 9 of 1 octets\nSigvaneR9 Sigvane 9 of 2 octets\n",
       "rrcdecode: line 2: NUL byte in the line\n"},
  };
  for (const Case& c : cases) {
    Result r = Cli(c.args, c.input);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.input);
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.input);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.input);
  }
}

// Standard input that cannot be read is an error after the lines read
// before it; an empty one is no error.
TEST(RrcDecode, ReadError) {
  // A directory opens for reading but fails at the first read, which gives a read error without
  // any special stream.
  Result r = RunOn({"s1ap", "-"}, fopen("/", "r"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "rrcdecode: cannot read standard input: Is a directory\n");
  r = Cli({"s1ap", "-"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
}

}  // namespace
