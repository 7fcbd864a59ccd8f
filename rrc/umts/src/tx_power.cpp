// Transmit power and constant value: the PRACH powers of SysInfoType5,
// SysInfoType5bis and SysInfoType6, the intra-frequency neighbours' codes and
// CPICH powers of a SysInfoType11 or a measurement control, and in the band
// variants the cell's frequency band. The transmit-power family of the SIB
// family table.
//
// The two cell arrays come without a size. Each export assumes room for
// kPowerCells entries (two full cell lists): cellCount counts on only while
// it is below that, so a count left growing over many calls stops there and
// nothing is written past the arrays.

#include <stdint.h>

#include "platform/export.h"
#include "rrc/layout/sib_values.h"
#include "rrc/paths/sib_values.h"
#include "rrc/paths/variants.h"
#include "sib_collect.h"
#include "umts.h"

namespace rrc::umts {

inline constexpr int kPowerCells = 64;

namespace {

using asn1::Ref;
using rrc::family::CodecSession;
namespace L = rrc::layout;

using BandRecord = rrc::family::Record<L::FrequencyBandRecord>;
static_assert(L::FrequencyBandRecord::kSize == 12);

constexpr int kSib6 = 6, kSib11 = 11;
constexpr int kExtensionIndicator = 7;

int SignExtended16(int64_t v) {
  return int(int16_t(v));
}

// The caller's cell arrays and count.
struct PowerCells {
  int* count;
  int* codes;
  int* powers;
};

// CollectIntraFreqCellPower: the fdd cells of a new intra-frequency cell list
// appended at the caller's count; tdd cells are skipped and not counted.
template <class Cell, class Info>
int CollectIntraFreqCellPower(Ref list, PowerCells cells) {
  using Fdd = typename Info::modeSpecificInfo_::fdd_;
  if (cells.count == nullptr) return 1;
  for (size_t i = 0; i < list.size(); ++i) {
    Ref fdd = list[i][Cell::cellInfo][Info::modeSpecificInfo][Info::modeSpecificInfo_::fdd];
    if (!fdd) continue;
    const int at = *cells.count;
    if (at < 0 || at >= kPowerCells) break;
    if (Ref cpich = fdd[Fdd::primaryCPICH_Info]; cpich && cells.codes != nullptr)
      cells.codes[at] = int(cpich[I::PrimaryCPICH_Info::primaryScramblingCode].integer());
    if (Ref power = fdd[Fdd::primaryCPICH_TX_Power]; power && cells.powers != nullptr)
      cells.powers[at] = SignExtended16(power.integer());
    *cells.count = at + 1;
  }
  return 1;
}

// ReadSib5FrequencyBand and ReadSib6FrequencyBand: the band indicator, and
// the second one behind an extension indicator.
void ReadFrequencyBand(Ref band, Ref band2, BandRecord& out) {
  if (!band) return;
  int value = int(band.enumerated());
  out.Set(L::FrequencyBandRecord::present, 1);
  out.Set(L::FrequencyBandRecord::isBand2, 0);
  if (value == kExtensionIndicator) {
    value = -1;
    if (band2) {
      out.Set(L::FrequencyBandRecord::isBand2, 1);
      value = int(band2.enumerated());
    }
  }
  out.Set(L::FrequencyBandRecord::value, value);
}

void ReadSib5FrequencyBand(Ref sib, BandRecord& out) {
  ReadFrequencyBand(paths::Sib5_FrequencyBand(sib), paths::Sib5_FrequencyBand2(sib), out);
}

void ReadSib6FrequencyBand(Ref sib, BandRecord& out) {
  ReadFrequencyBand(paths::Sib6_FrequencyBand(sib), paths::Sib6_FrequencyBand2(sib), out);
}

class TxPowerReader : public SibReader {
 public:
  TxPowerReader(int* txPower, int* constantValue, PowerCells cells, BandRecord* band)
      : txPower_(txPower), constantValue_(constantValue), cells_(cells), band_(band) {}

  void Take(CodecSession&, int sibType, Ref sib, SibSource from) override {
    if (sibType == kSib11) {
      Sib11Cells(sib);
      return;
    }
    const bool sib6 = sibType == kSib6;
    // A complete SysInfoType6 on its own gives only the band.
    if (!(sib6 && from == SibSource::kCompleteSib))
      Prach(sib6 ? sib[I::SysInfoType6::prach_SystemInformationList]
                 : sib[I::SysInfoType5::prach_SystemInformationList]);
    if (band_ == nullptr) return;
    if (sib6)
      ReadSib6FrequencyBand(sib, *band_);
    else
      ReadSib5FrequencyBand(sib, *band_);
  }

