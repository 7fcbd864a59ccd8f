// The UE capability exports: UE-NR-Capability and UE-MRDC-Capability.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using CapFn = int (*)(int, const unsigned char*, int, void*);
// The record sizes serve both as the size handed to RecordDiff and as the end of the "nothing
// written up to here" checks, so they must match what the exports fill.
constexpr size_t kNrSize = SIGVANE_UE_NR_CAPABILITY_RECORD_SIZE;
constexpr size_t kMrdcSize = SIGVANE_UE_MRDC_CAPABILITY_RECORD_SIZE;

// Offsets of the UE-NR-Capability record the tests look at.
constexpr size_t kBands = 740, kSummary = 48100, kCombinations = 62609, kCombination = 18637;
// kFeatureSetsEnd is also where the feature set combinations begin: their flag is read at 9653469
// and their count four bytes later.
constexpr size_t kFeatureSets = 9629337, kFeatureSetsEnd = 9653469, kExtensions = 22270181;

// Only the tenth profile is TRUE, which makes its flag easy to tell from its neighbours. The text
// ends without a comma, so whatever is appended has to bring its own.
const char* const kProfiles =
    "supportedROHC-Profiles { profile0x0000 FALSE, profile0x0001 FALSE, profile0x0002 FALSE, "
    "profile0x0003 FALSE, profile0x0004 FALSE, profile0x0006 FALSE, profile0x0101 FALSE, "
    "profile0x0102 FALSE, profile0x0103 FALSE, profile0x0104 TRUE }, "
    "maxNumberROHC-ContextSessions cs16";

// A UE-NR-Capability with the given PDCP extras, band list and further
// members (value text without braces).
std::string NrCapability(const std::string& more = "", const std::string& pdcpMore = "",
                         const std::string& bands = "{ bandNR 78 }", const std::string& rfMore = "",
                         const std::string& mac = "") {
  // The pieces are joined as they are: more, pdcpMore and rfMore must start with a comma when not
  // empty, while mac stands before phy-Parameters and must end with one.
  return "value UE-NR-Capability ::= { accessStratumRelease rel15, pdcp-Parameters { " +
         std::string(kProfiles) + pdcpMore + " }, " + mac + "phy-Parameters { }, rf-Parameters { " +
         "supportedBandListNR { " + bands + " }" + rfMore + " }" + more + " }";
}

// Runs the export inside RecordDiff, which supplies the record and afterwards tells the return
// value, the bytes and which of them were written. This lets the tests separate a stored zero from
// a field the export left alone.
RecordDiff NrRun(NrLib& lib, int channel, const Bytes& b) {
  auto fn = lib.fn<CapFn>("Sigvane_5GNR_ueCapabilityInformation_Nr");
  EXPECT_NE(fn, nullptr);
  return RecordDiff(kNrSize, [&](void* r) { return fn(channel, b.data(), int(b.size()), r); });
}

// Reads up to the first zero byte, so a size check on the result also checks where the export
// ended its text.
std::string Text(const RecordDiff& d, size_t offset) {
  return std::string(reinterpret_cast<const char*>(d.bytes() + offset));
}

// The range is half open: to itself is not looked at, and an empty range counts as untouched.
bool Untouched(const RecordDiff& d, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (d.written(i)) return false;
  return true;
}

