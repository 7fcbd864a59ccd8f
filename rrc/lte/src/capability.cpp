// The E-UTRA radio capability of a UE in the host's capability record, from a
// bare UE-EUTRA-Capability or from each E-UTRA container of an uplink
// ueCapabilityInformation.

#include "rrc/layout/capability.h"

#include <iterator>

#include "lte.h"
#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using Rec = rrc::family::Record<L::UeEutraCapabilityRecord>;
using C = L::UeEutraCapabilityRecord;

// The code ChannelPdu maps to the UL-DCCH message, the one that carries ueCapabilityInformation.
constexpr int kUlDcch = 1;

// The enumerated bands of a list: the count set to 0, then one per stored
// band; bands past the region are neither stored nor counted.
template <class Count, class List>
void FillBandList(Rec& r, Count count, List list, Ref bands) {
  int32_t stored = 0;
  // The index and the count advance together, so stored bands sit without gaps from slot 0. Slots
  // past the count are not cleared and may hold older values.
  for (size_t k = 0; k < bands.size() && k < list.kCount; ++k, ++stored)
    r.Entry(list, k).Set(L::LteInt32Entry::value, bands[k].enumerated(0));
  r.Set(count, stored);
}

void FillInterRat(Ref irat, Rec& r) {
  using I = R::UE_EUTRA_Capability::interRAT_Parameters_;
  // A technology the UE left out skips its whole block, so its band count keeps what the record
  // held instead of becoming 0. The UTRA variants have no presence flag either, which makes a
  // cleared record necessary.
  if (Ref fdd = irat[I::utraFDD])
    FillBandList(r, C::utraFddBandCount, C::utraFddBands,
                 fdd[R::IRAT_ParametersUTRA_FDD::supportedBandListUTRA_FDD]);
  if (Ref tdd = irat[I::utraTDD128])
    FillBandList(r, C::utraTdd128BandCount, C::utraTdd128Bands,
                 tdd[R::IRAT_ParametersUTRA_TDD128::supportedBandListUTRA_TDD128]);
  if (Ref tdd = irat[I::utraTDD384])
    FillBandList(r, C::utraTdd384BandCount, C::utraTdd384Bands,
                 tdd[R::IRAT_ParametersUTRA_TDD384::supportedBandListUTRA_TDD384]);
  if (Ref tdd = irat[I::utraTDD768])
    FillBandList(r, C::utraTdd768BandCount, C::utraTdd768Bands,
                 tdd[R::IRAT_ParametersUTRA_TDD768::supportedBandListUTRA_TDD768]);
  if (Ref geran = irat[I::geran]) {
    using G = R::IRAT_ParametersGERAN;
    FillBandList(r, C::geranBandCount, C::geranBands, geran[G::supportedBandListGERAN]);
    // Unlike the UTRA blocks, this one has its own flag, so a present element with an empty band
    // list can be told from an absent one.
    r.Set(C::geranPresent, 1);
    r.Set(C::interRatPsHoToGeran, geran[G::interRAT_PS_HO_ToGERAN].boolean() ? 1 : 0);
  }
  if (Ref hrpd = irat[I::cdma2000_HRPD]) {
    using H = R::IRAT_ParametersCDMA2000_HRPD;
    FillBandList(r, C::hrpdBandCount, C::hrpdBands, hrpd[H::supportedBandListHRPD]);
    r.Set(C::hrpdPresent, 1);
    r.Set(C::txConfigHrpd, hrpd[H::tx_ConfigHRPD].enumerated(0));
    // The receive configuration is mandatory inside this element, so its flag follows the
    // element's presence and needs no test of its own. The 1xRTT block below works the same way.
    r.Set(C::rxConfigHrpdPresent, 1);
    r.Set(C::rxConfigHrpd, hrpd[H::rx_ConfigHRPD].enumerated(0));
  }
  if (Ref rtt = irat[I::cdma2000_1xRTT]) {
    using X = R::IRAT_ParametersCDMA2000_1XRTT;
    FillBandList(r, C::rttBandCount, C::rttBands, rtt[X::supportedBandList1XRTT]);
    r.Set(C::rttPresent, 1);
    r.Set(C::txConfig1xRtt, rtt[X::tx_Config1XRTT].enumerated(0));
    r.Set(C::rxConfig1xRttPresent, 1);
    r.Set(C::rxConfig1xRtt, rtt[X::rx_Config1XRTT].enumerated(0));
  }
}

