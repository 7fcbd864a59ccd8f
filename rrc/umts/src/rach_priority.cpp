// RACH parameters (SysInfoType5 and SysInfoType5bis) and E-UTRA frequencies
// with their priorities (SysInfoType19): the RACH and priority families of
// the SIB family table. Also the UE timers and constants of a SysInfoType1,
// a SysInfoType13 or a UTRAN mobility information, which keeps no state.
//
// The timer buffers come without a size: connected must hold 23 bytes and
// idle 4 (their layouts), and nothing past them is written.

#include <stdint.h>

#include <algorithm>

#include "platform/export.h"
#include "rrc/layout/sib_values.h"
#include "rrc/paths/sib_values.h"
#include "sib_collect.h"
#include "sib_readers.h"
#include "umts.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using rrc::family::CodecSession;
using rrc::family::Record;
namespace L = rrc::layout;

// Copies selected values of decoded system information into flat records the caller supplies as
// untyped buffers. For the RACH and priority families, a RecordReader binds a filler function to
// such a record, and the shared routines HarvestCompleteSibs and CollectSibSegments call it for
// each SIB they decode. The first routine takes whole SIBs from one message, the second joins
// segments over several calls with the same key. The UE timer export works without a key: it
// decodes one message, finds the timer groups in it and writes one byte per timer or constant.
static_assert(L::RachRecord::kSize == 42);
static_assert(L::EutraPriorityEntry::kSize == 164);
// Four bytes ahead of eight entries of 164 bytes make 4 + 1312 = 1316. Callers hand over plain
// pointers, so a layout that changed size would no longer match their buffers; these checks stop
// the build instead.
static_assert(L::EutraPriorityRecord::kSize == 4 + 8 * 164);
static_assert(L::UeConnTimers::kSize == 23 && L::UeIdleTimers::kSize == 4);

}  // namespace

// ---- RACH

void ReadRachParameters(Ref sib, Record<L::RachRecord>& r) {
  using S = I::SysInfoType5;
  using R = L::RachRecord;
  // The PICH offset is mandatory in this SIB, so its flag is set without a test. The optional
  // values below set their flag together with the value, and nothing in this function sets a flag
  // back to 0.
  r.Set(R::pichPowerOffsetPresent, 1);
  r.Set(R::pichPowerOffset, int16_t(sib[S::pich_PowerOffset].integer()));
  if (Ref fdd = sib[S::modeSpecificInfo][S::modeSpecificInfo_::fdd]) {
    r.Set(R::aichPowerOffsetPresent, 1);
    r.Set(R::aichPowerOffset, int16_t(fdd[S::modeSpecificInfo_::fdd_::aich_PowerOffset].integer()));
  }
  using Prach = I::PRACH_SystemInformation;
  using Fdd = Prach::modeSpecificInfo_::fdd_;
  using Ctfc2 = I::TFCS_ReconfAdd::ctfcSize_::ctfc2Bit_::item_;
  Ref list = sib[S::prach_SystemInformationList];
  // All PRACH entries write to the same fields, so the last entry that has a value wins. If the
  // first entry has mmax 4, the second 8 and the third none, the record ends with 8. Values from
  // different entries can thus stand side by side.
  for (size_t i = 0; i < list.size(); ++i) {
    Ref entry = list[i];
    // Checked for every entry, fdd or not.
    if (Ref ppm = paths::Prach_Ctfc2Bit(
            entry)[0][Ctfc2::powerOffsetInformation][I::PowerOffsetInformation::powerOffsetPp_m]) {
      // Taken from the first item of the entry's 2-bit CTFC list; further items are not looked at.
      r.Set(R::powerOffsetPpmPresent, 1);
      r.Set(R::powerOffsetPpm, int16_t(ppm.integer()));
    }
    Ref fdd = entry[Prach::modeSpecificInfo][Prach::modeSpecificInfo_::fdd];
    if (!fdd) continue;
    if (Ref c = fdd[Fdd::constantValue]) {
      r.Set(R::constantValuePresent, 1);
      r.Set(R::constantValue, int16_t(c.integer()));
    }
    // Ramp step and retransmission limit come from one element, so their two flags are set
    // together.
    if (Ref p = fdd[Fdd::prach_PowerOffset]) {
      r.Set(R::powerRampStepPresent, 1);
      r.Set(R::powerRampStep, int16_t(p[I::PRACH_PowerOffset::powerRampStep].integer()));
      r.Set(R::preambleRetransMaxPresent, 1);
      r.Set(R::preambleRetransMax, int16_t(p[I::PRACH_PowerOffset::preambleRetransMax].integer()));
    }
    if (Ref t = fdd[Fdd::rach_TransmissionParameters]) {
      r.Set(R::mmaxPresent, 1);
      r.Set(R::mmax, int16_t(t[I::RACH_TransmissionParameters::mmax].integer()));
    }
  }
}

