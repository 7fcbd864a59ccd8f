// The identity export: the identities one WCDMA message reveals about the
// terminal (IMSI, TMSI, P-TMSI, IMEI), U-RNTIs, the values of a connection
// setup, the mapping of its signalling radio bearers and the QoS of a
// session-management NAS message.
//
// The callers' SRB array comes without a size: it must hold 4 records (the
// longest SRB list an r3 connection setup carries), and the export never
// writes more entries than the message has.

#include "rrc/layout/identity.h"

#include <string.h>

#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/paths/dl_dcch_values.h"
#include "rrc/paths/identity.h"
#include "rrc/paths/variants.h"
#include "umts.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using rrc::family::Record;
namespace L = rrc::layout;

struct Out {
  Record<L::UeIdentityRecord> ids;
  Record<L::ConnectionValueRecord> values;
  Record<L::SrbMappingArray> srbs;
  Record<L::SmQosRecord> qos;

  void Slot(int i, int64_t v) {
    values.Entry(L::ConnectionValueRecord::slots, size_t(i))
        .Set(L::ConnectionValueSlot::value, int32_t(v));
  }
  void Slot(int i, Ref integer) {
    if (integer) Slot(i, integer.integer());
  }
};

// Decimal digits as one number.
int64_t Digits(Ref list) {
  uint64_t v = 0;
  for (size_t i = 0; i < list.size(); ++i) v = v * 10 + uint64_t(list[i].integer());
  return int64_t(v);
}

int64_t Bits32(Ref b) {
  return int64_t(rrc::family::BitStringToInt(b.bitCount(), b.bitOctets()));
}

// The ANSI-41 IMSI as the system folds it: one decimal digit per octet, the
// digit being the octet's top bit.
int64_t AnsiImsi(Ref octets) {
  uint64_t v = 0;
  for (size_t i = 0; i < octets.octetCount(); ++i) v = v * 10 + (octets.octets()[i] >> 7);
  return int64_t(v);
}

// The ANSI-41 TMSI: as many leading bits as the string has octets.
int64_t AnsiTmsi(Ref octets) {
  uint64_t v = 0;
  const size_t n = octets.octetCount();
  for (size_t b = 0; b < n && b < 32; ++b) v = v << 1 | (octets.octets()[b / 8] >> (7 - b % 8) & 1);
  return int64_t(v);
}

void InitialIdentity(Ref id, Out& o, bool imei) {
  using U = I::InitialUE_Identity;
  if (Ref v = id[U::imsi]) {
    o.ids.Set(L::UeIdentityRecord::imsi, Digits(v));
  } else if (Ref t = id[U::tmsi_and_LAI]) {
    o.ids.Set(L::UeIdentityRecord::tmsi, Bits32(t[I::TMSI_and_LAI_GSM_MAP::tmsi]));
  } else if (Ref p = id[U::p_TMSI_and_RAI]) {
    o.ids.Set(L::UeIdentityRecord::ptmsi, Bits32(p[I::P_TMSI_and_RAI_GSM_MAP::p_TMSI]));
  } else if (Ref e = id[U::imei]) {
    if (imei) o.ids.Set(L::UeIdentityRecord::imei, Digits(e));
  } else if (Ref d = id[U::imsi_DS_41]) {
    o.ids.Set(L::UeIdentityRecord::imsi, AnsiImsi(d));
  } else if (Ref both = id[U::imsi_and_ESN_DS_41]) {
    o.ids.Set(L::UeIdentityRecord::imsi, AnsiImsi(both[I::IMSI_and_ESN_DS_41::imsi_DS_41]));
  } else if (Ref tm = id[U::tmsi_DS_41]) {
    o.ids.Set(L::UeIdentityRecord::tmsi, AnsiTmsi(tm));
  }
}

void PagedIdentity(Ref id, Out& o) {
  using U = I::CN_PagedUE_Identity;
  if (Ref v = id[U::imsi_GSM_MAP])
    o.ids.Set(L::UeIdentityRecord::imsi, Digits(v));
  else if (Ref t = id[U::tmsi_GSM_MAP])
    o.ids.Set(L::UeIdentityRecord::tmsi, Bits32(t));
  else if (Ref p = id[U::p_TMSI_GSM_MAP])
    o.ids.Set(L::UeIdentityRecord::ptmsi, Bits32(p));
  else if (Ref d = id[U::imsi_DS_41])
    o.ids.Set(L::UeIdentityRecord::imsi, AnsiImsi(d));
  else if (Ref tm = id[U::tmsi_DS_41])
    o.ids.Set(L::UeIdentityRecord::tmsi, AnsiTmsi(tm));
}

