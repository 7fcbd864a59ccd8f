// The neighbour cell lists: the six new-cell walks, the removed identities,
// the GSM cells, and the measurement-control branches they are read from.

#include "cell_lists.h"

#include "rrc/family/layout.h"
#include "rrc/paths/variants.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
namespace L = rrc::layout;

// ---- one new-cell entry, whatever its release

struct CellView {
  // Stays false when the entry matches none of the types tried by ViewOf; the other members are
  // then still at their defaults and the walker skips the entry.
  bool known = false;
  Ref id;             // intraFreqCellID / interFreqCellID
  Ref frequencyInfo;  // inter-frequency entries only
  Ref fdd;            // cellInfo / modeSpecificInfo / fdd
  Ref tdd;            // cellInfo / modeSpecificInfo / tdd
  Ref cpich;          // fdd / primaryCPICH-Info
  // Kept apart from `tdd` because an entry can have TDD cell info while its primary CCPCH is
  // absent or not tdd. The walkers' flag rules depend on that difference.
  Ref ccpchTdd;       // tdd / primaryCCPCH-Info / tdd
  Ref cellParametersId;
  // Also stays false for CCPCH types that have no tddOption member, so walkers restricted to
  // tdd128 take no TDD cell from such entries.
  bool tdd128 = false;
};

// The entry's cell info, through the members that every release names alike.
template <class CI, class CC>
void ViewCellInfo(Ref cellInfo, CellView& v) {
  using M = typename CI::modeSpecificInfo_;
  // Both modes are looked up without asking which was chosen. The one not chosen stays absent, and
  // so does everything derived from it, which lets WalkCells decide by testing `fdd` and `tdd`.
  Ref mode = cellInfo[CI::modeSpecificInfo];
  v.fdd = mode[M::fdd];
  v.tdd = mode[M::tdd];
  v.cpich = v.fdd[M::fdd_::primaryCPICH_Info];
  v.ccpchTdd = v.tdd[M::tdd_::primaryCCPCH_Info][CC::tdd];
  v.cellParametersId = v.ccpchTdd[CC::tdd_::cellParametersID];
  if constexpr (requires { CC::tdd_::tddOption; })
    v.tdd128 = bool(v.ccpchTdd[CC::tdd_::tddOption][CC::tdd_::tddOption_::tdd128]);
}

// E is the entry type, CI its cell info and CC its primary CCPCH. They must belong to the same
// release, because the members used on `e` are taken from them.
template <class E, class CI, class CC>
bool ViewAs(Ref e, CellView& v) {
  // The type is tested before anything is written, so a failed attempt leaves the view clean for
  // the next candidate in ViewOf.
  if (!e.isType(E::type)) return false;
  v.known = true;
  if constexpr (requires { E::intraFreqCellID; })
    v.id = e[E::intraFreqCellID];
  else
    v.id = e[E::interFreqCellID];
  // Intra-frequency types have no such member, so their view keeps an absent frequencyInfo and
  // FrequencyOf later returns false for them.
  if constexpr (requires { E::frequencyInfo; }) v.frequencyInfo = e[E::frequencyInfo];
  ViewCellInfo<CI, CC>(e[E::cellInfo], v);
  return true;
}

// Gives the walkers one shape for seven entry types. The chain of `||` stops at the first match,
// so a new release needs only another ViewAs line here.
CellView ViewOf(Ref e) {
  CellView v;
  using CC3 = I::PrimaryCCPCH_Info;
  using CC4 = I::PrimaryCCPCH_Info_r4;
  ViewAs<I::NewIntraFreqCellSI_ECN0, I::CellInfoSI_ECN0, CC3>(e, v) ||
      ViewAs<I::NewIntraFreqCell, I::CellInfo, CC3>(e, v) ||
      ViewAs<I::NewIntraFreqCell_r4, I::CellInfo_r4, CC4>(e, v) ||
      ViewAs<I::NewInterFreqCell, I::CellInfo, CC3>(e, v) ||
      ViewAs<I::NewInterFreqCellSI_ECN0, I::CellInfoSI_ECN0, CC3>(e, v) ||
      ViewAs<I::NewInterFreqCell_r4, I::CellInfo_r4, CC4>(e, v) ||
      ViewAs<I::NewInterFreqCell_r8, I::CellInfo_r4, CC4>(e, v);
  return v;
}

// ---- the walkers as rules

// When a TDD entry sets the caller's flag: when the walker takes it, as
// soon as its primary CCPCH is tdd, or as soon as its cell info is tdd.
enum class TddFlag { WhenTaken, CcpchTdd, CellTdd };

