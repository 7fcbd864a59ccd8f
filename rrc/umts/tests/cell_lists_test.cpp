// The neighbour cell lists of measurement controls and SysInfoType11s: the
// list exports, the neighbour-list exports with their records, and the
// collection of a segmented SysInfoType11. Records are pre-filled with a
// sentinel and allocated at their exact size (ASan).

#include <cstring>
#include <vector>

#include "every_export.h"
#include "minimal_value.h"
#include "sib_fixture.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using ListFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, void*);
using NeighborFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, void*, int*);
using SibListFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, int*);
using FamilyFn = int (*)(int, const unsigned char*, int, void*, void*, int*, int);
using AllFn = int (*)(const unsigned char*, int, void*, void*);

// The value is positive and far above 512, so a count slot left at it is no usable count. Tests
// that expect an append first set the count themselves.
constexpr int32_t kSentinel = 0x5A5A5A5A;
// One more than kTddSeen, the highest index (3588). The arrays between the counts and flags hold
// 512 ints each: removed intra ids run from 1 to 512 and the codes start at 513.
constexpr size_t kNeighborInts = 3589;
// This is 2563 ints, one past kGsmRemovedCount. The cells take 512 times 4 ints from index 2,
// which ends at 2050, where the 512 removed ids begin.
constexpr size_t kGsmInts = 10252 / 4;

// NeighborListRecord indexes.
constexpr size_t kIntraFlag = 0, kRemovedIntra = 1, kIntraCodes = 513, kIntraIds = 1025,
                 kRemovedIntraCount = 1537, kInterFlag = 1538, kRemovedInter = 1539,
                 kInterCodes = 2051, kInterIds = 2563, kInterFreqs = 3075,
                 kRemovedInterCount = 3587, kTddSeen = 3588;
// InterRatCellListRecord int indexes.
constexpr size_t kRemoveAll = 0, kNewCellCount = 1, kGsmCells = 2, kGsmRemoved = 2050,
                 kGsmRemovedCount = 2562;

// Joins a value assignment from the text that Minimal builds for the type and the components named
// in paths, then encodes it. Control and Sib11 differ in the type name they pass here.
Bytes Value(const char* type, const Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  return Encode(std::string("value ") + type + " ::= " + Minimal(s, s.findType(type), paths));
}

// ---- cells as value text

std::string FddInfo(int code) {
  return "cellInfo { modeSpecificInfo fdd : { primaryCPICH-Info { primaryScramblingCode " +
         std::to_string(code) + " }, readSFN-Indicator FALSE, tx-DiversityIndicator FALSE } }";
}
// A negative id leaves intraFreqCellID out, which is how the tests reach the fallback to the
// cell's position in the list. The frequency text is inserted without a separator, so a non-empty
// one must end with its own comma.
std::string Fdd(int id, int code, const std::string& frequency = "") {
  return "{ " + (id >= 0 ? "intraFreqCellID " + std::to_string(id) + ", " : std::string()) +
         frequency + FddInfo(code) + " }";
}
// The parts follow the order of the ASN.1 sequence: identity, frequency, cell. As in Fdd, a
// negative id is left out of the text.
std::string InterFdd(int id, int code, int uarfcn) {
  return "{ " + (id >= 0 ? "interFreqCellID " + std::to_string(id) + ", " : std::string()) +
         "frequencyInfo { modeSpecificInfo fdd : { uarfcn-DL " + std::to_string(uarfcn) + " } }, " +
         FddInfo(code) + " }";
}
// A TDD cell without cellParametersID, of the r3 and SIB shape or of r4.
std::string TddNoId(bool r4, bool inter) {
  // The r4 form of the CCPCH info nests sctd-Indicator beside a tddOption choice, so the r3 text
  // would not fit an r4 message. The cell does carry identity 3, so a walker that skips it does so
  // for the absent cellParametersID.
  const std::string ccpch = r4 ? "tdd : { tddOption tdd128 : { tstd-Indicator FALSE }, "
                                 "sctd-Indicator FALSE }"
                               : "tdd : { sctd-Indicator FALSE }";
  return std::string("{ ") + (inter ? "interFreqCellID 3, " : "intraFreqCellID 3, ") +
         "cellInfo { modeSpecificInfo tdd : { primaryCCPCH-Info " + ccpch +
         ", readSFN-Indicator FALSE } } }";
}
// The identity, ncc, bcc and ARFCN are the four ints that the GSM record keeps for a cell, in that
// order. A negative id leaves interRATCellID out.
std::string Gsm(int id, int ncc, int bcc, int arfcn) {
  return "{ " + (id >= 0 ? "interRATCellID " + std::to_string(id) + ", " : std::string()) +
         "technologySpecificInfo gsm : { interRATCellIndividualOffset 0, bsic { ncc " +
         std::to_string(ncc) + ", bcc " + std::to_string(bcc) +
         " }, frequency-band dcs1800BandUsed, bcch-ARFCN " + std::to_string(arfcn) + " } }";
}
std::string List(const std::vector<std::string>& items) {
  std::string out = "{ ";
  // The separator goes before each item but the first, because value notation allows no trailing
  // comma.
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + " }";
}

// ---- message paths

const std::string kR3 = "message.measurementControl.r3.measurementControl-r3.measurementCommand.";
// The release prefixes end after measurementCommand with a dot, so a test can append either
// "setup." or "modify.measurementType." and then one of the list prefixes below.
const std::string kR4 =
    "message.measurementControl.later-than-r3.criticalExtensions.r4.measurementControl-r4."
    "measurementCommand.";
const std::string kR6 =
    "message.measurementControl.later-than-r3.criticalExtensions.later-than-r4."
    "criticalExtensions.r6.measurementControl-r6.measurementCommand.";
