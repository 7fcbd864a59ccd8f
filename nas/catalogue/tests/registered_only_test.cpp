// The descriptors kept only in the registry: the whole short-PD messages with
// their headers (SI 10ter, measurement information, enhanced measurement
// report) and the structures decoded messages lay out otherwise. Nothing
// converts them; the registry holds each once, in its place.

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/registry.h"

namespace nas {
namespace {

// Checks type descriptors by walking them, without decoding a message. Root looks a type up by
// name with CatalogueType and casts it to a struct without testing its kind, so it must be given
// struct names only. From there the tests follow members and array elements, comparing names,
// order, counts, widths and the optional and fixed flags. The registry is shared state: each test
// first calls EnsureTypesBuilt, because the lookups need the types in place, and so can run alone
// or in any order.
const NasStructDesc* Root(const char* name) {
  return static_cast<const NasStructDesc*>(CatalogueType(name));
}

// Matches the exact name, case included, and gives nullptr when there is none. Callers here use
// the result at once, so a member renamed in the catalogue must be renamed in these tests too.
const NasMemberDesc* Member(const NasStructDesc* s, const char* name) {
  for (uint32_t i = 0; i < s->MemberCount(); ++i)
    if (strcmp(s->MemberAt(i)->Name(), name) == 0) return s->MemberAt(i);
  return nullptr;
}

// Lets one comparison cover the number, spelling and order of the members together, with both
// lists printed on a mismatch.
std::vector<std::string> MemberNames(const NasStructDesc* s) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < s->MemberCount(); ++i) out.emplace_back(s->MemberAt(i)->Name());
  return out;
}

// The longest type name below t, depth first.
void Longest(const NasTypeDesc* t, std::string* best) {
  // Only a strictly longer name replaces the best, so the first one met wins a tie. The caller
  // passes an empty string to start with.
  if (strlen(t->Name()) > best->size()) *best = t->Name();
  // Structs and arrays are the two kinds descended into; any other kind counts with its own name
  // and ends the branch. The recursion keeps no record of visited types, so it relies on
  // descriptors that do not contain themselves.
  if (t->Kind() == kKindStruct) {
    auto* s = static_cast<const NasStructDesc*>(t);
    for (uint32_t i = 0; i < s->MemberCount(); ++i) Longest(s->MemberAt(i)->Type(), best);
  } else if (t->Kind() == kKindArray) {
    Longest(static_cast<const NasArrayDesc*>(t)->ElementType(), best);
  }
}

// The order matters: the first test expects these names in neighbouring registry slots, in just
// this sequence.
const char* const kRegisteredOnly[] = {
    "SYSTEM_INFORMATION_TYPE_10ter", "Measurement_information", "Enhanced_Measurement_report",
    "Group_Call_information",        "Multi_Slot_Capability",   "Dynamic_Allocation_struct",
    "Fixed_Allocation_struct",       "_3GTargetCell",           "SI10bis_Rest_Octets"};

TEST(RegisteredOnly, HeldInARowOnceEach) {
  EnsureTypesBuilt(BuildAllTypes);
  const auto& reg = NasTypeRegistry();
  std::vector<uint32_t> at;
  for (const char* name : kRegisteredOnly) {
    // The scan does not stop at the first hit, so that duplicates are counted; where then holds
    // the last one. With no hit it stays 0 and the count check reports the name.
    uint32_t seen = 0, where = 0;
    for (uint32_t i = 0; i < reg.count; ++i)
      if (strcmp(reg.items[i]->Name(), name) == 0) ++seen, where = i;
    EXPECT_EQ(seen, 1u) << name;
    // Compares pointers, not names: the lookup must return the very descriptor the registry holds.
    EXPECT_EQ(reg.items[where], CatalogueType(name)) << name;
    at.push_back(where);
  }
  // Each slot must be one above the slot before, so nothing can be registered between two of these
  // types.
  for (size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i], at[i - 1] + 1) << kRegisteredOnly[i];
  // The slot is unsigned, so taking 1 from slot 0 would wrap to a huge index in the next check.
  ASSERT_GT(at.front(), 0u);
  EXPECT_STREQ(reg.items[at.front() - 1]->Name(), "NOTIFY_APPLICATION_DATA");
}

