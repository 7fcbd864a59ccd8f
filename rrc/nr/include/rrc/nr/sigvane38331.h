#pragma once
// The exports of libSigvane38331_F90.so, the NR RRC decoder library. All of
// them use the C calling convention, are called by one thread at a time and
// never throw.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- text
// The returned text lives in the library's 6,000,000-byte buffer until the
// next text call. Bit 15 of flags: decode the UE capability containers of
// ueCapabilityInformation.
const char* Sigvane(int channelType, const unsigned char* data, int length, int* outLength,
                    int flags);
const char* Sigvane38331(int channelType, const unsigned char* data, int length, int* outLength,
                         int flags);

// ---- message kind
// record: 16 ints (SIGVANE_CHOSEN_RECORD_INTS). Returns 0, or nonzero when
// the call's codec session cannot be set up.
#define SIGVANE_CHOSEN_RECORD_INTS 16
int Sigvane38331_GetChosen(int channelType, const unsigned char* data, int length, short* kindCode,
                           int* record, int nasVersion);

// ---- multi-decode
// The caller's object: an opaque block of SIGVANE_MULTI_OBJECT_SIZE bytes
// that holds a handle of the library's one decoded tree. The tree lives until
// Sigvane_free_Multi of the same object or the next Sigvane_Multi; a freed or
// replaced object answers every walk empty.
#define SIGVANE_MULTI_OBJECT_SIZE 16
// text: textSize bytes holding a zero-terminated text in every mode; its
// length is stored through outLength.
int Sigvane_Multi(unsigned channelType, const unsigned char* data, int length, char* text,
                  int* outLength, int textSize, int mode, void* object);
int Sigvane_free_Multi(unsigned channelType, void* object);

// A place in the decoded tree. A node of a freed or replaced tree reads as
// nothing (and is never dereferenced).
typedef struct SigvaneNode {
  uint64_t generation;
  const void* value;
} SigvaneNode;

// The decoded value of the object; 1, or 0 when the object holds none.
int Sigvane_Multi_Root(const void* object, SigvaneNode* out);
// A SEQUENCE member or CHOICE alternative by its module name: 1 encoded,
// 2 absent but given by its DEFAULT (its value can be read), 0 absent or not
// chosen, -1 when the name is not one of the type's or the node is stale.
int Sigvane_Multi_Member(SigvaneNode node, const char* name, SigvaneNode* out);
// CHOICE: the 1-based position of the chosen alternative (0: none) with the
// alternative and its name (valid while the library is loaded).
int Sigvane_Multi_Chosen(SigvaneNode node, SigvaneNode* out, const char** name);
// INTEGER value, ENUMERATED 0-based index, BOOLEAN 0 or 1: 1 when read.
int Sigvane_Multi_Value(SigvaneNode node, long long* out);
// BIT STRING: the bit count (-1 when not one), its octets copied up to
// capacity, first bit in the most significant bit of the first octet.
int Sigvane_Multi_Bits(SigvaneNode node, unsigned char* out, int capacity);
// OCTET STRING, character string: the octet count (-1 when not one), the
// octets copied up to capacity.
int Sigvane_Multi_Octets(SigvaneNode node, unsigned char* out, int capacity);
// SEQUENCE OF: the item count (-1 when not one) and item i (1, or 0 past the
// end).
int Sigvane_Multi_Count(SigvaneNode node);
int Sigvane_Multi_Item(SigvaneNode node, int index, SigvaneNode* out);
// The node as text under name, zero-terminated within textSize; returns the
// length written.
int Sigvane_Multi_Print(SigvaneNode node, const char* name, char* text, int textSize);

// ---- extraction
// MibRecord: 22 bytes; PctelMibRecord: 40 bytes.
#define SIGVANE_MIB_RECORD_SIZE 22
#define SIGVANE_PCTEL_MIB_RECORD_SIZE 40
int Sigvane_5GNR_mib(int channelType, const unsigned char* data, int length, void* record);
int Sigvane_5GNR_PCTEL_mib(int channelType, const unsigned char* data, int length, void* record);
// RadioBearerConfigRecord: 15,015 bytes. Channel types 103 (RadioBearerConfig),
// 104 (RRCReconfiguration), 4 (rrcReconfiguration or rrcResume) and 3
// (rrcSetup); 1 when the record was filled.
#define SIGVANE_RADIO_BEARER_CONFIG_RECORD_SIZE 15015
int Sigvane_5GNR_RadioBearerConfig(int channelType, const unsigned char* data, int length,
                                   void* record);
// MeasurementReportRecord: 348,770 bytes. Channel types 114 (MeasurementReport)
// and 6 (UL-DCCH-Message); 1 when a serving result or a neighbour list was
// copied.
#define SIGVANE_MEASUREMENT_REPORT_RECORD_SIZE 348770
int Sigvane_5GNR_MeasurementReport(int channelType, const unsigned char* data, int length,
                                   void* record);