// The six walkers share one loop in WalkCells and differ only in these three settings.
struct WalkerRule {
  bool tdd128Only;  // a TDD entry is taken only with tddOption tdd128
  TddFlag flag;
  bool frequencies;  // the walker reports each cell's frequency
};

// Indexed by walker number minus 1, so the order of the rows is part of the interface.
constexpr WalkerRule kWalkers[] = {
    /* 1 */ {false, TddFlag::CcpchTdd, false},
    /* 2 */ {false, TddFlag::WhenTaken, false},
    /* 3 */ {true, TddFlag::WhenTaken, false},
    /* 4 */ {false, TddFlag::WhenTaken, true},
    /* 5 */ {false, TddFlag::CellTdd, true},
    /* 6 */ {true, TddFlag::WhenTaken, true},
};

// uarfcn-DL (fdd) or uarfcn-Nt (tdd) of a FrequencyInfo; false when absent.
bool FrequencyOf(Ref info, int& out) {
  using F = I::FrequencyInfo::modeSpecificInfo_;
  Ref mode = info[I::FrequencyInfo::modeSpecificInfo];
  // The FDD downlink number is tried first, then the TDD one. When neither is present `out` is not
  // written, so the result has to be checked before it is used.
  if (Ref f = mode[F::fdd][I::FrequencyInfoFDD::uarfcn_DL]) {
    out = int(f.integer());
    return true;
  }
  if (Ref t = mode[F::tdd][I::FrequencyInfoTDD::uarfcn_Nt]) {
    out = int(t.integer());
    return true;
  }
  return false;
}

}  // namespace

WalkedList WalkCells(int walker, Ref list) {
  WalkedList w;
  // The walker number is checked against the table before it is used as an index; a number outside
  // 1 to 6 gives an untouched, empty result.
  if (walker < 1 || walker > int(sizeof kWalkers / sizeof kWalkers[0])) return w;
  const WalkerRule& rule = kWalkers[walker - 1];
  // Taken from the list itself, not from the cells accepted. It lets a caller tell an empty list
  // from one whose entries were all skipped.
  w.hadEntries = list.size() > 0;
  // The limit applies to cells taken, not to entries read, so skipped entries use up no room and
  // later ones can still be stored.
  for (size_t i = 0; i < list.size() && w.count < kListCells; ++i) {
    const CellView v = ViewOf(list[i]);
    if (!v.known) continue;
    int code = 0;
    if (v.fdd) {
      Ref sc = v.cpich[I::PrimaryCPICH_Info::primaryScramblingCode];
      // An FDD entry without a scrambling code has nothing to report as its code, so it is dropped
      // and takes no slot.
      if (!sc) continue;
      code = int(sc.integer());
    } else if (v.tdd) {
      // This must precede the skip below, as these two rules raise the flag even for entries that
      // are not taken. A tdd CCPCH without cellParametersId sets it for walker 1 but not for
      // walker 2; TDD cell info with no tdd CCPCH sets it only for walker 5.
      if (rule.flag == TddFlag::CellTdd || (rule.flag == TddFlag::CcpchTdd && v.ccpchTdd))
        w.tddSeen = true;
      if (!v.ccpchTdd || !v.cellParametersId || (rule.tdd128Only && !v.tdd128)) continue;
      w.tddSeen = true;
      code = int(v.cellParametersId.integer());
    } else {
      continue;
    }
    WalkedCell& c = w.cells[w.count];
    c.code = code;
    // An entry without an id gets its position among the cells taken, not its position in the
    // list. If the first entry is skipped and the second has no id, the second gets 0.
    c.id = v.id ? int(v.id.integer()) : w.count;
    if (rule.frequencies) c.hasFrequency = FrequencyOf(v.frequencyInfo, c.frequency);
    ++w.count;
  }
  return w;
}

// Each output may be null and is then passed over; the others need room for `w.count` values. The
// count itself is not stored here, so the caller takes it from `w`.
void StoreWalk(const WalkedList& w, int* codes, int* ids, int* frequencies, int* tddFlag) {
  for (int k = 0; k < w.count && k < kListCells; ++k) {
    if (codes != nullptr) codes[k] = w.cells[k].code;
    if (ids != nullptr) ids[k] = w.cells[k].id;
    // A cell without a frequency leaves its slot as the caller had it, so positions stay aligned
    // with the codes and ids.
    if (frequencies != nullptr && w.cells[k].hasFrequency) frequencies[k] = w.cells[k].frequency;
  }
  // The flag is only raised, not cleared, so it can gather the result of several walks. The caller
  // has to reset it before the first.
  if (w.tddSeen && tddFlag != nullptr) *tddFlag = 1;
}