// Encodes one band with many optional members and one with none, so that the same offsets can be
// checked as written in the first and as left alone in the second.
TEST(NrCapability, ScalarsAndBands) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const RecordDiff d =
      NrRun(lib, 100,
            Encode(NrCapability(
                "", ", uplinkOnlyROHC-Profiles supported",
                "{ bandNR 78, modifiedMPR-Behaviour '10000001'B, mimo-ParametersPerBand "
                "{ maxNumberRxBeam 5, uplinkBeamManagement { maxNumberSRS-ResourcePerSet-BM n8, "
                "maxNumberSRS-ResourceSet 3 } }, ue-PowerClass pc2 }, { bandNR 1 }",
                "",
                "mac-Parameters { mac-ParametersCommon { recommendedBitRate "
                "supported } }, ")));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(0), 0);
  EXPECT_EQ(d.Get<uint8_t>(1), 0);
  // The profile flags are single bytes from offset 1 in the order of the value text, so the tenth,
  // profile0x0104, is at 1 + 9 = 10.
  EXPECT_EQ(d.Get<uint8_t>(10), 1);
  // Enumerated values are stored as their index: cs16 follows cs2, cs4, cs8 and cs12, which gives
  // 4.
  EXPECT_EQ(d.Get<uint8_t>(39), 4);
  // An enumerated value of index 0 is told from an absent one by its flag.
  EXPECT_EQ(d.Get<int32_t>(15), 1);
  EXPECT_EQ(d.Get<uint8_t>(40), 0);
  EXPECT_FALSE(d.written(19));
  // The MAC group's flags are bytes.
  EXPECT_EQ(d.Get<int32_t>(65), 1);
  EXPECT_EQ(d.Get<int32_t>(69), 1);
  EXPECT_EQ(d.Get<uint8_t>(75), 1);
  EXPECT_EQ(d.Get<uint8_t>(88), 0);
  // These offsets lie around the flag at 75 and the value at 88. They must stay unwritten, since
  // only recommendedBitRate was encoded in the group.
  for (size_t kept : {73, 74, 76, 86, 87, 89, 99}) EXPECT_FALSE(d.written(kept)) << kept;
  EXPECT_FALSE(d.written(46));   // no rlc-Parameters
  EXPECT_FALSE(d.written(133));  // phy-Parameters without its groups
  // Two bands.
  EXPECT_EQ(d.Get<int32_t>(736), 2);
  EXPECT_EQ(d.Get<int32_t>(kBands), 78);
  EXPECT_EQ(d.Get<int32_t>(kBands + 4), 1);
  // A bit string is spread to one byte per bit, so '10000001'B takes eight bytes, the first and
  // last of them 1.
  EXPECT_EQ(HexText(Bytes(d.bytes() + kBands + 8, d.bytes() + kBands + 16)), "0100000000000001");
  EXPECT_EQ(d.Get<int32_t>(kBands + 16), 1);
  EXPECT_FALSE(d.written(kBands + 20));
  EXPECT_EQ(d.Get<int32_t>(kBands + 116), 1);
  // n8 is stored as its index 2 among n2, n4, n8 and n16, whereas the plain integer 3 below is
  // stored as it is.
  EXPECT_EQ(d.Get<uint8_t>(kBands + 120), 2);
  EXPECT_EQ(d.Get<int32_t>(kBands + 121), 3);
  EXPECT_EQ(d.Get<int32_t>(kBands + 62), 1);
  EXPECT_EQ(d.Get<int32_t>(kBands + 73), 5);
  EXPECT_EQ(d.Get<uint8_t>(kBands + 365), 1);
  // A band takes 370 bytes, so this is the second band's number. The field four bytes on is its
  // modifiedMPR-Behaviour flag, unwritten because the band carries nothing but bandNR.
  EXPECT_EQ(d.Get<int32_t>(kBands + 370), 1);
  EXPECT_FALSE(d.written(kBands + 370 + 4));
  // No band combinations, filter, feature sets or extensions.
  EXPECT_TRUE(Untouched(d, kSummary, kBands + 128 * 370 + 14501 + 8));
  EXPECT_TRUE(Untouched(d, kFeatureSets, kFeatureSetsEnd));
  EXPECT_TRUE(Untouched(d, kExtensions, kNrSize));
}