TEST(RegisteredOnly, MemberCountsAndOrder) {
  EnsureTypesBuilt(BuildAllTypes);
  // Count, first and last member pin down each struct roughly. A struct with a single member, such
  // as Multi_Slot_Capability, names it as both first and last.
  const struct {
    const char* name;
    uint32_t members;
    const char* first;
    const char* last;
  } roots[] = {
      {"SYSTEM_INFORMATION_TYPE_10ter", 5, "RR_short_PD", "SI10ter_Rest_Octets"},
      {"Measurement_information", 27, "RR_short_PD", "E_UTRAN_CSG_Description"},
      {"Enhanced_Measurement_report", 12, "RR_short_PD", "E_UTRAN_Measurement_Report"},
      {"Group_Call_information", 4, "Group_Call_Reference", "Frequency_Short_List"},
      {"Multi_Slot_Capability", 1, "Multi_Slot_Class", "Multi_Slot_Class"},
      {"Dynamic_Allocation_struct", 23, "Extended_Dynamic_Allocation", "GAMMA_TN7"},
      {"Fixed_Allocation_struct", 13, "UPLINK_TFI_ASSIGNMENT", "Message_escape"},
      {"_3GTargetCell", 8, "FDD_ARFCN", "Sync_Case"},
      {"SI10bis_Rest_Octets", 17, "SI10bis_Sequence", "Tx_Integer"},
  };
  for (const auto& r : roots) {
    const NasStructDesc* s = Root(r.name);
    ASSERT_NE(s, nullptr) << r.name;
    // Fatal because the count is used as an index below: with fewer members than expected, members
    // - 1 would lie past the end.
    ASSERT_EQ(s->MemberCount(), r.members) << r.name;
    EXPECT_STREQ(s->MemberAt(0)->Name(), r.first) << r.name;
    EXPECT_STREQ(s->MemberAt(r.members - 1)->Name(), r.last) << r.name;
  }

  const NasStructDesc* mi = Root("Measurement_information");
  const std::vector<std::string> miMembers = {"RR_short_PD",
                                              "Message_type",
                                              "Short_layer_2_header",
                                              "BA_IND",
                                              "_3G_BA_IND",
                                              "MP_CHANGE_MARK",
                                              "MI_INDEX",
                                              "MI_COUNT",
                                              "PWRC",
                                              "REPORT_TYPE",
                                              "REPORTING_RATE",
                                              "INVALID_BSIC_REPORTING",
                                              "Real_Time_Difference_Description",
                                              "BSIC_Description",
                                              "REPORT_PRIORITY_Description",
                                              "MEASUREMENT_Parameters_Description",
                                              "extension_length",
                                              "_3G_Neighbour_Cell_Description",
                                              "_3G_MEASUREMENT_Parameters_Description",
                                              "_3G_ADDITIONAL_MEASUREMENT_Parameters_Description_2",
                                              "_700_REPORTING_OFFSET",
                                              "_700_REPORTING_THRESHOLD",
                                              "_810_REPORTING_OFFSET",
                                              "_810_REPORTING_THRESHOLD",
                                              "_3G_Supplementary_Parameters_Description",
                                              "E_UTRAN_Parameters_Description",
                                              "E_UTRAN_CSG_Description"};
  EXPECT_EQ(MemberNames(mi), miMembers);
  // the header and the plain values are mandatory, every group optional
  EXPECT_FALSE(mi->MemberAt(11)->optional);
  // Index 12 is Real_Time_Difference_Description and 26 the last member. The range also takes in
  // single values, namely extension_length and the 700 and 810 offsets and thresholds.
  for (uint32_t i = 12; i < mi->MemberCount(); ++i) EXPECT_TRUE(mi->MemberAt(i)->optional) << i;
  // A member's type is named after its parent, an underscore and the member, so a member that
  // itself starts with an underscore yields two in a row.
  EXPECT_STREQ(Member(mi, "_3G_BA_IND")->Type()->Name(), "Measurement_information__3G_BA_IND");
  auto* meas = static_cast<const NasStructDesc*>(
      Member(mi, "_3G_MEASUREMENT_Parameters_Description")->Type());
  EXPECT_EQ(meas->MemberCount(), 12u);
  EXPECT_STREQ(meas->MemberAt(0)->Name(), "Qsearch_C");
  auto* emr = Root("Enhanced_Measurement_report");
  auto* serving = static_cast<const NasStructDesc*>(Member(emr, "Serving_cell_data")->Type());
  EXPECT_EQ(serving->MemberCount(), 6u);
  auto* allocation = Root("Fixed_Allocation_struct");
  auto* power =
      static_cast<const NasStructDesc*>(Member(allocation, "Power_Control_Parameters")->Type());
  EXPECT_EQ(power->MemberCount(), 9u);
  // The rule applies at each level: struct, group and member names are joined into one. Index 8 is
  // the last of the nine members counted above.
  EXPECT_STREQ(power->MemberAt(8)->Type()->Name(),
               "Fixed_Allocation_struct_Power_Control_Parameters_GAMMA_TN7");
}

