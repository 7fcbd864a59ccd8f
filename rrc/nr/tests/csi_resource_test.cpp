// The CSI resources of one serving cell into their two records: the NZP
// CSI-RS resource at a position, and the resource lists with their release
// texts; either record may be left out.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using CsiFn =
    decltype(&Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data);
constexpr size_t kResourceSize = SIGVANE_NZP_CSI_RS_RESOURCE_RECORD_SIZE;
constexpr size_t kListsSize = SIGVANE_CSI_RESOURCE_LISTS_RECORD_SIZE;

// A CellGroupConfig whose special cell carries this csi-MeasConfig and whose
// SCells are these.
Bytes Group(const std::string& csi, const std::string& sCells = "") {
  // The csi text is a whole member with its name, so callers can pass the release alternative as
  // well. An empty text drops the member and its comma, leaving a dedicated configuration with
  // just the tag-Id.
  return Encode(
      "value CellGroupConfig ::= { cellGroupId 1, spCellConfig { spCellConfigDedicated { " + csi +
      (csi.empty() ? "" : ", ") + "tag-Id 0 } }" +
      (sCells.empty() ? "" : ", sCellToAddModList { " + sCells + " }") + " }");
}
// Empty members still give a set-up CSI-MeasConfig, which is not the same as the absent one that
// Group("") makes.
Bytes Measuring(const std::string& members) {
  return Group("csi-MeasConfig setup : { " + members + " }");
}

// An NZP-CSI-RS-Resource with this id, density and optional members.
std::string Resource(int id, const std::string& density = "one : NULL",
                     const std::string& rest = "") {
  // The row2 bits read differently from either end, so a reversed copy is noticed, and the power
  // offset of -8 checks the sign. The rest text follows scramblingID because the optional members
  // come after it in the type.
  return "{ nzp-CSI-RS-ResourceId " + std::to_string(id) +
         ", resourceMapping { frequencyDomainAllocation row2 : '101100000001'B, nrofPorts p4, "
         "firstOFDMSymbolInTimeDomain 5, cdm-Type fd-CDM2, density " +
         density + ", freqBand { startingRB 4, nrofRBs 24 } }, powerControlOffset -8" +
         ", scramblingID 300" + rest + " }";
}
std::string Numbers(int from, int count) {
  std::string out;
  // For example, Numbers(3, 2) gives "3, 4", and a count of 0 gives an empty text.
  for (int i = 0; i < count; ++i) out += (i ? ", " : "") + std::to_string(from + i);
  return out;
}
// The release text of the ids 0..count-1, stopping once past `limit`.
std::string Expected(int count, size_t limit) {
  std::string out;
  // The length is tested before an id is added, so the text may pass the limit by its last id.
  // With a limit of 240, the ids 0-9 take 19 characters and each further one three; 238 still
  // allows id 83, and the text ends at 241.
  for (int i = 0; i < count && out.size() <= limit; ++i) out += (i ? "/" : "") + std::to_string(i);
  return out;
}
std::string Text(const RecordDiff& d, size_t at) {
  const char* p = reinterpret_cast<const char*>(d.bytes() + at);
  // The length is bounded by 255, the size of a text slot, so a text without a terminator is not
  // read into the next field.
  return std::string(p, strnlen(p, 255));
}
bool AllWritten(const RecordDiff& d, size_t from, size_t to) {
  // Covers from up to but not including to, and asks for each byte. Its negation would mean only
  // that some byte is missing, so the tests use WrittenIn to show that an area is untouched.
  for (size_t i = from; i < to; ++i)
    if (!d.written(i)) return false;
  return true;
}

struct Runs {
  // Run fills these in order, so the call that yields the resource diff comes before the one for
  // the lists.
  RecordDiff resource, lists;
};

