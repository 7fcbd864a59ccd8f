// The UE-MRDC-Capability export: the MR-DC capability into the caller's
// record, with the printed capability when the caller asks for it.

#include "rrc/layout/mrdc_capability.h"

#include "capability.h"
#include "platform/export.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using R = L::UeMrdcCapabilityRecord;

// Whatever the channel type, the octets are one UE-MRDC-Capability.
constexpr Accept kMrdcAccepts[] = {{101, N::UE_MRDC_Capability::type}};

// The caller writes this value into textStatus before the call to ask for the printed text, and
// StoreText overwrites it with kTextStored. After the call, 7 therefore means text was stored, and
// -1 is never left behind once StoreText has run.
constexpr int32_t kTextRequested = -1;
constexpr int32_t kTextStored = 7;

// Flags and values live in two separate sub-records, so a member that is present is written twice,
// once as a presence flag and once as its number. A member that is absent writes nothing to
// either, so its slots keep what they held before the call.
void CopyGeneral(Record<L::GeneralParametersFlags> flags, Record<L::GeneralParametersValues> values,
                 Ref g) {
  using F = L::GeneralParametersFlags;
  using V = L::GeneralParametersValues;
  using G = N::GeneralParametersMRDC_XDD_Diff;
  // Each row ties a schema field to the one flag and one value slot it fills. A new member needs
  // only a new row, but its flag and value must be paired correctly here, since the loop below
  // cannot check them.
  const struct {
    asn1::Field field;
    void (*copy)(Record<F>&, Record<V>&, int64_t);
  } members[] = {
      {G::splitSRB_WithOneUL_Path,
       [](Record<F>& f, Record<V>& v, int64_t x) {
         f.Set(F::splitSrbWithOneUlPathPresent, 1);
         v.Set(V::splitSrbWithOneUlPath, x);
       }},
      {G::splitDRB_withUL_Both_MCG_SCG,
       [](Record<F>& f, Record<V>& v, int64_t x) {
         f.Set(F::splitDrbWithUlBothMcgScgPresent, 1);
         v.Set(V::splitDrbWithUlBothMcgScg, x);
       }},
      {G::srb3,
       [](Record<F>& f, Record<V>& v, int64_t x) {
         f.Set(F::srb3Present, 1);
         v.Set(V::srb3, x);
       }},
      // Renamed since the record was laid out; the slot keeps its place.
      {G::dummy,
       [](Record<F>& f, Record<V>& v, int64_t x) {
         f.Set(F::v2xEutraPresent, 1);
         v.Set(V::v2xEutra, x);
       }},
  };
  for (const auto& m : members)
    if (Ref x = g[m.field]; x.present()) m.copy(flags, values, Scalar(x));
}

// The same schema type lands in three places of the record: the common part, the FDD addition and
// the TDD addition. The slots are therefore parameters, and the caller must pass each presence
// slot with the value slot that belongs to it.
template <class P1, class P2, class V1, class V2>
void CopyXddMeasAndMob(Record<R>& r, Ref m, P1 psCellPresent, P2 nrCellPresent, V1 psCell,
                       V2 nrCell) {
  using M = N::MeasAndMobParametersMRDC_XDD_Diff;
  Opt(r, m[M::sftd_MeasPSCell], psCellPresent, psCell);
  Opt(r, m[M::sftd_MeasNR_Cell], nrCellPresent, nrCell);
}

// The caller must have checked that m is present, because the first flag is set without a test.
// Each inner group also gets its own flag before its member is read, so an empty group can be told
// from a missing one.
void CopyMeasAndMob(Record<R>& r, Ref m) {
  using M = N::MeasAndMobParametersMRDC;
  r.Set(R::measAndMobPresent, 1);
  if (Ref c = m[M::measAndMobParametersMRDC_Common]) {
    r.Set(R::measAndMobCommonPresent, 1);
    Opt(r, c[N::MeasAndMobParametersMRDC_Common::independentGapConfig],
        R::independentGapConfigPresent, R::independentGapConfig);
  }
  if (Ref x = m[M::measAndMobParametersMRDC_XDD_Diff]) {
    r.Set(R::measAndMobXddPresent, 1);
    CopyXddMeasAndMob(r, x, R::sftdMeasPSCellPresent, R::sftdMeasNrCellPresent, R::sftdMeasPSCell,
                      R::sftdMeasNrCell);
  }
  if (Ref f = m[M::measAndMobParametersMRDC_FRX_Diff]) {
    r.Set(R::measAndMobFrxPresent, 1);
    Opt(r, f[N::MeasAndMobParametersMRDC_FRX_Diff::simultaneousRxDataSSB_DiffNumerology],
        R::simultaneousRxDataSsbPresent, R::simultaneousRxDataSsb);
  }
}

