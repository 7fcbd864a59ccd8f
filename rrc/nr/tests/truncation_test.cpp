// Every NR fixture cut at every octet and mutated, through every export:
// the sanitizers watch for reads and writes out of bounds and for leaks.

#include <fstream>

#include "fixtures.h"
#include "record_diff.h"
#include "rrc/nr/procedure_records.h"

namespace nrtest {
namespace {

// Feeds damaged NR messages to the library's exports so that memory errors show up under the
// sanitizers. A channel number and octets are gathered for each message; the test then passes its
// prefixes and two one-octet changes per position to a caller object that runs the exports one
// after another on the same octets. Beyond a few length and lookup checks the results are not
// examined. The library must be loaded before that object is built and stay loaded while it is
// used.
struct Case {
  int channel;
  Bytes bytes;
};

// Starts from a literal list, then adds the matching lines of the fixture file. If that file
// cannot be opened, the read loop ends at once and the literal list stands alone.
std::vector<Case> Cases() {
  std::vector<Case> out = {
      {0, Fixture("mib")},
      {1, Fixture("sib2_sib3")},
      {3, Fixture("rrc_setup")},
      {4, Fixture("master_and_nr_scg")},
      {4, Fixture("eutra_scg")},
      {4, Fixture("master_only")},
      {4, Fixture("mobility_to_eutra")},
      {4, Encode(CapabilityEnquiry())},
      {4, Encode(NasList("'7E0041'H, '0941'H"))},
      {4, Encode(DlInformationTransfer("7E0041"))},
      {5, Hex("46 07 2F A0 00 04")},
      {6, Encode(EutraThenNrCapability())},
      {6, Fixture("nr_and_en_dc_capability")},
      {6, Encode(UlInformationTransfer("0941"))},
      {100, Fixture("ue_nr_capability")},
      {103, Fixture("radio_bearer_config")},
      {103, Fixture("radio_bearers_full")},
      {105, Fixture("meas_result_scg_failure")},
      {6, Fixture("measurement_report")},
      {2, Fixture("paging")},
      {4, Fixture("rrc_release")},
      {6, Fixture("setup_complete")},
      {100, Fixture("ue_nr_capability_large")},
      {101, Fixture("mrdc_capability")},
      {1, Fixture("sib4_sib5_sib9")},
      {4, Fixture("meas_config")},
      {110, Fixture("cell_group_full")},
      {1, Fixture("sib1")},
      {110, Fixture("uplink_bwps")},
  };
  // The toolkit's NR fixtures, confirmed by tshark.
  const struct {
    const char* type;
    int channel;
  } types[] = {{"BCCH-BCH-Message", 0},    {"BCCH-DL-SCH-Message", 1}, {"DL-CCCH-Message", 3},
               {"DL-DCCH-Message", 4},     {"UL-CCCH-Message", 5},     {"UL-DCCH-Message", 6},
               {"RRCReconfiguration", 104}};
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    // A line has four columns split by blanks. The dissector is read only to step over it, and the
    // octets must be one unbroken run of digits, since >> stops at the next blank.
    std::istringstream ls(line);
    std::string set, type, dissector, hex;
    ls >> set >> type >> dissector >> hex;
    if (set != "nr-rrc") continue;
    for (const auto& t : types)
      if (type == t.type) out.push_back({t.channel, Hex(hex)});
  }
  return out;
}

// The record vectors are allocated once, at the sizes the header gives, and are not cleared
// between runs, so an export finds in them what an earlier call left.
class Exports {
 public:
  // decltype takes each pointer's type from the header's declaration, so a changed signature
  // carries over to the calls here. The string has to name the same export as the type beside it.
  explicit Exports(NrLib& lib)
      : multi_(lib.fn<decltype(&Sigvane_Multi)>("Sigvane_Multi")),
        free_(lib.fn<decltype(&Sigvane_free_Multi)>("Sigvane_free_Multi")),
        root_(lib.fn<decltype(&Sigvane_Multi_Root)>("Sigvane_Multi_Root")),
        print_(lib.fn<decltype(&Sigvane_Multi_Print)>("Sigvane_Multi_Print")),
        mib_(lib.fn<decltype(&Sigvane_5GNR_mib)>("Sigvane_5GNR_mib")),
        pctel_(lib.fn<decltype(&Sigvane_5GNR_PCTEL_mib)>("Sigvane_5GNR_PCTEL_mib")),
        bearers_(
            lib.fn<decltype(&Sigvane_5GNR_RadioBearerConfig)>("Sigvane_5GNR_RadioBearerConfig")),
        report_(
            lib.fn<decltype(&Sigvane_5GNR_MeasurementReport)>("Sigvane_5GNR_MeasurementReport")),
        scg_(lib.fn<decltype(&Sigvane_5GNR_measResultSCG_Failure)>(
            "Sigvane_5GNR_measResultSCG_Failure")),
        lib_(lib) {}

