// The message-kind export: the PDU's kind code, then every protocol IE of
// its body into the caller's record, NAS PDUs to the NAS decoder library
// for their own kind.

#include "asn1/read.h"
#include "platform/export.h"
#include "rrc/family/outside.h"
#include "rrc/family/record.h"
#include "rrc/s1ap/sigvane36413.h"
#include "s1ap.h"

namespace rrc::s1ap {
namespace {

// Turns an encoded S1AP PDU into a kind code and a flat record whose values sit at fixed octet
// offsets. The exported entry decodes the outer PDU, finds its procedure, decodes the body and
// hands each IE's id and open value to one switch, which decodes the value and stores it. List IEs
// send their entries back through the same switch. The record is shared by all of them, so where
// two IEs write the same offset, the later one stays.
int gVersion[3] = {2, 0, 0};

using asn1::Ref;
using Record = rrc::family::RecordWriter<S1AP_CHOSEN_RECORD_SIZE>;

constexpr int64_t kDownlinkInitiating[] = {1,  5,  6,  7,  9,  10, 11, 30, 19,
                                           21, 23, 25, 26, 27, 31, 34, 36, 38};
constexpr int64_t kDownlinkSuccessful[] = {0, 3, 4, 17, 29};
constexpr int64_t kDownlinkUnsuccessful[] = {0, 3, 17, 29};

template <size_t N>
bool In(const int64_t (&list)[N], int64_t code) {
  for (int64_t c : list)
    if (c == code) return true;
  return false;
}

// Choice 2 with code 4 gives 1, while choice 3 with code 4 gives 0, since only the successful list
// holds 4. A choice outside 1 to 3 gives 0.
int DownlinkFlag(uint32_t choice, int64_t code) {
  switch (choice) {
    case 1:
      return In(kDownlinkInitiating, code);
    case 2:
      return In(kDownlinkSuccessful, code);
    case 3:
      return In(kDownlinkUnsuccessful, code);
    default:
      return 0;
  }
}

// The two NAS pointers are the caller's and may be null, so Nas tests them. The references belong
// to the export's locals, so a Walk must not outlive that call.
struct Walk {
  rrc::family::CodecSession& session;
  platform::SiblingLibrary& nas;
  unsigned short* nasKind;
  int* nasRecord;
  int downlink;
  Record record;
};

// Octet count of a transport layer address, then as many octets as the
// field's room holds.
template <size_t CountAt, size_t OctetsAt>
void Address(Record& r, Ref address) {
  // Rounds bits up to octets: 32 bits give 4, 160 give 20, 33 would give 5. The stored count is
  // not limited to the 20 octets of room.
  const uint32_t count = (address.bitCount() + 7) / 8;
  r.Put<CountAt>(int32_t(count));
  r.Bytes<OctetsAt, 20>(address.bitOctets(), count);
}

template <size_t At>
void Teid(Record& r, Ref teid) {
  r.Bytes<At, 4>(teid.octets(), teid.octetCount());
}

// The E-RAB id is member 0 of whichever item type is passed in, so the type id is enough to reach
// it. 102 is the presence flag, 106 the value.
void ERab(Record& r, Ref item, asn1::TypeId type) {
  r.Put<102>(int32_t(1));
  r.Put<106>(int32_t(item[asn1::Field{type.id, 0}].integer()));
}

void Cause(Record& r, Ref cause) {
  const uint32_t group = cause.choice();
  r.Put<398>(int32_t(1));
  r.Put<402>(int32_t(group));
  // Only choices 1 to 5 are read as enumerations; for another one chosen() is not called and -1 is
  // stored. Offsets 406 to 409 are the last of the 410 octets.
  r.Put<406>(int32_t(group >= 1 && group <= 5 ? cause.chosen().enumerated() : -1));
}

// Without octets, a nasKind pointer or the sibling's function, nothing is written. After the call
// the kind goes into nasRecord[0], replacing what the call may have stored there.
void Nas(Walk& w, Ref nas) {
  if (nas.octetCount() == 0 || w.nasKind == nullptr) return;
  auto fn = w.nas.Function<rrc::family::GetNasDataChosenFn>("GetNasDataChosen");
  if (fn == nullptr) return;
  fn(nas.octets(), int(nas.octetCount()), w.downlink, reinterpret_cast<int16_t*>(w.nasKind),
     w.nasRecord, reinterpret_cast<char*>(w.record.data()));
  if (w.nasRecord != nullptr) w.nasRecord[0] = int(*w.nasKind);
}

void ExtractS1apValues(Walk& w, int64_t id, const asn1::Value* open);

// The limit counts entries from the start of the list: SIZE_MAX takes them all, 1 only the first.
void Items(Walk& w, Ref list, size_t limit) {
  for (size_t i = 0; i < list.size() && i < limit; ++i)
    ExtractS1apValues(w, list[i][K::ProtocolIE_Field::id].integer(-1),
                      list[i][K::ProtocolIE_Field::value].value());
}

// The id selects both the type to decode and the case, so a case and the table entry for its id
// must agree on the type. An unknown id, a null value or a failed decode writes nothing, and the
// caller goes on with the next IE.
void ExtractS1apValues(Walk& w, int64_t id, const asn1::Value* open) {
  const IeEntry* e = FindIe(id);
  if (e == nullptr || open == nullptr) return;
  asn1::DecodeResult d = w.session.tree().decodeAs(e->type.id, open);
  if (!d) return;
  Ref v(d.value);
  Record& r = w.record;
  switch (id) {
    case 0:
      r.Put<110>(int32_t(1));
      // Keeps the low 32 bits and fills the upper ones with zeros, so 4294967295 stays that number
      // and does not become -1. The field covers 114 to 121, right before the next flag at 122.
      r.Put<114>(uint64_t(uint32_t(v.integer())));
      return;
    case 2:
      Cause(r, v);
      return;
    case 8:
      r.Put<122>(int32_t(1));
      r.Put<126>(uint64_t(uint32_t(v.integer())));
      return;
    case 12:
    case 16:
    case 18:
    case 19:
    case 22:
    case 24:
    case 28:
    case 30:
    case 31:
    case 46:
    case 51:
    case 53:
    case 69:
    case 93:
    case 95:
      Items(w, v, SIZE_MAX);
      return;
    // Both branches write the TEID at 138, so the uplink one stays when both are present. The
    // fields at 366 and 394 keep the two apart.
    case 14: {
      using T = C::E_RABDataForwardingItem;
      ERab(r, v, e->type);
      if (Ref dl = v[T::dL_gTP_TEID]) {
        r.Put<338>(int32_t(1));
        Address<342, 346>(r, v[T::dL_transportLayerAddress]);
        r.Put<134>(int32_t(1));
        Teid<138>(r, dl);
        Teid<366>(r, dl);
      }
      if (Ref ul = v[T::uL_GTP_TEID]) {
        r.Put<338>(int32_t(1));
        Address<370, 374>(r, v[T::uL_TransportLayerAddress]);
        r.Put<134>(int32_t(1));
        Teid<138>(r, ul);
        Teid<394>(r, ul);
      }
      return;
    }
    case 15:
    case 37:
    case 78:
    case 89:
      ERab(r, v, e->type);
      return;
    case 17: {
      using T = C::E_RABToBeSetupItemBearerSUReq;
      ERab(r, v, e->type);
      r.Put<134>(int32_t(1));
      Teid<138>(r, v[T::gTP_TEID]);
      Nas(w, v[T::nAS_PDU]);
      return;
    }
    case 20: {
      using T = C::E_RABAdmittedItem;
      ERab(r, v, e->type);
      if (Ref dl = v[T::dL_gTP_TEID]) {
        r.Put<134>(int32_t(1));
        Teid<138>(r, dl);
      }
      if (Ref ul = v[T::uL_GTP_TEID]) {
        r.Put<134>(int32_t(1));
        Teid<138>(r, ul);
      }
      return;
    }
    case 21:
      ERab(r, v, e->type);
      Cause(r, v[C::E_RABFailedToSetupItemHOReqAck::cause]);
      return;
    case 35:
      ERab(r, v, e->type);
      Cause(r, v[I::E_RABItem::cause]);
      return;
    // Address and TEID are stored twice: at 142 and 138, which case 94 writes too, and at 282 and
    // 306, which it does not. With both ids in a message, the shared fields hold the later one.
    case 23: {
      using T = C::E_RABToBeSwitchedDLItem;
      r.Put<270>(int32_t(1));
      ERab(r, v, e->type);
      r.Put<134>(int32_t(1));
      Teid<138>(r, v[T::gTP_TEID]);
      Teid<306>(r, v[T::gTP_TEID]);
      Address<142, 146>(r, v[T::transportLayerAddress]);
      Address<282, 286>(r, v[T::transportLayerAddress]);
      return;
    }
    case 94: {
      using T = C::E_RABToBeSwitchedULItem;
      r.Put<270>(int32_t(1));
      ERab(r, v, e->type);
      r.Put<134>(int32_t(1));
      Teid<138>(r, v[T::gTP_TEID]);
      Teid<334>(r, v[T::gTP_TEID]);
      Address<142, 146>(r, v[T::transportLayerAddress]);
      Address<310, 314>(r, v[T::transportLayerAddress]);
      return;
    }
    case 26:
      Nas(w, v);
      return;
    case 27:
    case 39:
      // gTP-TEID is member 2 of both.
      ERab(r, v, e->type);
      r.Put<134>(int32_t(1));
      Teid<138>(r, v[asn1::Field{e->type.id, 2}]);
      return;
    case 36:
      ERab(r, v, e->type);
      Nas(w, v[C::E_RABToBeModifiedItemBearerModReq::nAS_PDU]);
      return;
    case 43:
    case 96: {
      // Id 96 carries the S-TMSI itself, id 43 a choice that may hold an S-TMSI or an IMSI.
      Ref tmsi = id == 96 ? v : v[I::UEPagingID::s_TMSI];
      if (tmsi) {
        r.Put<5>(int32_t(1));
        r.Bytes<9, 9>(tmsi[I::S_TMSI::mMEC].octets(), tmsi[I::S_TMSI::mMEC].octetCount());
        r.Put<18>(int32_t(1));
        r.Bytes<22, 4>(tmsi[I::S_TMSI::m_TMSI].octets(), tmsi[I::S_TMSI::m_TMSI].octetCount());
      } else if (Ref imsi = v[I::UEPagingID::iMSI]) {
        r.Put<90>(int32_t(1));
        r.Bytes<94, 8>(imsi.octets(), imsi.octetCount());
      }
      return;
    }
    case 50: {
      using T = C::E_RABSetupItemCtxtSURes;
      ERab(r, v, e->type);
      Address<214, 218>(r, v[T::transportLayerAddress]);
      Teid<238>(r, v[T::gTP_TEID]);
      r.Put<134>(int32_t(1));
      Teid<138>(r, v[T::gTP_TEID]);
      return;
    }
    case 52: {
      using T = C::E_RABToBeSetupItemCtxtSUReq;
      ERab(r, v, e->type);
      Address<186, 190>(r, v[T::transportLayerAddress]);
      Teid<210>(r, v[T::gTP_TEID]);
      r.Put<134>(int32_t(1));
      Teid<138>(r, v[T::gTP_TEID]);
      Nas(w, v[T::nAS_PDU]);
      return;
    }
    case 67: {
      Ref plmn = v[I::TAI::pLMNidentity];
      Ref tac = v[I::TAI::tAC];
      // Clamped before the counts are stored, so that 166 and 170 never claim more octets than
      // their fields have room for.
      const size_t np = std::min<size_t>(plmn.octetCount(), 3);
      const size_t nt = std::min<size_t>(tac.octetCount(), 2);
      r.Put<166>(uint8_t(np));
      r.Bytes<167, 3>(plmn.octets(), np);
      r.Put<170>(uint8_t(nt));
      r.Bytes<171, 2>(tac.octets(), nt);
      return;
    }
    case 88:
      r.Put<270>(int32_t(1));
      r.Put<274>(uint64_t(uint32_t(v.integer())));
      return;
    case 91: {
      using T = I::UE_associatedLogicalS1_ConnectionItem;
      r.Put<110>(int32_t(1));
      r.Put<114>(uint64_t(uint32_t(v[T::mME_UE_S1AP_ID].integer())));
      r.Put<122>(int32_t(1));
      r.Put<126>(uint64_t(uint32_t(v[T::eNB_UE_S1AP_ID].integer())));
      return;
    }
    case 92:
      // Only the first connection of a partial reset is recorded. Without that alternative nothing
      // is written.
      if (Ref part = v[C::ResetType::partOfS1_Interface]) Items(w, part, 1);
      return;
    case 99:
      if (Ref pair = v[I::UE_S1AP_IDs::uE_S1AP_ID_pair]) {
        r.Put<110>(int32_t(1));
        r.Put<114>(uint64_t(uint32_t(pair[I::UE_S1AP_ID_pair::mME_UE_S1AP_ID].integer())));
        r.Put<122>(int32_t(1));
        r.Put<126>(uint64_t(uint32_t(pair[I::UE_S1AP_ID_pair::eNB_UE_S1AP_ID].integer())));
      } else if (Ref mme = v[I::UE_S1AP_IDs::mME_UE_S1AP_ID]) {
        r.Put<110>(int32_t(1));
        r.Put<114>(uint64_t(uint32_t(mme.integer())));
      }
      return;
    case 100: {
      Ref cell = v[I::EUTRAN_CGI::cell_ID];
      uint32_t number = 0;
      // The first bit is the most significant: bits 1, 0, 1 give 5. The cell identity has 28 bits
      // in the S1AP standard, so it fits in 32.
      for (uint32_t b = 0; b < cell.bitCount(); ++b) number = number << 1 | (cell.bit(b) ? 1 : 0);
      r.Put<173>(uint8_t(1));
      r.Put<174>(number);
      return;
    }
    default:
      return;
  }
}

}  // namespace
}  // namespace rrc::s1ap