const std::string kIntraList = "intraFrequencyMeasurement.intraFreqCellInfoList.";
const std::string kInterList = "interFrequencyMeasurement.interFreqCellInfoList.";
const std::string kRatList = "interRATMeasurement.interRATCellInfoList.";

// Encodes whichever DL-DCCH message the paths select, not just measurement controls: the radio
// bearer setups and the physical channel reconfiguration below are built here too.
Bytes Control(const Paths& paths) {
  return Value("DL-DCCH-Message", paths);
}

// The branch of the quality choice matters. Cells placed under cpich-Ec-N0 are read by the
// exports, while the same kind of list under cpich-RSCP yields nothing, as Sib11Lists and
// CompleteSysInfoType11 check.
const std::string kEcN0 =
    "measurementControlSysInfo.use-of-HCS.hcs-not-used.cellSelectQualityMeasure.cpich-Ec-N0.";
const std::string kSibIntra = kEcN0 + "intraFreqMeasurementSysInfo.intraFreqCellInfoSI-List.";
const std::string kSibInter = kEcN0 + "interFreqMeasurementSysInfo.interFreqCellInfoSI-List.";

Bytes Sib11(const Paths& paths) {
  return Value("SysInfoType11", paths);
}

// A whole SIB in a completeSIB (up to 226 bits).
Bytes CompleteSib11(const Bytes& sib) {
  // The check works in whole octets: 29 octets are 232 bits, of which 226 go into the message.
  // With a SIB of that size the last six bits must therefore be padding, or the end of the SIB
  // would be lost.
  EXPECT_LE(sib.size() * 8, 232u);
  return Encode(Bch("completeSIB : { sib-Type systemInformationBlockType11, sib-Data-fixed " +
                    Bits(sib, 0, 226) + " }"));
}

// A fresh Records doubles as the picture of an untouched record: tests compare whole vectors with
// Records().cells or Records().gsm to show that an export wrote nothing.
struct Records {
  std::vector<int32_t> cells = std::vector<int32_t>(kNeighborInts, kSentinel);
  std::vector<int32_t> gsm = std::vector<int32_t>(kGsmInts, kSentinel);
};

// ---- the list exports

TEST(UmtsCellLists, MeasurementControlIdsAndPositions) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m = Control({{kR3 + "setup." + kIntraList + "newIntraFreqCellList",
                            List({Fdd(5, 100), Fdd(-1, 200), Fdd(7, 300)})},
                           {kR3 + "setup." + kIntraList + "removedIntraFreqCellList",
                            "removeSomeIntraFreqCells : { 9, 10 }"}});
  // The -9 fill marks slots that the export did not write; it differs from the ids and codes in
  // the fixtures and from the -1 used for a missing scrambling code.
  std::vector<int> codes(32, -9), ids(32, -9), removed(32, -9);
  // Starting from 77 shows that this path sets the count afresh: the result is 2, not 79. The SIB
  // path in Sib11Lists appends at the caller's count instead.
  int removedCount = 77;
  EXPECT_EQ(lib.fn<ListFn>("Sigvane_GET_INTRAFREQ_LIST")(3, m.data(), int(m.size()), removed.data(),
                                                         &removedCount, codes.data(), ids.data(),
                                                         nullptr),
            1);
  // The second cell has no identity and gets its zero-based position, 1. The fourth slot still
  // holds -9, so the export stops after the last cell.
  EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 4), (std::vector<int>{5, 1, 7, -9}));
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 3), (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(removedCount, 2);
  EXPECT_EQ(removed[1], 10);
  // Another channel is refused before decoding.
  EXPECT_EQ(lib.fn<ListFn>("Sigvane_GET_INTRAFREQ_LIST")(2, m.data(), int(m.size()), removed.data(),
                                                         &removedCount, codes.data(), ids.data(),
                                                         nullptr),
            0);
}

