// The NR library's part of the rrc target: every export, each record of the
// size the library's header documents, and the multi-decode interface with a
// walk of the decoded tree, before and after it is freed.
#include <algorithm>

#include "rrc/driver.h"
#include "rrc/nr/procedure_records.h"
#include "rrc/nr/sigvane38331.h"

namespace rrcfuzz {
namespace {

const char* const kExports[] = {
    "Sigvane",
    "Sigvane38331",
    "Sigvane38331_GetChosen",
    "Sigvane_Multi",
    "Sigvane_free_Multi",
    "Sigvane_Multi_Root",
    "Sigvane_Multi_Member",
    "Sigvane_Multi_Chosen",
    "Sigvane_Multi_Value",
    "Sigvane_Multi_Bits",
    "Sigvane_Multi_Octets",
    "Sigvane_Multi_Count",
    "Sigvane_Multi_Item",
    "Sigvane_Multi_Print",
    "Sigvane_5GNR_mib",
    "Sigvane_5GNR_PCTEL_mib",
    "Sigvane_5GNR_RadioBearerConfig",
    "Sigvane_5GNR_MeasurementReport",
    "Sigvane_5GNR_measResultSCG_Failure",
    "Sigvane_5GNR_MeasConfig",
    "Sigvane_5GNR_DM_Requirement",
    "Sigvane_5GNR_rrcSetupRequest",
    "Sigvane_5GNR_rrcsetupcomplete",
    "Sigvane_5GNR_rrcresumerequest_Data",
    "Sigvane_5GNR_rrcresumerequest1_Data",
    "Sigvane_5GNR_rrcresume_Data",
    "Sigvane_5GNR_rrcresumecomplete_Data",
    "Sigvane_5GNR_rrcRelease_Data",
    "Sigvane_5GNR_mobilityFromNRCommand_Data_V2",
    "Sigvane_5GNR_Paging_Data",
    "Sigvane_5GNR_mrdc_SecondaryCellGroup_Data",
    "Sigvane_5GNR_locationMeasurementIndication_Data",
    "Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data",
    "Sigvane_5GNR_ueCapabilityInformation_Nr",
    "Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr",
    "Sigvane_5GNR_SIB",
    "Sigvane_5GNR_secondaryCellGroup",
    "Sigvane_5GNR_secondaryCellGroup_v2",
    "Sigvane_5GNR_secondaryCellGroup_spCellConfig",
    "Sigvane_5GNR_secondaryCellGroup_spCellConfig_v2",
    "Sigvane_5GNR_secondaryCellGroup_sCellToAddModList",
    "Sigvane_5GNR_secondaryCellGroup_sCellToAddModList_v2",
    "Sigvane_5GNR_secondaryCellGroup_Data_DM",
    "Sigvane_5GNR_SIB1",
    "Sigvane_5GNR_CellGroupConfig_configuredGrantConfig_Data",
    "Sigvane_5GNR_initialUplinkBWP_Pucch",
    "Sigvane_5GNR_srs_Config_Data",
    "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data",
    "Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data",
    "Sigvane_5GNR_mobilityFromNRCommand_Data",
    "Sigvane_5GNR_mcgFailureInformation_r16_Data",
    "Sigvane_5GNR_measurementReport_locationInfo_r16_Data",
};

#define NR_FN(name) lib.fn<decltype(&name)>(#name)
using RecordFn = int (*)(int, const unsigned char*, int, void*);
using CharRecordFn = int (*)(int, const unsigned char*, int, char*);

void Text(Library& lib, const Input& in) {
  int n = 0;
  // arg 0 is the flags' second octet: 0x80 asks for the capability containers.
  const int flags = int(unsigned(in.arg[0]) << 8);
  NR_FN(Sigvane)(in.channel, in.data, in.length, &n, flags);
  NR_FN(Sigvane38331)(in.channel, in.data, in.length, &n, flags);
}

void Chosen(Library& lib, const Input& in) {
  Ints record(SIGVANE_CHOSEN_RECORD_INTS, in);
  short kind = 0;
  NR_FN(Sigvane38331_GetChosen)(in.channel, in.data, in.length, &kind, record.get(), in.arg[1]);
}

// A walk of the decoded tree through every kind of read, bounded in depth and
// in the nodes it visits.
class Walker {
 public:
  Walker(Library& lib, const Input& in)
      : member_(NR_FN(Sigvane_Multi_Member)),
        chosen_(NR_FN(Sigvane_Multi_Chosen)),
        value_(NR_FN(Sigvane_Multi_Value)),
        bits_(NR_FN(Sigvane_Multi_Bits)),
        octets_(NR_FN(Sigvane_Multi_Octets)),
        count_(NR_FN(Sigvane_Multi_Count)),
        item_(NR_FN(Sigvane_Multi_Item)),
        print_(NR_FN(Sigvane_Multi_Print)),
        capacity_(in.arg[3] > 0 ? std::min(in.arg[3], 4096) : 0),
        printSize_(in.arg[2] > 0 ? std::min(in.arg[2], 4096) : 1) {}