namespace {

// A family's reader that hands each decoded SIB to one record filler.
template <class Layout, void (*Read)(Ref, Record<Layout>&)>
class RecordReader : public SibReader {
 public:
  // The caller's buffer must outlive the reader. When one message delivers several SIBs, all of
  // them are written to this same record.
  explicit RecordReader(void* record) : r_(record) {}
  // The session, the SIB-Type and the source play no part, as the filler needs only the decoded
  // value.
  void Take(CodecSession&, int, Ref sib, SibSource) override { Read(sib, r_); }

 private:
  Record<Layout> r_;
};

using RachReader = RecordReader<L::RachRecord, ReadRachParameters>;

// ---- priorities

// ReadEutraPriorityList over a decoded SysInfoType19: the list replaces the
// record's entries from the first on; a SIB without it leaves the record.
void ReadEutraPriorityList(Ref sib, Record<L::EutraPriorityRecord>& r) {
  using E = L::EutraPriorityEntry;
  using F = I::EUTRA_FrequencyAndPriorityInfo;
  Ref list = sib[I::SysInfoType19::eutra_FrequencyAndPriorityInfoList];
  if (!list) return;
  // The count starts at 0 and is raised after each finished entry, so it covers complete entries
  // only, even if reading one of them throws.
  r.Set(L::EutraPriorityRecord::count, 0);
  // Frequencies beyond the record's room are dropped: with eight slots, a list of ten fills eight.
  const size_t n = std::min(list.size(), decltype(L::EutraPriorityRecord::entries)::kCount);
  for (size_t i = 0; i < n; ++i) {
    Ref f = list[i];
    Record<E> e = r.Entry(L::EutraPriorityRecord::entries, i);
    e.Set(E::earfcn, int32_t(f[F::earfcn].integer()));
    if (Ref bw = f[F::measurementBandwidth]) {
      e.Set(E::measurementBandwidthPresent, 1);
      e.Set(E::measurementBandwidth, int32_t(bw.enumerated()));
    }
    e.Set(E::priority, int32_t(f[F::priority].integer()));
    e.Set(E::qRxLevMinEUTRA, int32_t(f[F::qRxLevMinEUTRA].integer()));
    e.Set(E::threshXhigh, int32_t(f[F::threshXhigh].integer()));
    e.Set(E::threshXlow, int32_t(f[F::threshXlow].integer()));
    if (Ref excluded = f[F::eutra_exclude_ListedCellList]) {
      // The stored count is the number of cells kept, not the length of the received list, so a
      // consumer can loop up to it without leaving the array.
      const size_t cells = std::min(excluded.size(), decltype(E::blacklist)::kCount);
      e.Set(E::blacklistCount, int32_t(cells));
      for (size_t c = 0; c < cells; ++c)
        e.Entry(E::blacklist, c)
            .Set(L::EutraCellId::value,
                 int32_t(excluded[c][I::EUTRA_Exclude_listedCell::physicalCellIdentity].integer()));
    }
    e.Set(E::eutraDetection, f[F::eutraDetection].boolean() ? 1 : 0);
    // Raised last, when each field of entry i is in place.
    r.Set(L::EutraPriorityRecord::count, int32_t(i + 1));
  }
}

using PriorityReader = RecordReader<L::EutraPriorityRecord, ReadEutraPriorityList>;

// ---- timers and constants

// An element's value as the buffers keep it: an enumeration's index, an
// integer's value.
int64_t Number(Ref v) {
  // The integer value is passed as the fallback for an element that is not an enumeration, which
  // lets one call serve both kinds.
  return v.enumerated(v.integer());
}

// Stores one element in a one-byte field, keeping the low 8 bits of its value. An absent element
// leaves the byte as it was and gives false. The parameter type admits only uint8_t fields, so
// naming a wider field does not compile.
template <class Layout, size_t O>
bool Put(Record<Layout>& r, rrc::family::FieldAt<O, uint8_t> field, Ref v) {
  if (!v.present()) return false;
  r.Set(field, uint8_t(Number(v)));
  return true;
}

}  // namespace