// A TDD cell without cellParametersID is never taken; it sets the TDD flag
// only in the walkers that set it before that check (1 and 5).
TEST(UmtsCellLists, TddCellWithoutIdentityFlagsInWalkersOneAndFiveOnly) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  struct Case {
    int walker;
    bool flagged;
  };
  // Walkers 1 and 4 read the intra and inter lists of a SysInfoType11, 2 and 3 the intra lists of
  // r3 and r4 measurement controls, and 5 and 6 the inter lists of r3 and r4. Each case picks an
  // export that reaches its walker.
  for (const Case c : {Case{1, true}, Case{2, false}, Case{3, false}, Case{4, false}, Case{5, true},
                       Case{6, false}}) {
    SCOPED_TRACE(c.walker);
    std::vector<int> codes(32, -9), ids(32, -9), removed(32, -9);
    int removedCount = 0, tdd = 0;
    Records r;
    int result = -1;
    if (c.walker == 1) {
      const Bytes sib =
          Sib11({{kSibIntra + "newIntraFreqCellList", List({TddNoId(false, false)})}});
      // This export takes its length in bits, hence the factor of 8. The other exports called in
      // this test take octets.
      result = lib.fn<SibListFn>("Sigvane_GET_INTRAFREQ_LIST_SibType")(
          11, sib.data(), int(sib.size() * 8), removed.data(), &removedCount, codes.data(),
          ids.data(), &tdd);
    } else if (c.walker == 2 || c.walker == 3 || c.walker == 5) {
      const Bytes m =
          c.walker == 2   ? Control({{kR3 + "setup." + kIntraList + "newIntraFreqCellList",
                                      List({TddNoId(false, false)})}})
          : c.walker == 3 ? Control({{kR4 + "setup." + kIntraList + "newIntraFreqCellList",
                                      List({TddNoId(true, false)})}})
                          : Control({{kR3 + "setup." + kInterList + "newInterFreqCellList",
                                      List({TddNoId(false, true)})}});
      result = lib.fn<NeighborFn>("Sigvane_GET_NEIGHBOR_LIST")(
          3, m.data(), int(m.size()), removed.data(), &removedCount, codes.data(), ids.data(),
          nullptr, &tdd);
    } else if (c.walker == 4) {
      const Bytes m = CompleteSib11(
          Sib11({{kSibInter + "newInterFreqCellList", List({TddNoId(false, true)})}}));
      int status = 0;
      // The return value is only checked here and not used as the result, because this export also
      // returns 1 when it reads no list or cannot decode the message. The inter flag in the record
      // stands in for it below.
      EXPECT_EQ(lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal")(
                    120, m.data(), int(m.size()), r.cells.data(), r.gsm.data(), &status, 41),
                1);
      // The slot starts at the sentinel, so comparing with 1 turns "not written" into 0 and lets
      // one expectation serve both records and plain flags.
      tdd = r.cells[kTddSeen] == 1;
      result = r.cells[kInterFlag] == 1;  // the list was read
    } else {
      const Bytes m = Control(
          {{kR4 + "setup." + kInterList + "newInterFreqCellList", List({TddNoId(true, true)})}});
      result = lib.fn<AllFn>("Sigvane_GetNeighborList_All")(m.data(), int(m.size()), r.cells.data(),
                                                            r.gsm.data());
      tdd = r.cells[kTddSeen] == 1;
    }
    EXPECT_EQ(result, 1);  // the list had an entry
    EXPECT_EQ(tdd, c.flagged ? 1 : 0);
    // No cell may be stored whichever export ran. The vector check covers walkers 1, 2, 3 and 5,
    // and the two record checks cover 4 and 6; buffers that a case did not pass keep their fill
    // and satisfy the checks as well.
    EXPECT_EQ(codes[0], -9);
    EXPECT_EQ(r.cells[kIntraCodes], kSentinel);
    EXPECT_EQ(r.cells[kInterCodes], kSentinel);
  }
}

TEST(UmtsCellLists, Sib11Lists) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The count n is both input and output, so it is taken by reference and carries over from one
  // call to the next. Identities and the TDD flag are dropped here.
  auto call = [&](const Bytes& sib, std::vector<int>& codes, std::vector<int>& removed, int& n) {
    int tdd = 0;
    std::vector<int> ids(32, -9);
    return lib.fn<SibListFn>("Sigvane_GET_INTRAFREQ_LIST_SibType")(
        11, sib.data(), int(sib.size() * 8), removed.data(), &n, codes.data(), ids.data(), &tdd);
  };
  std::vector<int> codes(32, -9), removed(512, -9);
  // The start value of 3 must survive the cpich-RSCP call, since the next call is expected to end
  // at 3 + 2 = 5 with its ids in slots 3 and 4.
  int n = 3;
  const Bytes rscp =
      Sib11({{"measurementControlSysInfo.use-of-HCS.hcs-not-used."
              "cellSelectQualityMeasure.cpich-RSCP.intraFreqMeasurementSysInfo."
              "intraFreqCellInfoSI-List.newIntraFreqCellList",
              "{ { cellInfo { modeSpecificInfo fdd : { primaryCPICH-Info { "
              "primaryScramblingCode 4 }, readSFN-Indicator FALSE, "
              "tx-DiversityIndicator FALSE } } } }"}});
  EXPECT_EQ(call(rscp, codes, removed, n), 0);
  EXPECT_EQ(codes[0], -9);
  // Removed identities are appended at the caller's count, up to 512.
  const Bytes ecn0 =
      Sib11({{kSibIntra + "newIntraFreqCellList", List({Fdd(2, 50)})},
             {kSibIntra + "removedIntraFreqCellList", "removeSomeIntraFreqCells : { 11, 12 }"}});
  EXPECT_EQ(call(ecn0, codes, removed, n), 1);
  EXPECT_EQ(codes[0], 50);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(removed[3], 11);
  EXPECT_EQ(removed[4], 12);
  // One slot is left: id 11 goes to index 511, id 12 is dropped and the count stops at 512. The
  // removed vector has exactly 512 entries, so a further write would leave the allocation.
  n = 511;
  EXPECT_EQ(call(ecn0, codes, removed, n), 1);
  EXPECT_EQ(n, 512);
  EXPECT_EQ(removed[511], 11);
  // A negative count is no valid place to append. The removals are skipped and the count stays as
  // it was, but the new cells are still read and the call returns 1.
  n = -4;
  EXPECT_EQ(call(ecn0, codes, removed, n), 1);
  EXPECT_EQ(n, -4);
  // The wrong SIB type is refused.
  int tdd = 0;
  std::vector<int> ids(32);
  EXPECT_EQ(lib.fn<SibListFn>("Sigvane_GET_INTRAFREQ_LIST_SibType")(
                12, ecn0.data(), int(ecn0.size() * 8), removed.data(), &n, codes.data(), ids.data(),
                &tdd),
            0);
  // Channel type 120 of the neighbour list reads the same from octets.
  codes.assign(32, -9);
  // The count restarts at 0 because this path appends as well; the two removed ids then give 2.
  n = 0;
  EXPECT_EQ(lib.fn<NeighborFn>("Sigvane_GET_NEIGHBOR_LIST")(120, ecn0.data(), int(ecn0.size()),
                                                            removed.data(), &n, codes.data(),
                                                            ids.data(), nullptr, &tdd),
            1);
  EXPECT_EQ(codes[0], 50);
  EXPECT_EQ(n, 2);
}

