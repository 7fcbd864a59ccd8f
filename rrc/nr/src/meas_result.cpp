// The NR measurement result exports: a MeasurementReport's results and an
// SCG failure's per-frequency results, each cell through CopyMeasResultNr.

#include "rrc/layout/meas_result.h"

#include <bit>

#include "extract.h"
#include "platform/export.h"
#include "plmn_info.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Turns decoded NR measurement messages into flat, fixed-layout records. Each exported function
// passes the octets to an extraction runner with a callback, which gets the decoded tree, finds
// the results in it and copies them into the caller's record. Optional parts are tested before
// they are copied, often with a presence flag set beside the value, and lists are cut at a fixed
// limit. The copiers for a whole message return a bool telling the runner whether they found
// results. The table below pairs a channel type with the ASN.1 type its octets hold, and
// ReportResults branches on the same numbers, so the two must change together.
constexpr Accept kReportAccepts[] = {{114, N::MeasurementReport::type},
                                     {6, N::UL_DCCH_Message::type}};

// The three optional quantities of a cell or beam, each with its flag.
template <class Layout>
void CopyQuantities(Record<Layout>& r, Ref q, auto rsrpPresent, auto rsrp, auto rsrqPresent,
                    auto rsrq, auto sinrPresent, auto sinr) {
  // The caller passes the record's member descriptors, so one body fills the SSB fields, the
  // CSI-RS fields and the per-beam entries. A flag and its value are written together or not at
  // all: an absent quantity leaves both as they were, since no flag is set to 0 here.
  if (Ref v = q[N::MeasQuantityResults::rsrp]) {
    r.Set(rsrpPresent, 1);
    r.Set(rsrp, v.integer());
  }
  if (Ref v = q[N::MeasQuantityResults::rsrq]) {
    r.Set(rsrqPresent, 1);
    r.Set(rsrq, v.integer());
  }
  if (Ref v = q[N::MeasQuantityResults::sinr]) {
    r.Set(sinrPresent, 1);
    r.Set(sinr, v.integer());
  }
}

void CopyIndexQuantities(Record<L::IndexResult> e, Ref q) {
  using E = L::IndexResult;
  CopyQuantities(e, q, E::rsrpPresent, E::rsrp, E::rsrqPresent, E::rsrq, E::sinrPresent, E::sinr);
}

}  // namespace

// Digits in order as one decimal number.
int32_t DigitsNumber(Ref digits) {
  // Each step shifts the total one decimal place: 3, 1, 0 runs through 3 and 31 to 310. Leading
  // zeros add nothing, so 0, 1 gives 1, and an empty list gives 0. Stopping after nine digits
  // keeps the total at or below 999999999, which fits an int32_t.
  int32_t n = 0;
  for (size_t i = 0; i < digits.size() && i < 9; ++i) n = n * 10 + int32_t(digits[i].integer());
  return n;
}

// Sits outside the anonymous namespace, like DigitsNumber, so other source files can link to it.
// CopyCgiInfo calls it once for each entry of the PLMN identity info list.
void CopyPlmnInfo(Record<L::PlmnIdentityInfo> e, Ref info) {
  using E = L::PlmnIdentityInfo;
  e.Set(E::zero, 0);
  Ref plmns = info[N::PLMN_IdentityInfo::plmn_IdentityList];
  for (size_t k = 0; k < plmns.size() && k < E::plmns.kCount; ++k) {
    Record<L::PlmnIdentity> p = e.Entry(E::plmns, k);
    // The mcc is written only when the entry carries its own; the mnc is written for every entry.
    if (Ref mcc = plmns[k][N::PLMN_Identity::mcc]) p.Set(L::PlmnIdentity::mcc, DigitsNumber(mcc));
    p.Set(L::PlmnIdentity::mnc, DigitsNumber(plmns[k][N::PLMN_Identity::mnc]));
  }
  if (Ref tac = info[N::PLMN_IdentityInfo::trackingAreaCode]) {
    e.Set(E::trackingAreaCodePresent, 1);
    e.Set(E::trackingAreaCode, tac.bits());
  }
  if (Ref ranac = info[N::PLMN_IdentityInfo::ranac]) {
    e.Set(E::ranacPresent, 1);
    e.Set(E::ranac, ranac.integer());
  }
  uint8_t bits[E::cellIdentity.kWidth] = {};
  const int count = UnpackBitString(bits, sizeof bits, info[N::PLMN_IdentityInfo::cellIdentity],
                                    int(sizeof bits));
  // The length is clamped so that Set is never told to read past the local array. A negative count
  // turns into a huge size_t and so also selects the full width, where bytes not unpacked are
  // still zero from the initialiser.
  e.Set(E::cellIdentity, bits, size_t(count) < sizeof bits ? size_t(count) : sizeof bits);
  e.Set(E::cellReservedForOperatorUse,
        info[N::PLMN_IdentityInfo::cellReservedForOperatorUse].enumerated(0));
}