using namespace rrc::s1ap;

TOVAN_EXPORT void SetLTE_3GPP_Version(int first, int second, int third) {
  gVersion[0] = first;
  gVersion[1] = second;
  gVersion[2] = third;
}

TOVAN_EXPORT int LTERRC_GetChosen(const unsigned char* pdu, int length, unsigned short* kindCode,
                                  unsigned short* nasKind, int* nasRecord, int, int,
                                  unsigned char* record) {
  // A C++ exception must not cross the C interface. One thrown before the last store returns 1
  // with offset 178 not written.
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (kindCode == nullptr) return 1;
    rrc::family::CodecSession& s = *scope.get();
    platform::SiblingLibrary nas = rrc::family::BindOutside(rrc::family::outside::kNasB40);
    Record out(record);
    // A null pdu or a length of 0 or less is treated like a failed decode: the walk is skipped,
    // *kindCode keeps the caller's value, and that value is what goes to offset 178.
    asn1::DecodeResult r = pdu != nullptr && length > 0
                               ? s.tree().decode(asn1::s1ap::S1AP_PDU_Descriptions::S1AP_PDU::type,
                                                 pdu, size_t(length))
                               : asn1::DecodeResult{};
    if (r) {
      Ref p(r.value);
      // The choice goes into bits 6 and 7 and the procedure code is added: choice 2 with code 9
      // gives 128 + 9 = 137.
      const uint32_t choice = p.choice();
      *kindCode = uint16_t((choice & 3) << 6);
      if (choice >= 1 && choice <= 3) {
        Ref message = p.chosen();
        // The type id of the chosen message. The three message types have the code as member 0 and
        // the value as member 2, so one path serves them all.
        const uint32_t proto = message.value()->proto;
        const int64_t code = message[asn1::Field{proto, 0}].integer(-1);
        *kindCode = uint16_t(*kindCode + code);
        const Procedure* proc = FindProcedure(choice, code);
        if (proc != nullptr) {
          asn1::DecodeResult body =
              s.tree().decodeAs(proc->body.id, message[asn1::Field{proto, 2}].value());
          // A private message keeps its kind code, but its IEs are not walked.
          if (body && !(choice == 1 && code == kPrivateMessage)) {
            Walk w{s, nas, nasKind, nasRecord, DownlinkFlag(choice, code), out};
            Ref ies = Ref(body.value)[asn1::Field{proc->body.id, 0}];
            for (size_t i = 0; i < ies.size(); ++i)
              ExtractS1apValues(w, ies[i][K::ProtocolIE_Field::id].integer(-1),
                                ies[i][K::ProtocolIE_Field::value].value());
          }
        }
      }
    }
    out.Put<178>(int32_t(*kindCode));
    return 1;
  } catch (...) {
    return 1;
  }
}
