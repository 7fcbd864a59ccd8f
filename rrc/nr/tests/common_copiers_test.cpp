// The common cell configuration copiers on decoded elements, each into an
// exact-size record filled with sentinels, so that every byte written is
// seen and a write past the record is caught by the sanitizers.

#include "common_copiers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/nr.h"
#include "record_diff.h"

namespace {

namespace L = rrc::layout;
using nrtest::RecordDiff;

// A value of `type` written as value text, encoded and decoded again.
class Decoded {
 public:
  // A constructor cannot use gtest's ASSERT macros, so a failed encode is recorded and decoding
  // still goes on. When one value text is wrong, expect follow-up failures and read the first one.
  Decoded(const std::string& type, const std::string& value) : tree_(asn1::nr::schema()) {
    // The value text becomes a full assignment, "value T ::= v", so a member list passed in must
    // bring its own braces. The encoder hands back the type it resolved as e.type, and the decoder
    // is given exactly that.
    asn1::EncodeResult e =
        asn1::encodeValueText(asn1::nr::schema(), "value " + type + " ::= " + value);
    EXPECT_TRUE(e.ok) << e.error << "\n" << value.substr(0, 400);
    bytes_ = e.bytes;
    asn1::DecodeResult d = tree_.decode(e.type, bytes_.data(), bytes_.size());
    EXPECT_TRUE(bool(d)) << type;
    ref_ = asn1::Ref(d.value);
  }
  // The Ref is handed out while the tree and the encoded bytes stay members here, so keep the
  // Decoded alive for as long as the Ref is in use.
  asn1::Ref ref() const { return ref_; }

