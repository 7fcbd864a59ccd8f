// The NAS library's calls into its sibling libraries, against the stand-ins.

#include "nas/lib/sibling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nas/print.h"
#include "nas/types.h"
#include "nas/values.h"

namespace {

const uint8_t kOctets[] = {0xA1, 0x05};

TEST(Siblings, FacilityTextIsAppended) {
  char buf[128] = "x";
  int32_t len = 1;
  nas::NasText out(buf, sizeof buf, &len);
  ASSERT_TRUE(nas::CallSigvaneMapIn(SIGVANE_STUB_DIR, kOctets, 2, out));
  EXPECT_STREQ(buf, "xfacility of 2 octets, first A1");
  EXPECT_EQ(len, 31);
}

TEST(Siblings, RrcContainerFallsBackToR5) {
  std::vector<char> text(100000, 'Z');
  int32_t len = -1;
  ASSERT_TRUE(nas::CallSigvaneOnlyStratalinkIn(SIGVANE_STUB_DIR, kOctets, 2, 12, text.data(),
                                               text.size(), &len));
  EXPECT_EQ(std::string(text.data()), "R5 container\nof 2 octets\n");
  EXPECT_EQ(len, 25);
}

TEST(Siblings, MissingLibrariesReportFalse) {
  char buf[16] = "";
  int32_t len = 0;
  nas::NasText out(buf, sizeof buf, &len);
  const std::string empty = std::string(SIGVANE_STUB_DIR) + "/none";
  EXPECT_FALSE(nas::CallSigvaneMapIn(empty, kOctets, 2, out));
  EXPECT_EQ(len, 0);
  std::vector<char> text(64, 'Z');
  int32_t n = 3;
  EXPECT_FALSE(
      nas::CallSigvaneOnlyStratalinkIn(empty, kOctets, 2, 13, text.data(), text.size(), &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(text[0], '\0');
}

}  // namespace

namespace nas {
namespace {

bool StubFacility(const uint8_t* octets, int32_t count, NasText& out) {
  return CallSigvaneMapIn(SIGVANE_STUB_DIR, octets, count, out);
}
bool StubRrc(const uint8_t* octets, int32_t count, int32_t kind, char* out, size_t capacity,
             int32_t* outLength) {
  return CallSigvaneOnlyStratalinkIn(SIGVANE_STUB_DIR, octets, count, kind, out, capacity,
                                     outLength);
}
bool Missing(const uint8_t*, int32_t, NasText&) {
  return false;
}
bool MissingRrc(const uint8_t*, int32_t, int32_t, char*, size_t, int32_t*) {
  return false;
}

std::string PrintMembers(const NasSiblingCalls* calls, int32_t rrcBits) {
  NasStructDesc type("Holder");
  type.AddMember("FacilityBody",
                 NasTypeRef(new NasBinaryDesc("Holder_FacilityBody", 64, false), true), false);
  type.AddMember("UTRANClassmark",
                 NasTypeRef(new NasBinaryDesc("Holder_UTRANClassmark", 64, false), true), false);
  NasStructValue v(&type);
  const uint8_t octets[] = {0xA1, 0x05, 0x06};
  v.SetMember(0, NasBinaryValue::FromBits(
                     static_cast<const NasBinaryDesc*>(type.MemberAt(0)->Type()), octets, 3, 16));
  v.SetMember(1,
              NasBinaryValue::FromBits(static_cast<const NasBinaryDesc*>(type.MemberAt(1)->Type()),
                                       octets, 3, rrcBits));
  char buf[512] = "";
  int32_t len = 0;
  NasText out(buf, sizeof buf, &len);
  SetSiblingCalls(calls);
  PrintValue(&v, 2, out);
  SetSiblingCalls(nullptr);
  return buf;
}

TEST(SiblingPrinting, MembersGoThroughTheSiblings) {
  const NasSiblingCalls stubs = {StubFacility, StubRrc};
  EXPECT_EQ(PrintMembers(&stubs, 24),
            "\n"
            "  FacilityBody: 0xA105\n"
            "facility of 2 octets, first A1"
            "  UTRANClassmark: 0xA10506\n"
            "\n"
            "     R5 container\n"
            "     of 3 octets\n"
            "\n");
}

TEST(SiblingPrinting, MissingLibrariesLeaveTheGeneralLine) {
  const NasSiblingCalls missing = {Missing, MissingRrc};
  const std::string want =
      "\n"
      "  FacilityBody: 0xA105\n"
      "  UTRANClassmark: 0xA10506\n"
      "\n"
      "\n";
  EXPECT_EQ(PrintMembers(&missing, 24), want);
  EXPECT_EQ(PrintMembers(nullptr, 24), want);
  // An empty container adds no line ends.
  EXPECT_EQ(PrintMembers(&missing, 0),
            "\n"
            "  FacilityBody: 0xA105\n"
            "  UTRANClassmark: \n");
}

}  // namespace
}  // namespace nas