class CsiResourceTest : public ::testing::Test {
 protected:
  NrLib lib_;
  // The export answers 0 or 1, so -1 cannot be taken for a result before Run has been called.
  int result_ = -1;
  // Each record's diff with a scratch record (or null) in the other place.
  Runs Run(const Bytes& b, int position, bool withResource = true, bool withLists = true,
           int servingCell = 0, int sCellPosition = 0, int channel = 110, int cellGroup = 0) {
    auto fn = lib_.fn<CsiFn>(
        "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data");
    // Each diff watches one record while the export writes the other into scratch memory, so both
    // places are filled in either call.
    std::vector<uint8_t> scratchResource(kResourceSize), scratchLists(kListsSize);
    // A record that is left out is passed as null in both calls. Its diff then stays empty, which
    // the tests compare with "".
    auto call = [&](void* resource, void* lists) {
      return fn(channel, b.data(), int(b.size()), withResource ? resource : nullptr,
                withLists ? lists : nullptr, position, cellGroup, servingCell, sCellPosition);
    };
    // The export runs twice on the same input, once per watched record. Both calls pass the same
    // choice of records, so they have to return the same result.
    Runs out{RecordDiff(kResourceSize, [&](void* p) { return call(p, scratchLists.data()); }),
             RecordDiff(kListsSize, [&](void* p) { return call(scratchResource.data(), p); })};
    result_ = out.resource.result();
    EXPECT_EQ(out.lists.result(), result_);
    return out;
  }
};

TEST_F(CsiResourceTest, ResourceAtPosition) {
  const Bytes b = Measuring("nzp-CSI-RS-ResourceToAddModList { " + Resource(1) + ", " +
                            Resource(2, "one : NULL",
                                     ", powerControlOffsetSS db3, periodicityAndOffset slots320 : "
                                     "300, qcl-InfoPeriodicCSI-RS 5") +
                            " }");
  // Position 1 is the second resource, the one with all the optional members used here. Without a
  // lists record, the 1 can come only from finding it.
  Runs r = Run(b, 1, true, false);
  EXPECT_EQ(result_, 1);
  const RecordDiff& d = r.resource;
  // The run 49+18 holds startingRB, nrofRBs and powerControlOffset as int32 values, two bytes for
  // powerControlOffsetSS and then the int32 scramblingID: 12 + 2 + 4.
  EXPECT_EQ(d.Runs(), "4+1 6+1 13+12 34+5 44+1 47+1 49+18 78+1 124+4 132+5")
      << "only the row2 slot, and no firstOFDMSymbolInTimeDomain2";
  EXPECT_EQ(d.Get<uint8_t>(4), 2);
  EXPECT_EQ(d.Get<uint8_t>(6), 12);
  const uint8_t bits[12] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(memcmp(d.bytes() + 13, bits, 12), 0);
  // Stored as the position in the enumeration: p4 is 2, and further down fd-CDM2 is 1 and db3 is
  // 2.
  EXPECT_EQ(d.Get<uint8_t>(34), 2);
  EXPECT_EQ(d.Get<int32_t>(35), 5);
  EXPECT_EQ(d.Get<uint8_t>(44), 1);
  EXPECT_EQ(d.Get<int32_t>(49), 4);
  EXPECT_EQ(d.Get<int32_t>(53), 24);
  EXPECT_EQ(d.Get<int32_t>(57), -8);
  EXPECT_EQ(d.Get<uint8_t>(62), 2);
  EXPECT_EQ(d.Get<int32_t>(63), 300);
  // The flag and the value of slots320 are at separate places. It is alternative 11 counted from
  // 0, so the flag is at 67 + 11 = 78 and the offset at 80 + 11 * 4 = 124.
  EXPECT_EQ(d.Get<uint8_t>(78), 1);
  EXPECT_EQ(d.Get<int32_t>(124), 300);
  EXPECT_EQ(d.Get<int32_t>(133), 5);
  EXPECT_EQ(r.lists.Runs(), "");
  // Past the list, without a lists record: nothing.
  Runs past = Run(b, 2, true, false);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(past.resource.Runs(), "");
  // With a lists record the lists answer, the resource record stays as it was.
  Runs lists = Run(b, 2, true, true);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(lists.resource.Runs(), "");
  // Neither record: 0.
  Run(b, 0, false, false);
  EXPECT_EQ(result_, 0);
}