// The removed lists are CHOICEs of removeAll, removeSome and removeNo in
// every variant.
Ref RemovedSome(Ref removed) {
  // Choices are numbered from 1 in the order given above. For anything but removeSome the result
  // is an absent Ref, which callers can test directly.
  return removed.choice() == 2 ? removed.chosen() : Ref();
}
bool RemovedAll(Ref removed) {
  return removed.choice() == 1;
}

namespace {

// `gsm` is true only when the entry's technology is GSM; the Refs below it are meaningful only
// then.
struct GsmView {
  bool gsm = false;
  Ref id, ncc, bcc, arfcn;
};

template <class E>
bool GsmAs(Ref e, GsmView& v) {
  if (!e.isType(E::type)) return false;
  using T = typename E::technologySpecificInfo_;
  Ref g = e[E::technologySpecificInfo][T::gsm];
  v.gsm = bool(g);
  v.id = e[E::interRATCellID];
  Ref bsic = g[T::gsm_::bsic];
  v.ncc = bsic[I::BSIC::ncc];
  v.bcc = bsic[I::BSIC::bcc];
  v.arfcn = g[T::gsm_::bcch_ARFCN];
  return true;
}

GsmView GsmOf(Ref e) {
  GsmView v;
  // As in ViewOf, the first matching type fills the view. An unknown type leaves `gsm` false and
  // is skipped like a cell of another technology.
  GsmAs<I::NewInterRATCell>(e, v) || GsmAs<I::NewInterRATCell_B>(e, v);
  return v;
}

}  // namespace

// Returns whether at least one GSM cell was stored. `positionWhenNoId` decides whether an entry
// without an id is numbered by its place among the stored cells or left out.
bool StoreGsmCells(Ref list, rrc::family::Record<L::InterRatCellListRecord>& r,
                   bool positionWhenNoId) {
  int n = 0;
  for (size_t i = 0; i < list.size() && n < kListCells; ++i) {
    const GsmView v = GsmOf(list[i]);
    if (!v.gsm || (!v.id && !positionWhenNoId)) continue;
    auto cell = r.Entry(L::InterRatCellListRecord::cells, size_t(n));
    cell.Set(L::GsmCell::cellId, v.id ? int32_t(v.id.integer()) : int32_t(n));
    cell.Set(L::GsmCell::ncc, int32_t(v.ncc.integer()));
    cell.Set(L::GsmCell::bcc, int32_t(v.bcc.integer()));
    cell.Set(L::GsmCell::arfcn, int32_t(v.arfcn.integer()));
    ++n;
  }
  // Written even when it is 0, so a list without usable GSM cells replaces an earlier count.
  // Entries beyond the new count are not cleared, so readers must go by the count.
  r.Set(L::InterRatCellListRecord::newCellCount, int32_t(n));
  return n > 0;
}

void StoreRemovedGsm(Ref ids, rrc::family::Record<L::InterRatCellListRecord>& r, bool reset) {
  // Without `reset`, new ids follow those already in the record: with 3 held and two more
  // arriving, slots 3 and 4 are filled and the count becomes 5. The record must therefore hold a
  // valid count beforehand.
  int32_t count = reset ? 0 : r.Held(L::InterRatCellListRecord::removedCount);
  // A held count outside the array's range leaves the record as it is, since it would give a bad
  // starting index.
  if (count < 0 || count > kRemovedIds) return;
  for (size_t i = 0; i < ids.size() && count < kRemovedIds; ++i, ++count)
    r.Entry(L::InterRatCellListRecord::removedIds, size_t(count))
        .Set(L::CellListInt::value, int32_t(ids[i].integer()));
  r.Set(L::InterRatCellListRecord::removedCount, count);
}

// Follows only the hcs_not_used branch, so a SIB11 that uses HCS gives an absent Ref.
Ref Sib11EcN0(Ref sib11) {
  using U = I::MeasurementControlSysInfo::use_of_HCS_;
  using Q = U::hcs_not_used_::cellSelectQualityMeasure_;
  return sib11[I::SysInfoType11::measurementControlSysInfo]
              [I::MeasurementControlSysInfo::use_of_HCS][U::hcs_not_used]
              [U::hcs_not_used_::cellSelectQualityMeasure][Q::cpich_Ec_N0];
}