// UE-ConnTimersAndConstants in its component order.
void ReadConnTimers(Ref t, Record<L::UeConnTimers>& r) {
  using T = I::UE_ConnTimersAndConstants;
  using B = L::UeConnTimers;
  // These 22 one-byte fields and the t323 byte of ReadT323 make up the 23 bytes of the buffer.
  // Put's answers are not used, because the callers test the presence of the whole group first.
  Put(r, B::t301, t[T::t_301]);
  Put(r, B::n301, t[T::n_301]);
  Put(r, B::t302, t[T::t_302]);
  Put(r, B::n302, t[T::n_302]);
  Put(r, B::t304, t[T::t_304]);
  Put(r, B::n304, t[T::n_304]);
  Put(r, B::t305, t[T::t_305]);
  Put(r, B::t307, t[T::t_307]);
  Put(r, B::t308, t[T::t_308]);
  Put(r, B::t309, t[T::t_309]);
  Put(r, B::t310, t[T::t_310]);
  Put(r, B::n310, t[T::n_310]);
  Put(r, B::t311, t[T::t_311]);
  Put(r, B::t312, t[T::t_312]);
  Put(r, B::n312, t[T::n_312]);
  Put(r, B::t313, t[T::t_313]);
  Put(r, B::n313, t[T::n_313]);
  Put(r, B::t314, t[T::t_314]);
  Put(r, B::t315, t[T::t_315]);
  Put(r, B::n315, t[T::n_315]);
  Put(r, B::t316, t[T::t_316]);
  Put(r, B::t317, t[T::t_317]);
}

// Kept apart from ReadConnTimers because T323 is not in that group: its callers find it in a later
// extension of their message.
bool ReadT323(Ref t323, Record<L::UeConnTimers>& r) {
  return Put(r, L::UeConnTimers::t323, t323);
}

// Fills all 4 bytes of the idle buffer. T312 and N312 exist in the connected buffer as well; the
// two copies are independent and come from different groups.
void ReadIdleTimers(Ref t, Record<L::UeIdleTimers>& r) {
  using T = I::UE_IdleTimersAndConstants;
  using B = L::UeIdleTimers;
  Put(r, B::t300, t[T::t_300]);
  Put(r, B::n300, t[T::n_300]);
  Put(r, B::t312, t[T::t_312]);
  Put(r, B::n312, t[T::n_312]);
}

namespace {

// The r3 group is tried first, and T323 is looked up only when that group is absent, so one call
// stores one or the other. Returns 1 if something was stored.
int MobilityTimers(Ref message, Record<L::UeConnTimers>& connected) {
  Ref m = message[C::DL_DCCH_MessageType::utranMobilityInformation];
  if (Ref t = paths::UtranMobility_r3_ConnTimers(m); t.present()) {
    ReadConnTimers(t, connected);
    return 1;
  }
  if (Ref t323 = paths::UtranMobility_r7_T323(m); t323.present()) {
    ReadT323(t323, connected);
    return 1;
  }
  return 0;
}

constexpr int kSib1 = 1, kSib13 = 13;

// The first complete SysInfoType1 or SysInfoType13 of the message; SIB-Type
// -1 when there is none.
Segment FirstTimerSib(Ref payload) {
  using Payload = P::SystemInformation_BCH::payload_;
  auto timers = [](const Segment& s) { return s.sibType == kSib1 || s.sibType == kSib13; };
  // This payload holds a single SIB, so one of another type ends the search with an empty Segment.
  if (Ref seg = payload[Payload::completeSIB]) {
    const Segment s = SegmentOf(seg);
    return timers(s) ? s : Segment{};
  }
  Ref list = payload[Payload::completeSIB_List];
  // The combined payloads carry their own list of complete SIBs, which replaces the plain one.
  // Their first or last segments are ignored, since an incomplete SIB cannot be decoded here.
  if (Ref m = payload[Payload::lastAndComplete])
    list = m[Payload::lastAndComplete_::completeSIB_List];
  else if (Ref m2 = payload[Payload::lastAndCompleteAndFirst])
    list = m2[Payload::lastAndCompleteAndFirst_::completeSIB_List];
  else if (Ref m3 = payload[Payload::completeAndFirst])
    list = m3[Payload::completeAndFirst_::completeSIB_List];
  for (size_t i = 0; i < list.size(); ++i) {
    const Segment s = SegmentOf(list[i]);
    // The first match wins. A list with types 3, 13 and 1 gives the type 13, and the timers of the
    // type 1 are not read.
    if (timers(s)) return s;
  }
  return Segment{};
}

// Decodes the SIB found inside the already decoded message and returns 1 if at least one timer
// group was stored.
int SibTimers(CodecSession& s, Ref message, Record<L::UeConnTimers>& connected,
              Record<L::UeIdleTimers>& idle) {
  const Segment seg =
      FirstTimerSib(message[C::BCCH_BCH_Message::message][P::SystemInformation_BCH::payload]);
  if (seg.sibType < 0) return 0;
  // Rounds bits up to whole octets: 17 bits need (17 + 7) / 8 = 3.
  const size_t octets = (size_t(seg.data.bitCount()) + 7) / 8;
  if (seg.data.bitOctets() == nullptr && octets > 0) return 0;
  if (seg.sibType == kSib13) {
    asn1::DecodeResult r = s.tree().decode(I::SysInfoType13::type, seg.data.bitOctets(), octets);
    if (!r) return 0;
    Ref t = Ref(r.value)[I::SysInfoType13::ue_IdleTimersAndConstants];
    if (!t.present()) return 0;
    ReadIdleTimers(t, idle);
    return 1;
  }
  asn1::DecodeResult r = s.tree().decode(I::SysInfoType1::type, seg.data.bitOctets(), octets);
  if (!r) return 0;
  Ref sib(r.value);
  int result = 0;
  // The three parts of a SysInfoType1 are independent, and each one that is present sets the
  // result. A SIB with idle timers alone still returns 1 and leaves the connected buffer
  // untouched.
  if (Ref t = sib[I::SysInfoType1::ue_ConnTimersAndConstants]; t.present()) {
    ReadConnTimers(t, connected);
    result = 1;
  }
  if (Ref t323 = paths::Sib1_T323(sib); t323.present()) {
    ReadT323(t323, connected);
    result = 1;
  }
  if (Ref t = sib[I::SysInfoType1::ue_IdleTimersAndConstants]; t.present()) {
    ReadIdleTimers(t, idle);
    result = 1;
  }
  return result;
}

}  // namespace
}  // namespace rrc::umts

