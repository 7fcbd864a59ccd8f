// The NAS library's calls into its sibling libraries, against the stand-ins.

#include "nas/lib/sibling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