// Covers how the channel selects the input: 6 carries a whole capability message with containers,
// 100 a bare UE-NR-Capability.
TEST(NrCapability, ChannelsAndContainers) {
  NrLib lib;
  // Gives the encoded capability as hex digits, ready to be placed in an octet string literal. The
  // band number marks which container a result came from.
  auto cap = [](int band) {
    return HexText(Encode(NrCapability("", "", "{ bandNR " + std::to_string(band) + " }")));
  };
  // The last nr container fills the record.
  RecordDiff d = NrRun(
      lib, 6,
      Encode(CapabilityInformation("{ rat-Type eutra, ue-CapabilityRAT-Container '0102'H }, { "
                                   "rat-Type nr, ue-CapabilityRAT-Container '" +
                                   cap(1) + "'H }, { rat-Type nr, ue-CapabilityRAT-Container '" +
                                   cap(78) + "'H }")));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(kBands), 78);
  // The count is 1, not 2: the second container's bands replace those of the first instead of
  // being added to them.
  EXPECT_EQ(d.Get<int32_t>(736), 1);
  // Without an nr container, on another channel, or not decoding: 0 and
  // nothing written.
  const Bytes eutraOnly =
      Encode(CapabilityInformation("{ rat-Type eutra, ue-CapabilityRAT-Container '0102'H }"));
  const Bytes bare = Encode(NrCapability());
  // In order: a message with only an E-UTRA container, a good capability on two channels that do
  // not take it, and the first two bytes of a good capability on the channel that does.
  for (auto [channel, bytes] : {std::pair<int, Bytes>{6, eutraOnly},
                                {5, bare},
                                {101, bare},
                                {100, Bytes(bare.begin(), bare.begin() + 2)}}) {
    d = NrRun(lib, channel, bytes);
    EXPECT_EQ(d.result(), 0) << channel;
    EXPECT_EQ(d.Runs(), "") << channel;
  }
  // A container cut part-way is copied as far as it decoded.
  const std::string whole = cap(78);
  // Two hex digits are one byte, so only the last byte of the container is missing. The ROHC flag
  // checked below is encoded near the front and is therefore already decoded when the data runs
  // out.
  d = NrRun(lib, 6,
            Encode(CapabilityInformation("{ rat-Type nr, ue-CapabilityRAT-Container '" +
                                         whole.substr(0, whole.size() - 2) + "'H }")));
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(10), 1);
}