// Returns 1 only when a GSM cell was stored. A list that only removes cells returns 0 although the
// record has changed.
int FillInterRatCells(Ref sib11, void* record, GsmCellsRule rule) {
  if (record == nullptr) return 0;
  using U = I::MeasurementControlSysInfo::use_of_HCS_;
  Ref hcs =
      sib11[I::SysInfoType11::measurementControlSysInfo][I::MeasurementControlSysInfo::use_of_HCS];
  {
    rrc::family::Record<L::InterRatCellListRecord> r(record);
    // Done before the list is looked up, so with this rule an old removeAll is cleared even when
    // the SIB carries no inter-RAT list.
    if (rule.clearRemoveAll) r.Set(L::InterRatCellListRecord::removeAll, 0);
    Ref list, added, removed;
    bool restartRemoved = false;
    // The two HCS branches hold different list types, so each must read the new and removed lists
    // through its own type's members.
    if (Ref n = hcs[U::hcs_not_used]) {
      list = n[U::hcs_not_used_::interRATMeasurementSysInfo]
              [I::InterRATMeasurementSysInfo_B::interRATCellInfoList];
      added = list[I::InterRATCellInfoList_B::newInterRATCellList];
      removed = list[I::InterRATCellInfoList_B::removedInterRATCellList];
    } else if (Ref u = hcs[U::hcs_used]) {
      list = u[U::hcs_used_::interRATMeasurementSysInfo]
              [I::InterRATMeasurementSysInfo::interRATCellInfoList];
      // Restarting applies only under HCS. In the other branch removed ids are added to those the
      // record already holds.
      restartRemoved = rule.restartRemovedUnderHcs;
      added = list[I::InterRATCellInfoList::newInterRATCellList];
      removed = list[I::InterRATCellInfoList::removedInterRATCellList];
    }
    // With no list the cell and removed counts keep their earlier values; going on would set
    // newCellCount to 0.
    if (!list) return 0;
    const bool stored = StoreGsmCells(added, r, true);
    if (RemovedAll(removed)) r.Set(L::InterRatCellListRecord::removeAll, 1);
    if (Ref ids = RemovedSome(removed)) StoreRemovedGsm(ids, r, restartRemoved);
    return stored ? 1 : 0;
  }
}

int ReadSib11InterRatCells(int sibType, const uint8_t* bits, uint32_t bitCount, void* record) {
  if (sibType != 11 || record == nullptr || bits == nullptr) return 0;
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    // The bit count is rounded up to whole octets, so 13 bits give (13 + 7) / 8 = 2. `bits` must
    // have that many octets readable.
    asn1::DecodeResult d =
        scope.get()->tree().decode(I::SysInfoType11::type.id, bits, (size_t(bitCount) + 7) / 8);
    // The record is filled while the session is still open. If a throw interrupts this, the result
    // is 0 but values stored so far remain.
    return d ? FillInterRatCells(Ref(d.value), record) : 0;
  } catch (...) {
    return 0;
  }
}

// ---- measurement-control branches

namespace {

// The command's measurement type: setup's, or modify's when present.
template <class Command>
Ref CommandType(Ref command, MeasurementLists& m) {
  // A setup is noted even if its measurement type leads nowhere, whereas a modify counts only when
  // it carries a measurement type. Any other command leaves both flags false, which
  // ResolveMeasurementControl uses to discard the branch.
  if (Ref s = command[Command::setup]) {
    m.setup = true;
    return s;
  }
  Ref t = command[Command::modify][Command::modify_::measurementType];
  m.modify = bool(t);
  return t;
}

template <class IntraM, class IntraL>
void ResolveIntra(Ref meas, MeasurementLists& m) {
  m.intraInfo = meas[IntraM::intraFreqCellInfoList];
  m.intraNew = m.intraInfo[IntraL::newIntraFreqCellList];
  m.intraRemoved = m.intraInfo[IntraL::removedIntraFreqCellList];
}

template <class InterM, class InterL>
void ResolveInter(Ref meas, MeasurementLists& m) {
  m.interMeasurement = meas;
  m.interQuantity = meas[InterM::interFreqMeasQuantity];
  m.interInfo = meas[InterM::interFreqCellInfoList];
  m.interNew = m.interInfo[InterL::newInterFreqCellList];
  m.interRemoved = m.interInfo[InterL::removedInterFreqCellList];
}

// The list is passed separately from the measurement because its place within the measurement
// differs between releases.
template <class RatL>
void ResolveRatList(Ref meas, Ref list, MeasurementLists& m) {
  m.ratMeasurement = meas;
  m.ratInfo = list;
  m.ratNew = list[RatL::newInterRATCellList];
  m.ratRemoved = list[RatL::removedInterRATCellList];
}

// One branch: its IEs' command and measurement types, the intra-, inter-
// and inter-RAT measurement types and their cell info lists.
template <class Ies, class Command, class Type, class IntraM, class IntraL, class InterM,
          class InterL, class RatM, class RatL>
void ResolveBranch(Ref ies, MeasurementLists& m) {
  // The measurement type selects one kind of measurement, so the members for the other kinds stay
  // absent in `m`.
  Ref t = CommandType<Command>(ies[Ies::measurementCommand], m);
  if (Ref a = t[Type::intraFrequencyMeasurement]) ResolveIntra<IntraM, IntraL>(a, m);
  if (Ref e = t[Type::interFrequencyMeasurement]) ResolveInter<InterM, InterL>(e, m);
  if (Ref r = t[Type::interRATMeasurement]) {
    // Chosen at compile time: some releases hold the cell list directly in the measurement, others
    // within interRATMeasurementObjects.
    if constexpr (requires { RatM::interRATCellInfoList; })
      ResolveRatList<RatL>(r, r[RatM::interRATCellInfoList], m);
    else
      ResolveRatList<RatL>(r,
                           r[RatM::interRATMeasurementObjects]
                            [RatM::interRATMeasurementObjects_::interRATCellInfoList],
                           m);
  }
}

}  // namespace