 private:
  asn1::Tree tree_;
  std::vector<uint8_t> bytes_;
  asn1::Ref ref_;
};

// Runs one copier over a decoded value. Layout fixes the record's size and typed view, so it must
// be the layout the copier writes. Otherwise the offsets checked below mean nothing.
template <class Layout, class Copy>
RecordDiff Copied(const std::string& type, const std::string& value, Copy copy) {
  auto d = std::make_shared<Decoded>(type, value);
  // The lambda captures by reference, including the local d, so it has to run before this function
  // returns. Its constant 1 merely fills the result slot, and result() says nothing about these
  // copiers.
  return RecordDiff(Layout::kSize, [&](void* p) {
    copy(d->ref(), rrc::family::Record<Layout>(p));
    return 1;
  });
}

// Offsets in tests built on this are absolute within the serving cell record. Nested records start
// at their own base there, for instance the uplink record at 10239.
RecordDiff Scc(const std::string& value) {
  return Copied<L::ServingCellConfigCommonRecord>("ServingCellConfigCommon", value,
                                                  rrc::nr::CopyServingCellConfigCommon);
}

// Reads up to the NUL the copier wrote, so comparing the text also proves that the terminator
// follows the last character directly.
std::string Text(const RecordDiff& d, size_t at) {
  return reinterpret_cast<const char*>(d.bytes() + at);
}

// Joins n copies with ", " and no trailing separator, since the result goes straight between the
// braces of a list. An n of 0 gives an empty string.
std::string Repeat(const std::string& item, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
  return out;
}

// dmrs-TypeA-Position and ss-PBCH-BlockPower are the only mandatory members.
const char kMinimal[] = "dmrs-TypeA-Position pos3, ss-PBCH-BlockPower -5";

// Runs() lists the written stretches as offset+length. Just the two mandatory members appear, one
// byte and four bytes. An absent optional member therefore leaves its presence flag at the
// sentinel; the copier does not store a 0 there.
TEST(NrCommonCopiers, ServingCellWithNothingOptional) {
  RecordDiff d = Scc(std::string("{ ") + kMinimal + " }");
  EXPECT_EQ(d.Runs(), "12510+1 13883+4");
  // Enumerations are stored as the index of the chosen name in one byte: pos2 is 0, so pos3 is 1.
  EXPECT_EQ(d.Get<uint8_t>(12510), 1);
  EXPECT_EQ(d.Get<int32_t>(13883), -5);
}

// Shows the flag-then-value pattern, with a four-byte flag of 1 ahead of each optional member:
// physCellId has its flag at 0 and its value at 4. Flags of enclosing structures come first, so 8,
// 12 and 16 lead down to absoluteFrequencySSB at 20.
TEST(NrCommonCopiers, ServingCellDownlinkBandsAndCarriers) {
  RecordDiff d =
      Scc("{ physCellId 500, downlinkConfigCommon { frequencyInfoDL { absoluteFrequencySSB 632256, "
          "frequencyBandList { 78, 1 }, absoluteFrequencyPointA 631000, scs-SpecificCarrierList { "
          "{ offsetToCarrier 3, subcarrierSpacing kHz30, carrierBandwidth 273 }, "
          "{ offsetToCarrier 4, subcarrierSpacing kHz60, carrierBandwidth 100 } } } }, " +
          std::string(kMinimal) + " }");
  EXPECT_EQ(d.Get<int32_t>(0), 1);
  EXPECT_EQ(d.Get<int32_t>(4), 500);
  EXPECT_EQ(d.Get<int32_t>(8), 1);
  EXPECT_EQ(d.Get<int32_t>(12), 1);
  EXPECT_EQ(d.Get<int32_t>(16), 1);
  EXPECT_EQ(d.Get<int32_t>(20), 632256);
  // The byte at 24 is the character count of the band text without its NUL, 4 for "78/1". The text
  // field itself is 16 bytes, 25 to 40.
  EXPECT_EQ(d.Get<uint8_t>(24), 4);
  EXPECT_EQ(Text(d, 25), "78/1");
  EXPECT_EQ(d.Get<int32_t>(41), 631000);
  EXPECT_EQ(d.Get<uint8_t>(45), 2);
  // Carriers are packed nine bytes apart from 46: four for the offset, one for the spacing index,
  // four for the bandwidth. The second carrier therefore starts at 55, and its kHz60 reads as
  // index 2.
  EXPECT_EQ(d.Get<int32_t>(46 + 9), 4);
  EXPECT_EQ(d.Get<uint8_t>(46 + 9 + 4), 2);
  EXPECT_EQ(d.Get<int32_t>(46 + 9 + 5), 100);
  // Bytes past the text's NUL, the unused carriers and the BWP stay.
  EXPECT_EQ(d.Runs(), "0+30 41+23 12510+1 13883+4");
}

// Covers two texts with different limits. Each joins bands with "/" and stops at a whole entry, so
// a list too long for its field loses its last bands and no number is cut in half.
TEST(NrCommonCopiers, BandTextsStopBeforeAnEntryThatWouldNotFit) {
  // "1024/1024/1024" holds 14 characters, within the limit of 16; a fourth
  // band would need 20 bytes of a 16-byte field.
  RecordDiff dl = Scc(
      "{ downlinkConfigCommon { frequencyInfoDL { frequencyBandList { 1024, 1024, 1024, 1024 }, "
      "absoluteFrequencyPointA 1, scs-SpecificCarrierList { { offsetToCarrier 0, "
      "subcarrierSpacing kHz15, carrierBandwidth 1 } } } }, " +
      std::string(kMinimal) + " }");
  EXPECT_EQ(dl.Get<uint8_t>(24), 14);
  EXPECT_EQ(Text(dl, 25), "1024/1024/1024");
  // The NUL lands at 25 + 14 = 39, which leaves 40, the last byte of the field, untouched.
  EXPECT_FALSE(dl.written(40));

  // The uplink text has no length byte; 25 characters of a 30-byte field.
  RecordDiff ul = Copied<L::UplinkConfigCommonRecord>(
      "UplinkConfigCommon",
      "{ frequencyInfoUL { frequencyBandList { 78, 1 }, scs-SpecificCarrierList { { "
      "offsetToCarrier 0, subcarrierSpacing kHz30, carrierBandwidth 10 } } }, dummy ms500 }",
      rrc::nr::CopyUplinkConfigCommon);
  EXPECT_EQ(Text(ul, 8), "78/1");
  // The first run is eight bytes ahead of the text plus "78/1" and its NUL, 8 + 5 = 13. The second
  // is the carrier count at 46 and one nine-byte carrier. No length byte comes before the text,
  // unlike the downlink one.
  EXPECT_EQ(ul.Runs(), "0+13 46+10 1074+1");
  // Eight four-digit bands separate the limit from the field size. Five bands make 24 characters,
  // still within 25, so a sixth is appended and brings the text to 29. With the NUL that fills all
  // 30 bytes.
  RecordDiff full = Copied<L::UplinkConfigCommonRecord>(
      "UplinkConfigCommon",
      "{ frequencyInfoUL { frequencyBandList { 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007 }, "
      "scs-SpecificCarrierList { { offsetToCarrier 0, subcarrierSpacing kHz30, "
      "carrierBandwidth 10 } } }, dummy ms500 }",
      rrc::nr::CopyUplinkConfigCommon);
  // The sixth band makes 29 characters, past the limit of 25: no seventh.
  EXPECT_EQ(Text(full, 8), "1000/1001/1002/1003/1004/1005");
  EXPECT_EQ(Text(full, 8).size() + 1, 30u);
}

TEST(NrCommonCopiers, UplinkConfigCommonAlwaysEndsWith255) {
  // The final byte does not follow the dummy member: ms750 here and ms500 in the nesting test both
  // give 255. It is written even when nothing else is, so a changed run list here means the copier
  // touched a member that was absent.
  RecordDiff d = Copied<L::UplinkConfigCommonRecord>("UplinkConfigCommon", "{ dummy ms750 }",
                                                     rrc::nr::CopyUplinkConfigCommon);
  EXPECT_EQ(d.Runs(), "1074+1");
  EXPECT_EQ(d.Get<uint8_t>(1074), 255);
}

// Shared by the standalone uplink BWP test and the serving cell test that nests it, so a change
// here moves expectations in both. It mixes present, absent and released members on purpose: the
// second allocation has no k2, and PUCCH is a release.
const char kUplinkBwp[] =
    "{ genericParameters { locationAndBandwidth 13750, subcarrierSpacing kHz30, cyclicPrefix "
    "extended }, rach-ConfigCommon setup : { rach-ConfigGeneric { prach-ConfigurationIndex 160, "
    "msg1-FDM two, msg1-FrequencyStart 7, zeroCorrelationZoneConfig 15, "
    "preambleReceivedTargetPower -110, preambleTransMax n10, powerRampingStep dB4, "
    "ra-ResponseWindow sl20 }, totalNumberOfRA-Preambles 63, "
    "ssb-perRACH-OccasionAndCB-PreamblesPerSSB four : 16, groupBconfigured { "
    "ra-Msg3SizeGroupA b1000, messagePowerOffsetGroupB dB18, numberOfRA-PreamblesGroupA 64 }, "
    "ra-ContentionResolutionTimer sf64, rsrp-ThresholdSSB 20, prach-RootSequenceIndex l139 : 1, "
    "msg1-SubcarrierSpacing kHz30, restrictedSetConfig restrictedSetTypeB, "
    "msg3-transformPrecoder enabled }, pusch-ConfigCommon setup : { "
    "pusch-TimeDomainAllocationList { { k2 3, mappingType typeB, startSymbolAndLength 27 }, "
    "{ mappingType typeA, startSymbolAndLength 55 } }, msg3-DeltaPreamble -1, "
    "p0-NominalWithGrant -90 }, pucch-ConfigCommon release : NULL }";

// The record is walked front to back. Checks that a byte was not written matter as much as the
// values, since they pin down which flags the copier leaves alone.
TEST(NrCommonCopiers, UplinkBwpWithItsRachPuschAndPucch) {
  RecordDiff d = Copied<L::BwpUplinkCommonRecord>("BWP-UplinkCommon", kUplinkBwp,
                                                  rrc::nr::CopyBwpUplinkCommon);
  EXPECT_EQ(d.Get<int32_t>(0), 13750);
  EXPECT_EQ(d.Get<uint8_t>(4), 1);
  EXPECT_EQ(d.Get<int32_t>(5), 1);
  // The cyclic prefix enumeration has the single name extended, whose index is 0. The flag at 5 is
  // what tells a present extended from an absent member.
  EXPECT_EQ(d.Get<uint8_t>(9), 0);
  EXPECT_EQ(d.Get<int32_t>(10), 1);
  // The RACH record at 14.
  const size_t rach = 14;
  EXPECT_FALSE(d.written(rach + 0));  // not released
  EXPECT_EQ(d.Get<int32_t>(rach + 5), 1);
  EXPECT_EQ(d.Get<int32_t>(rach + 9), 160);
  EXPECT_EQ(d.Get<uint8_t>(rach + 13), 1);
  EXPECT_EQ(d.Get<int32_t>(rach + 14), 7);
  EXPECT_EQ(d.Get<int32_t>(rach + 18), 15);
  EXPECT_EQ(d.Get<int32_t>(rach + 22), -110);
  // Indexes, not the numbers in the names: n10 is the seventh name of n3, n4, n5, n6, n7, n8, n10
  // and gives 6, dB4 gives 2 and sl20 gives 5.
  EXPECT_EQ(d.Get<uint8_t>(rach + 26), 6);
  EXPECT_EQ(d.Get<uint8_t>(rach + 27), 2);
  EXPECT_EQ(d.Get<uint8_t>(rach + 28), 5);
  EXPECT_EQ(d.Get<int32_t>(rach + 33), 63);
  EXPECT_EQ(d.Get<int32_t>(rach + 37), 1);
  // The eight alternatives of this choice have one four-byte flag each from 41, in order of
  // declaration. The alternative four is the sixth, so its flag is at 41 + 4 * 5 = 61, and its
  // integer value sits apart at 78.
  EXPECT_EQ(d.Get<int32_t>(rach + 61), 1);  // four
  EXPECT_EQ(d.Get<int32_t>(rach + 78), 16);
  EXPECT_FALSE(d.written(rach + 41));
  EXPECT_FALSE(d.written(rach + 73));
  EXPECT_EQ(d.Get<uint8_t>(rach + 94), 8);
  EXPECT_EQ(d.Get<uint8_t>(rach + 95), 7);
  EXPECT_EQ(d.Get<int32_t>(rach + 96), 64);
  EXPECT_EQ(d.Get<uint8_t>(rach + 100), 7);
  EXPECT_EQ(d.Get<int32_t>(rach + 105), 20);
  EXPECT_FALSE(d.written(rach + 109));
  EXPECT_FALSE(d.written(rach + 121));
  // The root sequence is a choice as well: l139 sets the flag at 129 and the value at 133, while
  // the flag of l839 at 121 stays untouched.
  EXPECT_EQ(d.Get<int32_t>(rach + 129), 1);
  EXPECT_EQ(d.Get<int32_t>(rach + 133), 1);
  EXPECT_EQ(d.Get<uint8_t>(rach + 141), 1);
  EXPECT_EQ(d.Get<uint8_t>(rach + 142), 2);
  EXPECT_EQ(d.Get<int32_t>(rach + 143), 1);
  EXPECT_EQ(d.Get<uint8_t>(rach + 147), 0);
  // PUSCH: two allocations, the second without k2.
  EXPECT_EQ(d.Get<int32_t>(178), 1);
  EXPECT_FALSE(d.written(182));
  EXPECT_EQ(d.Get<int32_t>(187), 1);
  EXPECT_FALSE(d.written(191));
  EXPECT_EQ(d.Get<uint8_t>(196), 2);
  // Allocations are 13 bytes each from 201: a k2 flag, k2 at +4, the mapping type at +8 and
  // startSymbolAndLength at +9. The second starts at 214, and its untouched flag there is the only
  // sign that k2 was absent.
  EXPECT_EQ(d.Get<int32_t>(201 + 4), 3);
  EXPECT_EQ(d.Get<uint8_t>(201 + 8), 1);
  EXPECT_EQ(d.Get<int32_t>(201 + 9), 27);
  EXPECT_FALSE(d.written(214));
  EXPECT_EQ(d.Get<int32_t>(214 + 9), 55);
  // Where a third allocation would start. The count of 2 at 196 has to agree with the entries
  // really written.
  EXPECT_FALSE(d.written(227));
  EXPECT_EQ(d.Get<int32_t>(413), -1);
  EXPECT_EQ(d.Get<int32_t>(421), -90);
  // PUCCH released: its flag, the release flag and 0, nothing after.
  EXPECT_EQ(d.Get<int32_t>(425), 1);
  EXPECT_EQ(d.Get<int32_t>(429), 1);
  EXPECT_EQ(d.Get<uint8_t>(433), 0);
  EXPECT_FALSE(d.written(434));
  EXPECT_FALSE(d.written(162));  // the 16 bytes behind the RACH record
}

// rach-ConfigCommon through the BWP that holds it: the RACH record at 14.
RecordDiff Rach(const std::string& element) {
  // The generic parameters are there because the BWP needs them; they account for the run 0+5 in
  // the release case. The element is passed with its setup or release keyword.
  return Copied<L::BwpUplinkCommonRecord>(
      "BWP-UplinkCommon",
      "{ genericParameters { locationAndBandwidth 1, subcarrierSpacing kHz15 }, "
      "rach-ConfigCommon " +
          element + " }",
      rrc::nr::CopyBwpUplinkCommon);
}

TEST(NrCommonCopiers, RachAlternativesAndRelease) {
  // Alternatives with named counts store a one-byte index: n64 is the sixteenth of n4 to n64 in
  // steps of four, hence 15, and n32 gives 7. The alternatives eight and sixteen hold plain
  // integers and store four bytes, which is why width varies.
  const struct {
    std::string choice;
    size_t flag, value;
    int width, expected;
  } cases[] = {
      {"oneEighth : n64", 41, 73, 1, 15},
      {"two : n32", 57, 77, 1, 7},
      {"eight : 8", 65, 82, 4, 8},
      {"sixteen : 4", 69, 86, 4, 4},
  };
  const size_t rach = 14;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    RecordDiff d = Rach(
        "setup : { rach-ConfigGeneric { prach-ConfigurationIndex 0, msg1-FDM one, "
        "msg1-FrequencyStart 0, zeroCorrelationZoneConfig 0, preambleReceivedTargetPower -202, "
        "preambleTransMax n3, powerRampingStep dB0, ra-ResponseWindow sl1 }, "
        "ssb-perRACH-OccasionAndCB-PreamblesPerSSB " +
        c.choice +
        ", ra-ContentionResolutionTimer sf8, prach-RootSequenceIndex l839 : 837, "
        "restrictedSetConfig unrestrictedSet }");
    EXPECT_EQ(d.Get<int32_t>(rach + c.flag), 1);
    EXPECT_EQ(c.width == 1 ? d.Get<uint8_t>(rach + c.value) : d.Get<int32_t>(rach + c.value),
              c.expected);
    // Only the chosen alternative's flag and value.
    for (size_t f = 41; f < 73; f += 4) EXPECT_EQ(d.written(rach + f), f == c.flag) << f;
    // Scans the whole value area, 73 to 89. For "eight : 8" the bytes 82 to 85 must be written and
    // the other thirteen left alone, so a value stored at a neighbour's offset or with the wrong
    // width fails here.
    for (size_t v = 73; v < 90; ++v)
      EXPECT_EQ(d.written(rach + v), v >= c.value && v < c.value + size_t(c.width)) << v;
    // -202 is the lowest preambleReceivedTargetPower, so the sign must survive in four bytes. The
    // other numbers are mostly 0, which shows that a present 0 is written and not taken for
    // absent.
    EXPECT_EQ(d.Get<int32_t>(rach + 22), -202);
    EXPECT_EQ(d.Get<int32_t>(rach + 121), 1);
    EXPECT_EQ(d.Get<int32_t>(rach + 125), 837);
    EXPECT_FALSE(d.written(rach + 129));
    EXPECT_FALSE(d.written(rach + 0));
    EXPECT_FALSE(d.written(rach + 143));
  }
  RecordDiff released = Rach("release : NULL");
  // The second run is the RACH flag at 10, the release flag at 14 and a zero byte at 18, 4 + 4 + 1
  // = 9. Nothing of the setup part is touched.
  EXPECT_EQ(released.Runs(), "0+5 10+9");
  EXPECT_EQ(released.Get<int32_t>(rach), 1);
  EXPECT_EQ(released.Get<uint8_t>(rach + 4), 0);
}