  void All(int channel, const Bytes& b) {
    // Exact-size copies, so that a read past the end is seen.
    std::vector<uint8_t> exact(b);
    // At cut 0 the exports get a null pointer with length 0, so that input is covered as well.
    const uint8_t* p = exact.empty() ? nullptr : exact.data();
    const int n = int(exact.size());
    int length = 0;
    // 0x8000 is the mode that also prints capability containers, so damaged inner messages are
    // reached too.
    const char* text = lib_.fn<decltype(&Sigvane)>("Sigvane")(channel, p, n, &length, 0x8000);
    ASSERT_NE(text, nullptr);
    // The two agree only if the reported length is right and no NUL stands inside the text.
    ASSERT_EQ(size_t(length), strlen(text));
    int record[16] = {};
    short kind = 0;
    lib_.Chosen(channel, exact, &kind, record);
    std::vector<char> out(512, 0);
    unsigned char object[SIGVANE_MULTI_OBJECT_SIZE] = {};
    multi_(unsigned(channel), p, n, out.data(), &length, int(out.size()), 1, object);
    ASSERT_LT(size_t(length), out.size());
    SigvaneNode node{};
    char printed[64];
    // The node is fetched and printed before free_ releases the object it came from. Printing is
    // skipped when root_ returns 0, while free_ runs either way.
    if (root_(object, &node)) print_(node, "x", printed, sizeof printed);
    free_(unsigned(channel), object);
    uint8_t mib[SIGVANE_PCTEL_MIB_RECORD_SIZE];
    mib_(channel == 4 ? 0 : channel, p, n, mib);
    pctel_(0, p, n, mib);
    // Exact-size record, so that a write past its end is seen.
    std::vector<uint8_t> bearers(SIGVANE_RADIO_BEARER_CONFIG_RECORD_SIZE);
    // These selectors do not depend on the case, so the octets are also decoded as message types
    // they were not encoded for, which gives further malformed input.
    for (int c : {103, 104, 4, 3}) bearers_(c, p, n, bearers.data());
    for (int c : {114, 6}) report_(c, p, n, reportRecord_.data());
    scg_(channel, p, n, scgRecord_.data());
    lib_.fn<decltype(&Sigvane_5GNR_SIB1)>("Sigvane_5GNR_SIB1")(channel, p, n, sib1Record_.data());
    Procedures(channel, p, n);
    Capabilities(channel, p, n);
    CellGroups(channel, p, n);
    UplinkBwps(channel, p, n);
    CsiReport(channel, p, n);
    auto sib = lib_.fn<decltype(&Sigvane_5GNR_SIB)>("Sigvane_5GNR_SIB");
    for (int position : {0, 1, 2, 3}) {
      // The record is kept from the previous call, which may have written to it, so its first
      // octet is set again each time: 1 for position 3, 0 for the others.
      sibRecord_[0] = uint8_t(position == 3);
      sib(1, p, n, sibRecord_.data(), position);
    }
    auto measConfig = lib_.fn<decltype(&Sigvane_5GNR_MeasConfig)>("Sigvane_5GNR_MeasConfig");
    for (int c : {104, 4, 116}) measConfig(c, p, n, measConfigRecord_.data());
  }

