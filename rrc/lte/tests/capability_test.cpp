// The UE capability record over an exact-size record filled with a sentinel:
// only the fields of present elements are written.

#include "lte_test.h"

namespace ltetest {
namespace {

// The exact record size; the last field checked below, at 2440, ends on it.
constexpr size_t kCapabilitySize = 2444;

// Builds a capability in value notation with the variable parts pasted in. `fgi` is either empty
// or a whole field ending in a comma and a space, because another field follows it. `interRat`
// goes between braces and may be empty. The two bands, 3 with full and 7 with half duplex, are
// what the band checks below expect.
std::string Capability(const std::string& fgi, const std::string& interRat) {
  return "value UE-EUTRA-Capability ::= { accessStratumRelease rel9, ue-Category 4, "
         "pdcp-Parameters { supportedROHC-Profiles { profile0x0001-r15 TRUE, profile0x0002-r15 "
         "FALSE, profile0x0003-r15 FALSE, profile0x0004-r15 FALSE, profile0x0006-r15 FALSE, "
         "profile0x0101-r15 FALSE, profile0x0102-r15 FALSE, profile0x0103-r15 FALSE, "
         "profile0x0104-r15 TRUE }, maxNumberROHC-ContextSessions cs16 }, phyLayerParameters { "
         "ue-TxAntennaSelectionSupported TRUE, ue-SpecificRefSigsSupported FALSE }, "
         "rf-Parameters { supportedBandListEUTRA { { bandEUTRA 3, halfDuplex FALSE }, { bandEUTRA "
         "7, halfDuplex TRUE } } }, measParameters { bandListEUTRA { { interFreqBandList { { "
         "interFreqNeedForGaps TRUE } } }, { interFreqBandList { { interFreqNeedForGaps TRUE } } } "
         "} }, " +
         fgi + "interRAT-Parameters { " + interRat + " } }";
}

// Runs a call over two differently filled records, so that a stored value equal to one fill still
// shows in the other. The call is a callable that receives the record, which lets exports with
// different parameters share this type.
struct Filled {
  std::vector<uint8_t> a, b;
  int result = -1;
  template <class Call>
  explicit Filled(Call call) : a(kCapabilitySize, 0xA5), b(kCapabilitySize, 0x5A) {
    const int ra = call(a.data());
    const int rb = call(b.data());
    // -999 marks two runs with different results and matches no expected value.
    result = ra == rb ? ra : -999;
  }
  bool written(size_t i) const { return a[i] != 0xA5 || b[i] != 0x5A; }
  std::string Runs() const {
    std::string out;
    for (size_t i = 0; i < a.size();) {
      if (!written(i)) {
        ++i;
        continue;
      }
      // Extends the run to the first untouched byte, so adjacent fields come out as one
      // "offset+count" entry.
      size_t j = i;
      while (j < a.size() && written(j)) ++j;
      out += (out.empty() ? "" : " ") + std::to_string(i) + "+" + std::to_string(j - i);
      i = j;
    }
    return out;
  }
  // The fields read here take four bytes each, low byte first. The casts to unsigned keep the
  // shift by 24 defined for a high byte of 0x80 and above.
  int32_t At(size_t offset) const {
    return int32_t(uint32_t(a[offset]) | uint32_t(a[offset + 1]) << 8 |
                   uint32_t(a[offset + 2]) << 16 | uint32_t(a[offset + 3]) << 24);
  }
};

class LteCapability : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lib_.ok()); }
  // Calls the export that takes a capability without a message around it.
  Filled Bare(const Bytes& m) {
    return Filled([&](void* r) {
      return lib_.fn<decltype(&Sigvane_GetUE_EUTRA_CapabilityData)>(
          "Sigvane_GetUE_EUTRA_CapabilityData")(m.empty() ? nullptr : m.data(), int(m.size()), r);
    });
  }
  // Calls the export that takes a whole message and needs the channel to know how to decode it.
  Filled Message(int channel, const Bytes& m) {
    return Filled([&](void* r) {
      return lib_.fn<decltype(&Sigvane_GetUE_CapabilityData)>("Sigvane_GetUE_CapabilityData")(
          channel, m.empty() ? nullptr : m.data(), int(m.size()), r);
    });
  }
  LteLib lib_;
};