// Two search spaces that take opposite sides of each choice: the first and the last periodicity,
// common and ue-Specific. Their run lists together show that neither side writes into the other's
// bytes.
TEST(NrCommonCopiers, SearchSpaces) {
  RecordDiff common = Copied<L::SearchSpaceRecord>(
      "SearchSpace",
      "{ searchSpaceId 1, controlResourceSetId 0, monitoringSlotPeriodicityAndOffset sl1 : "
      "NULL, monitoringSymbolsWithinSlot '10000000000000'B, nrofCandidates { aggregationLevel1 "
      "n0, aggregationLevel2 n0, aggregationLevel4 n1, aggregationLevel8 n2, aggregationLevel16 "
      "n8 }, searchSpaceType common : { dci-Format0-0-AndFormat1-0 { }, dci-Format2-0 { "
      "nrofCandidates-SFI { aggregationLevel2 n2 } }, dci-Format2-2 { } } }",
      rrc::nr::CopySearchSpace);
  EXPECT_EQ(common.Get<int32_t>(0), 1);
  EXPECT_EQ(common.Get<int32_t>(8), 0);
  EXPECT_EQ(common.Get<int32_t>(16), 1);
  // The alternative sl1 carries NULL, for which a single 0 byte is stored. Its flag at 16 is what
  // marks it as chosen.
  EXPECT_EQ(common.Get<uint8_t>(76), 0);
  // Bit strings are spread to one byte per bit behind a length. The 14 symbols fill 146 to 159,
  // and 160 stays untouched.
  EXPECT_EQ(common.Get<uint8_t>(145), 14);
  EXPECT_EQ(common.Get<uint8_t>(146), 1);
  EXPECT_EQ(common.Get<uint8_t>(159), 0);
  EXPECT_FALSE(common.written(160));
  // n8 is the eighth name, after n0 to n6, so its index is 7. Aggregation levels follow one
  // another from 165, one byte each.
  EXPECT_EQ(common.Get<uint8_t>(169), 7);
  EXPECT_EQ(common.Get<uint8_t>(167), 1);
  EXPECT_EQ(common.Get<uint8_t>(168), 2);
  // Here each aggregation level is optional and has its own flag. Level 2 is the second, with its
  // flag at 187 + 4 = 191 and its index at 207 + 1 = 208; n2 is index 1 of n1 and n2.
  EXPECT_EQ(common.Get<int32_t>(191), 1);
  EXPECT_EQ(common.Get<uint8_t>(208), 1);
  EXPECT_EQ(common.Runs(), "0+20 76+1 141+19 161+26 191+4 208+1 217+5");

  RecordDiff ue = Copied<L::SearchSpaceRecord>(
      "SearchSpace",
      "{ searchSpaceId 5, monitoringSlotPeriodicityAndOffset sl2560 : 2559, duration 3, "
      "searchSpaceType ue-Specific : { dci-Formats formats0-1-And-1-1 } }",
      rrc::nr::CopySearchSpace);
  // The fifteen periodicities have four-byte flags from 16, so sl2560 is at 16 + 4 * 14 = 72.
  // Offsets start at 77 with sl2, because sl1 takes the one byte at 76, which puts that of sl2560
  // at 77 + 4 * 13 = 129.
  EXPECT_EQ(ue.Get<int32_t>(16 + 4 * 14), 1);
  EXPECT_EQ(ue.Get<int32_t>(129), 2559);
  EXPECT_EQ(ue.Get<int32_t>(137), 3);
  EXPECT_EQ(ue.Get<uint8_t>(236), 1);
  EXPECT_EQ(ue.Runs(), "0+4 12+4 72+4 129+12 170+4 232+5");
}

