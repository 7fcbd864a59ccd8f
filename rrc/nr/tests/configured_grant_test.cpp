// The configured grant of one uplink bandwidth part: the walk by BWP type and
// position, and the ConfiguredGrantConfig's record, each run over an
// exact-size record filled with sentinels.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using GrantFn = int (*)(int, const unsigned char*, int, void*, int, int, int);

// A ConfiguredGrantConfig: the mandatory members with the optional ones in
// their places (each part empty or members ending without a comma).
struct Grant {
  std::string head, dmrs = "{ }", uci, rbg, repKRv, tail;
  // The parts are joined in the order ASN.1 declares them, as value text needs. An empty part adds
  // nothing, not even a comma. The tail follows the last mandatory member, so its comma goes in
  // front. The result includes the setup keyword and can stand wherever a release could.
  std::string Value() const {
    auto part = [](const std::string& p) { return p.empty() ? std::string() : p + ", "; };
    return "setup : { " + part(head) + "cg-DMRS-Configuration " + dmrs + ", " + part(uci) +
           "resourceAllocation dynamicSwitch, " + part(rbg) +
           "powerControlLoopToUse n1, p0-PUSCH-Alpha 3, nrofHARQ-Processes 5, repK n4, " +
           part(repKRv) + "periodicity sym7" + (tail.empty() ? "" : ", " + tail) + " }";
  }
};
// An uplink bandwidth part's dedicated part carrying that grant.
std::string Bwp(const std::string& grant) {
  // The grant is passed with its keyword, so the same helper builds a release from "release :
  // NULL".
  return "{ configuredGrantConfig " + grant + " }";
}
// A CellGroupConfig whose special cell holds these ServingCellConfig members.
Bytes Group(const std::string& serving) {
  // The mandatory tag-Id is appended after a comma, so the serving members must not be empty and
  // must not end with a comma of their own.
  return Encode(
      "value CellGroupConfig ::= { cellGroupId 1, spCellConfig { "
      "spCellConfigDedicated { " +
      serving + ", tag-Id 0 } } }");
}

class ConfiguredGrantTest : public ::testing::Test {
 protected:
  NrLib lib_;
  // The position comes before the BWP type in the exported call but after it here, and the
  // argument between them is fixed at 0. Channel 110 stands for a bare CellGroupConfig, which is
  // what Group() encodes; other channels need the enclosing message.
  RecordDiff Run(const Bytes& b, int bwpType, int position = 0, int channel = 110) {
    auto fn = lib_.fn<GrantFn>("Sigvane_5GNR_CellGroupConfig_configuredGrantConfig_Data");
    return RecordDiff(SIGVANE_CONFIGURED_GRANT_RECORD_SIZE, [&](void* r) {
      return fn(channel, b.data(), int(b.size()), r, position, 0, bwpType);
    });
  }
  // The record of a grant on the initial uplink BWP.
  RecordDiff Initial(const Grant& grant) {
    // BWP type 0 selects the initial uplink BWP, where the position plays no part, so tests of the
    // record's contents can leave it at 0.
    return Run(Group("uplinkConfig { initialUplinkBWP " + Bwp(grant.Value()) + " }"), 0);
  }
};

// A text field, read no further than its 100 bytes.
std::string Text(const RecordDiff& d, size_t at) {
  const char* p = reinterpret_cast<const char*>(d.bytes() + at);
  // Bounded by the field size, so a text that lost its NUL gives a failed comparison and no read
  // into the next field.
  return std::string(p, strnlen(p, 100));
}

TEST_F(ConfiguredGrantTest, MandatoryMembersOnly) {
  RecordDiff d = Initial(Grant{});
  EXPECT_EQ(d.result(), 1);
  // The mandatory members are scattered among optional ones whose flags stay untouched. The empty
  // DMRS configuration writes nothing. In the values, dynamicSwitch is index 2, n4 is 2 and sym7
  // is 1.
  EXPECT_EQ(d.Runs(), "538+1 541+5 548+5 555+1");
  EXPECT_EQ(d.Get<uint8_t>(538), 2);
  EXPECT_EQ(d.Get<uint8_t>(541), 1);
  EXPECT_EQ(d.Get<int32_t>(542), 3);
  EXPECT_EQ(d.Get<int32_t>(548), 5);
  EXPECT_EQ(d.Get<uint8_t>(552), 2);
  EXPECT_EQ(d.Get<uint8_t>(555), 1);
}