// The first combination has 20 NR bands, more than the 16 a summary slot holds, and the second
// mixes E-UTRA and NR. Together they show where the full table and the summary differ.
TEST(NrCapability, BandCombinationsAndSummary) {
  NrLib lib;
  std::string twenty;
  for (int i = 0; i < 20; ++i)
    twenty += std::string(i ? ", " : "") + "nr : { bandNR " + std::to_string(i + 1) +
              (i == 0 ? ", ca-BandwidthClassDL-NR c" : "") + " }";
  const std::string list =
      ", supportedBandCombinationList { { bandList { " + twenty +
      " }, featureSetCombination 7, ca-ParametersNR { supportedNumberTAG n3 }, "
      "supportedBandwidthCombinationSet '101'B }, { bandList { eutra : { bandEUTRA 3, "
      "ca-BandwidthClassUL-EUTRA a }, nr : { bandNR 78 } }, featureSetCombination 0 } }";
  const RecordDiff d = NrRun(lib, 100, Encode(NrCapability("", "", "{ bandNR 78 }", list)));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(62601), 1);
  EXPECT_EQ(d.Get<int32_t>(62605), 2);
  // Each combination takes 18637 bytes, so c1 is 81246. Inside, a four byte band count is followed
  // by band entries of 36 bytes.
  const size_t c0 = kCombinations, c1 = kCombinations + kCombination;
  EXPECT_EQ(d.Get<int32_t>(c0), 20);
  // The twentieth entry starts at 4 + 36 * 19 = 688, and its bandNR lies 22 bytes in.
  EXPECT_EQ(d.Get<int32_t>(c0 + 4 + 36 * 19 + 22), 20);
  EXPECT_EQ(d.Get<int32_t>(c0 + 4 + 18), 1);
  EXPECT_EQ(d.Get<int32_t>(c0 + 4 + 26), 1);
  // Bandwidth class c is stored as index 2, counting from a as 0.
  EXPECT_EQ(d.Get<uint8_t>(c0 + 4 + 34), 2);
  // The front of an entry belongs to the E-UTRA form, so an NR band leaves it unwritten and uses
  // the fields from 18 on.
  EXPECT_FALSE(d.written(c0 + 4));
  EXPECT_FALSE(d.written(c0 + 4 + 36 * 20));
  // The band table has room for 512 entries: 4 + 512 * 36 = 18436, where featureSetCombination
  // follows.
  EXPECT_EQ(d.Get<int32_t>(c0 + 18436), 7);
  EXPECT_EQ(d.Get<int32_t>(c0 + 18513), 1);
  EXPECT_EQ(d.Get<int32_t>(c0 + 18545), 1);
  EXPECT_EQ(d.Get<uint8_t>(c0 + 18556), 1);
  EXPECT_EQ(d.Get<int32_t>(c0 + 18596), 1);
  // The three bits of '101'B take one byte each, and the byte after them must stay as the caller
  // left it.
  EXPECT_EQ(HexText(Bytes(d.bytes() + c0 + 18600, d.bytes() + c0 + 18603)), "010001");
  EXPECT_FALSE(d.written(c0 + 18603));
  EXPECT_FALSE(d.written(c0 + 18440));
  // The second opens with an E-UTRA band.
  EXPECT_EQ(d.Get<int32_t>(c1), 2);
  EXPECT_EQ(d.Get<int32_t>(c1 + 4), 1);
  EXPECT_EQ(d.Get<int32_t>(c1 + 4 + 4), 3);
  EXPECT_FALSE(d.written(c1 + 4 + 8));
  EXPECT_EQ(d.Get<int32_t>(c1 + 4 + 12), 1);
  // Class a has index 0, so the value alone would not show that it was present; the flag at 12
  // does.
  EXPECT_EQ(d.Get<uint8_t>(c1 + 4 + 17), 0);
  EXPECT_EQ(d.Get<int32_t>(c1 + 4 + 36 + 22), 78);
  EXPECT_FALSE(d.written(c1 + 4 + 36));
  // The summary: 16 of the 20 bands, the E-UTRA entry counted, slot kept.
  EXPECT_EQ(d.Get<uint8_t>(kSummary), 2);
  EXPECT_EQ(d.Get<uint8_t>(kSummary + 1), 16);
  EXPECT_EQ(d.Get<uint8_t>(kSummary + 2), 1);
  EXPECT_EQ(d.Get<int32_t>(kSummary + 3), 1);
  EXPECT_EQ(d.Get<uint8_t>(kSummary + 7), 1);
  EXPECT_EQ(d.Get<uint8_t>(kSummary + 8), 2);
  EXPECT_FALSE(d.written(kSummary + 9));
  // A summary band takes 9 bytes, with its number after a leading flag byte. The sixteenth and
  // last one kept starts at 2 + 9 * 15 = 137 and holds band 16.
  EXPECT_EQ(d.Get<int32_t>(kSummary + 2 + 9 * 15 + 1), 16);
  // A summary slot is a count byte and 16 bands of 9 bytes, 145 in all. The leading 1 skips the
  // count of combinations.
  const size_t s1 = kSummary + 1 + 145;
  EXPECT_EQ(d.Get<uint8_t>(s1), 2);
  // The E-UTRA band is part of the count of 2 but its 9 bytes stay unwritten, so band 78 is found
  // in the second place and not the first. A reader cannot take every counted entry as filled.
  EXPECT_TRUE(Untouched(d, s1 + 1, s1 + 10));
  EXPECT_EQ(d.Get<int32_t>(s1 + 1 + 9 + 1), 78);
  EXPECT_FALSE(d.written(s1 + 145));
}