// Tries the releases from r3 upwards and resolves the first one present, so callers get the same
// members whatever the release.
MeasurementLists ResolveMeasurementControl(Ref mc) {
  MeasurementLists m;
  using namespace paths;
  if (Ref v = MeasurementControl_r3(mc)) {
    m.branch = 3;
    ResolveBranch<P::MeasurementControl_r3_IEs, I::MeasurementCommand, I::MeasurementType,
                  I::IntraFrequencyMeasurement, I::IntraFreqCellInfoList,
                  I::InterFrequencyMeasurement, I::InterFreqCellInfoList, I::InterRATMeasurement,
                  I::InterRATCellInfoList>(v, m);
  } else if (Ref v4 = MeasurementControl_r4(mc)) {
    m.branch = 4;
    ResolveBranch<P::MeasurementControl_r4_IEs, I::MeasurementCommand_r4, I::MeasurementType_r4,
                  I::IntraFrequencyMeasurement_r4, I::IntraFreqCellInfoList_r4,
                  I::InterFrequencyMeasurement_r4, I::InterFreqCellInfoList_r4,
                  I::InterRATMeasurement_r4, I::InterRATCellInfoList_r4>(v4, m);
  } else if (Ref v6 = MeasurementControl_r6(mc)) {
    m.branch = 6;
    // The list types do not follow the message release: r6 and r7 still use the r4 intra- and
    // inter-frequency lists. Each argument must name the type that this release's measurement
    // really contains.
    ResolveBranch<P::MeasurementControl_r6_IEs, I::MeasurementCommand_r6, I::MeasurementType_r6,
                  I::IntraFrequencyMeasurement_r6, I::IntraFreqCellInfoList_r4,
                  I::InterFrequencyMeasurement_r6, I::InterFreqCellInfoList_r4,
                  I::InterRATMeasurement_r6, I::InterRATCellInfoList_r6>(v6, m);
  } else if (Ref v7 = MeasurementControl_r7(mc)) {
    m.branch = 7;
    ResolveBranch<P::MeasurementControl_r7_IEs, I::MeasurementCommand_r7, I::MeasurementType_r7,
                  I::IntraFrequencyMeasurement_r7, I::IntraFreqCellInfoList_r4,
                  I::InterFrequencyMeasurement_r7, I::InterFreqCellInfoList_r4,
                  I::InterRATMeasurement_r6, I::InterRATCellInfoList_r6>(v7, m);
  } else if (Ref v8 = MeasurementControl_r8(mc)) {
    m.branch = 8;
    // Mixes releases too: r7 intra-frequency measurement with the r4 list, r8 inter-frequency
    // list, and r8 inter-RAT measurement with the r6 list.
    ResolveBranch<P::MeasurementControl_r8_IEs, I::MeasurementCommand_r8, I::MeasurementType_r8,
                  I::IntraFrequencyMeasurement_r7, I::IntraFreqCellInfoList_r4,
                  I::InterFrequencyMeasurement_r8, I::InterFreqCellInfoList_r8,
                  I::InterRATMeasurement_r8, I::InterRATCellInfoList_r6>(v8, m);
  }
  // Without a setup or a usable modify everything is reset, including the branch number assigned
  // above, so a message with no measurement type looks the same as one with no known branch.
  if (!m.setup && !m.modify) m = MeasurementLists{};
  return m;
}

}  // namespace rrc::umts