  // Both capability exports into exact-size records; the MR-DC one with its
  // text asked for.
  void Capabilities(int channel, const uint8_t* p, int n) {
    for (int c : {channel, 6, 100})
      lib_.fn<decltype(&Sigvane_5GNR_ueCapabilityInformation_Nr)>(
          "Sigvane_5GNR_ueCapabilityInformation_Nr")(c, p, n, nrCapability_.data());
    // The request value travels in the record itself, so it is written before each call. memcpy
    // makes no demand on the alignment of that offset.
    const int32_t ask = -1;
    memcpy(mrdcCapability_.data() + SIGVANE_MRDC_TEXT_STATUS, &ask, sizeof ask);
    lib_.fn<decltype(&Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr)>(
        "Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr")(channel, p, n, mrdcCapability_.data());
  }

  // The cell-group exports under both selectors, on the fixture's channel
  // and as a bare CellGroupConfig.
  void CellGroups(int channel, const uint8_t* p, int n) {
    using Selector = int (*)(int, const unsigned char*, int, void*, int);
    auto group = lib_.fn<Selector>("Sigvane_5GNR_secondaryCellGroup_v2");
    auto sp = lib_.fn<Selector>("Sigvane_5GNR_secondaryCellGroup_spCellConfig_v2");
    auto scell = lib_.fn<int (*)(int, const unsigned char*, int, void*, int, int)>(
        "Sigvane_5GNR_secondaryCellGroup_sCellToAddModList_v2");
    // This makes 2 channels times 2 selectors times 4 calls, 16 in all. For a case on channel 110
    // the second half repeats the first.
    for (int c : {channel, 110})
      for (int selector : {0, 1}) {
        group(c, p, n, cellGroup_.data(), selector);
        sp(c, p, n, spCell_.data(), selector);
        for (int index : {0, 1}) scell(c, p, n, sCell_.data(), index, selector);
      }
    int32_t bands[SIGVANE_CELL_GROUP_DM_BANDS];
    lib_.fn<decltype(&Sigvane_5GNR_secondaryCellGroup_Data_DM)>(
        "Sigvane_5GNR_secondaryCellGroup_Data_DM")(104, p, n, dm_.data(), bands);
  }

  // The uplink bandwidth part exports, each BWP type once with a position
  // that finds something in the fixtures.
  void UplinkBwps(int channel, const uint8_t* p, int n) {
    auto grant = lib_.fn<decltype(&Sigvane_5GNR_CellGroupConfig_configuredGrantConfig_Data)>(
        "Sigvane_5GNR_CellGroupConfig_configuredGrantConfig_Data");
    auto pucch = lib_.fn<decltype(&Sigvane_5GNR_initialUplinkBWP_Pucch)>(
        "Sigvane_5GNR_initialUplinkBWP_Pucch");
    auto srs = lib_.fn<decltype(&Sigvane_5GNR_srs_Config_Data)>("Sigvane_5GNR_srs_Config_Data");
    // Each pair is type, then position, while the exports take the position before the type: {2,
    // 1} is passed as position 1 and type 2.
    const struct { int type, position; } bwps[] = {{0, 0}, {1, 0}, {2, 1}, {4, 0}, {5, 0}};
    for (const auto& b : bwps) {
      grant(channel, p, n, grant_.data(), b.position, 0, b.type);
      pucch(channel, p, n, pucch_.data(), b.position, 0, b.type);
      srs(channel, p, n, srsSet_.data(), srsResource_.data(), srsRelease_.data(), 0, b.position, 0,
          b.type);
    }
    // The CSI resources of the special cell; the SCell path has its own cut
    // test, which keeps this one's time down.
    auto csi = lib_.fn<
        decltype(&Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data)>(
        "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data");
    csi(channel, p, n, csiResource_.data(), csiLists_.data(), 0, 0, 0, 0);
  }