// MeasResultScgFailureRecord: 348,708 bytes. Any channel type: the octets are
// a MeasResultSCG-Failure; 1 when a frequency's results were copied.
#define SIGVANE_MEAS_RESULT_SCG_FAILURE_RECORD_SIZE 348708
int Sigvane_5GNR_measResultSCG_Failure(int channelType, const unsigned char* data, int length,
                                       void* record);
// ---- measurement configuration
// MeasConfigRecord: 26,100,255 bytes. Channel types 104 (RRCReconfiguration),
// 4 (DL-DCCH rrcReconfiguration) and 116 (MeasConfig); 1 when a MeasConfig
// was copied. The per-event counters are only incremented: the caller sets
// their start.
#define SIGVANE_MEAS_CONFIG_RECORD_SIZE 26100255
int Sigvane_5GNR_MeasConfig(int channelType, const unsigned char* data, int length, void* record);
// ---- procedure messages; each returns 1 when its record was filled unless
// said otherwise. Record sizes in bytes:
#define SIGVANE_DM_REQUIREMENT_RECORD_SIZE 8
#define SIGVANE_RRC_SETUP_REQUEST_RECORD_SIZE 19
#define SIGVANE_RRC_SETUP_COMPLETE_RECORD_SIZE 194
#define SIGVANE_RESUME_REQUEST_RECORD_SIZE 17
#define SIGVANE_RRC_RESUME_RECORD_SIZE 2
#define SIGVANE_RRC_RESUME_COMPLETE_RECORD_SIZE 6
#define SIGVANE_RRC_RELEASE_RECORD_SIZE 34366
#define SIGVANE_MOBILITY_FROM_NR_RECORD_SIZE 14
#define SIGVANE_PAGING_RECORD_SIZE 1089
#define SIGVANE_MRDC_SCG_RECORD_SIZE 22
#define SIGVANE_LOCATION_MEASUREMENT_RECORD_SIZE 41
#define SIGVANE_V1530_RECORD_SIZE 8
// Channel types 102 (RRCReconfigurationComplete) and 6 (UL-DCCH).
int Sigvane_5GNR_DM_Requirement(int channelType, const unsigned char* data, int length,
                                void* record);
// Channel type 5 (UL-CCCH): 1 for every message that decodes; the record is
// filled for an rrcSetupRequest only.
int Sigvane_5GNR_rrcSetupRequest(int channelType, const unsigned char* data, int length,
                                 void* record);
// Channel type 6 (UL-DCCH).
int Sigvane_5GNR_rrcsetupcomplete(int channelType, const unsigned char* data, int length,
                                  void* record);
// Channel type 5 (UL-CCCH), and 7 (UL-CCCH1) for the second.
int Sigvane_5GNR_rrcresumerequest_Data(int channelType, const unsigned char* data, int length,
                                       void* record);
int Sigvane_5GNR_rrcresumerequest1_Data(int channelType, const unsigned char* data, int length,
                                        void* record);
// Channel type 4 (DL-DCCH) for rrcResume, 6 (UL-DCCH) for rrcResumeComplete:
// 1 for every such message.
int Sigvane_5GNR_rrcresume_Data(int channelType, const unsigned char* data, int length,
                                char* record);
int Sigvane_5GNR_rrcresumecomplete_Data(int channelType, const unsigned char* data, int length,
                                        char* record);
// Channel type 4 (DL-DCCH): 1 for every rrcRelease.
int Sigvane_5GNR_rrcRelease_Data(int channelType, const unsigned char* data, int length, int unused,
                                 void* record);
// Channel type 4 (DL-DCCH): 1 when targetRAT-Type is eutra. The E-UTRA
// container is copied to containerOut when it is shorter than *containerSize,
// which then holds its length.
int Sigvane_5GNR_mobilityFromNRCommand_Data_V2(int channelType, const unsigned char* data,
                                               int length, int unused, void* record,
                                               unsigned char* containerOut,
                                               unsigned int* containerSize);
// Channel type 2 (PCCH).
int Sigvane_5GNR_Paging_Data(int channelType, const unsigned char* data, int length, void* record);
// Any channel type: the octets are a DL-DCCH message. containerOut holds at
// least SIGVANE_MRDC_CONTAINER_MIN bytes; an nr-SCG container longer than
// that is not copied and *containerLength is set to 0xFFFFFFFF.
#define SIGVANE_MRDC_CONTAINER_MIN 9999
int Sigvane_5GNR_mrdc_SecondaryCellGroup_Data(int channelType, const unsigned char* data,
                                              int length, void* record, unsigned char* containerOut,
                                              unsigned int* containerLength);
