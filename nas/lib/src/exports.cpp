#include "nas/lib/exports.h"

#include "nas/lib/chosen.h"
#include "nas/lib/extract.h"
#include "nas/lib/print_message.h"

char* PrintNASMessage(const uint8_t* data, int32_t length, char* text, int32_t* textLength,
                      int32_t mode) {
  nas::PrintNasMessageInto(data, length, text, kNasTextCapacity, textLength, mode);
  return text;
}

char* PrintRawNASMessage(const uint8_t* data, int32_t length, char* text, int32_t* textLength,
                         int32_t direction, int32_t protocolDiscriminator) {
  nas::PrintRawNasMessageInto(data, length, text, kNasTextCapacity, textLength, direction,
                              protocolDiscriminator);
  return text;
}

int32_t GetNasDataChosen(const uint8_t* data, int32_t length, int32_t mode, int16_t* messageCode,
                         int32_t* chosen, char* identities) {
  nas::ChosenOutput out;
  out.messageCode = messageCode;
  out.chosen = chosen;
  out.slotCount = nas::kChosenSlots;
  out.identities = reinterpret_cast<uint8_t*>(identities);
  out.identitiesSize = identities != nullptr ? nas::kIdentitiesOctets : 0;
  nas::CollectNasDataChosen(data, length, mode, out);
  return 0;
}
int32_t GetNasNegotiatedQos(const uint8_t* data, int32_t length, int32_t, int32_t* qos) {
  nas::ReadNegotiatedQos(data, length, qos);
  return 0;
}
int32_t GetNasAccessPointName(const uint8_t* data, int32_t length, char* apn) {
  nas::ReadAccessPointName(data, length, apn);
  return 0;
}
int32_t GetNasMeasurementReportData(const uint8_t* data, int32_t length, uint8_t* report) {
  nas::ReadMeasurementReport(data, length, report);
  return 0;
}
int32_t GetNasTargetInfoData(const uint8_t* data, int32_t length, uint8_t* target) {
  nas::ReadHandoverTarget(data, length, target);
  return 0;
}
int32_t GetNasAMR_ConfigData(const uint8_t* data, int32_t length, uint8_t* amr) {
  nas::ReadAmrConfig(data, length, amr);
  return 0;
}
int32_t GetNasSMSMessage(const uint8_t* data, int32_t length, char* text) {
  return nas::ReadSmsText(data, length, text, nas::kSmsTextOctets) ? 1 : 0;
}
int32_t GetNasCellChannelListData(const uint8_t* data, int32_t length, int32_t* arfcns,
                                  int32_t* count) {
  nas::ReadCellChannelList(data, length, arfcns, nas::kCellChannelEntries, count);
  return 0;
}
int32_t GetNasMinNumber(const uint8_t* data, int32_t length, int32_t* digits, int32_t* count) {
  nas::ReadCallingNumber(data, length, digits, 32, count);
  return 0;
}
int32_t GetNasRoutingAreaID(const uint8_t* data, int32_t length, uint8_t* lac, uint8_t* mcc,
                            uint8_t* mnc, uint8_t* rac) {
  nas::ReadRoutingArea(data, length, lac, mcc, mnc, rac);
  return 0;
}
int32_t GetNasUL_TS_Count(const uint8_t* data, int32_t length, int32_t channelKind,
                          uint8_t* count) {
  nas::ReadUplinkTimeslotCount(data, length, channelKind, count);
  return 0;
}
