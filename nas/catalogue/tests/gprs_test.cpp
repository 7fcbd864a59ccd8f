// The capability, session-management and traffic flow template element types
// and the GMM message descriptors: element octets through the core decoders
// and the converters, hand-filled records of the types the CSN.1 decoders
// fill, and the GMM message descriptors and converters over hand-filled
// records (their bodies: gmm_messages_test.cpp).

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"
#include "nas/print.h"
#include "nas/registry.h"

namespace nas {
namespace {

using test::Hex;
using test::Member;

// The buffer is zero-filled before printing, so the returned C string has a terminator after
// whatever PrintValue wrote. The writer is given the buffer's size as its room; its running length
// in n is not needed here, because the string's end is found by its zero octet.
std::string Text(const NasValue* v) {
  std::vector<char> text(1 << 16, '\0');
  int32_t n = 0;
  NasText out(text.data(), text.size(), &n);
  PrintValue(v, 0, out);
  return text.data();
}

// Fills the whole record with zero octets, padding included, so presence flags and counts start at
// 0 and a test sets just the fields it is about. This suits plain data records; a record with
// members that manage memory must not be cleared this way.
template <typename Rec>
std::unique_ptr<Rec> Zeroed() {
  auto r = std::make_unique<Rec>();
  memset(r.get(), 0, sizeof(Rec));
  return r;
}

// The counted arrays of the records the CSN.1 decoders fill, whichever form
// the record keeps them in.
template <typename A>
auto& Items(A& a) {
  // The check is made at compile time for the array's own type, and the other branch is discarded,
  // so a record needs just one of the two forms. The result is a reference: writing to Items(x)[i]
  // changes the record itself.
  if constexpr (requires { a.list; })
    return a.list.item;
  else
    return a.data;
}
template <typename A>
int32_t& Count(A& a) {
  // Returned by reference so that a test can set the count, also to values the record has no room
  // for, such as 21 or -4.
  if constexpr (requires { a.list; })
    return a.list.count;
  else
    return a.count;
}

// The nodes a struct value holds (absent optional members hold none).
uint32_t Nodes(const NasValue* v) {
  // A value that is not a struct fails the test here and yields 0, since the loop below does not
  // run on a null pointer.
  auto* s = dynamic_cast<const NasStructValue*>(v);
  EXPECT_NE(s, nullptr);
  uint32_t n = 0;
  for (uint32_t i = 0; s != nullptr && i < s->MemberCount(); ++i) n += s->Member(i) != nullptr;
  return n;
}

// Counts the members the type declares, whether or not this value holds them. A zeroed
// MsNetwkCpblty gives 18 here but 7 from Nodes. The cast is unchecked, so the value must be a
// struct.
uint32_t MemberCount(const NasValue* v) {
  return static_cast<const NasStructDesc*>(v->Type())->MemberCount();
}

// An absent member and one that is not an integer value both fail the test, with the name in the
// message. The -1 that comes back then is a filler that lets the test go on.
int32_t Int(const NasValue* v, const char* name) {
  auto* n = dynamic_cast<const NasIntValue*>(Member(v, name));
  EXPECT_NE(n, nullptr) << name;
  return n != nullptr ? n->value : -1;
}

// A location packs two numbers: the upper 16 bits hold the bit offset and the lower 16 the width.
// SetLocation(&x, 4, 2) is thus read back as (4 << 16) | 2, and 0 stands for no location.
uint32_t Loc(const NasValue* v, const char* name) {
  const NasValue* m = Member(v, name);
  EXPECT_NE(m, nullptr) << name;
  return m != nullptr ? m->location : ~0u;
}

// The failure is recorded but does not stop the test, and the result is then null. Callers that go
// straight on to Count() or At() rely on the member being there.
const NasArrayValue* Array(const NasValue* v, const char* name) {
  auto* a = dynamic_cast<const NasArrayValue*>(Member(v, name));
  EXPECT_NE(a, nullptr) << name;
  return a;
}

// Works as Array does, for bit strings: the result is null after a recorded failure, and it points
// into the value passed in, so that value must outlive it.
const NasBinaryValue* Binary(const NasValue* v, const char* name) {
  auto* b = dynamic_cast<const NasBinaryValue*>(Member(v, name));
  EXPECT_NE(b, nullptr) << name;
  return b;
}

// --- session-management elements through their decoders -------------------------

struct ElementRun {
  // What one decode gave: the decoder's return value, what it wrote to stderr, and the converted
  // value, which stays null when the decoder returned a negative result.
  int result = 0;
  std::string err;
  std::unique_ptr<NasValue> value;
};

// Takes octets through one decoder into a zeroed record and from there through the matching
// converter. Rec is deduced from both function pointers, so a decoder and a converter of different
// records do not compile together.
template <typename Rec, typename Value>
ElementRun RunElement(int (*decode)(BitSource, int32_t, Rec*, int32_t),
                      Value* (*convert)(const Rec*), const std::vector<uint8_t>& octets) {
  // The heap block is exactly as long as the input, so a sanitizer can catch a decoder reading one
  // octet past the end; a vector's spare capacity could hide that. Empty input still gets one
  // octet of storage.
  auto exact = std::make_unique<uint8_t[]>(octets.empty() ? 1 : octets.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for a
  // length of 0.
  if (!octets.empty()) memcpy(exact.get(), octets.data(), octets.size());
  const int32_t bits = static_cast<int32_t>(octets.size() * 8);
  auto r = Zeroed<Rec>();
  ElementRun run;
  // Capture surrounds the decoder alone, so run.err holds nothing the converter may print.
  testing::internal::CaptureStderr();
  // The source and the last argument get the same bit count, and decoding starts at bit 0. Two
  // octets give 16, the result the linked TI test expects once both are consumed.
  run.result = decode(BitSource::FromBits(exact.get(), bits), 0, r.get(), bits);
  run.err = testing::internal::GetCapturedStderr();
  // After a negative result the record may be half filled, so it is not converted. The converter
  // hands back a raw pointer that the run owns from here on; the record itself dies with this
  // function.
  if (run.result >= 0) run.value.reset(convert(r.get()));
  return run;
}

// Binds a decoder and the converter named by pasting Type onto ToValue_, so
// ELEMENT(DecodeIE_LinkedTi, LinkedTi) calls RunElement with ToValue_LinkedTi. The lambda hides
// the record type, which lets elements of different records share one table.
#define ELEMENT(Decoder, Type) \
  [](const std::vector<uint8_t>& o) { return RunElement(Decoder, ToValue_##Type, o); }

// One table row: a label for failure messages, the input octets in hex, the run to make, and the
// expected decoder result and printed text. Rows are filled by position, so the order of the
// fields matters.
struct ElementCase {
  const char* what;
  std::string hex;
  std::function<ElementRun(const std::vector<uint8_t>&)> run;
  int result;
  const char* text;
};

// A 14-octet quality of service: uplink maximum 0x40 (64 kbps), uplink
// guaranteed 0x40 (a plain number), the rest small values.
const char kQos14[] = "23 92 1F 93 96 40 41 74 4B 40 41 12 01 02";
// A PDP address of 20 address octets.
const char kPdp20[] = "01 57 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13";

// Texts of the hand-filled records below.
#include "gprs_goldens.inc"

// The included text becomes the initialiser list itself, so it may hold nothing but rows in the
// field order of ElementCase. It stands after the constants and expected texts so that rows can
// name them.
const ElementCase kElementCases[] = {
#include "gprs_elements.inc"
};

// Compares the decoder's return value, its stderr output and the printed value for each row. The
// expected stderr is empty, so a decoder that starts to print a diagnostic fails here even if its
// result stays right.
TEST(SmElements, OctetsThroughDecoderAndConverter) {
  for (const ElementCase& c : kElementCases) {
    ElementRun run = c.run(Hex(c.hex));
    EXPECT_EQ(run.result, c.result) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    // Text needs a value to print, so a row without one ends the whole test; the rows after it are
    // not run.
    ASSERT_NE(run.value, nullptr) << c.what;
    EXPECT_EQ(Text(run.value.get()), c.text) << c.what;
  }
}

// Decodes the three-octet form and checks that the members of later octets are still in the value,
// that decoded fields know their place, and that the declared member order holds.
TEST(SmElements, QualityOfServiceMembersAndLocations) {
  // Three octets: all 27 members, those of the later octets 0 without a
  // location; the spares 0 without a location too.
  ElementRun run = RunElement(DecodeIE_QualityOfServ, ToValue_QualityOfServ, Hex("23 92 1F"));
  const NasValue* v = run.value.get();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(MemberCount(v), 27u);
  // As many nodes as declared members: no member drops out when the octets that carry it are
  // absent.
  EXPECT_EQ(Nodes(v), 27u);
  // The first octet 0x23 is 00 100 011 in bits: two spare bits, then 100, which is 4. That field
  // starts at bit 2 and is 3 bits wide, hence the location below.
  EXPECT_EQ(Int(v, "DelayClass"), 4);
  EXPECT_EQ(Loc(v, "DelayClass"), (2u << 16) | 3);
  // The third octet 0x1F is 000 11111: it starts at bit 16, three spare bits follow, and the five
  // bits from offset 19 give 31.
  EXPECT_EQ(Int(v, "MeanThroughput"), 31);
  EXPECT_EQ(Loc(v, "MeanThroughput"), (19u << 16) | 5);
  // A value of 0 alone does not tell a field that was sent as 0 from one that was not sent; the
  // location of 0 does.
  for (const char* later : {"TrafficClass", "MaximumSDUSize", "GuaranteedBitRateForUplink",
                            "SignalingIndication", "GuaranteedBitRateForUplinkExt"}) {
    EXPECT_EQ(Int(v, later), 0) << later;
    EXPECT_EQ(Loc(v, later), 0u) << later;
  }
  for (const char* spare : {"spare1", "spare2", "spare3", "spare4"}) {
    EXPECT_EQ(Int(v, spare), 0) << spare;
    EXPECT_EQ(Loc(v, spare), 0u) << spare;
  }
  // Member order: the guaranteed rates before spare4, the extended rates last.
  const auto* d = TypeDesc_QualityOfServ;
  const char* const tail[] = {"GuaranteedBitRateForUplink",
                              "GuaranteedBitRateForDownlink",
                              "spare4",
                              "SignalingIndication",
                              "SourceStatisticsDescriptor",
                              "MaximumBitRateForDownlinkExt",
                              "GuaranteedBitRateForDownlinkExt",
                              "MaximumBitRateForUplinkExt",
                              "GuaranteedBitRateForUplinkExt"};
  // The nine names cover indices 18 to 26, the end of the 27 members. Members are found by index
  // in the descriptor, so inserting one further up shifts them and fails here.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_STREQ(d->MemberAt(18 + i)->Name(), tail[i]);
  // The guaranteed uplink rate is a plain number without labels, while the member at index 12 is
  // an enumeration; the two kinds must not be swapped.
  EXPECT_EQ(d->MemberAt(18)->Type()->Kind(), kKindInt);
  EXPECT_EQ(d->MemberAt(12)->Type()->Kind(), kKindEnum);
}

// Covers both ends of the address length: no address octets at all, and more of them than the
// converted type can hold.
TEST(SmElements, PacketDataProtocolAddressBounds) {
  ElementRun none =
      RunElement(DecodeIE_PacketDataProtocolAddr, ToValue_PacketDataProtocolAddr, Hex("01 21"));
  ASSERT_NE(none.value, nullptr);
  // The two octets of the input leave nothing for the address. The member is still there, as a bit
  // string of length 0, and is not treated as absent.
  EXPECT_EQ(Binary(none.value.get(), "AddressInformation")->bitLength, 0u);
  ElementRun longer =
      RunElement(DecodeIE_PacketDataProtocolAddr, ToValue_PacketDataProtocolAddr, Hex(kPdp20));
  ASSERT_NE(longer.value, nullptr);
  const NasBinaryValue* a = Binary(longer.value.get(), "AddressInformation");
  // Twenty address octets are 160 bits, but the type holds 128, so the first 16 octets are kept
  // and the last four dropped. Octet i of the address has the value i, so bytes[15] must be 0x0F.
  EXPECT_EQ(a->bitLength, 128u);
  EXPECT_EQ(a->bytes[0], 0x00);
  EXPECT_EQ(a->bytes[15], 0x0F);
}

TEST(SmElements, LinkedTiAndGroupIdentity) {
  ElementRun ti = RunElement(DecodeIE_LinkedTi, ToValue_LinkedTi, Hex("F0 85"));
  ASSERT_NE(ti.value, nullptr);
  // Both octets are consumed. The value 5 is what the low seven bits of the second octet, 0x85,
  // hold, so a decoder that stopped after 0xF0 would fail here.
  EXPECT_EQ(ti.result, 16);
  EXPECT_STREQ(ti.value->Type()->Name(), "LinkedTi");
  EXPECT_STREQ(TypeDesc_LinkedTi->MemberAt(0)->Name(), "TIValue");
  EXPECT_EQ(Int(ti.value.get(), "TIValue"), 5);
  EXPECT_EQ(Int(ti.value.get(), "TIFlag"), 1);
  // Unlike the quality of service, this element's members carry no location although they were
  // decoded.
  EXPECT_EQ(Loc(ti.value.get(), "TIValue"), 0u);
  EXPECT_EQ(Loc(ti.value.get(), "TIFlag"), 0u);

  // The group identity has its numbers, also when they are all 0, once they
  // were decoded; a service identity alone has none.
  auto tmgi = Zeroed<rec::TempMobileGroupId>();
  std::unique_ptr<NasStructValue> alone(ToValue_TempMobileGroupId(tmgi.get()));
  EXPECT_EQ(Member(alone.get(), "Numbers"), nullptr);
  // The flag alone decides whether the numbers appear. The digits stay 0 here, so a converter that
  // judged by their content would wrongly leave them out.
  tmgi->numbersPresent = 1;
  std::unique_ptr<NasStructValue> v(ToValue_TempMobileGroupId(tmgi.get()));
  ASSERT_NE(Member(v.get(), "Numbers"), nullptr);
  // Compares descriptor addresses: the member uses the one shared type and not a copy of it. The
  // owns check below says the same from the other side, as the group identity merely refers to
  // that type.
  EXPECT_EQ(Member(v.get(), "Numbers")->Type(), TypeDesc_TempMobileNumbers);
  EXPECT_FALSE(TypeDesc_TempMobileGroupId->MemberAt(1)->type.owns);
  EXPECT_EQ(Int(Member(v.get(), "Numbers"), "MNC3"), 0);
}

// 15 filters of 7 components (protocol identifiers 0x30 + filter + component)
// and 16 one-octet parameters, as the element carries them.
std::vector<uint8_t> FullTft() {
  // 0x3F is 001 1 1111 in bits: operation code 1, the E bit, and 15 in the low four bits.
  std::vector<uint8_t> o = {0x3F};  // create new TFT, E bit, 15 filters
  for (int f = 0; f < 15; ++f) {
    // The low four bits hold the identifier and the next two the direction, so filter 14 is 0x1E
    // and is read back as direction 1, identifier 14.
    o.push_back(static_cast<uint8_t>(0x10 | f));  // uplink, identifier f
    o.push_back(static_cast<uint8_t>(200 + f));   // evaluation precedence
    // The length of the filter's contents: seven components of two octets, a type and one value.
    o.push_back(14);
    for (int c = 0; c < 7; ++c) {
      o.push_back(0x30);
      // Gives each component its own value, so a mix-up of filters or components shows. The
      // largest is 16 * 14 + 6 = 230, which still fits an octet.
      o.push_back(static_cast<uint8_t>(16 * f + c));
    }
  }
  // Each parameter is an identifier, a length of 1 and one content octet. The whole element is 1 +
  // 15 * 17 + 16 * 3 = 304 octets.
  for (int p = 0; p < 16; ++p) {
    o.push_back(static_cast<uint8_t>(p + 1));
    o.push_back(1);
    o.push_back(static_cast<uint8_t>(0xA0 + p));
  }
  return o;
}

// Fills the template to its maxima of 15 filters, 7 components and 16 parameters and checks that
// nothing is lost or reordered on the way, then looks at the empty and nearly empty records.
TEST(SmElements, TrafficFlowTemplateConvertsWhole) {
  const std::vector<uint8_t> octets = FullTft();
  ElementRun run = RunElement(DecodeIE_TrafficFlowTemplate, ToValue_TrafficFlowTemplate, octets);
  ASSERT_NE(run.value, nullptr);
  // The decoder must consume the whole element, 304 octets or 2432 bits. A result short of that
  // would mean the parameters after the filters were not fully read.
  EXPECT_EQ(run.result, static_cast<int>(octets.size() * 8));
  const NasValue* v = run.value.get();
  EXPECT_EQ(Int(v, "TFTOperationCode"), 1);
  const NasArrayValue* filters = Array(v, "PacketFilters");
  // The count has to be right before At(f) is used, so a mismatch ends the test here. The inner
  // lists are guarded in the same way.
  ASSERT_EQ(filters->Count(), 15u);
  for (uint32_t f = 0; f < 15; ++f) {
    const NasValue* pf = filters->At(f);
    EXPECT_STREQ(pf->Type()->Name(), "TrafficFlowTemplate_PacketFilters_data");
    EXPECT_EQ(Int(pf, "PacketFilterId"), static_cast<int32_t>(f));
    EXPECT_EQ(Int(pf, "PacketFilterDirection"), 1);
    EXPECT_EQ(Int(pf, "PacketFilterEvalPrecedence"), static_cast<int32_t>(200 + f));
    const NasArrayValue* comps = Array(pf, "FilterContents");
    ASSERT_EQ(comps->Count(), 7u);
    for (uint32_t c = 0; c < 7; ++c) {
      EXPECT_EQ(Int(comps->At(c), "ComponentTypeId"), 0x30);
      const NasBinaryValue* data = Binary(comps->At(c), "ComponentData");
      ASSERT_EQ(data->bitLength, 8u);
      EXPECT_EQ(data->bytes[0], 16 * f + c);
    }
  }
  const NasArrayValue* params = Array(v, "PacketParameters");
  ASSERT_EQ(params->Count(), 16u);
  for (uint32_t p = 0; p < 16; ++p) {
    EXPECT_EQ(Int(params->At(p), "ParameterId"), static_cast<int32_t>(p + 1));
    EXPECT_EQ(Binary(params->At(p), "Contents")->bytes[0], 0xA0 + p);
    // Entries of the parameter list have no location of their own, even when they come from
    // decoded octets.
    EXPECT_EQ(params->At(p)->location, 0u);
  }
  // Only the top type is registered; the nested ones live inside it.
  EnsureTypesBuilt(BuildAllTypes);
  EXPECT_NE(CatalogueType("TrafficFlowTemplate"), nullptr);
  EXPECT_EQ(CatalogueType("TrafficFlowTemplate_PacketFilters_data"), nullptr);

  // Both counts 0: the operation code and two empty arrays; a filter without
  // components has an empty FilterContents.
  auto r = Zeroed<rec::TrafficFlowTemplate>();
  std::unique_ptr<NasStructValue> empty(ToValue_TrafficFlowTemplate(r.get()));
  // The empty arrays count as nodes: a list without entries is present with Count() 0 and does not
  // become an absent member.
  EXPECT_EQ(Nodes(empty.get()), 3u);
  EXPECT_EQ(Array(empty.get(), "PacketFilters")->Count(), 0u);
  EXPECT_EQ(Array(empty.get(), "PacketParameters")->Count(), 0u);
  r->filters.count = 1;
  r->filters.item[0].components.count = 2;
  // The first component is filled to the full 256 bits, which are the 32 octets set below. The
  // second is left at 0 bits, and must still appear as an entry with empty data.
  r->filters.item[0].components.item[0].bitLength = 256;
  memset(r->filters.item[0].components.item[0].value, 0x5A, 32);
  std::unique_ptr<NasStructValue> one(ToValue_TrafficFlowTemplate(r.get()));
  const NasArrayValue* comps = Array(Array(one.get(), "PacketFilters")->At(0), "FilterContents");
  ASSERT_EQ(comps->Count(), 2u);
  EXPECT_EQ(Binary(comps->At(0), "ComponentData")->bitLength, 256u);
  EXPECT_EQ(Binary(comps->At(1), "ComponentData")->bitLength, 0u);
}

// --- the types the CSN.1 decoders fill, over hand-filled records ----------------

TEST(CapabilityTypes, NetworkCapability) {
  auto r = Zeroed<rec::MsNetwkCpblty>();
  std::unique_ptr<NasStructValue> zero(ToValue_MsNetwkCpblty(r.get()));
  EXPECT_EQ(MemberCount(zero.get()), 18u);
  // Seven of the 18 members are mandatory and appear even when 0; the other 11 depend on a
  // presence flag and are left out of a zeroed record.
  EXPECT_EQ(Nodes(zero.get()), 7u);
  EXPECT_EQ(Int(zero.get(), "Revision_level_indicator"), 0);

  r->GEA_1 = 1;
  r->SS_Screening_Indicator = 3;
  SetLocation(&r->loc[4], 4, 2);
  r->GEA_2 = 1;  // its flag is 0: stays out
  std::unique_ptr<NasStructValue> v(ToValue_MsNetwkCpblty(r.get()));
  EXPECT_EQ(Nodes(v.get()), 7u);
  EXPECT_EQ(Loc(v.get(), "SS_Screening_Indicator"), (4u << 16) | 2);
  EXPECT_EQ(Text(v.get()), std::string(kNetcapText));
  r->GEA_2_present = 1;
  r->SRVCC_to_GERAN_UTRAN_capability_present = 1;
  // Presence flags are read during conversion, so the changed record has to be converted again.
  // Two flags add two nodes, from 7 to 9, and the GEA_2 value stored earlier now shows.
  v.reset(ToValue_MsNetwkCpblty(r.get()));
  EXPECT_EQ(Nodes(v.get()), 9u);
  EXPECT_EQ(Int(v.get(), "GEA_2"), 1);
}

// Checks that the 22 mandatory fields appear whatever the record holds, and that optional ones
// appear through their flags.
TEST(CapabilityTypes, ShortClassmark3) {
  auto r = Zeroed<rec::Classmark3Value>();
  std::unique_ptr<NasStructValue> v(ToValue_Classmark3Value(r.get()));
  EXPECT_EQ(MemberCount(v.get()), 55u);
  EXPECT_EQ(Nodes(v.get()), 22u);
  uint32_t optional = 0;
  // Adds the optional flags of the descriptor. 33 optional and 22 mandatory members make up the
  // 55, which ties the descriptor to what the converter leaves out of a zeroed record.
  for (uint32_t i = 0; i < 55; ++i) optional += TypeDesc_Classmark3Value->MemberAt(i)->optional;
  EXPECT_EQ(optional, 33u);
  // What a decoder stores of a short classmark: the first fields and the
  // optional ones it found.
  r->Multiband_supported = 5;
  SetLocation(&r->loc[0], 1, 3);
  r->A5_7 = 1;
  r->Associated_Radio_Capability_2 = 4;
  r->Associated_Radio_Capability_2_present = 1;
  r->Associated_Radio_Capability_1 = 9;
  r->Associated_Radio_Capability_1_present = 1;
  r->Length = 15;
  r->Length_present = 1;
  v.reset(ToValue_Classmark3Value(r.get()));
  // Three flags were set, so 22 becomes 25. Multiband_supported and A5_7 are mandatory and were
  // already counted, so giving them values adds no node.
  EXPECT_EQ(Nodes(v.get()), 25u);
  EXPECT_EQ(Int(v.get(), "Multiband_supported"), 5);
  EXPECT_EQ(Loc(v.get(), "Multiband_supported"), (1u << 16) | 3);
  EXPECT_EQ(Int(v.get(), "Associated_Radio_Capability_1"), 9);
  EXPECT_EQ(Member(v.get(), "Associated_Radio_Capability_1")->Type()->Kind(), kKindInt);
  EXPECT_EQ(Int(v.get(), "Length"), 15);
  EXPECT_EQ(Member(v.get(), "FLO_Iu_Capability"), nullptr);
  // A mandatory field that a short classmark does not reach still converts, as 0 without a
  // location.
  EXPECT_EQ(Int(v.get(), "E_UTRA_TDD_support"), 0);
  EXPECT_EQ(Loc(v.get(), "E_UTRA_TDD_support"), 0u);
  EXPECT_EQ(Text(v.get()), std::string(kClassmark3Text));
}

TEST(CapabilityTypes, ReceiveNPduNumbers) {
  auto r = Zeroed<rec::ReceiveNPduNumbersList>();
  std::unique_ptr<NasStructValue> v(ToValue_ReceiveNPduNumbersList(r.get()));
  EXPECT_EQ(Nodes(v.get()), 2u);  // two empty arrays, not empty slots
  EXPECT_EQ(Array(v.get(), "sapi")->Count(), 0u);
  // The two lists get different lengths, 3 and 2, so a converter that used one count for both
  // would fail.
  Count(r->sapi) = 3;
  Count(r->Receive_N_PDU_Number_value) = 2;
  for (int i = 0; i < 3; ++i) {
    Items(r->sapi)[i] = static_cast<uint8_t>(5 + i);
    // The entries get the offsets 0, 12 and 24 with a width of 4, so entry 2 must come back as (24
    // << 16) | 4. This shows that each entry keeps its own location.
    SetLocation(&r->sapi.loc[i], 12 * i, 4);
  }
  Items(r->Receive_N_PDU_Number_value)[0] = 0x12;
  Items(r->Receive_N_PDU_Number_value)[1] = 0xFF;
  v.reset(ToValue_ReceiveNPduNumbersList(r.get()));
  ASSERT_EQ(Array(v.get(), "sapi")->Count(), 3u);
  EXPECT_EQ(Array(v.get(), "sapi")->At(2)->location, (24u << 16) | 4);
  EXPECT_STREQ(Array(v.get(), "sapi")->At(0)->Type()->Name(), "ReceiveNPduNumbersList_sapi_data");
  EXPECT_EQ(Array(v.get(), "Receive_N_PDU_Number_value")->Count(), 2u);
  EXPECT_EQ(Text(v.get()), std::string(kNPduText));
}

// Checks nested optional structs inside lists, and the difference between a struct that is absent
// and one that is present but empty.
TEST(CapabilityTypes, RadioAccessCapability) {
  auto r = Zeroed<rec::MsRadioAccessCpblty>();
  std::unique_ptr<NasStructValue> v(ToValue_MsRadioAccessCpblty(r.get()));
  const NasValue* part = Member(v.get(), "MS_RA_capability_value_part");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(Nodes(part), 4u);
  for (const char* a : {"Access_Technology_Type", "Access_capabilities", "Length",
                        "Additional_access_technologies"})
    EXPECT_EQ(Array(part, a)->Count(), 0u) << a;
  EnsureTypesBuilt(BuildAllTypes);
  EXPECT_NE(CatalogueType("MsRadioAccessCpblty"), nullptr);
  // The value part is a nested type owned by the outer one, so the catalogue does not find it by
  // name.
  EXPECT_EQ(CatalogueType("MsRadioAccessCpblty_MS_RA_capability_value_part"), nullptr);

  auto& vp = r->MS_RA_capability_value_part;
  Count(vp.Access_Technology_Type) = 2;
  Items(vp.Access_Technology_Type)[0] = 1;
  Items(vp.Access_Technology_Type)[1] = 15;
  // Element 0: both flags 0, an empty struct. Element 1: A5 bits and a
  // multislot capability without any of its own flags.
  Count(vp.Access_capabilities) = 2;
  // Taken by reference, as is inner below: a copy would leave the record unchanged and the
  // conversion would see zeros.
  auto& caps = Items(vp.Access_capabilities)[1];
  caps.Length_present = 1;
  caps.Length = 44;
  caps.Access_capabilities_present = 1;
  auto& inner = caps.Access_capabilities;
  inner.A5_bits_present = 1;
  inner.A5_bits.A5_1 = 1;
  inner.A5_bits.A5_7 = 1;
  inner.Multislot_capability_present = 1;
  inner.RF_Power_Capability_present = 1;
  inner.RF_Power_Capability = 4;
  Count(vp.Length) = 1;
  Items(vp.Length)[0] = 127;
  Count(vp.Additional_access_technologies) = 1;
  auto& extra = Items(vp.Additional_access_technologies)[0];
  extra.Access_Technology_Type = 3;
  extra.GMSK_Power_Class = 4;
  extra._8PSK_Power_Class = 2;
  v.reset(ToValue_MsRadioAccessCpblty(r.get()));
  part = Member(v.get(), "MS_RA_capability_value_part");
  const NasArrayValue* list = Array(part, "Access_capabilities");
  ASSERT_EQ(list->Count(), 2u);
  // An entry with neither flag set stays in the list as a struct without nodes. Dropping it would
  // shift the entries after it.
  EXPECT_EQ(Nodes(list->At(0)), 0u);
  const NasValue* in = Member(list->At(1), "Access_capabilities");
  ASSERT_NE(in, nullptr);
  // The three flags set above give three nodes: the A5 bits, the multislot capability and the
  // power capability.
  EXPECT_EQ(Nodes(in), 3u);
  // Two of the A5 bits were set, yet there are seven nodes: once the group is present its bits are
  // mandatory. The multislot capability below is present too, but its members have flags of their
  // own, so it is empty.
  EXPECT_EQ(Nodes(Member(in, "A5_bits")), 7u);
  EXPECT_EQ(Nodes(Member(in, "Multislot_capability")), 0u);
  EXPECT_EQ(Text(v.get()), std::string(kRaCapText));
}

TEST(CapabilityTypes, ProtocolConfigurationOptions) {
  auto r = Zeroed<rec::ProtocolCfgOpt>();
  std::unique_ptr<NasStructValue> v(ToValue_ProtocolCfgOpt(r.get()));
  // The configuration protocol and the two empty lists.
  EXPECT_EQ(Nodes(v.get()), 3u);
  EXPECT_EQ(Array(v.get(), "ProtocolCfgs")->Count(), 0u);
  EXPECT_EQ(Array(v.get(), "ContainerCfgs")->Count(), 0u);

  Count(r->ProtocolCfgs) = 4;
  Count(r->ContainerCfgs) = 4;
  for (int i = 0; i < 4; ++i) {
    auto& p = Items(r->ProtocolCfgs)[i];
    p.ProtocolId = static_cast<uint16_t>(0x8021 + i);
    p.Length = static_cast<uint8_t>(i == 0 ? 9 : i);  // entry 0 holds no bits all the same
    // The entries hold 0, 8, 16 and 24 bits. The Length member is passed on as a number and does
    // not decide how much of the contents is converted; entry 0 says 9 and still holds no bits.
    p.Contents_bits = 8 * i;
    // Fills the whole contents array, beyond the bits in use, so a converter that took too much
    // would bring visible octets into the text.
    memset(p.Contents, 0x11 * (i + 1), sizeof p.Contents);
    auto& c = Items(r->ContainerCfgs)[i];
    c.ContainerId = static_cast<uint16_t>(0xFF00 + i);  // no label: all 16 bits kept
    c.Length = 200;  // the bit count alone says what the contents hold
  }
  // 2040 bits are 255 octets, the most the contents can hold; the other three containers stay at 0
  // bits.
  Items(r->ContainerCfgs)[3].Contents_bits = 2040;
  r->ConfigurationProtocol = 0;
  v.reset(ToValue_ProtocolCfgOpt(r.get()));
  const NasArrayValue* prot = Array(v.get(), "ProtocolCfgs");
  const NasArrayValue* cont = Array(v.get(), "ContainerCfgs");
  ASSERT_EQ(prot->Count(), 4u);
  ASSERT_EQ(cont->Count(), 4u);
  EXPECT_EQ(Int(prot->At(1), "ProtocolId"), 0x8022);
  EXPECT_EQ(Binary(prot->At(0), "Contents")->bitLength, 0u);
  EXPECT_EQ(Binary(prot->At(3), "Contents")->bitLength, 24u);
  EXPECT_EQ(Int(cont->At(2), "ContainerId"), 0xFF02);
  EXPECT_EQ(Int(cont->At(2), "Length"), 200);
  EXPECT_EQ(Binary(cont->At(2), "Contents")->bitLength, 0u);
  EXPECT_EQ(Binary(cont->At(3), "Contents")->bitLength, 2040u);
  // The text of the protocol entries (the containers print alike).
  Count(r->ContainerCfgs) = 0;
  v.reset(ToValue_ProtocolCfgOpt(r.get()));
  EXPECT_EQ(Text(v.get()), std::string(kPcoText));
}

// Counts and bit counts past the records' room convert only what the room
// holds (the sanitizers watch the reads).
TEST(CapabilityTypes, CountsPastTheirMaximaStayInBounds) {
  auto npdu = Zeroed<rec::ReceiveNPduNumbersList>();
  Count(npdu->sapi) = 21;
  // A negative count must give an empty list. Taken as an unsigned number it would be huge.
  Count(npdu->Receive_N_PDU_Number_value) = -4;
  std::unique_ptr<NasStructValue> v(ToValue_ReceiveNPduNumbersList(npdu.get()));
  EXPECT_EQ(Array(v.get(), "sapi")->Count(), 20u);
  EXPECT_EQ(Array(v.get(), "Receive_N_PDU_Number_value")->Count(), 0u);

  auto ra = Zeroed<rec::MsRadioAccessCpblty>();
  auto& vp = ra->MS_RA_capability_value_part;
  // Each of the four lists is cut to its own room of 20, whether the count is one too high or
  // close to the limit of a 32-bit integer.
  Count(vp.Access_Technology_Type) = 1000;
  Count(vp.Access_capabilities) = 21;
  Count(vp.Length) = 0x7FFFFFFF;
  Count(vp.Additional_access_technologies) = 25;
  v.reset(ToValue_MsRadioAccessCpblty(ra.get()));
  const NasValue* part = Member(v.get(), "MS_RA_capability_value_part");
  for (const char* a : {"Access_Technology_Type", "Access_capabilities", "Length",
                        "Additional_access_technologies"})
    EXPECT_EQ(Array(part, a)->Count(), 20u) << a;

  auto pco = Zeroed<rec::ProtocolCfgOpt>();
  Count(pco->ProtocolCfgs) = 5;
  Count(pco->ContainerCfgs) = 9;
  // Entry 3 is the last that fits, so this checks the count and the bit count at once: 5 entries
  // become 4, and 5000 bits become 2040. The negative bit count below becomes 0.
  Items(pco->ProtocolCfgs)[3].Contents_bits = 5000;
  Items(pco->ContainerCfgs)[0].Contents_bits = -7;
  v.reset(ToValue_ProtocolCfgOpt(pco.get()));
  ASSERT_EQ(Array(v.get(), "ProtocolCfgs")->Count(), 4u);
  EXPECT_EQ(Binary(Array(v.get(), "ProtocolCfgs")->At(3), "Contents")->bitLength, 2040u);
  EXPECT_EQ(Binary(Array(v.get(), "ContainerCfgs")->At(0), "Contents")->bitLength, 0u);

  auto tft = Zeroed<rec::TrafficFlowTemplate>();
  // Each limit is passed on the last entry that still fits: 16 filters become 15, 8 components in
  // filter 14 become 7, and 300 bits in component 6 become 256.
  tft->filters.count = 16;
  tft->filters.item[14].components.count = 8;
  tft->filters.item[14].components.item[6].bitLength = 300;
  tft->parameters.count = 17;
  tft->parameters.item[15].contents.count = 320;  // the record holds more than the type
  v.reset(ToValue_TrafficFlowTemplate(tft.get()));
  const NasArrayValue* filters = Array(v.get(), "PacketFilters");
  ASSERT_EQ(filters->Count(), 15u);
  const NasArrayValue* comps = Array(filters->At(14), "FilterContents");
  ASSERT_EQ(comps->Count(), 7u);
  EXPECT_EQ(Binary(comps->At(6), "ComponentData")->bitLength, 256u);
  const NasArrayValue* params = Array(v.get(), "PacketParameters");
  ASSERT_EQ(params->Count(), 16u);
  EXPECT_EQ(Binary(params->At(15), "Contents")->bitLength, 256u);

  auto pdp = Zeroed<rec::PacketDataProtocolAddr>();
  pdp->address.count = 4000;
  v.reset(ToValue_PacketDataProtocolAddr(pdp.get()));
  EXPECT_EQ(Binary(v.get(), "AddressInformation")->bitLength, 128u);
}

// The leaves of the five types are named as the grammar's fields, so that the
// CSN.1 decoders can fill them by path. The value part of the radio access
// capability is the one level the grammar does not have.
TEST(CapabilityTypes, LeavesAreGrammarFields) {
  std::set<std::string> paths;
  // The path comes from the build as a macro. If the file cannot be opened the test stops, as
  // every leaf would otherwise be reported missing.
  std::ifstream ids(NAS_CSN1_IDS);
  ASSERT_TRUE(ids.good()) << NAS_CSN1_IDS;
  std::string line;
  while (std::getline(ids, line)) {
    std::istringstream in(line);
    std::string id, up, kind, width, path;
    // The fifth word on a line is the field's path; a line with fewer than five words is skipped.
    if (in >> id >> up >> kind >> width >> path) paths.insert(path);
  }
  EnsureTypesBuilt(BuildAllTypes);
  std::vector<std::string> missing;
  size_t leaves = 0;
  // Held in a std::function so that the lambda can call itself by name; captured by reference, it
  // must not outlive this test.
  std::function<void(const NasTypeDesc*, const std::string&)> walk = [&](const NasTypeDesc* t,
                                                                         const std::string& path) {
    // A list adds no step to the path: its entries share the path of the list.
    if (t->Kind() == kKindArray) {
      walk(static_cast<const NasArrayDesc*>(t)->ElementType(), path);
    } else if (t->Kind() == kKindStruct) {
      const auto* s = static_cast<const NasStructDesc*>(t);
      for (uint32_t i = 0; i < s->MemberCount(); ++i) {
        const std::string name = s->MemberAt(i)->Name();
        // Leaves out the level the grammar lacks, so the field becomes
        // MsRadioAccessCpblty.Access_Technology_Type with no value part between the two names.
        walk(s->MemberAt(i)->Type(),
             name == "MS_RA_capability_value_part" ? path : path + "." + name);
      }
    } else {
      ++leaves;
      if (paths.count(path) == 0) missing.push_back(path);
    }
  };
  for (const char* name : {"Classmark3Value", "MsNetwkCpblty", "ReceiveNPduNumbersList",
                           "MsRadioAccessCpblty", "ProtocolCfgOpt"})
    walk(CatalogueType(name), name);
  // One term for each of the five types, in the order walked, 145 in all. In the fourth, the inner
  // capabilities have 41 members, of which two are structs: these are taken off and their 7 and 11
  // leaves added. The total also guards against a walk that visits too little.
  EXPECT_EQ(leaves, 55u + 18 + 2 + (1 + 1 + 41 - 2 + 7 + 11 + 1 + 3) + (1 + 3 + 3));
  // The list is compared with an empty one, and not just its size, so that a failure prints the
  // paths that are missing.
  EXPECT_EQ(missing, std::vector<std::string>());
}

// --- GMM message descriptors ---------------------------------------------------

TEST(GmmMessages, CellNotificationAndBitStrings) {
  auto accept = Zeroed<rec::ATTACH_ACCEPT_DN>();
  std::unique_ptr<NasStructValue> v(ToValue_ATTACH_ACCEPT_DN(accept.get()));
  EXPECT_EQ(MemberCount(v.get()), 20u);
  EXPECT_STREQ(TypeDesc_ATTACH_ACCEPT_DN->MemberAt(12)->Name(), "CellNotif");
  EXPECT_EQ(v->Member(12), nullptr);
  EXPECT_EQ(Nodes(v.get()), 7u);  // six mandatory members and spare_padding
  // Only the flag is set, since this member carries no data: its node has the value 0, no location
  // and a declared width of 0 bits.
  accept->CellNotif_present = 1;
  v.reset(ToValue_ATTACH_ACCEPT_DN(accept.get()));
  auto* cell = dynamic_cast<const NasIntValue*>(v->Member(12));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->value, 0);
  EXPECT_EQ(cell->location, 0u);
  EXPECT_EQ(static_cast<const NasIntDesc*>(cell->Type())->bitWidth, 0u);
  // A present cell notification prints nothing of its own.
  accept->CellNotif_present = 0;
  std::unique_ptr<NasStructValue> without(ToValue_ATTACH_ACCEPT_DN(accept.get()));
  // The value v was converted while the flag was still set, and without after it was cleared, so
  // the two differ in that node and must still print the same.
  EXPECT_EQ(Text(v.get()), Text(without.get()));
  // Both radio priorities have records of their own.
  accept->RadioPriorityForTOM8.value = 3;
  v.reset(ToValue_ATTACH_ACCEPT_DN(accept.get()));
  EXPECT_EQ(Int(Member(v.get(), "RadioPriorityForSMS"), "RadioPriority"), 0);
  EXPECT_EQ(Int(Member(v.get(), "RadioPriorityForTOM8"), "RadioPriority"), 3);

  auto info = Zeroed<rec::GMM_INFORMATION_DN>();
  v.reset(ToValue_GMM_INFORMATION_DN(info.get()));
  EXPECT_EQ(Nodes(v.get()), 1u);
  EXPECT_NE(Member(v.get(), "spare_padding"), nullptr);
  info->LsaId_present = 1;
  // Present with 0 bits is a valid state: the member has a node with an empty bit string. Presence
  // comes from the flag, not from the bit count.
  info->LsaId_bits = 0;
  v.reset(ToValue_GMM_INFORMATION_DN(info.get()));
  EXPECT_EQ(Nodes(v.get()), 2u);
  EXPECT_EQ(Binary(v.get(), "LsaId")->bitLength, 0u);
  info->LsaId_bits = 99;  // past the 24 bits of the type
  v.reset(ToValue_GMM_INFORMATION_DN(info.get()));
  EXPECT_EQ(Binary(v.get(), "LsaId")->bitLength, 24u);

  auto auth = Zeroed<rec::AUTHENTICATION_AND_CIPHERING_REQUEST_DN>();
  auth->AuthParamRand_present = 1;
  auth->AuthParamAutn_present = 1;
  // The last of the 16 octets, to show that the full 128 bits are converted. No bit count is set
  // for these two members, so their length is fixed by the type.
  auth->AuthParamRand[15] = 0x77;
  v.reset(ToValue_AUTHENTICATION_AND_CIPHERING_REQUEST_DN(auth.get()));
  EXPECT_EQ(Binary(v.get(), "AuthParamRand")->bitLength, 128u);
  EXPECT_EQ(Binary(v.get(), "AuthParamRand")->bytes[15], 0x77);
  EXPECT_EQ(Binary(v.get(), "AuthParamAutn")->bitLength, 128u);
  EXPECT_EQ(Member(v.get(), "GprsCiphKeySequenceNum"), nullptr);

  auto resp = Zeroed<rec::AUTHENTICATION_AND_CIPHERING_RESPONSE_UP>();
  resp->AuthParamResp_present = 1;
  // The top bit is set, so in the signed 32-bit value this reads as -559038737. The cast back to
  // unsigned below shows that no bit was lost.
  resp->AuthParamResp = 0xDEADBEEF;
  v.reset(ToValue_AUTHENTICATION_AND_CIPHERING_RESPONSE_UP(resp.get()));
  EXPECT_EQ(static_cast<uint32_t>(Int(v.get(), "AuthParamResp")), 0xDEADBEEFu);
}

TEST(GmmMessages, SharedMembersAndOptionalSlots) {
  auto rau = Zeroed<rec::ROUTING_AREA_UPDATE_REQUEST_UP>();
  std::unique_ptr<NasStructValue> v(ToValue_ROUTING_AREA_UPDATE_REQUEST_UP(rau.get()));
  EXPECT_EQ(MemberCount(v.get()), 22u);
  // Compares presence with the expected rule for each index: 0 to 3 and 21 are mandatory, and the
  // rest stay empty slots at their own index, so later members do not move up.
  for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(v->Member(i) != nullptr, i <= 3 || i == 21) << i;
  rau->UENetworkCapability_present = 1;
  rau->UENetworkCapability_bits = 16;
  rau->OldPTmsiSign_present = 1;
  v.reset(ToValue_ROUTING_AREA_UPDATE_REQUEST_UP(rau.get()));
  EXPECT_EQ(Binary(v.get(), "UENetworkCapability")->bitLength, 16u);
  // No bit count was set for this one: its 24 bits are fixed, while the length of the network
  // capability above comes from the record.
  EXPECT_EQ(Binary(v.get(), "OldPTmsiSign")->bitLength, 24u);

  EnsureTypesBuilt(BuildAllTypes);
  const NasStructDesc* req = TypeDesc_ATTACH_REQUEST_UP;
  // The capability types are compared by address: the message refers to the shared descriptors and
  // does not own them. Types made for the message alone carry its name as a prefix, as the two
  // names further down show.
  EXPECT_EQ(req->MemberAt(0)->Type(), TypeDesc_MsNetwkCpblty);
  EXPECT_EQ(req->MemberAt(6)->Type(), TypeDesc_MsRadioAccessCpblty);
  EXPECT_EQ(req->MemberAt(12)->Type(), TypeDesc_Classmark3Value);
  EXPECT_STREQ(req->MemberAt(12)->Name(), "MobileStationClassmark3");
  EXPECT_FALSE(req->MemberAt(12)->type.owns);
  EXPECT_STREQ(req->MemberAt(2)->Type()->Name(), "ATTACH_REQUEST_UP_GprsCiphKeySequenceNum");
  EXPECT_STREQ(req->MemberAt(17)->Type()->Name(), "ATTACH_REQUEST_UP_spare_padding");
  EXPECT_STREQ(TypeDesc_SERVICE_REQUEST_UP->MemberAt(0)->Name(),
               "CiphKeySequenceNumCiphKeySequenceNum");
  EXPECT_EQ(TypeDesc_ROUTING_AREA_UPDATE_COMPLETE_UP->MemberAt(0)->Type(),
            TypeDesc_ReceiveNPduNumbersList);
  // Enumerated members are declared with 8 bits.
  for (const NasStructDesc* d :
       {TypeDesc_SERVICE_REQUEST_UP, TypeDesc_IDENTITY_REQUEST_B_DN, TypeDesc_DETACH_ACCEPT_DN}) {
    for (uint32_t i = 0; i < d->MemberCount(); ++i) {
      const NasTypeDesc* t = d->MemberAt(i)->Type();
      if (t->Kind() == kKindEnum) {
        // Enumeration descriptors are read here as integer descriptors, which is where the bit
        // width is kept.
        EXPECT_EQ(static_cast<const NasIntDesc*>(t)->bitWidth, 8u) << t->Name();
      }
    }
  }
  // A service type no label names converts unchanged.
  auto sr = Zeroed<rec::SERVICE_REQUEST_UP>();
  sr->ServType = 0xEE;
  v.reset(ToValue_SERVICE_REQUEST_UP(sr.get()));
  EXPECT_EQ(Int(v.get(), "ServType"), 0xEE);
  // Messages of spare_padding alone.
  auto detach = Zeroed<rec::DETACH_ACCEPT_UP>();
  v.reset(ToValue_DETACH_ACCEPT_UP(detach.get()));
  EXPECT_EQ(MemberCount(v.get()), 1u);
  EXPECT_EQ(Nodes(v.get()), 1u);

  // The routing area of an update accept is the element's own record.
  auto rauAccept = Zeroed<rec::ROUTING_AREA_UPDATE_ACCEPT_DN>();
  ::nas::RoutingAreaIdenti& ra = rauAccept->RoutingAreaId;
  ra.mcc1 = 2;
  ra.lac[0] = 0x12;
  ra.lac[1] = 0x34;
  ra.rac[0] = 0x56;
  v.reset(ToValue_ROUTING_AREA_UPDATE_ACCEPT_DN(rauAccept.get()));
  const NasValue* rav = Member(v.get(), "RoutingAreaId");
  EXPECT_EQ(Int(rav, "MCC1"), 2);
  EXPECT_EQ(Binary(rav, "LAC")->bytes[1], 0x34);
  EXPECT_EQ(Binary(rav, "RAC")->bytes[0], 0x56);
}

// The order is part of the test: entry i is expected at member 37 + i of the uplink set, and the
// build registers the types in this order.
const char* const kGmmUplink[] = {"ATTACH_REQUEST_UP",
                                  "ATTACH_COMPLETE_UP",
                                  "DETACH_REQUEST_UP",
                                  "DETACH_ACCEPT_UP",
                                  "P_TMSI_REALLOCATION_COMPLETE_UP",
                                  "AUTHENTICATION_AND_CIPHERING_RESPONSE_UP",
                                  "AUTHENTICATION_AND_CIPHERING_FAILURE_UP",
                                  "IDENTITY_RESPONSE_B_UP",
                                  "ROUTING_AREA_UPDATE_REQUEST_UP",
                                  "ROUTING_AREA_UPDATE_COMPLETE_UP",
                                  "GMM_STATUS",
                                  "SERVICE_REQUEST_UP"};
// Entry i is expected at member 42 + i of the downlink set. ATTACH_REQUEST_UP and GMM_STATUS are
// in both lists, so 12 and 15 names make 25 different types.
const char* const kGmmDownlink[] = {"ATTACH_REQUEST_UP",
                                    "ATTACH_ACCEPT_DN",
                                    "ATTACH_REJECT_DN",
                                    "DETACH_REQUEST_DN",
                                    "DETACH_ACCEPT_DN",
                                    "P_TMSI_REALLOCATION_COMMAND_DN",
                                    "AUTHENTICATION_AND_CIPHERING_REQUEST_DN",
                                    "AUTHENTICATION_AND_CIPHERING_REJECT_DN",
                                    "IDENTITY_REQUEST_B_DN",
                                    "ROUTING_AREA_UPDATE_ACCEPT_DN",
                                    "ROUTING_AREA_UPDATE_REJECT_DN",
                                    "GMM_STATUS",
                                    "GMM_INFORMATION_DN",
                                    "SERVICE_ACCEPT_DN",
                                    "SERVICE_REJECT_DN"};

// Checks that the registry holds each GMM descriptor once and in order, that both sets point to
// those same descriptors, and that a message found in both converts and decodes alike through
// either.
TEST(GmmMessages, RegistryAndSets) {
  EnsureTypesBuilt(BuildAllTypes);
  // The 25 descriptors in build order: the uplink messages, then those only
  // the downlink set holds.
  std::vector<std::string> want(std::begin(kGmmUplink), std::end(kGmmUplink));
  for (const char* m : kGmmDownlink)
    if (std::find(want.begin(), want.end(), m) == want.end()) want.push_back(m);
  ASSERT_EQ(want.size(), 25u);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < NasTypeRegistry().count; ++i) {
    const std::string n = NasTypeRegistry().items[i]->Name();
    // Names are kept in registry order and duplicates are not removed, so a type registered twice
    // or out of turn makes the two lists differ.
    if (std::find(want.begin(), want.end(), n) != want.end()) got.push_back(n);
  }
  EXPECT_EQ(got, want);
  for (uint32_t i = 0; i < 12; ++i)
    EXPECT_EQ(TypeDesc_Message_set_L3Uplink->MemberAt(37 + i)->Type(), CatalogueType(kGmmUplink[i]))
        << kGmmUplink[i];
  for (uint32_t i = 0; i < 15; ++i)
    EXPECT_EQ(TypeDesc_Message_set_L3Downlink->MemberAt(42 + i)->Type(),
              CatalogueType(kGmmDownlink[i]))
        << kGmmDownlink[i];

  // A record of either set converts through the same descriptor.
  auto up = std::make_unique<rec::Message_set_L3Uplink>();
  auto down = std::make_unique<rec::Message_set_L3Downlink>();
  // The selector is one more than the member's index. GMM_STATUS is entry 10 of the uplink list,
  // member 47, so 48 selects it; in the downlink set it is entry 11, member 53, selected by 54.
  SelectMessage_L3Uplink(up.get(), 48);
  SelectMessage_L3Downlink(down.get(), 54);
  up->message.GMM_STATUS.GMMCause.value = 7;
  down->message.GMM_STATUS.GMMCause.value = 7;
  std::unique_ptr<NasUnionValue> u(ToValue_Message_set_L3Uplink(up.get()));
  std::unique_ptr<NasUnionValue> d(ToValue_Message_set_L3Downlink(down.get()));
  ASSERT_TRUE(u && d);
  EXPECT_EQ(u->chosen->Type(), TypeDesc_GMM_STATUS);
  EXPECT_EQ(d->chosen->Type(), TypeDesc_GMM_STATUS);
  EXPECT_EQ(Text(u.get()), Text(d.get()));
  // 43 selects member 42, the first GMM entry of the downlink set, which is the attach request
  // under its uplink name.
  SelectMessage_L3Downlink(down.get(), 43);
  std::unique_ptr<NasUnionValue> attach(ToValue_Message_set_L3Downlink(down.get()));
  ASSERT_NE(attach, nullptr);
  EXPECT_EQ(attach->chosen->Type(), TypeDesc_ATTACH_REQUEST_UP);

  // A status decodes through either set into the same body, without text.
  const uint8_t gmmStatus[] = {0x08, 0x20, 0x07};
  testing::internal::CaptureStderr();
  // The record still has the attach request selected from above, so the decoder has to choose the
  // status message itself. All three octets, 24 bits, are consumed, and the last of them is the
  // cause.
  EXPECT_EQ(DecodeMessageSet_L3Downlink(gmmStatus, down.get(), 24), 24);
  EXPECT_EQ(DecodeMessageSet_L3Uplink(gmmStatus, up.get(), 24), 24);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(down->message.GMM_STATUS.GMMCause.value, 7);
  EXPECT_EQ(up->message.GMM_STATUS.GMMCause.value, 7);
}

// Every enumerated type the descriptors of the core-network elements and
// messages use comes from its own factory, called once by the build.
TEST(GmmMessages, FactoriesCalledOnce) {
  const char* const kFactories[] = {
#include "gprs_factories.inc"
  };
  EnsureTypesBuilt(BuildAllTypes);
  std::map<std::string, int> calls;
  std::function<void(const NasTypeDesc*)> walk = [&](const NasTypeDesc* t) {
    if (t->Kind() == kKindEnum) ++calls[t->Name()];
    if (t->Kind() == kKindArray) {
      const auto* a = static_cast<const NasArrayDesc*>(t);
      // Follows a type only where it is owned. A shared type is reached through its owner or the
      // registry alone; following plain references too would count it several times.
      if (a->element.owns) walk(a->ElementType());
    }
    if (t->Kind() == kKindStruct || t->Kind() == kKindUnion) {
      const auto* s = static_cast<const NasCompositeDesc*>(t);
      for (uint32_t i = 0; i < s->MemberCount(); ++i)
        if (s->MemberAt(i)->type.owns) walk(s->MemberAt(i)->Type());
    }
  };
  // Each registered type is a root of its own, so what it owns is reached once from here.
  for (uint32_t i = 0; i < NasTypeRegistry().count; ++i) walk(NasTypeRegistry().items[i]);
  EXPECT_EQ(std::size(kFactories), 362u);
  // Looking up a name the walk did not meet adds it to the map with a count of 0, so a type that
  // was never built fails here as well as one built twice.
  for (const char* f : kFactories) EXPECT_EQ(calls[f], 1) << f;
}

}  // namespace
}  // namespace nas
