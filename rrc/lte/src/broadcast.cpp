// The extraction exports of the broadcast information a receiver reads
// first: the master information block, system information block type 1 and
// the block types one SystemInformation message carries.

#include "rrc/layout/broadcast.h"

#include "lte.h"
#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;

// These three codes must agree with the table behind ChannelPdu, because the same number both
// passes the guards below and selects the type to decode: 4 is the BCCH-BCH message, 5 the
// BCCH-DL-SCH message and 11 a SystemInformationBlockType1 with no message around it.
constexpr int kBcchBch = 4;
constexpr int kBcchDlSch = 5;
constexpr int kBareSib1 = 11;
// SystemInformation alternatives past sib13-v920 have no bit in the mask.
constexpr uint32_t kLastMaskedSib = 12;

// The result is 32 bits wide, which is room enough for the longest string folded here, the 28-bit
// cell identity. Callers check bitCount() first, so that an empty string is not reported as a
// value.
uint32_t FoldedBits(Ref bits) {
  return rrc::family::BitStringToInt(bits.bitCount(), bits.bitOctets());
}

// An MCC or MNC digit list as a decimal number.
int64_t DecimalDigits(Ref digits) {
  int64_t v = 0;
  // Digits 4, 6, 0 run through 4 and 46 to 460. Leading zeros are lost, so the MNCs 01 and 001
  // both become 1, and an empty list gives 0.
  for (size_t i = 0; i < digits.size(); ++i) v = v * 10 + digits[i].integer();
  return v;
}

// The flag and its value, written together; nothing when the element is
// absent.
template <class Layout, class Flag, class Field, class Value>
void SetPresent(rrc::family::Record<Layout>& r, Flag flag, Field field, Value value) {
  // No test for absence happens here: the flag is set on every call, so a caller with an optional
  // element has to check it first, as FillSib1 does for p_Max.
  r.Set(flag, 1);
  r.Set(field, value);
}

void FillMib(Ref mib, rrc::family::Record<L::LteMibRecord> r) {
  using M = R::MasterInformationBlock;
  using P = R::PHICH_Config;
  SetPresent(r, L::LteMibRecord::dlBandwidthPresent, L::LteMibRecord::dlBandwidth,
             mib[M::dl_Bandwidth].enumerated(0));
  Ref phich = mib[M::phich_Config];
  SetPresent(r, L::LteMibRecord::phichDurationPresent, L::LteMibRecord::phichDuration,
             phich[P::phich_Duration].enumerated(0));
  SetPresent(r, L::LteMibRecord::phichResourcePresent, L::LteMibRecord::phichResource,
             phich[P::phich_Resource].enumerated(0));
  // The block carries the eight most significant bits of the ten-bit frame number, so the stored
  // value is the frame number divided by four: frame 517 is stored as 129.
  Ref sfn = mib[M::systemFrameNumber];
  if (sfn.bitCount() > 0)
    SetPresent(r, L::LteMibRecord::systemFrameNumberPresent, L::LteMibRecord::systemFrameNumber,
               FoldedBits(sfn));
}

void FillPlmns(Ref list, rrc::family::Record<L::LteSib1Record>& r) {
  using S = L::LteSib1Record;
  size_t stored = 0;
  // Entries beyond the capacity of the mcc region are dropped. The same index addresses mcc, mnc
  // and the reservation flag, so the three regions stay parallel.
  for (size_t k = 0; k < list.size() && k < S::mcc.kCount; ++k, ++stored) {
    Ref info = list[k];
    Ref plmn = info[R::PLMN_IdentityInfo::plmn_Identity];
    // The MCC is optional in an entry, and the standard then takes it from the entry before. That
    // value is not copied down here: the slot is left unwritten, and a reader of the record has to
    // look back itself.
    if (Ref mcc = plmn[R::PLMN_Identity::mcc])
      r.Entry(S::mcc, k).Set(L::LteInt16Entry::value, DecimalDigits(mcc));
    r.Entry(S::mnc, k).Set(L::LteInt16Entry::value, DecimalDigits(plmn[R::PLMN_Identity::mnc]));
    r.Entry(S::cellReservedForOperatorUse, k)
        .Set(L::LteUint8Entry::value,
             info[R::PLMN_IdentityInfo::cellReservedForOperatorUse].enumerated(0));
  }
  // The count is written for an empty list too, as 0, and equals the entries stored rather than
  // the entries received.
  r.Set(S::plmnCount, stored);
}

