// The measurement report exports: serving and neighbour results for
// handover analysis, the cell global identities of automatic neighbour
// relations, the measurement identity, the E-UTRA neighbours as caller
// arrays and the release-10 serving-frequency results.

#include "rrc/layout/measurement.h"

#include "lte.h"
#include "platform/export.h"
#include "records.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;
using Handover = L::HandoverMeasRecord;
using Cgi = L::CgiReportRecord;
using ServFreq = L::ServFreqRecord;
using M = R::MeasResults;
using N = R::MeasResults::measResultNeighCells_;

// The one channel this file decodes. The exports without a channel argument assume their data is a
// UL-DCCH message.
constexpr int kUlDcch = 1;

Ref MeasResults(const asn1::Value* v) {
  using X = R::MeasurementReport;
  // Walks from the message to its release-8 results; any other uplink message ends in an empty
  // Ref, which the callers test once.
  return Ref(v)[R::UL_DCCH_Message::message][R::UL_DCCH_MessageType::c1]
               [R::UL_DCCH_MessageType::c1_::measurementReport][X::criticalExtensions]
               [X::criticalExtensions_::c1][X::criticalExtensions_::c1_::measurementReport_r8]
               [R::MeasurementReport_r8_IEs::measResults];
}

// Every UL-DCCH decode of the exports; copy(measResults) for a measurement
// report.
template <class Copy>
int RunReport(const uint8_t* data, int length, Copy&& copy) {
  return rrc::family::RunExtraction(Lib(), ChannelPdu(kUlDcch), data, length,
                                    [&](rrc::family::CodecSession&, const asn1::Value* v) {
                                      // A message that decodes but is no measurement report still
                                      // counts as success; copy is simply not called and the
                                      // outputs keep their values.
                                      if (Ref results = MeasResults(v)) copy(results);
                                      return true;
                                    });
}

// A list's entries in order, up to the region's capacity, then its count.
template <class Layout, class Region, class Count, class Fill>
void FillList(Ref list, Record<Layout>& r, Region region, Count count, Fill fill) {
  // With a region of 8 entries and a list of 10, entries 0 to 7 are filled and the count is 8; the
  // rest is dropped without a sign. An empty list sets the count to 0.
  size_t k = 0;
  for (; k < list.size() && k < region.kCount; ++k) fill(list[k], r.Entry(region, k));
  r.Set(count, k);
}

void FillEutra(Ref cell, Record<L::LteEutraResultEntry> e) {
  using E = L::LteEutraResultEntry;
  using C = R::MeasResultEUTRA;
  e.Set(E::physCellId, Number(cell[C::physCellId]));
  Ref result = cell[C::measResult];
  // RSRP and RSRQ are each optional in a neighbour result, and 0 is a valid reported value, so a
  // presence flag has to tell "absent" from "zero".
  if (Ref rsrp = result[C::measResult_::rsrpResult])
    SetPresent(e, E::rsrpPresent, E::rsrp, Number(rsrp));
  if (Ref rsrq = result[C::measResult_::rsrqResult])
    SetPresent(e, E::rsrqPresent, E::rsrq, Number(rsrq));
}

void FillUtra(Ref cell, Record<L::LteUtraResultEntry> e) {
  using E = L::LteUtraResultEntry;
  using C = R::MeasResultUTRA;
  Ref id = cell[C::physCellId];
  // The cell identity is a choice between FDD and TDD. The number is taken from whichever was
  // sent, and the tdd flag keeps the two number ranges apart.
  e.Set(E::physCellId, Number(id.chosen()));
  e.Set(E::tdd, id[C::physCellId_::tdd] ? 1 : 0);
  Ref result = cell[C::measResult];
  if (Ref rscp = result[C::measResult_::utra_RSCP])
    SetPresent(e, E::rscpPresent, E::rscp, Number(rscp));
  if (Ref ecn0 = result[C::measResult_::utra_EcN0])
    SetPresent(e, E::ecN0Present, E::ecN0, Number(ecn0));
}