TEST_F(ConfiguredGrantTest, DmrsAndPhaseTracking) {
  Grant g;
  g.head = "frequencyHopping interSlot";
  g.dmrs =
      "{ dmrs-Type type2, "
      "dmrs-AdditionalPosition pos3, phaseTrackingRS setup : { transformPrecoderDisabled { "
      "frequencyDensity { 10, 200 }, timeDensity { 1, 2, 3 }, maxNrofPorts n2, "
      "resourceElementOffset offset11, ptrs-Power p01 }, transformPrecoderEnabled { "
      "sampleDensity { 1, 2, 3, 4, 5 }, timeDensityTransformPrecoding d2 } }, maxLength len2, "
      "transformPrecodingDisabled { scramblingID0 300, scramblingID1 7 }, "
      "transformPrecodingEnabled { nPUSCH-Identity 1007, sequenceGroupHopping disabled, "
      "sequenceHopping enabled } }";
  RecordDiff d = Initial(g);
  EXPECT_EQ(d.result(), 1);
  // Presence flags are single bytes in this record, unlike the four-byte ones of the common
  // copiers. They are checked in one loop, and the message names the offset that failed.
  for (size_t flag : {4, 6, 8, 10, 12, 13, 223, 226, 331, 333, 335, 336, 337, 340, 341, 342, 343})
    EXPECT_EQ(d.Get<uint8_t>(flag), 1) << flag;
  EXPECT_EQ(d.written(11), false) << "not released";
  EXPECT_EQ(d.Get<uint8_t>(5), 1);
  EXPECT_EQ(d.Get<uint8_t>(9), 2);
  // Each density list is a character count in four bytes, then a 100-byte text: count at 14 and
  // text at 18, then 118 and 122. "10/200" counts 6 characters, not 2 entries.
  EXPECT_EQ(d.Get<int32_t>(14), 6);
  EXPECT_EQ(Text(d, 18), "10/200");
  EXPECT_EQ(d.Get<int32_t>(118), 5);
  EXPECT_EQ(Text(d, 122), "1/2/3");
  EXPECT_EQ(d.Get<uint8_t>(222), 1);
  EXPECT_EQ(d.Get<uint8_t>(224), 2);
  EXPECT_EQ(d.Get<uint8_t>(225), 1);
  EXPECT_EQ(d.Get<int32_t>(227), 9);
  EXPECT_EQ(Text(d, 231), "1/2/3/4/5");
  // len2 is the only name of maxLength, so its index is 0 and the flag at 333 carries the
  // information.
  EXPECT_EQ(d.Get<uint8_t>(334), 0);
  // 300 is 256 + 44, and the field is one byte wide.
  EXPECT_EQ(d.Get<uint8_t>(338), 44) << "scramblingID0 300 keeps its low byte";
  EXPECT_EQ(d.Get<uint8_t>(339), 7);
  // The identity for transform precoding has four bytes, so 1007 is stored whole.
  EXPECT_EQ(d.Get<int32_t>(344), 1007);
  EXPECT_EQ(d.Get<uint8_t>(349), 0);
}

TEST_F(ConfiguredGrantTest, ReleasedPhaseTrackingAndUci) {
  RecordDiff d = Initial(
      Grant{.dmrs = "{ phaseTrackingRS release : NULL }", .uci = "uci-OnPUSCH release : NULL"});
  // Each release adds two bytes to the mandatory runs: the member's own flag and the release flag
  // behind it, 10 and 11 for phase tracking, 354 and 355 for the UCI.
  EXPECT_EQ(d.Runs(), "10+2 354+2 538+1 541+5 548+5 555+1");
}