// Channel type 6 (UL-DCCH).
int Sigvane_5GNR_locationMeasurementIndication_Data(int channelType, const unsigned char* data,
                                                    int length, char* record);
// Channel types 104 (RRCReconfiguration) and 4 (DL-DCCH): always 0; the
// caller reads the flags.
int Sigvane_5GNR_RRCReconfiguration_v1530_IEs_Data(int channelType, const unsigned char* data,
                                                   int length, void* record);
// ---- UE capabilities
// UeNrCapabilityRecord: 22,272,232 bytes. Channel types 100 (UE-NR-Capability)
// and 6 (ueCapabilityInformation: its last nr container, as far as it
// decodes); 1 when a capability was copied.
#define SIGVANE_UE_NR_CAPABILITY_RECORD_SIZE 22272232
int Sigvane_5GNR_ueCapabilityInformation_Nr(int channelType, const unsigned char* data, int length,
                                            void* record);
// UeMrdcCapabilityRecord: 22,265,254 bytes. Any channel type: the octets are
// one UE-MRDC-Capability. A caller that writes -1 into the int32 at
// SIGVANE_MRDC_TEXT_STATUS gets the printed capability (at most 100,000
// bytes with its NUL) at SIGVANE_MRDC_TEXT, its length before it and 7 in the
// status.
#define SIGVANE_UE_MRDC_CAPABILITY_RECORD_SIZE 22265254
#define SIGVANE_MRDC_TEXT_STATUS 22165246
#define SIGVANE_MRDC_TEXT 22165254
int Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr(int channelType, const unsigned char* data,
                                                  int length, void* record);
// ---- system information
// SibRecord: at least 33,052 bytes (its largest layout, SIB4). Channel type 1
// (BCCH-DL-SCH systemInformation): the block at 0-based `count` of
// sib-TypeAndInfo; the int32 at 0 gets its type (1 sib2 .. 8 sib9) and the
// rest that block's layout. A record holding 1 at 0 gets the type only.
// 1 when there is a block at `count`.
#define SIGVANE_SIB_RECORD_SIZE 33052
int Sigvane_5GNR_SIB(int channelType, const unsigned char* data, int length, void* record,
                     int count);
// ---- cell-group configuration
// Channel types 104 (RRCReconfiguration) and 4 (DL-DCCH rrcReconfiguration):
// selector 0 the secondaryCellGroup, 1 the masterCellGroup of the v1530
// extension; 4 with rrcResume and 3 (DL-CCCH rrcSetup): selector 1 the
// masterCellGroup; 110 (CellGroupConfig): the value itself, any selector.
// The forms without _v2 pass selector 0. 1 when the record was filled.
// CellGroupConfigRecord: 8,786 bytes.
#define SIGVANE_CELL_GROUP_RECORD_SIZE 8786
int Sigvane_5GNR_secondaryCellGroup(int channelType, const unsigned char* data, int length,
                                    void* record);
int Sigvane_5GNR_secondaryCellGroup_v2(int channelType, const unsigned char* data, int length,
                                       void* record, int selector);
// SpCellConfigRecord: 2,599,442 bytes. The transaction identifier at 0 is
// written for an RRCReconfiguration whatever else is found; 1 only when
// spCellConfig is there.
#define SIGVANE_SP_CELL_CONFIG_RECORD_SIZE 2599442
int Sigvane_5GNR_secondaryCellGroup_spCellConfig(int channelType, const unsigned char* data,
                                                 int length, void* record);
int Sigvane_5GNR_secondaryCellGroup_spCellConfig_v2(int channelType, const unsigned char* data,
                                                    int length, void* record, int selector);
// SCellConfigRecord: 2,571,917 bytes; entry number index (from 0) of
// sCellToAddModList; 0 and nothing written when there is none.
#define SIGVANE_SCELL_CONFIG_RECORD_SIZE 2571917
int Sigvane_5GNR_secondaryCellGroup_sCellToAddModList(int channelType, const unsigned char* data,
                                                      int length, void* record, int index);
int Sigvane_5GNR_secondaryCellGroup_sCellToAddModList_v2(int channelType, const unsigned char* data,
                                                         int length, void* record, int index,
                                                         int selector);
// CellGroupDmRecord: 16 bytes; channel type 104 only. bands: the caller's
// array of at least SIGVANE_CELL_GROUP_DM_BANDS int32 (or null).
#define SIGVANE_CELL_GROUP_DM_RECORD_SIZE 16
#define SIGVANE_CELL_GROUP_DM_BANDS 32
int Sigvane_5GNR_secondaryCellGroup_Data_DM(int channelType, const unsigned char* data, int length,
                                            void* record, int32_t* bands);

// Sib1Record: 14,833 bytes. Channel type 1 (BCCH-DL-SCH
// systemInformationBlockType1); 1 when the record was filled. The record is
// not cleared: fields of absent elements keep the caller's values.
#define SIGVANE_SIB1_RECORD_SIZE 14833
int Sigvane_5GNR_SIB1(int channelType, const unsigned char* data, int length, void* record);

