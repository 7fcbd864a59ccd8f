// Converters of the common, mobility and GPRS mobility element types over
// hand-filled element records.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"
#include "nas/registry.h"

namespace nas {
namespace {

using test::Member;

// Lists the member names in the order the descriptor holds them. The cast is unchecked, so v must
// be a struct value with a struct type.
std::vector<std::string> Names(const NasValue* v) {
  std::vector<std::string> out;
  const auto* t = static_cast<const NasStructDesc*>(v->Type());
  for (uint32_t i = 0; i < t->MemberCount(); ++i) out.push_back(t->MemberAt(i)->Name());
  return out;
}

// Reads a member as an integer; an enumerated value passes the cast too. When the cast yields
// null, the expectation records the failure and -1 comes back, so the test goes on.
int32_t Int(const NasValue* v, const char* name) {
  auto* n = dynamic_cast<const NasIntValue*>(Member(v, name));
  EXPECT_NE(n, nullptr) << name;
  return n != nullptr ? n->value : -1;
}

// Every member of a struct value is there, 0 and without a location.
void ExpectAllZero(const NasValue* v) {
  auto* s = dynamic_cast<const NasStructValue*>(v);
  // A failed ASSERT returns from this helper alone, so the caller's loop still goes on to the
  // remaining values.
  ASSERT_NE(s, nullptr);
  for (uint32_t i = 0; i < s->MemberCount(); ++i) {
    const NasValue* m = s->Member(i);
    ASSERT_NE(m, nullptr) << v->Type()->Name() << " member " << i;
    EXPECT_EQ(m->location, 0u) << v->Type()->Name() << " member " << i;
    // Members of other classes, such as bit strings, are checked only for presence and location.
    if (auto* n = dynamic_cast<const NasIntValue*>(m)) {
      EXPECT_EQ(n->value, 0);
    }
  }
}

TEST(ElementTypes, AllZeroRecords) {
  rec::AttachResult a{};
  rec::TmsiStatus t{};
  rec::DrxParam drx{};
  rec::GMMCause g{};
  rec::PSLCSCapabilit ps{};
  rec::NetworkFeatureSupport nf{};
  rec::RequestedMSInformation rm{};
  rec::PdpContextStatus pdp{};
  rec::GprsTimer gt{};
  rec::ServCategory sc{};
  rec::MobileStationClassmark2 cm2{};
  rec::TimeZoneAndTime tz{};
  // Fourteen converters run over twelve records, since pdp and gt each feed two. The order
  // matters: index 11 below must stay the ServCategory value.
  std::unique_ptr<NasValue> values[] = {
      std::unique_ptr<NasValue>(ToValue_AttachResult(&a)),
      std::unique_ptr<NasValue>(ToValue_TmsiStatus(&t)),
      std::unique_ptr<NasValue>(ToValue_DrxParam(&drx)),
      std::unique_ptr<NasValue>(ToValue_GMMCause(&g)),
      std::unique_ptr<NasValue>(ToValue_PSLCSCapabilit(&ps)),
      std::unique_ptr<NasValue>(ToValue_NetworkFeatureSupport(&nf)),
      std::unique_ptr<NasValue>(ToValue_RequestedMSInformation(&rm)),
      std::unique_ptr<NasValue>(ToValue_PdpContextStatus(&pdp)),
      std::unique_ptr<NasValue>(ToValue_UplinkDataStatus(&pdp)),
      std::unique_ptr<NasValue>(ToValue_GprsTimer(&gt)),
      std::unique_ptr<NasValue>(ToValue_GprsTimer2(&gt)),
      std::unique_ptr<NasValue>(ToValue_ServCategory(&sc)),
      std::unique_ptr<NasValue>(ToValue_MobileStationClassmark2(&cm2)),
      std::unique_ptr<NasValue>(ToValue_TimeZoneAndTime(&tz)),
  };
  for (const auto& v : values) ExpectAllZero(v.get());
  // ServCategory: the seven flags and its spare.
  EXPECT_EQ(Names(values[11].get()).size(), 8u);
}

TEST(ElementTypes, MemberOrderAndSpares) {
  rec::PdpContextStatus pdp{};
  std::unique_ptr<NasStructValue> p(ToValue_UplinkDataStatus(&pdp));
  // Comparing the whole list catches a renamed, missing, extra or moved member: three flags, one
  // spare and eight flags make 12 names.
  const std::vector<std::string> want = {"NSAPI_07", "NSAPI_06", "NSAPI_05", "spare1",
                                         "NSAPI_15", "NSAPI_14", "NSAPI_13", "NSAPI_12",
                                         "NSAPI_11", "NSAPI_10", "NSAPI_09", "NSAPI_08"};
  EXPECT_EQ(Names(p.get()), want);
  EXPECT_STREQ(p->Type()->MemberAt(0)->Type()->Name(), "UplinkDataStatus_NSAPI_07");
  rec::NetworkFeatureSupport nf{};
  std::unique_ptr<NasStructValue> n(ToValue_NetworkFeatureSupport(&nf));
  EXPECT_EQ(Names(n.get()).back(), "spare");
  rec::RequestedMSInformation rm{};
  std::unique_ptr<NasStructValue> r(ToValue_RequestedMSInformation(&rm));
  EXPECT_EQ(Names(r.get()).back(), "spare");
  // One core record behind two types: each keeps its own names.
  rec::GprsTimer gt{};
  gt.unit = 2;
  gt.value = 31;
  std::unique_ptr<NasStructValue> t2(ToValue_GprsTimer2(&gt));
  EXPECT_STREQ(t2->Type()->MemberAt(0)->Type()->Name(), "GprsTimer2_Unit");
  EXPECT_EQ(Int(t2.get(), "Unit"), 2);
  EXPECT_EQ(Int(t2.get(), "TimerValue"), 31);
}

TEST(ElementTypes, ValuesAndLocations) {
  rec::TmsiStatus t{};
  t.flag = 1;
  // Only the flag gets a location, so the spare's 0 below shows that a location does not spill
  // into a neighbouring member.
  SetLocation(&t.loc[HalfOctetLastBitFlag::kFlag], 27, 1);
  std::unique_ptr<NasStructValue> tv(ToValue_TmsiStatus(&t));
  EXPECT_EQ(Int(tv.get(), "spare"), 0);
  EXPECT_EQ(Member(tv.get(), "spare")->location, 0u);
  EXPECT_EQ(Int(tv.get(), "TMSIFlag"), 1);
  // A location packs its first number into the upper 16 bits and the second into the lower: 27 *
  // 65536 + 1 = 1769473.
  EXPECT_EQ(Member(tv.get(), "TMSIFlag")->location, (27u << 16) | 1);

  rec::GMMCause g{};
  g.value = 0xEE;  // no item: converted unchanged
  std::unique_ptr<NasStructValue> gv(ToValue_GMMCause(&g));
  EXPECT_EQ(Int(gv.get(), "GMMCauseValue"), 0xEE);

  rec::RoutingAreaIdenti ra{};
  // These two members have a fixed width: even an all-zero record gives 16 and 8 bits, unlike the
  // text below, whose length follows its count.
  std::unique_ptr<NasStructValue> rv(ToValue_RoutingAreaIdenti(&ra));
  EXPECT_EQ(dynamic_cast<const NasBinaryValue*>(Member(rv.get(), "LAC"))->bitLength, 16u);
  EXPECT_EQ(dynamic_cast<const NasBinaryValue*>(Member(rv.get(), "RAC"))->bitLength, 8u);

  rec::NetwkName nn{};
  std::unique_ptr<NasStructValue> empty(ToValue_NetwkName(&nn));
  EXPECT_EQ(dynamic_cast<const NasBinaryValue*>(Member(empty.get(), "TextString"))->bitLength, 0u);
  // The count is in bits, not octets: 12 bits fill the first octet and half of the second.
  nn.text.count = 12;
  nn.text.bits[0] = 0xAB;
  nn.text.bits[1] = 0xC0;
  std::unique_ptr<NasStructValue> text(ToValue_NetwkName(&nn));
  auto* ts = dynamic_cast<const NasBinaryValue*>(Member(text.get(), "TextString"));
  EXPECT_EQ(ts->bitLength, 12u);
  EXPECT_EQ(ts->bytes[0], 0xAB);

  rec::MobileId_TMGI tmgi{};
  tmgi.value[MobileId_TMGI::kTypeOfIdentity] = 5;
  // The number needs more than 16 bits, so a narrowed copy would show. The loop below checks that
  // the slots left alone stay 0.
  tmgi.value[MobileId_TMGI::kMbmsServiceId] = 0x123456;
  std::unique_ptr<NasStructValue> mv(ToValue_MobileId_TMGI(&tmgi));
  EXPECT_EQ(Int(mv.get(), "MBMSServiceID"), 0x123456);
  for (const char* digit : {"MCC1", "MCC2", "MCC3", "MNC1", "MNC2", "MNC3", "MBMSSessionIdentity"})
    EXPECT_EQ(Int(mv.get(), digit), 0) << digit;
}

TEST(ElementTypes, ArraysAndUnions) {
  rec::PlmnList plmns{};
  plmns.entries.count = 5;
  // Only the last of the five slots is set, so the check at index 4 shows that the conversion
  // reaches the end and keeps the order.
  plmns.entries.item[4].mnc3 = 9;
  std::unique_ptr<NasArrayValue> pv(ToValue_PlmnList(&plmns));
  ASSERT_EQ(pv->Count(), 5u);
  EXPECT_EQ(Int(pv->At(4), "MNC3"), 9);
  // A count outside 0 .. capacity converts only the slots there are.
  plmns.entries.count = 9;
  // The temporary owner lives until the end of the full expression, so Count() is read before the
  // array is freed.
  EXPECT_EQ(std::unique_ptr<NasArrayValue>(ToValue_PlmnList(&plmns))->Count(), 5u);
  plmns.entries.count = -3;
  EXPECT_EQ(std::unique_ptr<NasArrayValue>(ToValue_PlmnList(&plmns))->Count(), 0u);

  rec::EmergencyNumberList list{};
  list.entries.count = 6;
  // The data sits in the last entry and in its last digit, so both the outer and the nested array
  // must be converted to their full counts, 6 and 3.
  list.entries.item[5].serviceCategory.police = 1;
  list.entries.item[5].digits.count = 3;
  list.entries.item[5].digits.item[2] = 2;
  std::unique_ptr<NasArrayValue> ev(ToValue_EmergencyNumberList(&list));
  ASSERT_EQ(ev->Count(), 6u);
  EXPECT_EQ(Int(Member(ev->At(5), "ServiceCategory"), "Police"), 1);
  auto* numbers = dynamic_cast<const NasArrayValue*>(Member(ev->At(5), "Numbers"));
  ASSERT_EQ(numbers->Count(), 3u);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(numbers->At(2))->value, 2);

