// The SIB1 export on sentinel records: what it writes, and what it keeps.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using Sib1Fn = int (*)(int, const unsigned char*, int, void*);

// The null check is an EXPECT because gtest's ASSERT macros return without a value and so cannot
// be used in a function that returns a RecordDiff. Channel 1 is the one that carries BCCH-DL-SCH
// messages here.
RecordDiff Sib1Run(NrLib& lib, const Bytes& b, int channel = 1) {
  auto fn = lib.fn<Sib1Fn>("Sigvane_5GNR_SIB1");
  EXPECT_NE(fn, nullptr);
  return RecordDiff(SIGVANE_SIB1_RECORD_SIZE,
                    [&](void* r) { return fn(channel, b.data(), int(b.size()), r); });
}

// A SIB1 with the given members before its mandatory cellAccessRelatedInfo
// and after it.
Bytes Sib1(const std::string& before, const std::string& after = "") {
  // The commas are added only beside a non-empty argument, so callers pass members without a
  // leading or trailing one, and Sib1("") yields a message with the mandatory part alone.
  return Encode(
      "value BCCH-DL-SCH-Message ::= { message c1 : systemInformationBlockType1 : { " + before +
      (before.empty() ? "" : ", ") +
      "cellAccessRelatedInfo { plmn-IdentityInfoList { { plmn-IdentityList { { mcc { 0, 0, 1 }, "
      "mnc { 0, 1 } } }, cellIdentity '000000000000000000000000000000000001'B, "
      "cellReservedForOperatorUse reserved } } }" +
      (after.empty() ? "" : ", ") + after + " } }");
}

// A servingCellConfigCommon with the given downlink band list.
std::string ServingCell(const std::string& bands) {
  // Only the downlink band list varies. The fixed rest is checked too, at the end of the loop in
  // BandTexts, so changing a value here (oneT, ms500, the uplink bands, groupPresence, the power
  // of 50) means changing the expectations there.
  return "servingCellConfigCommon { downlinkConfigCommon { frequencyInfoDL { frequencyBandList { " +
         bands +
         " }, offsetToPointA 0, scs-SpecificCarrierList { { offsetToCarrier 0, subcarrierSpacing "
         "kHz15, carrierBandwidth 1 } } }, initialDownlinkBWP { genericParameters { "
         "locationAndBandwidth 0, subcarrierSpacing kHz15 } }, bcch-Config { "
         "modificationPeriodCoeff n2 }, pcch-Config { defaultPagingCycle rf32, "
         "nAndPagingFrameOffset oneT : NULL, ns four } }, uplinkConfigCommon { frequencyInfoUL { "
         "frequencyBandList { { nr-NS-PmaxList { { additionalSpectrumEmission 1 } } }, { "
         "freqBandIndicatorNR 3 } }, scs-SpecificCarrierList { { offsetToCarrier 0, "
         "subcarrierSpacing kHz15, carrierBandwidth 1 } } }, initialUplinkBWP { genericParameters "
         "{ locationAndBandwidth 0, subcarrierSpacing kHz15 } }, timeAlignmentTimerCommon ms500 "
         "}, ssb-PositionsInBurst { inOneGroup '11000000'B, groupPresence '00000001'B }, "
         "ssb-PeriodicityServingCell ms160, ss-PBCH-BlockPower 50 }";
}

// Start of the serving cell within the SIB1 record, right after its int32 presence flag at 2071.
constexpr size_t kScc = 2075;