void URnti(Ref u, Out& o, int first) {
  if (!u) return;
  o.Slot(first, Bits32(u[I::U_RNTI::srnc_Identity]));
  o.Slot(first + 1, Bits32(u[I::U_RNTI::s_RNTI]));
}

// The QoS of a session-management NAS message, from the NAS library's 25
// values (all 0 when the library or its export is missing).
void SmQos(Ref nas, int direction, Out& o) {
  if (!o.qos.valid() || nas.octetCount() == 0) return;
  int r[25] = {};
  ForwardNasSmQos(nas.octets(), int(nas.octetCount()), direction, r);
  using Q = L::SmQosRecord;
  auto& q = o.qos;
  q.Set(Q::r0, int16_t(r[0]));
  q.Set(Q::r1, int16_t(r[1]));
  q.Set(Q::r2, int16_t(r[2]));
  q.Set(Q::r3, int16_t(r[3]));
  q.Set(Q::r4, int16_t(r[4]));
  q.Set(Q::r5, int16_t(r[5]));
  q.Set(Q::r6, int16_t(r[6]));
  q.Set(Q::r7, int16_t(r[7]));
  q.Set(Q::r8, int16_t(r[8]));
  q.Set(Q::r9, int16_t(r[9]));
  q.Set(Q::r10, int16_t(r[10]));
  q.Set(Q::r11, int16_t(r[11]));
  q.Set(Q::r12, int16_t(r[12]));
  q.Set(Q::r13, int16_t(r[13]));
  q.Set(Q::r14, int16_t(r[14]));
  q.Set(Q::r15, int16_t(r[15]));
  q.Set(Q::r16, int16_t(r[16]));
  q.Set(Q::r17, int16_t(r[17]));
  q.Set(Q::r18, int16_t(r[18]));
  q.Set(Q::r19, int16_t(r[19]));
  q.Set(Q::r20, int16_t(r[20]));
  q.Set(Q::r21, int16_t(r[21]));
}

// ---- connection setup

// One SRB of an r3 setup into its record: RLC modes, then the transport
// and logical channels of every mapping option in order (the last stays).
void SrbMapping(Ref srb, Record<L::SrbMappingRecord> r) {
  using S = L::SrbMappingRecord;
  Ref rlc = paths::SRB_InformationSetup_RlcInfo(srb);
  if (Ref ul = rlc[I::RLC_Info::ul_RLC_Mode])
    r.Set(S::ulRlcMode, int16_t(ul.choice()));
  else if (Ref dl = rlc[I::RLC_Info::dl_RLC_Mode])
    r.Set(S::dlRlcMode, int16_t(dl.choice()));
  auto ulMapping = [&](Ref m) {
    if (Ref dch = m[I::UL_LogicalChannelMapping::ul_TransportChannelType]
                   [I::UL_TransportChannelType::dch])
      r.Set(S::ulTransportChannel, int16_t(dch.integer()));
    if (Ref id = m[I::UL_LogicalChannelMapping::logicalChannelIdentity])
      r.Set(S::ulLogicalChannel, int16_t(id.integer()));
  };
  Ref options = srb[I::SRB_InformationSetup::rb_MappingInfo];
  for (size_t i = 0; i < options.size(); ++i) {
    Ref ul = options[i][I::RB_MappingOption::ul_LogicalChannelMappings];
    if (Ref one = ul[I::UL_LogicalChannelMappings::oneLogicalChannel]) ulMapping(one);
    Ref two = ul[I::UL_LogicalChannelMappings::twoLogicalChannels]
                [I::UL_LogicalChannelMappingList::ul_LogicalChannelMapping];
    for (size_t k = 0; k < two.size(); ++k) ulMapping(two[k]);
    Ref dl = options[i][I::RB_MappingOption::dl_LogicalChannelMappingList];
    for (size_t k = 0; k < dl.size(); ++k) {
      if (Ref dch = dl[k][I::DL_LogicalChannelMapping::dl_TransportChannelType]
                      [I::DL_TransportChannelType::dch])
        r.Set(S::dlTransportChannel, int16_t(dch.integer()));
      if (Ref id = dl[k][I::DL_LogicalChannelMapping::logicalChannelIdentity])
        r.Set(S::dlLogicalChannel, int16_t(id.integer()));
    }
  }
}

