// The NAS library's calls into its sibling libraries, against the stand-ins.

#include "nas/lib/sibling.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "nas/print.h"
#include "nas/types.h"
#include "nas/values.h"

namespace {

// These tests drive the facility and RRC container calls in two ways: directly with a chosen
// folder, and through the value printer with a table of function pointers. The direct tests check
// the text, the reported length and the result for folders that do and do not hold a library. The
// printing tests wrap the same calls in functions with a fixed folder, install them with
// SetSiblingCalls, print a three-member structure and compare the whole output.
const uint8_t kOctets[] = {0xA1, 0x05};
const std::string kNone = std::string(SIGVANE_STUB_DIR) + "/none";

TEST(Siblings, FacilityTextIsAppended) {
  char buf[128] = "x";
  int32_t len = 1;
  // The text object works on the caller's buffer and count, so starting at "x" with a length of 1
  // shows that the call appends: 1 + 30 characters gives 31.
  nas::NasText out(buf, sizeof buf, &len);
  ASSERT_TRUE(nas::CallSigvaneMapIn(SIGVANE_STUB_DIR, kOctets, 2, out));
  EXPECT_STREQ(buf, "xfacility of 2 octets, first A1");
  EXPECT_EQ(len, 31);
}

TEST(Siblings, FacilityLengthPastTheTextStopsAtItsEnd) {
  // With 8192 bytes for a 30-character text, the capacity cannot be what ends the copy; the length
  // has to come from the text itself.
  char buf[8192] = "";
  int32_t len = 0;
  nas::NasText out(buf, sizeof buf, &len);
  const uint8_t careless[] = {0xEE};
  ASSERT_TRUE(nas::CallSigvaneMapIn(SIGVANE_STUB_DIR, careless, 1, out));
  EXPECT_STREQ(buf, "facility of 1 octets, first EE");
  EXPECT_EQ(len, 30);
}

TEST(Siblings, RrcContainerPrefersR6OverR5) {
  struct Case {
    std::string folder;
    bool found;
    const char* text;
  } cases[] = {
      {SIGVANE_STUB_DIR, true, "R6 container 12\nof 2 octets\n"},
      {SIGVANE_STUB_R5_DIR, true, "R5 container 12\nof 2 octets\n"},
      {kNone, false, ""},
  };
  for (const Case& c : cases) {
    // The 'Z' fill and the length of -1 make untouched outputs visible: even when no library is
    // found, the call has to leave an empty terminated string and a length of 0.
    std::vector<char> text(nas::kSiblingTextCapacity, 'Z');
    int32_t len = -1;
    EXPECT_EQ(
        nas::CallSigvaneOnlyStratalinkIn(c.folder, kOctets, 2, 12, text.data(), text.size(), &len),
        c.found)
        << c.folder;
    EXPECT_EQ(std::string(text.data()), c.text) << c.folder;
    EXPECT_EQ(len, static_cast<int32_t>(strlen(c.text))) << c.folder;
  }
  // A buffer of ours smaller than the sibling's gets what fits, terminated.
  char small[10];
  int32_t len = 0;
  ASSERT_TRUE(nas::CallSigvaneOnlyStratalinkIn(SIGVANE_STUB_DIR, kOctets, 2, 13, small,
                                               sizeof small, &len));
  // Ten bytes hold nine characters and the terminator, and the length counts what was stored, not
  // the full text.
  EXPECT_STREQ(small, "R6 contai");
  EXPECT_EQ(len, 9);
}

TEST(Siblings, MissingFacilityLibraryReportsFalse) {
  char buf[16] = "";
  int32_t len = 0;
  nas::NasText out(buf, sizeof buf, &len);
  EXPECT_FALSE(nas::CallSigvaneMapIn(kNone, kOctets, 2, out));
  // The R5 folder serves the RRC call above but has no facility library, so the two lookups
  // succeed or fail independently.
  EXPECT_FALSE(nas::CallSigvaneMapIn(SIGVANE_STUB_R5_DIR, kOctets, 2, out));
  EXPECT_EQ(len, 0);
}

}  // namespace