void FillGeran(Ref cell, Record<L::LteGeranResultEntry> e) {
  using E = L::LteGeranResultEntry;
  using C = R::MeasResultGERAN;
  Ref carrier = cell[C::carrierFreq];
  e.Set(E::arfcn, Number(carrier[R::CarrierFreqGERAN::arfcn]));
  e.Set(E::bandIndicator, Number(carrier[R::CarrierFreqGERAN::bandIndicator]));
  // RSSI is mandatory in a GERAN result, so unlike the other measured values it has no presence
  // flag.
  e.Set(E::rssi, Number(cell[C::measResult][C::measResult_::rssi]));
}

void FillCdma(Ref cell, Record<L::LteCdmaResultEntry> e) {
  using E = L::LteCdmaResultEntry;
  using C = R::MeasResultCDMA2000;
  e.Set(E::physCellId, Number(cell[C::physCellId]));
  Ref result = cell[C::measResult];
  // The pilot phase may be missing from the result, whereas the strength is always part of it.
  if (Ref phase = result[C::measResult_::pilotPnPhase])
    SetPresent(e, E::pilotPnPhasePresent, E::pilotPnPhase, Number(phase));
  e.Set(E::pilotStrength, Number(result[C::measResult_::pilotStrength]));
}

void FillHandover(Ref results, Record<Handover>& r) {
  // Marks the record as filled. It is set for any measurement report, even one without neighbours.
  r.Set(Handover::present, 1);
  r.Set(Handover::measId, Number(results[M::measId]));
  Ref pcell = results[M::measResultPCell];
  r.Set(Handover::rsrp, Number(pcell[M::measResultPCell_::rsrpResult]));
  r.Set(Handover::rsrq, Number(pcell[M::measResultPCell_::rsrqResult]));
  // The neighbour results are a choice of one access type, so at most one of the four lists below
  // is filled; the other counts are not written by this function.
  Ref neigh = results[M::measResultNeighCells];
  if (Ref list = neigh[N::measResultListEUTRA])
    FillList(list, r, Handover::eutra, Handover::eutraCount, FillEutra);
  if (Ref list = neigh[N::measResultListUTRA])
    FillList(list, r, Handover::utra, Handover::utraCount, FillUtra);
  if (Ref list = neigh[N::measResultListGERAN])
    FillList(list, r, Handover::geran, Handover::geranCount, FillGeran);
  // CDMA2000 wraps its list in one more structure than the other three, hence the extra step.
  if (Ref cdma = neigh[N::measResultsCDMA2000])
    FillList(cdma[R::MeasResultsCDMA2000::measResultListCDMA2000], r, Handover::cdma,
             Handover::cdmaCount, FillCdma);
}

// An MCC or MNC digit list as a decimal number.
int64_t DecimalDigits(Ref digits) {
  // Digits 4, 6, 0 become 4, 46, 460. Leading zeros are lost: an MNC of 0, 1 and one of 0, 0, 1
  // both give 1. An empty list gives 0.
  int64_t v = 0;
  for (size_t i = 0; i < digits.size(); ++i) v = v * 10 + digits[i].integer();
  return v;
}