void FillSib1(Ref sib1, rrc::family::Record<L::LteSib1Record> r) {
  using B = R::SystemInformationBlockType1;
  using A = B::cellAccessRelatedInfo_;
  using S = L::LteSib1Record;
  Ref access = sib1[B::cellAccessRelatedInfo];
  FillPlmns(access[A::plmn_IdentityList], r);
  // Bit strings are tested by length and not merely by presence, so a zero-length one leaves both
  // its flag and its value unwritten.
  if (Ref tac = access[A::trackingAreaCode]; tac.bitCount() > 0)
    SetPresent(r, S::trackingAreaCodePresent, S::trackingAreaCode, FoldedBits(tac));
  if (Ref cell = access[A::cellIdentity]; cell.bitCount() > 0)
    SetPresent(r, S::cellIdentityPresent, S::cellIdentity, FoldedBits(cell));
  // Elements that are mandatory in the block are written without a test. The optional ones are
  // guarded, and when they are missing their flags keep whatever the record held, so the record
  // should be cleared before the call.
  SetPresent(r, S::cellBarredPresent, S::cellBarred, access[A::cellBarred].enumerated(0));
  SetPresent(r, S::intraFreqReselectionPresent, S::intraFreqReselection,
             access[A::intraFreqReselection].enumerated(0));
  SetPresent(r, S::csgIndicationPresent, S::csgIndication,
             access[A::csg_Indication].boolean() ? 1 : 0);
  // The host keeps the identity's last eight bits.
  if (Ref csg = access[A::csg_Identity]; csg.bitCount() > 0)
    SetPresent(r, S::csgIdentityPresent, S::csgIdentity, FoldedBits(csg) & 0xFF);
  Ref selection = sib1[B::cellSelectionInfo];
  // The level is stored as encoded, in steps of 2 dBm: -64 stands for -128 dBm. The conversion is
  // left to the reader of the record.
  SetPresent(r, S::qRxLevMinPresent, S::qRxLevMin,
             selection[B::cellSelectionInfo_::q_RxLevMin].integer());
  if (Ref offset = selection[B::cellSelectionInfo_::q_RxLevMinOffset])
    SetPresent(r, S::qRxLevMinOffsetPresent, S::qRxLevMinOffset, offset.integer());
  if (Ref pMax = sib1[B::p_Max]) SetPresent(r, S::pMaxPresent, S::pMax, pMax.integer());
  SetPresent(r, S::freqBandIndicatorPresent, S::freqBandIndicator,
             sib1[B::freqBandIndicator].integer());
  // Both subframe fields come from one optional element, so their flags are set together. The flag
  // named tddConfigPresent is the one that belongs to subframeAssignment.
  if (Ref tdd = sib1[B::tdd_Config]) {
    SetPresent(r, S::tddConfigPresent, S::subframeAssignment,
               tdd[R::TDD_Config::subframeAssignment].enumerated(0));
    SetPresent(r, S::specialSubframePatternsPresent, S::specialSubframePatterns,
               tdd[R::TDD_Config::specialSubframePatterns].enumerated(0));
  }
  SetPresent(r, S::siWindowLengthPresent, S::siWindowLength,
             sib1[B::si_WindowLength].enumerated(0));
  SetPresent(r, S::systemInfoValueTagPresent, S::systemInfoValueTag,
             sib1[B::systemInfoValueTag].integer());
}

// Neither step is tested here or in the callers, so the chain relies on an empty Ref yielding
// another empty Ref when the message holds a different alternative.
Ref DlSchC1(Ref message) {
  return message[R::BCCH_DL_SCH_Message::message][R::BCCH_DL_SCH_MessageType::c1];
}

}  // namespace

int GetMibData(int channelType, const uint8_t* data, int length, void* record) {
  // A channel that cannot carry this block counts as success and leaves the record untouched.
  // GetSib1Data does the same, whereas GetSibType answers 0.
  if (channelType != kBcchBch) return 1;
  return rrc::family::RunExtraction(Lib(), ChannelPdu(channelType), data, length,
                                    [&](rrc::family::CodecSession&, const asn1::Value* v) {
                                      FillMib(Ref(v)[R::BCCH_BCH_Message::message],
                                              rrc::family::Record<L::LteMibRecord>(record));
                                      return true;
                                    });
}

int GetSib1Data(int channelType, const uint8_t* data, int length, void* record) {
  if (channelType != kBcchDlSch && channelType != kBareSib1) return 1;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        Ref sib1(v);
        // With code 11 the decoded value is the block itself; with code 5 it is a whole message
        // and the block has to be unwrapped first.
        if (channelType == kBcchDlSch)
          sib1 = DlSchC1(sib1)[R::BCCH_DL_SCH_MessageType::c1_::systemInformationBlockType1];
        // A BCCH-DL-SCH message may carry SystemInformation instead. The Ref is then empty,
        // nothing is filled in, and the extraction still reports true.
        if (sib1) FillSib1(sib1, rrc::family::Record<L::LteSib1Record>(record));
        return true;
      });
}

int GetSibType(int channelType, const uint8_t* data, int length, short* mask) {
  if (channelType != kBcchDlSch) return 0;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        using I = R::SystemInformation_r8_IEs;
        Ref si = DlSchC1(Ref(v))[R::BCCH_DL_SCH_MessageType::c1_::systemInformation];
        Ref ies = si[R::SystemInformation::criticalExtensions]
                    [R::SystemInformation::criticalExtensions_::systemInformation_r8];
        Ref list = ies[I::sib_TypeAndInfo];
        // A null mask skips the loop but not the decode, so the return value still tells whether
        // the message could be read.
        for (size_t i = 0; i < list.size() && mask != nullptr; ++i) {
          const uint32_t k = list[i].choice();
          // Alternatives count from 1: sib2 sets bit 1 (0x0002) and sib13-v920, alternative 12,
          // sets bit 12 (0x1000). The upper limit also keeps the shift inside the 16-bit mask, and
          // a repeated block sets the same bit again without effect.
          if (k >= 1 && k <= kLastMaskedSib) *mask = short(uint16_t(*mask) | (1u << k));
        }
        return true;
      });
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_GetMIBData(int channelType, const unsigned char* data, int length,
                                    void* record) {
  return rrc::lte::GetMibData(channelType, data, length, record);
}

TOVAN_EXPORT int Sigvane_GetSIB1Data(int channelType, const unsigned char* data, int length,
                                     void* record) {
  return rrc::lte::GetSib1Data(channelType, data, length, record);
}

// Bits are added to the mask and none are cleared, so one mask can gather the block types of
// several messages, but it has to be zeroed before the first call.
TOVAN_EXPORT int Sigvane_GetSIBType(int channelType, const unsigned char* data, int length,
                                    short* mask) {
  return rrc::lte::GetSibType(channelType, data, length, mask);
}
