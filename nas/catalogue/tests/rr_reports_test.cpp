// The radio resource element types of measurements, packet access, paging,
// power, area identities, classmark 2, group calls, the L/H bit and the
// neighbour cell descriptions: element octets through the core fillers, the
// bound converters and the text printer.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"
#include "nas/ie/fixed.h"
#include "nas/print.h"
#include "nas/registry.h"
#include "rr_test_util.h"

namespace nas {
namespace {

using test::Hex;
using test::Path;
using namespace rrtest;

// These names are lookup keys for CatalogueType, and TypesAndMembers checks each list's size
// against a literal. Adding or dropping a name here means changing that literal too.
const char* const kMeasurementTypes[] = {"MeasurementResults", "GPRSMeasurementResult",
                                         "MobileTimeDiff"};
// NCMode and PageMode have their own descriptors although one filler, DecodeIE_HalfOctet2Bits,
// reads both; the converter alone decides which type the value gets.
const char* const kPacketAccessTypes[] = {"ChannelRequestDesc", "MACModeAndChCodReq",
                                          "DedicatedModeOrTBF", "DedicatedModeOrTBF4b",
                                          "GPRSResumption",     "NCMode",
                                          "PageMode",           "ChannelNeeded",
                                          "PowerCommand",       "PowerCommandAndAccessType"};
const char* const kIdentityTypes[] = {"RRLocationAreaId", "RoutingAreaIdentity",
                                      "RRMobileStationClassmark2"};
// LHBit is the odd one in this group: it is a single bit read through ReadLHBit with a position,
// so its test fills the record by hand instead of going through Element.
const char* const kGroupCallTypes[] = {"APDUFlags",
                                       "ServiceSupport",
                                       "DedicatedServiceInformation",
                                       "ReducedGroupCallReference",
                                       "TalkerPriorityStatus",
                                       "TalkerIdentity",
                                       "VGCSAMRConfiguration",
                                       "DataIdentity",
                                       "LHBit"};
// MeasurementSingleResult is the entry type of MeasurementResultsList, and that list is in turn
// the last member of MeasurementResults, so a change to one of them shows in the others.
const char* const kReportTypes[] = {"MeasurementSingleResult", "MeasurementResultsList",
                                    "TRXLEVCarriers", "ExtMeasurementResults",
                                    "BitmapTypeReporting"};
// The spelling has to match the registered names letter for letter, VGCSTargeModeIndication
// included. TMultibandSupported and VGCSTargeModeIndication are checked only as descriptors below,
// with no octets run through them.
const char* const kListAndIdentityTypes[] = {
    "BaRange",    "NeighbourCellDescription", "NeighbourCellDescription2",
    "RRMobileId", "TMultibandSupported",      "VGCSTargeModeIndication"};

// Checks the registry itself: each name gives a descriptor carrying that same name, selected
// structures have the expected member counts, and nested types are the registered descriptors
// themselves.
TEST(RrReports, TypesAndMembers) {
  // This test converts nothing, so it has the types built before it looks them up by name.
  EnsureTypesBuilt(BuildAllTypes);
  struct Group {
    const char* const* names;
    // The count comes from the array and the expected number is written out by hand, so a name
    // lost from a list fails the test instead of quietly shrinking the loop.
    size_t count, expected;
  } groups[] = {
      {kMeasurementTypes, std::size(kMeasurementTypes), 3},
      {kPacketAccessTypes, std::size(kPacketAccessTypes), 10},
      {kIdentityTypes, std::size(kIdentityTypes), 3},
      {kGroupCallTypes, std::size(kGroupCallTypes), 9},
      {kReportTypes, std::size(kReportTypes), 5},
      {kListAndIdentityTypes, std::size(kListAndIdentityTypes), 6},
  };
  for (const Group& g : groups) {
    EXPECT_EQ(g.count, g.expected) << g.names[0];
    for (size_t i = 0; i < g.count; ++i) {
      const NasTypeDesc* t = CatalogueType(g.names[i]);
      // A fatal check, because the next line dereferences the descriptor. It ends the whole test,
      // so later groups are not looked at once one name is missing.
      ASSERT_NE(t, nullptr) << g.names[i];
      EXPECT_STREQ(t->Name(), g.names[i]);
    }
  }
  EXPECT_EQ(MemberCount("MeasurementResults"), 11u);
  EXPECT_EQ(MemberCount("ChannelRequestDesc"), 8u);
  // The 20 are the 17 members with values and the 3 spares that AreaIdentitiesAndClassmark2 reads
  // one by one; spare bits count as members too.
  EXPECT_EQ(MemberCount("RRMobileStationClassmark2"), 20u);
  EXPECT_EQ(MemberCount("DataIdentity"), 5u);
  EXPECT_EQ(MemberCount("TMultibandSupported"), 3u);
  EXPECT_EQ(MemberCount("VGCSTargeModeIndication"), 3u);
  // the list is shared, not copied
  auto* mr = static_cast<const NasStructDesc*>(CatalogueType("MeasurementResults"));
  // Compares addresses, not names: member 10, the last of the 11, must point to the one registered
  // list descriptor. A second descriptor with an equal name would fail here.
  EXPECT_EQ(mr->MemberAt(10)->Type(), CatalogueType("MeasurementResultsList"));
  auto* ncd = static_cast<const NasStructDesc*>(CatalogueType("NeighbourCellDescription2"));
  EXPECT_EQ(ncd->MemberAt(0)->Type(), CatalogueType("CellChannel"));
  auto* id = static_cast<const NasStructDesc*>(CatalogueType("RRMobileId"));
  // The static casts here are unchecked, so member 0 has to stay an array. Moving the digits
  // behind the identity type would make this cast wrong rather than fail an expectation.
  auto* digits = static_cast<const NasArrayDesc*>(id->MemberAt(0)->Type());
  EXPECT_STREQ(digits->Name(), "RRMobileId_IdentityDigit");
  EXPECT_STREQ(digits->ElementType()->Name(), "RRMobileId_IdentityDigit_data");
  EXPECT_EQ(digits->maxCount, 16u);
}

// Every element type the RR messages hold has its descriptor and converter.
template <typename Rec, typename Value>
Tree FromZeros(Value* (*convert)(const Rec*)) {
  // Builds a record whose bytes are all zero and converts it without decoding anything. Both
  // template arguments are deduced from the converter's signature, so a caller passes just the
  // function.
  auto r = std::make_unique<Rec>();
  memset(r.get(), 0, sizeof(Rec));
  // The record is freed when this returns, while the caller goes on using the tree, so a converter
  // must not leave pointers into the record in the values it builds.
  return Tree(convert(r.get()));
}
// Makes a table row from one word: the word as a string is the registered name, and pasted after
// ToValue_ it is the converter. It fits only where both names agree; BaRange is written out by
// hand because its converter is ToValue_BaRange_data.
#define CONVERTS(Type)                              \
  {                                                 \
#Type, [] { return FromZeros(ToValue_##Type); } \
  }

// Ties each converter to its descriptor. A zero record is enough for that, since only the type of
// the resulting value is compared; decoded contents are left to the tests below.
TEST(RrReports, EveryTypeTheMessagesHold) {
  struct Held {
    const char* name;
    // A plain function pointer: the lambdas in the rows capture nothing, so they convert to it.
    Tree (*convert)();
  } held[] = {
      CONVERTS(APDUFlags),
      CONVERTS(CellChannel),
      CONVERTS(CellDescription),
      CONVERTS(CellOptions),
      CONVERTS(CellSelParam),
      CONVERTS(CtrlChannelDesc),
      CONVERTS(RACHCtrlParam),
      CONVERTS(RRLocationAreaId),
      CONVERTS(ChannelMode),
      CONVERTS(RRCause),
      CONVERTS(ChannelNeeded),
      CONVERTS(ChannelRequestDesc),
      CONVERTS(CipherModeSetting),
      CONVERTS(CipherResponse),
      CONVERTS(CipheringKeySequenceNumber),
      CONVERTS(ClassmarkEnquiryMask),
      CONVERTS(DataIdentity),
      CONVERTS(DedicatedModeOrTBF4b),
      CONVERTS(DedicatedServiceInformation),
      CONVERTS(DescGrpOrBcastCallRef),
      CONVERTS(EstablishmentCauseRandomReference),
      CONVERTS(ExtMeasurementResults),
      CONVERTS(FreqChannelSeq),
      CONVERTS(GPRSMeasurementResult),
      CONVERTS(GPRSResumption),
      CONVERTS(GroupChannelDescription2),
      CONVERTS(GrpChannelDesc),
      CONVERTS(MACModeAndChCodReq),
      CONVERTS(MeasurementResults),
      CONVERTS(MobileAllocation),
      CONVERTS(MobileTimeDiff),
      CONVERTS(NCMode),
      CONVERTS(PageMode),
      CONVERTS(PowerCommand),
      CONVERTS(PowerCommandAndAccessType),
      CONVERTS(ReducedGroupCallReference),
      CONVERTS(RequestReference),
      CONVERTS(RoutingAreaIdentity),
      CONVERTS(RRClassmark3Value),
      CONVERTS(RRMobileStationClassmark2),
      CONVERTS(ServiceSupport),
      CONVERTS(StartingTime),
      CONVERTS(SyncInd),
      CONVERTS(TalkerIdentity),
      CONVERTS(TalkerPriorityStatus),
      CONVERTS(TChDesc),
      CONVERTS(TChDesc3),
      CONVERTS(TimingAdvance),
      CONVERTS(VGCSAMRConfiguration),
      // the frequency-list and identity elements
      {"BaRange", [] { return FromZeros(ToValue_BaRange_data); }},
      CONVERTS(NeighbourCellDescription),
      CONVERTS(NeighbourCellDescription2),
      CONVERTS(RRMobileId),
  };
  for (const Held& h : held) {
    Tree v = h.convert();
    // A record of zeros must still give a value; a converter returning null for an empty element
    // would stop the test here, before the type is read through the pointer.
    ASSERT_NE(v, nullptr) << h.name;
    // Address equality again: the value has to be bound to the descriptor registered under this
    // name, not to another one of the same shape.
    EXPECT_EQ(v->Type(), CatalogueType(h.name)) << h.name;
  }
}

TEST(RrReports, MeasurementResults) {
  // NO-NCELL-M 7 (bits 23-25), bits 8 and 16 set
  std::vector<uint8_t> value(16, 0);
  // Bit 8, the top bit of the second octet, is a spare bit; the 0x80 in the next octet sets the
  // other one, bit 16. Its 0x01 is bit 23, and 0xC0 adds bits 24 and 25, so the three-bit number
  // crosses an octet boundary and reads 111, which is 7.
  value[1] = 0x80;
  value[2] = 0x81;
  value[3] = 0xC0;
  Tree mr = Element(DecodeIE_MeasurementResults, ToValue_MeasurementResults, value);
  EXPECT_EQ(Int(mr.get(), "NoNcellM"), 7);
  EXPECT_EQ(LocationPos(Loc(mr.get(), "NoNcellM")), 23u);
  // After bit 25 there are 128 - 26 = 102 bits, exactly six entries of 17. The list length follows
  // from the bits left, so it is 6 although the number field says 7.
  EXPECT_EQ(Count(mr.get(), "Measurements"), 6u);
  for (const char* spare : {"spare1", "spare2"}) {
    EXPECT_EQ(Int(mr.get(), spare), 0) << spare;
    // The whole location word is 0, which differs from a value at position 0: a located value also
    // carries its bit length in the low 16 bits. Spare members show 0 and have no location, even
    // when their bits are set in the message.
    EXPECT_EQ(Loc(mr.get(), spare), 0u) << spare;
  }
  // Bit 9 follows the set spare bit 8, and bits 17 to 19 follow the set spare bit 16. Zeros here
  // show that neither spare bit spills into the member after it.
  EXPECT_EQ(Int(mr.get(), "MeasValid"), 0);
  EXPECT_EQ(Int(mr.get(), "RXQualFullServingCell"), 0);
  EXPECT_EQ(Loc(mr.get(), "Measurements"), 0u);

  // the report lists: entries of 17 bits while bits remain, at most 6
  struct List {
    int32_t bits;
    uint32_t entries;
  } lists[] = {{102, 6}, {34, 2}, {33, 1}, {16, 0}, {128, 6}};
  // With 33 bits the first entry takes 17 and the remaining 16 are dropped, not read as a short
  // entry. With 128 bits there is room for seven entries (119 bits), but the limit of six holds.
  for (const List& c : lists) {
    Tree l = Element(DecodeIE_MeasurementResultsList, ToValue_MeasurementResultsList,
                     std::vector<uint8_t>(16, 0xFF), c.bits);
    EXPECT_EQ(Count(l.get(), ""), c.entries) << c.bits;
  }
  // RXLEV-NCELL all ones, BCCH-FREQ-NCELL 0, BSIC-NCELL 1, in member order
  Tree l =
      Element(DecodeIE_MeasurementResultsList, ToValue_MeasurementResultsList, Hex("FC 00 80"), 17);
  // The 17 bits are 111111, 00000 and 000001. The last 1 is the top bit of the third octet, so a
  // reader that stops at 16 bits would give 0 for BSICNCell.
  auto* one = static_cast<const NasStructValue*>(static_cast<const NasArrayValue*>(l.get())->At(0));
  auto* single = static_cast<const NasStructDesc*>(one->Type());
  EXPECT_EQ(single, CatalogueType("MeasurementSingleResult"));
  const char* order[] = {"BSICNCell", "BCCHFreqNCell", "RXLevNCell"};
  const int32_t values[] = {1, 0, 63};
  for (uint32_t i = 0; i < 3; ++i) {
    // The descriptor lists the members in the reverse of their bit order. Reading by index
    // therefore gives BSICNCell first, although it starts at bit 11 and RXLevNCell at bit 0, as
    // the locations below confirm.
    EXPECT_STREQ(single->MemberAt(i)->Name(), order[i]);
    EXPECT_EQ(static_cast<const NasIntValue*>(one->Member(i))->value, values[i]) << order[i];
  }
  EXPECT_EQ(LocationPos(one->Member(2)->location), 0u);
  EXPECT_EQ(LocationPos(one->Member(0)->location), 11u);

  // The 16 bits split as 6 + 3 + 1 + 6, so all ones give 63, 7, a spare and 63. The spare bit is
  // set too, yet its member reads 0.
  Tree gprs = Element(DecodeIE_GPRSMeasurementResult, ToValue_GPRSMeasurementResult, Hex("FF FF"));
  EXPECT_EQ(Int(gprs.get(), "C_VALUE"), 63);
  EXPECT_EQ(Int(gprs.get(), "RXQUAL"), 7);
  EXPECT_EQ(Int(gprs.get(), "spare"), 0);
  EXPECT_EQ(Int(gprs.get(), "SIGN_VAR"), 63);

  for (const char* hex : {"FF FF F8", "FF FF FF"}) {
    Tree mtd = Element(DecodeIE_MobileTimeDiff, ToValue_MobileTimeDiff, Hex(hex));
    // The value is the first 21 bits, and 2097151 is 2^21 - 1. The two inputs differ only in the
    // three bits after it, which must not reach the value.
    EXPECT_EQ(Int(mtd.get(), "MobileTimeDiff"), 2097151) << hex;
  }

  // SC USED is the first bit, DTX USED the first member
  std::vector<uint8_t> ext(16, 0);
  // Only the very first bit is set in this octet, so mixing up the two flags would swap the
  // expected 1 and 0: descriptor order and bit order differ here.
  ext[0] = 0x80;
  ext[15] = 0x3F;
  Tree emr = Element(DecodeIE_ExtMeasurementResults, ToValue_ExtMeasurementResults, ext);
  EXPECT_EQ(Int(emr.get(), "SCUsed"), 1);
  EXPECT_EQ(Int(emr.get(), "DTXUsed"), 0);
  EXPECT_STREQ(static_cast<const NasStructDesc*>(emr->Type())->MemberAt(0)->Name(), "DTXUsed");
  ASSERT_EQ(Count(emr.get(), "RXLEVCarriers"), 21u);
  auto* carriers = static_cast<const NasArrayValue*>(Path(emr.get(), "RXLEVCarriers"));
  EXPECT_EQ(static_cast<const NasIntValue*>(carriers->At(20))->value, 63);
  // Two flags and 21 levels of 6 bits fill the 128 bits exactly. The last level starts at 2 + 20 *
  // 6 = 122 and is the 0x3F of the last octet.
  EXPECT_EQ(LocationPos(carriers->At(20)->location), 122u);
}

// The input is a run of flags, where a set flag is followed by a six-bit quantity and a clear one
// by the next flag. Only set flags give entries, and each entry keeps its flag's position as its
// index.
TEST(RrReports, BitmapReporting) {
  struct Case {
    std::vector<uint8_t> octets;
    int32_t bits;
    // Counts the flags taken, clear ones included. 45 47 is 0, 1 000101, 0, 1 000111: four flags,
    // but just two entries, at index 1 with 5 and index 3 with 7. A set flag without its full
    // quantity is not counted.
    int32_t length;
    std::vector<std::pair<int32_t, int32_t>> entries;  // index, quantity
  } cases[] = {
      // flags 0 1 0 1 with the quantities 5 and 7
      {Hex("45 47"), 16, 4, {{1, 5}, {3, 7}}},
      // a last flag with only two bits after it
      {Hex("45 80"), 11, 2, {{1, 5}}},
      {{}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    Tree v = Element(DecodeFlaggedSixBitList, ToValue_BitmapTypeReporting, c.octets, c.bits);
    EXPECT_EQ(Int(v.get(), "BitmapLength"), c.length) << c.bits;
    // The length is not sent in the message but counted while reading, so it has no location.
    EXPECT_EQ(Loc(v.get(), "BitmapLength"), 0u);
    ASSERT_EQ(Count(v.get(), "BitmapReporting"), c.entries.size()) << c.bits;
    auto* list = static_cast<const NasArrayValue*>(Path(v.get(), "BitmapReporting"));
    for (uint32_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(Int(list->At(i), "Index"), c.entries[i].first);
      EXPECT_EQ(Int(list->At(i), "REPORTING_QUANTITY"), c.entries[i].second);
    }
  }
  // seventeen set flags: the sixteen before the last stay
  std::vector<uint8_t> many(15, 0xFF);
  // Seventeen groups of one flag and six bits are 119 of the 120 bits. The seventeenth is
  // complete, so it is the limit of 16 that drops it, not a lack of input, and the length stays at
  // 16 as well.
  Tree v = Element(DecodeFlaggedSixBitList, ToValue_BitmapTypeReporting, many, 17 * 7);
  EXPECT_EQ(Int(v.get(), "BitmapLength"), 16);
  EXPECT_EQ(Count(v.get(), "BitmapReporting"), 16u);
  auto* e = static_cast<const NasArrayValue*>(Path(v.get(), "BitmapReporting"))->At(15);
  EXPECT_STREQ(e->Type()->Name(), "BitmapTypeReporting_BitmapReporting_data");
  EXPECT_EQ(Int(e, "Index"), 15);
}

TEST(RrReports, PacketAccessPagingAndPower) {
  // The first bit picks the layout. Set, it is followed by the other members: here the second and
  // third octets are 0x0010, or 16, and the last two 0x0040, or 64.
  Tree mo = Element(DecodeIE_ChannelRequestDesc, ToValue_ChannelRequestDesc, Hex("80 00 10 00 40"));
  EXPECT_EQ(Int(mo.get(), "MTMO"), 1);
  // Members of the other layout are left out of the value altogether, so Path finds nothing. That
  // is different from a spare member that is present and reads 0.
  EXPECT_EQ(Path(mo.get(), "spare"), nullptr);
  EXPECT_EQ(Int(mo.get(), "spare2"), 0);
  EXPECT_EQ(Int(mo.get(), "Priority"), 0);
  EXPECT_EQ(Int(mo.get(), "RLCMode"), 0);
  EXPECT_EQ(Int(mo.get(), "LLCFramType"), 0);
  EXPECT_EQ(Int(mo.get(), "ReqBandwidth"), 16);
  EXPECT_EQ(Int(mo.get(), "RLCOctetCount"), 64);
  EXPECT_EQ(LocationPos(Loc(mo.get(), "RLCOctetCount")), 24u);
  // With the first bit clear only the direction and one spare member exist. The rest of the input
  // is all ones, so any member read by mistake would show up.
  Tree mt = Element(DecodeIE_ChannelRequestDesc, ToValue_ChannelRequestDesc, Hex("7F FF FF FF FF"));
  EXPECT_EQ(Int(mt.get(), "MTMO"), 0);
  EXPECT_EQ(Int(mt.get(), "spare"), 0);
  for (const char* m :
       {"spare2", "Priority", "RLCMode", "LLCFramType", "ReqBandwidth", "RLCOctetCount"})
    EXPECT_EQ(Path(mt.get(), m), nullptr) << m;

  // A half-octet element sits in the high four bits, with a bit count of 4. 0110 gives Channel2
  // the first pair, 01, and Channel1 the second, 10, so the members are not in bit order.
  Tree needed = Element(DecodeIE_ChannelNeeded, ToValue_ChannelNeeded, Hex("60"), 4);
  EXPECT_EQ(Int(needed.get(), "Channel1"), 2);
  EXPECT_EQ(Int(needed.get(), "Channel2"), 1);
  Tree pcat =
      Element(DecodeIE_PowerCommandAndAccessType, ToValue_PowerCommandAndAccessType, Hex("A5"));
  // A5 is 1, 0, 1 and 00101: three single bits and a five-bit power level of 5. In the FF below
  // the level is again just the low five bits, 31.
  EXPECT_EQ(Int(pcat.get(), "ATC"), 1);
  EXPECT_EQ(Int(pcat.get(), "spare"), 0);
  EXPECT_EQ(Int(pcat.get(), "FPC"), 1);
  EXPECT_EQ(Int(pcat.get(), "PowerLevel"), 5);
  Tree pc = Element(DecodeIE_PowerCommand, ToValue_PowerCommand, Hex("FF"));
  EXPECT_EQ(Int(pc.get(), "PowerLevel"), 31);

  // The same nibble as for the channels above, but here the first pair, 01, belongs to the first
  // member and 10 to CS.
  Tree mac = Element(DecodeIE_MACModeAndChCodReq, ToValue_MACModeAndChCodReq, Hex("60"), 4);
  EXPECT_EQ(Int(mac.get(), "Mac0Mode"), 1);
  EXPECT_EQ(Int(mac.get(), "CS"), 2);
  Tree tbf = Element(DecodeIE_DedicatedModeOrTBF, ToValue_DedicatedModeOrTBF, Hex("87"));
  EXPECT_EQ(Int(tbf.get(), "TD"), 1);
  EXPECT_EQ(Int(tbf.get(), "Downlink"), 1);
  EXPECT_EQ(Int(tbf.get(), "TMA"), 1);
  EXPECT_EQ(Int(tbf.get(), "DedicatedMode"), 1);
  EXPECT_EQ(Int(tbf.get(), "spare"), 0);
  Tree tbf4 = Element(DecodeIE_DedicatedModeOrTBF4b, ToValue_DedicatedModeOrTBF4b, Hex("10"), 4);
  EXPECT_EQ(Int(tbf4.get(), "TD"), 1);
  EXPECT_EQ(Int(tbf4.get(), "TMA"), 0);
  // GPRSResumption uses a filler named for its layout, not for the element: the last bit of the
  // half octet is the flag. The two-bit filler below likewise serves two types.
  Tree ack = Element(DecodeIE_HalfOctetLastBitFlag, ToValue_GPRSResumption, Hex("10"), 4);
  EXPECT_EQ(Int(ack.get(), "ACK"), 1);
  Tree nc = Element(DecodeIE_HalfOctet2Bits, ToValue_NCMode, Hex("F0"), 4);
  EXPECT_EQ(Int(nc.get(), "NCMode"), 3);
  EXPECT_EQ(Int(nc.get(), "spare"), 0);
  Tree pm = Element(DecodeIE_HalfOctet2Bits, ToValue_PageMode, Hex("20"), 4);
  EXPECT_EQ(Int(pm.get(), "PM"), 2);
  EXPECT_STREQ(static_cast<const NasStructDesc*>(pm->Type())->MemberAt(0)->Name(), "PM");
}

TEST(RrReports, AreaIdentitiesAndClassmark2) {
  // Digits are packed two to an octet, low half first: 62 gives 2 and 6, F2 gives MCC3 = 2 and
  // MNC3 = 15, and 20 gives MNC1 = 0 and MNC2 = 2. The 15 is the filler of a two-digit network
  // code and is kept as it came.
  const int32_t digits[] = {2, 6, 2, 0, 2, 15};
  const char* names[] = {"MCC1", "MCC2", "MCC3", "MNC1", "MNC2", "MNC3"};
  Tree lai = Element(DecodeIE_LocationAreaId, ToValue_RRLocationAreaId, Hex("62 F2 20 12 34"));
  Tree rai =
      Element(DecodeIE_RoutingAreaIdenti, ToValue_RoutingAreaIdentity, Hex("62 F2 20 12 34 05"));
  // The routing area starts with the same five octets as the location area, so one loop checks
  // both; only the sixth octet, RAC, is checked apart.
  for (const Tree* t : {&lai, &rai}) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Int(t->get(), names[i]), digits[i]) << names[i];
    auto* lac = dynamic_cast<const NasBinaryValue*>(Path(t->get(), "LAC"));
    ASSERT_NE(lac, nullptr);
    EXPECT_EQ(lac->bitLength, 16u);
    EXPECT_EQ(lac->bytes[0], 0x12);
    EXPECT_EQ(lac->bytes[1], 0x34);
  }
  EXPECT_EQ(lai->Type(), CatalogueType("RRLocationAreaId"));
  auto* rac = dynamic_cast<const NasBinaryValue*>(Path(rai.get(), "RAC"));
  ASSERT_NE(rac, nullptr);
  EXPECT_EQ(rac->bitLength, 8u);
  EXPECT_EQ(rac->bytes[0], 0x05);