void FillCgi(Ref results, Record<Cgi>& r) {
  using C = R::MeasResultEUTRA;
  using E = L::LteCgiEntry;
  Ref list = results[M::measResultNeighCells][N::measResultListEUTRA];
  size_t k = 0;
  // Two indices: i walks the reported cells and k the entries stored. Cells without CGI
  // information are skipped and leave no gap, so if only the second of three cells carries it,
  // that cell lands in entry 0 and the count is 1.
  for (size_t i = 0; i < list.size() && k < Cgi::cells.kCount; ++i) {
    Ref info = list[i][C::cgi_Info];
    if (!info) continue;
    // Set inside the loop, so a report whose cells carry no global identity does not mark the
    // record as present.
    r.Set(Cgi::present, 1);
    Record<E> e = r.Entry(Cgi::cells, k++);
    Ref global = info[C::cgi_Info_::cellGlobalId];
    Ref plmn = global[R::CellGlobalIdEUTRA::plmn_Identity];
    e.Set(E::physCellId, Number(list[i][C::physCellId]));
    e.Set(E::cellIdentity, FoldedBits(global[R::CellGlobalIdEUTRA::cellIdentity]));
    // MCC may be left out of the PLMN identity; the entry's field is then not written.
    if (Ref mcc = plmn[R::PLMN_Identity::mcc]) e.Set(E::mcc, DecimalDigits(mcc));
    e.Set(E::mnc, DecimalDigits(plmn[R::PLMN_Identity::mnc]));
    e.Set(E::trackingAreaCode, FoldedBits(info[C::cgi_Info_::trackingAreaCode]));
  }
  r.Set(Cgi::count, k);
}

void FillServFreq(Ref list, Record<ServFreq>& r) {
  using F = R::MeasResultServFreq_r10;
  // The two regions fill independently, since an item may carry a secondary cell, a best
  // neighbour, or both. The host must pair them by servFreqId and not by position: if frequency 1
  // has only a secondary cell and frequency 2 has both, entry 0 of bestNeighbours belongs to
  // frequency 2, as does entry 1 of sCells.
  size_t sCells = 0, best = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    Ref item = list[i];
    // The capacity is tested per region, so a full sCells does not stop later best neighbours from
    // being stored.
    if (Ref scell = item[F::measResultSCell_r10]; scell && sCells < ServFreq::sCells.kCount) {
      using E = L::LteSCellEntry;
      Record<E> e = r.Entry(ServFreq::sCells, sCells++);
      e.Set(E::servFreqId, Number(item[F::servFreqId_r10]));
      e.Set(E::rsrp, Number(scell[F::measResultSCell_r10_::rsrpResultSCell_r10]));
      e.Set(E::rsrq, Number(scell[F::measResultSCell_r10_::rsrqResultSCell_r10]));
    }
    if (Ref n = item[F::measResultBestNeighCell_r10]; n && best < ServFreq::bestNeighbours.kCount) {
      using E = L::LteBestNeighbourEntry;
      using B = F::measResultBestNeighCell_r10_;
      Record<E> e = r.Entry(ServFreq::bestNeighbours, best++);
      e.Set(E::servFreqId, Number(item[F::servFreqId_r10]));
      e.Set(E::physCellId, Number(n[B::physCellId_r10]));
      e.Set(E::rsrp, Number(n[B::rsrpResultNCell_r10]));
      e.Set(E::rsrq, Number(n[B::rsrqResultNCell_r10]));
    }
  }
  r.Set(ServFreq::sCellCount, sCells);
  r.Set(ServFreq::bestNeighbourCount, best);
}

}  // namespace

int GetHandoverMeas(int channelType, const uint8_t* data, int length, void* record) {
  // A wrong channel type answers 0 here and in GetHandoverCgi, unlike the MCCH query, which
  // answers 1.
  if (channelType != kUlDcch) return 0;
  return RunReport(data, length, [&](Ref results) {
    // The record is wrapped only once a report was found, so the host's memory is not touched for
    // other messages.
    Record<Handover> r(record);
    FillHandover(results, r);
  });
}

int GetHandoverCgi(int channelType, const uint8_t* data, int length, void* record) {
  if (channelType != kUlDcch) return 0;
  return RunReport(data, length, [&](Ref results) {
    Record<Cgi> r(record);
    FillCgi(results, r);
  });
}

int GetMeasurementId(const uint8_t* data, int length, int* measId) {
  return RunReport(data, length, [&](Ref results) {
    // measId is written only for a measurement report; a caller that must tell the cases apart
    // should preset it.
    if (measId != nullptr) *measId = int(Number(results[M::measId]));
  });
}