TEST_F(ConfiguredGrantTest, BetaOffsetsAndUplinkGrant) {
  Grant g;
  // Each beta offset set is sparse and the members differ between the two, so a flag or value
  // stored at the wrong index within a set shows up.
  g.uci =
      "mcs-Table qam64LowSE, uci-OnPUSCH setup : dynamic : { { betaOffsetACK-Index1 4, "
      "betaOffsetCSI-Part2-Index2 31 }, { betaOffsetACK-Index3 9 } }";
  g.rbg = "rbg-Size config2";
  g.repKRv = "repK-RV s2-0303";
  g.tail =
      "configuredGrantTimer 64, rrc-ConfiguredUplinkGrant { "
      "timeDomainOffset 5119, timeDomainAllocation 15, frequencyDomainAllocation "
      "'101100000000000001'B, antennaPort 31, precodingAndNumberOfLayers 63, "
      "srs-ResourceIndicator 15, mcsAndTBS 31, pathlossReferenceIndex 3 }";
  RecordDiff d = Initial(g);
  EXPECT_EQ(d.result(), 1);
  EXPECT_EQ(d.Get<uint8_t>(350), 1);
  EXPECT_EQ(d.Get<uint8_t>(351), 1);
  EXPECT_EQ(d.Get<uint8_t>(356), 1);
  EXPECT_EQ(d.Get<uint8_t>(357), 1);
  EXPECT_EQ(d.Get<int32_t>(358), 2);
  // Entries 0 and 1 only: a flag and a value per element present.
  EXPECT_EQ(d.Get<uint8_t>(362), 1);
  // A set is 35 bytes: seven one-byte flags, then seven four-byte values. The first set has flags
  // from 362 and values from 369. Its last member, betaOffsetCSI-Part2-Index2, has index 6, so the
  // flag is at 368 and the value at 369 + 24.
  EXPECT_EQ(d.Get<int32_t>(369), 4);
  EXPECT_EQ(d.Get<uint8_t>(368), 1);
  EXPECT_EQ(d.Get<int32_t>(369 + 24), 31);
  // The second set starts at 362 + 35 = 397. betaOffsetACK-Index3 has index 2 there, flag at 397 +
  // 2 and value at 404 + 8.
  EXPECT_EQ(d.Get<uint8_t>(397 + 2), 1);
  EXPECT_EQ(d.Get<int32_t>(404 + 8), 9);
  // Covers the two unused dynamic sets and the whole semiStatic part up to the next mandatory
  // member at 538. ASSERT stops at the first stray byte, so a long overrun gives one failure.
  for (size_t i = 432; i < 538; ++i) ASSERT_FALSE(d.written(i)) << i;
  EXPECT_EQ(d.Get<uint8_t>(540), 0);
  EXPECT_EQ(d.Get<uint8_t>(554), 1);
  EXPECT_EQ(d.Get<int32_t>(557), 64);
  EXPECT_EQ(d.Get<uint8_t>(561), 1);
  EXPECT_EQ(d.Get<int32_t>(562), 5119);
  // The frequency allocation is stored as its bit count and one byte per bit, 18 bytes from 574,
  // which places antennaPort at 592.
  EXPECT_EQ(d.Get<int32_t>(570), 18);
  const uint8_t bits[18] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(memcmp(d.bytes() + 574, bits, 18), 0);
  EXPECT_EQ(d.Get<int32_t>(592), 31);
  EXPECT_FALSE(d.written(596)) << "dmrs-SeqInitialization absent";
  EXPECT_EQ(d.Get<int32_t>(606), 15);
  EXPECT_FALSE(d.written(614));
  EXPECT_EQ(d.Get<int32_t>(619), 3);
}

TEST_F(ConfiguredGrantTest, SemiStaticBetaOffsets) {
  RecordDiff d =
      Initial(Grant{.uci = "uci-OnPUSCH setup : semiStatic : { betaOffsetCSI-Part1-Index1 20 }"});
  // The semiStatic set lies behind room for four dynamic ones, 362 + 4 * 35 = 502, with its own
  // flag first and then the same inner layout. Index 3 gives the flag at 503 + 3 and the value at
  // 510 + 12. The dynamic flag at 357 stays untouched.
  EXPECT_EQ(d.Get<uint8_t>(502), 1);
  EXPECT_EQ(d.Get<uint8_t>(503 + 3), 1);
  EXPECT_EQ(d.Get<int32_t>(510 + 12), 20);
  EXPECT_FALSE(d.written(357));
}