  void Walk(SigvaneNode node, int depth) {
    if (depth > 24 || ++visited_ > 600) return;
    long long v = 0;
    value_(node, &v);
    {
      Record out(capacity_, 0);
      bits_(node, out.get(), capacity_);
      octets_(node, out.get(), capacity_);
    }
    const int count = count_(node);
    for (int i = -1; i <= std::min(count, 6); ++i) {
      SigvaneNode child{};
      if (item_(node, i, &child) == 1) Walk(child, depth + 1);
    }
    SigvaneNode child{};
    const char* name = nullptr;
    if (chosen_(node, &child, &name) > 0) {
      Walk(child, depth + 1);
      SigvaneNode again{};
      if (name != nullptr && member_(node, name, &again) > 0) Walk(again, depth + 1);
    }
    for (const char* m : kMembers) {
      SigvaneNode next{};
      if (member_(node, m, &next) > 0) Walk(next, depth + 1);
    }
    if (depth < 3) {
      Record text(size_t(printSize_), 0);
      print_(node, "walk", text.as<char>(), printSize_);
    }
  }

 private:
  // Members the walk asks every node for: those of the messages' outer
  // layers and some deeper ones, and one no type has.
  static constexpr const char* kMembers[] = {"message",
                                             "c1",
                                             "criticalExtensions",
                                             "rrcReconfiguration",
                                             "rrcSetup",
                                             "rrc-TransactionIdentifier",
                                             "radioBearerConfig",
                                             "secondaryCellGroup",
                                             "masterCellGroup",
                                             "measConfig",
                                             "nonCriticalExtension",
                                             "lateNonCriticalExtension",
                                             "spCellConfig",
                                             "systemFrameNumber",
                                             "pagingRecordList",
                                             "ue-CapabilityRAT-ContainerList",
                                             "measResults",
                                             "rf-Parameters",
                                             "no-such-member",
                                             ""};
  decltype(&Sigvane_Multi_Member) member_;
  decltype(&Sigvane_Multi_Chosen) chosen_;
  decltype(&Sigvane_Multi_Value) value_;
  decltype(&Sigvane_Multi_Bits) bits_;
  decltype(&Sigvane_Multi_Octets) octets_;
  decltype(&Sigvane_Multi_Count) count_;
  decltype(&Sigvane_Multi_Item) item_;
  decltype(&Sigvane_Multi_Print) print_;
  int capacity_;
  int printSize_;
  int visited_ = 0;
};

void Multi(Library& lib, const Input& in) {
  // The caller's text: arg 0 bytes, zero-terminated; a size of 0 or less is
  // passed as it is with one octet behind it.
  const int textSize = in.arg[0] > 0 ? std::min(in.arg[0], 200000) : in.arg[0];
  Record text(size_t(textSize > 0 ? textSize : 1), 0);
  Record object(SIGVANE_MULTI_OBJECT_SIZE, 0);
  Walker walker(lib, in);
  SigvaneNode root{};
  NR_FN(Sigvane_Multi_Root)(object.get(), &root);
  int outLength = 0;
  const unsigned channel = unsigned(in.channel);
  NR_FN(Sigvane_Multi)
  (channel, in.data, in.length, text.as<char>(), &outLength, textSize, in.arg[1], object.get());
  if (NR_FN(Sigvane_Multi_Root)(object.get(), &root) == 1) walker.Walk(root, 0);
  // Freed under the same code, or (flag 0) under another whose low octet is
  // the same; the old nodes then read as nothing.
  NR_FN(Sigvane_free_Multi)(in.Null(0) ? channel + 256 : channel, object.get());
  Walker(lib, in).Walk(root, 0);
  NR_FN(Sigvane_Multi_Root)(object.get(), &root);
}

void Mib(Library& lib, const Input& in) {
  Record mib(SIGVANE_MIB_RECORD_SIZE, in), pctel(SIGVANE_PCTEL_MIB_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_mib)(in.channel, in.data, in.length, mib.get());
  NR_FN(Sigvane_5GNR_PCTEL_mib)(in.channel, in.data, in.length, pctel.get());
}

void BearersAndResults(Library& lib, const Input& in) {
  Record bearers(SIGVANE_RADIO_BEARER_CONFIG_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_RadioBearerConfig)(in.channel, in.data, in.length, bearers.get());
  Record report(SIGVANE_MEASUREMENT_REPORT_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_MeasurementReport)(in.channel, in.data, in.length, report.get());
  Record scg(SIGVANE_MEAS_RESULT_SCG_FAILURE_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_measResultSCG_Failure)(in.channel, in.data, in.length, scg.get());
}

void MeasConfig(Library& lib, const Input& in) {
  Record record(SIGVANE_MEAS_CONFIG_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_MeasConfig)(in.channel, in.data, in.length, record.get());
}

// The procedure exports with one record, by its size; arg 0 picks one (1 the
// first), or 0 and from 11 on every one.
void Procedures(Library& lib, const Input& in) {
  const auto& plain = rrc::nr::kProcedureRecordExports;
  const size_t count = sizeof plain / sizeof plain[0];
  const unsigned pick = unsigned(in.arg[0]);
  for (size_t i = 0; i < count; ++i) {
    if (pick != 0 && pick - 1 < count && pick - 1 != i) continue;
    Record r(plain[i].size, in);
    if (plain[i].charRecord)
      lib.fn<CharRecordFn>(plain[i].name)(in.channel, in.data, in.length, r.as<char>());
    else
      lib.fn<RecordFn>(plain[i].name)(in.channel, in.data, in.length, r.get());
  }
}

void ProcedureContainers(Library& lib, const Input& in) {
  Record release(SIGVANE_RRC_RELEASE_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_rrcRelease_Data)(in.channel, in.data, in.length, in.arg[1], release.get());
  // The E-UTRA container's buffer: arg 0 octets (at most 64 KiB), its size
  // passed as it is.
  const unsigned room = unsigned(std::clamp(in.arg[0], 0, 65536));
  Record mobility(SIGVANE_MOBILITY_FROM_NR_RECORD_SIZE, in), container(room, in);
  unsigned size = room;
  NR_FN(Sigvane_5GNR_mobilityFromNRCommand_Data_V2)
  (in.channel, in.data, in.length, in.arg[1], mobility.get(), container.get(), &size);
  Record mrdc(SIGVANE_MRDC_SCG_RECORD_SIZE, in), scg(SIGVANE_MRDC_CONTAINER_MIN, in);
  unsigned length = unsigned(in.arg[2]);
  NR_FN(Sigvane_5GNR_mrdc_SecondaryCellGroup_Data)
  (in.channel, in.data, in.length, mrdc.get(), scg.get(), &length);
}

// Flag 0 picks the NR capability export, else the MR-DC one.
void Capabilities(Library& lib, const Input& in) {
  if (in.Null(0)) {
    Record nr(SIGVANE_UE_NR_CAPABILITY_RECORD_SIZE, in);
    NR_FN(Sigvane_5GNR_ueCapabilityInformation_Nr)(in.channel, in.data, in.length, nr.get());
    return;
  }
  // The MR-DC record, its text asked for (-1) when arg 0 is 0, else the
  // status holds arg 0.
  Record mrdc(SIGVANE_UE_MRDC_CAPABILITY_RECORD_SIZE, in);
  mrdc.PutInt(SIGVANE_MRDC_TEXT_STATUS, in.arg[0] == 0 ? -1 : in.arg[0]);
  NR_FN(Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr)(in.channel, in.data, in.length, mrdc.get());
}

void SystemInformation(Library& lib, const Input& in) {
  Record sib(SIGVANE_SIB_RECORD_SIZE, in);
  // The int32 at 0 holding 1 asks for the type only.
  sib.PutInt(0, in.arg[1]);
  NR_FN(Sigvane_5GNR_SIB)(in.channel, in.data, in.length, sib.get(), in.arg[0]);
  Record sib1(SIGVANE_SIB1_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_SIB1)(in.channel, in.data, in.length, sib1.get());
}

void CellGroup(Library& lib, const Input& in) {
  Record group(SIGVANE_CELL_GROUP_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_secondaryCellGroup)(in.channel, in.data, in.length, group.get());
  NR_FN(Sigvane_5GNR_secondaryCellGroup_v2)(in.channel, in.data, in.length, group.get(), in.arg[0]);
  Record dm(SIGVANE_CELL_GROUP_DM_RECORD_SIZE, in);
  Ints bands(SIGVANE_CELL_GROUP_DM_BANDS, in);
  NR_FN(Sigvane_5GNR_secondaryCellGroup_Data_DM)
  (in.channel, in.data, in.length, dm.get(), bands.Or<int32_t>(in.Null(0)));
}

// Flag 0 picks the forms without a selector (SpCell, SCell).
void SpCell(Library& lib, const Input& in) {
  Record sp(SIGVANE_SP_CELL_CONFIG_RECORD_SIZE, in);
  if (in.Null(0))
    NR_FN(Sigvane_5GNR_secondaryCellGroup_spCellConfig)(in.channel, in.data, in.length, sp.get());
  else
    NR_FN(Sigvane_5GNR_secondaryCellGroup_spCellConfig_v2)
  (in.channel, in.data, in.length, sp.get(), in.arg[0]);
}

void SCell(Library& lib, const Input& in) {
  Record s(SIGVANE_SCELL_CONFIG_RECORD_SIZE, in);
  if (in.Null(0)) NR_FN(Sigvane_5GNR_secondaryCellGroup_sCellToAddModList)
  (in.channel, in.data, in.length, s.get(), in.arg[1]);
  else NR_FN(Sigvane_5GNR_secondaryCellGroup_sCellToAddModList_v2)(in.channel, in.data, in.length,
                                                                   s.get(), in.arg[1], in.arg[0]);
}

// The uplink bandwidth part exports: arg 0 the BWP or SCell position, 1 the
// cell group, 2 the BWP type, 3 the item position.
void UplinkBwps(Library& lib, const Input& in) {
  Record grant(SIGVANE_CONFIGURED_GRANT_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_CellGroupConfig_configuredGrantConfig_Data)
  (in.channel, in.data, in.length, grant.get(), in.arg[0], in.arg[1], in.arg[2]);
  Record pucch(SIGVANE_PUCCH_CONFIG_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_initialUplinkBWP_Pucch)
  (in.channel, in.data, in.length, pucch.get(), in.arg[0], in.arg[1], in.arg[2]);
  Record set(SIGVANE_SRS_RESOURCE_SET_RECORD_SIZE, in),
      resource(SIGVANE_SRS_RESOURCE_RECORD_SIZE, in), release(SIGVANE_SRS_RELEASE_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_srs_Config_Data)
  (in.channel, in.data, in.length, set.Or(in.Null(0)), resource.Or(in.Null(1)),
   release.Or(in.Null(2)), in.arg[3], in.arg[0], in.arg[1], in.arg[2]);
}

// The CSI exports: arg 0 the SCell position, 1 the cell group, 2 the serving
// cell, 3 the resource or report position.
void Csi(Library& lib, const Input& in) {
  Record resource(SIGVANE_NZP_CSI_RS_RESOURCE_RECORD_SIZE, in),
      lists(SIGVANE_CSI_RESOURCE_LISTS_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data)
  (in.channel, in.data, in.length, resource.Or(in.Null(0)), lists.Or(in.Null(1)), in.arg[3],
   in.arg[1], in.arg[2], in.arg[0]);
  Record report(SIGVANE_CSI_REPORT_CONFIG_RECORD_SIZE, in);
  NR_FN(Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data)
  (in.channel, in.data, in.length, report.get(), in.arg[3], in.arg[1], in.arg[2], in.arg[0]);
}

// The exports that take any arguments and do nothing, called as they are
// declared: C++ cannot pass arguments to a function declared without any.
void NoOps(Library& lib, const Input&) {
  NR_FN(Sigvane_5GNR_mobilityFromNRCommand_Data)();
  NR_FN(Sigvane_5GNR_mcgFailureInformation_r16_Data)();
  NR_FN(Sigvane_5GNR_measurementReport_locationInfo_r16_Data)();
}

#undef NR_FN

const Step kSteps[] = {Text,
                       Chosen,
                       Multi,
                       Mib,
                       BearersAndResults,
                       MeasConfig,
                       Procedures,
                       ProcedureContainers,
                       Capabilities,
                       SystemInformation,
                       CellGroup,
                       SpCell,
                       SCell,
                       UplinkBwps,
                       Csi,
                       NoOps};

}  // namespace

const Driver& NrDriver() {
  static const Driver d = MakeDriver("Sigvane38331_F90", kExports, kSteps);
  return d;
}

}  // namespace rrcfuzz