TEST_F(CsiResourceTest, DensityAndBitSlots) {
  const struct {
    const char* density;
    const char* runs;  // of bytes 45-48
  } densities[] = {{"dot5 : oddPRBs", "45+2"}, {"one : NULL", "47+1"}, {"three : NULL", "48+1"}};
  for (const auto& c : densities) {
    Runs r = Run(Measuring("nzp-CSI-RS-ResourceToAddModList { " + Resource(0, c.density) + " }"), 0,
                 true, false);
    std::string runs;
    // Rebuilds the run text for bytes 45-48 alone. The neighbours 44 (cdm-Type) and 49
    // (startingRB) are written with each density, so the window is clipped at both ends: without
    // that, density three would give 48+2 instead of 48+1. A length of 1 or 2 is enough, as dot5
    // takes the most bytes with two.
    for (size_t i = 45; i <= 48; ++i)
      if (r.resource.written(i) && (i == 45 || !r.resource.written(i - 1)))
        runs += std::to_string(i) + "+" +
                std::to_string(r.resource.written(i + 1) && i + 1 <= 48 ? 2 : 1);
    EXPECT_EQ(runs, c.runs) << c.density;
    // Only dot5 carries a value of its own; oddPRBs is the second choice and so is stored as 1.
    if (c.density[0] == 'd') {
      EXPECT_EQ(r.resource.Get<uint8_t>(46), 1);
    }
  }
  // Each frequencyDomainAllocation alternative writes its own count and bits.
  const struct {
    const char* allocation;
    size_t countAt, bitsAt, bits;
  } allocations[] = {
      {"row1 : '1001'B", 5, 9, 4}, {"row4 : '011'B", 7, 25, 3}, {"other : '111110'B", 8, 28, 6}};
  // The counts are at 5-8 and the bit slots follow one another from 9: four bytes for row1, twelve
  // for row2, three for row4 and six for other, which ends at 34.
  for (const auto& c : allocations) {
    std::string res = Resource(0);
    const std::string row2 = "row2 : '101100000001'B";
    // The text searched for has to match the one in Resource exactly. If it did not, find would
    // return npos and replace would throw std::out_of_range.
    res.replace(res.find(row2), row2.size(), c.allocation);
    Runs r = Run(Measuring("nzp-CSI-RS-ResourceToAddModList { " + res + " }"), 0, true, false);
    EXPECT_EQ(r.resource.Get<uint8_t>(c.countAt), c.bits) << c.allocation;
    EXPECT_TRUE(AllWritten(r.resource, c.bitsAt, c.bitsAt + c.bits)) << c.allocation;
    // The first two checks cover the counts of the other alternatives and the third the bit slots
    // behind this one. For row1 the first range is empty, as its count is the first.
    EXPECT_FALSE(r.resource.WrittenIn(5, c.countAt)) << c.allocation;
    EXPECT_FALSE(r.resource.WrittenIn(c.countAt + 1, 9)) << c.allocation;
    EXPECT_FALSE(r.resource.WrittenIn(c.bitsAt + c.bits, 34)) << c.allocation;
  }
}