TEST(NrSib1, FullFixture) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  RecordDiff d = Sib1Run(lib, Fixture("sib1"));
  ASSERT_EQ(d.result(), 1);
  // Cell selection.
  for (size_t at : {0, 4, 8, 12}) EXPECT_EQ(d.Get<int32_t>(at), 1) << at;
  // q-RxLevMin has no presence flag of its own: the test below finds it written while bytes 0 to
  // 15 stay untouched.
  EXPECT_EQ(d.Get<int32_t>(16), -64);
  EXPECT_EQ(d.Get<int32_t>(20), 2);
  EXPECT_EQ(d.Get<int32_t>(24), -60);
  EXPECT_EQ(d.Get<int32_t>(28), -20);
  EXPECT_EQ(d.Get<int32_t>(32), 3);
  // One PLMN-IdentityInfo holding two identities, the second without MCC.
  EXPECT_EQ(d.Get<int32_t>(36), 1);
  EXPECT_EQ(d.Get<int32_t>(40), 2);
  EXPECT_EQ(d.Get<int32_t>(44), 450);
  EXPECT_EQ(d.Get<int32_t>(48), 5);
  // Identities lie 8 bytes apart, MCC first. The missing MCC of the second is left untouched; the
  // 450 of the first is not copied into it.
  EXPECT_FALSE(d.written(52));
  EXPECT_EQ(d.Get<int32_t>(56), 8);
  EXPECT_EQ(d.Get<int32_t>(40 + 112), 0x101);
  EXPECT_EQ(d.Get<int32_t>(40 + 120), 7);
  // Bit strings take one byte per bit. The 36 bits of the cell identity start at 40 + 124, so
  // index 35 is the last bit and the next member follows at 40 + 160.
  EXPECT_EQ(d.Get<uint8_t>(40 + 124 + 35), 1);
  EXPECT_EQ(d.Get<uint8_t>(40 + 160), 1);
  EXPECT_FALSE(d.written(40 + 161));
  // Connection establishment failure control.
  EXPECT_EQ(d.Get<uint8_t>(1976), 2);
  EXPECT_EQ(d.Get<uint8_t>(1977), 7);
  EXPECT_EQ(d.Get<int32_t>(1982), 15);
  // SI scheduling and the request configurations.
  EXPECT_EQ(d.Get<int32_t>(1986), 1);
  EXPECT_EQ(d.Get<uint8_t>(1990), 2);
  // The record is packed, so an int32 may sit at an odd offset such as this one. Get copies the
  // bytes with memcpy and therefore needs no alignment.
  EXPECT_EQ(d.Get<int32_t>(1991), 1);
  EXPECT_EQ(d.Get<int32_t>(1995), 1);
  EXPECT_EQ(d.Get<int32_t>(1999), 12);
  EXPECT_EQ(d.Get<uint8_t>(2003), 2);
  EXPECT_EQ(d.Get<int32_t>(2012), -100);
  EXPECT_EQ(d.Get<uint8_t>(2018), 4);
  EXPECT_EQ(d.Get<uint8_t>(2019), 4);
  EXPECT_EQ(d.Get<uint8_t>(2024), 4);
  EXPECT_EQ(d.Get<int32_t>(2025), 1);
  EXPECT_FALSE(d.written(2029));
  EXPECT_FALSE(d.written(2033));
  EXPECT_FALSE(d.written(2058));
  EXPECT_EQ(d.Get<int32_t>(2063), 1);
  EXPECT_EQ(d.Get<int32_t>(2067), 257);
  // The serving cell: band 78 alone, the carrier with its DC location.
  EXPECT_EQ(d.Get<int32_t>(2071), 1);
  for (size_t i = 0; i < 8; ++i) EXPECT_FALSE(d.written(kScc + i));
  // Length of the band text, without its NUL. The text has a 20-byte field, + 9 to + 28, and the
  // next member starts at + 29.
  EXPECT_EQ(d.Get<uint8_t>(kScc + 8), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.bytes() + kScc + 9)), "78");
  // "78" and its NUL end at + 11, so the rest of the field must keep its fill.
  EXPECT_FALSE(d.written(kScc + 12));
  EXPECT_EQ(d.Get<int32_t>(kScc + 29), 24);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 33), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 34 + 5), 273);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 34 + 9), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 34 + 10), 3300);
  // The downlink BWP record, its search space and PDSCH list.
  EXPECT_EQ(d.Get<int32_t>(kScc + 104), 1099);
  EXPECT_EQ(d.Get<int32_t>(kScc + 104 + 27), 12);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 104 + 397), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 104 + 402), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 104 + 9932 + 9), 40);
  // bcch and pcch: quarterT 2.
  EXPECT_EQ(d.Get<uint8_t>(kScc + 10244), 1);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 10245), 2);
  // The paging frame offset has five int32 flags from 10246 and, behind them, one value per
  // alternative: a byte for oneT at 10266, then int32 values from 10267. quarterT is the third,
  // hence its flag at 10246 + 2 * 4 and its value at 10267 + 4. The loop below checks that the
  // other four flags and values stay untouched.
  EXPECT_EQ(d.Get<int32_t>(kScc + 10254), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 10271), 2);
  for (size_t at : {10246, 10250, 10258, 10262, 10266, 10267, 10275, 10279})
    EXPECT_FALSE(d.written(kScc + at)) << at;
  EXPECT_EQ(d.Get<uint8_t>(kScc + 10283), 2);
  EXPECT_EQ(d.Get<int32_t>(kScc + 10284), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 10292), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 10340), 4);
  EXPECT_EQ(d.Get<int32_t>(kScc + 10344 + 12), 40);
  EXPECT_FALSE(d.written(kScc + 10320));
  // The uplink: "78/1" without a length byte, p-Max, no spectrum emission,
  // its BWP with RACH and PUCCH, and the alignment timer at the end.
  const size_t ul = kScc + 10484;
  // Presence flag of the uplink; as with the serving cell, the part it announces starts four bytes
  // later, at ul.
  EXPECT_EQ(d.Get<int32_t>(kScc + 10480), 1);
  EXPECT_EQ(d.Get<int32_t>(ul), 1);
  EXPECT_EQ(d.Get<int32_t>(ul + 4), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.bytes() + ul + 8)), "78/1");
  EXPECT_EQ(d.Get<int32_t>(ul + 42), 620000);
  EXPECT_EQ(d.Get<uint8_t>(ul + 46), 1);
  EXPECT_FALSE(d.written(ul + 47 + 9));
  for (size_t at = 103; at < 111; ++at) EXPECT_FALSE(d.written(ul + at)) << at;
  EXPECT_EQ(d.Get<int32_t>(ul + 115), 23);
  // Again a flag directly before its part: the uplink BWP record starts at ul + 128, and the sums
  // below count from there.
  EXPECT_EQ(d.Get<int32_t>(ul + 124), 1);
  EXPECT_EQ(d.Get<int32_t>(ul + 128 + 10), 1);
  EXPECT_EQ(d.Get<int32_t>(ul + 128 + 14 + 53), 1);
  EXPECT_EQ(d.Get<uint8_t>(ul + 128 + 14 + 76), 15);
  EXPECT_EQ(d.Get<int32_t>(ul + 128 + 442), 11);
  EXPECT_EQ(d.Get<int32_t>(ul + 128 + 459), -90);
  // The last byte of the uplink part: 10484 + 1074 = 11558, so the check of 11559 shows that
  // nothing is written behind it.
  EXPECT_EQ(d.Get<uint8_t>(ul + 1074), 7);
  EXPECT_FALSE(d.written(kScc + 11559));
  // The rest of the serving cell.
  EXPECT_EQ(d.Get<uint8_t>(kScc + 12642), 1);
  EXPECT_EQ(d.Get<int32_t>(kScc + 12643), 1);
  // Number of bits in inOneGroup; the bits themselves follow from 12651 to 12658, one byte each.
  EXPECT_EQ(d.Get<int32_t>(kScc + 12647), 8);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 12651), 1);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 12658), 0);
  // The fixture has no groupPresence. BandTexts, which sends one, finds its bit count at 12663 and
  // its bits from 12667.
  EXPECT_FALSE(d.written(kScc + 12659));
  EXPECT_EQ(d.Get<int32_t>(kScc + 12675), 1);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 12679), 2);
  EXPECT_EQ(d.Get<uint8_t>(kScc + 12685), 6);
  EXPECT_EQ(d.Get<int32_t>(kScc + 12698), 4);
  EXPECT_FALSE(d.written(kScc + 12702));
  EXPECT_FALSE(d.written(kScc + 12707));
  // The last member of the serving cell: 2075 + 12733 + 4 = 14812, where the support flags begin.
  EXPECT_EQ(d.Get<int32_t>(kScc + 12733), -3);
  // The support flags and timers.
  EXPECT_EQ(d.Get<int32_t>(14812), 1);
  EXPECT_EQ(d.Get<uint8_t>(14816), 0);
  EXPECT_FALSE(d.written(14817));
  EXPECT_EQ(d.Get<int32_t>(14822), 1);
  const uint8_t timers[] = {5, 5, 5, 0, 6, 0, 5};
  // Seven consecutive bytes; the index is printed so that a mismatch can be traced to its timer.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(d.Get<uint8_t>(14826 + i), timers[i]) << i;
}