TEST(UmtsCellLists, InterRatCellsOfAMeasurementControl) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The middle cell has no identity, and the removals come with it in the same message, so one
  // fixture shows both what is stored and what is left out.
  const Bytes m = Control({{kR3 + "setup." + kRatList + "newInterRATCellList",
                            List({Gsm(4, 1, 2, 600), Gsm(-1, 3, 4, 601), Gsm(6, 5, 6, 602)})},
                           {kR3 + "setup." + kRatList + "removedInterRATCellList",
                            "removeSomeInterRATCells : { 20, 21, 22 }"}});
  std::vector<int> codes(32, -9), ids(32, -9), removed(32, -9);
  // With 7 preset, an unchanged count after the first call and a count of 3 inside the record
  // after the second show that GSM removals go to the record and not to the caller's arrays.
  int removedCount = 7;
  // Without a record: nothing is touched.
  EXPECT_EQ(lib.fn<ListFn>("Sigvane_GET_INTRAFREQ_LIST")(3, m.data(), int(m.size()), removed.data(),
                                                         &removedCount, codes.data(), ids.data(),
                                                         nullptr),
            0);
  EXPECT_EQ(removedCount, 7);
  EXPECT_EQ(removed[0], -9);
  Records r;
  EXPECT_EQ(lib.fn<ListFn>("Sigvane_GET_INTRAFREQ_LIST")(3, m.data(), int(m.size()), removed.data(),
                                                         &removedCount, codes.data(), ids.data(),
                                                         r.gsm.data()),
            1);
  // The GSM cell without interRATCellID is not stored.
  EXPECT_EQ(r.gsm[kNewCellCount], 2);
  // Two cells of four ints each: identity, ncc, bcc and ARFCN. The ninth int is still the
  // sentinel, so the skipped cell leaves no gap and nothing follows the second stored one.
  EXPECT_EQ(std::vector<int32_t>(r.gsm.begin() + kGsmCells, r.gsm.begin() + kGsmCells + 9),
            (std::vector<int32_t>{4, 1, 2, 600, 6, 5, 6, 602, kSentinel}));
  // The slot held the sentinel before the call, so a measurement control sets this count from its
  // own list. The SysInfoType11 path adds to it instead.
  EXPECT_EQ(r.gsm[kGsmRemovedCount], 3);
  EXPECT_EQ(r.gsm[kGsmRemoved + 2], 22);
  // A list of single removals leaves the remove-all slot unwritten here, whereas the SysInfoType11
  // path stores 0 in it.
  EXPECT_EQ(r.gsm[kRemoveAll], kSentinel);
  // The same through the neighbour list export.
  Records all;
  EXPECT_EQ(lib.fn<AllFn>("Sigvane_GetNeighborList_All")(m.data(), int(m.size()), all.cells.data(),
                                                         all.gsm.data()),
            1);
  EXPECT_EQ(all.gsm, r.gsm);
  // GSM cells go to the GSM record alone; not one int of the UTRA record may change.
  EXPECT_EQ(all.cells, Records().cells);
}

// ---- the neighbour-list exports