// Used alone and nested in the serving cell, like the uplink text. The frequency bitmap starts
// with eight ones and ends with a single one, so a shift, a reversal or a lost last bit shows.
const char kDownlinkBwp[] =
    "{ genericParameters { locationAndBandwidth 1099, subcarrierSpacing kHz30 }, "
    "pdcch-ConfigCommon setup : { controlResourceSetZero 12, commonControlResourceSet { "
    "controlResourceSetId 1, frequencyDomainResources "
    "'111111110000000000000000000000000000000000001'B, duration 2, cce-REG-MappingType "
    "interleaved : { reg-BundleSize n6, interleaverSize n2, shiftIndex 9 }, "
    "precoderGranularity allContiguousRBs, tci-StatesPDCCH-ToAddList { 1, 2 }, "
    "tci-PresentInDCI enabled }, searchSpaceZero 0, commonSearchSpaceList { { searchSpaceId "
    "1 }, { searchSpaceId 2 }, { searchSpaceId 3 }, { searchSpaceId 4 } }, searchSpaceSIB1 0, "
    "pagingSearchSpace 1, ra-SearchSpace 2 }, pdsch-ConfigCommon setup : { "
    "pdsch-TimeDomainAllocationList { { k0 0, mappingType typeA, startSymbolAndLength 40 } } } }";