TEST(RegisteredOnly, TypeNamesAndKinds) {
  EnsureTypesBuilt(BuildAllTypes);
  const NasStructDesc* mi = Root("Measurement_information");
  // names follow the member path whole, however long
  std::string longest;
  Longest(mi, &longest);
  // Checks the length before the text, so a name cut at some buffer size is easy to tell from one
  // that is spelled differently.
  EXPECT_EQ(longest.size(), 189u);
  EXPECT_EQ(longest,
            "Measurement_information__3G_Supplementary_Parameters_Description__3G_Measurement_"
            "Control_Parameters_Description_Repeated_UTRAN_Measurement_Control_Parameters_data_"
            "UTRAN_FREQUENCY_INDEX_data");
  auto* rtdGroup =
      static_cast<const NasStructDesc*>(Member(mi, "Real_Time_Difference_Description")->Type());
  // Two arrays lie inside each other here: RTD_Struct holds up to 20 structs, whose first member
  // RTD is again an array, of bit strings. Each array's element type takes the array's name plus
  // "_data", which is why that suffix can occur twice in one name.
  auto* rtdStruct = static_cast<const NasArrayDesc*>(Member(rtdGroup, "RTD_Struct")->Type());
  EXPECT_EQ(rtdStruct->maxCount, 20u);
  auto* rtd = static_cast<const NasArrayDesc*>(
      static_cast<const NasStructDesc*>(rtdStruct->ElementType())->MemberAt(0)->Type());
  EXPECT_STREQ(rtd->Name(),
               "Measurement_information_Real_Time_Difference_Description_RTD_Struct_data_RTD");
  auto* rtdBits = static_cast<const NasBinaryDesc*>(rtd->ElementType());
  // The cast above does not test the kind, so this stops the test before fields that only a bit
  // string has are read.
  ASSERT_EQ(rtdBits->Kind(), kKindBinary);
  EXPECT_STREQ(rtdBits->Name(),
               "Measurement_information_Real_Time_Difference_Description_RTD_Struct_data_RTD_data");
  EXPECT_EQ(rtdBits->maxBits, 12u);
  // Not fixed, so the 12 bits are an upper limit and not an exact width.
  EXPECT_FALSE(rtdBits->fixed);
  auto* startRtd = static_cast<const NasArrayDesc*>(Member(rtdGroup, "BA_Index_Start_RTD")->Type());
  EXPECT_EQ(startRtd->maxCount, 2u);
  EXPECT_FALSE(startRtd->fixed);

  auto* si10ter = Root("SYSTEM_INFORMATION_TYPE_10ter");
  // Lower case here, whereas Measurement_information spells it Message_type; lookups by name must
  // respect the difference.
  EXPECT_STREQ(si10ter->MemberAt(1)->Name(), "message_type");
  auto* ccd = static_cast<const NasBinaryDesc*>(si10ter->MemberAt(3)->Type());
  EXPECT_STREQ(ccd->Name(), "SYSTEM_INFORMATION_TYPE_10ter_Cell_Channel_Description");
  // 128 bits are 16 whole octets, and with fixed set the string has exactly that width.
  EXPECT_EQ(ccd->maxBits, 128u);
  EXPECT_TRUE(ccd->fixed);
  // Member 4 is SI10ter_Rest_Octets, held as one 32-bit integer and not as a bit string or struct.
  EXPECT_EQ(static_cast<const NasIntDesc*>(si10ter->MemberAt(4)->Type())->bitWidth, 32u);

  // only the short-list elements of SI 10bis are fixed strings
  auto* si10bis = Root("SI10bis_Rest_Octets");
  // The three lists share their limits, up to 20 elements of at most 64 bits, so the fixed flag is
  // the one thing that varies by row.
  const struct {
    const char* member;
    bool fixed;
  } lists[] = {
      {"Mobile_Allocation", false}, {"Frequency_Short_List", true}, {"Frequency_List", false}};
  for (const auto& l : lists) {
    auto* a = static_cast<const NasArrayDesc*>(Member(si10bis, l.member)->Type());
    auto* e = static_cast<const NasBinaryDesc*>(a->ElementType());
    ASSERT_EQ(e->Kind(), kKindBinary) << l.member;
    EXPECT_EQ(e->maxBits, 64u) << l.member;
    EXPECT_EQ(e->fixed, l.fixed) << l.member;
    EXPECT_EQ(a->maxCount, 20u) << l.member;
  }

  auto* target = Root("_3GTargetCell");
  EXPECT_TRUE(target->MemberAt(0)->optional);
  // The array itself is mandatory although the members on both sides of it are optional.
  auto* diversity = static_cast<const NasArrayDesc*>(target->MemberAt(1)->Type());
  EXPECT_STREQ(diversity->Name(), "_3GTargetCell_Diversity");
  EXPECT_STREQ(diversity->ElementType()->Name(), "_3GTargetCell_Diversity_data");
  EXPECT_EQ(diversity->maxCount, 2u);
  EXPECT_FALSE(target->MemberAt(1)->optional);
  EXPECT_TRUE(target->MemberAt(2)->optional);

  auto* dynamic = Root("Dynamic_Allocation_struct");
  const NasTypeDesc* usf = Member(dynamic, "USF_GRANULARITY")->Type();
  // The kind is tested on the base descriptor, so no cast is needed for this member.
  EXPECT_EQ(usf->Kind(), kKindEnum);
  EXPECT_STREQ(usf->Name(), "Dynamic_Allocation_struct_USF_GRANULARITY");

  auto* group = Root("Group_Call_information");
  auto* ref = static_cast<const NasBinaryDesc*>(group->MemberAt(0)->Type());
  // 36 bits are four octets and a half, so the width must not be rounded to whole octets.
  EXPECT_EQ(ref->maxBits, 36u);
  EXPECT_TRUE(ref->fixed);
  EXPECT_FALSE(group->MemberAt(0)->optional);
}

}  // namespace
}  // namespace nas