TEST(UmtsNeighborLists, CompleteSysInfoType11) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto message = [&](const Paths& p) { return CompleteSib11(Sib11(p)); };
  // The status is passed by reference so that a case can preset it and tell "not written" from a
  // real value. For this export, channel type 120 takes a whole BCH message, while
  // GET_NEIGHBOR_LIST takes a bare SysInfoType11 under the same number.
  auto run = [&](const Bytes& m, Records& r, int& status) {
    return lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal")(
        120, m.data(), int(m.size()), r.cells.data(), r.gsm.data(), &status, 42);
  };
  {
    SCOPED_TRACE("cpich-RSCP");
    Records r;
    int status = 0;
    const Bytes m =
        message({{"measurementControlSysInfo.use-of-HCS.hcs-not-used."
                  "cellSelectQualityMeasure.cpich-RSCP",
                  "{ }"}});
    EXPECT_EQ(run(m, r, status), 1);
    // The message decodes and the call returns 1, yet status 4 reports that no cell list was
    // found. A caller has to look at the status, as the return value does not tell these cases
    // apart.
    EXPECT_EQ(status, 4);
    EXPECT_EQ(r.cells, Records().cells);
  }
  {
    SCOPED_TRACE("four intra cells");
    Records r;
    int status = 0;
    const Bytes m = message({{kSibIntra + "newIntraFreqCellList",
                              List({Fdd(1, 11), Fdd(-1, 22), Fdd(3, 33), Fdd(4, 44)})}});
    EXPECT_EQ(run(m, r, status), 1);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(r.cells[kIntraFlag], 1);
    EXPECT_EQ(
        std::vector<int32_t>(r.cells.begin() + kIntraCodes, r.cells.begin() + kIntraCodes + 5),
        (std::vector<int32_t>{11, 22, 33, 44, kSentinel}));
    // The cell without an identity takes its position, 1, which is also the explicit identity of
    // the first cell. Duplicates are kept as they come, so the ids are 1, 1, 3, 4.
    EXPECT_EQ(std::vector<int32_t>(r.cells.begin() + kIntraIds, r.cells.begin() + kIntraIds + 5),
              (std::vector<int32_t>{1, 1, 3, 4, kSentinel}));
    // An absent inter list leaves its flag unwritten and does not clear it, so a caller that
    // reuses a record still sees the earlier value.
    EXPECT_EQ(r.cells[kInterFlag], kSentinel);
    EXPECT_EQ(r.cells[kTddSeen], kSentinel);
  }
  {
    SCOPED_TRACE("new and removed inter cells");
    Records r;
    // The count is made valid first, so that an append could take place. It must still be 0
    // afterwards, with the first removed slot untouched: this path does not take removed inter
    // cells from the SIB.
    r.cells[kRemovedInterCount] = 0;
    int status = 0;
    const Bytes m =
        message({{kSibInter + "newInterFreqCellList",
                  List({InterFdd(8, 80, 10700), InterFdd(-1, 81, 10712)})},
                 {kSibInter + "removedInterFreqCellList", "removeSomeInterFreqCells : { 1 }"}});
    EXPECT_EQ(run(m, r, status), 1);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(r.cells[kInterFlag], 1);
    EXPECT_EQ(r.cells[kInterCodes + 1], 81);
    EXPECT_EQ(r.cells[kInterIds + 1], 1);
    EXPECT_EQ(r.cells[kInterFreqs], 10700);
    EXPECT_EQ(r.cells[kInterFreqs + 1], 10712);
    EXPECT_EQ(r.cells[kRemovedInterCount], 0);
    EXPECT_EQ(r.cells[kRemovedInter], kSentinel);
  }
  {
    SCOPED_TRACE("GSM cells, without an identity at their position");
    Records r;
    // One earlier removal is assumed, so id 5 has to land in slot 1 and the count has to become 2.
    r.gsm[kGsmRemovedCount] = 1;
    int status = 0;
    const Bytes m =
        message({{"measurementControlSysInfo.use-of-HCS.hcs-not-used.interRATMeasurementSysInfo."
                  "interRATCellInfoList.newInterRATCellList",
                  List({Gsm(9, 1, 1, 10), Gsm(-1, 2, 2, 20)})},
                 {"measurementControlSysInfo.use-of-HCS.hcs-not-used.interRATMeasurementSysInfo."
                  "interRATCellInfoList.removedInterRATCellList",
                  "removeSomeInterRATCells : { 5 }"}});
    EXPECT_EQ(run(m, r, status), 1);
    EXPECT_EQ(status, 4);  // no UTRA cell list
    EXPECT_EQ(r.gsm[kRemoveAll], 0);
    // Both cells are stored here, the second under its position. A measurement control drops a GSM
    // cell without an identity, so the two paths count differently for similar input.
    EXPECT_EQ(r.gsm[kNewCellCount], 2);
    EXPECT_EQ(r.gsm[kGsmCells + 4], 1);  // position 1
    EXPECT_EQ(r.gsm[kGsmRemovedCount], 2);
    EXPECT_EQ(r.gsm[kGsmRemoved + 1], 5);
    // Without a GSM record the rest is the same.
    Records u;
    status = 0;
    // The status pointer is null here along with the GSM record; the call must still return 1.
    EXPECT_EQ(lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal")(
                  120, m.data(), int(m.size()), u.cells.data(), nullptr, nullptr, 42),
              1);
  }
  // Another channel type returns 1 at once; a message that does not decode
  // writes no status.
  Records r;
  // The value 9 lies outside the statuses 0 to 4, so finding it again shows that the export wrote
  // none.
  int status = 9;
  const Bytes bad = Hex("ff");
  EXPECT_EQ(run(bad, r, status), 1);
  EXPECT_EQ(status, 9);
  EXPECT_EQ(lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal_SIB")(
                4, bad.data(), 1, r.cells.data(), r.gsm.data(), &status, 42),
            1);
  EXPECT_EQ(status, 9);
}

TEST(UmtsNeighborLists, SegmentedSysInfoType11) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  std::vector<std::string> cells;
  // Fourteen cells make the SIB long enough for at least three segments, so that a middle segment
  // exists and the loop below runs.
  for (int i = 0; i < 14; ++i) cells.push_back(Fdd(i, 100 + i));
  const Bytes sib = Sib11({{kSibIntra + "newIntraFreqCellList", List(cells)}});
  const std::vector<Bytes> parts = Segmented(sib, "systemInformationBlockType11");
  ASSERT_GE(parts.size(), 3u);
  Records r;
  // Each message goes through both exports in turn, with the same records. The first must return 1
  // every time, even for the segment that breaks the collection, so it is checked here and only
  // the second's result is handed back.
  auto both = [&](const Bytes& m, int* first, int* second) {
    EXPECT_EQ(lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal")(
                  120, m.data(), int(m.size()), r.cells.data(), r.gsm.data(), first, 43),
              1);
    return lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal_SIB")(
        120, m.data(), int(m.size()), r.cells.data(), r.gsm.data(), second, 43);
  };
  int s1 = 0, s2 = 0;
  EXPECT_EQ(both(parts[0], &s1, &s2), 1);
  EXPECT_EQ(s1, 1);
  EXPECT_EQ(s2, 1);
  // The loop covers the middle segments and leaves out the first and the last. Each of them must
  // report status 2, collection still going on.
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    EXPECT_EQ(both(parts[i], &s1, &s2), 1);
    EXPECT_EQ(s2, 2);
  }
  // Cells are not stored piece by piece: the record stays untouched until the last segment
  // completes the SIB.
  EXPECT_EQ(r.cells[kIntraCodes], kSentinel);
  EXPECT_EQ(both(parts.back(), &s1, &s2), 1);
  EXPECT_EQ(s2, 3);
  EXPECT_EQ(r.cells[kIntraFlag], 1);
  // Cell 13 has code 100 + 13 = 113 and identity 13; reading the last cell correctly shows that
  // the segments were joined in full.
  EXPECT_EQ(r.cells[kIntraCodes + 13], 113);
  EXPECT_EQ(r.cells[kIntraIds + 13], 13);
  // A segment after completion breaks; a NULL status changes nothing else.
  EXPECT_EQ(both(parts[1], &s1, &s2), 0);
  EXPECT_EQ(s2, 4);
  EXPECT_EQ(
      lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal_SIB")(
          120, parts[1].data(), int(parts[1].size()), r.cells.data(), r.gsm.data(), nullptr, 43),
      0);
}

