// The system information blocks of one SystemInformation message, each
// block type into a record of its own; this file holds the walk and the
// records of block types 2 to 4, sib_reselection.cpp the others.

#include "rrc/layout/sib.h"

#include "lte.h"
#include "mbsfn.h"
#include "platform/export.h"
#include "records.h"
#include "rrc/layout/sib_fill.h"
#include "rrc/lte/sigvane36331.h"
#include "sib.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// The one channel type GetSib2Data accepts; any other makes it return 0 before the data is
// decoded.
constexpr int kBcchDlSch = 5;

// The sizes the exports' callers allocate.
static_assert(L::LteSib2Record::kSize == 419 && L::LteSib3Record::kSize == 109 &&
              L::LteSib4Record::kSize == 403 && L::LteSib5Record::kSize == 23365 &&
              L::LteSib6Record::kSize == 1810 && L::LteSib7Record::kSize == 1361 &&
              L::LteSib8Record::kSize == 5358 && L::LteSib9Record::kSize == 56 &&
              L::LteSib13Record::kSize == 340);

// The barring part of block type 2, called by FillSib2 with an element the standard makes
// optional. The three parts (emergency, signalling, data) are independent: a message may carry
// barring for data and none for signalling, and then the signalling fields and flags keep what the
// record held.
void FillSib2Barring(Ref info, Record<L::LteSib2Record>& r) {
  using B = R::SystemInformationBlockType2::ac_BarringInfo_;
  using A = R::AC_BarringConfig;
  using S = L::LteSib2Record;
  // Without this return the emergency field would be written for a message that sent no barring
  // information at all.
  if (!info) return;
  SetPresent(r, S::acBarringForEmergencyPresent, S::acBarringForEmergency,
             Number(info[B::ac_BarringForEmergency]));
  if (Ref mo = info[B::ac_BarringForMO_Signalling]) {
    SetPresent(r, S::moSignallingFactorPresent, S::moSignallingFactor,
               Number(mo[A::ac_BarringFactor]));
    SetPresent(r, S::moSignallingTimePresent, S::moSignallingTime, Number(mo[A::ac_BarringTime]));
    // Written as soon as the signalling element is there, so the field reads 0 when no special
    // access class bits follow. The zero has to come before the fold below, or it would wipe the
    // folded bits.
    r.Set(S::moSignallingSpecialAc, 0);
    // The test is on the number of bits, not on presence: an empty bit string sets no flag and
    // leaves the 0 just written.
    if (Ref special = mo[A::ac_BarringForSpecialAC]; special.bitCount() > 0) {
      r.Set(S::moSignallingSpecialAcPresent, 1);
      FoldOnto(r, S::moSignallingSpecialAc, special);
    }
  }
  if (Ref data = info[B::ac_BarringForMO_Data]) {
    SetPresent(r, S::moDataFactorPresent, S::moDataFactor, Number(data[A::ac_BarringFactor]));
    SetPresent(r, S::moDataTimePresent, S::moDataTime, Number(data[A::ac_BarringTime]));
    // Same order as for signalling: zero first, then the flag and the bits if there are any.
    r.Set(S::moDataSpecialAc, 0);
    if (Ref special = data[A::ac_BarringForSpecialAC]; special.bitCount() > 0) {
      r.Set(S::moDataSpecialAcPresent, 1);
      FoldOnto(r, S::moDataSpecialAc, special);
    }
  }
}

