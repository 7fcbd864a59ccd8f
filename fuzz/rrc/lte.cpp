// The LTE library's part of the rrc target: every export, each record of the
// size the library's header documents.
#include "rrc/driver.h"
#include "rrc/lte/sigvane36331.h"

namespace rrcfuzz {
namespace {

// Runs one input through the LTE library's exports. Each step takes the library and the input,
// builds local storage for what an export writes, and calls the export by name; the results are
// dropped. The input's arg values and flags steer selectors, starting counts and optional
// pointers. Steps share nothing but the library and the input, and LteDriver joins the export
// names and the step table into one driver.
const char* const kExports[] = {
    "Sigvane",
    "Sigvane_RRCMessage",
    "Sigvane_GetChosen",
    "Sigvane_LTE_GetNas_GUTI_Info",
    "Sigvane_GetMIBData",
    "Sigvane_GetSIB1Data",
    "Sigvane_GetSIBType",
    "Sigvane_GetUE_EUTRA_CapabilityData",
    "Sigvane_GetUE_CapabilityData",
    "Sigvane_LTE_GetPaging_Data",
    "Sigvane_LTE_GetPagingRecord_Data",
    "Sigvane_LTE_GetMCCH_Data",
    "Sigvane_LTE_GetSystemInformationContainer",
    "Sigvane_GetSIB2Data",
    "Sigvane_GetrrcConnectionReconfigurationData",
    "Sigvane_GetrrcConnectionReconfigurationDataNeighborCell",
    "Sigvane_GetrrcConnectionSetupRadioPHYConfigData",
    "Sigvane_GetRRC_RadioPHYConfig_Data",
    "Sigvane_GetrrcConnectionSetupTPCSoundRS",
    "Sigvane_GetTPCSoundingRSData",
    "Sigvane_GetPilotPN",
    "Sigvane_GetrrcConnectionSetupData",
    "Sigvane_GetrrcConnectionReleaseData",
    "Sigvane_GetrrcConnectionReleaseData_IdleMode",
    "Sigvane_GetHandoverMeasRepoData",
    "Sigvane_GetHandoverMeasRepoCgiInfoData",
    "Sigvane_LTE_MEASUREMENT_ID",
    "Sigvane_LTE_MEASUREMENT_REPORT",
    "Sigvane_LTE_MeasResultServFreq_R10",
    "Sigvane_LTE_MEASUREMENT_OBJECTID",
    "Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA",
    "Sigvane_LTE_RLC_Info",
    "Sigvane_LTE_CELLTOMODELIST_R10",
    "Sigvane_LTE_SCellToReleaseList_R10",
    "Sigvane_LTE_Config_R9",
};

// One token gives both the lookup string and the function type from the header, so the two cannot
// drift apart. decltype does not evaluate its operand, so this use needs no link to the export. A
// variable called lib must be in scope.
#define LTE_FN(name) lib.fn<decltype(&name)>(#name)
using RecordFn = int (*)(int, const unsigned char*, int, void*);
using PlainRecordFn = int (*)(const unsigned char*, int, void*);

void Text(Library& lib, const Input& in) {
  int n = 0;
  // The second octet of the channel type: the warning texts' data coding.
  LTE_FN(Sigvane)(in.channel | (in.arg[0] & 0xFF) << 8, in.data, in.length, &n, in.arg[1]);
  // This export gets the bare channel, without the second octet. With channel 5 and arg 0 of
  // 0x148, the call above gets 0x4805 and this one 5.
  LTE_FN(Sigvane_RRCMessage)(in.channel, in.data, in.length, in.arg[1]);
}

void Chosen(Library& lib, const Input& in) {
  Ints record(16, in);
  short kind = 0;
  LTE_FN(Sigvane_GetChosen)(in.channel, in.data, in.length, &kind, record.get(), in.arg[1]);
}

void Guti(Library& lib, const Input& in) {
  Ints v(8, in);
  // Eight outputs are passed as eight neighbouring ints, so p + 7 is the last one the storage
  // holds.
  int* p = v.get();
  LTE_FN(Sigvane_LTE_GetNas_GUTI_Info)
  (in.channel, in.data, in.length, p, p + 1, p + 2, p + 3, p + 4, p + 5, p + 6, p + 7, in.arg[1]);
}

// The plain one-record exports, by the size of their record.
void Records(Library& lib, const Input& in) {
  // The shared RecordFn cast bypasses the header's types, and no size is passed to the export. An
  // entry added here must therefore have exactly that signature and the right record size.
  static const struct {
    const char* name;
    size_t size;
  } records[] = {{"Sigvane_GetMIBData", 21},
                 {"Sigvane_GetSIB1Data", 105},
                 {"Sigvane_GetUE_CapabilityData", 2444},
                 {"Sigvane_LTE_GetPaging_Data", 65},
                 {"Sigvane_LTE_GetPagingRecord_Data", 1604},
                 {"Sigvane_LTE_GetMCCH_Data", 7568},
                 {"Sigvane_GetrrcConnectionSetupTPCSoundRS", 96},
                 {"Sigvane_GetrrcConnectionSetupData", 28},
                 {"Sigvane_GetrrcConnectionReleaseData", 270},
                 {"Sigvane_GetHandoverMeasRepoData", 920},
                 {"Sigvane_GetHandoverMeasRepoCgiInfoData", 168}};
  // arg 0 picks one (1 the first), or 0 and from 12 on every one.
  const size_t count = sizeof records / sizeof records[0];
  // As unsigned, a negative arg 0 becomes a large number and so selects every record, as 12 does.
  const unsigned pick = unsigned(in.arg[0]);
  for (size_t i = 0; i < count; ++i) {
    // With 11 entries, pick 3 runs only index 2, the 2444-byte record; pick 12 gives 11 < 11,
    // which is false, so nothing is skipped.
    if (pick != 0 && pick - 1 < count && pick - 1 != i) continue;
    Record r(records[i].size, in);
    lib.fn<RecordFn>(records[i].name)(in.channel, in.data, in.length, r.get());
  }
  // Only the low 16 bits of arg 1 survive, so 0x12345 starts the mask as 0x2345. This call and the
  // next run whatever entry was picked.
  short mask = short(in.arg[1]);
  LTE_FN(Sigvane_GetSIBType)(in.channel, in.data, in.length, &mask);
  Record capability(2444, in);
  LTE_FN(Sigvane_GetUE_EUTRA_CapabilityData)(in.data, in.length, capability.get());
}

void Containers(Library& lib, const Input& in) {
  int kind = 0;
  // The caller sets the count the cells are stored from.
  int count = in.arg[0];
  Ints physCellIds(16, in);
  // The lengths take 16 unsigned values, one for each of the 16 ints above.
  Record lengths(16 * sizeof(unsigned), in), containers(65536, in);
  LTE_FN(Sigvane_LTE_GetSystemInformationContainer)
  (in.channel, in.data, in.length, &kind, &count, physCellIds.get(), lengths.as<unsigned>(),
   containers.get());
}

void SystemInformation(Library& lib, const Input& in) {
  Record sib2(419, in), sib3(109, in), sib4(403, in), sib5(23365, in), sib6(1810, in),
      sib7(1361, in), sib8(5358, in), sib9(56, in), sib13(340, in);
  LTE_FN(Sigvane_GetSIB2Data)
  (in.channel, in.data, in.length, sib2.get(), sib3.get(), sib4.get(), sib5.get(), sib6.get(),
   sib7.get(), sib8.get(), sib9.get(), sib13.Or(in.Null(0)));
}

void Reconfiguration(Library& lib, const Input& in) {
  // Both calls get the same meas and security storage, so the second starts from whatever the
  // first left there.
  Record meas(1953, in), security(50, in), cells(5314, in);
  LTE_FN(Sigvane_GetrrcConnectionReconfigurationData)
  (in.channel, in.data, in.length, meas.get(), security.get());
  LTE_FN(Sigvane_GetrrcConnectionReconfigurationDataNeighborCell)
  (in.channel, in.data, in.length, meas.get(), security.get(), cells.get());
}

void Radio(Library& lib, const Input& in) {
  // The two exports share one signature, so the declared type of the second serves for both. The
  // records are built inside the loop, so each export gets its own.
  for (const char* name :
       {"Sigvane_GetrrcConnectionSetupRadioPHYConfigData", "Sigvane_GetRRC_RadioPHYConfig_Data"}) {
    Record physical(304, in), mac(104, in), sps(100, in), bearers(6084, in);
    lib.fn<decltype(&Sigvane_GetRRC_RadioPHYConfig_Data)>(name)(
        in.channel, in.data, in.length, physical.get(), mac.get(), sps.get(), bearers.get());
  }
  Record tpc(96, in), common(60, in);
  LTE_FN(Sigvane_GetTPCSoundingRSData)(in.channel, in.data, in.length, tpc.get(), common.get());
}

void PilotPn(Library& lib, const Input& in) {
  // A fresh state: 0xFFFF, then eleven zeros.
  Record state(24, 0);
  // The state is twelve 2-byte values in 24 bytes; setting two bytes changes the first value only.
  memset(state.get(), 0xFF, 2);
  int count = in.arg[0];
  LTE_FN(Sigvane_GetPilotPN)(in.channel, in.data, in.length, &count, state.get());
}

void Release(Library& lib, const Input& in) {
  Record redirect(270, in), idle(3487, in);
  LTE_FN(Sigvane_GetrrcConnectionReleaseData_IdleMode)
  (in.channel, in.data, in.length, redirect.get(), idle.get());
}

void Reports(Library& lib, const Input& in) {
  // Only reported starts from the input; the other three scalars start at zero.
  int measId = 0, rsrp = 0, rsrq = 0, reported = in.arg[0];
  Ints pci(8, in), rsrpList(8, in), rsrqList(8, in);
  LTE_FN(Sigvane_LTE_MEASUREMENT_ID)(in.data, in.length, &measId);
  LTE_FN(Sigvane_LTE_MEASUREMENT_REPORT)
  (in.data, in.length, &rsrp, &rsrq, &reported, pci.get(), rsrpList.get(), rsrqList.get());
  Record servFreq(288, in);
  LTE_FN(Sigvane_LTE_MeasResultServFreq_R10)(in.data, in.length, servFreq.get());
}

void MeasurementObjects(Library& lib, const Input& in) {
  int cleared = 0, target = 0, measIdFlag = 0;
  short dl = 0;
  Ints carrier(32, in), reportKind(32, in), eutra(32, in), utra(32, in), utraKind(32, in);
  LTE_FN(Sigvane_LTE_MEASUREMENT_OBJECTID)
  (in.data, in.length, &cleared, carrier.get(), in.arg[0], reportKind.get());
  LTE_FN(Sigvane_LTE_MEASUREMENT_OBJECTID_UTRA_EUTRA)
  (in.data, in.length, in.arg[0], eutra.get(), utra.get(), utraKind.get(), &target, &dl,
   &measIdFlag);
  Ints mode(100, in), ul(100, in), dlSn(100, in);
  LTE_FN(Sigvane_LTE_RLC_Info)(in.data, in.length, mode.get(), ul.get(), dlSn.get());
}

void Release10(Library& lib, const Input& in) {
  // These three exports take no channel, hence PlainRecordFn, and their sizes are written here by
  // hand.
  Record add(100, in), release(20, in), r9(15, in);
  lib.fn<PlainRecordFn>("Sigvane_LTE_CELLTOMODELIST_R10")(in.data, in.length, add.get());
  lib.fn<PlainRecordFn>("Sigvane_LTE_SCellToReleaseList_R10")(in.data, in.length, release.get());
  lib.fn<PlainRecordFn>("Sigvane_LTE_Config_R9")(in.data, in.length, r9.get());
}

#undef LTE_FN

// A step that is missing from this table never reaches the driver, even though its function
// compiles.
const Step kSteps[] = {
    Text,  Chosen,  Guti,    Records, Containers,         SystemInformation, Reconfiguration,
    Radio, PilotPn, Release, Reports, MeasurementObjects, Release10};

}  // namespace

const Driver& LteDriver() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid.
  static const Driver d = MakeDriver("Sigvane36331_RA90", kExports, kSteps);
  return d;
}

}  // namespace rrcfuzz