// Segments in shuffled orders, each message through both exports: results
// and statuses stay within their sets and nothing is written past a record.
TEST(UmtsNeighborLists, ShuffledSegments) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  std::vector<std::string> cells;
  for (int i = 0; i < 20; ++i) cells.push_back(Fdd(i, 100 + i));
  const Bytes sib =
      Sib11({{kSibIntra + "newIntraFreqCellList", List(cells)},
             {kSibIntra + "removedIntraFreqCellList", "removeSomeIntraFreqCells : { 1, 2, 3 }"}});
  std::vector<Bytes> parts = Segmented(sib, "systemInformationBlockType11");
  // A complete SIB is mixed in with the segments, so it can also arrive in the middle of a
  // collection.
  parts.push_back(CompleteSib11(Sib11({{kSibIntra + "newIntraFreqCellList", List({Fdd(1, 1)})}})));
  // A fixed seed gives the same forty orders on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 40; ++round) {
    for (size_t i = parts.size(); i > 1; --i) {
      seed = seed * 1103515245u + 12345u;
      // A Fisher-Yates swap. The low eight bits are dropped because the low bits of a generator
      // modulo a power of two repeat after short periods. The vector is not restored between
      // rounds, so each round shuffles the order of the one before.
      std::swap(parts[i - 1], parts[(seed >> 8) % i]);
    }
    Records r;
    // Starting at 500 leaves twelve free slots for the three removed ids in the fixture, which
    // puts the count close to the limit of 512 that is checked after the round.
    r.cells[kRemovedIntraCount] = 500;
    for (const Bytes& m : parts) {
      for (const char* name :
           {"Sigvane_GetNeighborList_ContantVal", "Sigvane_GetNeighborList_ContantVal_SIB"}) {
        int status = 0;
        const int result = lib.fn<FamilyFn>(name)(120, m.data(), int(m.size()), r.cells.data(),
                                                  r.gsm.data(), &status, 45);
        EXPECT_TRUE(result == 0 || result == 1);
        // Status 0 is accepted because it is the preset, and some messages leave the status
        // unwritten.
        EXPECT_TRUE(status >= 0 && status <= 4) << status;
      }
    }
    EXPECT_LE(r.cells[kRemovedIntraCount], 512);
  }
}

TEST(UmtsNeighborLists, CollectionBreaksAt4096Bits) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The content is irrelevant because the SIB is never completed; 64 octets are enough to supply
  // the 222 bits of a segment.
  const Bytes filler(64, 0xA5);
  Records r;
  int status = 0;
  auto sib = [&](const std::string& text) {
    const Bytes m = Encode(Bch(text));
    return lib.fn<FamilyFn>("Sigvane_GetNeighborList_ContantVal_SIB")(
        120, m.data(), int(m.size()), r.cells.data(), r.gsm.data(), &status, 44);
  };
  EXPECT_EQ(sib("firstSegment : { sib-Type systemInformationBlockType11, seg-Count 16, "
                "sib-Data-fixed " +
                Bits(filler, 0, 222) + " }"),
            1);
  EXPECT_EQ(status, 1);
  // 222 bits each: the 18th subsequent segment would reach 4,218 bits.
  for (int k = 1; k <= 17; ++k) {
    // The index is kept within 1 to 15: k = 14 gives 15 and k = 15 wraps to 1. Indexes thus
    // repeat, and the repeats are still collected. After k = 17 the area holds 18 times 222 =
    // 3,996 bits, which fits in 4,096.
    EXPECT_EQ(sib("subsequentSegment : { sib-Type systemInformationBlockType11, segmentIndex " +
                  std::to_string(1 + k % 15) + ", sib-Data-fixed " + Bits(filler, 0, 222) + " }"),
              1);
    EXPECT_EQ(status, 2);
  }
  EXPECT_EQ(sib("subsequentSegment : { sib-Type systemInformationBlockType11, segmentIndex 15, "
                "sib-Data-fixed " +
                Bits(filler, 0, 222) + " }"),
            0);
  EXPECT_EQ(status, 4);
  // A segment of another SIB goes on without touching the area.
  EXPECT_EQ(sib("subsequentSegment : { sib-Type systemInformationBlockType12, segmentIndex 1, "
                "sib-Data-fixed " +
                Bits(filler, 0, 222) + " }"),
            1);
  EXPECT_EQ(status, 2);
  // A lastSegment of another SIB writes no status; a lastSegmentShort of
  // another SIB goes on like every family's.
  status = 0;
  EXPECT_EQ(sib("lastSegment : { sib-Type systemInformationBlockType12, segmentIndex 1, "
                "sib-Data-fixed " +
                Bits(filler, 0, 222) + " }"),
            1);
  // The preset 0 is still there, so a return of 1 does not mean that the status was written.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sib("lastSegmentShort : { sib-Type systemInformationBlockType12, segmentIndex 1, "
                "sib-Data-variable '1'B }"),
            1);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(r.cells, Records().cells);
}