// The random access part of block type 2. The values sit in three nested groups of the message
// (preambles, power ramping, supervision) and the Msg3 limit directly under the RACH element,
// while the record holds them side by side, so each group is looked up once and its members are
// read from it.
void FillSib2Rach(Ref rach, Record<L::LteSib2Record>& r) {
  using A = R::RACH_ConfigCommon;
  using P = A::preambleInfo_;
  using G = P::preamblesGroupAConfig_;
  using S = L::LteSib2Record;
  Ref preamble = rach[A::preambleInfo];
  SetPresent(r, S::numberOfRaPreamblesPresent, S::numberOfRaPreambles,
             Number(preamble[P::numberOfRA_Preambles]));
  // Preamble group A is optional in the standard. Without it the three group fields and their
  // flags stay as the record held them; numberOfRaPreambles above is written either way.
  if (Ref group = preamble[P::preamblesGroupAConfig]) {
    SetPresent(r, S::sizeOfRaPreamblesGroupAPresent, S::sizeOfRaPreamblesGroupA,
               Number(group[G::sizeOfRA_PreamblesGroupA]));
    SetPresent(r, S::messageSizeGroupAPresent, S::messageSizeGroupA,
               Number(group[G::messageSizeGroupA]));
    SetPresent(r, S::messagePowerOffsetGroupBPresent, S::messagePowerOffsetGroupB,
               Number(group[G::messagePowerOffsetGroupB]));
  }
  Ref ramping = rach[A::powerRampingParameters];
  SetPresent(r, S::powerRampingStepPresent, S::powerRampingStep,
             Number(ramping[R::PowerRampingParameters::powerRampingStep]));
  SetPresent(r, S::preambleInitialReceivedTargetPowerPresent, S::preambleInitialReceivedTargetPower,
             Number(ramping[R::PowerRampingParameters::preambleInitialReceivedTargetPower]));
  using U = A::ra_SupervisionInfo_;
  Ref supervision = rach[A::ra_SupervisionInfo];
  SetPresent(r, S::preambleTransMaxPresent, S::preambleTransMax,
             Number(supervision[U::preambleTransMax]));
  SetPresent(r, S::raResponseWindowSizePresent, S::raResponseWindowSize,
             Number(supervision[U::ra_ResponseWindowSize]));
  SetPresent(r, S::macContentionResolutionTimerPresent, S::macContentionResolutionTimer,
             Number(supervision[U::mac_ContentionResolutionTimer]));
  SetPresent(r, S::maxHarqMsg3TxPresent, S::maxHarqMsg3Tx, Number(rach[A::maxHARQ_Msg3Tx]));
}