// phyV1530Present reports the outer structure alone and is set even when it carries no NAICS list.
// A reader must check naicsListPresent before trusting naicsCount.
void CopyNaics(Record<R>& r, Ref phy) {
  r.Set(R::phyV1530Present, 1);
  Ref list = phy[N::Phy_ParametersMRDC::naics_Capability_List];
  if (!list) return;
  r.Set(R::naicsListPresent, 1);
  size_t n = 0;
  // The loop stops at the shorter of the list and the record's array. A list two entries longer
  // than kCount is cut there, and naicsCount then equals kCount, not the length that was received.
  for (; n < list.size() && n < R::naics.kCount; ++n) {
    Record<L::NaicsEntry> e = r.Entry(R::naics, n);
    e.Set(L::NaicsEntry::numberOfNaicsCapableCc,
          list[n][N::NAICS_Capability_Entry::numberOfNAICS_CapableCC].integer());
    e.Set(L::NaicsEntry::numberOfAggregatedPrb,
          list[n][N::NAICS_Capability_Entry::numberOfAggregatedPRB].enumerated(0));
  }
  r.Set(R::naicsCount, n);
}

// Unlike its siblings this part is mandatory in the UE-MRDC-Capability, so CopyMrdc passes it on
// without a presence test.
void CopyRfParametersMrdc(Record<R>& r, Ref rf) {
  using F = N::RF_ParametersMRDC;
  CopyBandCombinations(r, rf[F::supportedBandCombinationList], R::bandCombinationsPresent,
                       R::bandCombinationCount, R::bandCombinations);
  CopyFreqBandFilters(r, rf[F::appliedFreqBandListFilter], R::filterPresent, R::filterCount,
                      R::filters, R::filters.kCount);
}

// Serves the FDD and TDD additions, which share one schema type and differ only in where they
// land. An absent addition returns before any slot is touched.
template <class Add, class General, class Values>
void CopyXddAdd(Record<R>& r, Ref add, Add present, auto measPresent, auto psCellPresent,
                auto nrCellPresent, auto psCell, auto nrCell, auto generalPresent, General general,
                Values values) {
  if (!add) return;
  using A = N::UE_MRDC_CapabilityAddXDD_Mode;
  r.Set(present, 1);
  if (Ref m = add[A::measAndMobParametersMRDC_XDD_Diff]) {
    r.Set(measPresent, 1);
    CopyXddMeasAndMob(r, m, psCellPresent, nrCellPresent, psCell, nrCell);
  }
  if (Ref g = add[A::generalParametersMRDC_XDD_Diff]) {
    r.Set(generalPresent, 1);
    // The flags and the values are each a nested record reached as entry 0, the same shape
    // CopyMrdc uses for the general parameters outside the additions.
    CopyGeneral(r.Entry(general, 0), r.Entry(values, 0), g);
  }
}

// The present flag tells that the FR1 or FR2 addition exists, while ssbPresent depends on the two
// levels below it. An addition without measurement parameters therefore sets the first flag alone.
void CopyFrxAdd(Record<R>& r, Ref add, auto present, auto ssbPresent, auto ssb) {
  if (!add) return;
  r.Set(present, 1);
  Opt(r,
      Follow(add, {N::UE_MRDC_CapabilityAddFRX_Mode::measAndMobParametersMRDC_FRX_Diff,
                   N::MeasAndMobParametersMRDC_FRX_Diff::simultaneousRxDataSSB_DiffNumerology}),
      ssbPresent, ssb);
}

