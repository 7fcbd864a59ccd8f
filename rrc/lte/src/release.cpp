// The connection set-up's antenna settings and the connection release's
// redirection target, release-9 cell information and idle-mode priorities.

#include "rrc/layout/release.h"

#include "lte.h"
#include "platform/export.h"
#include "records.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using Antenna = L::SetupAntennaRecord;
using Redirect = L::ReleaseRedirectRecord;
using Idle = L::IdleModePriorityRecord;

// These two numbers are the channel types the exports accept: 2 for connection set-up and
// re-establishment, 3 for release. ChannelPdu receives the same number to pick the PDU to decode,
// so a change here affects both the gate and the decoding.
constexpr int kDlCcch = 2;
constexpr int kDlDcch = 3;

// ---- SetupAntennaRecord

void SetRestriction(Ref restriction, Record<Antenna>& r) {
  // The restriction is a CHOICE keyed by transmission mode, and chosen() takes whichever
  // alternative was sent, so the record keeps the bits but not the alternative. FillSetupAntenna
  // may call this twice on one record. A later non-empty string replaces the earlier one, while an
  // empty string returns early and leaves the earlier one standing.
  Ref bits = restriction.chosen();
  if (bits.bitCount() == 0) return;
  r.Set(Antenna::codebookSubsetRestrictionPresent, 1);
  // The length has to travel with the number because folding loses leading zeros: 0011 and 11 both
  // fold to 3, and only the counts 4 and 2 tell them apart. Fold64 stops after 64 bits, but this
  // count does not.
  r.Set(Antenna::codebookSubsetRestrictionBitCount, bits.bitCount());
  r.Set(Antenna::codebookSubsetRestriction, Fold64(bits));
}

// The release-9 restriction runs for a set-up only beside antennaInfo, for
// a re-establishment also without it.
void FillSetupAntenna(Ref physical, bool reestablishment, Record<Antenna>& r) {
  using P = R::PhysicalConfigDedicated;
  using A = R::AntennaInfoDedicated;
  // antennaInfo is itself a CHOICE. When it carries the default value, info is present but
  // explicitValue is not, so the block below is skipped and the release-9 test further down still
  // passes.
  Ref info = physical[P::antennaInfo];
  if (Ref antenna = info[P::antennaInfo_::explicitValue]) {
    // The mode is stored as its enumeration index, not its name: tm1 gives 0 and tm3 gives 2. The
    // flag tells an explicit tm1 from no mode at all.
    SetPresent(r, Antenna::transmissionModePresent, Antenna::transmissionMode,
               Number(antenna[A::transmissionMode]));
    if (Ref restriction = antenna[A::codebookSubsetRestriction]) SetRestriction(restriction, r);
    Ref selection = antenna[A::ue_TransmitAntennaSelection];
    // The release alternative carries no value, so its presence is the information and a constant
    // 1 is stored.
    if (selection[A::ue_TransmitAntennaSelection_::release])
      SetPresent(r, Antenna::antennaSelectionReleasePresent, Antenna::antennaSelectionRelease, 1);
    // Closed loop has index 0, so without the flag it would look the same as a field never
    // written.
    if (Ref setup = selection[A::ue_TransmitAntennaSelection_::setup])
      SetPresent(r, Antenna::antennaSelectionSetupPresent, Antenna::antennaSelectionSetup,
                 Number(setup));
  }
  // This must follow the explicitValue block: when both restrictions are sent, the release-9 one
  // is written last and wins. The test is on info as a whole, not on its explicit alternative.
  if (!info && !reestablishment) return;
  if (Ref restriction = physical[P::antennaInfo_v920]
                                [R::AntennaInfoDedicated_v920::codebookSubsetRestriction_v920])
    SetRestriction(restriction, r);
}

// ---- ReleaseRedirectRecord

// The first n bits of an n-octet bitmap, first bit most significant: the
// host reads the bitmap's octet count as its bit count.
uint32_t BitMapHead(Ref octets) {
  const size_t n = octets.octetCount();
  const uint8_t* p = octets.octets();
  uint32_t v = 0;
  // For example, a 4-octet bitmap starting with 0xB0 yields its top four bits, 1011, so 11.
  // Reading n bits never needs more than the n octets there are, and the limit of 32 keeps the
  // result within v.
  for (size_t i = 0; i < n && i < 32; ++i) v = v * 2 + ((p[i / 8] >> (7 - i % 8)) & 1);
  return v;
}