TEST_F(CsiResourceTest, ResourceLists) {
  const Bytes b = Measuring(
      "csi-IM-ResourceToAddModList { { csi-IM-ResourceId 3, freqBand { startingRB 8, nrofRBs 48 "
      "}, periodicityAndOffset slots40 : 39 }, { csi-IM-ResourceId 4, "
      "csi-IM-ResourceElementPattern pattern1 : { subcarrierLocation-p1 s8, symbolLocation-p1 12 "
      "} } }, csi-IM-ResourceToReleaseList { 1, 31 }, "
      "nzp-CSI-RS-ResourceSetToAddModList { { nzp-CSI-ResourceSetId 2, nzp-CSI-RS-Resources { 0, "
      "191 }, repetition off, aperiodicTriggeringOffset 4, trs-Info true }, { "
      "nzp-CSI-ResourceSetId 3, nzp-CSI-RS-Resources { 5 } } }, "
      "nzp-CSI-RS-ResourceSetToReleaseList { 63 }, "
      "csi-IM-ResourceSetToAddModList { { csi-IM-ResourceSetId 1, csi-IM-Resources { 3, 4 } } }, "
      "csi-IM-ResourceSetToReleaseList { 0 }, "
      "csi-SSB-ResourceSetToAddModList { { csi-SSB-ResourceSetId 0, csi-SSB-ResourceList { 0, 1, "
      "63 } } }, csi-SSB-ResourceSetToReleaseList { 0 }, "
      "csi-ResourceConfigToAddModList { { csi-ResourceConfigId 7, csi-RS-ResourceSetList "
      "nzp-CSI-RS-SSB : { csi-SSB-ResourceSetList { 0 } }, bwp-Id 1, resourceType periodic }, { "
      "csi-ResourceConfigId 111, csi-RS-ResourceSetList csi-IM-ResourceSetList : { 1, 2 }, bwp-Id "
      "4, resourceType aperiodic } }, csi-ResourceConfigToReleaseList { 100 }, "
      "csi-ReportConfigToReleaseList { 47 }");
  Runs r = Run(b, 0, false, true);
  EXPECT_EQ(result_, 1);
  const RecordDiff& d = r.lists;
  EXPECT_FALSE(d.WrittenIn(0, 259)) << "no sCellIndex, no nzp-CSI-RS-ResourceToReleaseList";
  // CSI-IM resources: freqBand and periodicity without a pattern, then a
  // pattern alone.
  EXPECT_EQ(d.Get<int32_t>(259), 2);
  // Entries are 92 bytes long and start behind the count. The 32 that fit end at 263 + 32 * 92 =
  // 3207, where the flag of the release list follows.
  const size_t im = 263;
  EXPECT_EQ(d.Get<int32_t>(im), 3);
  EXPECT_FALSE(d.WrittenIn(im + 4, im + 17));
  EXPECT_TRUE(AllWritten(d, im + 17, im + 27));
  EXPECT_EQ(d.Get<int32_t>(im + 18), 8);
  EXPECT_EQ(d.Get<int32_t>(im + 22), 48);
  // Alternative 7 counted from 0 is slots40: its flag is at 27 + 7, and its value at 40 + 7 * 4 =
  // 68 within the entry.
  EXPECT_EQ(d.Get<uint8_t>(im + 27 + 7), 1);
  EXPECT_EQ(d.Get<int32_t>(im + 40 + 28), 39);
  EXPECT_FALSE(d.WrittenIn(im + 27, im + 27 + 7));
  const size_t im2 = im + 92;
  // The flag at +4 says that there is a pattern and the one at +11 that it is pattern1. The place
  // of pattern0, from +5 on, stays untouched.
  EXPECT_EQ(d.Get<uint8_t>(im2 + 4), 1);
  EXPECT_FALSE(d.written(im2 + 5));
  EXPECT_EQ(d.Get<uint8_t>(im2 + 11), 1);
  EXPECT_EQ(d.Get<uint8_t>(im2 + 12), 2);
  EXPECT_EQ(d.Get<int32_t>(im2 + 13), 12);
  EXPECT_FALSE(d.WrittenIn(im2 + 17, im2 + 92));
  EXPECT_FALSE(d.WrittenIn(im + 2 * 92, 3207));
  EXPECT_EQ(d.Get<uint8_t>(3207), 1);
  EXPECT_EQ(Text(d, 3208), "1/31");
  // NZP CSI-RS resource sets: the second has no optional member.
  EXPECT_EQ(d.Get<int32_t>(3463), 2);
  EXPECT_EQ(d.Get<int32_t>(3467), 2);
  EXPECT_EQ(d.Get<uint8_t>(3467 + 4), 1);
  EXPECT_EQ(Text(d, 3467 + 5), "0/191");
  // Reads the three presence flags at +260 to +262 at once. The mask drops the fourth byte, which
  // is already the repetition value checked next (off is 1).
  EXPECT_EQ(d.Get<uint32_t>(3467 + 260) & 0xFFFFFF, 0x010101u);
  EXPECT_EQ(d.Get<uint8_t>(3467 + 263), 1);
  EXPECT_EQ(d.Get<int32_t>(3467 + 264), 4);
  // The only value of trs-Info is true, so its stored position is 0. That the member is there can
  // be told only from its flag.
  EXPECT_EQ(d.Get<uint8_t>(3467 + 268), 0);
  const size_t set2 = 3467 + 269;
  EXPECT_EQ(Text(d, set2 + 5), "5");
  // An absent optional member writes neither a flag of 0 nor a value, so all nine bytes keep what
  // the caller had in them.
  EXPECT_FALSE(d.WrittenIn(set2 + 260, set2 + 269));
  EXPECT_EQ(d.Get<uint8_t>(20683), 1);
  EXPECT_EQ(Text(d, 20684), "63");
  // CSI-IM and CSI-SSB resource sets.
  EXPECT_EQ(d.Get<int32_t>(20939), 1);
  EXPECT_EQ(d.Get<int32_t>(20943), 1);
  EXPECT_EQ(Text(d, 20947), "3/4");
  EXPECT_EQ(Text(d, 37520), "0");
  // The release text of the report configurations is placed between the CSI-IM sets and the
  // CSI-SSB sets, not behind the resource configurations as in the encoding.
  EXPECT_EQ(d.Get<uint8_t>(37775), 1);
  EXPECT_EQ(Text(d, 37776), "47");
  EXPECT_EQ(d.Get<int32_t>(38031), 1);
  EXPECT_EQ(Text(d, 38039), "0/1/63");
  EXPECT_EQ(d.Get<uint8_t>(54611), 1);
  // CSI resource configurations: nzp-CSI-RS-SSB with only its SSB sets, then
  // the CSI-IM alternative.
  EXPECT_EQ(d.Get<int32_t>(54867), 2);
  // An entry is 774 bytes long: a two-byte identity, the flag of nzp-CSI-RS-SSB, three lists with
  // a flag and a 255-byte text each, a two-byte bwp-Id and the resource type: 2 + 1 + 3 * 256 + 2
  // + 1.
  const size_t rc = 54871;
  EXPECT_EQ(d.Get<uint16_t>(rc), 7);
  EXPECT_EQ(d.Get<uint8_t>(rc + 2), 1);
  EXPECT_FALSE(d.WrittenIn(rc + 3, rc + 259));
  EXPECT_EQ(d.Get<uint8_t>(rc + 259), 1);
  EXPECT_EQ(Text(d, rc + 260), "0");
  EXPECT_FALSE(d.WrittenIn(rc + 515, rc + 771));
  EXPECT_EQ(d.Get<uint16_t>(rc + 771), 1);
  // The resource types count from aperiodic, 0, so periodic is 2 and the second entry's aperiodic
  // reads as 0.
  EXPECT_EQ(d.Get<uint8_t>(rc + 773), 2);
  const size_t rc2 = rc + 774;
  EXPECT_EQ(d.Get<uint16_t>(rc2), 111);
  EXPECT_FALSE(d.WrittenIn(rc2 + 2, rc2 + 515));
  EXPECT_EQ(d.Get<uint8_t>(rc2 + 515), 1);
  EXPECT_EQ(Text(d, rc2 + 516), "1/2");
  EXPECT_EQ(d.Get<uint8_t>(rc2 + 773), 0);
  // Shows that no third entry was begun; the area ends at 141559, where the flag of the release
  // list follows.
  EXPECT_FALSE(d.WrittenIn(rc2 + 774, 141559));
  EXPECT_EQ(d.Get<uint8_t>(141559), 1);
  EXPECT_EQ(Text(d, 141560), "100");
}