TEST(UmtsNeighborLists, MeasurementControlBranches) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto all = [&](const Bytes& m, Records& r) {
    return lib.fn<AllFn>("Sigvane_GetNeighborList_All")(m.data(), int(m.size()), r.cells.data(),
                                                        r.gsm.data());
  };
  {
    SCOPED_TRACE("removeAllIntraFreqCells");
    Records r;
    // The call returns 0 because there are no new cells, but it does set the intra flag. A return
    // of 0 therefore does not mean that the record is unchanged.
    EXPECT_EQ(all(Control({{kR3 + "setup." + kIntraList + "removedIntraFreqCellList",
                            "removeAllIntraFreqCells : NULL"}}),
                  r),
              0);
    EXPECT_EQ(r.cells[kIntraFlag], 1);
    EXPECT_EQ(r.cells[kRemovedIntraCount], kSentinel);
  }
  // r6 appends removed intra ids; r3 starts them again.
  struct Case {
    // A reference is enough because it is bound to kR6 or kR3, which outlive the loop.
    const std::string& branch;
    int count;
  };
  for (const Case& c : {Case{kR6, 4}, Case{kR3, 2}}) {
    SCOPED_TRACE(c.count);
    Records r;
    // The r6 path appends at this count, so it has to start valid; left at the sentinel it would
    // point far outside the array.
    r.cells[kRemovedIntraCount] = 0;
    const Bytes m =
        Control({{c.branch + "setup." + kIntraList + "removedIntraFreqCellList",
                  "removeSomeIntraFreqCells : { 30, 31 }"},
                 {c.branch + "setup." + kIntraList + "newIntraFreqCellList", List({Fdd(2, 200)})}});
    EXPECT_EQ(all(m, r), 1);
    // The second identical call is the point of the test: r6 goes from 2 to 4 removed ids, while
    // r3 overwrites its two and stays at 2. In both cases the last filled slot holds 31.
    EXPECT_EQ(all(m, r), 1);
    EXPECT_EQ(r.cells[kRemovedIntraCount], c.count);
    EXPECT_EQ(r.cells[kRemovedIntra + c.count - 1], 31);
    EXPECT_EQ(r.cells[kIntraCodes], 200);
  }
  {
    SCOPED_TRACE("r6 removals stop at the end of their range");
    Records r;
    // With one slot left, 30 is stored at offset 511 and 31 is dropped. The next int in the record
    // is the first intra code, so an overrun would show there as a changed sentinel.
    r.cells[kRemovedIntraCount] = 511;
    const Bytes m = Control({{kR6 + "setup." + kIntraList + "removedIntraFreqCellList",
                              "removeSomeIntraFreqCells : { 30, 31 }"}});
    all(m, r);
    EXPECT_EQ(r.cells[kRemovedIntraCount], 512);
    EXPECT_EQ(r.cells[kRemovedIntra + 511], 30);
    EXPECT_EQ(r.cells[kIntraCodes], kSentinel);
    // A negative count is left alone, as in the SIB path, and must not be used as an index.
    r.cells[kRemovedIntraCount] = -3;
    all(m, r);
    EXPECT_EQ(r.cells[kRemovedIntraCount], -3);
  }
  {
    SCOPED_TRACE("r3 modify reads inter cells only with interFreqMeasQuantity");
    Records r;
    const std::string inter = kR3 + "modify.measurementType.interFrequencyMeasurement.";
    EXPECT_EQ(all(Control({{inter + "interFreqCellInfoList.newInterFreqCellList",
                            List({InterFdd(1, 10, 9800)})}}),
                  r),
              0);
    EXPECT_EQ(r.cells[kInterCodes], kSentinel);
    // The same list is sent again, with a filter coefficient whose path makes
    // interFreqMeasQuantity present. That alone turns the result from 0 to 1 and lets the cell be
    // stored.
    EXPECT_EQ(
        all(Control({{inter + "interFreqCellInfoList.newInterFreqCellList",
                      List({InterFdd(1, 10, 9800)})},
                     {inter + "interFreqMeasQuantity.reportingCriteria.intraFreqReportingCriteria."
                              "intraFreqMeasQuantity.filterCoefficient",
                      "fc1"}}),
            r),
        1);
    EXPECT_EQ(r.cells[kInterCodes], 10);
    EXPECT_EQ(r.cells[kInterFreqs], 9800);
  }
  {
    SCOPED_TRACE("release and other messages");
    Records r;
    EXPECT_EQ(all(Control({{kR3 + "release", "NULL"}}), r), 0);
    EXPECT_EQ(all(Hex("1400040a4422"), r), 0);
    // Both calls above used this record, so one comparison covers the release and the other
    // message.
    EXPECT_EQ(r.cells, Records().cells);
    EXPECT_EQ(r.gsm, Records().gsm);
  }
}

// ---- radio-bearer information

using RabFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*);

const std::string kRbR3 = "message.radioBearerSetup.r3.radioBearerSetup-r3.";
const std::string kRbR6 =
    "message.radioBearerSetup.later-than-r3.criticalExtensions.criticalExtensions."
    "criticalExtensions.r6.radioBearerSetup-r6.";

// A path ending in # sets the length of a list. The first of the three links has two
// channelisation codes and a scrambling code, the second has one code and no primary CPICH, and
// the third is left without a downlink DPCH.
Bytes RabR3() {
  const std::string rl = kRbR3 + "dl-InformationPerRL-List";
  const std::string codes0 = rl + "[0].dl-DPCH-InfoPerRL.fdd.dl-ChannelisationCodeList";
  return Control(
      {{kRbR3 + "ul-ChannelRequirement.ul-DPCH-Info.modeSpecificInfo.fdd.spreadingFactor", "sf64"},
       {rl + "#", "3"},
       {rl + "[0].modeSpecificInfo.fdd.primaryCPICH-Info.primaryScramblingCode", "12"},
       {codes0 + "#", "2"},
       {codes0 + "[0].sf-AndCodeNumber.sf128", "3"},
       {codes0 + "[1].sf-AndCodeNumber.sf256", "5"},
       {rl + "[1].modeSpecificInfo.tdd", "fdd : { tx-DiversityIndicator FALSE }"},
       {rl + "[1].dl-DPCH-InfoPerRL.fdd.dl-ChannelisationCodeList[0]."
             "sf-AndCodeNumber.sf4",
        "1"}});
}