void FillGeranRedirect(Ref geran, Record<Redirect>& r) {
  using G = R::CarrierFreqsGERAN;
  using F = G::followingARFCNs_;
  // The starting ARFCN and band indicator are written without a presence test because the two are
  // mandatory in the GERAN carrier structure. Callers must therefore pass a geran that is present.
  SetPresent(r, Redirect::geranStartingArfcnPresent, Redirect::geranStartingArfcn,
             Number(geran[G::startingARFCN]));
  SetPresent(r, Redirect::geranBandIndicatorPresent, Redirect::geranBandIndicator,
             Number(geran[G::bandIndicator]));
  // The following ARFCNs are a CHOICE, so at most one of the three forms below is filled. The
  // explicit list has no flag of its own here: its count is written only when that form was sent.
  Ref following = geran[G::followingARFCNs];
  FillNumbers(following[F::explicitListOfARFCNs], r, Redirect::geranArfcnCount,
              Redirect::geranArfcns);
  if (Ref spaced = following[F::equallySpacedARFCNs]) {
    // The evenly spaced form is kept as sent, not expanded. A start of 10 with spacing 2 and 3
    // following stands for 12, 14 and 16, which the reader of the record must work out.
    SetPresent(r, Redirect::arfcnSpacingPresent, Redirect::arfcnSpacing,
               Number(spaced[F::equallySpacedARFCNs_::arfcn_Spacing]));
    SetPresent(r, Redirect::numberOfFollowingArfcnsPresent, Redirect::numberOfFollowingArfcns,
               Number(spaced[F::equallySpacedARFCNs_::numberOfFollowingARFCNs]));
  }
  if (Ref bitmap = following[F::variableBitMapOfARFCNs])
    SetPresent(r, Redirect::bitMapPresent, Redirect::bitMap, BitMapHead(bitmap));
}

// The redirection target is a CHOICE, so at most one branch runs and its flags tell the reader
// which radio technology was named. An alternative without a branch here leaves the record
// untouched.
void FillRedirect(Ref info, Record<Redirect>& r) {
  using I = R::RedirectedCarrierInfo;
  using C = R::CarrierFreqCDMA2000;
  if (Ref eutra = info[I::eutra])
    SetPresent(r, Redirect::eutraPresent, Redirect::eutraArfcn, Number(eutra));
  if (Ref geran = info[I::geran]) FillGeranRedirect(geran, r);
  if (Ref fdd = info[I::utra_FDD])
    SetPresent(r, Redirect::utraFddPresent, Redirect::utraFdd, Number(fdd));
  if (Ref tdd = info[I::utra_TDD])
    SetPresent(r, Redirect::utraTddPresent, Redirect::utraTdd, Number(tdd));
  if (Ref hrpd = info[I::cdma2000_HRPD]) {
    // The band class is an enumeration index while the ARFCN is a plain integer. Both are
    // mandatory in the CDMA2000 carrier, so their flags are set together.
    SetPresent(r, Redirect::hrpdBandClassPresent, Redirect::hrpdBandClass,
               Number(hrpd[C::bandClass]));
    SetPresent(r, Redirect::hrpdArfcnPresent, Redirect::hrpdArfcn, Number(hrpd[C::arfcn]));
  }
  if (Ref rtt = info[I::cdma2000_1xRTT]) {
    SetPresent(r, Redirect::rttBandClassPresent, Redirect::rttBandClass, Number(rtt[C::bandClass]));
    SetPresent(r, Redirect::rttArfcnPresent, Redirect::rttArfcn, Number(rtt[C::arfcn]));
  }
}

// ---- IdleModePriorityRecord

template <class Item, class Region, class Count>
void FillPriorities(Ref list, Record<Idle>& r, Region region, Count count, asn1::Field carrier,
                    asn1::Field priority) {
  // An absent list leaves the count unwritten, whereas a list that is present gets a count, even
  // if it is 0.
  if (!list) return;
  using E = L::LtePriorityEntry;
  size_t k = 0;
  // Entries past the region's capacity are dropped. After the loop k is the smaller of list size
  // and capacity: 10 items in a region of 8 would store 8 entries and a count of 8, so the count
  // never points past what was written.
  for (; k < list.size() && k < region.kCount; ++k) {
    Record<E> e = r.Entry(region, k);
    e.Set(E::carrier, Number(list[k][carrier]));
    e.Set(E::cellReselectionPriority, Number(list[k][priority]));
  }
  r.Set(count, k);
}