// Encodes 150 per-carrier downlink sets although the record keeps 100, with the only qam256 at
// index 121. The maximum must therefore come from the whole decoded list and not from the copied
// entries.
TEST(NrCapability, FeatureSetsAndTheirMaxima) {
  NrLib lib;
  std::string perCc;
  for (int i = 0; i < 150; ++i)
    perCc += std::string(i ? ", " : "") +
             "{ supportedSubcarrierSpacingDL kHz30, supportedBandwidthDL fr1 : mhz100" +
             (i % 2 ? ", supportedModulationOrderDL " + std::string(i == 121 ? "qam256" : "qam64")
                    : "") +
             " }";
  const std::string sets =
      ", featureSets { featureSetsDownlink { { featureSetListPerDownlinkCC { 1, 2 } } }, "
      "featureSetsDownlinkPerCC { " +
      perCc +
      " }, featureSetsUplink { { featureSetListPerUplinkCC { 3 }, supportedSRS-Resources { "
      "maxNumberAperiodicSRS-PerBWP n4, maxNumberAperiodicSRS-PerBWP-PerSlot 2, "
      "maxNumberPeriodicSRS-PerBWP n1, maxNumberPeriodicSRS-PerBWP-PerSlot 1, "
      "maxNumberSemiPersistentSRS-PerBWP n2, maxNumberSemiPersistentSRS-PerBWP-PerSlot 6, "
      "maxNumberSRS-Ports-PerResource n2 } } }, featureSetsUplinkPerCC { { "
      "supportedSubcarrierSpacingUL kHz15, supportedBandwidthUL fr2 : mhz200, mimo-CB-PUSCH { "
      "maxNumberSRS-ResourcePerSet 2 } } }, featureSetsDownlink-v1540 { { additionalDMRS-DL-Alt "
      "supported } } }, featureSetCombinations { { { nr : { downlinkSetNR 1, uplinkSetNR 1 }, "
      "eutra : { downlinkSetEUTRA 2, uplinkSetEUTRA 3 } }, { nr : { downlinkSetNR 4, "
      "uplinkSetNR 0 } } } }";
  const RecordDiff d = NrRun(lib, 100, Encode(NrCapability(sets)));
  ASSERT_EQ(d.result(), 1);
  const size_t f = kFeatureSets;
  EXPECT_EQ(d.Get<int32_t>(f), 1);
  EXPECT_EQ(d.Get<int32_t>(f + 4), 1);
  EXPECT_EQ(d.Get<int32_t>(f + 8), 1);
  EXPECT_EQ(d.Get<int32_t>(f + 12), 5);  // qam256, past the hundredth entry
  EXPECT_EQ(d.Get<int32_t>(f + 16), 1);
  EXPECT_FALSE(d.written(f + 20));
  EXPECT_FALSE(d.written(f + 24));
  EXPECT_EQ(d.Get<uint8_t>(9629365), 1);
  // A downlink set is a count byte and up to 16 four byte ids, 65 bytes in all; 100 of them reach
  // from 9629366 to the per-carrier count at 9635866.
  EXPECT_EQ(d.Get<uint8_t>(9629366), 2);
  EXPECT_EQ(d.Get<int32_t>(9629366 + 1 + 4), 2);
  EXPECT_FALSE(d.written(9629366 + 1 + 8));
  EXPECT_EQ(d.Get<uint8_t>(9635866), 100);
  // The second per-carrier entry, 23 bytes on. Its index is odd, so it carries a modulation order,
  // qam64, stored as 4.
  const size_t cc1 = 9635867 + 23;
  EXPECT_EQ(d.Get<uint8_t>(cc1), 1);
  EXPECT_EQ(d.Get<uint8_t>(cc1 + 1), 1);
  EXPECT_EQ(d.Get<int32_t>(cc1 + 5), 1);
  EXPECT_EQ(d.Get<int32_t>(cc1 + 9), 4);
  // The fr1 and fr2 bandwidths have separate fields: this entry uses fr1 and leaves the fr2 flag
  // alone, while the uplink entry further down sets its own at 3.
  EXPECT_FALSE(d.written(cc1 + 3));
  // Entry 0 has an even index and so no modulation order; its flag stays unwritten.
  EXPECT_FALSE(d.written(9635867 + 5));
  // The uplink sets follow directly on 100 per-carrier entries: 9635867 + 100 * 23 = 9638167.
  EXPECT_EQ(d.Get<uint8_t>(9638167), 1);
  EXPECT_EQ(d.Get<int32_t>(9638168 + 1), 3);
  EXPECT_EQ(d.Get<uint8_t>(9638168 + 65), 1);
  EXPECT_EQ(d.Get<int32_t>(9638168 + 77), 6);
  EXPECT_EQ(d.Get<uint8_t>(9638168 + 81), 1);
  EXPECT_EQ(d.Get<uint8_t>(9646368), 1);
  EXPECT_EQ(d.Get<uint8_t>(9646369 + 3), 1);
  EXPECT_EQ(d.Get<uint8_t>(9646369 + 10), 1);
  EXPECT_FALSE(d.written(9646369 + 11));
  EXPECT_EQ(d.Get<int32_t>(9646369 + 13), 2);
  EXPECT_EQ(d.Get<int32_t>(9649369), 1);
  EXPECT_EQ(HexText(Bytes(d.bytes() + 9649373 + 1, d.bytes() + 9649373 + 2)), "01");
  EXPECT_FALSE(d.written(9649373));
  // Combinations: the k-th feature set of each band's list.
  const size_t c = 9653477;
  EXPECT_EQ(d.Get<int32_t>(9653469), 1);
  EXPECT_EQ(d.Get<int32_t>(9653473), 1);
  EXPECT_EQ(d.Get<int32_t>(c), 2);
  EXPECT_EQ(d.Get<int32_t>(c + 4), 2);
  EXPECT_EQ(d.Get<int32_t>(c + 8 + 12), 1);
  EXPECT_EQ(d.Get<int32_t>(c + 8 + 24), 1);
  // The second entry of the first band is the E-UTRA one, and 8 bytes into it is uplinkSetEUTRA,
  // 3.
  EXPECT_EQ(d.Get<int32_t>(c + 8 + 24 + 8), 3);
  EXPECT_EQ(d.Get<int32_t>(c + 4 + 1540), 1);
  // The second band's first entry: 1540 bytes on from the first band's, with downlinkSetNR at 16.
  EXPECT_EQ(d.Get<int32_t>(c + 8 + 1540 + 16), 4);

  // The maxima start from the caller's values.
  auto fn = lib.fn<CapFn>("Sigvane_5GNR_ueCapabilityInformation_Nr");
  const Bytes b = Encode(NrCapability(sets));
  std::vector<uint8_t> record(kNrSize, 0);
  // 9 is above the 5 that this input yields, so it must survive the call. A caller who wants the
  // maxima of one message alone has to clear these fields first.
  record[f + 12] = 9;
  ASSERT_EQ(fn(100, b.data(), int(b.size()), record.data()), 1);
  EXPECT_EQ(record[f + 12], 9);
}