namespace {

void CopyCgiInfo(Record<L::MeasResultNrRecord>& r, Ref cgi) {
  using R = L::MeasResultNrRecord;
  Ref infos = cgi[N::CGI_InfoNR::plmn_IdentityInfoList];
  for (size_t i = 0; i < infos.size() && i < R::plmnInfos.kCount; ++i)
    CopyPlmnInfo(r.Entry(R::plmnInfos, i), infos[i]);
  if (Ref bands = cgi[N::CGI_InfoNR::frequencyBandList]) {
    r.Set(R::bandListPresent, 1);
    // The numbers are gathered in a fixed array first because the text writer takes a plain array
    // and a count. Bands past the 64th are dropped, and n tells the writer how many slots were
    // filled, as the rest are uninitialised.
    int64_t values[64];
    size_t n = 0;
    for (; n < bands.size() && n < 64; ++n) values[n] = bands[n].integer();
    SetNumberListText(r, R::bandList, values, n, 249);
  }
  if (Ref no = cgi[N::CGI_InfoNR::noSIB1]) {
    using S = N::CGI_InfoNR::noSIB1_;
    r.Set(R::noSib1Present, 1);
    r.Set(R::ssbSubcarrierOffset, no[S::ssb_SubcarrierOffset].integer());
    Ref pdcch = no[S::pdcch_ConfigSIB1];
    r.Set(R::controlResourceSetZero, pdcch[N::PDCCH_ConfigSIB1::controlResourceSetZero].integer());
    r.Set(R::searchSpaceZero, pdcch[N::PDCCH_ConfigSIB1::searchSpaceZero].integer());
  }
}

// The SSB and CSI-RS lists share the IndexResult entry type but use its first two fields
// differently. For SSB index 5, first is 1 and index is 5. For CSI-RS index 5, first is 5, and
// index becomes 5 only if that entry has results.
void CopyIndexResults(Record<L::MeasResultNrRecord>& r, Ref rs) {
  using R = L::MeasResultNrRecord;
  using X = N::MeasResultNR::measResult_::rsIndexResults_;
  r.Set(R::rsIndexResultsPresent, 1);
  if (Ref ssb = rs[X::resultsSSB_Indexes]) {
    size_t n = 0;
    for (; n < ssb.size() && n < R::ssbIndexes.kCount; ++n) {
      Record<L::IndexResult> e = r.Entry(R::ssbIndexes, n);
      e.Set(L::IndexResult::first, 1);
      e.Set(L::IndexResult::index, ssb[n][N::ResultsPerSSB_Index::ssb_Index].integer());
      if (Ref q = ssb[n][N::ResultsPerSSB_Index::ssb_Results]) CopyIndexQuantities(e, q);
    }
    // After the loop n is the number of entries copied, not the length of the received list, so a
    // reader can use it as the bound on the array.
    r.Set(R::ssbIndexCount, n);
  }
  if (Ref csi = rs[X::resultsCSI_RS_Indexes]) {
    r.Set(R::csiIndexesPresent, 1);
    size_t n = 0;
    for (; n < csi.size() && n < R::csiIndexes.kCount; ++n) {
      Record<L::IndexResult> e = r.Entry(R::csiIndexes, n);
      const int64_t index = csi[n][N::ResultsPerCSI_RS_Index::csi_RS_Index].integer();
      e.Set(L::IndexResult::first, index);
      // Without results the entry still counts and keeps its index in first, but the index field
      // and the quantities stay unwritten.
      if (Ref q = csi[n][N::ResultsPerCSI_RS_Index::csi_RS_Results]) {
        e.Set(L::IndexResult::index, index);
        CopyIndexQuantities(e, q);
      }
    }
    r.Set(R::csiIndexCount, n);
  }
}

// One MeasResultNR, the copier of every cell result.
void CopyMeasResultNr(Ref m, Record<L::MeasResultNrRecord> r) {
  using R = L::MeasResultNrRecord;
  using M = N::MeasResultNR::measResult_;
  // A cell may come without a physical cell id, so the id has its own flag and the rest of the
  // cell is copied either way.
  if (Ref pci = m[N::MeasResultNR::physCellId]) {
    r.Set(R::physCellIdPresent, 1);
    r.Set(R::physCellId, pci.integer());
  }
  Ref result = m[N::MeasResultNR::measResult];
  Ref cells = result[M::cellResults];
  if (Ref ssb = cells[M::cellResults_::resultsSSB_Cell]) {
    r.Set(R::ssbCellPresent, 1);
    // SSB and CSI-RS quantities land in separate fields of the same record, so a cell that reports
    // both keeps both.
    CopyQuantities(r, ssb, R::ssbRsrpPresent, R::ssbRsrp, R::ssbRsrqPresent, R::ssbRsrq,
                   R::ssbSinrPresent, R::ssbSinr);
  }
  if (Ref csi = cells[M::cellResults_::resultsCSI_RS_Cell]) {
    r.Set(R::csiCellPresent, 1);
    CopyQuantities(r, csi, R::csiRsrpPresent, R::csiRsrp, R::csiRsrqPresent, R::csiRsrq,
                   R::csiSinrPresent, R::csiSinr);
  }
  if (Ref rs = result[M::rsIndexResults]) CopyIndexResults(r, rs);
  if (Ref cgi = m[N::MeasResultNR::cgi_Info]) CopyCgiInfo(r, cgi);
}

// An E-UTRA quantity as the double the record holds.
uint64_t DoubleBits(int64_t v) {
  // Keeps the bit pattern of the double rather than a number: 60 becomes 60.0, stored as
  // 0x404E000000000000. A reader must load the field as a double. The reported integer is not
  // scaled to a physical unit.
  return std::bit_cast<uint64_t>(double(v));
}

// Unlike the NR copier, this one writes the cell id without a flag and stores the quantities as
// doubles, so NR and E-UTRA values can't be read the same way.
void CopyEutra(Record<L::EutraMeasResult> e, Ref m) {
  using E = L::EutraMeasResult;
  using Q = N::MeasQuantityResultsEUTRA;
  e.Set(E::physCellId, m[N::MeasResultEUTRA::eutra_PhysCellId].integer());
  Ref q = m[N::MeasResultEUTRA::measResult];
  if (Ref v = q[Q::rsrp]) {
    e.Set(E::rsrpPresent, 1);
    e.Set(E::rsrp, DoubleBits(v.integer()));
  }
  if (Ref v = q[Q::rsrq]) {
    e.Set(E::rsrqPresent, 1);
    e.Set(E::rsrq, DoubleBits(v.integer()));
  }
  if (Ref v = q[Q::sinr]) {
    e.Set(E::sinrPresent, 1);
    e.Set(E::sinr, DoubleBits(v.integer()));
  }
}

// Returns true once there is a serving entry or a neighbour list. The measId is written before
// that is known, so a false return can leave a partly written record.
bool CopyReport(Record<L::MeasurementReportRecord> r, Ref results) {
  using R = L::MeasurementReportRecord;
  if (!results) return false;
  r.Set(R::measId, results[N::MeasResults::measId].integer());
  bool copied = false;
  Ref serving = results[N::MeasResults::measResultServingMOList];
  size_t n = 0;
  for (; n < serving.size() && n < R::serving.kCount; ++n) {
    Record<L::ServingMeasResult> e = r.Entry(R::serving, n);
    Ref mo = serving[n];
    e.Set(L::ServingMeasResult::servCellId, mo[N::MeasResultServMO::servCellId].integer());
    CopyMeasResultNr(mo[N::MeasResultServMO::measResultServingCell],
                     e.Entry(L::ServingMeasResult::servingCell, 0));
    // The serving cell is copied without a test, while the best neighbour is optional; when it is
    // absent its part of the entry is left untouched.
    if (Ref best = mo[N::MeasResultServMO::measResultBestNeighCell])
      CopyMeasResultNr(best, e.Entry(L::ServingMeasResult::bestNeighCell, 0));
    copied = true;
  }
  // Written even when it is 0, whereas the neighbour counts below are written only if their list
  // is present.
  r.Set(R::servingCount, n);
  Ref neigh = results[N::MeasResults::measResultNeighCells];
  using C = N::MeasResults::measResultNeighCells_;
  if (Ref nr = neigh[C::measResultListNR]) {
    size_t k = 0;
    for (; k < nr.size() && k < R::nrNeighbours.kCount; ++k)
      CopyMeasResultNr(nr[k], r.Entry(R::nrNeighbours, k));
    r.Set(R::nrNeighbourCount, k);
    copied = true;
  }
  if (Ref eutra = neigh[C::measResultListEUTRA]) {
    size_t k = 0;
    for (; k < eutra.size() && k < R::eutraNeighbours.kCount; ++k)
      CopyEutra(r.Entry(R::eutraNeighbours, k), eutra[k]);
    r.Set(R::eutraNeighbourCount, k);
    copied = true;
  }
  return copied;
}

// For type 114 the decoded root is the report itself. Any other type is taken as a UL-DCCH message
// and unwrapped down to the report first, so a new row in kReportAccepts with a different root
// needs its own branch here.
Ref ReportResults(int channelType, Ref v) {
  Ref report = channelType == 114
                   ? v
                   : Follow(v, {N::UL_DCCH_Message::message, N::UL_DCCH_MessageType::c1,
                                N::UL_DCCH_MessageType::c1_::measurementReport});
  return Follow(report, {N::MeasurementReport::criticalExtensions,
                         N::MeasurementReport::criticalExtensions_::measurementReport,
                         N::MeasurementReport_IEs::measResults});
}

// Copies one entry per measured frequency. Both frequencies are optional and flagged separately,
// so an entry may carry either, both or neither. An empty or absent list stores a count of 0 and
// returns false.
bool CopyScgFailure(Record<L::MeasResultScgFailureRecord> r, Ref failure) {
  using R = L::MeasResultScgFailureRecord;
  using M = N::MeasResult2NR;
  using E = L::MeasResult2Nr;
  Ref list = failure[N::MeasResultSCG_Failure::measResultPerMOList];
  size_t n = 0;
  for (; n < list.size() && n < R::results.kCount; ++n) {
    Record<E> e = r.Entry(R::results, n);
    Ref m = list[n];
    if (Ref f = m[M::ssbFrequency]) {
      e.Set(E::ssbFrequencyPresent, 1);
      e.Set(E::ssbFrequency, f.integer());
    }
    if (Ref f = m[M::refFreqCSI_RS]) {
      e.Set(E::refFreqCsiRsPresent, 1);
      e.Set(E::refFreqCsiRs, f.integer());
    }
    if (Ref s = m[M::measResultServingCell]) {
      e.Set(E::servingCellPresent, 1);
      CopyMeasResultNr(s, e.Entry(E::servingCell, 0));
    }
    if (Ref neigh = m[M::measResultNeighCellListNR]) {
      size_t k = 0;
      for (; k < neigh.size() && k < E::neighbours.kCount; ++k)
        CopyMeasResultNr(neigh[k], e.Entry(E::neighbours, k));
      // The neighbour count has no flag of its own and is written only when the list is present.
      e.Set(E::neighbourCount, k);
    }
  }
  r.Set(R::count, n);
  return n > 0;
}

}  // namespace
}  // namespace rrc::nr