  // The first octet, 33, is 0 01 1 0 011: a spare bit, revision 1, EsInd 1, A5_1 0 and power
  // capability 3. The other two octets are split bit by bit in the same way, apart from the
  // two-bit SSScreenIndicator.
  Tree cm2 =
      Element(DecodeIE_MobileStationClassmark2, ToValue_RRMobileStationClassmark2, Hex("33 19 A2"));
  struct Expect {
    const char* member;
    int32_t value;
  } expected[] = {{"RevisionLevel", 1}, {"EsInd", 1},
                  {"A5_1", 0},          {"RFPowerCapability", 3},
                  {"PSCapability", 0},  {"SSScreenIndicator", 1},
                  {"SMCapability", 1},  {"VBS", 0},
                  {"VGCS", 0},          {"FC", 1},
                  {"CM3", 1},           {"LCSVA_CAP", 1},
                  {"UCS2", 0},          {"SoLSA", 0},
                  {"CMSP", 0},          {"A5_3", 1},
                  {"A5_2", 0}};
  EXPECT_EQ(std::size(expected), 17u);
  for (const Expect& e : expected) EXPECT_EQ(Int(cm2.get(), e.member), e.value) << e.member;
  for (const char* spare : {"spare1", "spare2", "spare3"}) {
    EXPECT_EQ(Int(cm2.get(), spare), 0) << spare;
    EXPECT_EQ(Loc(cm2.get(), spare), 0u) << spare;
  }
  EXPECT_EQ(LocationPos(Loc(cm2.get(), "A5_2")), 23u);
  EXPECT_EQ(dynamic_cast<const NasIntValue*>(Path(cm2.get(), "SSScreenIndicator"))->Type(),
            static_cast<const NasStructDesc*>(cm2->Type())->MemberAt(7)->Type());
  // the spare bits set change nothing
  Tree spares =
      Element(DecodeIE_MobileStationClassmark2, ToValue_RRMobileStationClassmark2, Hex("B3 99 E2"));
  // B3, 99 and E2 are 33, 19 and A2 with bits 0, 8 and 17 set. Comparing the full printed text
  // covers all 20 members at once.
  EXPECT_EQ(Text(spares.get()), Text(cm2.get()));
}

TEST(RrReports, GroupCallAndApplicationElements) {
  struct Talker {
    size_t octets;
    // The two lengths differ on purpose: bits is how much data the value holds, and span how many
    // message bits its location covers. They part only when the element is longer than the value
    // can keep.
    uint32_t bits, span;
  } talkers[] = {{1, 0, 0}, {18, 136, 136}, {19, 136, 144}};
  for (const Talker& c : talkers) {
    std::vector<uint8_t> value(c.octets, 0xA5);
    value[0] = 0xFD;  // spare bits set, filler bits 5
    Tree t = Element(DecodeIE_TalkerIdentity, ToValue_TalkerIdentity, value);
    EXPECT_EQ(Int(t.get(), "FillerBits"), 5) << c.octets;
    EXPECT_EQ(Int(t.get(), "spare"), 0);
    auto* id = dynamic_cast<const NasBinaryValue*>(Path(t.get(), "TalkerIdentityfield"));
    ASSERT_NE(id, nullptr);
    // The first octet is the header. Of the 18 octets after it in the longest case, 17 are kept,
    // 136 bits, while the span stays at 144. The filler count of 5 is reported but not subtracted
    // from the length.
    EXPECT_EQ(id->bitLength, c.bits) << c.octets;
    EXPECT_EQ(id->location & 0xFFFFu, c.span) << c.octets;
    if (c.bits > 0) {
      EXPECT_EQ(LocationPos(id->location), 8u);
    }
  }

  Tree ref = Element(DecodeIE_ReducedGroupCallReference, ToValue_ReducedGroupCallReference,
                     Hex("FF FF FF F0"));
  // The reference is the first 27 bits, so all ones give 2^27 - 1, and SF is the bit right after
  // it.
  EXPECT_EQ(Int(ref.get(), "Reference"), 134217727);
  EXPECT_EQ(Int(ref.get(), "SF"), 1);
  EXPECT_EQ(Int(ref.get(), "spare"), 0);
  Tree tps = Element(DecodeIE_TalkerPriorityStatus, ToValue_TalkerPriorityStatus, Hex("FF"));
  EXPECT_EQ(Int(tps.get(), "ES"), 1);
  EXPECT_EQ(Int(tps.get(), "UAI"), 1);
  EXPECT_EQ(Int(tps.get(), "Priority"), 7);
  EXPECT_EQ(Int(tps.get(), "spare"), 0);
  EXPECT_EQ(Loc(tps.get(), "spare"), 0u);
  Tree di = Element(DecodeIE_DataIdentity, ToValue_DataIdentity, Hex("A5"));
  const char* members[] = {"DistributeToTalkersAndListeners", "DistributeToDispatchers",
                           "DistributeToNetworkApplication", "DI", "AI"};
  // A5 splits in member order as 1, 0, 1, 0010 and 1, so DI takes four bits.
  const int32_t values[] = {1, 0, 1, 2, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Int(di.get(), members[i]), values[i]) << members[i];

  Tree apdu = Element(DecodeIE_APDUFlags, ToValue_APDUFlags, Hex("F0"), 4);
  EXPECT_EQ(Int(apdu.get(), "CR"), 1);
  EXPECT_EQ(Int(apdu.get(), "LastSet"), 1);
  EXPECT_EQ(Int(apdu.get(), "spare"), 0);
  Tree ss = Element(DecodeIE_ServiceSupport, ToValue_ServiceSupport, Hex("01"));
  EXPECT_EQ(Int(ss.get(), "MBMSMulticast"), 0);
  EXPECT_EQ(Int(ss.get(), "MBMSBroadcast"), 1);
  Tree dsi = Element(DecodeIE_OctetLastBitFlag, ToValue_DedicatedServiceInformation, Hex("FF"));
  EXPECT_EQ(Int(dsi.get(), "SIS"), 1);
  Tree amr = Element(DecodeIE_VGCSAMRConfiguration, ToValue_VGCSAMRConfiguration, Hex("9F"));
  // Only the first half of the octet counts: 9F gives 9, and the set bits after it are ignored.
  EXPECT_EQ(Int(amr.get(), "AMRConfiguration"), 9);

  // an L/H bit: H where the message bit differs from the padding pattern's
  const uint8_t ones[] = {0xFF};
  struct Lh {
    int32_t pos;
    // The padding octet 0x2B is 00101011 and repeats for each octet. A message bit of 1 is thus H
    // at position 0, where the pattern has 0, L at position 2, where it has 1, and H again at
    // position 8.
    int32_t h;
  } lhs[] = {{0, 1}, {2, 0}, {8 + 0, 1}};
  const uint8_t twice[] = {0xFF, 0xFF};
  for (const Lh& c : lhs) {
    // Starts at a value no L/H bit can have, so a read that leaves the output untouched is
    // noticed.
    uint32_t h = 9;
    const uint8_t* data = c.pos < 8 ? ones : twice;
    // The source ends right after the wanted bit, so this also checks that the last available bit
    // can be read. The result of 1 must come back for H and L alike.
    EXPECT_EQ(ReadLHBit(BitSource::FromBits(data, c.pos + 1), c.pos, &h), 1);
    rec::LHBit r{};
    r.LHValue = static_cast<uint8_t>(h);
    Tree v(ToValue_LHBit(&r));
    EXPECT_EQ(Int(v.get(), "LHValue"), c.h) << c.pos;
    EXPECT_EQ(Loc(v.get(), "LHValue"), 0u);
  }
}

TEST(RrReports, RangesNeighbourCellsAndMobileIdentity) {
  // A count of zero is a valid element and gives an empty list, not a failure. The converter is
  // named after the entry, but the value it returns has the list type BaRange.
  Tree none = Element(DecodeIE_BaRange, ToValue_BaRange_data, Hex("00"));
  EXPECT_EQ(Count(none.get(), ""), 0u);
  EXPECT_STREQ(none->Type()->Name(), "BaRange");
  std::vector<uint8_t> full(81, 0xFF);
  // The first octet is the number of ranges. Each range is two numbers of 10 bits, so 32 of them
  // take 640 bits, the other 80 octets, and all ones give 1023 for both bounds.
  full[0] = 32;
  Tree all = Element(DecodeIE_BaRange, ToValue_BaRange_data, full);
  ASSERT_EQ(Count(all.get(), ""), 32u);
  auto* last = static_cast<const NasArrayValue*>(all.get())->At(31);
  EXPECT_STREQ(last->Type()->Name(), "BaRange_data");
  EXPECT_EQ(Int(last, "Lower"), 1023);
  EXPECT_EQ(Int(last, "Higher"), 1023);
  EXPECT_EQ(Loc(last, "Higher"), 0u);
  EXPECT_STREQ(static_cast<const NasStructDesc*>(last->Type())->MemberAt(0)->Type()->Name(),
               "BaRange_data_Lower");

  // an identity without digits keeps both members
  rec::RRMobileId empty{};
  // The record is filled by hand, since this case is about the converter alone: the type has to
  // survive when there are no digits.
  empty.typeOfIdentity = 4;
  Tree id(ToValue_RRMobileId(&empty));
  EXPECT_EQ(Count(id.get(), "IdentityDigit"), 0u);
  EXPECT_EQ(Int(id.get(), "IdentityType"), 4);
  // The low three bits of the first octet are the type, 1, and its high half is the first digit.
  // The octets after it hold two digits each, low half first, so 19 32 54 reads 1 2 3 4 5.
  Tree imsi = Element(DecodeIE_RRMobileId, ToValue_RRMobileId, Hex("19 32 54"));
  EXPECT_EQ(Int(imsi.get(), "IdentityType"), 1);
  ASSERT_EQ(Count(imsi.get(), "IdentityDigit"), 5u);
  auto* ds = static_cast<const NasArrayValue*>(Path(imsi.get(), "IdentityDigit"));
  EXPECT_EQ(static_cast<const NasIntValue*>(ds->At(4))->value, 5);
  EXPECT_EQ(Loc(imsi.get(), "IdentityType"), 0u);

  // EXT-IND 1 prints its label; the list is the cell channel choice
  std::vector<uint8_t> ncd(16, 0);
  // 0x30 sets the two bits after the format bits, which stay 00 and so select bit map 0. That
  // format has one entry per channel, 124 in all, whether its bit is set or not.
  ncd[0] = 0x30;
  ncd[15] = 0x01;
  Tree n1 = Element(DecodeIE_NeighbourCellDescription, ToValue_NeighbourCellDescription, ncd);
  EXPECT_EQ(Int(n1.get(), "ExtInd"), 1);
  EXPECT_EQ(Int(n1.get(), "BAInd"), 1);
  EXPECT_EQ(Loc(n1.get(), "ExtInd"), 0u);
  EXPECT_NE(
      Text(n1.get()).find("ExtInd: 1 (The information element carries only a part of the BA)"),
      std::string::npos)
      << Text(n1.get());
  EXPECT_EQ(Count(Chosen(Path(n1.get(), "CellDescription"), "BitMap0"), ""), 124u);
  Tree n2 = Element(DecodeIE_NeighbourCellDescription2, ToValue_NeighbourCellDescription2, ncd);
  // The same octets as before, read with the other layout: the set bit that was ExtInd is now the
  // low bit of a two-bit field, 01.
  EXPECT_EQ(Int(n2.get(), "MultibandReporting"), 1);
  EXPECT_NE(Text(n2.get()).find("Report of the strongest cell"), std::string::npos);

  // registered only: built with the rest, with their members
  auto* bands = static_cast<const NasStructDesc*>(CatalogueType("TMultibandSupported"));
  EXPECT_STREQ(bands->MemberAt(2)->Name(), "GSM_1800_supported");
  auto* mode = static_cast<const NasStructDesc*>(CatalogueType("VGCSTargeModeIndication"));
  EXPECT_STREQ(mode->MemberAt(1)->Type()->Name(), "VGCSTargeModeIndication_GroupCipherKeyNumber");
}

// Runs each filler and its converter over shortened and random octets. No values are compared;
// what matters is that whatever a filler leaves in its record can still be converted.
TEST(RrReports, CutAndRandom) {
  const Runner runners[] = {
      RR_PAIR(DecodeIE_MeasurementResults, MeasurementResults),
      RR_PAIR(DecodeIE_GPRSMeasurementResult, GPRSMeasurementResult),
      RR_PAIR(DecodeIE_MobileTimeDiff, MobileTimeDiff),
      RR_PAIR(DecodeIE_ChannelRequestDesc, ChannelRequestDesc),
      RR_PAIR(DecodeIE_MACModeAndChCodReq, MACModeAndChCodReq),
      RR_PAIR(DecodeIE_DedicatedModeOrTBF, DedicatedModeOrTBF),
      RR_PAIR(DecodeIE_DedicatedModeOrTBF4b, DedicatedModeOrTBF4b),
      RR_PAIR(DecodeIE_HalfOctetLastBitFlag, GPRSResumption),
      RR_PAIR(DecodeIE_HalfOctet2Bits, NCMode),
      RR_PAIR(DecodeIE_HalfOctet2Bits, PageMode),
      RR_PAIR(DecodeIE_ChannelNeeded, ChannelNeeded),
      RR_PAIR(DecodeIE_PowerCommand, PowerCommand),
      RR_PAIR(DecodeIE_PowerCommandAndAccessType, PowerCommandAndAccessType),
      RR_PAIR(DecodeIE_LocationAreaId, RRLocationAreaId),
      RR_PAIR(DecodeIE_RoutingAreaIdenti, RoutingAreaIdentity),
      RR_PAIR(DecodeIE_MobileStationClassmark2, RRMobileStationClassmark2),
      RR_PAIR(DecodeIE_APDUFlags, APDUFlags),
      RR_PAIR(DecodeIE_ServiceSupport, ServiceSupport),
      RR_PAIR(DecodeIE_OctetLastBitFlag, DedicatedServiceInformation),
      RR_PAIR(DecodeIE_ReducedGroupCallReference, ReducedGroupCallReference),
      RR_PAIR(DecodeIE_TalkerPriorityStatus, TalkerPriorityStatus),
      RR_PAIR(DecodeIE_TalkerIdentity, TalkerIdentity),
      RR_PAIR(DecodeIE_VGCSAMRConfiguration, VGCSAMRConfiguration),
      RR_PAIR(DecodeIE_DataIdentity, DataIdentity),
      RR_PAIR(DecodeIE_MeasurementSingleResult, MeasurementSingleResult),
      RR_PAIR(DecodeIE_MeasurementResultsList, MeasurementResultsList),
      RR_PAIR(DecodeIE_TRXLEVCarriers, TRXLEVCarriers),
      RR_PAIR(DecodeIE_ExtMeasurementResults, ExtMeasurementResults),
      RR_PAIR(DecodeFlaggedSixBitList, BitmapTypeReporting),
      RR_PAIR(DecodeIE_BaRange, BaRange_data),
      RR_PAIR(DecodeIE_NeighbourCellDescription, NeighbourCellDescription),
      RR_PAIR(DecodeIE_NeighbourCellDescription2, NeighbourCellDescription2),
      RR_PAIR(DecodeIE_RRMobileId, RRMobileId),
      [](const std::vector<uint8_t>& o) {
        // every bit of the input as an L/H bit
        auto exact = std::make_unique<uint8_t[]>(o.empty() ? 1 : o.size());
        // The buffer is exactly as long as the input, so a memory checker can see a read past the
        // end. The test for empty input matters because an empty vector may have a null data
        // pointer, which memcpy must not be given.
        if (!o.empty()) memcpy(exact.get(), o.data(), o.size());
        const int32_t bits = static_cast<int32_t>(o.size() * 8);
        rec::LHBit r{};
        // Goes one position past the last bit on purpose: at p == bits nothing is left to read.
        // For empty input that is the only position tried.
        for (int32_t p = 0; p <= bits; ++p) {
          // Set anew for each position, so the record gets a defined value even when the read
          // fails. Only the last position's value reaches the converter.
          uint32_t h = 0;
          ReadLHBit(BitSource::FromBits(exact.get(), bits), p, &h);
          r.LHValue = static_cast<uint8_t>(h);
        }
        return Tree(ToValue_LHBit(&r));
      },
  };
  CutAndRandom(runners, 30);
}

}  // namespace
}  // namespace nas