TEST(NrCommonCopiers, DownlinkBwpWithItsPdcchAndPdsch) {
  RecordDiff d = Copied<L::BwpDownlinkCommonRecord>("BWP-DownlinkCommon", kDownlinkBwp,
                                                    rrc::nr::CopyBwpDownlinkCommon);
  EXPECT_EQ(d.Get<int32_t>(0), 1099);
  EXPECT_FALSE(d.written(5));
  EXPECT_FALSE(d.written(14));
  EXPECT_EQ(d.Get<int32_t>(19), 1);
  EXPECT_EQ(d.Get<int32_t>(27), 12);
  EXPECT_EQ(d.Get<int32_t>(35), 1);
  EXPECT_EQ(d.Get<uint8_t>(39), 45);
  EXPECT_EQ(d.Get<uint8_t>(40), 1);
  // Bit 0 is at 40, so bit 8, the first zero, is at 48 and bit 44, the final one, is at 84.
  EXPECT_EQ(d.Get<uint8_t>(48), 0);
  EXPECT_EQ(d.Get<uint8_t>(84), 1);
  EXPECT_FALSE(d.written(85));  // 45 bits of 46 bytes' room
  EXPECT_EQ(d.Get<int32_t>(86), 2);
  EXPECT_EQ(d.Get<uint8_t>(94), 2);
  EXPECT_EQ(d.Get<uint8_t>(95), 0);
  EXPECT_EQ(d.Get<int32_t>(100), 9);
  // The flag of the nonInterleaved alternative, which must stay untouched when interleaved is
  // chosen. The TCI text test takes the other branch and finds it set.
  EXPECT_FALSE(d.written(104));
  EXPECT_EQ(d.Get<uint8_t>(109), 1);
  EXPECT_EQ(d.Get<uint8_t>(114), 3);
  EXPECT_EQ(Text(d, 115), "1/2");
  EXPECT_FALSE(d.written(243));
  EXPECT_EQ(d.Get<int32_t>(376), 1);
  EXPECT_FALSE(d.written(381));
  EXPECT_EQ(d.Get<uint8_t>(397), 4);
  // Entries are a full search space record apart, 237 bytes, since the last byte of that record is
  // at 236. The ids 1 to 4 catch a wrong stride or a repeated entry.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Get<int32_t>(402 + 237 * i), i + 1);
  EXPECT_FALSE(d.written(402 + 237 * 4));
  EXPECT_EQ(d.Get<int32_t>(9886), 0);
  EXPECT_FALSE(d.written(9890));
  EXPECT_EQ(d.Get<int32_t>(9902), 1);
  EXPECT_EQ(d.Get<int32_t>(9910), 2);
  EXPECT_EQ(d.Get<int32_t>(9923), 1);
  EXPECT_EQ(d.Get<uint8_t>(9927), 1);
  // A k0 of 0 that is present must be stored as 0; the sentinel would mean absent.
  EXPECT_EQ(d.Get<int32_t>(9932 + 4), 0);
  EXPECT_EQ(d.Get<int32_t>(9932 + 9), 40);
  EXPECT_FALSE(d.written(9932 + 13));
}

// A release writes the PDSCH flag at 9914, the release flag at 9918 and a zero byte at 9922. The
// PDCCH part between 5 and 9914 must not be cleared on the way.
TEST(NrCommonCopiers, ReleasedPdschKeepsThePdcchBytes) {
  RecordDiff d = Copied<L::BwpDownlinkCommonRecord>(
      "BWP-DownlinkCommon",
      "{ genericParameters { locationAndBandwidth 1, subcarrierSpacing kHz15 }, "
      "pdsch-ConfigCommon release : NULL }",
      rrc::nr::CopyBwpDownlinkCommon);
  EXPECT_EQ(d.Get<int32_t>(9918), 1);
  EXPECT_EQ(d.Get<uint8_t>(9922), 0);
  EXPECT_EQ(d.Runs(), "0+5 9914+9");
}