TEST_F(CsiResourceTest, ReleaseTextsAndListBounds) {
  // 100 identities: the texts stop once past 240 characters.
  Runs r = Run(Measuring("nzp-CSI-RS-ResourceToReleaseList { " + Numbers(0, 100) +
                         " }, csi-ResourceConfigToReleaseList { " + Numbers(0, 100) +
                         " }, csi-IM-ResourceToReleaseList { " + Numbers(0, 32) + " }"),
               0, false, true);
  EXPECT_EQ(result_, 1);
  // Computed by the rule the export has to follow: the last id is written in full, giving 241
  // characters, which still fit with a terminator in the 255 bytes of the slot.
  const std::string text = Expected(100, 240);
  EXPECT_GT(text.size(), 240u);
  EXPECT_LT(text.size(), 245u);
  EXPECT_EQ(Text(r.lists, 4), text);
  EXPECT_EQ(Text(r.lists, 141560), text);
  EXPECT_EQ(r.lists.Get<uint8_t>(141559), 1);
  // All 32 ids take 19 + 22 * 3 = 85 characters, so the limit given here has no effect.
  EXPECT_EQ(Text(r.lists, 3208), Expected(32, 239));
  // 112 resource configurations: 64 copied, the rest of the area untouched.
  std::string configs;
  for (int i = 0; i < 112; ++i)
    configs += std::string(i ? ", " : "") + "{ csi-ResourceConfigId " + std::to_string(i) +
               ", csi-RS-ResourceSetList csi-IM-ResourceSetList : { 1 }, bwp-Id 0, resourceType "
               "periodic }";
  Runs many = Run(Measuring("csi-ResourceConfigToAddModList { " + configs + " }"), 0, false, true);
  EXPECT_EQ(many.lists.Get<int32_t>(54867), 64);
  // Identities equal positions in this list, so the last copied entry must hold 63. It starts at
  // 54871 + 63 * 774 = 103633, and from 104407 on nothing may be written.
  EXPECT_EQ(many.lists.Get<uint16_t>(54871 + 63 * 774), 63);
  EXPECT_FALSE(many.lists.WrittenIn(54871 + 64 * 774, kListsSize));
}

