// Counts of the enumerated-type catalogue. Every figure below is counted
// independently of the data files, so a dropped, duplicated or mistyped row
// in a data file shows up here.

#include "nas/enums/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using nas::enums::EnumGroups;
using nas::enums::EnumItems;
using nas::enums::EnumTypes;

TEST(EnumCatalogue, Totals) {
  std::size_t items = 0, defaults = 0, maxItems = 0;
  for (const auto& t : EnumTypes()) {
    items += t.itemCount;
    defaults += t.DefaultText() != nullptr;
    maxItems = std::max<std::size_t>(maxItems, t.itemCount);
  }
  // Three types of ours among them: TP_UD_UserDataNotWhole, 5 items,
  // SMS_COMMAND_CommandDataNotWhole, 3 items, and TAddress_AddressNotWhole,
  // 3 items.
  EXPECT_EQ(EnumTypes().size(), 588u);
  EXPECT_EQ(items, 2530u);
  EXPECT_EQ(defaults, 71u);
  EXPECT_EQ(maxItems, 49u);
}

TEST(EnumCatalogue, TypesPerWidth) {
  std::map<int, int> perWidth;
  for (const auto& t : EnumTypes()) ++perWidth[t.width];
  const std::map<int, int> expected = {{1, 305}, {2, 11}, {3, 6},  {4, 5},
                                       {8, 246}, {16, 2}, {32, 13}};
  EXPECT_EQ(perWidth, expected);
}

TEST(EnumCatalogue, DefaultTexts) {
  std::map<std::string, int> perText;
  for (const auto& t : EnumTypes()) {
    if (t.DefaultText()) ++perText[t.DefaultText()];
  }
  EXPECT_EQ(perText["reserved"], 35);
  EXPECT_EQ(perText["Reserved"], 11);
  EXPECT_EQ(perText["kbps"], 6);
  EXPECT_EQ(perText["Resevred"], 4);
  EXPECT_EQ(perText["Reseved"], 2);
  int singles = 0;
  for (const auto& [text, n] : perText) singles += n == 1;
  EXPECT_EQ(singles, 13);
  EXPECT_EQ(perText.size(), 18u);
}

// Types, items and default texts of each data file.
TEST(EnumCatalogue, PerGroup) {
  struct Expect {
    const char* group;
    std::size_t types, items, defaults;
  };
  const Expect expected[] = {
      {"message_fields", 20, 77, 5},
      {"identity_classmark", 26, 85, 0},
      {"mm_cc_elements", 36, 189, 10},
      {"gmm_elements", 28, 128, 5},
      {"qos_sm_elements", 25, 169, 11},
      {"gprs_status_timer", 27, 60, 1},
      {"rr_elements", 55, 221, 3},
      {"sms_parameters", 31, 148, 6},
      {"backup_bearer_capability", 27, 95, 10},
      {"bearer_capability", 53, 201, 7},
      {"number_cause_hlc", 20, 213, 3},
      {"classmark3_netcap", 52, 159, 0},
      {"ms_ra_capability_pco", 46, 183, 0},
      {"rr_rest_octets", 63, 258, 1},
      {"si_rest_octets", 32, 85, 1},
      {"sms_tpdu_header", 23, 122, 3},
      {"identity_codec_address", 24, 137, 5},
  };
  const auto groups = EnumGroups();
  ASSERT_EQ(groups.size(), std::size(expected));
  std::uint32_t next = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(groups[g].name);
    EXPECT_STREQ(groups[g].name, expected[g].group);
    EXPECT_EQ(groups[g].firstType, next);
    next += groups[g].typeCount;
    std::size_t items = 0, defaults = 0;
    for (const auto& t : EnumTypes().subspan(groups[g].firstType, groups[g].typeCount)) {
      EXPECT_EQ(t.group, g);
      items += t.itemCount;
      defaults += t.DefaultText() != nullptr;
    }
    EXPECT_EQ(groups[g].typeCount, expected[g].types);
    EXPECT_EQ(items, expected[g].items);
    EXPECT_EQ(defaults, expected[g].defaults);
  }
  EXPECT_EQ(next, EnumTypes().size());
}

// The rules that hold over the whole catalogue: unique names, distinct
// ascending values that fit the width, labels of printable text.
TEST(EnumCatalogue, Rules) {
  std::set<std::string> names;
  std::uint32_t nextItem = 0;
  for (const auto& t : EnumTypes()) {
    SCOPED_TRACE(t.Name());
    EXPECT_TRUE(names.insert(t.Name()).second);
    EXPECT_EQ(t.firstItem, nextItem);
    nextItem += t.itemCount;
    long long previous = -1;
    for (const auto& item : EnumItems(t)) {
      EXPECT_GT(item.value, previous);
      previous = item.value;
      if (t.width < 32) {
        EXPECT_LT(item.value, 1LL << t.width);
      }
      const std::size_t n = std::strlen(item.Label());
      EXPECT_GE(n, 1u);
      EXPECT_LE(n, 360u);
      for (const char* p = item.Label(); *p; ++p) {
        EXPECT_TRUE(*p == '\t' || (*p >= 0x20 && *p <= 0x7E)) << item.value;
      }
    }
  }
  EXPECT_EQ(nextItem, nas::enums::AllEnumItems().size());
}

TEST(EnumCatalogue, LookUp) {
  const auto* t = nas::enums::FindEnumType("IDENTITY_REQUEST_DN_IdType");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 4);
  EXPECT_STREQ(t->DefaultText(), "Reserved");
  EXPECT_STREQ(nas::enums::EnumLabel(*t, 1), "IMSI");
  EXPECT_EQ(nas::enums::EnumLabel(*t, 5), nullptr);
  EXPECT_EQ(nas::enums::FindEnumType("IDENTITY_REQUEST_DN_IdTyp"), nullptr);
  EXPECT_EQ(nas::enums::FindEnumType(""), nullptr);
  for (const auto& type : EnumTypes()) {
    EXPECT_EQ(nas::enums::FindEnumType(type.Name()), &type) << type.Name();
  }
  // Labels keep tabs, inner runs of blanks and trailing blanks.
  const auto* tp = nas::enums::FindEnumType("TP_PID_TelematicDevices0");
  ASSERT_NE(tp, nullptr);
  EXPECT_STREQ(nas::enums::EnumLabel(*tp, 24),
               "values specific to each SC, usage based on mutual agreement between the SME "
               "and the SC\t(7 combinations available for each SC)");
  const auto* rp = nas::enums::FindEnumType("T24011Address_Addr_TypeOfNumber");
  ASSERT_NE(rp, nullptr);
  EXPECT_STREQ(nas::enums::EnumLabel(*rp, 0), "unknown ");
  const auto* tmgi = nas::enums::FindEnumType("MobileId_TMGI_MCCMNCIndic");
  ASSERT_NE(tmgi, nullptr);
  EXPECT_STREQ(nas::enums::EnumLabel(*tmgi, 1), "MCC/MNC is  present");
}

}  // namespace