using namespace rrc::umts;

// Reads the complete SIBs of one message, and stores a first segment it meets under the key for
// the segment export below. The return value is 1 even when no RACH SIB was found; 0 means that no
// session was available or an exception occurred.
TOVAN_EXPORT int Sigvane_WCDMA_GetRachData(const unsigned char* data, int length, void* rach,
                                           int* sibStatus, int key) {
  RachReader reader(rach);
  return HarvestCompleteSibs(SibFamilyId::kRach, data, length, sibStatus, key, reader);
}

// Use the same key as for the message export, since the key selects the area in which the segments
// are joined. The record is filled on the call that brings the last segment.
TOVAN_EXPORT int Sigvane_WCDMA_GetRachData_SIB(const unsigned char* data, int length, void* rach,
                                               int* sibStatus, int key) {
  RachReader reader(rach);
  return CollectSibSegments(SibFamilyId::kRach, kAnyChannel, data, length, sibStatus, key, reader);
}

// Same procedure as for RACH, with the priority family and its own record layout.
TOVAN_EXPORT int Sigvane_Get_BCCH_BCH_PriorityInfo(const unsigned char* data, int length,
                                                   void* priorities, int* sibStatus, int key) {
  PriorityReader reader(priorities);
  return HarvestCompleteSibs(SibFamilyId::kPriority, data, length, sibStatus, key, reader);
}

// The family takes any channel, hence kAnyChannel in place of a caller's channel number.
TOVAN_EXPORT int Sigvane_Get_BCCH_BCH_PriorityInfo_SIB(const unsigned char* data, int length,
                                                       void* priorities, int* sibStatus, int key) {
  PriorityReader reader(priorities);
  return CollectSibSegments(SibFamilyId::kPriority, kAnyChannel, data, length, sibStatus, key,
                            reader);
}

// Returns 1 when at least one timer or constant group was found. Nothing is carried over between
// calls.
TOVAN_EXPORT int Sigvane_GetUETimersAndConstants(int channelType, const unsigned char* data,
                                                 int length, char* connected, char* idle) {
  if (channelType != 3 && channelType != 4) return 0;
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (data == nullptr || length < 0) return 0;
    CodecSession& s = *scope.get();
    const uint32_t pdu =
        channelType == 3 ? C::DL_DCCH_Message::type.id : C::BCCH_BCH_Message::type.id;
    asn1::DecodeResult r = s.tree().decode(pdu, data, size_t(length));
    if (!r) return 0;
    Record<L::UeConnTimers> conn(connected);
    Record<L::UeIdleTimers> idleTimers(idle);
    // A DL-DCCH message supplies connected-mode values only, so the idle buffer is not written on
    // this path.
    if (channelType == 3) return MobilityTimers(Ref(r.value)[C::DL_DCCH_Message::message], conn);
    return SibTimers(s, Ref(r.value), conn, idleTimers);
  } catch (...) {
    return 0;
  }
}