TEST(NrSib1, CellSelectionWritesOnlyWhatIsPresent) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  RecordDiff alone = Sib1Run(lib, Sib1("cellSelectionInfo { q-RxLevMin -64 }"));
  ASSERT_EQ(alone.result(), 1);
  EXPECT_EQ(alone.Get<int32_t>(16), -64);
  for (size_t at = 0; at < 16; ++at) EXPECT_FALSE(alone.written(at)) << at;
  // Stops at 36, where the PLMN list begins; that list is mandatory and so is written in this run
  // too.
  for (size_t at = 20; at < 36; ++at) EXPECT_FALSE(alone.written(at)) << at;

  RecordDiff qual = Sib1Run(lib, Sib1("cellSelectionInfo { q-RxLevMin -70, q-QualMin -20 }"));
  // q-QualMin is optional: its value at 28 comes with a flag at 8. The flag at 12 and the value at
  // 32 stay untouched.
  EXPECT_EQ(qual.Get<int32_t>(8), 1);
  EXPECT_EQ(qual.Get<int32_t>(28), -20);
  EXPECT_FALSE(qual.written(12));
  EXPECT_FALSE(qual.written(32));

  // Only the PLMN list written beyond it, nothing of the later elements.
  RecordDiff none = Sib1Run(lib, Sib1(""));
  ASSERT_EQ(none.result(), 1);
  // 36+16 is two counts, the MCC and the MNC, four bytes each. 164+37 is the 36 cell identity bits
  // and the byte for cellReservedForOperatorUse.
  EXPECT_EQ(none.Runs(), "36+16 164+37");
}