TEST_F(CsiResourceTest, SetupAndServingCells) {
  // Any set-up CSI-MeasConfig answers a lists record, even an empty one.
  Runs empty = Run(Measuring(""), 0);
  // A result of 1 with no byte written: the caller cannot tell from the result alone that any list
  // is present.
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(empty.lists.Runs(), "");
  EXPECT_EQ(empty.resource.Runs(), "");
  Run(Group("csi-MeasConfig release : NULL"), 0);
  EXPECT_EQ(result_, 0);
  Run(Group(""), 0);
  EXPECT_EQ(result_, 0);
  const std::string csi =
      "csi-MeasConfig setup : { nzp-CSI-RS-ResourceToAddModList { " + Resource(9) + " } }";
  // Three SCells for three outcomes: one with resources, one without a dedicated configuration,
  // and one whose dedicated configuration has no csi-MeasConfig.
  const Bytes b = Group(csi, "{ sCellIndex 5, sCellConfigDedicated { " + csi +
                                 ", tag-Id 0 } }, { sCellIndex 6 }, { sCellIndex 7, "
                                 "sCellConfigDedicated { tag-Id 0 } }");
  // This export writes the sCellIndex only when the SCell has a dedicated configuration: position
  // 1 leaves offset 0 alone, while position 2 writes 7 although the result is 0.
  const struct {
    int servingCell, sCellPosition, result;
    int32_t sCellIndex;  // -1: offset 0 untouched
  } cells[] = {{0, 0, 1, -1}, {1, 0, 1, 5},   {1, 1, 0, -1}, {1, 2, 0, 7},
               {1, 3, 0, -1}, {1, -1, 0, -1}, {2, 0, 0, -1}};
  for (const auto& c : cells) {
    Runs r = Run(b, 0, true, true, c.servingCell, c.sCellPosition);
    EXPECT_EQ(result_, c.result) << c.servingCell << " " << c.sCellPosition;
    // Either record starts with the sCellIndex, so both have to agree on it.
    for (const RecordDiff* d : {&r.resource, &r.lists}) {
      if (c.sCellIndex < 0) {
        EXPECT_FALSE(d->WrittenIn(0, 4)) << c.servingCell << " " << c.sCellPosition;
      } else {
        EXPECT_EQ(d->Get<int32_t>(0), c.sCellIndex) << c.sCellPosition;
      }
    }
    // Both cells carry the same resource, so the identity 9 proves only that it was copied; the
    // sCellIndex checked above tells from which cell.
    if (c.result == 1) {
      EXPECT_EQ(r.resource.Get<uint8_t>(4), 9);
    }
  }
}

