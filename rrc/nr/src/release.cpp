// The procedure message exports of release, paging and mobility to E-UTRA;
// the mobility export hands the E-UTRA container to the LTE decoder.

#include <string.h>

#include "extract.h"
#include "platform/export.h"
#include "rrc/family/outside.h"
#include "rrc/layout/procedure.h"
#include "rrc/nr/sigvane38331.h"

namespace rrc::nr {
namespace {

namespace L = rrc::layout;
using asn1::Ref;
using rrc::family::Record;

// Decodes three kinds of downlink procedure message into caller-supplied records: release and
// mobility from a DL-DCCH message, and paging from a PCCH message. Each export follows a path to
// its message content, fails when the path ends in null or the record is null, and otherwise
// passes both to a Copy function that fills the fields present. Mobility goes further: for an
// E-UTRA target it has a second library read the embedded container and can also give the raw
// container bytes to the caller. The loops over message lists are bounded by the record's slots or
// by a local array.
constexpr Accept kDlDcchAccepts[] = {{4, N::DL_DCCH_Message::type}};
// The data is decoded as the inner PCCH message type, so the paging path starts directly at c1,
// without the `message` step that DlDcch takes.
constexpr Accept kPcchAccepts[] = {{2, N::PCCH_MessageType::type}};

// Gives null when c1 holds a different message from `alternative`, which is how an export rejects
// a DL-DCCH message of another kind.
Ref DlDcch(Ref v, asn1::Field alternative) {
  return Follow(v, {N::DL_DCCH_Message::message, N::DL_DCCH_MessageType::c1, alternative});
}

// `Entry` supplies the ASN.1 field names, so the E-UTRA and NR lists share this code and one
// record layout.
template <class Entry>
void CopyFreqPriority(Record<L::FreqPriorityEntry> e, Ref p) {
  using E = L::FreqPriorityEntry;
  e.Set(E::carrierFreq, p[Entry::carrierFreq].integer());
  e.Set(E::zero, 0);
  e.Set(E::cellReselectionPriority, p[Entry::cellReselectionPriority].integer());
  if (Ref s = p[Entry::cellReselectionSubPriority]) {
    e.Set(E::subPriorityPresent, 1);
    // The sub-priority is stored as a position: 0.2 is 0, 0.4 is 1, 0.6 is 2 and 0.8 is 3. The
    // flag is what separates 0.2 from no sub-priority.
    e.Set(E::subPriority, s.enumerated(0));
  }
}

// `Entry` has to be named by the caller, because no argument depends on it. `slots` gives both the
// place of the entries and their number, so the loop bound follows the layout.
template <class Entry, class Count, class List>
void CopyFreqPriorities(Record<L::RrcReleaseRecord>& r, Ref list, Count count, List slots) {
  size_t n = 0;
  for (; n < list.size() && n < slots.kCount; ++n)
    CopyFreqPriority<Entry>(r.Entry(slots, n), list[n]);
  r.Set(count, n);
}

void CopyRedirected(Record<L::RrcReleaseRecord>& r, Ref info) {
  using R = L::RrcReleaseRecord;
  r.Set(R::redirectedCarrierInfoPresent, 1);
  if (Ref nr = info[N::RedirectedCarrierInfo::nr]) {
    r.Set(R::isNr, 1);
    if (Ref smtc = nr[N::CarrierInfoNR::smtc]) {
      r.Set(R::smtcPresent, 1);
      Ref p = smtc[N::SSB_MTC::periodicityAndOffset];
      // The periodicity is stored as the number of the chosen alternative, counted from 1: sf5 is
      // 1, sf10 is 2 and sf20 is 3. The offset is the number inside that alternative. With no
      // choice, neither field is written.
      if (const uint32_t alt = p.choice()) {
        r.Set(R::smtcPeriodicity, alt);
        r.Set(R::smtcOffset, p.chosen().integer());
      }
      // Unlike the periodicity, the duration counts from 0, so sf1 is stored as 0 and sf2 as 1.
      r.Set(R::smtcDuration, smtc[N::SSB_MTC::duration].enumerated(0));
    }
  }
  if (Ref eutra = info[N::RedirectedCarrierInfo::eutra]) {
    r.Set(R::isEutra, 1);
    r.Set(R::eutraFrequency, eutra[N::RedirectedCarrierInfo_EUTRA::eutraFrequency].integer());
    if (Ref cn = eutra[N::RedirectedCarrierInfo_EUTRA::cnType]) {
      r.Set(R::cnTypePresent, 1);
      r.Set(R::cnType, cn.enumerated(0));
    }
  }
}

// The PLMN part shared by both area entries: the MCC digits when there is an
// MCC, the MNC digits and their count when there is a PLMN.
template <class Entry>
void CopyAreaPlmn(Record<Entry>& e, Ref plmn) {
  using E = Entry;
  // The identity may be missing from an area entry, and then no PLMN field is written, not even
  // the digit count.
  if (!plmn) return;
  if (Ref mcc = plmn[N::PLMN_Identity::mcc]) {
    e.Set(E::mccPresent, 1);
    if (mcc.size() > 0) e.Set(E::mcc0, mcc[0].integer());
    if (mcc.size() > 1) e.Set(E::mcc1, mcc[1].integer());
    if (mcc.size() > 2) e.Set(E::mcc2, mcc[2].integer());
  }
  Ref mnc = plmn[N::PLMN_Identity::mnc];
  if (mnc.size() > 0) e.Set(E::mnc0, mnc[0].integer());
  if (mnc.size() > 1) e.Set(E::mnc1, mnc[1].integer());
  if (mnc.size() > 2) e.Set(E::mnc2, mnc[2].integer());
  // The count tells two-digit from three-digit codes. For an MNC of 01 the digits 0 and 1 are
  // stored with a count of 2, and mnc2 is not written, so it must not be read.
  e.Set(E::mncDigitCount, mnc.size());
}

void CopyAreaCell(Record<L::RanAreaCellEntry> e, Ref cell) {
  CopyAreaPlmn(e, cell[N::PLMN_RAN_AreaCell::plmn_Identity]);
  Ref cells = cell[N::PLMN_RAN_AreaCell::ran_AreaCells];
  int64_t ids[32];
  size_t n = 0;
  // The low 32 bits of each 36-bit identity, as the host reads them.
  for (; n < cells.size() && n < 32; ++n) ids[n] = int32_t(cells[n].bits32());
  SetNumberListText(e, L::RanAreaCellEntry::cells, ids, n, 239);
}

void CopyAreaConfig(Record<L::RanAreaConfigEntry> e, Ref config) {
  using E = L::RanAreaConfigEntry;
  CopyAreaPlmn(e, config[N::PLMN_RAN_AreaConfig::plmn_Identity]);
  Ref areas = config[N::PLMN_RAN_AreaConfig::ran_Area];
  size_t n = 0;
  // Areas beyond the slots of the entry are dropped, and areaCount covers those stored. The codes
  // of one area become a text, gathered first in a local array of 32 whose size is also the loop
  // bound.
  for (; n < areas.size() && n < E::areas.kCount; ++n) {
    Record<L::RanAreaEntry> a = e.Entry(E::areas, n);
    a.Set(L::RanAreaEntry::trackingAreaCode,
          BitStringToUInt64(areas[n][N::RAN_AreaConfig::trackingAreaCode]));
    if (Ref codes = areas[n][N::RAN_AreaConfig::ran_AreaCodeList]) {
      a.Set(L::RanAreaEntry::codeListPresent, 1);
      int64_t values[32];
      size_t k = 0;
      for (; k < codes.size() && k < 32; ++k) values[k] = codes[k].integer();
      SetNumberListText(a, L::RanAreaEntry::codes, values, k, 249);
    }
  }
  e.Set(E::areaCount, n);
}

void CopySuspend(Record<L::RrcReleaseRecord>& r, Ref s) {
  using R = L::RrcReleaseRecord;
  using S = N::SuspendConfig;
  r.Set(R::suspendConfigPresent, 1);
  // The bit count is tested so that an empty identity is not stored as 0. bits32 keeps the low 32
  // bits of this 40-bit identity, whereas the paging code converts it with BitStringToUInt64.
  if (Ref full = s[S::fullI_RNTI]; full.bitCount() != 0) r.Set(R::fullIRnti, full.bits32());
  if (Ref shortId = s[S::shortI_RNTI]; shortId.bitCount() != 0)
    r.Set(R::shortIRnti, BitStringToUInt64(shortId));
  // The cycle is a position in the enumeration, so 0 is rf32, 1 is rf64, 2 is rf128 and 3 is
  // rf256.
  r.Set(R::ranPagingCycle, s[S::ran_PagingCycle].enumerated(0));
  // The area comes either as a list of cells or as a list of area configurations, so the count of
  // the form not used stays unwritten.
  if (Ref area = s[S::ran_NotificationAreaInfo]) {
    r.Set(R::ranNotificationAreaInfoPresent, 1);
    if (Ref cells = area[N::RAN_NotificationAreaInfo::cellList]) {
      size_t n = 0;
      for (; n < cells.size() && n < R::cellList.kCount; ++n)
        CopyAreaCell(r.Entry(R::cellList, n), cells[n]);
      r.Set(R::cellListCount, n);
    }
    if (Ref configs = area[N::RAN_NotificationAreaInfo::ran_AreaConfigList]) {
      size_t n = 0;
      for (; n < configs.size() && n < R::areaConfigs.kCount; ++n)
        CopyAreaConfig(r.Entry(R::areaConfigs, n), configs[n]);
      r.Set(R::areaConfigCount, n);
    }
  }
  if (Ref t = s[S::t380]) {
    r.Set(R::t380Present, 1);
    r.Set(R::t380, t.enumerated(0));
  }
  // The chaining count comes with every suspend configuration, so suspendConfigPresent serves as
  // its flag.
  r.Set(R::nextHopChainingCount, s[S::nextHopChainingCount].integer());
}

void CopyRelease(Record<L::RrcReleaseRecord> r, Ref ies) {
  using R = L::RrcReleaseRecord;
  using I = N::RRCRelease_IEs;
  if (Ref info = ies[I::redirectedCarrierInfo]) CopyRedirected(r, info);
  if (Ref p = ies[I::cellReselectionPriorities]) {
    r.Set(R::cellReselectionPrioritiesPresent, 1);
    if (Ref e = p[N::CellReselectionPriorities::freqPriorityListEUTRA])
      CopyFreqPriorities<N::FreqPriorityEUTRA>(r, e, R::eutraPriorityCount, R::eutraPriorities);
    if (Ref n = p[N::CellReselectionPriorities::freqPriorityListNR])
      CopyFreqPriorities<N::FreqPriorityNR>(r, n, R::nrPriorityCount, R::nrPriorities);
    if (Ref t = p[N::CellReselectionPriorities::t320]) {
      r.Set(R::t320Present, 1);
      r.Set(R::t320, t.enumerated(0));
    }
  }
  if (Ref s = ies[I::suspendConfig]) CopySuspend(r, s);
  if (Ref d = ies[I::deprioritisationReq]) {
    r.Set(R::deprioritisationReqPresent, 1);
    // Type and timer are both positions, and 0 is valid for each: deprioritise the frequency, for
    // 5 minutes. The flag above covers the pair.
    r.Set(R::deprioritisationType, d[I::deprioritisationReq_::deprioritisationType].enumerated(0));
    r.Set(R::deprioritisationTimer,
          d[I::deprioritisationReq_::deprioritisationTimer].enumerated(0));
  }
  if (Ref ext = ies[I::nonCriticalExtension]) {
    if (Ref w = ext[N::RRCRelease_v1540_IEs::waitTime]) {
      r.Set(R::waitTimePresent, 1);
      r.Set(R::waitTime, w.integer());
    }
    // The content of the next extension level is not copied; the host learns just that there was
    // one.
    if (ext[N::RRCRelease_v1540_IEs::nonCriticalExtension]) r.Set(R::v1540ExtensionPresent, 1);
  }
}

// The E-UTRA decoder's reading of the container: slots 1 to 3 when its slot
// 0 says it found mobility control information.
void CopyEutraMobility(Record<L::MobilityFromNrCommandRecord>& r, Ref container) {
  using R = L::MobilityFromNrCommandRecord;
  int32_t result[10];
  // With the slots preset to -1, a decoder that returns without writing leaves slot 0 different
  // from 1, and nothing is copied.
  for (int32_t& slot : result) slot = -1;
  platform::SiblingLibrary lte = rrc::family::BindOutside(rrc::family::outside::kLteRb50);
  auto fn = lte.Function<rrc::family::SigvaneMobilityControlInfoFn>(
      "Sigvane_rrcConnectionReconfiguration_mobilityControlInfo");
  const size_t n = container.octetCount();
  // The call is skipped when the function could not be bound or there is nothing to decode. The
  // upper bound is there because the length is passed as an int, and a larger value would not
  // survive the conversion. The mobility slots then stay unwritten, while the rest of the command
  // is still copied.
  if (fn == nullptr || n == 0 || n > size_t(INT32_MAX)) return;
  fn(0, container.octets(), int(n), result);
  if (result[0] != 1) return;
  r.Set(R::mobilitySlot1, result[1]);
  // This slot is cut to one byte, so a value left at -1 is stored as 255, while slots 1 and 3
  // would keep -1.
  r.Set(R::mobilitySlot2, uint8_t(result[2]));
  r.Set(R::mobilitySlot3, result[3]);
}

// Returns whether the target is E-UTRA, and the export passes that on as its result. For another
// target the call reports failure although targetRatType has been written.
bool CopyMobility(Record<L::MobilityFromNrCommandRecord> r, Ref ies, uint8_t* containerOut,
                  unsigned int* containerSize) {
  using R = L::MobilityFromNrCommandRecord;
  using I = N::MobilityFromNRCommand_IEs;
  const int64_t target = ies[I::targetRAT_Type].enumerated(0);
  r.Set(R::targetRatType, target);
  const bool eutra = target == I::targetRAT_Type_::eutra;
  if (eutra) {
    r.Set(R::isEutra, 1);
    Ref container = ies[I::targetRAT_MessageContainer];
    CopyEutraMobility(r, container);
    const size_t n = container.octetCount();
    // `containerSize` holds the buffer's capacity on entry and the container's size on return. The
    // capacity must be larger than the container: 100 bytes need a value of at least 101.
    // Otherwise neither the buffer nor the size is changed. The result of the call does not depend
    // on this copy.
    if (containerOut != nullptr && containerSize != nullptr && n < *containerSize) {
      *containerSize = unsigned(n);
      if (n > 0) memcpy(containerOut, container.octets(), n);
    }
  }
  if (ies[I::nonCriticalExtension]) r.Set(R::nonCriticalExtensionPresent, 1);
  return eutra;
}

void CopyPaging(Record<L::PagingDataRecord> r, Ref list) {
  using R = L::PagingDataRecord;
  using E = L::PagingEntry;
  size_t n = 0;
  // `i` walks the message and `n` the record, so stored entries stay contiguous. If the second of
  // three identities is of neither kind, the third goes to slot 1 and the count is 2.
  for (size_t i = 0; i < list.size() && n < R::records.kCount; ++i) {
    Ref id = list[i][N::PagingRecord::ue_Identity];
    Ref tmsi = id[N::PagingUE_Identity::ng_5G_S_TMSI];
    Ref full = id[N::PagingUE_Identity::fullI_RNTI];
    // An identity of neither kind is not counted; the next takes its place.
    if (!tmsi && !full) continue;
    Record<E> e = r.Entry(R::records, n++);
    e.Set(E::one, 1);
    if (tmsi) {
      // There is no separate flag for the TMSI: a nonzero bit count marks it, where the full
      // I-RNTI has isFullIRnti.
      e.Set(E::tmsiBits, tmsi.bitCount());
      e.Set(E::tmsi, BitStringToUInt64(tmsi));
    }
    if (full) {
      e.Set(E::isFullIRnti, 1);
      e.Set(E::fullIRnti, BitStringToUInt64(full));
    }
  }
  r.Set(R::count, n);
}

}  // namespace
}  // namespace rrc::nr