// Which bandwidth part each type takes, and what it writes when it finds
// none.
TEST_F(ConfiguredGrantTest, BandwidthPartWalk) {
  const std::string grant = Bwp(Grant{.head = "frequencyHopping intraSlot"}.Value());
  const std::string list = "uplinkBWP-ToAddModList { { bwp-Id 1, bwp-Dedicated " +
                           Bwp("release : NULL") + " }, { bwp-Id 3, bwp-Dedicated " + grant +
                           " } }";
  // Each place that can hold a grant is filled at once, so the runs and the result show which one
  // was read. The first list entry is a release and the second has bwp-Id 3, so that position and
  // bwp-Id cannot be mixed up.
  const Bytes both = Group("uplinkConfig { initialUplinkBWP " + grant + ", " + list +
                           " }, supplementaryUplink { initialUplinkBWP " + grant + " }");
  const Bytes supplementaryOnly = Group("supplementaryUplink { initialUplinkBWP " + grant + " }");
  const struct {
    const Bytes* message;
    int type, position, result;
    const char* runs;
  } cases[] = {
      {&both, 0, 0, 1, "4+2 538+1 541+5 548+5 555+1"},
      {&both, 1, 0, 0, ""},  // uplinkConfig is there
      {&supplementaryOnly, 1, 0, 1, "4+2 538+1 541+5 548+5 555+1"},
      {&both, 2, 1, 1, "0+6 538+1 541+5 548+5 555+1"},
      {&both, 2, 0, 0, "0+4"},  // released: only the bwp-Id
      {&both, 2, 2, 0, ""},
      {&both, 2, 4, 0, ""},
      {&both, 2, -1, 0, ""},
      {&both, 3, 0, 0, ""},
      {&both, 4, 0, 0, ""},
  };
  for (const auto& c : cases) {
    RecordDiff d = Run(*c.message, c.type, c.position);
    EXPECT_EQ(d.result(), c.result) << c.type << " " << c.position;
    EXPECT_EQ(d.Runs(), c.runs) << c.type << " " << c.position;
    if (c.type == 2 && c.position == 1) {
      // Position 1 yields bwp-Id 3: the argument is an index into the list, not the id.
      EXPECT_EQ(d.Get<int32_t>(0), 3);
    }
  }
}

// The grant behind each channel type; rrcSetup is decoded but finds nothing.
TEST_F(ConfiguredGrantTest, ChannelTypes) {
  // The same cell group is wrapped in two messages, so a different result comes from the channel
  // and message, not from the grant.
  const std::string group =
      "{ cellGroupId 0, spCellConfig { spCellConfigDedicated { uplinkConfig { initialUplinkBWP " +
      Bwp(Grant{}.Value()) + " }, tag-Id 0 } } }";
  const Bytes reconfiguration = Encode(
      "value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { rrc-TransactionIdentifier "
      "1, criticalExtensions rrcReconfiguration : { secondaryCellGroup CONTAINING " +
      group + " } } }");
  const Bytes setup = Encode(
      "value DL-CCCH-Message ::= { message c1 : rrcSetup : { rrc-TransactionIdentifier 1, "
      "criticalExtensions rrcSetup : { radioBearerConfig { }, masterCellGroup CONTAINING " +
      group + " } } }");
  EXPECT_EQ(Run(reconfiguration, 0, 0, 4).result(), 1);
  // The same bytes under the bare CellGroupConfig channel give no grant, so the channel number has
  // to match the message passed in.
  EXPECT_EQ(Run(reconfiguration, 0, 0, 110).result(), 0);
  EXPECT_EQ(Run(setup, 0, 0, 3).Runs(), "");
  EXPECT_EQ(Run(setup, 0, 0, 3).result(), 0);
}

}  // namespace
}  // namespace nrtest