// The configuration behind each channel type; the cell-group selector picks
// the contained group.
TEST_F(CsiResourceTest, ChannelTypes) {
  const std::string group =
      "{ cellGroupId 0, spCellConfig { spCellConfigDedicated { csi-MeasConfig setup : { "
      "nzp-CSI-RS-ResourceToAddModList { " +
      Resource(4) + " } }, tag-Id 0 } } }";
  const Bytes reconfiguration = Encode(
      "value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { rrc-TransactionIdentifier "
      "1, criticalExtensions rrcReconfiguration : { secondaryCellGroup CONTAINING " +
      group + " } } }");
  const Bytes setup = Encode(
      "value DL-CCCH-Message ::= { message c1 : rrcSetup : { rrc-TransactionIdentifier 1, "
      "criticalExtensions rrcSetup : { radioBearerConfig { }, masterCellGroup CONTAINING " +
      group + " } } }");
  // A secondary group answers selector 0 and a master group selector 1. The cases with channels
  // 110 and 6 pass the same DL-DCCH bytes under another type, where no resource may be found.
  const struct {
    const Bytes* b;
    int channel, cellGroup, result;
  } cases[] = {
      {&reconfiguration, 4, 0, 1}, {&reconfiguration, 4, 1, 0}, {&reconfiguration, 110, 0, 0},
      {&reconfiguration, 6, 0, 0}, {&setup, 3, 1, 1},           {&setup, 3, 0, 0}};
  for (const auto& c : cases) {
    // The lists record is left out on purpose: with one, a set-up CSI-MeasConfig would answer 1
    // whether or not the resource was found.
    Runs r = Run(*c.b, 0, true, false, 0, 0, c.channel, c.cellGroup);
    EXPECT_EQ(result_, c.result) << c.channel << " " << c.cellGroup;
    if (c.result == 1) {
      EXPECT_EQ(r.resource.Get<uint8_t>(4), 4);
    } else {
      EXPECT_EQ(r.resource.Runs(), "");
    }
  }
}