// Fixes the offsets of the fields every capability here has. Each value has its own four bytes,
// the nine header-compression profiles run from 8 to 40, and a band entry takes eight bytes: its
// number and its duplex flag.
TEST_F(LteCapability, CommonFieldsAndFeatureGroups) {
  Filled f =
      Bare(Encode(Capability("featureGroupIndicators '00000000000000000000000000000001'B, ", "")));
  EXPECT_EQ(f.result, 1);
  // 0 to 59, the count and two bands, the feature groups; no inter-RAT list.
  EXPECT_EQ(f.Runs(), "0+80 576+8");
  EXPECT_EQ(f.At(0), 1);  // rel9
  EXPECT_EQ(f.At(4), 4);
  EXPECT_EQ(f.At(8), 1);
  EXPECT_EQ(f.At(12), 0);
  EXPECT_EQ(f.At(40), 1);
  EXPECT_EQ(f.At(44), 1);
  EXPECT_EQ(f.At(48), 4);  // cs16
  EXPECT_EQ(f.At(52), 1);
  EXPECT_EQ(f.At(56), 0);
  EXPECT_EQ(f.At(60), 2);
  EXPECT_EQ(f.At(64), 3);
  EXPECT_EQ(f.At(68), 0);
  EXPECT_EQ(f.At(72), 7);
  EXPECT_EQ(f.At(76), 1);
  // Reads 1 when the indicators are present; the bits themselves follow at 580.
  EXPECT_EQ(f.At(576), 1);
  EXPECT_EQ(f.At(580), 1);  // indicator 32 alone
  Filled first =
      Bare(Encode(Capability("featureGroupIndicators '10000000000000000000000000000000'B, ", "")));
  // Indicator 1 is the first bit of the string and becomes the top bit of the stored number, while
  // indicator 32 is the lowest.
  EXPECT_EQ(uint32_t(first.At(580)), 0x80000000u);
  // Without the indicators their fields keep the caller's bytes.
  EXPECT_EQ(Bare(Encode(Capability("", ""))).Runs(), "0+80");
}

// Each list starts at a fixed offset with its count, and only as many entries as the message names
// are written. Bytes between lists keep the fill, which shows as gaps between the runs.
TEST_F(LteCapability, InterRatBandLists) {
  Filled fdd =
      Bare(Encode(Capability("", "utraFDD { supportedBandListUTRA-FDD { bandI, bandV } }")));
  // Twelve bytes are the count and two bands.
  EXPECT_EQ(fdd.Runs(), "0+80 584+12");
  EXPECT_EQ(fdd.At(584), 2);
  EXPECT_EQ(fdd.At(588), 0);
  // Bands are stored as the index of the enumeration, so bandV is 4.
  EXPECT_EQ(fdd.At(592), 4);
  Filled others = Bare(Encode(Capability(
      "",
      "utraTDD128 { supportedBandListUTRA-TDD128 { a, f } }, geran { "
      "supportedBandListGERAN { gsm900E }, interRAT-PS-HO-ToGERAN TRUE }, cdma2000-HRPD { "
      "supportedBandListHRPD { bc0, bc1, bc2 }, tx-ConfigHRPD dual, rx-ConfigHRPD single }, "
      "cdma2000-1xRTT { supportedBandList1XRTT { bc5 }, tx-Config1XRTT single, "
      "rx-Config1XRTT dual }")));
  EXPECT_EQ(others.Runs(), "0+80 844+12 1624+8 1884+24 2152+24 2428+16");
  EXPECT_EQ(others.At(844), 2);
  // The letters count from a = 0, which makes f 5.
  EXPECT_EQ(others.At(852), 5);
  EXPECT_EQ(others.At(1624), 1);
  EXPECT_EQ(others.At(1884), 1);
  EXPECT_EQ(others.At(1888), 1);
  EXPECT_EQ(others.At(1892), 3);
  // The third HRPD entry, two fields after the first one at 1896.
  EXPECT_EQ(others.At(1904), 2);
  // The antenna configurations are indexes too: dual reads 1 here and single reads 0 at 2164.
  EXPECT_EQ(others.At(2156), 1);
  EXPECT_EQ(others.At(2164), 0);
  EXPECT_EQ(others.At(2172), 5);
  EXPECT_EQ(others.At(2432), 0);
  EXPECT_EQ(others.At(2440), 1);
}

// Separates the result from the filling of the record: several cases answer 1 although nothing is
// written, so a caller cannot take 1 as a sign of a filled record.
TEST_F(LteCapability, Results) {
  // A failed capability decode still answers 1 and writes nothing.
  Filled cut = Bare(Hex("01"));
  EXPECT_EQ(cut.result, 1);
  EXPECT_EQ(cut.Runs(), "");
  const Bytes cap = Fixture("ue_capability");
  // The GERAN container comes first, so the export has to walk past it to reach the E-UTRA one.
  const Bytes both = Encode(UeCapabilityInformation(
      "{ rat-Type geran-cs, ueCapabilityRAT-Container '0A'H }, { rat-Type eutra, "
      "ueCapabilityRAT-Container '" +
      HexText(cap) + "'H }"));
  Filled message = Message(1, both);
  EXPECT_EQ(message.result, 1);
  // The capability found inside the message must fill the record just as the bare one does.
  EXPECT_EQ(message.a, Bare(cap).a);
  EXPECT_EQ(Message(3, both).result, 1);
  // Channel 3 does not carry this message; the call still answers 1 but leaves the record alone.
  EXPECT_EQ(Message(3, both).Runs(), "");
  // A message cut within its own encoding is the case that answers 0.
  EXPECT_EQ(Message(1, Bytes(both.begin(), both.begin() + 2)).result, 0);
  Filled geranOnly = Message(
      1, Encode(UeCapabilityInformation("{ rat-Type geran-cs, ueCapabilityRAT-Container '0A'H }")));
  EXPECT_EQ(geranOnly.result, 1);
  // Without an E-UTRA container there is nothing to store, and that is not treated as an error.
  EXPECT_EQ(geranOnly.Runs(), "");
}

}  // namespace
}  // namespace ltetest