TEST(NrCapability, EutraBandsAndIms) {
  NrLib lib;
  std::string bands;
  // The numbers run from 100 to 249 and then start again, so each has three digits and the length
  // of the joined text can be worked out.
  for (int i = 0; i < 256; ++i) bands += std::string(i ? ", " : "") + std::to_string(100 + i % 150);
  const RecordDiff d = NrRun(
      lib, 100,
      Encode(NrCapability(", nonCriticalExtension { interRAT-Parameters { eutra { "
                          "supportedBandListEUTRA { " +
                          bands +
                          " }, eutra-ParametersCommon { ne-DC supported } } }, "
                          "nonCriticalExtension { ims-Parameters { ims-ParametersFRX-Diff { "
                          "voiceOverNR supported } }, fr2-Add-UE-NR-Capabilities-v1540 { } } }")));
  ASSERT_EQ(d.result(), 1);
  const size_t e = kExtensions;
  EXPECT_EQ(d.Get<uint8_t>(e), 1);
  EXPECT_EQ(d.Get<uint8_t>(e + 1), 1);
  // Of the 256 bands encoded, 238 are kept, in the text as well as in the number list.
  EXPECT_EQ(d.Get<int32_t>(e + 2), 238);
  const std::string text = Text(d, e + 6);
  // 238 numbers of three digits and 237 slashes between them: 714 + 237 = 951.
  EXPECT_EQ(text.size(), 951u);
  EXPECT_EQ(text.substr(text.size() - 4), "/187");
  // The last band kept has index 237, and 100 + 237 % 150 = 187. The list has 256 slots up to
  // 22272211, but those from 238 on stay unwritten.
  EXPECT_EQ(d.Get<int32_t>(22271187 + 4 * 237), 187);
  EXPECT_FALSE(d.written(22271187 + 4 * 238));
  EXPECT_EQ(d.Get<uint8_t>(22272211), 1);
  EXPECT_EQ(d.Get<uint8_t>(22272212), 1);
  EXPECT_EQ(d.Get<uint8_t>(22272214), 1);
  EXPECT_EQ(d.Get<uint8_t>(22272215), 1);
  EXPECT_FALSE(d.written(22272216));
  EXPECT_EQ(d.Get<uint8_t>(22272221), 1);
  EXPECT_EQ(d.Get<uint8_t>(22272222), 1);
  EXPECT_FALSE(d.written(22272224));
  EXPECT_EQ(d.Get<uint8_t>(22272228), 1);
  EXPECT_FALSE(d.written(22272229));
}