  rec::MobileId id{};
  std::unique_ptr<NasUnionValue> none(ToValue_MobileId(&id));
  EXPECT_EQ(none->chosenIndex, 0u);  // neither alternative: the default identity
  id.kind = 1;
  id.identity.typeOfIdentity = 1;
  std::unique_ptr<NasUnionValue> digitless(ToValue_MobileId(&id));
  // An identity without digits still has its digit member, as an empty array rather than a missing
  // one.
  EXPECT_EQ(dynamic_cast<const NasArrayValue*>(Member(digitless->chosen, "IdentityDigit"))->Count(),
            0u);
  EXPECT_EQ(Int(digitless->chosen, "IdentityType"), 1);
  // Kinds count from 1 and alternatives from 0: kind 2 becomes index 1, while kind 0 above fell
  // back to index 0.
  id.kind = 2;
  id.tmgi.value[MobileId_TMGI::kMcc1] = 7;
  std::unique_ptr<NasUnionValue> tmgi(ToValue_MobileId(&id));
  EXPECT_EQ(tmgi->chosenIndex, 1u);
  EXPECT_EQ(Int(tmgi->chosen, "MCC1"), 7);

  rec::TBCDArray digits{};
  digits.count = 2;
  digits.item[1] = 8;
  std::unique_ptr<NasArrayValue> dv(ToValue_TBCDArray(&digits));
  ASSERT_EQ(dv->Count(), 2u);
  EXPECT_STREQ(dv->At(1)->Type()->Name(), "TBCDArray_data");
}

// Built and registered, though no message refers to them.
TEST(ElementTypes, TypesNoMessageUses) {
  // No converter runs in this test to start a build, and the TypeDesc_ pointer below is read
  // directly: it stays null until its type is built.
  EnsureTypesBuilt(BuildAllTypes);
  for (const char* name : {"MMTimer", "LocationUpdType", "RoutingAreaIdenti2", "TempMobileNumbers"})
    EXPECT_NE(CatalogueType(name), nullptr) << name;
  EXPECT_STREQ(TypeDesc_LocationUpdType->MemberAt(2)->Type()->Name(), "LocationUpdType_LUT");
}

}  // namespace
}  // namespace nas