TEST(NrSib1, BandTexts) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  const struct {
    std::string bands, text;
  } cases[] = {
      {"{ freqBandIndicatorNR 78 }", "78"},
      // Entries without a band are skipped.
      {"{ nr-NS-PmaxList { { additionalSpectrumEmission 1 } } }, { freqBandIndicatorNR 2 }", "2"},
      // 16 characters are within the limit, but "/1024" would need 22 bytes
      // of the 20-byte field: it is left out.
      {"{ freqBandIndicatorNR 100 }, { freqBandIndicatorNR 100 }, { freqBandIndicatorNR 100 }, "
       "{ freqBandIndicatorNR 1000 }, { freqBandIndicatorNR 1024 }",
       "100/100/100/1000"},
      {"{ freqBandIndicatorNR 1024 }, { freqBandIndicatorNR 1024 }, { freqBandIndicatorNR 1024 "
       "}, { freqBandIndicatorNR 1024 }, { freqBandIndicatorNR 1024 }",
       "1024/1024/1024/1024"},
  };
  // In the last case four bands make 4 * 4 + 3 = 19 characters, which with the NUL fill the
  // 20-byte field exactly, so the fifth band is dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RecordDiff d = Sib1Run(lib, Sib1("", ServingCell(c.bands)));
    ASSERT_EQ(d.result(), 1);
    EXPECT_EQ(d.Get<uint8_t>(kScc + 8), c.text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.bytes() + kScc + 9)), c.text);
    // With 19 characters the byte after the NUL is already the next member, at + 29, and is
    // rightly written, so this check applies to shorter texts only.
    if (c.text.size() + 1 < 20) {
      EXPECT_FALSE(d.written(kScc + 9 + c.text.size() + 1));
    }
    // oneT: its flag and 0; the paging cycle and ns.
    EXPECT_EQ(d.Get<int32_t>(kScc + 10246), 1);
    EXPECT_EQ(d.Get<uint8_t>(kScc + 10266), 0);
    EXPECT_FALSE(d.written(kScc + 10284));
    // The uplink list's first entry has no band: no text, but the flag.
    const size_t ul = kScc + 10484;
    EXPECT_EQ(d.Get<int32_t>(ul + 4), 1);
    // Band 3 of the second uplink entry does not step in, whereas the downlink text skips entries
    // without a band.
    EXPECT_FALSE(d.written(ul + 8));
    // The alignment timer is stored as its ENUMERATED index; ms500 is the first value.
    EXPECT_EQ(d.Get<uint8_t>(ul + 1074), 0);
    EXPECT_EQ(d.Get<int32_t>(kScc + 12663), 8);
    // Last bit of groupPresence '00000001'B, which shows that the bits are stored in string order.
    EXPECT_EQ(d.Get<uint8_t>(kScc + 12667 + 7), 1);
    EXPECT_EQ(d.Get<int32_t>(kScc + 12733), 50);
  }
}

TEST(NrSib1, OtherMessagesAndChannels) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  RecordDiff si = Sib1Run(lib, Fixture("sib2_sib3"));
  EXPECT_EQ(si.result(), 0);
  EXPECT_EQ(si.Runs(), "");
  const Bytes sib1 = Fixture("sib1");
  // The same bytes give result 1 on channel 1 in FullFixture, so the channel alone causes the
  // refusal, and the record must stay untouched.
  for (int channel : {0, 2, 3, 101}) {
    RecordDiff d = Sib1Run(lib, sib1, channel);
    EXPECT_EQ(d.result(), 0) << channel;
    EXPECT_EQ(d.Runs(), "") << channel;
  }
}

}  // namespace
}  // namespace nrtest