  void MeasurementControl(Ref message) {
    Ref m = message[C::DL_DCCH_MessageType::measurementControl];
    if (Ref v = paths::MeasurementControl_r3(m)) {
      if (Ref list = paths::MeasurementControl_r3_NewIntraCells(v))
        CollectIntraFreqCellPower<I::NewIntraFreqCell, I::CellInfo>(list, cells_);
    } else if (Ref v4 = paths::MeasurementControl_r4(m)) {
      if (Ref list = paths::MeasurementControl_r4_NewIntraCells(v4))
        CollectIntraFreqCellPower<I::NewIntraFreqCell_r4, I::CellInfo_r4>(list, cells_);
    }
  }

 private:
  // Every fdd PRACH entry writes both values, an absent one as 0: the last
  // one wins.
  void Prach(Ref list) {
    using Fdd = I::PRACH_SystemInformation::modeSpecificInfo_::fdd_;
    for (size_t i = 0; i < list.size(); ++i) {
      Ref fdd = list[i][I::PRACH_SystemInformation::modeSpecificInfo]
                    [I::PRACH_SystemInformation::modeSpecificInfo_::fdd];
      if (!fdd) continue;
      if (txPower_ != nullptr)
        *txPower_ = SignExtended16(fdd[Fdd::primaryCPICH_TX_Power].integer());
      if (constantValue_ != nullptr)
        *constantValue_ = SignExtended16(fdd[Fdd::constantValue].integer());
    }
  }

  void Sib11Cells(Ref sib) {
    if (Ref list = paths::Sib11_NewIntraCells_Rscp(sib))
      CollectIntraFreqCellPower<I::NewIntraFreqCellSI_RSCP, I::CellInfoSI_RSCP>(list, cells_);
    else if (Ref ecn0 = paths::Sib11_NewIntraCells_EcN0(sib))
      CollectIntraFreqCellPower<I::NewIntraFreqCellSI_ECN0, I::CellInfoSI_ECN0>(ecn0, cells_);
  }

  int* txPower_;
  int* constantValue_;
  PowerCells cells_;
  BandRecord* band_;
};

// The message exports: BCCH-BCH through the family's harvest, a measurement
// control on DL-DCCH.
int TxPowerMessage(SibFamilyId family, int channelType, const unsigned char* data, int length,
                   TxPowerReader& reader, int* sibStatus, int key) {
  if (channelType == 4) return HarvestCompleteSibs(family, data, length, sibStatus, key, reader);
  if (channelType != 3) return 1;
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 1;
    asn1::DecodeResult r =
        scope.get()->tree().decode(C::DL_DCCH_Message::type.id, data, size_t(length));
    if (r) reader.MeasurementControl(Ref(r.value)[C::DL_DCCH_Message::message]);
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;

TOVAN_EXPORT int Sigvane_GetTxPower_ContantVal(int channelType, const unsigned char* data,
                                               int length, int* txPower, int* constantValue,
                                               int* cellCount, int* scramblingCodes,
                                               int* cellTxPowers, int* sibStatus, int key) {
  TxPowerReader reader(txPower, constantValue, {cellCount, scramblingCodes, cellTxPowers}, nullptr);
  return TxPowerMessage(SibFamilyId::kTxPower, channelType, data, length, reader, sibStatus, key);
}

TOVAN_EXPORT int Sigvane_GetTxPower_ContantVal_SIB(int channelType, const unsigned char* data,
                                                   int length, int* txPower, int* constantValue,
                                                   int* cellCount, int* scramblingCodes,
                                                   int* cellTxPowers, int* sibStatus, int key) {
  TxPowerReader reader(txPower, constantValue, {cellCount, scramblingCodes, cellTxPowers}, nullptr);
  return CollectSibSegments(SibFamilyId::kTxPower, channelType, data, length, sibStatus, key,
                            reader);
}

TOVAN_EXPORT int Sigvane_GetTxPower_ContantValBand(int channelType, const unsigned char* data,
                                                   int length, int* txPower, int* constantValue,
                                                   int* cellCount, int* scramblingCodes,
                                                   int* cellTxPowers, void* band, int* sibStatus,
                                                   int key) {
  BandRecord record(band);
  TxPowerReader reader(txPower, constantValue, {cellCount, scramblingCodes, cellTxPowers}, &record);
  return TxPowerMessage(SibFamilyId::kTxPowerBand, channelType, data, length, reader, sibStatus,
                        key);
}

TOVAN_EXPORT int Sigvane_GetTxPower_ContantValBand_SIB(int channelType, const unsigned char* data,
                                                       int length, int* txPower, int* constantValue,
                                                       int* cellCount, int* scramblingCodes,
                                                       int* cellTxPowers, void* band,
                                                       int* sibStatus, int key) {
  BandRecord record(band);
  TxPowerReader reader(txPower, constantValue, {cellCount, scramblingCodes, cellTxPowers}, &record);
  return CollectSibSegments(SibFamilyId::kTxPowerBand, channelType, data, length, sibStatus, key,
                            reader);
}
