/*
 * Maps a dissector name, as tshark spells it for exported PDUs, to the protocol and message type
 * it stands for, using one table fixed at compile time. One function hands out the whole table for
 * listing; the other finds a single row by exact name. Both give views into the same constant
 * array, so nothing is allocated, there is no set-up call to make first, and concurrent readers
 * need no lock. The binary search relies on the order of the rows, which the compiler verifies, so
 * a row put in the wrong place stops the build.
 */
#include "capture/pdu_names.h"

#include <algorithm>
#include <iterator>

namespace capture {

namespace {

// tshark 4.0's exported-PDU names of the four protocols, each checked
// against tshark by tests/pdu_names_test.cpp; a name tshark gives the bare
// protocol ("rrc", which needs the channel from a lower layer) is not one.
// Kept sorted: a look-up is a binary search.
constexpr PduName kNames[] = {
    // LTE RRC (36.331), with NB-IoT, MBMS and sidelink
    {"lte-rrc.bcch.bch", "lte-rrc", "BCCH-BCH-Message"},
    {"lte-rrc.bcch.bch.mbms", "lte-rrc", "BCCH-BCH-Message-MBMS"},
    {"lte-rrc.bcch.bch.nb", "lte-rrc", "BCCH-BCH-Message-NB"},
    {"lte-rrc.bcch.bch.nb.tdd", "lte-rrc", "BCCH-BCH-Message-TDD-NB"},
    {"lte-rrc.bcch.dl.sch", "lte-rrc", "BCCH-DL-SCH-Message"},
    {"lte-rrc.bcch.dl.sch.br", "lte-rrc", "BCCH-DL-SCH-Message-BR"},
    {"lte-rrc.bcch.dl.sch.mbms", "lte-rrc", "BCCH-DL-SCH-Message-MBMS"},
    {"lte-rrc.bcch.dl.sch.nb", "lte-rrc", "BCCH-DL-SCH-Message-NB"},
    {"lte-rrc.dl.ccch", "lte-rrc", "DL-CCCH-Message"},
    {"lte-rrc.dl.ccch.nb", "lte-rrc", "DL-CCCH-Message-NB"},
    {"lte-rrc.dl.dcch", "lte-rrc", "DL-DCCH-Message"},
    {"lte-rrc.dl.dcch.nb", "lte-rrc", "DL-DCCH-Message-NB"},
    {"lte-rrc.mcch", "lte-rrc", "MCCH-Message"},
    {"lte-rrc.pcch", "lte-rrc", "PCCH-Message"},
    {"lte-rrc.pcch.nb", "lte-rrc", "PCCH-Message-NB"},
    {"lte-rrc.rrc_conn_reconf", "lte-rrc", "RRCConnectionReconfiguration"},
    {"lte-rrc.rrc_conn_reconf_compl", "lte-rrc", "RRCConnectionReconfigurationComplete"},
    {"lte-rrc.sbcch.sl.bch", "lte-rrc", "SBCCH-SL-BCH-Message"},
    {"lte-rrc.sbcch.sl.bch.v2x", "lte-rrc", "SBCCH-SL-BCH-Message-V2X-r14"},
    {"lte-rrc.sc.mcch", "lte-rrc", "SC-MCCH-Message-r13"},
    {"lte-rrc.sc.mcch.nb", "lte-rrc", "SC-MCCH-Message-NB"},
    {"lte-rrc.systeminformationblocktype1_v890_ies", "lte-rrc",
     "SystemInformationBlockType1-v890-IEs"},
    {"lte-rrc.ue_cap_info", "lte-rrc", "UECapabilityInformation"},
    {"lte-rrc.ue_eutra_cap", "lte-rrc", "UE-EUTRA-Capability"},
    {"lte-rrc.ue_eutra_cap.msg", "lte-rrc", "UE-EUTRA-Capability"},
    {"lte-rrc.ue_paging_coverage_info", "lte-rrc", "UEPagingCoverageInformation"},
    {"lte-rrc.ue_paging_coverage_info.nb", "lte-rrc", "UEPagingCoverageInformation-NB"},
    {"lte-rrc.ue_radio_access_cap_info", "lte-rrc", "UERadioAccessCapabilityInformation"},
    {"lte-rrc.ue_radio_access_cap_info.msg", "lte-rrc", "UERadioAccessCapabilityInformation"},
    {"lte-rrc.ue_radio_access_cap_info.nb", "lte-rrc", "UERadioAccessCapabilityInformation-NB"},
    {"lte-rrc.ue_radio_paging_info", "lte-rrc", "UERadioPagingInformation"},
    {"lte-rrc.ue_radio_paging_info.nb", "lte-rrc", "UERadioPagingInformation-NB"},
    {"lte-rrc.ul.ccch", "lte-rrc", "UL-CCCH-Message"},
    {"lte-rrc.ul.ccch.nb", "lte-rrc", "UL-CCCH-Message-NB"},
    {"lte-rrc.ul.dcch", "lte-rrc", "UL-DCCH-Message"},
    {"lte-rrc.ul.dcch.nb", "lte-rrc", "UL-DCCH-Message-NB"},
    // The same under the names of older releases, which tshark still takes
    {"lte_rrc.bcch_bch", "lte-rrc", "BCCH-BCH-Message"},
    {"lte_rrc.bcch_bch.mbms", "lte-rrc", "BCCH-BCH-Message-MBMS"},
    {"lte_rrc.bcch_bch.nb", "lte-rrc", "BCCH-BCH-Message-NB"},
    {"lte_rrc.bcch_bch.nb.tdd", "lte-rrc", "BCCH-BCH-Message-TDD-NB"},
    {"lte_rrc.bcch_dl_sch", "lte-rrc", "BCCH-DL-SCH-Message"},
    {"lte_rrc.bcch_dl_sch.mbms", "lte-rrc", "BCCH-DL-SCH-Message-MBMS"},
    {"lte_rrc.bcch_dl_sch.nb", "lte-rrc", "BCCH-DL-SCH-Message-NB"},
    {"lte_rrc.bcch_dl_sch_br", "lte-rrc", "BCCH-DL-SCH-Message-BR"},
    {"lte_rrc.dl_ccch", "lte-rrc", "DL-CCCH-Message"},
    {"lte_rrc.dl_ccch.nb", "lte-rrc", "DL-CCCH-Message-NB"},
    {"lte_rrc.dl_dcch", "lte-rrc", "DL-DCCH-Message"},
    {"lte_rrc.dl_dcch.nb", "lte-rrc", "DL-DCCH-Message-NB"},
    {"lte_rrc.handover_prep_info", "lte-rrc", "HandoverPreparationInformation"},
    {"lte_rrc.mcch", "lte-rrc", "MCCH-Message"},
    {"lte_rrc.pcch", "lte-rrc", "PCCH-Message"},
    {"lte_rrc.pcch.nb", "lte-rrc", "PCCH-Message-NB"},
    {"lte_rrc.sbcch_sl_bch", "lte-rrc", "SBCCH-SL-BCH-Message"},
    {"lte_rrc.sbcch_sl_bch.v2x", "lte-rrc", "SBCCH-SL-BCH-Message-V2X-r14"},
    {"lte_rrc.sc_mcch", "lte-rrc", "SC-MCCH-Message-r13"},
    {"lte_rrc.sc_mcch.nb", "lte-rrc", "SC-MCCH-Message-NB"},
    {"lte_rrc.ul_ccch", "lte-rrc", "UL-CCCH-Message"},
    {"lte_rrc.ul_ccch.nb", "lte-rrc", "UL-CCCH-Message-NB"},
    {"lte_rrc.ul_dcch", "lte-rrc", "UL-DCCH-Message"},
    {"lte_rrc.ul_dcch.nb", "lte-rrc", "UL-DCCH-Message-NB"},
    // NR RRC (38.331); tshark registers several names twice ("..._msg")
    {"nr-rrc.bcch.bch", "nr-rrc", "BCCH-BCH-Message"},
    {"nr-rrc.bcch.dl.sch", "nr-rrc", "BCCH-DL-SCH-Message"},
    {"nr-rrc.cellgroupconfig_msg", "nr-rrc", "CellGroupConfig"},
    {"nr-rrc.cg_configinfo", "nr-rrc", "CG-ConfigInfo"},
    {"nr-rrc.dl.ccch", "nr-rrc", "DL-CCCH-Message"},
    {"nr-rrc.dl.ccch_msg_msg", "nr-rrc", "DL-CCCH-Message"},
    {"nr-rrc.dl.dcch", "nr-rrc", "DL-DCCH-Message"},
    {"nr-rrc.dl.dcch_msg_msg", "nr-rrc", "DL-DCCH-Message"},
    {"nr-rrc.handovercommand_msg", "nr-rrc", "HandoverCommand"},
    {"nr-rrc.handoverpreparationinformation_msg", "nr-rrc", "HandoverPreparationInformation"},
    {"nr-rrc.mcch", "nr-rrc", "MCCH-Message-r17"},
    {"nr-rrc.measconfig_msg", "nr-rrc", "MeasConfig"},
    {"nr-rrc.measgapconfig_msg", "nr-rrc", "MeasGapConfig"},
    {"nr-rrc.pcch", "nr-rrc", "PCCH-Message"},
    {"nr-rrc.radiobearerconfig", "nr-rrc", "RadioBearerConfig"},
    {"nr-rrc.rrc_reconf", "nr-rrc", "RRCReconfiguration"},
    {"nr-rrc.rrc_reconf_msg", "nr-rrc", "RRCReconfiguration"},
    {"nr-rrc.sbcch.sl.bch", "nr-rrc", "SBCCH-SL-BCH-Message"},
    {"nr-rrc.scch", "nr-rrc", "SCCH-Message"},
    {"nr-rrc.ue_capabilityrat_containerlist", "nr-rrc", "UE-CapabilityRAT-ContainerList"},
    {"nr-rrc.ue_mrdc_cap", "nr-rrc", "UE-MRDC-Capability"},
    {"nr-rrc.ue_mrdc_cap_msg", "nr-rrc", "UE-MRDC-Capability"},
    {"nr-rrc.ue_nr_cap", "nr-rrc", "UE-NR-Capability"},
    {"nr-rrc.ue_nr_cap_msg", "nr-rrc", "UE-NR-Capability"},
    {"nr-rrc.ue_radio_access_cap_info", "nr-rrc", "UERadioAccessCapabilityInformation"},
    {"nr-rrc.ue_radio_access_cap_info_msg", "nr-rrc", "UERadioAccessCapabilityInformation"},
    {"nr-rrc.ue_radio_paging_info", "nr-rrc", "UERadioPagingInformation"},
    {"nr-rrc.ul.ccch", "nr-rrc", "UL-CCCH-Message"},
    {"nr-rrc.ul.ccch1", "nr-rrc", "UL-CCCH1-Message"},
    {"nr-rrc.ul.ccch_msg_msg", "nr-rrc", "UL-CCCH-Message"},
    {"nr-rrc.ul.dcch", "nr-rrc", "UL-DCCH-Message"},
    {"nr-rrc.ul.dcch_msg_msg", "nr-rrc", "UL-DCCH-Message"},
    // WCDMA RRC (25.331): channels, system information blocks, inter-RAT and
    // relocation containers
    {"rrc.bcch.bch", "rrc", "BCCH-BCH-Message"},
    {"rrc.bcch.bch2", "rrc", "BCCH-BCH2-Message"},
    {"rrc.bcch.fach", "rrc", "BCCH-FACH-Message"},
    {"rrc.dl.ccch", "rrc", "DL-CCCH-Message"},
    {"rrc.dl.dcch", "rrc", "DL-DCCH-Message"},
    {"rrc.dl.shcch", "rrc", "DL-SHCCH-Message"},
    {"rrc.irat.ho_to_utran_cmd", "rrc", "HandoverToUTRANCommand"},
    {"rrc.irat.irat_ho_info", "rrc", "InterRATHandoverInfo"},
    {"rrc.mcch", "rrc", "MCCH-Message"},
    {"rrc.msch", "rrc", "MSCH-Message"},
    {"rrc.pcch", "rrc", "PCCH-Message"},
    {"rrc.s_to_trnc_cont", "rrc", "ToTargetRNC-Container"},
    {"rrc.si.mib", "rrc", "MasterInformationBlock"},
    {"rrc.si.sb1", "rrc", "SysInfoTypeSB1"},
    {"rrc.si.sb2", "rrc", "SysInfoTypeSB2"},
    {"rrc.si.sb3", "rrc", "SysInfoTypeSB3"},
    {"rrc.si.sib1", "rrc", "SysInfoType1"},
    {"rrc.si.sib10", "rrc", "SysInfoType10"},
    {"rrc.si.sib11", "rrc", "SysInfoType11"},
    {"rrc.si.sib11bis", "rrc", "SysInfoType11bis"},
    {"rrc.si.sib11ter", "rrc", "SysInfoType11ter"},
    {"rrc.si.sib12", "rrc", "SysInfoType12"},
    {"rrc.si.sib13", "rrc", "SysInfoType13"},
    {"rrc.si.sib14", "rrc", "SysInfoType14"},
    {"rrc.si.sib15", "rrc", "SysInfoType15"},
    {"rrc.si.sib15bis", "rrc", "SysInfoType15bis"},
    {"rrc.si.sib16", "rrc", "SysInfoType16"},
    {"rrc.si.sib17", "rrc", "SysInfoType17"},
    {"rrc.si.sib18", "rrc", "SysInfoType18"},
    {"rrc.si.sib19", "rrc", "SysInfoType19"},
    {"rrc.si.sib2", "rrc", "SysInfoType2"},
    {"rrc.si.sib20", "rrc", "SysInfoType20"},
    {"rrc.si.sib21", "rrc", "SysInfoType21"},
    {"rrc.si.sib22", "rrc", "SysInfoType22"},
    {"rrc.si.sib23", "rrc", "SysInfoType23"},
    {"rrc.si.sib24", "rrc", "SysInfoType24"},
    {"rrc.si.sib25", "rrc", "SysInfoType25"},
    {"rrc.si.sib3", "rrc", "SysInfoType3"},
    {"rrc.si.sib4", "rrc", "SysInfoType4"},
    {"rrc.si.sib5", "rrc", "SysInfoType5"},
    {"rrc.si.sib5bis", "rrc", "SysInfoType5bis"},
    {"rrc.si.sib6", "rrc", "SysInfoType6"},
    {"rrc.si.sib7", "rrc", "SysInfoType7"},
    {"rrc.si.sib8", "rrc", "SysInfoType8"},
    {"rrc.si.sib9", "rrc", "SysInfoType9"},
    {"rrc.sysinfo", "rrc", "SystemInformation-BCH"},
    {"rrc.sysinfo.cont", "rrc", "System-Information-Container"},
    {"rrc.sysinfo2", "rrc", "SystemInformation2-BCH"},
    {"rrc.t_to_srnc_cont", "rrc", "TargetRNC-ToSourceRNC-Container"},
    {"rrc.ue_radio_access_cap_info", "rrc", "UE-RadioAccessCapabilityInfo"},
    {"rrc.ul.ccch", "rrc", "UL-CCCH-Message"},
    {"rrc.ul.dcch", "rrc", "UL-DCCH-Message"},
    {"rrc.ul.shcch", "rrc", "UL-SHCCH-Message"},
    // S1AP (36.413)
    {"s1ap", "s1ap", "S1AP-PDU"},
};

// Runs during compilation, which works because the table is constexpr and std::is_sorted is
// constexpr since C++20. Without it, a misplaced row would still compile, and the binary search
// could then miss that row or its neighbours while other names went on working. Equal names side
// by side pass this check, yet a look-up returns only the first of them, so keep each name unique.
static_assert(std::is_sorted(std::begin(kNames), std::end(kNames),
                             [](const PduName& a, const PduName& b) {
                               // The order is by character code, not by number or by the protocol
                               // groups: '-' comes before '.', then digits, then '_', then
                               // lower-case letters. So "rrc.si.sib19" stands before
                               // "rrc.si.sib2", "rrc.sysinfo.cont" before "rrc.sysinfo2", and all
                               // "lte-rrc" rows before the "lte_rrc" ones. The look-up below must
                               // compare in the same way; change one and the other has to follow.
                               return a.dissector < b.dissector;
                             }),
              "kNames must stay sorted by dissector name");

}  // namespace

// Gives the rows in table order, that is, sorted by dissector name. Older spellings and "_msg"
// twins are rows of their own, so the same protocol and message type can turn up more than once; a
// caller that wants distinct messages has to remove the repeats itself.
std::span<const PduName> PduNames() {
  // The array converts to a span that takes its length from the array type, so adding a row needs
  // no count to be updated. The span owns nothing, but the array has static storage, so it stays
  // valid until the program ends.
  return kNames;
}

// Returns the row whose name equals the argument exactly, or nullptr if there is none, so callers
// must test the result before using it. Case matters and prefixes don't count: "s1ap" is found,
// "S1AP" is not. The pointer leads into the static table, so it must not be freed, and it outlives
// the string passed in, which is read only during the call.
const PduName* FindPduName(std::string_view dissector) {
  // One past the last row: it is the limit of the search and also what the search returns when
  // every name sorts before the one asked for. It must never be dereferenced.
  const PduName* const end = std::end(kNames);
  // Finds the first row whose name is not less than the one asked for, halving the range each
  // time, so about eight comparisons cover the table. The comparator takes a row on the left and a
  // plain name on the right, as std::lower_bound calls it, which saves building a dummy row for
  // the key.
  const PduName* at =
      std::lower_bound(std::begin(kNames), end, dissector,
                       [](const PduName& e, std::string_view name) { return e.dissector < name; });
  // The search gives a position, not a match, so both tests are needed, and the end test has to
  // come first because it guards the dereference. For "zzz" the search runs to the end and the
  // first test gives nullptr. For "rrc" it stops at "rrc.bcch.bch", the first longer name, and the
  // second test rejects it. An empty name stops at the first row and is rejected likewise.
  return at != end && at->dissector == dissector ? at : nullptr;
}

}  // namespace capture