// The record is taken by value because the caller passes the temporary that Entry returns, which
// could not bind to a non-const reference. It acts as a handle, so writes through the copy still
// land in the caller's record.
void FillGeranPriority(Ref item, Record<L::LteGeranPriorityEntry> e) {
  using E = L::LteGeranPriorityEntry;
  using G = R::CarrierFreqsGERAN;
  using F = G::followingARFCNs_;
  Ref freqs = item[R::FreqsPriorityGERAN::carrierFreqs];
  e.Set(E::startingArfcn, Number(freqs[G::startingARFCN]));
  e.Set(E::bandIndicator, Number(freqs[G::bandIndicator]));
  Ref following = freqs[G::followingARFCNs];
  if (Ref list = following[F::explicitListOfARFCNs]) {
    // Unlike the redirect record, this entry has a flag for the explicit list beside the count
    // that FillNumbers writes.
    e.Set(E::explicitListPresent, 1);
    FillNumbers(list, e, E::arfcnCount, E::arfcns);
  }
  if (Ref spaced = following[F::equallySpacedARFCNs]) {
    SetPresent(e, E::equallySpacedPresent, E::arfcnSpacing,
               Number(spaced[F::equallySpacedARFCNs_::arfcn_Spacing]));
    // This number has no flag of its own; equallySpacedPresent covers both it and the spacing.
    e.Set(E::numberOfFollowingArfcns,
          Number(spaced[F::equallySpacedARFCNs_::numberOfFollowingARFCNs]));
  }
  if (Ref bitmap = following[F::variableBitMapOfARFCNs])
    SetPresent(e, E::bitMapPresent, E::bitMap, BitMapHead(bitmap));
  // The priority belongs to the list item, not to the carrier structure inside it, so it is read
  // from item rather than freqs.
  e.Set(E::cellReselectionPriority, Number(item[R::FreqsPriorityGERAN::cellReselectionPriority]));
}

void FillIdle(Ref idle, Record<Idle>& r) {
  using I = R::IdleModeMobilityControlInfo;
  // Set even when the element holds no lists and no timer, so a reader can tell an empty element
  // from one that was not sent.
  r.Set(Idle::present, 1);
  FillPriorities<R::FreqPriorityEUTRA>(idle[I::freqPriorityListEUTRA], r, Idle::eutra,
                                       Idle::eutraCount, R::FreqPriorityEUTRA::carrierFreq,
                                       R::FreqPriorityEUTRA::cellReselectionPriority);
  if (Ref geran = idle[I::freqPriorityListGERAN]) {
    size_t k = 0;
    // Same capping as in FillPriorities. GERAN needs its own loop because each item describes a
    // group of carriers instead of a single number.
    for (; k < geran.size() && k < Idle::geran.kCount; ++k)
      FillGeranPriority(geran[k], r.Entry(Idle::geran, k));
    r.Set(Idle::geranCount, k);
  }
  FillPriorities<R::FreqPriorityUTRA_FDD>(idle[I::freqPriorityListUTRA_FDD], r, Idle::utraFdd,
                                          Idle::utraFddCount, R::FreqPriorityUTRA_FDD::carrierFreq,
                                          R::FreqPriorityUTRA_FDD::cellReselectionPriority);
  FillPriorities<R::FreqPriorityUTRA_TDD>(idle[I::freqPriorityListUTRA_TDD], r, Idle::utraTdd,
                                          Idle::utraTddCount, R::FreqPriorityUTRA_TDD::carrierFreq,
                                          R::FreqPriorityUTRA_TDD::cellReselectionPriority);
  FillPriorities<R::BandClassPriorityHRPD>(idle[I::bandClassPriorityListHRPD], r, Idle::hrpd,
                                           Idle::hrpdCount, R::BandClassPriorityHRPD::bandClass,
                                           R::BandClassPriorityHRPD::cellReselectionPriority);
  FillPriorities<R::BandClassPriority1XRTT>(idle[I::bandClassPriorityList1XRTT], r, Idle::rtt,
                                            Idle::rttCount, R::BandClassPriority1XRTT::bandClass,
                                            R::BandClassPriority1XRTT::cellReselectionPriority);
  // The timer is stored as its enumeration index, not in minutes: 5 minutes gives 0 and 30 minutes
  // gives 3.
  if (Ref t320 = idle[I::t320]) SetPresent(r, Idle::t320Present, Idle::t320, Number(t320));
}

