// The SRS-Config of one uplink bandwidth part into its three records: the
// set and resource at a position, the release lists and tpc-Accumulation, and
// the identities the walk writes into every record given.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using SrsFn = int (*)(int, const unsigned char*, int, void*, void*, void*, int, int, int, int);

Bytes Group(const std::string& members) {
  return Encode("value CellGroupConfig ::= { cellGroupId 1, " + members + " }");
}
// A special cell whose initial uplink BWP carries this SRS-Config.
Bytes Initial(const std::string& srs) {
  return Group(
      "spCellConfig { spCellConfigDedicated { uplinkConfig { initialUplinkBWP { srs-Config "
      "setup : { " +
      srs + " } } }, tag-Id 0 } }");
}
// An SRS-Resource with its mandatory members and this resourceType.
std::string Resource(int id, const std::string& type) {
  return "{ srs-ResourceId " + std::to_string(id) +
         ", nrofSRS-Ports ports2, transmissionComb n4 : { combOffset-n4 3, cyclicShift-n4 11 }, "
         "resourceMapping { startPosition 5, nrofSymbols n4, repetitionFactor n2 }, "
         "freqDomainPosition 67, freqDomainShift 268, freqHopping { c-SRS 63, b-SRS 3, b-hop 2 "
         "}, groupOrSequenceHopping sequenceHopping, resourceType " +
         type + ", sequenceId 1023 }";
}
std::string Set(int id, const std::string& rest) {
  return "{ srs-ResourceSetId " + std::to_string(id) + ", " + rest + " }";
}

// The three records of one run, each exact-size and sentinel-filled; a null
// record is not passed.
struct Runs {
  RecordDiff set, resource, release;
};

class SrsTest : public ::testing::Test {
 protected:
  NrLib lib_;
  int result_ = -1;
  Runs Run(const Bytes& b, int item, int bwpType = 0, int bwpPosition = 0, bool withSet = true,
           bool withResource = true) {
    auto fn = lib_.fn<SrsFn>("Sigvane_5GNR_srs_Config_Data");
    // The export runs for each record's diff with scratch records (or null)
    // in the other places; a record not passed stays unwritten.
    std::vector<uint8_t> scratch[3] = {std::vector<uint8_t>(SIGVANE_SRS_RESOURCE_SET_RECORD_SIZE),
                                       std::vector<uint8_t>(SIGVANE_SRS_RESOURCE_RECORD_SIZE),
                                       std::vector<uint8_t>(SIGVANE_SRS_RELEASE_RECORD_SIZE)};
    const bool given[3] = {withSet, withResource, true};
    auto diff = [&](int slot) {
      return RecordDiff(scratch[slot].size(), [&](void* p) {
        void* records[3];
        for (int i = 0; i < 3; ++i) records[i] = given[i] ? scratch[i].data() : nullptr;
        if (given[slot]) records[slot] = p;
        return fn(110, b.data(), int(b.size()), records[0], records[1], records[2], item,
                  bwpPosition, 0, bwpType);
      });
    };
    Runs out{diff(0), diff(1), diff(2)};
    result_ = out.release.result();
    return out;
  }
};

// A text field, read no further than its 100 bytes.
std::string Text(const RecordDiff& d, size_t at) {
  const char* p = reinterpret_cast<const char*>(d.bytes() + at);
  return std::string(p, strnlen(p, 100));
}

TEST_F(SrsTest, SetAndResourceAtPosition) {
  Runs r =
      Run(Initial("srs-ResourceSetToAddModList { " +
                  Set(0, "resourceType periodic : { }, usage codebook") + ", " +
                  Set(5,
                      "srs-ResourceIdList { 1, 63 }, resourceType aperiodic : { "
                      "aperiodicSRS-ResourceTrigger 3, slotOffset 32, "
                      "aperiodicSRS-ResourceTriggerList { 1, 2 } }, usage "
                      "antennaSwitching, alpha alpha09, p0 -202, pathlossReferenceRS "
                      "csi-RS-Index : 7, srs-PowerControlAdjustmentStates separateClosedLoop") +
                  " }, srs-ResourceToAddModList { " +
                  Resource(1, "periodic : { periodicityAndOffset-p sl1 : NULL }") + ", " +
                  Resource(2, "semi-persistent : { periodicityAndOffset-sp sl1 : NULL }") + " }"),
          1);
  EXPECT_EQ(result_, 1);
  const RecordDiff& s = r.set;
  EXPECT_EQ(s.Runs(), "8+10 113+5 123+13 242+9 256+7");
  EXPECT_EQ(s.Get<int32_t>(8), 5);
  EXPECT_EQ(s.Get<uint8_t>(12), 4);
  EXPECT_EQ(Text(s, 13), "1/63");
  EXPECT_EQ(s.Get<int32_t>(114), 3);
  EXPECT_EQ(s.Get<int32_t>(124), 32);
  EXPECT_EQ(Text(s, 132), "1/2");
  EXPECT_EQ(s.Get<int32_t>(246), -202);
  EXPECT_EQ(s.Get<int32_t>(257), 7);
  const RecordDiff& res = r.resource;
  EXPECT_EQ(res.Get<int32_t>(8), 2);
  EXPECT_EQ(res.Get<uint8_t>(19), 3);
  EXPECT_EQ(res.Get<uint8_t>(20), 11);
  EXPECT_EQ(res.Get<int32_t>(31), 268);
  EXPECT_EQ(res.Get<uint8_t>(48), 1);
  EXPECT_EQ(res.Get<uint8_t>(49), 1) << "semi-persistent sl1";
  EXPECT_FALSE(res.written(130));
  EXPECT_EQ(res.Get<int32_t>(212), 1023);
  EXPECT_EQ(r.release.Runs(), "");
  // Position 0: the periodic resource's sl1 stands after the other flags.
  Runs p = Run(Initial("srs-ResourceToAddModList { " +
                       Resource(1, "periodic : { periodicityAndOffset-p sl1 : NULL }") + ", " +
                       Resource(2, "periodic : { periodicityAndOffset-p sl80 : 79 }") + " }"),
               0);
  EXPECT_EQ(p.resource.Get<uint8_t>(130), 1);
  EXPECT_EQ(p.resource.Get<uint8_t>(147), 1);
  EXPECT_FALSE(p.resource.written(49));
  Runs q = Run(Initial("srs-ResourceToAddModList { " +
                       Resource(2, "periodic : { periodicityAndOffset-p sl80 : 79 }") + " }"),
               0);
  EXPECT_EQ(q.resource.Get<uint8_t>(131 + 10), 1);
  EXPECT_EQ(q.resource.Get<int32_t>(148 + 40), 79);
}