TEST(NrCommonCopiers, TciTextsStopBeforeAnEntryThatWouldNotFit) {
  std::string add, release;
  for (int i = 0; i < 40; ++i) {
    // The modulo keeps each id at three digits and within 127, the highest TCI state id: after 127
    // the list starts again at 100. Equal widths make the stopping point easy to work out, 4 * 32
    // - 1 = 127 characters.
    add += (i ? ", " : "") + std::to_string(100 + i % 28);
    release += (i ? ", " : "") + std::to_string(1 + i);
  }
  RecordDiff d = Copied<L::BwpDownlinkCommonRecord>(
      "BWP-DownlinkCommon",
      "{ genericParameters { locationAndBandwidth 1, subcarrierSpacing kHz15 }, "
      "pdcch-ConfigCommon setup : { commonControlResourceSet { controlResourceSetId 1, "
      "frequencyDomainResources '000000000000000000000000000000000000000000000'B, duration 1, "
      "cce-REG-MappingType nonInterleaved : NULL, precoderGranularity sameAsREG-bundle, "
      "tci-StatesPDCCH-ToAddList { " +
          add + " }, tci-StatesPDCCH-ToReleaseList { " + release + " } } } }",
      rrc::nr::CopyBwpDownlinkCommon);
  EXPECT_EQ(d.Get<int32_t>(104), 1);
  EXPECT_EQ(d.Get<uint8_t>(108), 0);
  // 32 entries make 127 characters: within the limit, and the field is full.
  EXPECT_EQ(d.Get<uint8_t>(114), 127);
  EXPECT_EQ(Text(d, 115).size(), 127u);
  EXPECT_EQ(Text(d, 115).substr(120), "102/103");
  // "1/2/.../40": 110 characters; all fit below 125.
  EXPECT_EQ(d.Get<uint8_t>(247), 110);
  EXPECT_EQ(Text(d, 248).substr(105), "39/40");
}

// The choices inside these members are checked from both sides, the chosen alternative written and
// the other untouched. Between them the offsets run from the SSB bitmap at 12398 to the second TDD
// pattern, which ends just before the block power at 13883.
TEST(NrCommonCopiers, ServingCellBitmapsTddAndLteCrs) {
  const std::string mbsfn =
      "{ radioframeAllocationPeriod n4, radioframeAllocationOffset 3, subframeAllocation1 "
      "fourFrames : 'ABCDEF'H, subframeAllocation2 oneFrame : '10'B }";
  RecordDiff d = Scc(
      "{ ssb-PositionsInBurst longBitmap : 'FFFFFFFF00000001'H, ssb-periodicityServingCell ms20, "
      "lte-CRS-ToMatchAround setup : { carrierFreqDL 1234, carrierBandwidthDL n100, "
      "mbsfn-SubframeConfigList { " +
      Repeat(mbsfn, 8) +
      " }, nrofCRS-Ports n4, v-Shift n5 }, ssbSubcarrierSpacing kHz30, "
      "tdd-UL-DL-ConfigurationCommon { referenceSubcarrierSpacing kHz30, pattern1 { "
      "dl-UL-TransmissionPeriodicity ms5, nrofDownlinkSlots 7, nrofDownlinkSymbols 6, "
      "nrofUplinkSlots 2, nrofUplinkSymbols 4 }, pattern2 { dl-UL-TransmissionPeriodicity "
      "ms0p5, nrofDownlinkSlots 1, nrofDownlinkSymbols 0, nrofUplinkSlots 0, nrofUplinkSymbols "
      "0, dl-UL-TransmissionPeriodicity-v1530 ms4 } }, " +
      std::string(kMinimal) + " }");
  EXPECT_EQ(d.Get<int32_t>(12398), 1);
  EXPECT_EQ(d.Get<int32_t>(12432), 1);
  EXPECT_EQ(d.Get<int32_t>(12436), 64);
  EXPECT_EQ(d.Get<uint8_t>(12440), 1);
  // The hex pattern sets bits 0 to 31 and bit 63, so a zero at 32 and a one at 63 confirm the bit
  // order across all 64 bytes.
  EXPECT_EQ(d.Get<uint8_t>(12440 + 32), 0);
  EXPECT_EQ(d.Get<uint8_t>(12440 + 63), 1);
  EXPECT_FALSE(d.written(12440 + 64));
  EXPECT_FALSE(d.written(12402));
  EXPECT_EQ(d.Get<uint8_t>(12509), 2);
  EXPECT_FALSE(d.written(12515));
  EXPECT_EQ(d.Get<int32_t>(12520), 1);
  EXPECT_EQ(d.Get<int32_t>(12524), 1234);
  EXPECT_EQ(d.Get<uint8_t>(12528), 5);
  // Eight configurations: seven copied.
  EXPECT_EQ(d.Get<uint8_t>(12529), 7);
  // The seventh configuration, at a stride of 65 bytes. An eighth would start at 12534 + 65 * 7 =
  // 12989, which is where nrofCRS-Ports is stored.
  const size_t last = 12534 + 65 * 6;
  EXPECT_EQ(d.Get<uint8_t>(last), 2);
  EXPECT_EQ(d.Get<int32_t>(last + 1), 3);
  EXPECT_FALSE(d.written(last + 5));
  EXPECT_EQ(d.Get<int32_t>(last + 15), 24);
  // The first hex digit A is 1010, so the first two bits are 1 and 0, most significant bit first.
  EXPECT_EQ(d.Get<uint8_t>(last + 19), 1);
  EXPECT_EQ(d.Get<uint8_t>(last + 20), 0);
  EXPECT_EQ(d.Get<int32_t>(last + 43), 1);
  EXPECT_EQ(d.Get<int32_t>(last + 47), 2);
  EXPECT_EQ(d.Get<uint8_t>(last + 51), 1);
  EXPECT_EQ(d.Get<uint8_t>(last + 52), 0);
  EXPECT_FALSE(d.written(last + 53));
  EXPECT_EQ(d.Get<uint8_t>(12989), 2);
  EXPECT_EQ(d.Get<uint8_t>(12990), 5);
  EXPECT_EQ(d.Get<uint8_t>(13829), 1);
  EXPECT_EQ(d.Get<int32_t>(13830), 1);
  // ms5 is index 6, after ms0p5, ms0p625, ms1, ms1p25, ms2 and ms2p5.
  EXPECT_EQ(d.Get<uint8_t>(13835), 6);
  EXPECT_EQ(d.Get<int32_t>(13836), 7);
  EXPECT_EQ(d.Get<int32_t>(13848), 4);
  EXPECT_FALSE(d.written(13852));
  EXPECT_EQ(d.Get<int32_t>(13857), 1);
  // A pattern takes 22 bytes and ends with the flag and value of the v1530 periodicity. The second
  // pattern has that member and the first does not, so 13852 stays untouched while 13861 + 17 is
  // set.
  EXPECT_EQ(d.Get<int32_t>(13861 + 17), 1);
  EXPECT_EQ(d.Get<uint8_t>(13861 + 21), 1);
}