// ---- one uplink bandwidth part of the special cell
// bwpType 0: uplinkConfig's initialUplinkBWP; 1: supplementaryUplink's
// initialUplinkBWP, only for a cell without uplinkConfig; 2: entry bwpPosition
// (from 0, at most 4) of uplinkBWP-ToAddModList, whose bwp-Id is written at
// offset 0. Channel types and cellGroup as for the cell-group exports (3 finds
// nothing). ConfiguredGrantRecord: 623 bytes; 1 when a set-up
// configuredGrantConfig was copied.
#define SIGVANE_CONFIGURED_GRANT_RECORD_SIZE 623
int Sigvane_5GNR_CellGroupConfig_configuredGrantConfig_Data(int channelType,
                                                            const unsigned char* data, int length,
                                                            void* record, int bwpPosition,
                                                            int cellGroup, int bwpType);

// PucchConfigRecord: 13,113 bytes. bwpType as above, and 4 or 5: the SCell
// at position (from 0), its uplinkConfig's or supplementaryUplink's
// initialUplinkBWP; its sCellIndex is written at offset 0 and the result is 1
// once that SCell exists. A type 2 bwp-Id goes to offset 4; a supplementary
// uplink (type 1) counts only for a cell without uplinkConfig.
#define SIGVANE_PUCCH_CONFIG_RECORD_SIZE 13113
int Sigvane_5GNR_initialUplinkBWP_Pucch(int channelType, const unsigned char* data, int length,
                                        void* record, int position, int cellGroup, int bwpType);

// SrsResourceSetRecord (263 bytes), SrsResourceRecord (240) and
// SrsReleaseRecord (218), each may be null. bwpType 0 to 5 as above, but a
// supplementary uplink (type 1) counts beside uplinkConfig too; bwpPosition
// names the uplink BWP (type 2) or the SCell (4 and 5); itemPosition the
// resource set and resource, from 0. Every given record gets a type 2 bwp-Id
// at 4 and, once the SCell's SRS-Config is found, its sCellIndex at 0.
#define SIGVANE_SRS_RESOURCE_SET_RECORD_SIZE 263
#define SIGVANE_SRS_RESOURCE_RECORD_SIZE 240
#define SIGVANE_SRS_RELEASE_RECORD_SIZE 218
int Sigvane_5GNR_srs_Config_Data(int channelType, const unsigned char* data, int length, void* set,
                                 void* resource, void* release, int itemPosition, int bwpPosition,
                                 int cellGroup, int bwpType);

// NzpCsiRsResourceRecord (137 bytes) and CsiResourceListsRecord (141,815
// bytes), either may be null. The CSI-MeasConfig of the special cell
// (servingCell 0) or of the SCell at sCellPosition (servingCell 1, from 0),
// whose sCellIndex goes to offset 0 of every given record when it carries
// sCellConfigDedicated. The resource record gets the entry at
// resourcePosition of nzp-CSI-RS-ResourceToAddModList; the lists record the
// other resource lists and the release lists as text. 1 when the lists were
// copied or the resource was found; channel types and cellGroup as for the
// cell-group exports.
#define SIGVANE_NZP_CSI_RS_RESOURCE_RECORD_SIZE 137
#define SIGVANE_CSI_RESOURCE_LISTS_RECORD_SIZE 141815
int Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_nzp_CSI_RS_ResourceToAddModList_Data(
    int channelType, const unsigned char* data, int length, void* resource, void* lists,
    int resourcePosition, int cellGroup, int servingCell, int sCellPosition);
// CsiReportConfigRecord: 5,845 bytes. The CSI-ReportConfig at reportPosition
// (from 0) of a set-up CSI-MeasConfig: servingCell 0 takes the special
// cell's, 1 that of the SCell at sCellPosition (from 0) of sCellToAddModList,
// whose sCellIndex is written at offset 0 as soon as that SCell exists, even
// when the result is 0. Channel types and cellGroup as for the cell-group
// exports; 1 when the report was copied.
#define SIGVANE_CSI_REPORT_CONFIG_RECORD_SIZE 5845
int Sigvane_5GNR_CellGroupConfig_CSIMeasConfig_Data(int channelType, const unsigned char* data,
                                                    int length, void* record, int reportPosition,
                                                    int cellGroup, int servingCell,
                                                    int sCellPosition);

// Take any arguments, do nothing, return 0.
int Sigvane_5GNR_mobilityFromNRCommand_Data();
int Sigvane_5GNR_mcgFailureInformation_r16_Data();
int Sigvane_5GNR_measurementReport_locationInfo_r16_Data();

#ifdef __cplusplus
}
#endif