// ---- UE-MRDC-Capability

// A UE-MRDC-Capability: members before rf-ParametersMRDC, its members, and
// members after it.
std::string Mrdc(const std::string& before, const std::string& rf, const std::string& after) {
  // before must end with a comma and after must start with one when they are not empty; rf stands
  // alone in its braces and needs neither.
  return "value UE-MRDC-Capability ::= { " + before + "rf-ParametersMRDC { " + rf + " }" + after +
         " }";
}

// Stores status in the record before the call, because the export reads it there as the request
// for text. These four bytes therefore show up as written in each result, even when the export
// itself writes nothing.
RecordDiff MrdcRun(NrLib& lib, int channel, const Bytes& b, int32_t status = 0) {
  auto fn = lib.fn<CapFn>("Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr");
  EXPECT_NE(fn, nullptr);
  return RecordDiff(kMrdcSize, [&](void* r) {
    memcpy(static_cast<uint8_t*>(r) + SIGVANE_MRDC_TEXT_STATUS, &status, 4);
    return fn(channel, b.data(), int(b.size()), r);
  });
}

TEST(NrMrdcCapability, FieldsOnAnyChannel) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const Bytes b = Encode(Mrdc("", "",
                              ", fdd-Add-UE-MRDC-Capabilities { generalParametersMRDC-XDD-Diff "
                              "{ splitSRB-WithOneUL-Path supported } }"));
  std::string first;
  for (int channel : {0, 6, 101, 255}) {
    const RecordDiff d = MrdcRun(lib, channel, b);
    ASSERT_EQ(d.result(), 1);
    // Each run is an offset and a length. The last one is the status that MrdcRun stores; the
    // others are what the export wrote for the XDD group.
    EXPECT_EQ(d.Runs(), "9548432+4 9548450+8 9548470+1 22165246+4");
    if (first.empty()) first = d.Runs();
    EXPECT_EQ(d.Runs(), first);
  }
  std::string naics;
  // Eight entries, one more than the record keeps. The carrier count runs from 1 to 5 and repeats,
  // so entry 6 has 6 % 5 + 1 = 2.
  for (int i = 0; i < 8; ++i)
    naics += std::string(i ? ", " : "") + "{ numberOfNAICS-CapableCC " + std::to_string(i % 5 + 1) +
             ", numberOfAggregatedPRB n100 }";
  std::string filter;
  for (int i = 0; i < 200; ++i)
    filter +=
        std::string(i ? ", " : "") + "bandInformationNR : { bandNR " + std::to_string(i + 1) + " }";
  const RecordDiff d = MrdcRun(
      lib, 7,
      Encode(Mrdc("measAndMobParametersMRDC { measAndMobParametersMRDC-XDD-Diff { "
                  "sftd-MeasNR-Cell supported } }, phy-ParametersMRDC-v1530 { "
                  "naics-Capability-List { " +
                      naics + " } }, ",
                  "supportedBandCombinationList { { bandList { eutra : { bandEUTRA 3 }, nr : { "
                  "bandNR 78 } }, featureSetCombination 1, mrdc-Parameters { "
                  "dynamicPowerSharingENDC supported } } }, appliedFreqBandListFilter { " +
                      filter + " }",
                  ", featureSetCombinations { { { nr : { downlinkSetNR 2, uplinkSetNR 1 } } } }")));
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(0), 1);
  EXPECT_FALSE(d.written(4));
  EXPECT_EQ(d.Get<int32_t>(13), 1);
  EXPECT_FALSE(d.written(17));
  EXPECT_EQ(d.Get<int32_t>(21), 1);
  EXPECT_EQ(d.Get<uint8_t>(26), 0);
  EXPECT_EQ(d.Get<int32_t>(36), 1);
  EXPECT_EQ(d.Get<int32_t>(40), 1);
  // Seven entries of 8 bytes fit between 48 and the flag at 104, so the eighth is dropped and the
  // count says 7.
  EXPECT_EQ(d.Get<int32_t>(44), 7);
  EXPECT_EQ(d.Get<int32_t>(48 + 8 * 6), 2);
  // n100 is stored as index 2, after n50 and n75.
  EXPECT_EQ(d.Get<int32_t>(52 + 8 * 6), 2);
  EXPECT_EQ(d.Get<int32_t>(104), 1);
  EXPECT_EQ(d.Get<int32_t>(108), 1);
  EXPECT_EQ(d.Get<int32_t>(112), 2);
  EXPECT_EQ(d.Get<int32_t>(112 + 4 + 36 + 22), 78);
  EXPECT_EQ(d.Get<int32_t>(112 + 18557), 1);
  EXPECT_EQ(d.Get<int32_t>(112 + 18565), 1);
  // The combinations have the same 18637 byte layout as in the NR record, and 512 of them from 112
  // on end exactly here.
  EXPECT_EQ(d.Get<int32_t>(9542256), 1);
  EXPECT_EQ(d.Get<int32_t>(9542260), 128);
  // Of the 200 filter entries 128 are kept, 48 bytes each. The last one holds band 128, and the
  // table ends at 9542264 + 128 * 48 = 9548408, which must stay unwritten.
  EXPECT_EQ(d.Get<int32_t>(9542264 + 48 * 127 + 18), 128);
  EXPECT_FALSE(d.written(9542264 + 48 * 127));
  EXPECT_FALSE(d.written(9548408));
  EXPECT_EQ(d.Get<int32_t>(9548534), 1);
  EXPECT_EQ(d.Get<int32_t>(9548538), 1);
  // Same entry layout as in the NR record: past the two counts, downlinkSetNR is 16 bytes in.
  EXPECT_EQ(d.Get<int32_t>(9548542 + 8 + 16), 2);
  // One combination takes 4 + 32 * 1540 = 49284 bytes, so everything from the second one up to the
  // text status must be left alone.
  EXPECT_TRUE(Untouched(d, 9548542 + 49284, SIGVANE_MRDC_TEXT_STATUS));
}

