#pragma once
// Internals of the LTE decoder library shared by its exports.

#include <stddef.h>
#include <stdint.h>

#include "asn1/lte.h"
#include "asn1/print.h"
#include "asn1/read.h"
#include "rrc/family/session.h"
#include "rrc/family/text.h"

namespace rrc::lte {

namespace R = asn1::lte::EUTRA_RRC_Definitions;
namespace V = asn1::lte::EUTRA_UE_Variables;
namespace IN = asn1::lte::EUTRA_InterNodeDefinitions;

inline constexpr size_t kSignalingTextSize = 1000000;

// The library's one family object (schema, SignalingText, session pool).
rrc::family::Library& Lib();

// ---- channel types
// The PDU type of the low byte of a channel type; asn1::kNoType outside the
// table.
uint32_t ChannelPdu(int channelType);
// The channel type of a UE radio access capability (UERadioAccessCapabilityInformation).
inline constexpr int kChannelRadioAccessCapability = 108;

// ---- text
// The octets decoded as `pdu` into the library's text, with the sections of
// the channel type's low byte; nullptr when they do not decode.
const char* DecodeTypeToText(uint32_t pdu, int type, const uint8_t* data, int length,
                             int* outLength, int nasVersion);

// ---- NAS bridges
// The NAS decoder library for a version argument.
const char* NasLibraryForVersion(int version);
// Appends the NAS PDU's text (or a failure text) to the library's text.
void PrintNasPdu(const uint8_t* nas, int length, int mode, int version);
// Lets the NAS library classify the PDU: slots 0 to 8 of the 16-slot record
// by the NAS library, its message code in slot 9.
void ChooseNasKind(const uint8_t* nas, int length, int mode, int version, int* record, int flag);

// Slot `slot` (0..15) of a caller's 16-slot record, host byte order.
void SetChosenSlot(int* record, int slot, int32_t value);

// ---- warning-message texts
// The sib10, sib11 and sib12 texts of a decoded BCCH-DL-SCH message; dcs is
// the default data coding scheme.
void WarningSections(asn1::Ref message, uint8_t dcs, rrc::family::SignalingText& text);
// Packed GSM 7-bit characters as UTF-8 through the default alphabet and its
// escape table. An eighth character of seven octets is only written when it
// is not 0.
size_t UnpackGsm7Bit(const uint8_t* octets, int count, char* out, size_t capacity);

// ---- feature-group indicators
void PrintFeatureGroupIndicators(const uint8_t* bits, size_t octets,
                                 rrc::family::SignalingText& text);
void PrintFeatureGroupIndicatorsRel9Add(const uint8_t* bits, size_t octets,
                                        rrc::family::SignalingText& text);

// ---- CDMA2000 GCSNA
// The print state handed to the log parser with every 1x L3 PDU.
struct GcsnaPrintState {
  uint16_t slots[12];
};
inline GcsnaPrintState FreshGcsnaPrintState() {
  GcsnaPrintState s{};
  s.slots[0] = 0xFFFF;
  return s;
}
// Prints a GCSNA message (or a bare CDMA Parameters record) chosen by its
// first octet; direction 0 uplink, 1 downlink.
void PrintGcsnaMessage(rrc::family::SignalingText& text, const uint8_t* octets, int octetCount,
                       int direction, GcsnaPrintState* state);
// ReadBitField narrowed to one octet.
int ReadBitOctet(const uint8_t* octets, int octetCount, int* bitPosition, int n, uint8_t* value,
                 bool isSigned);
// The kind of a tunnelled GCSNA1xCircuitService's first PDU; 0xFFFF for any
// other message.
uint16_t ReadGcsnaHeaderCode(const uint8_t* octets, int length, int direction);

// ---- broadcast records (MIB, SIB1, the block types of SystemInformation)
int GetMibData(int channelType, const uint8_t* data, int length, void* record);
int GetSib1Data(int channelType, const uint8_t* data, int length, void* record);
int GetSibType(int channelType, const uint8_t* data, int length, short* mask);

// ---- the UE capability record
int GetUeEutraCapability(const uint8_t* data, int length, void* record);
int GetUeCapability(int channelType, const uint8_t* data, int length, void* record);

// ---- paging records
int GetPagingTmsi(int channelType, const uint8_t* data, int length, void* record);
int GetPagingRecords(int channelType, const uint8_t* data, int length, void* record);

// ---- MCCH and the UTRA containers of a release
// The most cells and container octets the caller's buffers take.
inline constexpr size_t kSystemInformationContainerCells = 16;
inline constexpr size_t kSystemInformationContainerBytes = 65536;
int GetMcchData(int channelType, const uint8_t* data, int length, void* record);
int GetSystemInformationContainer(int channelType, const uint8_t* data, int length, int* kind,
                                  int* count, int* physCellId, unsigned* containerLength,
                                  uint8_t* containers, size_t capacity);

// ---- reconfiguration records
int GetReconfigurationData(int channelType, const uint8_t* data, int length, void* meas,
                           void* security);
int GetReconfigurationNeighbourCells(int channelType, const uint8_t* data, int length, void* meas,
                                     void* security, void* cells);

// ---- radio configuration records
int GetSetupRadioConfig(int channelType, const uint8_t* data, int length, void* physical, void* mac,
                        void* sps, void* bearers);
int GetReconfigurationRadioConfig(int channelType, const uint8_t* data, int length, void* physical,
                                  void* mac, void* sps, void* bearers);
int GetSetupTpcSounding(int channelType, const uint8_t* data, int length, void* tpc);
int GetReconfigurationTpcSounding(int channelType, const uint8_t* data, int length, void* tpc,
                                  void* common);
int GetPilotPn(int channelType, const uint8_t* data, int length, int* count,
               GcsnaPrintState* state);

// ---- set-up antenna and release records
int GetSetupAntenna(int channelType, const uint8_t* data, int length, void* record);
int GetReleaseRedirect(int channelType, const uint8_t* data, int length, void* redirect);
int GetReleaseIdleMode(int channelType, const uint8_t* data, int length, void* redirect,
                       void* idle);

// ---- measurement report records
// The most E-UTRA neighbours the caller's arrays take.
inline constexpr size_t kMeasurementReportCells = 8;
int GetHandoverMeas(int channelType, const uint8_t* data, int length, void* record);
int GetHandoverCgi(int channelType, const uint8_t* data, int length, void* record);
int GetMeasurementId(const uint8_t* data, int length, int* measId);
int GetMeasurementReport(const uint8_t* data, int length, int* rsrp, int* rsrq, int* count,
                         int* pci, int* rsrpList, int* rsrqList);
int GetServFreq(const uint8_t* data, int length, void* record);

// ---- measurement identity, RLC and release-9/10 records
// The entries of the caller's arrays by measId and by logical channel.
inline constexpr size_t kMeasIdEntries = 32;
inline constexpr size_t kLogicalChannelEntries = 100;
int GetMeasurementObjects(const uint8_t* data, int length, int* cleared, int* carrier,
                          int* reportKind);
int GetMeasurementObjectsUtraEutra(const uint8_t* data, int length, int* eutraCarrier,
                                   int* utraCarrier, int* utraCellListKind, int* targetFlag,
                                   short* targetDlCarrier, int* measIdFlag);
int GetRlcInfo(const uint8_t* data, int length, int* rlcMode, int* ulSnLength, int* dlSnLength);
int GetSCellAddMod(const uint8_t* data, int length, void* record);
int GetSCellRelease(const uint8_t* data, int length, void* record);
int GetConfigR9(const uint8_t* data, int length, void* record);

}  // namespace rrc::lte