TOVAN_EXPORT int Sigvane_5GNR_MeasurementReport(int channelType, const unsigned char* data,
                                                int length, void* record) {
  return rrc::nr::RunNrExtraction(
      rrc::nr::kReportAccepts, channelType, data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        // A null record is caught here, in the callback, before a Record is built on it, so the
        // copiers can assume a real target.
        if (record == nullptr) return false;
        return rrc::nr::CopyReport(
            rrc::family::Record<rrc::layout::MeasurementReportRecord>(record),
            rrc::nr::ReportResults(channelType, asn1::Ref(v)));
      });
}

// Uses the general runner with a single fixed type id instead of an accept table, so the decoded
// root is already the failure and goes to CopyScgFailure without any unwrapping.
TOVAN_EXPORT int Sigvane_5GNR_measResultSCG_Failure(int channelType, const unsigned char* data,
                                                    int length, void* record) {
  // The channel type is not looked at: the octets are always the failure.
  return rrc::family::RunExtraction(
      rrc::nr::Lib(), rrc::nr::N::MeasResultSCG_Failure::type.id, data, length,
      [&](rrc::family::CodecSession&, const asn1::Value* v) {
        if (record == nullptr) return false;
        return rrc::nr::CopyScgFailure(
            rrc::family::Record<rrc::layout::MeasResultScgFailureRecord>(record), asn1::Ref(v));
      });
}