using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::Record;
namespace L = rrc::layout;
namespace N = asn1::nr::NR_RRC_Definitions;
namespace nr = rrc::nr;

// The unnamed int is accepted for the signature's sake and has no effect.
TOVAN_EXPORT int Sigvane_5GNR_rrcRelease_Data(int channelType, const unsigned char* data,
                                              int length, int, void* record) {
  return nr::RunNrExtraction(
      nr::kDlDcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        Ref ies = nr::Follow(
            nr::DlDcch(Ref(v), N::DL_DCCH_MessageType::c1_::rrcRelease),
            {N::RRCRelease::criticalExtensions, N::RRCRelease::criticalExtensions_::rrcRelease});
        if (!ies || record == nullptr) return false;
        nr::CopyRelease(Record<L::RrcReleaseRecord>(record), ies);
        return true;
      });
}

TOVAN_EXPORT int Sigvane_5GNR_mobilityFromNRCommand_Data_V2(int channelType,
                                                            const unsigned char* data, int length,
                                                            int, void* record,
                                                            unsigned char* containerOut,
                                                            unsigned int* containerSize) {
  return nr::RunNrExtraction(
      nr::kDlDcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        using M = N::MobilityFromNRCommand;
        Ref ies =
            nr::Follow(nr::DlDcch(Ref(v), N::DL_DCCH_MessageType::c1_::mobilityFromNRCommand),
                       {M::criticalExtensions, M::criticalExtensions_::mobilityFromNRCommand});
        if (!ies || record == nullptr) return false;
        // The container arguments may be null, in which case CopyMobility fills the record alone.
        return nr::CopyMobility(Record<L::MobilityFromNrCommandRecord>(record), ies, containerOut,
                                containerSize);
      });
}

TOVAN_EXPORT int Sigvane_5GNR_Paging_Data(int channelType, const unsigned char* data, int length,
                                          void* record) {
  return nr::RunNrExtraction(
      nr::kPcchAccepts, channelType, data, length, [&](CodecSession&, const asn1::Value* v) {
        Ref list = nr::Follow(Ref(v), {N::PCCH_MessageType::c1, N::PCCH_MessageType::c1_::paging,
                                       N::Paging::pagingRecordList});
        // A paging message without a record list counts as a failure, and the count in the record
        // is then not written.
        if (!list || record == nullptr) return false;
        nr::CopyPaging(Record<L::PagingDataRecord>(record), list);
        return true;
      });
}
