// The blocks that both UE capability records hold: band combinations, the
// band filter and feature-set combinations.

#include "capability.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Both alternatives are tested on their own rather than with an else, and a band that is neither
// leaves isEutra and isNr unwritten. The entry handle comes from the band loop in
// CopyBandCombination, which also owns the count.
void CopyBandParameters(Record<L::BandParametersEntry> e, Ref band) {
  using E = L::BandParametersEntry;
  using B = N::BandParameters;
  if (Ref eutra = band[B::eutra]) {
    e.Set(E::isEutra, 1);
    e.Set(E::bandEUTRA, eutra[B::eutra_::bandEUTRA].integer());
    // Opt keeps the ENUMERATED index, not the class letter. Class a has index 0, so the presence
    // field is what tells it from a class that was not sent, for which neither field is written.
    Opt(e, eutra[B::eutra_::ca_BandwidthClassDL_EUTRA], E::caBandwidthClassDlEutraPresent,
        E::caBandwidthClassDlEutra);
    Opt(e, eutra[B::eutra_::ca_BandwidthClassUL_EUTRA], E::caBandwidthClassUlEutraPresent,
        E::caBandwidthClassUlEutra);
  }
  if (Ref nr = band[B::nr]) {
    e.Set(E::isNr, 1);
    e.Set(E::bandNR, nr[B::nr_::bandNR].integer());
    Opt(e, nr[B::nr_::ca_BandwidthClassDL_NR], E::caBandwidthClassDlNrPresent,
        E::caBandwidthClassDlNr);
    Opt(e, nr[B::nr_::ca_BandwidthClassUL_NR], E::caBandwidthClassUlNrPresent,
        E::caBandwidthClassUlNr);
  }
}

// Runs only when the element was encoded. Since each member goes through Opt or OptBits,
// caEutraPresent can be 1 with every member flag still unwritten.
void CopyCaEutra(Record<L::BandCombinationBlock>& b, Ref ca) {
  using E = L::BandCombinationBlock;
  using C = N::CA_ParametersEUTRA;
  b.Set(E::caEutraPresent, 1);
  Opt(b, ca[C::multipleTimingAdvance], E::multipleTimingAdvancePresent, E::multipleTimingAdvance);
  Opt(b, ca[C::simultaneousRx_Tx], E::simultaneousRxTxPresent, E::simultaneousRxTx);
  // A bit string is spread to one byte per bit by OptBits, and bits beyond the width of the record
  // field are dropped.
  OptBits(b, ca[C::supportedNAICS_2CRS_AP], E::supportedNaics2CrsApPresent,
          E::supportedNaics2CrsAp);
  Opt(b, ca[C::additionalRx_Tx_PerformanceReq], E::additionalRxTxPerformanceReqPresent,
      E::additionalRxTxPerformanceReq);
  Opt(b, ca[C::ue_CA_PowerClass_N], E::ueCaPowerClassNPresent, E::ueCaPowerClassN);
  OptBits(b, ca[C::supportedBandwidthCombinationSetEUTRA_v1530],
          E::bandwidthCombinationSetEutraPresent, E::bandwidthCombinationSetEutra);
}

// Same scheme as the E-UTRA parameters, but with scalar members only: a BOOLEAN or an ENUMERATED
// both end up as a number through Scalar.
void CopyCaNr(Record<L::BandCombinationBlock>& b, Ref ca) {
  using E = L::BandCombinationBlock;
  using C = N::CA_ParametersNR;
  b.Set(E::caNrPresent, 1);
  Opt(b, ca[C::parallelTxSRS_PUCCH_PUSCH], E::parallelTxSrsPucchPuschPresent,
      E::parallelTxSrsPucchPusch);
  Opt(b, ca[C::parallelTxPRACH_SRS_PUCCH_PUSCH], E::parallelTxPrachSrsPucchPuschPresent,
      E::parallelTxPrachSrsPucchPusch);
  Opt(b, ca[C::simultaneousRxTxInterBandCA], E::simultaneousRxTxInterBandCaPresent,
      E::simultaneousRxTxInterBandCa);
  Opt(b, ca[C::simultaneousRxTxSUL], E::simultaneousRxTxSulPresent, E::simultaneousRxTxSul);
  Opt(b, ca[C::diffNumerologyAcrossPUCCH_Group], E::diffNumerologyAcrossPucchGroupPresent,
      E::diffNumerologyAcrossPucchGroup);
  Opt(b, ca[C::diffNumerologyWithinPUCCH_GroupSmallerSCS],
      E::diffNumerologyWithinPucchGroupSmallerScsPresent,
      E::diffNumerologyWithinPucchGroupSmallerScs);
  Opt(b, ca[C::supportedNumberTAG], E::supportedNumberTagPresent, E::supportedNumberTag);
}

// These parameters concern the E-UTRA and NR combination as a whole, so they sit beside the two CA
// blocks and do not depend on either being present.
void CopyMrdcParameters(Record<L::BandCombinationBlock>& b, Ref m) {
  using E = L::BandCombinationBlock;
  using M = N::MRDC_Parameters;
  b.Set(E::mrdcPresent, 1);
  Opt(b, m[M::singleUL_Transmission], E::singleUlTransmissionPresent, E::singleUlTransmission);
  Opt(b, m[M::dynamicPowerSharingENDC], E::dynamicPowerSharingEndcPresent,
      E::dynamicPowerSharingEndc);
  Opt(b, m[M::tdm_Pattern], E::tdmPatternPresent, E::tdmPattern);
  Opt(b, m[M::ul_SharingEUTRA_NR], E::ulSharingEutraNrPresent, E::ulSharingEutraNr);
  Opt(b, m[M::ul_SwitchingTimeEUTRA_NR], E::ulSwitchingTimeEutraNrPresent,
      E::ulSwitchingTimeEutraNr);
  Opt(b, m[M::simultaneousRxTxInterBandENDC], E::simultaneousRxTxInterBandEndcPresent,
      E::simultaneousRxTxInterBandEndc);
  Opt(b, m[M::asyncIntraBandENDC], E::asyncIntraBandEndcPresent, E::asyncIntraBandEndc);
}

}  // namespace

