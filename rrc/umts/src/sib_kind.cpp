// The SIB message kind: the SIB type of every segment and complete SIB of a
// BCCH-BCH message, in payload order, with a few values of the complete ones.

#include <string.h>

#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"
#include "rrc/layout/chosen.h"
#include "umts.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using rrc::family::CodecSession;

// Rounds the bit count up to whole octets, so a SIB of 13 bits is decoded from 2 octets. Each
// reader below keeps the result in a local while it reads through Refs into it.
asn1::DecodeResult DecodeSib(CodecSession& s, uint32_t type, const Segment& seg) {
  const size_t octets = (seg.data.bitCount() + 7) / 8;
  return s.tree().decode(type, seg.data.bitOctets(), octets);
}

// Folds the digits with the first as the most significant: 2, 6, 2 gives 262, and an empty list
// gives 0. Leading zeros leave no trace, so 0, 1 comes out as 1.
int64_t DigitsOf(Ref list) {
  uint64_t v = 0;
  for (size_t i = 0; i < list.size(); ++i) v = v * 10 + uint64_t(list[i].integer());
  return int32_t(uint32_t(v));
}

int ReadMibPlmn(CodecSession& s, const Segment& seg, int64_t* mcc, int64_t* mnc) {
  asn1::DecodeResult r = DecodeSib(s, I::MasterInformationBlock::type.id, seg);
  // A failed decode becomes a null Ref, which passes through the indexing and ends at the test
  // below, so it needs no branch of its own.
  Ref plmn = Ref(r ? r.value : nullptr)[I::MasterInformationBlock::plmn_Type][I::PLMN_Type::gsm_MAP]
                                       [I::PLMN_Type::gsm_MAP_::plmn_Identity];
  if (!plmn) return 0;
  *mcc = DigitsOf(plmn[I::PLMN_Identity::mcc]);
  *mnc = DigitsOf(plmn[I::PLMN_Identity::mnc]);
  return 1;
}

int ReadSib7Interference(CodecSession& s, const Segment& seg, int64_t* out) {
  asn1::DecodeResult r = DecodeSib(s, I::SysInfoType7::type.id, seg);
  using M = I::SysInfoType7::modeSpecificInfo_;
  Ref ul = Ref(r ? r.value
                 : nullptr)[I::SysInfoType7::modeSpecificInfo][M::fdd][M::fdd_::ul_Interference];
  // Also empty when the SIB carries another mode than fdd; the caller's value then stays as it
  // was.
  if (!ul) return 0;
  *out = ul.integer();
  return 1;
}

int ReadSib3CellIdentity(CodecSession& s, const Segment& seg, int64_t* out) {
  asn1::DecodeResult r = DecodeSib(s, I::SysInfoType3::type.id, seg);
  Ref cell = Ref(r ? r.value : nullptr)[I::SysInfoType3::cellIdentity];
  if (!cell) return 0;
  *out = int64_t(rrc::family::BitStringToInt(cell.bitCount(), cell.bitOctets()));
  return 1;
}

// The first URA identity into record p of the caller's URA records: its
// octet count, and its octets into the buffer the record points at.
int ReadSib2Ura(CodecSession& s, const Segment& seg, uint8_t* record) {
  asn1::DecodeResult r = DecodeSib(s, I::SysInfoType2::type.id, seg);
  Ref ura = Ref(r ? r.value : nullptr)[I::SysInfoType2::ura_IdentityList][size_t(0)];
  // Covers a failed decode, an absent list and an empty one alike.
  if (!ura) return 0;
  using U = rrc::layout::UraRecord;
  rrc::family::Record<U> rec(record);
  const size_t octets = (ura.bitCount() + 7) / 8;
  // The count is written before the empty case is tested, so an empty identity records 0 and
  // leaves the buffer alone.
  rec.Set(U::octetCount, uint16_t(octets));
  if (ura.bitCount() == 0) return 0;
  uint64_t address = 0;
  // The record is raw caller memory, so the pointer is copied out bytewise instead of being read
  // through a cast. The caller sets it beforehand, or sets it to zero to get the count alone.
  memcpy(&address, record + decltype(U::buffer)::kOffset, sizeof address);
  // A URA identity is 16 bits: the buffer holds its two octets.
  if (address != 0) memcpy(reinterpret_cast<void*>(uintptr_t(address)), ura.bitOctets(), octets);
  return 1;
}

// The caller's output arrays, all indexed by payload position. A null one is skipped. No capacity
// comes with them, so the caller must provide room for every SIB the message can hold.
struct Arrays {
  short* kinds;
  int* value1;
  int* value2;
  int* value3;
  uint8_t* ura;
};

void Kind(Arrays& a, int p, int sibType) {
  if (a.kinds != nullptr) a.kinds[p] = short(sibType);
}