TEST(NrMrdcCapability, TextOnRequest) {
  NrLib lib;
  const Bytes b = Encode(Mrdc("", "", ""));
  RecordDiff d = MrdcRun(lib, 0, b);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(SIGVANE_MRDC_TEXT_STATUS), 0);
  EXPECT_TRUE(Untouched(d, SIGVANE_MRDC_TEXT_STATUS + 4, kMrdcSize));
  // A status of -1 asks for the text; with 0, as above, the export leaves the text fields alone.
  d = MrdcRun(lib, 0, b, -1);
  ASSERT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<int32_t>(SIGVANE_MRDC_TEXT_STATUS), 7);
  const std::string text = Text(d, SIGVANE_MRDC_TEXT);
  // The length stored after the status leaves out the terminating zero, as it equals the size of
  // the string read back.
  EXPECT_EQ(size_t(d.Get<int32_t>(SIGVANE_MRDC_TEXT_STATUS + 4)), text.size());
  EXPECT_EQ(text.rfind("UE_MRDC_Capability", 0), 0u) << text;
  // Not decoding: 0, the text fields untouched.
  d = MrdcRun(lib, 0, Bytes(), -1);
  EXPECT_EQ(d.result(), 0);
  // The only run is the status stored by MrdcRun before the call.
  EXPECT_EQ(d.Runs(), std::to_string(SIGVANE_MRDC_TEXT_STATUS) + "+4");
}

}  // namespace
}  // namespace nrtest