// Fills one slot of a band combination list. The presence flag and the count of that list belong
// to CopyBandCombinations; this function writes inside the slot only.
void CopyBandCombination(Record<L::BandCombinationBlock> b, Ref bc) {
  using E = L::BandCombinationBlock;
  using C = N::BandCombination;
  Ref bands = bc[C::bandList];
  size_t n = 0;
  // Stops at the shorter of the message list and the record's slots, so surplus bands are dropped
  // without an error.
  for (; n < bands.size() && n < E::bands.kCount; ++n)
    CopyBandParameters(b.Entry(E::bands, n), bands[n]);
  // The count is the number of slots filled, not the length sent: with kCount slots and kCount + 2
  // bands it is kCount.
  b.Set(E::bandCount, n);
  // Written without a presence field, unlike the optional members below.
  b.Set(E::featureSetCombination, bc[C::featureSetCombination].integer());
  if (Ref ca = bc[C::ca_ParametersEUTRA]) CopyCaEutra(b, ca);
  if (Ref ca = bc[C::ca_ParametersNR]) CopyCaNr(b, ca);
  if (Ref m = bc[C::mrdc_Parameters]) CopyMrdcParameters(b, m);
  // This set has its own flag and field, apart from the E-UTRA set that CopyCaEutra writes, and
  // both can be filled for one combination.
  OptBits(b, bc[C::supportedBandwidthCombinationSet], E::bandwidthCombinationSetPresent,
          E::bandwidthCombinationSet);
  Opt(b, bc[C::powerClass_v1530], E::powerClassV1530Present, E::powerClassV1530);
}

// One filter entry describes either an E-UTRA or an NR band. Only the E-UTRA branch writes a flag
// for the alternative, so an NR entry is marked by isEutra not being set here.
void CopyFreqBandFilter(Record<L::FreqBandFilterEntry> e, Ref info) {
  using E = L::FreqBandFilterEntry;
  if (Ref eutra = info[N::FreqBandInformation::bandInformationEUTRA]) {
    using F = N::FreqBandInformationEUTRA;
    e.Set(E::isEutra, 1);
    e.Set(E::bandEUTRA, eutra[F::bandEUTRA].integer());
    Opt(e, eutra[F::ca_BandwidthClassDL_EUTRA], E::caBandwidthClassDlEutraPresent,
        E::caBandwidthClassDlEutra);
    Opt(e, eutra[F::ca_BandwidthClassUL_EUTRA], E::caBandwidthClassUlEutraPresent,
        E::caBandwidthClassUlEutra);
  }
  if (Ref nr = info[N::FreqBandInformation::bandInformationNR]) {
    using F = N::FreqBandInformationNR;
    e.Set(E::bandNR, nr[F::bandNR].integer());
    // The requested bandwidths exist for NR only and are stored as ENUMERATED indexes, so an index
    // of 0 needs its flag to be told from absent.
    Opt(e, nr[F::maxBandwidthRequestedDL], E::maxBandwidthRequestedDlPresent,
        E::maxBandwidthRequestedDl);
    Opt(e, nr[F::maxBandwidthRequestedUL], E::maxBandwidthRequestedUlPresent,
        E::maxBandwidthRequestedUl);
  }
}

// Flattens a list of lists: the outer index j picks the band and the inner index k picks the
// feature set, which lands in perBand[j].sets[k]. Each level has its own capacity limit and its
// own count.
void CopyFeatureSetCombination(Record<L::FeatureSetCombinationBlock> b, Ref combination) {
  using B = L::FeatureSetCombinationBlock;
  using P = L::FeatureSetsPerBandEntry;
  using E = L::FeatureSetEntry;
  size_t j = 0;
  for (; j < combination.size() && j < B::perBand.kCount; ++j) {
    Record<P> band = b.Entry(B::perBand, j);
    Ref sets = combination[j];
    size_t k = 0;
    // k starts again at 0 for each band, as the bands may hold lists of different lengths.
    for (; k < sets.size() && k < P::sets.kCount; ++k) {
      Record<E> e = band.Entry(P::sets, k);
      Ref set = sets[k];
      // The identifiers are copied as plain integers; isEutra and isNr tell which pair of fields
      // in the entry holds them.
      if (Ref eutra = set[N::FeatureSet::eutra]) {
        e.Set(E::isEutra, 1);
        e.Set(E::downlinkSetEUTRA, eutra[N::FeatureSet::eutra_::downlinkSetEUTRA].integer());
        e.Set(E::uplinkSetEUTRA, eutra[N::FeatureSet::eutra_::uplinkSetEUTRA].integer());
      }
      if (Ref nr = set[N::FeatureSet::nr]) {
        e.Set(E::isNr, 1);
        e.Set(E::downlinkSetNR, nr[N::FeatureSet::nr_::downlinkSetNR].integer());
        e.Set(E::uplinkSetNR, nr[N::FeatureSet::nr_::uplinkSetNR].integer());
      }
    }
    // Written after the inner loop, when k is the number of sets stored. For 3 bands of 8 sets
    // each, with room for all, each band's count is 8 and the outer count is 3.
    band.Set(P::count, k);
  }
  b.Set(B::count, j);
}

}  // namespace rrc::nr
