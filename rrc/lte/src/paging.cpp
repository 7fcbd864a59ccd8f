// The UE identities of a paging message, as the m-TMSIs alone and as whole
// paging records.

#include "rrc/layout/paging.h"

#include <stdio.h>
#include <string.h>

#include "lte.h"
#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"
#include "rrc/lte/sigvane36331.h"

namespace rrc::lte {
namespace {

namespace L = rrc::layout;
using asn1::Ref;

// RunPaging compares the caller's channel number with this before anything is decoded, so a buffer
// from another channel is turned away unread.
constexpr int kPcch = 6;
constexpr size_t kMaxPagingRecords = 16;

// The first 64 bits, first bit most significant.
uint64_t Fold64(Ref bits) {
  // Each bit doubles the running value, so 1011 goes 1, 2, 5, 11 and ends right-aligned. Leading
  // zeros vanish in the number, which is why FillEntry stores the bit count beside it. An empty
  // string gives 0, and bits after the 64th are ignored.
  uint64_t v = 0;
  for (uint32_t i = 0; i < bits.bitCount() && i < 64; ++i) v = v * 2 + (bits.bit(i) ? 1 : 0);
  return v;
}

// The path is walked without checks between the steps; callers test the final Ref, which is false
// when another message type was sent or the optional list was left out.
Ref PagingRecords(Ref message) {
  return message[R::PCCH_Message::message][R::PCCH_MessageType::c1]
                [R::PCCH_MessageType::c1_::paging][R::Paging::pagingRecordList];
}

template <class Fill>
int RunPaging(int channelType, const uint8_t* data, int length, Fill&& fill) {
  // A wrong channel returns 1 with the output record untouched. Otherwise the callback returns
  // true even when there is no record list, so a paging message that carries just a system
  // information change is still a successful extraction.
  if (channelType != kPcch) return 1;
  return rrc::family::RunExtraction(Lib(), ChannelPdu(channelType), data, length,
                                    [&](rrc::family::CodecSession&, const asn1::Value* v) {
                                      if (Ref list = PagingRecords(Ref(v))) fill(list);
                                      return true;
                                    });
}

void FillEntry(Ref record, rrc::family::Record<L::LtePagingRecordEntry> e) {
  using E = L::LtePagingRecordEntry;
  using I = R::PagingUE_Identity;
  Ref identity = record[R::PagingRecord::ue_Identity];
  Ref sTmsi = identity[I::s_TMSI];
  Ref imsi = identity[I::imsi];
  // The identity is a CHOICE, so at most one of the two flags becomes 1. Both are written for each
  // record, letting a reader tell which group of fields below applies.
  e.Set(E::isSTmsi, sTmsi ? 1 : 0);
  if (sTmsi) {
    Ref mmec = sTmsi[R::S_TMSI::mmec], mTmsi = sTmsi[R::S_TMSI::m_TMSI];
    e.Set(E::mmecBitCount, mmec.bitCount());
    e.Set(E::mmec, Fold64(mmec));
    e.Set(E::mTmsiBitCount, mTmsi.bitCount());
    e.Set(E::mTmsi, Fold64(mTmsi));
  }
  e.Set(E::isImsi, imsi ? 1 : 0);
  if (imsi) {
    char text[E::imsi.kWidth] = {};
    size_t n = 0;
    for (size_t i = 0; i < imsi.size(); ++i) {
      char digit[24];
      const int w = snprintf(digit, sizeof digit, "%d", int(imsi[i].integer()));
      // Stopping at >= rather than > keeps at least one zero byte at the end of the text. Digits
      // 0, 0, 1 are appended one character each and give "001", with the leading zeros kept.
      if (w <= 0 || n + size_t(w) >= sizeof text) break;
      memcpy(text + n, digit, size_t(w));
      n += size_t(w);
    }
    e.Set(E::imsi, text, sizeof text);
  }
  e.Set(E::cnDomain, record[R::PagingRecord::cn_Domain].enumerated(0));
}

}  // namespace

int GetPagingTmsi(int channelType, const uint8_t* data, int length, void* record) {
  return RunPaging(channelType, data, length, [&](Ref list) {
    using P = L::LtePagingTmsiRecord;
    rrc::family::Record<P> r(record);
    size_t k = 0;
    // Slot k follows the position in the message. A record without an s-TMSI leaves its slot
    // unwritten but still counts: s-TMSI, IMSI, s-TMSI yields a count of 3 with values in slots 0
    // and 2.
    for (; k < list.size() && k < kMaxPagingRecords; ++k) {
      Ref sTmsi = list[k][R::PagingRecord::ue_Identity][R::PagingUE_Identity::s_TMSI];
      if (sTmsi) {
        Ref mTmsi = sTmsi[R::S_TMSI::m_TMSI];
        r.Entry(P::mTmsi, k)
            .Set(L::LteInt32Entry::value,
                 uint32_t(rrc::family::BitStringToInt(mTmsi.bitCount(), mTmsi.bitOctets())));
      }
    }
    r.Set(P::recordCount, k);
  });
}

int GetPagingRecords(int channelType, const uint8_t* data, int length, void* record) {
  return RunPaging(channelType, data, length, [&](Ref list) {
    using P = L::LtePagingRecordList;
    rrc::family::Record<P> r(record);
    size_t k = 0;
    // The limit comes from the layout's own array size, and the count stored afterwards is the
    // number of entries filled, not the length of the list that was sent.
    for (; k < list.size() && k < P::records.kCount; ++k)
      FillEntry(list[k], r.Entry(P::records, k));
    r.Set(P::recordCount, k);
  });
}

}  // namespace rrc::lte

TOVAN_EXPORT int Sigvane_LTE_GetPaging_Data(int channelType, const unsigned char* data, int length,
                                            void* record) {
  return rrc::lte::GetPagingTmsi(channelType, data, length, record);
}

TOVAN_EXPORT int Sigvane_LTE_GetPagingRecord_Data(int channelType, const unsigned char* data,
                                                  int length, void* record) {
  return rrc::lte::GetPagingRecords(channelType, data, length, record);
}