namespace nas {
namespace {

// The call table's entries take no folder, so each wrapper fixes one.
bool StubFacility(const uint8_t* octets, int32_t count, NasText& out) {
  return CallSigvaneMapIn(SIGVANE_STUB_DIR, octets, count, out);
}
bool StubRrc(const uint8_t* octets, int32_t count, int32_t kind, char* out, size_t capacity,
             int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(SIGVANE_STUB_DIR, octets, count, kind, out, capacity,
                                     outLength);
}
bool MissingFacility(const uint8_t* octets, int32_t count, NasText& out) {
  return CallSigvaneMapIn(kNone, octets, count, out);
}
bool MissingRrc(const uint8_t* octets, int32_t count, int32_t kind, char* out, size_t capacity,
                int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(kNone, octets, count, kind, out, capacity, outLength);
}

std::string PrintMembers(const NasSiblingCalls* calls, int32_t rrcBits) {
  NasStructDesc type("Holder");
  NasBinaryDesc octets64("Octets", 64, false);
  type.AddMember("FacilityBody", NasTypeRef(&octets64, false), false);
  type.AddMember("UTRANClassmark", NasTypeRef(&octets64, false), false);
  type.AddMember("HandoverToUtranCommand", NasTypeRef(&octets64, false), false);
  NasStructValue v(&type);
  const uint8_t octets[] = {0xA1, 0x05, 0x06};
  // The last argument counts bits: 16 of the three octets print as 0xA105, while 8 print as 0xA1.
  v.SetMember(0, NasBinaryValue::FromBits(&octets64, octets, 3, 16));
  v.SetMember(1, NasBinaryValue::FromBits(&octets64, octets, 3, rrcBits));
  v.SetMember(2, NasBinaryValue::FromBits(&octets64, octets, 3, 8));
  char buf[512] = "";
  int32_t len = 0;
  NasText out(buf, sizeof buf, &len);
  SetSiblingCalls(calls);
  PrintValue(&v, 2, out);
  // The installed table is shared state, and the caller's table is a local, so it is removed
  // before returning.
  SetSiblingCalls(nullptr);
  EXPECT_EQ(static_cast<size_t>(len), strlen(buf));
  return buf;
}

TEST(SiblingPrinting, MembersGoThroughTheSiblings) {
  const NasSiblingCalls stubs = {StubFacility, StubRrc};
  // Container text is indented line by line and set off by blank lines, whereas facility text goes
  // in unchanged with no line end, so the next member follows on the same line.
  EXPECT_EQ(PrintMembers(&stubs, 24),
            "\n"
            "  FacilityBody: 0xA105\n"
            "facility of 2 octets, first A1"
            "  UTRANClassmark: 0xA10506\n"
            "\n"
            "     R6 container 13\n"
            "     of 3 octets\n"
            "\n"
            "  HandoverToUtranCommand: 0xA1\n"
            "\n"
            "     R6 container 12\n"
            "     of 1 octets\n"
            "\n");
}

TEST(SiblingPrinting, MissingLibrariesLeaveTheGeneralLine) {
  const NasSiblingCalls missing = {MissingFacility, MissingRrc};
  const std::string want =
      "\n"
      "  FacilityBody: 0xA105\n"
      "  UTRANClassmark: 0xA10506\n"
      "\n"
      "\n"
      "  HandoverToUtranCommand: 0xA1\n"
      "\n"
      "\n";
  EXPECT_EQ(PrintMembers(&missing, 24), want);
  // A null table must print the same as calls that return false.
  EXPECT_EQ(PrintMembers(nullptr, 24), want);
  // An empty container adds no line ends.
  EXPECT_EQ(PrintMembers(&missing, 0),
            "\n"
            "  FacilityBody: 0xA105\n"
            "  UTRANClassmark: \n"
            "  HandoverToUtranCommand: 0xA1\n"
            "\n"
            "\n");
}

}  // namespace
}  // namespace nas