std::string Pattern(int id) {
  // The bitmaps mark their ends: 275 ones for the resource blocks, only the last of 28 symbol
  // bits, and the first and last of 40 periodicity bits. Checks at both ends then show where
  // copying starts and stops.
  return "{ rateMatchPatternId " + std::to_string(id) +
         ", patternType bitmaps : { resourceBlocks '" + std::string(275, '1') +
         "'B, symbolsInResourceBlock twoSlots : '0000001'H, periodicityAndPattern n40 : "
         "'8000000001'H }, subcarrierSpacing kHz30, dummy semiStatic }";
}

TEST(NrCommonCopiers, RateMatchPatternsAndTheirReleaseList) {
  const std::string four =
      "rateMatchPatternToAddModList { " + Pattern(0) + ", " + Pattern(1) +
      ", { rateMatchPatternId 2, patternType controlResourceSet : 11, dummy dynamic }, " +
      Pattern(3) + " }";
  // All four combinations of the add and release lists, to show that neither depends on the other
  // being present. The last, empty case needs the guard below so that no stray comma precedes the
  // mandatory members.
  const struct {
    std::string members;
    bool added, released;
  } cases[] = {
      {four + ", rateMatchPatternToReleaseList { 0, 3 }", true, true},
      {four, true, false},
      {"rateMatchPatternToReleaseList { 0, 1, 2, 3 }", false, true},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    RecordDiff d = Scc("{ " + c.members + (c.members.empty() ? "" : ", ") + kMinimal + " }");
    EXPECT_EQ(d.written(12991), c.added);
    EXPECT_EQ(d.written(13813), c.released);
    EXPECT_EQ(d.written(13812), c.released);
    if (c.added) {
      // Four patterns go in and three are counted. At 272 bytes each from 12996, a fourth would
      // start at 13812, the first byte of the release list. That byte staying untouched in the
      // case without a release list proves the bound.
      EXPECT_EQ(d.Get<uint8_t>(12991), 3);
      const size_t e0 = 12996, e2 = 12996 + 272 * 2;
      EXPECT_EQ(d.Get<int32_t>(e0 + 4), 1);
      EXPECT_EQ(d.Get<uint8_t>(e0 + 8), 1);
      // The resource block bits take 70 bytes, e0 + 8 to e0 + 77, although the value has 275; the
      // byte after them must stay untouched.
      EXPECT_EQ(d.Get<uint8_t>(e0 + 8 + 69), 1);
      EXPECT_FALSE(d.written(e0 + 78));
      EXPECT_EQ(d.Get<int32_t>(e0 + 97), 1);
      EXPECT_EQ(d.Get<uint8_t>(e0 + 101 + 27), 1);
      EXPECT_EQ(d.Get<uint8_t>(e0 + 101 + 26), 0);
      EXPECT_EQ(d.Get<int32_t>(e0 + 130), 1);
      // n40 is the seventh periodicity, with its flag at 130 + 4 + 4 * 6 = 158. The flag of the
      // first one at 134 must stay untouched.
      EXPECT_EQ(d.Get<int32_t>(e0 + 158), 1);
      EXPECT_EQ(d.Get<uint8_t>(e0 + 217), 1);
      EXPECT_EQ(d.Get<uint8_t>(e0 + 217 + 39), 1);
      EXPECT_FALSE(d.written(e0 + 217 + 40));
      EXPECT_FALSE(d.written(e0 + 134));
      EXPECT_EQ(d.Get<uint8_t>(e0 + 270), 1);
      // The last byte of an entry is 255 for a pattern whose dummy is semiStatic.
      EXPECT_EQ(d.Get<uint8_t>(e0 + 271), 255);
      EXPECT_EQ(d.Get<int32_t>(e2), 2);
      // The entry with controlResourceSet leaves the bitmap flag untouched and uses the flag at
      // 258 instead. It has no subcarrierSpacing either, hence the untouched byte at 266.
      EXPECT_FALSE(d.written(e2 + 4));
      EXPECT_EQ(d.Get<int32_t>(e2 + 258), 1);
      EXPECT_EQ(d.Get<int32_t>(e2 + 262), 11);
      EXPECT_FALSE(d.written(e2 + 266));
    }
  }
  RecordDiff d =
      Scc(std::string("{ rateMatchPatternToReleaseList { 0, 1, 2, 3 }, ") + kMinimal + " }");
  EXPECT_EQ(d.Get<uint8_t>(13812), 7);
  EXPECT_EQ(Text(d, 13817), "0/1/2/3");
}