TEST(UmtsRabInfo, SpreadingFactorsAndRadioLinks) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto rab = [&](int channel, const Bytes& m, int& ul, std::vector<int>& codes,
                 std::vector<int>& sfs, int& count) {
    return lib.fn<RabFn>("Sigvane_GET_RAB_INFO")(channel, m.data(), int(m.size()), &ul,
                                                 codes.data(), sfs.data(), &count);
  };
  {
    SCOPED_TRACE("r3: the third link has no downlink DPCH");
    int ul = -9, count = -9;
    std::vector<int> codes(64, -9), sfs(64, -9);
    EXPECT_EQ(rab(3, RabR3(), ul, codes, sfs, count), 1);
    // Spreading factors are reported as an index that starts at 0 for 4 and rises by one with each
    // doubling, so 64 gives 4, 128 gives 5 and 256 gives 6.
    EXPECT_EQ(ul, 4);
    EXPECT_EQ(count, 3);
    // Entries are written per channelisation code: the two codes of the first link share
    // scrambling code 12, and the second link gives -1 for its missing one. The 0 beside it below
    // is the index of sf4, not an empty slot. The third link adds no entry.
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 4),
              (std::vector<int>{12, 12, -1, -9}));
    EXPECT_EQ(std::vector<int>(sfs.begin(), sfs.begin() + 4), (std::vector<int>{5, 6, 0, -9}));
    // The count is set back to -9 to show that a refused channel still writes it, as 0.
    count = -9;
    EXPECT_EQ(rab(2, RabR3(), ul, codes, sfs, count), 0);
    EXPECT_EQ(count, 0);
  }
  {
    SCOPED_TRACE("r6: the secondary scrambling code, indexes up to 6");
    const std::string rl = kRbR6 + "dl-InformationPerRL-List[0].dl-dpchInfo.dl-DPCH-InfoPerRL.fdd.";
    const Bytes m =
        Control({{kRbR6 + "ul-DPCH-Info.modeSpecificInfo.fdd.dpdchPresence.present.spreadingFactor",
                  "sf16"},
                 {rl + "secondaryCPICH-Info.secondaryDL-ScramblingCode", "9"},
                 {rl + "dl-ChannelisationCodeList[0].sf-AndCodeNumber.sf512", "7"}});
    int ul = -9, count = -9;
    std::vector<int> codes(64, -9), sfs(64, -9);
    EXPECT_EQ(rab(3, m, ul, codes, sfs, count), 1);
    EXPECT_EQ(ul, 2);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(codes[0], 9);
    // Factor 512 would be index 7 by the doubling rule, but the index stops at 6, so 256 and 512
    // cannot be told apart.
    EXPECT_EQ(sfs[0], 6);
  }
  {
    SCOPED_TRACE("r4 is not read");
    const Bytes m = Control(
        {{"message.radioBearerSetup.later-than-r3.criticalExtensions.r4.radioBearerSetup-r4."
          "dl-InformationPerRL-List#",
          "1"}});
    int ul = -9, count = -9;
    std::vector<int> codes(64, -9), sfs(64, -9);
    // The message does list a link, yet the count is written as 0 and the other outputs keep their
    // fill.
    EXPECT_EQ(rab(3, m, ul, codes, sfs, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ul, -9);
    EXPECT_EQ(codes[0], -9);
  }
  {
    SCOPED_TRACE("physical channel reconfiguration r5: the common factor alone");
    const std::string r5 =
        "message.physicalChannelReconfiguration.later-than-r3.criticalExtensions."
        "criticalExtensions.r5.physicalChannelReconfiguration-r5.";
    const Bytes m = Control({{r5 + "dl-CommonInformation.dl-DPCH-InfoCommon.modeSpecificInfo.fdd."
                                   "spreadingFactorAndPilot.sfd128",
                              "pb4"},
                             {r5 + "dl-InformationPerRL-List#", "1"}});
    int ul = -9, count = -9;
    std::vector<int> codes(64, -9), sfs(64, -9);
    // The return is 0 although the count and the first factor are written. The common factor 128
    // gives index 5, and no scrambling code is stored for the link.
    EXPECT_EQ(rab(3, m, ul, codes, sfs, count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(codes[0], -9);
    EXPECT_EQ(sfs[0], 5);
  }
}

// Each fixture of these tests through every export, cut and bit-flipped.
TEST(UmtsCellLists, EveryExportOnTheListFixtures) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // The list pairs an FDD cell with a TDD cell that is skipped, so the damaged copies start from a
  // message that takes both ways through the walker.
  CheckFixture(lib, 3,
               Control({{kR3 + "setup." + kIntraList + "newIntraFreqCellList",
                         List({Fdd(5, 100), TddNoId(false, false)})},
                        {kR3 + "setup." + kIntraList + "removedIntraFreqCellList",
                         "removeSomeIntraFreqCells : { 9 }"}}));
  CheckFixture(lib, 3,
               Control({{kR6 + "modify.measurementType." + kRatList + "newInterRATCellList",
                         List({Gsm(4, 1, 2, 600)})}}));
  // One cell per list keeps the SIB small, as it also has to fit the 226 bits of the complete SIB
  // below.
  const Bytes sib = Sib11({{kSibIntra + "newIntraFreqCellList", List({Fdd(1, 11)})},
                           {kSibInter + "newInterFreqCellList", List({InterFdd(2, 22, 10700)})}});
  CheckFixture(lib, 120, sib);
  // The same SIB is checked bare under channel type 120 and here wrapped in a BCH message under
  // type 4.
  CheckFixture(lib, 4, CompleteSib11(sib));
  CheckFixture(lib, 3, RabR3());
}

}  // namespace
}  // namespace umtstest
