// The UTRA system information that an LTE RRCConnectionRelease hands over
// in its UTRA BCCH container: the System-Information-Container's blocks,
// each decoded from its own octets, into one UtraRedirectionRecord. A block
// that does not decode gives nothing; the others are still read.
//
// The record comes without a size: the caller gives 36,725 bytes, and
// nothing past them is written.

#include "rrc/layout/utra_redirection.h"

#include <stdint.h>

#include "cell_lists.h"
#include "neighbor_list.h"
#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"
#include "rrc/paths/sib_values.h"
#include "sib_readers.h"
#include "umts.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using rrc::family::Record;
namespace L = rrc::layout;
using U = L::UtraRedirectionRecord;

static_assert(U::kSize == 36725);
static_assert(decltype(U::neighbours)::kOffset == 25 && decltype(U::gsmCells)::kOffset == 14408 &&
              decltype(U::rach)::kOffset == 24660);
static_assert(decltype(U::connTimersPresent)::kOffset ==
                  decltype(U::neighbours)::kOffset +
                      decltype(L::NeighborListRecord::tddSeen)::kOffset,
              "the timers' flag shares its bytes with the embedded lists' TDD flag");

// A digit list read as one decimal number, digit by digit.
uint16_t DigitsNumber(Ref digits) {
  uint32_t v = 0;
  for (size_t i = 0; i < digits.size(); ++i) v = v * 10 + uint32_t(digits[i].integer());
  return uint16_t(v);
}

// Octets folded big-endian into 64 bits (wrapping).
uint64_t FoldOctets(Ref octets) {
  uint64_t v = 0;
  const uint8_t* p = octets.octets();
  for (size_t i = 0; p != nullptr && i < octets.octetCount(); ++i) v = (v << 8) | p[i];
  return v;
}

void ReadMib(Ref mib, Record<U>& r) {
  Ref plmn = mib[I::MasterInformationBlock::plmn_Type][I::PLMN_Type::gsm_MAP]
                [I::PLMN_Type::gsm_MAP_::plmn_Identity];
  if (!plmn) return;
  r.Set(U::gsmMap, 1);
  r.Set(U::mnc, DigitsNumber(plmn[I::PLMN_Identity::mnc]));
  r.Set(U::mcc, DigitsNumber(plmn[I::PLMN_Identity::mcc]));
}

void ReadSib1(Ref sib1, Record<U>& r) {
  using S = I::SysInfoType1;
  Record<L::UeConnTimers> connected = r.Entry(U::connTimers, 0);
  if (Ref t = sib1[S::ue_ConnTimersAndConstants]; t.present()) {
    r.Set(U::connTimersPresent, 1);
    ReadConnTimers(t, connected);
  }
  ReadT323(paths::Sib1_T323(sib1), connected);
  if (Ref t = sib1[S::ue_IdleTimersAndConstants]; t.present()) {
    Record<L::UeIdleTimers> idle = r.Entry(U::idleTimers, 0);
    ReadIdleTimers(t, idle);
  }
  if (Ref nas = sib1[S::cn_CommonGSM_MAP_NAS_SysInfo]; nas.octetCount() > 0) {
    r.Set(U::nasSysInfoPresent, 1);
    r.Set(U::nasSysInfo, FoldOctets(nas));
  }
}

void ReadSib3(Ref sib3, Record<U>& r) {
  if (Ref id = sib3[I::SysInfoType3::cellIdentity])
    r.Set(U::cellIdentity, int32_t(rrc::family::BitStringToInt(id.bitCount(), id.bitOctets())));
}

// The fdd PRACH entries (the last one wins), then the RACH parameters.
void ReadSib5(Ref sib5, Record<U>& r) {
  using Prach = I::PRACH_SystemInformation;
  using Fdd = Prach::modeSpecificInfo_::fdd_;
  Ref list = sib5[I::SysInfoType5::prach_SystemInformationList];
  for (size_t i = 0; i < list.size(); ++i) {
    Ref fdd = list[i][Prach::modeSpecificInfo][Prach::modeSpecificInfo_::fdd];
    if (!fdd) continue;
    r.Set(U::prachFdd, 1);
    if (Ref p = fdd[Fdd::primaryCPICH_TX_Power])
      r.Set(U::primaryCpichTxPower, int16_t(p.integer()));
    if (Ref c = fdd[Fdd::constantValue]) r.Set(U::constantValue, int16_t(c.integer()));
  }
  Record<L::RachRecord> rach = r.Entry(U::rach, 0);
  ReadRachParameters(sib5, rach);
}

void ReadSib7(Ref sib7, Record<U>& r) {
  using M = I::SysInfoType7::modeSpecificInfo_;
  Ref fdd = sib7[I::SysInfoType7::modeSpecificInfo][M::fdd];
  if (!fdd) return;
  r.Set(U::sib7Fdd, 1);
  r.Set(U::ulInterference, int16_t(fdd[M::fdd_::ul_Interference].integer()));
}

// Walker 1's new cells and every walk's TDD flag stay out of the embedded
// neighbour record; its removed identities are counted from 0.
class RedirectionCells final : public NeighborTarget {
 public:
  explicit RedirectionCells(Record<U>& r) : r_(r) { restartRemoved = true; }
  void IntraCells(const WalkedList& w) override {
    for (int k = 0; k < w.count && k < kListCells; ++k) {
      r_.Entry(U::intraCodes, size_t(k)).Set(L::CellListInt::value, int32_t(w.cells[k].code));
      r_.Entry(U::intraIds, size_t(k)).Set(L::CellListInt::value, int32_t(w.cells[k].id));
    }
  }
  void TddSeen() override { r_.Set(U::tddSeen, 1); }

 private:
  Record<U>& r_;
};

void ReadSib11(Ref sib11, Record<U>& r) {
  FillInterRatCells(sib11, r.Entry(U::gsmCells, 0).data(),
                    GsmCellsRule{.clearRemoveAll = false, .restartRemovedUnderHcs = true});
  RedirectionCells target(r);
  FillNeighborLists(sib11, r.Entry(U::neighbours, 0).data(), &target);
}

int FillRedirection(const unsigned char* data, int length, void* record) {
  // Without a record there is nowhere to write; as the other record exports.
  if (record == nullptr) return 0;
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 1;
    asn1::Tree& tree = scope.get()->tree();
    asn1::DecodeResult d =
        tree.decode(P::System_Information_Container::type.id, data, size_t(length));
    if (!d) return 1;
    using C = P::System_Information_Container;
    Ref container(d.value);
    Record<U> r(record);
    if (Ref mib = container[C::mib].contained(tree)) ReadMib(mib, r);
    if (Ref sib1 = container[C::sysInfoType1].contained(tree)) ReadSib1(sib1, r);
    if (Ref sib3 = container[C::sysInfoType3].contained(tree)) ReadSib3(sib3, r);
    if (Ref sib5 = container[C::sysInfoType5].contained(tree)) ReadSib5(sib5, r);
    if (Ref sib7 = container[C::sysInfoType7].contained(tree)) ReadSib7(sib7, r);
    if (Ref sib11 = container[C::sysInfoType11].contained(tree)) ReadSib11(sib11, r);
    return 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;

TOVAN_EXPORT int Sigvane_WCDMA_Get_RRCConnectionRelease_In_LTE(const unsigned char* data,
                                                               int length, void* record) {
  return FillRedirection(data, length, record);
}