int GetMeasurementReport(const uint8_t* data, int length, int* rsrp, int* rsrq, int* count,
                         int* pci, int* rsrpList, int* rsrqList) {
  // Cleared before decoding, so a failed decode or a report without E-UTRA neighbours reads as
  // zero cells. The serving rsrp and rsrq get no such reset.
  if (count != nullptr) *count = 0;
  return RunReport(data, length, [&](Ref results) {
    using C = R::MeasResultEUTRA;
    Ref pcell = results[M::measResultPCell];
    if (rsrp != nullptr) *rsrp = int(Number(pcell[M::measResultPCell_::rsrpResult]));
    if (rsrq != nullptr) *rsrq = int(Number(pcell[M::measResultPCell_::rsrqResult]));
    Ref list = results[M::measResultNeighCells][N::measResultListEUTRA];
    // Each non-null array must have room for kMeasurementReportCells entries; cells beyond that
    // are left out.
    for (size_t n = 0; n < list.size() && n < kMeasurementReportCells; ++n) {
      Ref result = list[n][C::measResult];
      if (pci != nullptr) pci[n] = int(Number(list[n][C::physCellId]));
      // An absent value leaves its array element as the caller had it, and the index still
      // advances, so position n means the same cell in all three arrays.
      if (Ref v = result[C::measResult_::rsrpResult]; v && rsrpList != nullptr)
        rsrpList[n] = int(Number(v));
      if (Ref v = result[C::measResult_::rsrqResult]; v && rsrqList != nullptr)
        rsrqList[n] = int(Number(v));
      // Updated on each pass, so the count always covers just the cells whose values were already
      // copied.
      if (count != nullptr) *count = int(n + 1);
    }
  });
}

int GetServFreq(const uint8_t* data, int length, void* record) {
  try {
    // This export runs the session and decode itself instead of going through RunReport, because
    // its answers differ: 0 means no session or an exception, and bad input still gives 1.
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    // A failed decode still answers 1 with the record untouched.
    if (data == nullptr || length < 0) return 1;
    asn1::DecodeResult d = scope.get()->tree().decode(ChannelPdu(kUlDcch), data, size_t(length));
    if (!d) return 1;
    // The list is a release-10 extension of the results; reports without it leave the record
    // alone.
    if (Ref list = MeasResults(d.value)[M::measResultServFreqList_r10]) {
      // A value no field keeps takes the copy back: as a failed decode.
      rrc::family::FillJournal fill;
      Record<ServFreq> r(record);
      FillServFreq(list, r);
      // Keep is reached only after a full copy without a rejected value. Otherwise the journal
      // ends unkept and the writes are taken back, so the host never sees half a list. An
      // exception in the fill skips Keep too, and then the answer is 0.
      if (!fill.failed()) fill.Keep();
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_GetHandoverMeasRepoData(int channelType, const unsigned char* data,
                                                 int length, void* record) {
  return rrc::lte::GetHandoverMeas(channelType, data, length, record);
}

TOVAN_EXPORT int Sigvane_GetHandoverMeasRepoCgiInfoData(int channelType, const unsigned char* data,
                                                        int length, void* record) {
  return rrc::lte::GetHandoverCgi(channelType, data, length, record);
}

TOVAN_EXPORT int Sigvane_LTE_MEASUREMENT_ID(const unsigned char* data, int length, int* measId) {
  return rrc::lte::GetMeasurementId(data, length, measId);
}

TOVAN_EXPORT int Sigvane_LTE_MEASUREMENT_REPORT(const unsigned char* data, int length, int* rsrp,
                                                int* rsrq, int* count, int* pci, int* rsrpList,
                                                int* rsrqList) {
  return rrc::lte::GetMeasurementReport(data, length, rsrp, rsrq, count, pci, rsrpList, rsrqList);
}

TOVAN_EXPORT int Sigvane_LTE_MeasResultServFreq_R10(const unsigned char* data, int length,
                                                    void* record) {
  return rrc::lte::GetServFreq(data, length, record);
}
