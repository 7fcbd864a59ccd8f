// The radio resource element types: element octets through the core fillers,
// the bound converters and the text printer.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"
#include "nas/print.h"
#include "nas/registry.h"
#include "rr_test_util.h"

namespace nas {
namespace {

using test::Hex;
using test::Path;
using namespace rrtest;

// Registration is checked before any octets are decoded: the names must resolve in the catalogue,
// and selected types must have the expected number of members and the expected first member.
TEST(RrElements, TypesAndMembers) {
  EnsureTypesBuilt(BuildAllTypes);
  // The name is streamed into the failure message because one expectation serves the whole list,
  // and a missing type would otherwise not be identifiable.
  for (const char* name : {"CellDescription",
                           "CellOptions",
                           "CellSelParam",
                           "CtrlChannelDesc",
                           "TChDesc",
                           "TChDesc3",
                           "GrpChannelDesc",
                           "FreqChannelSeq",
                           "ChannelMode",
                           "ASCII",
                           "CipheringKeySequenceNumber",
                           "CipherModeSetting",
                           "CipherResponse",
                           "ClassmarkEnquiryMask",
                           "DescGrpOrBcastCallRef",
                           "MobileAllocation",
                           "GrpChannelMA",
                           "IncSkipOfARFCN",
                           "RACHCtrlParam",
                           "ChannelRequest",
                           "RequestReference",
                           "EstablishmentCauseRandomReference",
                           "StartingTime",
                           "SyncInd",
                           "TimingAdvance",
                           "TChType",
                           "RRCause"})
    EXPECT_NE(CatalogueType(name), nullptr) << name;
  // Twenty members cover 24 bits: MaxRetrans takes two, Tx takes four, and the other eighteen are
  // single-bit flags that a later test walks by index.
  EXPECT_EQ(MemberCount("RACHCtrlParam"), 20u);
  EXPECT_EQ(MemberCount("CtrlChannelDesc"), 9u);
  EXPECT_EQ(MemberCount("TChDesc"), 8u);
  EXPECT_EQ(MemberCount("GrpChannelDesc"), 9u);
  EXPECT_EQ(MemberCount("DescGrpOrBcastCallRef"), 5u);
  // the member order is not the bit order
  auto* cms = static_cast<const NasStructDesc*>(CatalogueType("CipherModeSetting"));
  // SC is member 0 although it is the last of the four bits on the wire, so code that walks
  // members by index must not assume wire order.
  EXPECT_STREQ(cms->MemberAt(0)->Name(), "SC");
  auto* cause = static_cast<const NasStructDesc*>(CatalogueType("RRCause"));
  // The member name is a lookup key and appears in the printed text, so its spelling has to match
  // here, in the path lookup and in the printer check further down.
  EXPECT_STREQ(cause->MemberAt(0)->Name(), "RRCauseVaule");
}

TEST(RrElements, CellAndControlChannel) {
  // Bits count from 0 at the top of the first octet. C5 is 11 000 101, giving BCCHArfcnHi 3, NCC 0
  // and BCC 5; 7F is the low part, 127, which starts at bit 8.
  Tree cd = Element(DecodeIE_CellDescription, ToValue_CellDescription, Hex("C5 7F"));
  EXPECT_EQ(Int(cd.get(), "BCCHArfcnHi"), 3);
  EXPECT_EQ(Int(cd.get(), "NCC"), 0);
  EXPECT_EQ(Int(cd.get(), "BCC"), 5);
  EXPECT_EQ(Int(cd.get(), "BCCHArfcnLo"), 127);
  EXPECT_EQ(LocationPos(Loc(cd.get(), "BCCHArfcnLo")), 8u);

  Tree opt = Element(DecodeIE_CellOptions, ToValue_CellOptions, Hex("80"));
  EXPECT_EQ(Int(opt.get(), "DN_IND"), 1);

  // bits 8, 11 and 12 are the spare ones
  Tree ccd = Element(DecodeIE_CtrlChannelDesc, ToValue_CtrlChannelDesc, Hex("00 98 00"));
  for (const char* m : {"spare1", "spare2", "CBQ3", "BsPaMfrms"}) EXPECT_EQ(Int(ccd.get(), m), 0);
  // A spare member is reported as value 0 with location 0, even though its bits were set in the
  // input.
  EXPECT_EQ(Loc(ccd.get(), "spare1"), 0u);
  EXPECT_EQ(Loc(ccd.get(), "spare2"), 0u);
  Tree all = Element(DecodeIE_CtrlChannelDesc, ToValue_CtrlChannelDesc, Hex("FF FF FF"));
  EXPECT_EQ(Int(all.get(), "CBQ3"), 3);
  EXPECT_EQ(Int(all.get(), "BsPaMfrms"), 7);
  EXPECT_EQ(Int(all.get(), "T3212TimeOutValue"), 255);
}

TEST(RrElements, ChannelDescriptionsFollowTheHoppingBit) {
  // TCH/F, TN 1, TSC 0, H 1, MAIO 63, HSN 63
  Tree hop = Element(DecodeIE_TChDesc, ToValue_TChDesc, Hex("09 1F FF"));
  EXPECT_EQ(Int(hop.get(), "ChType/ChType"), 1);
  EXPECT_EQ(Int(hop.get(), "TN"), 1);
  EXPECT_EQ(Int(hop.get(), "H"), 1);
  EXPECT_EQ(Int(hop.get(), "MAIO"), 63);
  EXPECT_EQ(Int(hop.get(), "HSN"), 63);
  // The members of the branch not taken must be absent from the tree, not present with a zero
  // value.
  EXPECT_EQ(Path(hop.get(), "spare"), nullptr);
  EXPECT_EQ(Path(hop.get(), "ARFCN"), nullptr);
  // H 0: spare bits, then ARFCN 1023 kept whole
  Tree single = Element(DecodeIE_TChDesc, ToValue_TChDesc, Hex("09 03 FF"));
  EXPECT_EQ(Path(single.get(), "MAIO"), nullptr);
  EXPECT_EQ(Path(single.get(), "HSN"), nullptr);
  EXPECT_EQ(Int(single.get(), "spare"), 0);
  EXPECT_EQ(Loc(single.get(), "spare"), 0u);
  EXPECT_EQ(Int(single.get(), "ARFCN"), 1023);
  // The nested ChType element carries no location of its own.
  EXPECT_EQ(Loc(single.get(), "ChType"), 0u);

  // This is the layout of the channel description without its first octet, so TSC starts at bit 0
  // and H is bit 3.
  Tree d3 = Element(DecodeIE_TChDesc3, ToValue_TChDesc3, Hex("1F FF"));  // TSC 0, H 1
  EXPECT_EQ(Int(d3.get(), "MAIO"), 63);
  EXPECT_EQ(Path(d3.get(), "ARFCN"), nullptr);
  // a record no filler touched: TSC and H only
  rec::TChDesc3 empty{};
  Tree none(ToValue_TChDesc3(&empty));
  for (const char* m : {"MAIO", "HSN", "spare", "ARFCN"}) EXPECT_EQ(Path(none.get(), m), nullptr);

  // the group channel's own fields sit where the channel description's do
  Tree grp = Element(DecodeIE_GrpChannelDesc, ToValue_GrpChannelDesc, Hex("09 1F FF"));
  EXPECT_EQ(Int(grp.get(), "HSN"), 63);
  // HSN starts after 8 bits of type and TN, 3 of TSC, 1 of H and 6 of MAIO, which is bit 18.
  EXPECT_EQ(LocationPos(Loc(grp.get(), "HSN")), 18u);
  // With nothing after the three fixed octets the MA list is empty.
  EXPECT_EQ(Count(grp.get(), "MA"), 0u);
  Tree grpMa = Element(DecodeIE_GrpChannelDesc, ToValue_GrpChannelDesc,
                       Hex("09 03 FF 80 00 00 00 00 00 00 00 00 01"));
  EXPECT_EQ(Int(grpMa.get(), "ARFCN"), 1023);
  // The list holds 72 entries, nine octets' worth of bits, which is fewer than the octets after
  // the three fixed ones contain.
  EXPECT_EQ(Count(grpMa.get(), "MA"), 72u);

  // 85 is 1 0000101, and the low seven bits give LowestARFCN 5. The eight octets after it yield
  // two four-bit skips each, so 16 entries.
  Tree seq =
      Element(DecodeIE_FreqChannelSeq, ToValue_FreqChannelSeq, Hex("85 12 34 56 78 9A BC DE F0"));
  EXPECT_EQ(Int(seq.get(), "LowestARFCN"), 5);
  EXPECT_EQ(Count(seq.get(), "IncSkipOfARFCN"), 16u);

  Tree mode = Element(DecodeIE_OctetValue, ToValue_ChannelMode, Hex("C1"));
  EXPECT_EQ(Int(mode.get(), "Mode"), 193);
}

TEST(RrElements, TextCipheringAndCallReference) {
  Tree apn = Element(DecodeIE_ASCII, ToValue_ASCII, std::vector<uint8_t>(100, 'a'));
  auto* text = dynamic_cast<const NasBinaryValue*>(Path(apn.get(), "text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->bitLength, 800u);
  // The low 16 bits of a location hold the length in bits, here 100 octets times 8.
  EXPECT_EQ(text->location & 0xFFFFu, 800u);
  Tree blank = Element(DecodeIE_ASCII, ToValue_ASCII, {});
  // Empty input still produces a text member, with length zero. The cast result is dereferenced
  // directly, so this line depends on the member being present.
  EXPECT_EQ(dynamic_cast<const NasBinaryValue*>(Path(blank.get(), "text"))->bitLength, 0u);

  // The last argument limits the input to the top four bits. 0101 splits into AlgIdent 010, which
  // is 2, and SC 1.
  Tree cms = Element(DecodeIE_CipherModeSetting, ToValue_CipherModeSetting, Hex("50"), 4);
  EXPECT_EQ(Int(cms.get(), "SC"), 1);
  EXPECT_EQ(Int(cms.get(), "AlgIdent"), 2);
  // The nibble is 1111, yet the result is 7: only its lower three bits belong to the key sequence.
  Tree cksn = Element(DecodeIE_HalfOctet3Bits, ToValue_CipheringKeySequenceNumber, Hex("F0"), 4);
  EXPECT_EQ(Int(cksn.get(), "KeySequence"), 7);
  Tree cr = Element(DecodeIE_HalfOctetLastBitFlag, ToValue_CipherResponse, Hex("10"), 4);
  EXPECT_EQ(Int(cr.get(), "CR"), 1);
  Tree mask = Element(DecodeIE_ClassmarkEnquiryMask, ToValue_ClassmarkEnquiryMask, Hex("FF"));
  EXPECT_EQ(Int(mask.get(), "UTRANClassmarkChange"), 7);
  EXPECT_EQ(Int(mask.get(), "CDMAClassmarkChange"), 1);
  // The input has every bit set, so a 0 here shows that the spare member is not filled from the
  // octets.
  EXPECT_EQ(Int(mask.get(), "spare"), 0);

  // the acknowledgement flag (bit 28) leaves no trace
  const std::string zero = Text(
      Element(DecodeIE_DescGrpOrBcastCallRef, ToValue_DescGrpOrBcastCallRef, Hex("00 00 00 00 00"))
          .get());
  Tree ack =
      Element(DecodeIE_DescGrpOrBcastCallRef, ToValue_DescGrpOrBcastCallRef, Hex("00 00 00 08 00"));
  EXPECT_EQ(Text(ack.get()), zero);
  // F7 clears only bit 28, the fourth octet being 1111 0111. SF at bit 27 and CallPriority at bits
  // 29-31 must still read as all ones, so the skipped bit may not shift its neighbours.
  Tree ref =
      Element(DecodeIE_DescGrpOrBcastCallRef, ToValue_DescGrpOrBcastCallRef, Hex("FF FF FF F7 FF"));
  EXPECT_EQ(Int(ref.get(), "SF"), 1);
  EXPECT_EQ(Int(ref.get(), "CallPriority"), 7);
  EXPECT_EQ(Int(ref.get(), "CypheringInfo"), 15);
  auto* code = dynamic_cast<const NasBinaryValue*>(Path(ref.get(), "BinaryCoding"));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->bitLength, 27u);
}

TEST(RrElements, CellChannelAlternatives) {
  std::vector<uint8_t> bitmap(16, 0);
  bitmap[15] = 0x01;  // the last bit: ARFCN 1
  Tree b0 = Element(DecodeIE_FrequencyList, ToValue_CellChannel, bitmap);
  // Sixteen octets are 128 bits; the first four are not part of the map, which leaves 124 entries.
  EXPECT_EQ(Count(Chosen(b0.get(), "BitMap0"), ""), 124u);
  const std::string text = Text(b0.get());
  // printed under the numbers 124 down to 1: the last bit stands for ARFCN 1
  const size_t first = text.find("124: 0"), last = text.find(" 01: 1");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(last, std::string::npos) << text;
  EXPECT_LT(first, last) << text;

  // Each row checks which alternative the leading bits select, the value of its head field, and
  // how many W entries fit in the bits that remain.
  struct Range {
    const char* hex;
    const char* alternative;
    const char* head;  // F0 or OrigARFCN
    int32_t headValue;
    uint32_t wCount;
  } ranges[] = {
      {"87 FF", "Range1024", "F0", 1, 1},  // W[0] from bits 6-15
      {"84", "Range1024", "F0", 1, 0},     // 8 bits: F0 only
      {"89 FF 80", "Range512", "OrigARFCN", 1023, 0},
      {"8B FF 80 FF 80", "Range256", "OrigARFCN", 1023, 3},
      {"8D 00 00 FF", "Range128", "OrigARFCN", 512, 2},
  };
  for (const Range& c : ranges) {
    Tree v = Element(DecodeIE_FrequencyList, ToValue_CellChannel, Hex(c.hex));
    const NasValue* alt = Chosen(v.get(), c.alternative);
    EXPECT_EQ(Int(alt, c.head), c.headValue) << c.hex;
    EXPECT_EQ(Count(alt, "W"), c.wCount) << c.hex;
  }
  Tree w = Element(DecodeIE_FrequencyList, ToValue_CellChannel, Hex("87 FF"));
  auto* ws = static_cast<const NasArrayValue*>(Path(Chosen(w.get(), "Range1024"), "W"));
  EXPECT_EQ(static_cast<const NasIntValue*>(ws->At(0))->value, 1023);

  // The flags begin at bit 17, one bit each, and stop at 111. Sixteen octets give 128 - 17 = 111
  // exactly, eighteen would give 127 and are held to 111, and four give 15. Two octets end before
  // OrigARFCN is complete, so there are no flags.
  struct Variable {
    size_t octets;
    uint32_t count;
  } variables[] = {{18, 111}, {16, 111}, {4, 15}, {2, 0}};
  for (const Variable& c : variables) {
    std::vector<uint8_t> octets(c.octets, 0xFF);
    octets[0] = 0x8E;
    Tree v = Element(DecodeIE_FrequencyList, ToValue_CellChannel, octets);
    const NasValue* alt = Chosen(v.get(), "Variable");
    EXPECT_EQ(Count(alt, "ARFCN"), c.count) << c.octets;
    // OrigARFCN ends at bit 16, so its value is checked only when at least three octets are
    // supplied.
    if (c.octets >= 3) {
      EXPECT_EQ(Int(alt, "OrigARFCN"), 511);
    }
    // CellList stays present but empty, with no location, however many octets were decoded.
    auto* list = dynamic_cast<const NasBinaryValue*>(Path(alt, "CellList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->bitLength, 0u);
    EXPECT_EQ(list->location, 0u);
  }

  // a tag out of range leaves the choice as created
  for (uint32_t tag : {0u, 7u}) {
    auto r = std::make_unique<rec::CellChannel>();
    // The record is filled by hand without a filler, so it is cleared first and every field the
    // test does not set reads as zero.
    memset(r.get(), 0, sizeof *r);
    r->format = tag;
    r->flagCount = 5;
    Tree v(ToValue_CellChannel(r.get()));
    EXPECT_EQ(Count(Chosen(v.get(), "BitMap0"), ""), 0u) << tag;
  }
  // counts beyond the arrays are held to them
  auto r = std::make_unique<rec::CellChannel>();
  memset(r.get(), 0, sizeof *r);
  r->format = 2;
  // The count comes from the record, not from the array size, so the converter has to limit it;
  // 1000 becomes 64.
  r->wCount = 1000;
  Tree held(ToValue_CellChannel(r.get()));
  EXPECT_EQ(Count(Chosen(held.get(), "Range1024"), "W"), 64u);

  // the inline types carry the names the printer looks for
  auto* cc = static_cast<const NasUnionDesc*>(CatalogueType("CellChannel"));
  // This is an assertion because the lines below index members 0, 2 and 5, which would be out of
  // range in a shorter union.
  ASSERT_EQ(cc->MemberCount(), 6u);
  auto* bm = static_cast<const NasArrayDesc*>(cc->MemberAt(0)->Type());
  // Inline types are named after their parent and member joined by an underscore, and array
  // elements add _data. The order of the alternatives is fixed here too, since they are reached by
  // index.
  EXPECT_STREQ(bm->Name(), "CellChannel_BitMap0");
  EXPECT_STREQ(bm->ElementType()->Name(), "CellChannel_BitMap0_data");
  auto* r512 = static_cast<const NasStructDesc*>(cc->MemberAt(2)->Type());
  EXPECT_STREQ(r512->Name(), "CellChannel_Range512");
  auto* w512 = static_cast<const NasArrayDesc*>(r512->MemberAt(0)->Type());
  EXPECT_STREQ(w512->ElementType()->Name(), "CellChannel_Range512_W_data");
  auto* var = static_cast<const NasStructDesc*>(cc->MemberAt(5)->Type());
  EXPECT_STREQ(var->MemberAt(2)->Type()->Name(), "CellChannel_Variable_CellList");

  // a group channel description 2 carries its frequency list
  std::vector<uint8_t> gcd = Hex("09 0F FF");
  // The list begins right after the three fixed octets. Its first octet 84 selects Range1024 with
  // F0 set, and seven zero octets fill the rest.
  for (int i = 0; i < 8; ++i) gcd.push_back(i == 0 ? 0x84 : 0x00);
  Tree g = Element(DecodeIE_GroupChannelDescription2, ToValue_GroupChannelDescription2, gcd);
  EXPECT_EQ(Int(g.get(), "MAIO"), 63);
  EXPECT_EQ(Int(g.get(), "HSN"), 63);
  EXPECT_EQ(Int(g.get(), "spare"), 0);
  EXPECT_EQ(Int(Chosen(Path(g.get(), "FrequencyList"), "Range1024"), "F0"), 1);
}

TEST(RrElements, AllocationLists) {
  // Each octet gives eight entries up to a limit of 64, so a ninth octet adds nothing, and empty
  // input gives an empty list.
  struct Case {
    size_t octets;
    uint32_t count;
  } cases[] = {{8, 64}, {9, 64}, {0, 0}, {1, 8}};
  for (const Case& c : cases) {
    Tree ma = Element(DecodeIE_MobileAllocation, ToValue_MobileAllocation,
                      std::vector<uint8_t>(c.octets, 0xA5));
    EXPECT_EQ(Count(ma.get(), ""), c.count) << c.octets;
  }
  // Entries follow wire order: the top bit of the octet is entry 0, and entry 7 lies at bit 7.
  Tree ma = Element(DecodeIE_MobileAllocation, ToValue_MobileAllocation, Hex("80"));
  auto* a = static_cast<const NasArrayValue*>(ma.get());
  EXPECT_EQ(static_cast<const NasIntValue*>(a->At(0))->value, 1);
  EXPECT_EQ(LocationPos(a->At(7)->location), 7u);
}

TEST(RrElements, RandomAccessTimingAndCause) {
  Tree ones = Element(DecodeIE_RACHCtrlParam, ToValue_RACHCtrlParam, Hex("FF FF FF"));
  Tree zeros = Element(DecodeIE_RACHCtrlParam, ToValue_RACHCtrlParam, Hex("00 00 00"));
  EXPECT_EQ(Int(ones.get(), "MaxRetrans"), 3);
  EXPECT_EQ(Int(ones.get(), "Tx"), 15);
  auto* s = static_cast<const NasStructValue*>(ones.get());
  auto* z = static_cast<const NasStructValue*>(zeros.get());
  // Members 0 and 1 take the first six bits, so flag i lies at bit i + 4, from bit 6 for member 2
  // to bit 23 for member 19. Running both all-ones and all-zero input shows that each flag follows
  // its own bit.
  for (uint32_t i = 2; i < 20; ++i) {
    EXPECT_EQ(static_cast<const NasIntValue*>(s->Member(i))->value, 1) << i;
    EXPECT_EQ(static_cast<const NasIntValue*>(z->Member(i))->value, 0) << i;
    EXPECT_EQ(LocationPos(s->Member(i)->location), i + 4) << i;
  }

  // The cause is a mapped number, not the raw bits. A5 is 101 00101: its top three bits map to
  // cause 0 and the low five give reference 5. 67 and 7F map to causes of their own with reference
  // 0.
  struct Ra {
    const char* hex;
    int32_t cause, reference;
  } ras[] = {{"67 00 00", 16, 0}, {"A5 00 00", 0, 5}, {"7F 00 00", 18, 0}};
  for (const Ra& c : ras) {
    Tree rr = Element(DecodeIE_RequestReference, ToValue_RequestReference, Hex(c.hex));
    EXPECT_EQ(Int(rr.get(), "RA/EstablishmentCause"), c.cause) << c.hex;
    EXPECT_EQ(Int(rr.get(), "RA/RandomReference"), c.reference) << c.hex;
    EXPECT_EQ(Loc(rr.get(), "RA/EstablishmentCause"), 0u);
    // the cause prints as its label alone
    const std::string text = Text(rr.get());
    // The search must fail: finding the number after the member name would mean the printer had
    // fallen back to the plain integer form.
    EXPECT_EQ(text.find("EstablishmentCause: " + std::to_string(c.cause)), std::string::npos)
        << text;
  }
  // The last two octets split into five, six and five bits for T1, T3 and T2, with T3 crossing the
  // octet boundary.
  Tree rr = Element(DecodeIE_RequestReference, ToValue_RequestReference, Hex("00 FF FF"));
  EXPECT_EQ(Int(rr.get(), "T1"), 31);
  EXPECT_EQ(Int(rr.get(), "T3"), 63);
  EXPECT_EQ(Int(rr.get(), "T2"), 31);

  Tree st = Element(DecodeIE_StartingTime, ToValue_StartingTime, Hex("FF FF"));
  EXPECT_EQ(Int(st.get(), "T1"), 31);
  EXPECT_EQ(Int(st.get(), "T3"), 63);
  EXPECT_EQ(Int(st.get(), "T2"), 31);
  // C5 is 11 000101. The value is the low six bits, 5, and the two set bits above it are still
  // reported as spare 0.
  Tree ta = Element(DecodeIE_TimingAdvance, ToValue_TimingAdvance, Hex("C5"));
  EXPECT_EQ(Int(ta.get(), "value"), 5);
  EXPECT_EQ(Int(ta.get(), "spare"), 0);
  // The nibble 0111 splits into NCI 0, ROT 1 and SI 11, which is 3.
  Tree sync = Element(DecodeIE_SyncInd, ToValue_SyncInd, Hex("70"), 4);
  EXPECT_EQ(Int(sync.get(), "NCI"), 0);
  EXPECT_EQ(Int(sync.get(), "ROT"), 1);
  EXPECT_EQ(Int(sync.get(), "SI"), 3);
  // The same octet A5 gave cause 0 in the request reference above. Here the top three bits are
  // kept raw, so the cause is 5.
  Tree ec = Element(DecodeIE_GprsTimer, ToValue_EstablishmentCauseRandomReference, Hex("A5"));
  EXPECT_EQ(Int(ec.get(), "EstablishmentCause"), 5);
  EXPECT_EQ(Int(ec.get(), "RandomReference"), 5);

  // Only the top five bits count. The type is the value of the highest set bit and the subchannel
  // is what lies below it: 68 gives 01101, which is 13, or type 8 and subchannel 5. With no bit
  // set, both are 0.
  struct Ch {
    uint8_t bits;
    int32_t type, sub;
  } chs[] = {{0x08, 1, 0}, {0x68, 8, 5}, {0x38, 4, 3}, {0x18, 2, 1}, {0x00, 0, 0}};
  for (const Ch& c : chs) {
    Tree t = Element(DecodeIE_TChType, ToValue_TChType, {c.bits}, 5);
    EXPECT_EQ(Int(t.get(), "ChType"), c.type) << int(c.bits);
    EXPECT_EQ(Int(t.get(), "Subchannel"), c.sub) << int(c.bits);
    EXPECT_EQ(Loc(t.get(), "ChType"), 0u);
  }

  Tree cause = Element(DecodeIE_OctetValue, ToValue_RRCause, Hex("41"));
  EXPECT_EQ(Int(cause.get(), "RRCauseVaule"), 65);
  const std::string text = Text(cause.get());
  // Unlike the establishment cause, this member prints its number first and then a label in
  // brackets.
  EXPECT_NE(text.find("RRCauseVaule: 65 ("), std::string::npos) << text;
}

TEST(RrElements, CutAndRandom) {
  // Each pair joins a filler to the converter that reads its record. Fillers such as
  // DecodeIE_OctetValue appear more than once because several types share one record layout.
  const Runner runners[] = {
      RR_PAIR(DecodeIE_CellDescription, CellDescription),
      RR_PAIR(DecodeIE_CellOptions, CellOptions),
      RR_PAIR(DecodeIE_CellSelParam, CellSelParam),
      RR_PAIR(DecodeIE_CtrlChannelDesc, CtrlChannelDesc),
      RR_PAIR(DecodeIE_TChDesc, TChDesc),
      RR_PAIR(DecodeIE_TChDesc3, TChDesc3),
      RR_PAIR(DecodeIE_GrpChannelDesc, GrpChannelDesc),
      RR_PAIR(DecodeIE_FreqChannelSeq, FreqChannelSeq),
      RR_PAIR(DecodeIE_OctetValue, ChannelMode),
      RR_PAIR(DecodeIE_ASCII, ASCII),
      RR_PAIR(DecodeIE_HalfOctet3Bits, CipheringKeySequenceNumber),
      RR_PAIR(DecodeIE_CipherModeSetting, CipherModeSetting),
      RR_PAIR(DecodeIE_HalfOctetLastBitFlag, CipherResponse),
      RR_PAIR(DecodeIE_ClassmarkEnquiryMask, ClassmarkEnquiryMask),
      RR_PAIR(DecodeIE_DescGrpOrBcastCallRef, DescGrpOrBcastCallRef),
      RR_PAIR(DecodeIE_MobileAllocation, MobileAllocation),
      RR_PAIR(DecodeIE_MA, GrpChannelMA),
      RR_PAIR(DecodeIE_IncSkipOfARFCN, IncSkipOfARFCN),
      RR_PAIR(DecodeIE_RACHCtrlParam, RACHCtrlParam),
      RR_PAIR(DecodeIE_RA, ChannelRequest),
      RR_PAIR(DecodeIE_RequestReference, RequestReference),
      RR_PAIR(DecodeIE_GprsTimer, EstablishmentCauseRandomReference),
      RR_PAIR(DecodeIE_StartingTime, StartingTime),
      RR_PAIR(DecodeIE_SyncInd, SyncInd),
      RR_PAIR(DecodeIE_TimingAdvance, TimingAdvance),
      RR_PAIR(DecodeIE_TChType, TChType),
      RR_PAIR(DecodeIE_OctetValue, RRCause),
      RR_PAIR(DecodeIE_FrequencyList, CellChannel),
      RR_PAIR(DecodeIE_GroupChannelDescription2, GroupChannelDescription2),
  };
  // The count equals the number of pairs above and is written by hand, so it has to change
  // whenever a pair is added or removed.
  CutAndRandom(runners, 29);
}

}  // namespace
}  // namespace nas