// Shared body of both release exports. redirect must point to a record in either mode, while idle
// may be null as long as idleMode is false, since it is touched only after that flag has been
// checked.
int RunRelease(int channelType, const uint8_t* data, int length, void* redirect, void* idle,
               bool idleMode) {
  if (channelType != kDlDcch) return 1;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        using X = R::RRCConnectionRelease;
        using I = R::RRCConnectionRelease_r8_IEs;
        using C = R::RRCConnectionRelease_v920_IEs::cellInfoList_r9_;
        // The chain runs without a test at each step and relies on indexing an absent element
        // giving another absent one. A different message, or a release without the r8 contents,
        // therefore ends as an empty ies.
        Ref ies = Ref(
            v)[R::DL_DCCH_Message::message][R::DL_DCCH_MessageType::c1]
              [R::DL_DCCH_MessageType::c1_::rrcConnectionRelease][X::criticalExtensions]
              [X::criticalExtensions_::c1][X::criticalExtensions_::c1_::rrcConnectionRelease_r8];
        // Returning here leaves both records unwritten, yet the callback still reports true.
        if (!ies) return true;
        Record<Redirect> r(redirect);
        if (Ref info = ies[I::redirectedCarrierInfo]) FillRedirect(info, r);
        // The release-9 cell list sits two extensions deep, r8 to v890 to v920. It is read
        // independently of the redirection target, so cells may be recorded even when no carrier
        // was.
        Ref cells =
            ies[I::nonCriticalExtension][R::RRCConnectionRelease_v890_IEs::nonCriticalExtension]
               [R::RRCConnectionRelease_v920_IEs::cellInfoList_r9];
        if (Ref fdd = cells[C::utra_FDD_r9]) {
          size_t k = 0;
          for (; k < fdd.size() && k < Redirect::utraFddCells.kCount; ++k)
            r.Entry(Redirect::utraFddCells, k)
                .Set(L::LteInt16Value::value,
                     Number(fdd[k][R::CellInfoUTRA_FDD_r9::physCellId_r9]));
          r.Set(Redirect::utraFddCellCount, k);
        }
        // The timer goes into the redirect record in both modes. In idle mode FillIdle writes it a
        // second time, into the idle record.
        Ref idleInfo = ies[I::idleModeMobilityControlInfo];
        if (Ref t320 = idleInfo[R::IdleModeMobilityControlInfo::t320])
          SetPresent(r, Redirect::t320Present, Redirect::t320, Number(t320));
        // Everything below is for the idle-mode export only, including the GERAN cell count, which
        // goes into the redirect record. Moving this return would change what the plain export
        // fills.
        if (!idleMode) return true;
        if (idleInfo) {
          Record<Idle> i(idle);
          FillIdle(idleInfo, i);
        }
        // Only the size of the GERAN cell list is kept. With no entries stored, it is not capped
        // as the UTRA count is.
        if (Ref geran = cells[C::geran_r9]) r.Set(Redirect::geranCellCount, geran.size());
        return true;
      });
}

}  // namespace

// A channel type other than 2 returns 1 before any decoding, with the record untouched.
int GetSetupAntenna(int channelType, const uint8_t* data, int length, void* record) {
  if (channelType != kDlCcch) return 1;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        using M = R::DL_CCCH_MessageType::c1_;
        using S = R::RRCConnectionSetup;
        using E = R::RRCConnectionReestablishment;
        // The message is a CHOICE, so at most one of setup and again can be present. With neither,
        // dedicated is absent too and nothing is filled.
        Ref c1 = Ref(v)[R::DL_CCCH_Message::message][R::DL_CCCH_MessageType::c1];
        Ref setup = c1[M::rrcConnectionSetup][S::criticalExtensions][S::criticalExtensions_::c1]
                      [S::criticalExtensions_::c1_::rrcConnectionSetup_r8]
                      [R::RRCConnectionSetup_r8_IEs::radioResourceConfigDedicated];
        Ref again =
            c1[M::rrcConnectionReestablishment][E::criticalExtensions][E::criticalExtensions_::c1]
              [E::criticalExtensions_::c1_::rrcConnectionReestablishment_r8]
              [R::RRCConnectionReestablishment_r8_IEs::radioResourceConfigDedicated];
        Ref dedicated = setup ? setup : again;
        Record<Antenna> r(record);
        // A missing setup is what marks the message as a re-establishment, which lets the
        // release-9 restriction count even without antennaInfo.
        if (Ref physical = dedicated[R::RadioResourceConfigDedicated::physicalConfigDedicated])
          FillSetupAntenna(physical, !setup, r);
        return true;
      });
}

int GetReleaseRedirect(int channelType, const uint8_t* data, int length, void* redirect) {
  return RunRelease(channelType, data, length, redirect, nullptr, false);
}

// Both records are filled in a single decoding pass, so the caller need not call
// GetReleaseRedirect as well.
int GetReleaseIdleMode(int channelType, const uint8_t* data, int length, void* redirect,
                       void* idle) {
  return RunRelease(channelType, data, length, redirect, idle, true);
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_GetrrcConnectionSetupData(int channelType, const unsigned char* data,
                                                   int length, void* antenna) {
  return rrc::lte::GetSetupAntenna(channelType, data, length, antenna);
}

TOVAN_EXPORT int Sigvane_GetrrcConnectionReleaseData(int channelType, const unsigned char* data,
                                                     int length, void* redirect) {
  return rrc::lte::GetReleaseRedirect(channelType, data, length, redirect);
}

// The idle pointer must be valid here: it is written through whenever the message carries
// idle-mode control information.
TOVAN_EXPORT int Sigvane_GetrrcConnectionReleaseData_IdleMode(int channelType,
                                                              const unsigned char* data, int length,
                                                              void* redirect, void* idle) {
  return rrc::lte::GetReleaseIdleMode(channelType, data, length, redirect, idle);
}