// Nested records keep their standalone layout, so an offset here is the base plus the offset from
// the earlier tests: the search space count is at 95 + 397, the uplink BWP at 10239 + 128.
TEST(NrCommonCopiers, ServingCellNestsItsBwpAndUplinkRecords) {
  RecordDiff d =
      Scc("{ downlinkConfigCommon { initialDownlinkBWP " + std::string(kDownlinkBwp) +
          " }, uplinkConfigCommon { initialUplinkBWP " + kUplinkBwp +
          ", dummy ms500 }, supplementaryUplinkConfig { dummy ms500 }, n-TimingAdvanceOffset "
          "n39936, " +
          kMinimal + " }");
  EXPECT_EQ(d.Get<int32_t>(8), 1);
  EXPECT_FALSE(d.written(12));
  EXPECT_EQ(d.Get<int32_t>(91), 1);
  EXPECT_EQ(d.Get<int32_t>(95), 1099);
  EXPECT_EQ(d.Get<uint8_t>(95 + 397), 4);
  EXPECT_EQ(d.Get<int32_t>(10235), 1);
  EXPECT_FALSE(d.written(10239));
  EXPECT_EQ(d.Get<int32_t>(10239 + 124), 1);
  EXPECT_EQ(d.Get<int32_t>(10239 + 128), 13750);
  EXPECT_EQ(d.Get<uint8_t>(10239 + 1074), 255);
  // The supplementary uplink goes through the same layout right behind the normal uplink, whose
  // 1075 bytes end at 10239 + 1075 = 11314. Its closing 255 is there although only the dummy was
  // given.
  EXPECT_EQ(d.Get<int32_t>(11314), 1);
  EXPECT_EQ(d.Get<uint8_t>(11318 + 1074), 255);
  EXPECT_FALSE(d.written(11318 + 1073));
  EXPECT_EQ(d.Get<uint8_t>(12397), 2);
}

TEST(NrCommonCopiers, RachConfigDedicated) {
  std::string occasions;
  // 64 three-digit occasions, 500 to 511 over and over, twice what the text can hold.
  for (int i = 0; i < 64; ++i) occasions += (i ? ", " : "") + std::to_string(500 + i % 12);
  RecordDiff csirs = Copied<L::RachConfigDedicatedRecord>(
      "RACH-ConfigDedicated",
      "{ cfra { occasions { rach-ConfigGeneric { prach-ConfigurationIndex 3, msg1-FDM eight, "
      "msg1-FrequencyStart 9, zeroCorrelationZoneConfig 2, preambleReceivedTargetPower -60, "
      "preambleTransMax n200, powerRampingStep dB6, ra-ResponseWindow sl80 }, "
      "ssb-perRACH-Occasion sixteen }, resources csirs : { csirs-ResourceList { { csi-RS 5, "
      "ra-OccasionList { 1, 2, 511 }, ra-PreambleIndex 63 }, { csi-RS 6, ra-OccasionList { " +
          occasions +
          " }, ra-PreambleIndex 0 } }, rsrp-ThresholdCSI-RS 127 } }, ra-Prioritization { "
          "powerRampingStepHighPriority dB6, scalingFactorBI dot75 } }",
      rrc::nr::CopyRachConfigDedicated);
  EXPECT_EQ(csirs.Get<int32_t>(0), 1);
  EXPECT_EQ(csirs.Get<int32_t>(4), 1);
  EXPECT_FALSE(csirs.written(8));
  EXPECT_EQ(csirs.Get<int32_t>(12), 3);
  EXPECT_EQ(csirs.Get<uint8_t>(16), 3);
  EXPECT_EQ(csirs.Get<int32_t>(25), -60);
  EXPECT_EQ(csirs.Get<uint8_t>(31), 7);
  EXPECT_EQ(csirs.Get<uint8_t>(36), 7);
  EXPECT_FALSE(csirs.written(37));
  EXPECT_EQ(csirs.Get<int32_t>(558), 1);
  EXPECT_EQ(csirs.Get<uint8_t>(562), 2);
  EXPECT_EQ(csirs.Get<int32_t>(563), 5);
  // This byte counts entries, not characters: 3 for "1/2/511", which has 7 characters. The length
  // bytes of the band and TCI texts count characters.
  EXPECT_EQ(csirs.Get<uint8_t>(563 + 4), 3);
  EXPECT_EQ(Text(csirs, 563 + 5), "1/2/511");
  EXPECT_EQ(csirs.Get<int32_t>(563 + 133), 63);
  // 32 entries of "5xx/" fill 127 characters of the 128-byte text: the
  // count says how many the text holds.
  const size_t second = 563 + 137;
  EXPECT_EQ(csirs.Get<uint8_t>(second + 4), 32);
  EXPECT_EQ(Text(csirs, second + 5).size(), 127u);
  EXPECT_EQ(csirs.Get<int32_t>(13715), 127);
  EXPECT_EQ(csirs.Get<int32_t>(13719), 1);
  EXPECT_EQ(csirs.Get<uint8_t>(13723), 3);
  EXPECT_EQ(csirs.Get<uint8_t>(13728), 3);

  RecordDiff ssb = Copied<L::RachConfigDedicatedRecord>(
      "RACH-ConfigDedicated",
      "{ cfra { resources ssb : { ssb-ResourceList { { ssb 1, ra-PreambleIndex 2 }, { ssb 63, "
      "ra-PreambleIndex 63 } }, ra-ssb-OccasionMaskIndex 15 } } }",
      rrc::nr::CopyRachConfigDedicated);
  // The middle run is the ssb flag, a count byte and two entries of eight bytes, 4 + 1 + 16 = 21,
  // so the second entry begins at 42 + 8 = 50. The bytes from 4 to 36 stay untouched because
  // occasions is absent.
  EXPECT_EQ(ssb.Runs(), "0+4 37+21 554+4");
  EXPECT_EQ(ssb.Get<uint8_t>(41), 2);
  EXPECT_EQ(ssb.Get<int32_t>(50), 63);
  EXPECT_EQ(ssb.Get<int32_t>(554), 15);
}

}  // namespace