void FillCapability(Ref cap, Rec r) {
  using U = R::UE_EUTRA_Capability;
  using P = R::PDCP_Parameters;
  using S = R::ROHC_ProfileSupportList_r15;
  // This is the index in the enumeration and not the release number: rel8 is stored as 0 and rel9
  // as 1.
  r.Set(C::accessStratumRelease, cap[U::accessStratumRelease].enumerated(0));
  r.Set(C::ueCategory, cap[U::ue_Category].integer());
  Ref pdcp = cap[U::pdcp_Parameters];
  Ref profiles = pdcp[P::supportedROHC_Profiles];
  // The order of this array fixes the slot of each profile in the record. There is no profile
  // 0x0005, so slot 4 holds 0x0006 and slot 5 holds 0x0101; reordering would silently change what
  // the host reads.
  const asn1::Field kProfiles[] = {
      S::profile0x0001_r15, S::profile0x0002_r15, S::profile0x0003_r15,
      S::profile0x0004_r15, S::profile0x0006_r15, S::profile0x0101_r15,
      S::profile0x0102_r15, S::profile0x0103_r15, S::profile0x0104_r15};
  // Ties the list to the size of the record's region, so that adding a profile on one side alone
  // stops the build.
  static_assert(std::size(kProfiles) == C::rohcProfiles.kCount);
  for (size_t k = 0; k < std::size(kProfiles); ++k)
    r.Entry(C::rohcProfiles, k).Set(L::LteInt32Entry::value, profiles[kProfiles[k]].boolean());
  if (Ref sessions = pdcp[P::maxNumberROHC_ContextSessions]) {
    r.Set(C::maxNumberRohcContextSessionsPresent, 1);
    // The enumeration index is stored and not the number of sessions: cs2 is 0 and cs16 is 4.
    r.Set(C::maxNumberRohcContextSessions, sessions.enumerated(0));
  }
  Ref phy = cap[U::phyLayerParameters];
  r.Set(C::ueTxAntennaSelectionSupported,
        phy[R::PhyLayerParameters::ue_TxAntennaSelectionSupported].boolean());
  r.Set(C::ueSpecificRefSigsSupported,
        phy[R::PhyLayerParameters::ue_SpecificRefSigsSupported].boolean());
  Ref bands = cap[U::rf_Parameters][R::RF_Parameters::supportedBandListEUTRA];
  int32_t stored = 0;
  // This repeats the scheme of FillBandList, written out because each entry holds two fields.
  // Bands past the region are again neither stored nor counted.
  for (size_t k = 0; k < bands.size() && k < C::eutraBands.kCount; ++k, ++stored) {
    auto e = r.Entry(C::eutraBands, k);
    e.Set(L::LteEutraBandEntry::bandEUTRA, bands[k][R::SupportedBandEUTRA::bandEUTRA].integer());
    e.Set(L::LteEutraBandEntry::halfDuplex,
          bands[k][R::SupportedBandEUTRA::halfDuplex].boolean() ? 1 : 0);
  }
  r.Set(C::eutraBandCount, stored);
  if (Ref fgi = cap[U::featureGroupIndicators]; fgi.bitCount() > 0) {
    r.Set(C::featureGroupIndicatorsPresent, 1);
    // The indicators can fill all 32 bits, and the unsigned cast keeps a set top bit from counting
    // as a sign.
    r.Set(C::featureGroupIndicators,
          uint32_t(rrc::family::BitStringToInt(fgi.bitCount(), fgi.bitOctets())));
  }
  if (Ref irat = cap[U::interRAT_Parameters]) FillInterRat(irat, r);
}

}  // namespace

int GetUeEutraCapability(const uint8_t* data, int length, void* record) {
  // The catch below turns every C++ exception into 0, so none leaves through the exported function
  // into the host.
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    // A failed decode still answers 1: the host reads 0 as a decoder that
    // could not be set up.
    if (data == nullptr || length < 0) return 1;
    rrc::family::CodecSession& s = *scope.get();
    // The type is named directly instead of going through ChannelPdu, since a bare capability
    // comes without a channel code.
    asn1::DecodeResult r = s.tree().decode(R::UE_EUTRA_Capability::type, data, size_t(length));
    if (r) {
      // A value no field keeps takes the copy back: as a failed decode.
      rrc::family::FillJournal fill;
      // The journal must already exist when this call starts writing, and Keep may follow only
      // once the whole fill has succeeded; otherwise the host could see a half-filled record.
      FillCapability(Ref(r.value), Rec(record));
      if (!fill.failed()) fill.Keep();
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int GetUeCapability(int channelType, const uint8_t* data, int length, void* record) {
  if (channelType != kUlDcch) return 1;
  return rrc::family::RunExtraction(
      Lib(), ChannelPdu(channelType), data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        using I = R::UECapabilityInformation;
        Ref info = Ref(v)[R::UL_DCCH_Message::message][R::UL_DCCH_MessageType::c1]
                         [R::UL_DCCH_MessageType::c1_::ueCapabilityInformation];
        Ref ies = info[I::criticalExtensions][I::criticalExtensions_::c1]
                      [I::criticalExtensions_::c1_::ueCapabilityInformation_r8];
        Ref list = ies[R::UECapabilityInformation_r8_IEs::ue_CapabilityRAT_ContainerList];
        for (size_t i = 0; i < list.size(); ++i) {
          using K = R::UE_CapabilityRAT_Container;
          // The argument -1 matches no RAT type, whereas 0 would equal eutra, the first value of
          // the enumeration, and let an entry without a type pass.
          if (list[i][K::rat_Type].enumerated(-1) != R::RAT_Type::eutra) continue;
          Ref octets = list[i][K::ueCapabilityRAT_Container];
          // The octets belong to the outer decode, whose session is still open while this call
          // opens a scope of its own. The result is dropped, so one unreadable container does not
          // stop the loop. Several E-UTRA containers write to the same record: later values
          // replace earlier ones, and fields the later one lacks keep the earlier value.
          GetUeEutraCapability(octets.octets(), int(octets.octetCount()), record);
        }
        // True is also the answer when no container matched, in which case the record was not
        // written.
        return true;
      });
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_GetUE_EUTRA_CapabilityData(const unsigned char* data, int length,
                                                    void* record) {
  return rrc::lte::GetUeEutraCapability(data, length, record);
}

TOVAN_EXPORT int Sigvane_GetUE_CapabilityData(int channelType, const unsigned char* data,
                                              int length, void* record) {
  return rrc::lte::GetUeCapability(channelType, data, length, record);
}