void SetupR3(Ref v, Out& o) {
  using R3 = P::RRCConnectionSetup_r3_IEs;
  Ref list = v[R3::dl_InformationPerRL_List];
  // Slot 5: the bitmap sizes of the first tdd link with channels to set up.
  for (size_t i = 0; i < list.size(); ++i) {
    Ref cctrchs = paths::DL_InformationPerRL_TddCCTrChs(list[i]);
    if (cctrchs.size() == 0) continue;
    for (size_t k = 0; k < cctrchs.size(); ++k)
      if (Ref bitmap = paths::DL_CCTrCh_Bitmap(cctrchs[k])) o.Slot(5, int64_t(bitmap.bitCount()));
    break;
  }
  URnti(v[R3::new_U_RNTI], o, 3);
  InitialIdentity(v[R3::initialUE_Identity], o, false);
  o.Slot(0, paths::RRCConnectionSetup_r3_UlScramblingCode(v));
  for (size_t i = 0; i < list.size(); ++i) {
    Ref codes = paths::DL_InformationPerRL_CodeList(list[i]);
    for (size_t k = 0; k < codes.size(); ++k)
      o.Slot(1, codes[k][I::DL_ChannelisationCode::sf_AndCodeNumber].choice());
  }
  Ref srbs = v[R3::srb_InformationSetupList];
  for (size_t k = 0; k < srbs.size(); ++k)
    if (o.srbs.valid()) SrbMapping(srbs[k], o.srbs.Entry(L::SrbMappingArray::entries, k));
  o.Slot(2, int64_t(srbs.size()));
}

// The timeslot of the first code set in a tdd128 bitmap: scanning bit
// positions n-1 down to 0 of its first two octets, 30 less the zeros before
// the first one; -1 without a set bit.
int64_t Tdd128Slot(Ref bitmap) {
  const uint32_t n = bitmap.bitCount();
  uint32_t b = 0;
  if (n > 0) b = uint32_t(bitmap.bitOctets()[0]) << 8;
  if (n > 8) b |= bitmap.bitOctets()[1];
  int c = 0;
  for (uint32_t p = n; p-- > 0;) {
    if (p < 16 && (b >> p) & 1) return 30 - c;
    ++c;
  }
  return -1;
}

void SetupR4(Ref v, Out& o) {
  using R4 = P::RRCConnectionSetup_r4_IEs;
  URnti(v[R4::new_U_RNTI], o, 2);
  Ref list = v[R4::dl_InformationPerRL_List];
  for (size_t i = 0; i < list.size(); ++i) {
    Ref cctrchs = paths::DL_InformationPerRL_r4_TddCCTrChs(list[i]);
    for (size_t k = 0; k < cctrchs.size(); ++k) {
      const int64_t slot = Tdd128Slot(paths::DL_CCTrCh_r4_Tdd128Bitmap(cctrchs[k]));
      if (slot >= 0) o.Slot(4, slot);
    }
  }
  Ref ul = paths::RRCConnectionSetup_r4_UlCCTrChList(v);
  for (size_t k = 0; k < ul.size(); ++k) {
    Ref codes = paths::UL_CCTrCH_r4_Tdd128Codes(ul[k]);
    for (size_t c = 0; c < codes.size(); ++c) o.Slot(5, codes[c].enumerated(0));
  }
}

void Setup(Ref m, Out& o) {
  using namespace paths;
  using R = P::RRCConnectionSetup;
  Ref later = m[R::later_than_r3][R::later_than_r3_::initialUE_Identity];
  if (Ref v3 = RRCConnectionSetup_r3(m)) {
    SetupR3(v3, o);
  } else if (Ref v4 = RRCConnectionSetup_r4(m)) {
    SetupR4(v4, o);
    InitialIdentity(later, o, false);
  } else if (Ref v5 = RRCConnectionSetup_r5(m)) {
    using R5 = P::RRCConnectionSetup_r5_IEs;
    URnti(v5[R5::new_U_RNTI], o, 2);
    InitialIdentity(later, o, false);
    o.Slot(0, RRCConnectionSetup_r5_UlScramblingCode(v5));
  } else if (Ref v6 = RRCConnectionSetup_r6(m)) {
    using R6 = P::RRCConnectionSetup_r6_IEs;
    URnti(v6[R6::new_U_RNTI], o, 2);
    InitialIdentity(later, o, false);
    o.Slot(0, RRCConnectionSetup_r6_UlScramblingCode(v6));
    Ref list = v6[R6::dl_InformationPerRL_List];
    for (size_t i = 0; i < list.size(); ++i) {
      Ref codes = DL_InformationPerRL_r6_CodeList(list[i]);
      for (size_t k = 0; k < codes.size(); ++k)
        o.Slot(1, codes[k][I::DL_ChannelisationCode::sf_AndCodeNumber].chosen().integer(0));
    }
  }
}

// ---- channels