TEST_F(SrsTest, ReleaseListsAndPositions) {
  const std::string sets = "srs-ResourceSetToAddModList { " +
                           Set(0, "resourceType periodic : { }, usage codebook") + ", " +
                           Set(1, "resourceType periodic : { }, usage codebook") + " }";
  // Position 3 of two sets: the set stays, the release list answers.
  Runs r = Run(Initial(sets + ", srs-ResourceSetToReleaseList { 2, 3 }"), 3);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(r.set.Runs(), "");
  EXPECT_EQ(r.release.Runs(), "8+8");
  EXPECT_EQ(Text(r.release, 12), "2/3");
  // Both lists: the resource list's text is the one left.
  Runs both = Run(Initial("srs-ResourceSetToReleaseList { 2, 3 }, srs-ResourceToReleaseList { "
                          "40 }, tpc-Accumulation disabled"),
                  0);
  EXPECT_EQ(Text(both.release, 12), "40");
  EXPECT_EQ(both.release.Get<int32_t>(8), 2);
  EXPECT_EQ(both.release.Get<uint8_t>(216), 1);
  EXPECT_EQ(both.release.Get<uint8_t>(217), 0);
  // A resource past the sixteenth position is never taken.
  std::string resources;
  for (int i = 0; i < 20; ++i) resources += (i ? ", " : "") + Resource(i, "aperiodic : { }");
  Runs far = Run(Initial("srs-ResourceToAddModList { " + resources + " }"), 17);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(far.resource.Runs(), "");
  Runs near = Run(Initial("srs-ResourceToAddModList { " + resources + " }"), 15);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(near.resource.Get<int32_t>(8), 15);
  // Null set and resource records: only the release record is written.
  Runs nulls = Run(Initial(sets + ", srs-ResourceSetToReleaseList { 2 }"), 0, 0, 0, false, false);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(nulls.set.Runs(), "");
  EXPECT_EQ(nulls.release.Runs(), "8+6");
}

TEST_F(SrsTest, BandwidthPartWalk) {
  const std::string srs = "srs-Config setup : { tpc-Accumulation disabled }";
  const Bytes group = Group(
      "spCellConfig { spCellConfigDedicated { uplinkConfig { uplinkBWP-ToAddModList { { bwp-Id "
      "1, bwp-Dedicated { } }, { bwp-Id 2, bwp-Dedicated { " +
      srs + " } } } }, supplementaryUplink { initialUplinkBWP { " + srs +
      " } }, tag-Id 0 } }, sCellToAddModList { { sCellIndex 7, sCellConfigDedicated { uplinkConfig "
      "{ "
      "initialUplinkBWP { " +
      srs + " } }, tag-Id 0 } }, { sCellIndex 8 } }");
  const struct {
    int type, position, result;
    const char* set;
    const char* release;
  } cases[] = {
      {0, 0, 0, "", ""},
      {1, 0, 1, "", "216+2"},  // beside uplinkConfig too
      {2, 1, 1, "4+4", "4+4 216+2"},
      {2, 0, 0, "4+4", "4+4"},
      {4, 0, 1, "0+4", "0+4 216+2"},
      {4, 1, 0, "", ""},  // the SCell has no SRS-Config
      {5, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    Runs r = Run(group, 0, c.type, c.position);
    EXPECT_EQ(result_, c.result) << c.type << " " << c.position;
    EXPECT_EQ(r.set.Runs(), c.set) << c.type << " " << c.position;
    EXPECT_EQ(r.resource.Runs(), c.set) << c.type << " " << c.position;
    EXPECT_EQ(r.release.Runs(), c.release) << c.type << " " << c.position;
    if (c.type == 2) {
      EXPECT_EQ(r.set.Get<int32_t>(4), c.position + 1);
    }
    if (c.type == 4 && c.result == 1) {
      EXPECT_EQ(r.resource.Get<int32_t>(0), 7);
    }
  }
}

}  // namespace
}  // namespace nrtest