// A rich configuration cut at every octet and mutated, through every serving
// cell and position, into exact-size heap records: the sanitizers watch for
// reads and writes out of bounds.
TEST_F(CsiResourceTest, CutAndMutated) {
  // Fills each list that the lists record has a place for, so that a cut or a flipped bit can fall
  // into any of them. The same text serves the special cell and the SCell.
  const std::string csi =
      "csi-MeasConfig setup : { nzp-CSI-RS-ResourceToAddModList { " + Resource(1) + ", " +
      Resource(2, "dot5 : evenPRBs",
               ", powerControlOffsetSS db3, periodicityAndOffset slots640 : 639, "
               "qcl-InfoPeriodicCSI-RS 5") +
      " }, nzp-CSI-RS-ResourceToReleaseList { 3, 4 }, nzp-CSI-RS-ResourceSetToAddModList { { "
      "nzp-CSI-ResourceSetId 2, nzp-CSI-RS-Resources { 1, 2 }, repetition on, "
      "aperiodicTriggeringOffset 6, trs-Info true } }, nzp-CSI-RS-ResourceSetToReleaseList { 1 "
      "}, csi-IM-ResourceToAddModList { { csi-IM-ResourceId 0, csi-IM-ResourceElementPattern "
      "pattern0 : { subcarrierLocation-p0 s10, symbolLocation-p0 12 }, freqBand { startingRB 0, "
      "nrofRBs 24 }, periodicityAndOffset slots4 : 3 } }, csi-IM-ResourceToReleaseList { 9 }, "
      "csi-IM-ResourceSetToAddModList { { csi-IM-ResourceSetId 0, csi-IM-Resources { 0 } } }, "
      "csi-IM-ResourceSetToReleaseList { 2 }, csi-SSB-ResourceSetToAddModList { { "
      "csi-SSB-ResourceSetId 0, csi-SSB-ResourceList { 7 } } }, csi-SSB-ResourceSetToReleaseList "
      "{ 1 }, csi-ResourceConfigToAddModList { { csi-ResourceConfigId 0, csi-RS-ResourceSetList "
      "nzp-CSI-RS-SSB : { nzp-CSI-RS-ResourceSetList { 2 }, csi-SSB-ResourceSetList { 0 } }, "
      "bwp-Id 0, resourceType semiPersistent } }, csi-ResourceConfigToReleaseList { 5 }, "
      "csi-ReportConfigToReleaseList { 6 } }";
  const Bytes b = Group(csi, "{ sCellIndex 3, sCellConfigDedicated { " + csi + ", tag-Id 0 } }");
  auto fn = lib_.fn<CsiFn>(
      "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data");
  std::vector<uint8_t> resource(kResourceSize), lists(kListsSize);
  // The first two calls find a resource, one in each cell. Position 2 lies past the list, so that
  // call gets its answer from the lists alone.
  const struct { int position, servingCell; } calls[] = {{0, 0}, {1, 1}, {2, 0}};
  auto all = [&](const Bytes& m) {
    const Bytes exact(m);  // exact size, so that a read past the end is seen
    for (const auto& c : calls) {
      const int result = fn(110, exact.data(), int(exact.size()), resource.data(), lists.data(),
                            c.position, 0, c.servingCell, 0);
      // Damaged input may still decode to something, so the result can be either value. The ASSERT
      // leaves only the lambda, and the loops around it go on.
      ASSERT_TRUE(result == 0 || result == 1);
    }
  };
  all(b);
  // Makes sure that the undamaged text really reaches the SCell's second resource. The lists
  // record is null here, because with it the call would return 1 even if the resource were
  // missing.
  ASSERT_EQ(fn(110, b.data(), int(b.size()), resource.data(), nullptr, 1, 0, 1, 0), 1);
  uint32_t seed = 4711;
  // Begins with an empty input and stops one octet short of the whole, which has already been run
  // above.
  for (size_t cut = 0; cut < b.size(); ++cut) all(Bytes(b.begin(), b.begin() + long(cut)));
  for (size_t i = 0; i < b.size(); ++i) {
    Bytes m = b;
    seed = seed * 1103515245u + 12345u;
    // Flips one bit in a fresh copy, so the damage does not add up from octet to octet. The fixed
    // seed makes the choice of bits repeatable.
    m[i] ^= uint8_t(1u << ((seed >> 16) % 8));
    all(m);
  }
}

}  // namespace
}  // namespace nrtest