void UlCcch(Ref message, Out& o) {
  using M = C::UL_CCCH_MessageType;
  if (Ref m = message[M::cellUpdate]) {
    URnti(m[P::CellUpdate::u_RNTI], o, 0);
  } else if (Ref m = message[M::uraUpdate]) {
    URnti(m[P::URAUpdate::u_RNTI], o, 0);
  } else if (Ref m = message[M::rrcConnectionRequest]) {
    o.Slot(0, m[P::RRCConnectionRequest::establishmentCause].enumerated(0));
    InitialIdentity(m[P::RRCConnectionRequest::initialUE_Identity], o, true);
  }
}

void DlCcch(Ref message, Out& o) {
  using M = C::DL_CCCH_MessageType;
  if (Ref m = message[M::cellUpdateConfirm]) {
    URnti(paths::CellUpdateConfirmCcch_URnti(m), o, 0);
  } else if (Ref m = message[M::rrcConnectionRelease]) {
    URnti(paths::RRCConnectionReleaseCcch_URnti(m), o, 0);
  } else if (Ref m = message[M::uraUpdateConfirm]) {
    URnti(paths::URAUpdateConfirmCcch_URnti(m), o, 0);
  } else if (Ref m = message[M::rrcConnectionReject]) {
    InitialIdentity(paths::RRCConnectionReject_InitialUeIdentity(m), o, true);
  } else if (Ref m = message[M::rrcConnectionSetup]) {
    Setup(m, o);
  }
}

void Pcch(Ref message, Out& o) {
  Ref list = message[C::PCCH_MessageType::pagingType1][P::PagingType1::pagingRecordList];
  for (size_t i = 0; i < list.size(); ++i) {
    using R = I::PagingRecord;
    Ref cn = list[i][R::cn_Identity];
    if (cn) PagedIdentity(cn[R::cn_Identity_::cn_pagedUE_Identity], o);
  }
}

int GetImsi(int channelType, const uint8_t* data, int length, short* kind, void* identities,
            void* values, void* srbs, void* qos) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (channelType < 0 || channelType > 6 || data == nullptr || length < 0) return 1;
    asn1::DecodeResult r =
        scope.get()->tree().decode(ChannelPdu(channelType), data, size_t(length));
    if (!r) return 1;
    Ref top(r.value);
    Out o{Record<L::UeIdentityRecord>(identities), Record<L::ConnectionValueRecord>(values),
          Record<L::SrbMappingArray>(srbs), Record<L::SmQosRecord>(qos)};
    uint32_t code = 0;
    switch (channelType) {
      case 0:
        code = top[C::UL_CCCH_Message::message].choice();
        UlCcch(top[C::UL_CCCH_Message::message], o);
        break;
      case 1: {
        using M = C::UL_DCCH_MessageType;
        Ref message = top[C::UL_DCCH_Message::message];
        code = message.choice();
        if (Ref m = message[M::initialDirectTransfer])
          SmQos(m[P::InitialDirectTransfer::nas_Message], 0, o);
        else if (Ref m = message[M::uplinkDirectTransfer])
          SmQos(m[P::UplinkDirectTransfer::nas_Message], 0, o);
        break;
      }
      case 2:
        code = top[C::DL_CCCH_Message::message].choice();
        DlCcch(top[C::DL_CCCH_Message::message], o);
        break;
      case 3: {
        Ref message = top[C::DL_DCCH_Message::message];
        code = message.choice();
        Ref t = message[C::DL_DCCH_MessageType::downlinkDirectTransfer];
        SmQos(t[P::DownlinkDirectTransfer::r3]
               [P::DownlinkDirectTransfer::r3_::downlinkDirectTransfer_r3]
               [P::DownlinkDirectTransfer_r3_IEs::nas_Message],
              1, o);
        break;
      }
      case 4:
        code = top[C::BCCH_BCH_Message::message][P::SystemInformation_BCH::payload].choice();
        break;
      case 5:
        code = top[C::BCCH_FACH_Message::message].choice();
        break;
      case 6:
        code = top[C::PCCH_Message::message].choice();
        Pcch(top[C::PCCH_Message::message], o);
        break;
    }
    if (kind != nullptr) *kind = short(code);
    return 1;
  } catch (...) {
    return 1;
  }
}

}  // namespace
}  // namespace rrc::umts

TOVAN_EXPORT int Sigvane_GetImsi(int channelType, const unsigned char* data, int length,
                                 short* kind, void* identities, void* values, void* srbs,
                                 void* qos) {
  return rrc::umts::GetImsi(channelType, data, length, kind, identities, values, srbs, qos);
}