  // The CSI report export, once on the special cell under the fixture's
  // channel's own selector and once on an SCell of a bare CellGroupConfig.
  void CsiReport(int channel, const uint8_t* p, int n) {
    auto csi = lib_.fn<decltype(&Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data)>(
        "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data");
    // The selector is 1 for channel 3 and 0 for any other. The second call always uses 110,
    // whatever the case's channel is.
    csi(channel, p, n, csi_.data(), 0, channel == 3 ? 1 : 0, 0, 0);
    csi(110, p, n, csi_.data(), 0, 0, 1, 0);
  }

  // The procedure message exports, each on its own channels and on the
  // fixture's.
  void Procedures(int channel, const uint8_t* p, int n) {
    using RecordFn = int (*)(int, const unsigned char*, int, void*);
    using CharRecordFn = int (*)(int, const unsigned char*, int, char*);
    // The table supplies name and record size. A new vector of that size for each export ends the
    // record at the end of a heap block, where the address sanitizer notices a write beyond it.
    for (const auto& e : rrc::nr::kProcedureRecordExports) {
      std::vector<uint8_t> record(e.size);
      // A function has to be called through a pointer of its real type, so the exports that take
      // char* need a branch of their own.
      if (e.charRecord) {
        auto fn = lib_.fn<CharRecordFn>(e.name);
        // A fatal assertion leaves only this method; All then goes on with the next group.
        ASSERT_NE(fn, nullptr) << e.name;
        fn(channel, p, n, reinterpret_cast<char*>(record.data()));
        continue;
      }
      auto fn = lib_.fn<RecordFn>(e.name);
      ASSERT_NE(fn, nullptr) << e.name;
      fn(channel, p, n, record.data());
    }
    // The exports from here on take more arguments than RecordFn has, so they are called outside
    // the loop.
    std::vector<uint8_t> release(SIGVANE_RRC_RELEASE_RECORD_SIZE);
    lib_.fn<decltype(&Sigvane_5GNR_rrcRelease_Data)>("Sigvane_5GNR_rrcRelease_Data")(
        channel, p, n, 0, release.data());
    std::vector<uint8_t> mobility(SIGVANE_MOBILITY_FROM_NR_RECORD_SIZE), container(8);
    // Starts at the 8 octets the container has; a longer content copied whole would write past its
    // end.
    unsigned size = unsigned(container.size());
    lib_.fn<decltype(&Sigvane_5GNR_mobilityFromNRCommand_Data_V2)>(
        "Sigvane_5GNR_mobilityFromNRCommand_Data_V2")(channel, p, n, 0, mobility.data(),
                                                      container.data(), &size);
    // No room is passed to this export, length being 0 on entry, so the buffer itself has to have
    // the least size the header names.
    std::vector<uint8_t> mrdc(SIGVANE_MRDC_SCG_RECORD_SIZE), scg(SIGVANE_MRDC_CONTAINER_MIN);
    unsigned length = 0;
    lib_.fn<decltype(&Sigvane_5GNR_mrdc_SecondaryCellGroup_Data)>(
        "Sigvane_5GNR_mrdc_SecondaryCellGroup_Data")(channel, p, n, mrdc.data(), scg.data(),
                                                     &length);
  }

