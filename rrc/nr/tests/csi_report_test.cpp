// The CSI report configuration export: the walk to one serving cell's
// CSI-MeasConfig, the report chosen by position, its alternatives with their
// slots, the bit strings one byte per bit and the port indications.

#include "fixtures.h"
#include "record_diff.h"

namespace nrtest {
namespace {

using CsiFn = int (*)(int, const unsigned char*, int, void*, int, int, int, int);

// A CSI-ReportConfig's value: the mandatory members with these parts.
struct Report {
  // These defaults together produce the runs in kPlain, so changing one here changes what the
  // tests comparing with it must expect. A second slot offset in type, for instance, turns 280+6
  // into 280+10.
  int id = 0;
  // Pasted in whole between reportConfigId and reportConfigType, so a test can put the optional
  // carrier and interference members in the same string.
  std::string resources = "resourcesForChannelMeasurement 5";
  std::string type = "aperiodic : { reportSlotOffsetList { 0 } }";
  std::string quantity = "none : NULL";
  std::string freq;      // reportFreqConfiguration; empty: absent
  std::string codebook;  // codebookConfig; empty: absent
  std::string beam = "enabled : NULL";
  std::string tail = "subbandSize value2";  // from cqi-Table on

  // Joins the parts in the order the ASN.1 type has them, as value notation needs. The two time
  // restrictions get different values, notConfigured and configured, so an export that swapped
  // bytes 566 and 567 would show.
  std::string Text() const {
    return "{ reportConfigId " + std::to_string(id) + ", " + resources + ", reportConfigType " +
           type + ", reportQuantity " + quantity +
           (freq.empty() ? "" : ", reportFreqConfiguration " + freq) +
           ", timeRestrictionForChannelMeasurements notConfigured, "
           "timeRestrictionForInterferenceMeasurements configured" +
           (codebook.empty() ? "" : ", codebookConfig " + codebook) + ", groupBasedBeamReporting " +
           beam + ", " + tail + " }";
  }
};

// A comma goes in front of each report but the first, told by whether anything has been joined
// yet. The position in the vector is therefore the position in the encoded list, which is what the
// export's position argument selects.
std::string Reports(const std::vector<Report>& reports) {
  std::string out;
  for (const Report& r : reports) out += (out.empty() ? "" : ", ") + r.Text();
  return out;
}
// Returns the member with its name, not a whole value, so that it can be placed in the dedicated
// configuration of the special cell or of an SCell alike.
std::string MeasConfig(const std::vector<Report>& reports) {
  return "csi-MeasConfig setup : { csi-ReportConfigToAddModList { " + Reports(reports) + " } }";
}
// A CellGroupConfig whose special cell's CSI-MeasConfig holds the reports.
std::string SpCellGroup(const std::vector<Report>& reports) {
  // Leaves out the type name, so the same text serves SpCell as a message of its own and the
  // channel test as the content of a CONTAINING field. The tag-Id is there because
  // ServingCellConfig requires it.
  return "{ cellGroupId 1, spCellConfig { spCellConfigDedicated { " + MeasConfig(reports) +
         ", tag-Id 0 } } }";
}
Bytes SpCell(const std::vector<Report>& reports) {
  return Encode("value CellGroupConfig ::= " + SpCellGroup(reports));
}

// n bits as 'bbb...'B, bit i set when i % 3 is 0 (so a shift is seen).
std::string BitsText(int n) {
  // For example, n = 4 gives '1001'B and n = 6 gives '100100'B. With a period of three, a shift by
  // one or two bits cannot match the pattern again.
  std::string s = "'";
  for (int i = 0; i < n; ++i) s += i % 3 == 0 ? '1' : '0';
  return s + "'B";
}
// The bytes [at, at + n) hold that pattern.
void ExpectPattern(const RecordDiff& d, size_t at, int n) {
  // Each bit takes a whole byte in the record, so bit i is at at + i. The ASSERT stops at the
  // first wrong bit and leaves only this helper; the calling test goes on.
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(d.Get<uint8_t>(at + size_t(i)), i % 3 == 0 ? 1 : 0) << "bit " << i;
}

class CsiReportTest : public ::testing::Test {
 protected:
  NrLib lib_;
  // The arguments are in another order than the export's, with the ones that tests vary most in
  // front. The defaults read a bare CellGroupConfig (channel 110) and its special cell
  // (servingCell 0), where sCellPosition has no part.
  RecordDiff Run(const Bytes& b, int reportPosition, int channel = 110, int cellGroup = 0,
                 int servingCell = 0, int sCellPosition = 0) {
    // The function is looked up by its exported name, and CsiFn supplies the signature. A change
    // to the export's parameters has to be repeated in CsiFn by hand.
    auto fn = lib_.fn<CsiFn>("Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data");
    return RecordDiff(SIGVANE_CSI_REPORT_CONFIG_RECORD_SIZE, [&](void* r) {
      return fn(channel, b.data(), int(b.size()), r, reportPosition, cellGroup, servingCell,
                sCellPosition);
    });
  }
  // The bytes of one report on the special cell at position 0.
  RecordDiff One(const Report& r) {
    // Uses EXPECT because an ASSERT cannot return from a function with a value. After a failure
    // the caller still gets the diff, and its byte checks report what was written.
    RecordDiff d = Run(SpCell({r}), 0);
    EXPECT_EQ(d.result(), 1);
    return d;
  }
};

// Bytes every copied report writes with the defaults of Report: 8
// reportConfigId, 17 resourcesForChannelMeasurement, 280-282 aperiodic with
// one offset, 346 none, 566-567 time restrictions, 3435 enabled, 3441
// subbandSize.
constexpr const char* kPlain = "8+4 17+4 280+6 346+1 566+2 3435+1 3441+1";

TEST_F(CsiReportTest, ServingCellAndReportByPosition) {
  Report a, b;
  b.id = 9;
  const Bytes sp = SpCell({a, b});
  // Only the id differs between the two reports, so the runs match kPlain and the 9 at offset 8
  // alone proves that the second was copied.
  RecordDiff second = Run(sp, 1);
  EXPECT_EQ(second.result(), 1);
  EXPECT_EQ(second.Runs(), kPlain);
  EXPECT_EQ(second.Get<int32_t>(8), 9);
  // Position 2 is one past the list of two and -1 lies before it; both have to leave the record
  // untouched.
  for (int position : {2, -1}) {
    RecordDiff past = Run(sp, position);
    EXPECT_EQ(past.result(), 0) << position;
    EXPECT_EQ(past.Runs(), "") << position;
  }

  // SCells: the first without sCellConfigDedicated, the second with one.
  const Bytes scells = Encode(
      "value CellGroupConfig ::= { cellGroupId 1, sCellToAddModList { { sCellIndex 3 }, { "
      "sCellIndex 7, sCellConfigDedicated { " +
      MeasConfig({a, b}) + ", tag-Id 1 } } } }");
  // A result of 0 does not mean an untouched record: the sCellIndex is written once the SCell is
  // found, before its dedicated configuration is looked for.
  RecordDiff bare = Run(scells, 0, 110, 0, 1, 0);
  EXPECT_EQ(bare.result(), 0);
  EXPECT_EQ(bare.Runs(), "0+4");
  EXPECT_EQ(bare.Get<int32_t>(0), 3);
  // Bytes 4-7 stay unwritten between the sCellIndex and the reportConfigId, so the two appear as
  // separate runs.
  RecordDiff scell = Run(scells, 1, 110, 0, 1, 1);
  EXPECT_EQ(scell.result(), 1);
  EXPECT_EQ(scell.Runs(), std::string("0+4 ") + kPlain);
  EXPECT_EQ(scell.Get<int32_t>(0), 7);
  EXPECT_EQ(scell.Get<int32_t>(8), 9);
  // The SCell's report past its list still leaves the sCellIndex.
  RecordDiff scellPast = Run(scells, 2, 110, 0, 1, 1);
  EXPECT_EQ(scellPast.result(), 0);
  EXPECT_EQ(scellPast.Runs(), "0+4");
  // Nothing found: no SCell at the position, the special cell asked of a
  // group without one (the SCells are not tried), another servingCell.
  const struct { int servingCell, sCellPosition; } none[] = {{1, 2}, {1, -1}, {0, 0}, {2, 1}};
  for (const auto& c : none) {
    RecordDiff d = Run(scells, 0, 110, 0, c.servingCell, c.sCellPosition);
    EXPECT_EQ(d.result(), 0) << c.servingCell << " " << c.sCellPosition;
    EXPECT_EQ(d.Runs(), "") << c.servingCell << " " << c.sCellPosition;
  }
  // A special cell's CSI-MeasConfig in the release alternative.
  RecordDiff released = Run(Encode("value CellGroupConfig ::= { cellGroupId 1, spCellConfig { "
                                   "spCellConfigDedicated { csi-MeasConfig release : NULL, "
                                   "tag-Id 0 } } }"),
                            0);
  EXPECT_EQ(released.result(), 0);
  EXPECT_EQ(released.Runs(), "");
}

TEST_F(CsiReportTest, CellGroupByChannelAndSelector) {
  // One group is used in all three containers, so a successful case yields kPlain whichever
  // message carried it.
  const std::string group = SpCellGroup({Report{}});
  const Bytes reconfiguration = Encode(
      "value DL-DCCH-Message ::= { message c1 : rrcReconfiguration : { rrc-TransactionIdentifier "
      "1, criticalExtensions rrcReconfiguration : { secondaryCellGroup CONTAINING " +
      group + " } } }");
  const Bytes pdu = Encode(
      "value RRCReconfiguration ::= { rrc-TransactionIdentifier 1, criticalExtensions "
      "rrcReconfiguration : { nonCriticalExtension { masterCellGroup CONTAINING " +
      group + " } } }");
  const Bytes setup = Encode(
      "value DL-CCCH-Message ::= { message c1 : rrcSetup : { rrc-TransactionIdentifier 0, "
      "criticalExtensions rrcSetup : { radioBearerConfig { }, masterCellGroup CONTAINING " +
      group + " } } }");
  // Half of the message cannot be decoded to the end, and the export has to answer 0 without
  // having written a part of the record.
  Bytes cut = reconfiguration;
  cut.resize(cut.size() / 2);
  // Selector 0 reads the secondaryCellGroup and 1 the masterCellGroup. Each message carries just
  // one of them, so the same bytes give 1 for one selector and 0 for the other. The channel 5 case
  // hands over a good DL-DCCH message under the wrong type.
  const struct {
    const Bytes* bytes;
    int channel, selector, result;
  } cases[] = {{&reconfiguration, 4, 0, 1}, {&reconfiguration, 4, 1, 0},
               {&pdu, 104, 1, 1},           {&pdu, 104, 0, 0},
               {&setup, 3, 1, 1},           {&setup, 3, 0, 0},
               {&reconfiguration, 5, 0, 0}, {&cut, 4, 0, 0}};
  for (const auto& c : cases) {
    RecordDiff d = Run(*c.bytes, 0, c.channel, c.selector);
    EXPECT_EQ(d.result(), c.result) << c.channel << " " << c.selector;
    EXPECT_EQ(d.Runs(), c.result ? kPlain : "") << c.channel << " " << c.selector;
  }
}

TEST_F(CsiReportTest, ReportTypesQuantitiesAndFrequency) {
  Report p;
  // Each identity has its own value, so a field copied into a neighbour's place is noticed.
  p.resources =
      "carrier 3, resourcesForChannelMeasurement 5, csi-IM-ResourcesForInterference 6, "
      "nzp-CSI-RS-ResourcesForInterference 7";
  p.type =
      "periodic : { reportSlotConfig slots320 : 300, pucch-CSI-ResourceList { { "
      "uplinkBandwidthPartId 1, pucch-Resource 7 }, { uplinkBandwidthPartId 3, pucch-Resource "
      "127 } } }";
  p.quantity = "cri-RI-i1-CQI : { }";
  p.freq =
      "{ pmi-FormatIndicator subbandPMI, csi-ReportingBand subbands19-v1530 : " + BitsText(19) +
      " }";
  p.beam = "disabled : { nrofReportedRS n4 }";
  p.tail =
      "cqi-Table table3, subbandSize value1, semiPersistentOnPUSCH-v1530 { "
      "reportSlotConfig-v1530 sl16 }";
  RecordDiff d = One(p);
  // The optional resource members fill the gaps that kPlain has, so 8+4 and 17+4 grow into one run
  // that reaches up to byte 31 of the periodic type. Likewise 546+22 is the band's count, its 19
  // bits and the two time restrictions: 1 + 19 + 2.
  EXPECT_EQ(d.Runs(), "8+24 41+1 79+4 87+17 349+1 356+1 359+3 546+22 3436+6 5843+2");
  EXPECT_EQ(d.Get<int32_t>(13), 3);
  EXPECT_EQ(d.Get<int32_t>(22), 6);
  EXPECT_EQ(d.Get<int32_t>(27), 7);
  // An offset of 300 does not fit in one byte, so this also checks the width of the field.
  EXPECT_EQ(d.Get<int32_t>(79), 300);
  // The count is followed by entries of two int32 values each, the bandwidth part and the
  // resource. The second entry thus starts at 88 + 8 = 96, and the run is 1 + 2 * 8 = 17 bytes
  // long.
  EXPECT_EQ(d.Get<uint8_t>(87), 2);
  EXPECT_EQ(d.Get<int32_t>(96), 3);
  EXPECT_EQ(d.Get<int32_t>(100), 127);
  // Enumerated values are stored as their position in the ASN.1 type, counted from 0: subbandPMI
  // is 1, n4 of nrofReportedRS is 3, table3 is 2 and sl16 is 2.
  EXPECT_EQ(d.Get<uint8_t>(360), 1);
  EXPECT_EQ(d.Get<uint8_t>(546), 19);
  ExpectPattern(d, 547, 19);
  EXPECT_EQ(d.Get<uint8_t>(566), 1);
  EXPECT_EQ(d.Get<uint8_t>(567), 0);
  EXPECT_EQ(d.Get<uint8_t>(3438), 3);
  EXPECT_EQ(d.Get<uint8_t>(3440), 2);
  EXPECT_EQ(d.Get<uint8_t>(3441), 0);
  EXPECT_EQ(d.Get<uint8_t>(5844), 2);

  // The other alternatives, each with every byte it writes.
  const struct {
    const char* type;
    const char* quantity;
    const char* freq;
    const char* runs;
  } cases[] = {
      {"semiPersistentOnPUCCH : { reportSlotConfig slots4 : 3, pucch-CSI-ResourceList { { "
       "uplinkBandwidthPartId 0, pucch-Resource 1 } } }",
       "cri-RI-i1-CQI : { pdsch-BundleSizeForCSI n4 }", "",
       "8+4 17+4 120+2 132+4 176+9 349+3 566+2 3435+1 3441+1"},
      {"semiPersistentOnPUSCH : { reportSlotConfig sl80, reportSlotOffsetList { 1, 2, 32 }, "
       "p0alpha 29 }",
       "ssb-Index-RSRP : NULL", "{ csi-ReportingBand subbands3 : '110'B }",
       "8+4 17+4 209+15 276+4 354+1 356+1 361+5 566+2 3435+1 3441+1"},
      {"aperiodic : { reportSlotOffsetList { 0, 4 } }", "cri-RI-LI-PMI-CQI : NULL",
       "{ cqi-FormatIndicator widebandCQI }", "8+4 17+4 280+10 355+4 566+2 3435+1 3441+1"},
  };
  // Comparing all runs also proves that the slots of the alternatives not chosen stay unwritten.
  // An aperiodic list takes two bytes and then four per offset, so two offsets make 280+10.
  for (const auto& c : cases) {
    Report r;
    r.type = c.type;
    r.quantity = c.quantity;
    r.freq = c.freq;
    RecordDiff e = One(r);
    EXPECT_EQ(e.Runs(), c.runs) << c.type;
  }
  // Takes up the semiPersistentOnPUSCH case again to check values, since the runs show only where
  // something was written.
  Report sp;
  sp.type = cases[1].type;
  sp.freq = cases[1].freq;
  RecordDiff e = One(sp);
  EXPECT_EQ(e.Get<uint8_t>(210), 4);
  EXPECT_EQ(e.Get<uint8_t>(211), 3);
  // The third of three offsets: the count is at 211 and the list starts at 212, so it lies at 212
  // + 2 * 4 = 220.
  EXPECT_EQ(e.Get<int32_t>(220), 32);
  EXPECT_EQ(e.Get<int32_t>(276), 29);
  EXPECT_EQ(e.Get<uint8_t>(362), 3);
  EXPECT_EQ(e.Get<uint8_t>(363), 1);
  EXPECT_EQ(e.Get<uint8_t>(365), 0);
}

TEST_F(CsiReportTest, CodebookBitsInTheSlotOfTheirAlternative) {
  // Neighbouring fields merge into one run. In the sixteen-one single-panel case, 1911+91 is the
  // restriction with its count (65), the i2 restriction with its count (17) and the ri restriction
  // with its count (9).
  const struct {
    std::string codebook;
    const char* runs;    // from 566 on
    size_t count, bits;  // the restriction's count and first bit
    int n;               // its bits
    bool wideCount;      // the count is an int32
  } cases[] = {
      {"{ codebookType type1 : { subType typeI-SinglePanel : { nrOfAntennaPorts moreThanTwo : "
       "{ n1-n2 four-four-TypeI-SinglePanel-Restriction : " +
           BitsText(256) + " }, typeI-SinglePanel-ri-Restriction '01'H }, codebookMode 1 } }",
       "566+4 571+1 580+1 1391+260 1993+9 2352+4 3435+1 3441+1", 1391, 1395, 256, true},
      {"{ codebookType type1 : { subType typeI-SinglePanel : { nrOfAntennaPorts moreThanTwo : "
       "{ n1-n2 sixteen-one-TypeI-SinglePanel-Restriction : " +
           BitsText(64) + ", typeI-SinglePanel-codebookSubsetRestriction-i2 " + BitsText(16) +
           " }, typeI-SinglePanel-ri-Restriction '01'H }, codebookMode 1 } }",
       "566+4 571+1 580+1 1911+91 2352+4 3435+1 3441+1", 1911, 1912, 64, false},
      {"{ codebookType type1 : { subType typeI-SinglePanel : { nrOfAntennaPorts two : { "
       "twoTX-CodebookSubsetRestriction " +
           BitsText(6) + " }, typeI-SinglePanel-ri-Restriction '01'H }, codebookMode 2 } }",
       "566+4 571+9 1993+9 2352+4 3435+1 3441+1", 573, 574, 6, false},
      {"{ codebookType type1 : { subType typeI-MultiPanel : { ng-n1-n2 "
       "four-two-two-TypeI-MultiPanel-Restriction : " +
           BitsText(64) + ", ri-Restriction '1001'B }, codebookMode 1 } }",
       "566+4 2002+1 2282+74 3435+1 3441+1", 2282, 2283, 64, false},
      {"{ codebookType type2 : { subType typeII : { n1-n2-codebookSubsetRestriction "
       "sixteen-one : " +
           BitsText(128) +
           ", typeII-RI-Restriction '11'B }, phaseAlphabetSize n8, "
           "subbandAmplitude TRUE, numberOfBeams four } }",
       "566+3 570+1 2356+1 3294+132 3432+4 3441+1", 3294, 3295, 128, false},
      {"{ codebookType type2 : { subType typeII : { n1-n2-codebookSubsetRestriction four-four "
       ": " +
           BitsText(139) +
           ", typeII-RI-Restriction '11'B }, phaseAlphabetSize n8, "
           "subbandAmplitude TRUE, numberOfBeams four } }",
       "566+3 570+1 2356+1 3014+140 3423+3 3432+4 3441+1", 3014, 3015, 139, false},
      {"{ codebookType type2 : { subType typeII-PortSelection : { portSelectionSamplingSize n3, "
       "typeII-PortSelectionRI-Restriction " +
           BitsText(2) +
           " }, phaseAlphabetSize n4, subbandAmplitude FALSE, numberOfBeams two "
           "} }",
       "566+3 570+1 3426+10 3441+1", 3429, 3430, 2, false},
  };
  // Byte 568 appears with either codebook type, 569 only with type1 and 570 only with type2, which
  // is why the runs begin with 566+4 or with 566+3 570+1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runs);
    Report r;
    r.codebook = c.codebook;
    RecordDiff d = One(r);
    EXPECT_EQ(d.Runs(), std::string("8+4 17+4 280+6 346+1 ") + c.runs);
    // A restriction of 256 bits has a count that does not fit in a uint8_t, so that slot begins
    // with four bytes and its bits start at count + 4 instead of count + 1.
    EXPECT_EQ(c.wideCount ? d.Get<int32_t>(c.count) : d.Get<uint8_t>(c.count), c.n);
    ExpectPattern(d, c.bits, c.n);
  }
  // The values around the restrictions.
  Report r;
  // The cases are picked by index, so one inserted in front of them would make these checks read
  // another codebook.
  r.codebook = cases[4].codebook;
  RecordDiff two = One(r);
  EXPECT_EQ(two.Get<uint8_t>(3423), 2);
  EXPECT_EQ(two.Get<uint8_t>(3432), 1);
  EXPECT_EQ(two.Get<uint8_t>(3433), 1);
  EXPECT_EQ(two.Get<uint8_t>(3434), 2);
  r.codebook = cases[6].codebook;
  RecordDiff port = One(r);
  EXPECT_EQ(port.Get<uint8_t>(3428), 2);
  EXPECT_EQ(port.Get<uint8_t>(3433), 0);
  r.codebook = cases[2].codebook;
  EXPECT_EQ(One(r).Get<int32_t>(2352), 2);
}

TEST_F(CsiReportTest, PortIndicationsWithTheirOverlappingAlternatives) {
  Report r;
  // The four entries take different alternatives, and rank4-4 ends in 3 so that its last port
  // cannot be mistaken for a flag of 1.
  r.tail =
      "subbandSize value2, non-PMI-PortIndication { portIndex8 : { rank1-8 5, rank8-8 { 0, 1, "
      "2, 3, 4, 5, 6, 7 } }, portIndex4 : { rank1-4 2, rank4-4 { 3, 2, 1, 3 } }, portIndex2 : "
      "{ rank2-2 { 1, 0 } }, portIndex1 : NULL }";
  RecordDiff d = One(r);
  EXPECT_EQ(d.Get<uint8_t>(3442), 4);
  // Entries are 75 bytes long and follow the count at 3442, so the fourth starts at 3443 + 3 * 75
  // = 3668.
  const size_t e0 = 3443, e1 = e0 + 75, e2 = e1 + 75, e3 = e2 + 75;
  EXPECT_EQ(d.Runs(), "8+4 17+4 280+6 346+1 566+2 3435+1 3441+8 3482+9 " + std::to_string(e1 + 48) +
                          "+6 " + std::to_string(e1 + 61) + "+5 " + std::to_string(e2 + 65) +
                          "+1 " + std::to_string(e2 + 71) + "+3 " + std::to_string(e3 + 74) + "+1");
  EXPECT_EQ(d.Get<int32_t>(e0 + 2), 5);
  EXPECT_EQ(d.Get<uint8_t>(e0 + 39), 8);
  EXPECT_EQ(d.Get<uint8_t>(e0 + 47), 7);
  EXPECT_EQ(d.Get<int32_t>(e1 + 50), 2);
  EXPECT_EQ(d.Get<uint8_t>(e1 + 61), 4);
  // Offset 65 of an entry has two uses: the last port of rank4-4 here, and the portIndex2 flag in
  // the next entry. Its meaning depends on the alternative chosen.
  EXPECT_EQ(d.Get<uint8_t>(e1 + 65), 3) << "the last port of rank4-4";
  EXPECT_EQ(d.Get<uint8_t>(e2 + 65), 1) << "the portIndex2 flag";
  EXPECT_EQ(d.Get<uint8_t>(e2 + 72), 1);
  EXPECT_EQ(d.Get<uint8_t>(e2 + 73), 0);

  // 40 indications: 32 copied, nothing past the list.
  std::string many;
  for (int i = 0; i < 40; ++i) many += std::string(i ? ", " : "") + "portIndex1 : NULL";
  r.tail = "subbandSize value2, non-PMI-PortIndication { " + many + " }";
  RecordDiff m = One(r);
  EXPECT_EQ(m.Get<uint8_t>(3442), 32);
  // The last copied entry ends at 3443 + 75 * 32 - 1 = 5842. The next byte, 5843, belongs to
  // semiPersistentOnPUSCH-v1530, which the list must not run into.
  EXPECT_EQ(m.Get<uint8_t>(3443 + 75 * 31 + 74), 1);
  EXPECT_FALSE(m.WrittenIn(3443 + 75 * 31 + 75, SIGVANE_CSI_REPORT_CONFIG_RECORD_SIZE));
}

// The fixture of several reports, cut at every octet and mutated, through
// every position of both serving cells: exact-size records and the
// sanitizers watch every read and write.
TEST_F(CsiReportTest, FixtureCutAndMutated) {
  const Bytes fixture = Fixture("csi_reports");
  auto fn = lib_.fn<CsiFn>("Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data");
  std::vector<uint8_t> record(SIGVANE_CSI_REPORT_CONFIG_RECORD_SIZE);
  // Every report of the whole fixture is found.
  int found = 0;
  // These five calls and the SCell call below add up to 5, so exactly one of the six may find
  // nothing. This guards the loops further down against running on a fixture that no longer
  // decodes.
  for (int position = 0; position < 5; ++position)
    found += fn(4, fixture.data(), int(fixture.size()), record.data(), position, 0, 0, 0);
  found += fn(4, fixture.data(), int(fixture.size()), record.data(), 0, 0, 1, 1);
  EXPECT_EQ(found, 5);
  auto all = [&](const Bytes& b) {
    // A copy with no spare bytes behind it, so that a read past the end leaves the allocation. An
    // empty input is passed as a null pointer with size 0.
    std::vector<uint8_t> exact(b);
    const uint8_t* p = exact.empty() ? nullptr : exact.data();
    for (int position = 0; position < 4; ++position)
      fn(4, p, int(exact.size()), record.data(), position, 0, 0, 0);
    fn(4, p, int(exact.size()), record.data(), 0, 0, 1, 1);
  };
  // Starts with the empty input and ends with the whole fixture, both included.
  for (size_t cut = 0; cut <= fixture.size(); ++cut)
    all(Bytes(fixture.begin(), fixture.begin() + long(cut)));
  // A fixed seed makes the mutations the same in each run, so a failure can be repeated. The bit
  // is chosen from the upper half of the state, since the low bits of such a generator repeat
  // after short periods.
  uint32_t seed = 777;
  for (size_t i = 0; i < fixture.size(); ++i) {
    Bytes m = fixture;
    seed = seed * 1103515245u + 12345u;
    m[i] ^= uint8_t(1u << ((seed >> 16) % 8));
    all(m);
    // Overwrites the octet flipped just before, so again this octet alone can differ from the
    // fixture.
    m[i] = uint8_t(seed >> 8);
    all(m);
  }
}

}  // namespace
}  // namespace nrtest