// The physical channel part of block type 2, read from the same common radio configuration that
// FillSib2 takes the RACH part from. Each channel's element is looked up once and its members go
// into flat fields, each with a presence flag of its own. The channels don't depend on each other,
// so their order is free.
void FillSib2Physical(Ref common, Record<L::LteSib2Record>& r) {
  using C = R::RadioResourceConfigCommonSIB;
  using S = L::LteSib2Record;
  Ref prach = common[C::prach_Config];
  // The PRACH values lie on two levels: the root sequence index is a member of the outer element,
  // the other four belong to this inner one.
  Ref prachInfo = prach[R::PRACH_ConfigSIB::prach_ConfigInfo];
  using PI = R::PRACH_ConfigInfo;
  SetPresent(r, S::rootSequenceIndexPresent, S::rootSequenceIndex,
             Number(prach[R::PRACH_ConfigSIB::rootSequenceIndex]));
  SetPresent(r, S::prachConfigIndexPresent, S::prachConfigIndex,
             Number(prachInfo[PI::prach_ConfigIndex]));
  SetPresent(r, S::highSpeedFlagPresent, S::highSpeedFlag, Number(prachInfo[PI::highSpeedFlag]));
  SetPresent(r, S::zeroCorrelationZoneConfigPresent, S::zeroCorrelationZoneConfig,
             Number(prachInfo[PI::zeroCorrelationZoneConfig]));
  SetPresent(r, S::prachFreqOffsetPresent, S::prachFreqOffset,
             Number(prachInfo[PI::prach_FreqOffset]));
  Ref pdsch = common[C::pdsch_ConfigCommon];
  SetPresent(r, S::referenceSignalPowerPresent, S::referenceSignalPower,
             Number(pdsch[R::PDSCH_ConfigCommon::referenceSignalPower]));
  SetPresent(r, S::pBPresent, S::pB, Number(pdsch[R::PDSCH_ConfigCommon::p_b]));
  using PU = R::PUSCH_ConfigCommon;
  using PB = PU::pusch_ConfigBasic_;
  using RS = R::UL_ReferenceSignalsPUSCH;
  // PUSCH splits in two as well: the basic configuration holds hopping and 64QAM, the reference
  // signal element holds group hopping, sequence hopping and the cyclic shift.
  Ref pusch = common[C::pusch_ConfigCommon];
  Ref basic = pusch[PU::pusch_ConfigBasic];
  SetPresent(r, S::nSbPresent, S::nSb, Number(basic[PB::n_SB]));
  SetPresent(r, S::hoppingModePresent, S::hoppingMode, Number(basic[PB::hoppingMode]));
  SetPresent(r, S::puschHoppingOffsetPresent, S::puschHoppingOffset,
             Number(basic[PB::pusch_HoppingOffset]));
  SetPresent(r, S::enable64QamPresent, S::enable64Qam, Number(basic[PB::enable64QAM]));
  Ref reference = pusch[PU::ul_ReferenceSignalsPUSCH];
  SetPresent(r, S::groupHoppingEnabledPresent, S::groupHoppingEnabled,
             Number(reference[RS::groupHoppingEnabled]));
  SetPresent(r, S::groupAssignmentPuschPresent, S::groupAssignmentPusch,
             Number(reference[RS::groupAssignmentPUSCH]));
  SetPresent(r, S::sequenceHoppingEnabledPresent, S::sequenceHoppingEnabled,
             Number(reference[RS::sequenceHoppingEnabled]));
  SetPresent(r, S::cyclicShiftPresent, S::cyclicShift, Number(reference[RS::cyclicShift]));
  using PC = R::PUCCH_ConfigCommon;
  Ref pucch = common[C::pucch_ConfigCommon];
  SetPresent(r, S::deltaPucchShiftPresent, S::deltaPucchShift, Number(pucch[PC::deltaPUCCH_Shift]));
  SetPresent(r, S::nRbCqiPresent, S::nRbCqi, Number(pucch[PC::nRB_CQI]));
  SetPresent(r, S::nCsAnPresent, S::nCsAn, Number(pucch[PC::nCS_AN]));
  SetPresent(r, S::n1PucchAnPresent, S::n1PucchAn, Number(pucch[PC::n1PUCCH_AN]));
  using SR = R::SoundingRS_UL_ConfigCommon;
  // Sounding configuration is a choice of release or setup. Only setup carries values, so with
  // release the SRS fields and flags are not touched, and a reader can't tell release from the
  // record alone.
  if (Ref setup = common[C::soundingRS_UL_ConfigCommon][SR::setup]) {
    SetPresent(r, S::srsBandwidthConfigPresent, S::srsBandwidthConfig,
               Number(setup[SR::setup_::srs_BandwidthConfig]));
    SetPresent(r, S::srsSubframeConfigPresent, S::srsSubframeConfig,
               Number(setup[SR::setup_::srs_SubframeConfig]));
    SetPresent(r, S::ackNackSrsSimultaneousTransmissionPresent,
               S::ackNackSrsSimultaneousTransmission,
               Number(setup[SR::setup_::ackNackSRS_SimultaneousTransmission]));
    // Optional inside setup, hence a test of its own; without it the flag would be written for an
    // element that was not sent.
    if (Ref upPts = setup[SR::setup_::srs_MaxUpPts])
      SetPresent(r, S::srsMaxUpPtsPresent, S::srsMaxUpPts, Number(upPts));
  }
  using UP = R::UplinkPowerControlCommon;
  using DF = R::DeltaFList_PUCCH;
  Ref power = common[C::uplinkPowerControlCommon];
  SetPresent(r, S::p0NominalPuschPresent, S::p0NominalPusch, Number(power[UP::p0_NominalPUSCH]));
  SetPresent(r, S::alphaPresent, S::alpha, Number(power[UP::alpha]));
  SetPresent(r, S::p0NominalPucchPresent, S::p0NominalPucch, Number(power[UP::p0_NominalPUCCH]));
  // The five PUCCH format offsets are one level below the power control element; deltaPreambleMsg3
  // after them is again a direct member of it.
  Ref delta = power[UP::deltaFList_PUCCH];
  SetPresent(r, S::deltaFPucchFormat1Present, S::deltaFPucchFormat1,
             Number(delta[DF::deltaF_PUCCH_Format1]));
  SetPresent(r, S::deltaFPucchFormat1bPresent, S::deltaFPucchFormat1b,
             Number(delta[DF::deltaF_PUCCH_Format1b]));
  SetPresent(r, S::deltaFPucchFormat2Present, S::deltaFPucchFormat2,
             Number(delta[DF::deltaF_PUCCH_Format2]));
  SetPresent(r, S::deltaFPucchFormat2aPresent, S::deltaFPucchFormat2a,
             Number(delta[DF::deltaF_PUCCH_Format2a]));
  SetPresent(r, S::deltaFPucchFormat2bPresent, S::deltaFPucchFormat2b,
             Number(delta[DF::deltaF_PUCCH_Format2b]));
  SetPresent(r, S::deltaPreambleMsg3Present, S::deltaPreambleMsg3,
             Number(power[UP::deltaPreambleMsg3]));
  SetPresent(r, S::ulCyclicPrefixLengthPresent, S::ulCyclicPrefixLength,
             Number(common[C::ul_CyclicPrefixLength]));
}