 private:
  decltype(&Sigvane_Multi) multi_;
  decltype(&Sigvane_free_Multi) free_;
  decltype(&Sigvane_Multi_Root) root_;
  decltype(&Sigvane_Multi_Print) print_;
  decltype(&Sigvane_5GNR_mib) mib_;
  decltype(&Sigvane_5GNR_PCTEL_mib) pctel_;
  decltype(&Sigvane_5GNR_RadioBearerConfig) bearers_;
  decltype(&Sigvane_5GNR_MeasurementReport) report_;
  decltype(&Sigvane_5GNR_measResultSCG_Failure) scg_;
  // Exact-size records, so that a write past their end is seen.
  std::vector<uint8_t> reportRecord_ = std::vector<uint8_t>(SIGVANE_MEASUREMENT_REPORT_RECORD_SIZE);
  std::vector<uint8_t> scgRecord_ =
      std::vector<uint8_t>(SIGVANE_MEAS_RESULT_SCG_FAILURE_RECORD_SIZE);
  std::vector<uint8_t> nrCapability_ = std::vector<uint8_t>(SIGVANE_UE_NR_CAPABILITY_RECORD_SIZE);
  std::vector<uint8_t> mrdcCapability_ =
      std::vector<uint8_t>(SIGVANE_UE_MRDC_CAPABILITY_RECORD_SIZE);
  std::vector<uint8_t> sibRecord_ = std::vector<uint8_t>(SIGVANE_SIB_RECORD_SIZE);
  std::vector<uint8_t> measConfigRecord_ = std::vector<uint8_t>(SIGVANE_MEAS_CONFIG_RECORD_SIZE);
  std::vector<uint8_t> cellGroup_ = std::vector<uint8_t>(SIGVANE_CELL_GROUP_RECORD_SIZE);
  std::vector<uint8_t> spCell_ = std::vector<uint8_t>(SIGVANE_SP_CELL_CONFIG_RECORD_SIZE);
  std::vector<uint8_t> sCell_ = std::vector<uint8_t>(SIGVANE_SCELL_CONFIG_RECORD_SIZE);
  std::vector<uint8_t> dm_ = std::vector<uint8_t>(SIGVANE_CELL_GROUP_DM_RECORD_SIZE);
  std::vector<uint8_t> sib1Record_ = std::vector<uint8_t>(SIGVANE_SIB1_RECORD_SIZE);
  std::vector<uint8_t> grant_ = std::vector<uint8_t>(SIGVANE_CONFIGURED_GRANT_RECORD_SIZE);
  std::vector<uint8_t> pucch_ = std::vector<uint8_t>(SIGVANE_PUCCH_CONFIG_RECORD_SIZE);
  std::vector<uint8_t> srsSet_ = std::vector<uint8_t>(SIGVANE_SRS_RESOURCE_SET_RECORD_SIZE);
  std::vector<uint8_t> srsResource_ = std::vector<uint8_t>(SIGVANE_SRS_RESOURCE_RECORD_SIZE);
  std::vector<uint8_t> srsRelease_ = std::vector<uint8_t>(SIGVANE_SRS_RELEASE_RECORD_SIZE);
  std::vector<uint8_t> csiResource_ = std::vector<uint8_t>(SIGVANE_NZP_CSI_RS_RESOURCE_RECORD_SIZE);
  std::vector<uint8_t> csiLists_ = std::vector<uint8_t>(SIGVANE_CSI_RESOURCE_LISTS_RECORD_SIZE);
  std::vector<uint8_t> csi_ = std::vector<uint8_t>(SIGVANE_CSI_REPORT_CONFIG_RECORD_SIZE);
  // The pointers above lead into the loaded library, so the NrLib must outlive this object. In the
  // test it is declared first and therefore destroyed last.
  NrLib& lib_;
};

// For a message of n octets, All runs n + 1 times for the cuts and 2n times for the changes: the
// 6-octet case on channel 5 gives 7 + 12 = 19 runs.
TEST(NrTruncation, CutAndMutatedThroughEveryExport) {
  NrLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  Exports exports(lib);
  const std::vector<Case> cases = Cases();
  ASSERT_GT(cases.size(), 20u);
  // A fixed seed makes the same changes in each run over the same cases, so a failure can be
  // repeated.
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // The bound is inclusive: the first pass is the empty message, the last one the whole message.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut)
      exports.All(c.channel, Bytes(c.bytes.begin(), c.bytes.begin() + long(cut)));
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      // A fresh copy for each position, so that changes do not add up.
      Bytes m = c.bytes;
      seed = seed * 1103515245u + 12345u;
      // The shift takes higher bits of the generator, because its low bits repeat with a short
      // period. The remainder, 0 to 7, picks the one bit to flip.
      m[i] ^= uint8_t(1u << ((seed >> 16) % 8));
      exports.All(c.channel, m);
      // The same octet is then replaced by bits 8 to 15 of the seed, whatever the flip made of it.
      m[i] = uint8_t(seed >> 8);
      exports.All(c.channel, m);
    }
  }
}

}  // namespace
}  // namespace nrtest