// Helpers that set their outer flag at once are guarded by a presence test here. CopyXddAdd and
// CopyFrxAdd test for themselves, so the additions are passed on as they are.
void CopyMrdc(Record<R> r, Ref cap) {
  using C = N::UE_MRDC_Capability;
  if (Ref m = cap[C::measAndMobParametersMRDC]) CopyMeasAndMob(r, m);
  if (Ref phy = cap[C::phy_ParametersMRDC_v1530]) CopyNaics(r, phy);
  CopyRfParametersMrdc(r, cap[C::rf_ParametersMRDC]);
  if (Ref g = cap[C::generalParametersMRDC]) {
    r.Set(R::generalPresent, 1);
    CopyGeneral(r.Entry(R::general, 0), r.Entry(R::generalValues, 0), g);
  }
  CopyXddAdd(r, cap[C::fdd_Add_UE_MRDC_Capabilities], R::fddAddPresent, R::fddMeasAndMobXddPresent,
             R::fddSftdMeasPSCellPresent, R::fddSftdMeasNrCellPresent, R::fddSftdMeasPSCell,
             R::fddSftdMeasNrCell, R::fddGeneralXddPresent, R::fddGeneral, R::fddGeneralValues);
  CopyXddAdd(r, cap[C::tdd_Add_UE_MRDC_Capabilities], R::tddAddPresent, R::tddMeasAndMobXddPresent,
             R::tddSftdMeasPSCellPresent, R::tddSftdMeasNrCellPresent, R::tddSftdMeasPSCell,
             R::tddSftdMeasNrCell, R::tddGeneralXddPresent, R::tddGeneral, R::tddGeneralValues);
  CopyFrxAdd(r, cap[C::fr1_Add_UE_MRDC_Capabilities], R::fr1AddPresent,
             R::fr1SimultaneousRxDataSsbPresent, R::fr1SimultaneousRxDataSsb);
  CopyFrxAdd(r, cap[C::fr2_Add_UE_MRDC_Capabilities], R::fr2AddPresent,
             R::fr2SimultaneousRxDataSsbPresent, R::fr2SimultaneousRxDataSsb);
  CopyFeatureSetCombinations(r, cap[C::featureSetCombinations], R::featureSetCombinationsPresent,
                             R::featureSetCombinationCount, R::featureSetCombinations);
}

// The printed capability in the record's text area, below its size.
void StoreText(Record<R>& r, const asn1::Schema& schema, const asn1::Value* cap) {
  // The record is input as well as output here: the caller must have filled textStatus before the
  // call. With any other value the text area, its length and the status stay untouched.
  if (Read(r, R::textStatus) != kTextRequested) return;
  BoundedText out;
  out.buffer = reinterpret_cast<char*>(r.data() + R::text.kOffset);
  // A piece is accepted only while the length stays below this bound, so at most kWidth - 1
  // characters are stored.
  out.bound = R::text.kWidth;
  out.buffer[0] = '\0';
  PrintValue(schema, cap, "UE_MRDC_Capability", out);
  // The result of PrintValue is not kept, so this status says that text was stored, not that it is
  // complete. textLength counts the characters that fitted.
  r.Set(R::textStatus, kTextStored);
  r.Set(R::textLength, out.length);
}

}  // namespace
}  // namespace rrc::nr

TOVAN_EXPORT int Sigvane_5GNR_ueCapabilityInformation_Eutra_Nr(int, const unsigned char* data,
                                                               int length, void* record) {
  // The caller's channel type is ignored and 101 is passed instead, because that is the one code
  // kMrdcAccepts lists.
  return rrc::nr::RunNrExtraction(rrc::nr::kMrdcAccepts, 101, data, length,
                                  [&](rrc::family::CodecSession& s, const asn1::Value* v) {
                                    if (record == nullptr) return false;
                                    rrc::family::Record<rrc::nr::R> r(record);
                                    // The text request is read out of the record before CopyMrdc
                                    // starts writing to it.
                                    rrc::nr::StoreText(r, s.schema(), v);
                                    rrc::nr::CopyMrdc(r, asn1::Ref(v));
                                    return true;
                                  });
}