// Fills the whole record of block type 2. The record object is a view of the caller's memory, so
// taking it by value here and by reference in the helpers reaches the same bytes. A second block
// of this type in one message writes over the values of the first.
void FillSib2(Ref sib2, Record<L::LteSib2Record> r) {
  using B = R::SystemInformationBlockType2;
  using C = R::RadioResourceConfigCommonSIB;
  using S = L::LteSib2Record;
  // Tells the caller that the block arrived, whichever optional parts it had.
  r.Set(S::written, 1);
  FillSib2Barring(sib2[B::ac_BarringInfo], r);
  // Parent of the RACH, BCCH, PCCH and physical channel elements; the helpers get it or one of its
  // members, not the whole block.
  Ref common = sib2[B::radioResourceConfigCommon];
  FillSib2Rach(common[C::rach_ConfigCommon], r);
  SetPresent(r, S::modificationPeriodCoeffPresent, S::modificationPeriodCoeff,
             Number(common[C::bcch_Config][R::BCCH_Config::modificationPeriodCoeff]));
  Ref pcch = common[C::pcch_Config];
  SetPresent(r, S::defaultPagingCyclePresent, S::defaultPagingCycle,
             Number(pcch[R::PCCH_Config::defaultPagingCycle]));
  SetPresent(r, S::nBPresent, S::nB, Number(pcch[R::PCCH_Config::nB]));
  FillSib2Physical(common, r);
  using T = R::UE_TimersAndConstants;
  Ref timers = sib2[B::ue_TimersAndConstants];
  SetPresent(r, S::t300Present, S::t300, Number(timers[T::t300]));
  SetPresent(r, S::t301Present, S::t301, Number(timers[T::t301]));
  SetPresent(r, S::t310Present, S::t310, Number(timers[T::t310]));
  SetPresent(r, S::n310Present, S::n310, Number(timers[T::n310]));
  SetPresent(r, S::t311Present, S::t311, Number(timers[T::t311]));
  SetPresent(r, S::n311Present, S::n311, Number(timers[T::n311]));
  Ref freq = sib2[B::freqInfo];
  // Uplink frequency and bandwidth are optional in the standard, so SetSent gets the element
  // itself instead of its number and can see whether it was sent. The spectrum emission below is a
  // mandatory member and goes through SetPresent.
  SetSent(r, S::ulCarrierFreqPresent, S::ulCarrierFreq, freq[B::freqInfo_::ul_CarrierFreq]);
  SetSent(r, S::ulBandwidthPresent, S::ulBandwidth, freq[B::freqInfo_::ul_Bandwidth]);
  SetPresent(r, S::additionalSpectrumEmissionPresent, S::additionalSpectrumEmission,
             Number(freq[B::freqInfo_::additionalSpectrumEmission]));
  SetPresent(r, S::timeAlignmentTimerCommonPresent, S::timeAlignmentTimerCommon,
             Number(sib2[B::timeAlignmentTimerCommon]));
  // Unlike the lists of block type 4, this one starts at entry 0 each time. Without a list the
  // count is not written and keeps its earlier value.
  if (Ref list = sib2[B::mbsfn_SubframeConfigList]) {
    size_t k = 0;
    for (; k < list.size() && k < S::mbsfn.kCount; ++k)
      FillMbsfnSubframe(list[k], r.Entry(S::mbsfn, k));
    // The number of entries stored, not the number sent: k stops at the list's end or at the
    // record's capacity, whichever comes first.
    r.Set(S::mbsfnCount, k);
  }
}