void Complete(CodecSession& s, Arrays& a, int p, const Segment& seg) {
  // Stored before any decoding, so a SIB whose contents cannot be read still keeps its position
  // and type.
  Kind(a, p, seg.sibType);
  // -1 stands for a value the SIB type does not have: a type 7 writes its interference, -1, -1,
  // and a type 0 writes mcc, mnc, -1.
  int64_t v[3] = {-1, -1, -1};
  int read = 0;
  switch (seg.sibType) {
    case 0:
      read = ReadMibPlmn(s, seg, &v[0], &v[1]);
      break;
    case 7:
      read = ReadSib7Interference(s, seg, &v[0]);
      break;
    case 3:
      read = ReadSib3CellIdentity(s, seg, &v[0]);
      break;
    case 2:
      if (a.ura != nullptr) ReadSib2Ura(s, seg, a.ura + size_t(p) * rrc::layout::UraRecord::kSize);
      return;
    default:
      return;
  }
  // Without a successful read the three value entries keep what the caller had in them.
  if (read != 1) return;
  if (a.value1 != nullptr) a.value1[p] = int(v[0]);
  if (a.value2 != nullptr) a.value2[p] = int(v[1]);
  if (a.value3 != nullptr) a.value3[p] = int(v[2]);
}

// Returns the next free position: three SIBs from p = 1 fill 1 to 3 and give 4.
int CompleteList(CodecSession& s, Arrays& a, int p, Ref list) {
  for (size_t i = 0; i < list.size(); ++i) Complete(s, a, p++, SegmentOf(list[i]));
  return p;
}

// Returns the number of positions used, or 0 on failure.
int ChooseSibKinds(int channelType, const uint8_t* data, int length, Arrays a) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    CodecSession& s = *scope.get();
    if (channelType != 4 || data == nullptr || length < 0) return 0;
    asn1::DecodeResult r = s.tree().decode(C::BCCH_BCH_Message::type, data, size_t(length));
    if (!r) return 0;
    using Pl = P::SystemInformation_BCH::payload_;
    Ref p = Ref(r.value)[C::BCCH_BCH_Message::message][P::SystemInformation_BCH::payload];
    // The payload is a choice, so at most one alternative is present. A lone segment is only part
    // of a SIB, so its type is recorded without values.
    for (asn1::Field single :
         {Pl::firstSegment, Pl::subsequentSegment, Pl::lastSegmentShort, Pl::lastSegment})
      if (Ref seg = p[single]) {
        Kind(a, 0, SegmentOf(seg).sibType);
        return 1;
      }
    if (Ref m = p[Pl::lastAndFirst]) {
      Kind(a, 0, SegmentOf(m[Pl::lastAndFirst_::lastSegmentShort]).sibType);
      Kind(a, 1, SegmentOf(m[Pl::lastAndFirst_::firstSegment]).sibType);
      return 2;
    }
    if (Ref m = p[Pl::lastAndComplete]) {
      Kind(a, 0, SegmentOf(m[Pl::lastAndComplete_::lastSegmentShort]).sibType);
      return CompleteList(s, a, 1, m[Pl::lastAndComplete_::completeSIB_List]);
    }
    if (Ref m = p[Pl::lastAndCompleteAndFirst]) {
      using L = Pl::lastAndCompleteAndFirst_;
      Kind(a, 0, SegmentOf(m[L::lastSegmentShort]).sibType);
      // Position 0 holds the SIB that ends here. With two complete SIBs n is 3, the first segment
      // goes to position 3 and the result is 4.
      const int n = CompleteList(s, a, 1, m[L::completeSIB_List]);
      Kind(a, n, SegmentOf(m[L::firstSegment]).sibType);
      return n + 1;
    }
    if (Ref list = p[Pl::completeSIB_List]) return CompleteList(s, a, 0, list);
    if (Ref m = p[Pl::completeAndFirst]) {
      const int n = CompleteList(s, a, 0, m[Pl::completeAndFirst_::completeSIB_List]);
      Kind(a, n, SegmentOf(m[Pl::completeAndFirst_::firstSegment]).sibType);
      return n + 1;
    }
    if (Ref seg = p[Pl::completeSIB]) {
      Complete(s, a, 0, SegmentOf(seg));
      return 1;
    }
    // A payload without any SIB gives the same 0 as a message that does not decode.
    return 0;
  } catch (...) {
    // Keeps exceptions inside the export; entries written before the throw stay in the arrays.
    return 0;
  }
}

}  // namespace
}  // namespace rrc::umts

TOVAN_EXPORT int Sigvane_GetChosen_SIB(int channelType, const unsigned char* data, int length,
                                       short* kinds, int* value1, int* value2, int* value3,
                                       void* uraRecords) {
  return rrc::umts::ChooseSibKinds(
      channelType, data, length,
      {kinds, value1, value2, value3, static_cast<uint8_t*>(uraRecords)});
}