// Fills the record of block type 4. As its lists are appended to, the caller must hand over valid
// counts, zero for a fresh record; a reused record that was not cleared would keep its old cells
// in front of the new ones.
void FillSib4(Ref sib4, Record<L::LteSib4Record> r) {
  using B = R::SystemInformationBlockType4;
  using S = L::LteSib4Record;
  r.Set(S::written, 1);
  // Both lists go on from the entries the record holds.
  if (Ref list = sib4[B::intraFreqNeighCellList]) {
    // With 2 cells held and 3 in the message, the new ones go to entries 2, 3 and 4 and the count
    // becomes 5, given the room.
    size_t n = r.Held(S::neighCount);
    // i walks the message and n the record. The limit comes from neighPhysCellId alone, yet n also
    // indexes neighQOffsetCell, so the two arrays must keep the same capacity. If n starts at the
    // capacity, nothing is added and the count is stored back unchanged.
    for (size_t i = 0; i < list.size() && n < S::neighPhysCellId.kCount; ++i, ++n) {
      r.Entry(S::neighPhysCellId, n)
          .Set(L::LteInt16Entry::value, Number(list[i][R::IntraFreqNeighCellInfo::physCellId]));
      r.Entry(S::neighQOffsetCell, n)
          .Set(L::LteUint8Entry::value, Number(list[i][R::IntraFreqNeighCellInfo::q_OffsetCell]));
    }
    r.Set(S::neighCount, n);
  }
  if (Ref list = sib4[B::intraFreqExcludedCellList]) {
    size_t n = r.Held(S::excludedCount);
    // The same double walk for the excluded ranges; excludedStart gives the limit for
    // excludedRange too.
    for (size_t i = 0; i < list.size() && n < S::excludedStart.kCount; ++i, ++n) {
      r.Entry(S::excludedStart, n)
          .Set(L::LteInt16Entry::value, Number(list[i][R::PhysCellIdRange::start]));
      // An absent range is stored as 0.
      r.Entry(S::excludedRange, n)
          .Set(L::LteUint8Entry::value, Number(list[i][R::PhysCellIdRange::range]));
    }
    r.Set(S::excludedCount, n);
  }
  // A single range, not a list: a later block replaces it, and a block without it leaves the csg
  // fields alone.
  if (Ref csg = sib4[B::csg_PhysCellIdRange]) {
    SetPresent(r, S::csgPhysCellIdRangePresent, S::csgStart,
               Number(csg[R::PhysCellIdRange::start]));
    SetPresent(r, S::csgRangePresent, S::csgRange, Number(csg[R::PhysCellIdRange::range]));
  }
}

}  // namespace

// Decodes a SystemInformation message and hands each block in it to the filler of its type, which
// writes into the caller's record. The result is that of RunExtraction, or 0 for a wrong channel
// type, in which case no record is touched. Apart from sib13, the record pointers are not tested
// here, so each must be valid for a block type the message may carry.
int GetSib2Data(int channelType, const uint8_t* data, int length, const SibRecords& records) {
  if (channelType != kBcchDlSch) return 0;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        using I = R::SystemInformation_r8_IEs;
        using T = I::sib_TypeAndInfo_::item_;
        // A BCCH-DL-SCH message can also hold block type 1 instead of SystemInformation. The
        // lookups then lead to no element and the walk below relies on the list being empty.
        Ref si = Ref(v)[R::BCCH_DL_SCH_Message::message][R::BCCH_DL_SCH_MessageType::c1]
                       [R::BCCH_DL_SCH_MessageType::c1_::systemInformation];
        Ref list =
            si[R::SystemInformation::criticalExtensions]
              [R::SystemInformation::criticalExtensions_::systemInformation_r8][I::sib_TypeAndInfo];
        // One message can carry several blocks, in an order the sender chooses, so every entry is
        // looked at and none is tied to a position.
        for (size_t i = 0; i < list.size(); ++i) {
          Ref entry = list[i];
          // An entry is a choice with one alternative, so at most one of these tests holds for it.
          if (Ref b = entry[T::sib2]) FillSib2(b, Record<L::LteSib2Record>(records.sib2));
          // The filler for block type 3 comes from the layout namespace, not from this library.
          if (Ref b = entry[T::sib3])
            L::FillLteSib3Record(b, Record<L::LteSib3Record>(records.sib3));
          if (Ref b = entry[T::sib4]) FillSib4(b, Record<L::LteSib4Record>(records.sib4));
          if (Ref b = entry[T::sib5]) FillSib5(b, records.sib5);
          if (Ref b = entry[T::sib6]) FillSib6(b, records.sib6);
          if (Ref b = entry[T::sib7]) FillSib7(b, records.sib7);
          if (Ref b = entry[T::sib8]) FillSib8(b, records.sib8);
          if (Ref b = entry[T::sib9]) FillSib9(b, records.sib9);
          // The null test is part of the condition, so a caller without a record for block type 13
          // still gets the others.
          if (Ref b = entry[T::sib13_v920]; b && records.sib13 != nullptr)
            FillSib13(b, records.sib13);
        }
        // True even if no block matched; the caller learns what arrived from the written field of
        // the records.
        return true;
      });
}

}  // namespace rrc::lte

// The exported entry. The pointers go into SibRecords by position, and since all are void* the
// compiler would not notice a swap: this list, the parameters and the struct's members must keep
// the same order.
TOVAN_EXPORT int Sigvane_GetSIB2Data(int channelType, const unsigned char* data, int length,
                                     void* sib2, void* sib3, void* sib4, void* sib5, void* sib6,
                                     void* sib7, void* sib8, void* sib9, void* sib13) {
  return rrc::lte::GetSib2Data(channelType, data, length,
                               {sib2, sib3, sib4, sib5, sib6, sib7, sib8, sib9, sib13});
}
