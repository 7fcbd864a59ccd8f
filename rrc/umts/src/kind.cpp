// The message-kind export: the kind code of a WCDMA message and values of it
// in the caller's 17-slot record, among them values read from the header of
// a carried NAS message and from the NAS library's classification.

#include <string.h>

#include "platform/export.h"
#include "rrc/family/bits.h"
#include "rrc/family/layout.h"
#include "rrc/layout/chosen.h"
#include "rrc/paths/dl_dcch_values.h"
#include "rrc/paths/variants.h"
#include "umts.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using L = rrc::layout::WcdmaChosenRecord;

// The caller's record: slots written one by one; a null record takes nothing.
class Slots {
 public:
  explicit Slots(void* record) : r_(record) {}
  // The value is cut to 32 bits here, so a TMSI of 0xFFFFFFFF arrives in the slot as -1. Slots
  // that no rule writes keep what the caller put there, which is how a caller can tell an absent
  // value from a zero.
  void Set(int slot, int64_t value) {
    r_.Entry(L::slots, size_t(slot)).Set(rrc::layout::ChosenSlot::value, int32_t(value));
  }
  // A slot as the caller set it (an input of one downlink rule).
  int32_t Get(int slot) {
    int32_t v = 0;
    // The read goes straight to slot times the slot size, so it relies on the slots starting at
    // the head of the record and on the value being the first field of a slot. Without a record
    // the result is 0.
    if (r_.valid()) memcpy(&v, r_.data() + size_t(slot) * rrc::layout::ChosenSlot::kSize, sizeof v);
    return v;
  }

 private:
  rrc::family::Record<L> r_;
};

// A list of digits as the decimal number they spell, kept to its low 32 bits.
int64_t Digits(Ref list) {
  uint64_t v = 0;
  // Unsigned arithmetic wraps without undefined behaviour, so a long IMSI is safely folded: the
  // digits of 4294967301 come out as 5. An empty list gives 0.
  for (size_t i = 0; i < list.size(); ++i) v = v * 10 + uint64_t(list[i].integer());
  return int32_t(uint32_t(v));
}

int64_t Bits32(Ref b) {
  return int64_t(rrc::family::BitStringToInt(b.bitCount(), b.bitOctets()));
}

// A slot set from an INTEGER that is there; an absent one leaves the slot.
void Set(Slots& s, int slot, Ref integer) {
  // Callers pass a whole chain of lookups and leave the presence test to this line. An earlier
  // write to the same slot survives an absent value, which SetupCompleteCapabilities relies on.
  if (integer) s.Set(slot, integer.integer());
}

// The ANSI-41 IMSI as the system folds it: one decimal digit per octet,
// the digit being the octet's top bit; kept to its low 32 bits.
int64_t AnsiImsi(Ref octets) {
  uint64_t v = 0;
  // Octets 80 00 FF contribute the digits 1, 0 and 1 and so give 101; the lower seven bits of an
  // octet play no part.
  for (size_t i = 0; i < octets.octetCount(); ++i) v = v * 10 + (octets.octets()[i] >> 7);
  return int32_t(uint32_t(v));
}

// The ANSI-41 TMSI as the system folds it: as many leading bits as the
// string has octets.
int64_t AnsiTmsi(Ref octets) {
  uint64_t v = 0;
  const size_t n = octets.octetCount();
  // Bits are taken from the most significant end. Four octets of which the first is 0xA5 give its
  // top four bits, 1010, which is 10. The cap at 32 keeps the result within a slot.
  for (size_t b = 0; b < n && b < 32; ++b) v = v << 1 | (octets.octets()[b / 8] >> (7 - b % 8) & 1);
  return int64_t(v);
}

// The IMSI of an initial UE identity: GSM-MAP digits or an ANSI-41 fold.
void InitialImsi(Ref id, Slots& s, int slot) {
  using U = I::InitialUE_Identity;
  // The identity is a CHOICE, so at most one branch finds its alternative. With a TMSI or another
  // kind of identity the slot is left alone.
  if (Ref imsi = id[U::imsi])
    s.Set(slot, Digits(imsi));
  else if (Ref ds41 = id[U::imsi_DS_41])
    s.Set(slot, AnsiImsi(ds41));
  else if (Ref both = id[U::imsi_and_ESN_DS_41])
    s.Set(slot, AnsiImsi(both[I::IMSI_and_ESN_DS_41::imsi_DS_41]));
}

// ---- NAS header rules

// The NAS classification's scratch record.
struct Classified {
  int v[10];
};

// Runs the NAS library on the message and hands back its integer results; the code it also reports
// is dropped. The uplink rules pass mode 0 and the downlink rule passes mode 1. The fill decides
// what an entry reads as when the library leaves it untouched: -1 where the caller must tell that
// from a real 0, otherwise 0.
Classified Classify(const uint8_t* nas, size_t length, int mode, bool minusOne) {
  Classified c;
  // memset works on bytes, and four bytes of 0xFF make the int -1, so one call serves both fills.
  memset(c.v, minusOne ? 0xFF : 0, sizeof c.v);
  unsigned short code = 0;
  ChooseNasKind(nas, int(length), mode, &code, c.v);
  return c;
}

bool In(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (v == s) return true;
  return false;
}

// The octets of a NAS message; every read is bounded by its length, and a
// rule that reads past it is not applied.
class Nas {
 public:
  // Keeps the pointer and the count and copies nothing, so a Nas must not outlive the decoded
  // message it was made from.
  Nas(Ref octets) : p_(octets.octets()), n_(octets.octetCount()) {}
  bool Has(size_t i) const { return p_ != nullptr && i < n_; }
  // An octet beyond the end reads as 0. Rules therefore ask Has first wherever a made-up 0 would
  // be written to a slot as if it had been received.
  int operator[](size_t i) const { return Has(i) ? p_[i] : 0; }
  size_t size() const { return n_; }
  const uint8_t* data() const { return p_; }
  int Pd() const { return (*this)[0] & 0x0F; }
  // G, T and Type are three views of octet 1, with Type equal to G * 16 + T. An octet of 0x2D
  // gives G 2, T 13 and Type 45. The top two bits are dropped, so 0x6D gives the same three
  // values.
  int G() const { return ((*this)[1] >> 4) & 3; }
  int T() const { return (*this)[1] & 0x0F; }
  int Type() const { return (*this)[1] & 0x3F; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// The types are listed split into g and t, so g 2 with t 5 means type 0x25. CauseRule should be
// applied just to messages that pass this test or an equivalent one, since it takes the octets
// after the type for a cause element without checking.
bool CarriesCause(int pd, int g, int t) {
  return (pd == 3 && g == 0 && In(t, {6, 8})) || (g == 1 && In(t, {3, 10, 14})) ||
         (g == 2 && In(t, {5, 10, 13})) || (g == 3 && In(t, {7, 9}));
}

void CauseRule(const Nas& n, Slots& s) {
  if (!n.Has(2)) return;
  // i is the index of the cause element's length octet. A value of 8 in octet 2 is taken as the
  // element's identifier, which pushes the length to octet 3.
  const size_t i = n[2] == 8 ? 3 : 2;
  size_t h = i + 2;
  if (!n.Has(i + 2)) return;
  // The cause value normally sits two octets after the length. It sits one further on when the
  // octet there has its top bit set and bits 0x60 of the octet before are not both set. For 03 25
  // 02 E0 90, i is 2, E0 has both bits, h stays 4, and 0x90 gives slot 3 = 16 and slot 5 = 1.
  if ((n[i + 2] & 0x80) && (n[i + 1] & 0x60) != 0x60) ++h;
  if (!n.Has(h)) return;
  s.Set(3, n[h] & 0x7F);
  // Slot 5 is the upper three bits of the seven-bit cause in slot 3, that is, its class.
  s.Set(5, (n[h] >> 4) & 7);
}

void BearerRule(const Nas& n, Slots& s) {
  if (!n.Has(2)) return;
  // A 4 in octet 2 is taken as an element identifier and moves the wanted octet from 3 to 4. With
  // 04 in octet 2 and A1 in octet 4, slot 3 becomes 1.
  const size_t at = 3 + (n[2] == 4 ? 1 : 0);
  if (n.Has(at)) s.Set(3, n[at] & 7);
}

// A maximum bit rate octet in kbit/s.
int BitRate(int b) {
  // Each range has its own step: 1 to 63 count single kbit/s, 64 to 127 run from 64 to 568 in
  // steps of 8, and 128 to 254 run from 576 to 8640 in steps of 64. An octet of 100 gives 64 + 36
  // * 8 = 352. The two ends are special: 0 gives -1 and 255 gives 0.
  if (b == 0) return -1;
  if (b < 64) return b;
  if (b < 128) return 64 + (b - 64) * 8;
  if (b < 255) return 576 + (b - 128) * 64;
  return 0;
}

// PD 9 (SMS) of the uplink direct and downlink rules.
void Sms(const Nas& n, Slots& s) {
  // Slot 2 takes the whole octet 1, not its low four bits as for other discriminators. Both
  // callers have already checked that this octet is there.
  s.Set(2, n[1]);
  if (n[1] == 1 && n.Has(3)) {
    // Octet 3 is the type of the message carried inside. Types 4 and 5 report an error, whose
    // cause is octet 6; other types write 0. An error message too short to hold octet 6 leaves
    // slot 3 as it was.
    if (!In(n[3], {4, 5}))
      s.Set(3, 0);
    else if (n.Has(6))
      s.Set(3, n[6]);
  } else if (n[1] == 16 && n.Has(2)) {
    s.Set(3, n[2]);
  }
}

// The rule for an initial direct transfer. Slot 0 gets the discriminator, and its value decides
// how octet 1 is split: the whole six-bit type in slot 1 for 8 and 10, a five-and-three-bit split
// for 6, and G and T in slots 1 and 2 for the rest. A message under two octets writes nothing.
void UplinkInitial(const Nas& n, Slots& s) {
  if (!n.Has(1)) return;
  const int pd = n.Pd();
  s.Set(0, pd);
  if (pd == 8 || pd == 10) {
    const int t = n.Type();
    s.Set(1, t);
    if ((pd == 8 && In(t, {1, 5, 6, 8})) || (pd == 10 && In(t, {6, 7}))) {
      // The zero fill means that an entry the library does not set still overwrites its slot with
      // 0.
      Classified c = Classify(n.data(), n.size(), 0, false);
      s.Set(8, c.v[0]);
      s.Set(10, c.v[2]);
    }
    // Bits 4 to 6 of octet 2, so 0x10 gives 1. This holds for both discriminators handled in this
    // branch.
    if (t == 12 && n.Has(2)) s.Set(7, (n[2] >> 4) & 7);
    // Bit 3 of octet 2, so 0x09 gives 1 and 0x01 gives 0.
    if (pd == 8 && t == 5 && n.Has(2)) s.Set(6, (n[2] >> 3) & 1);
  } else if (pd == 6) {
    // The upper part stays in place rather than being shifted down: an octet of 0x27 gives slot 1
    // = 0x20 and slot 2 = 7.
    s.Set(1, n[1] & 0xF8);
    s.Set(2, n[1] & 0x07);
  } else {
    const int g = n.G(), t = n.T();
    s.Set(1, g);
    s.Set(2, t);
    // The order of the two tests matters: discriminator 3 with g 0 and t 8 satisfies both, and it
    // must go to the cause rule in this direction.
    if (CarriesCause(pd, g, t))
      CauseRule(n, s);
    else if (pd == 3 && g == 0 && In(t, {2, 5, 8}))
      BearerRule(n, s);
    if (pd == 5 && n.Has(2)) {
      // Type 0x24 takes the low four bits of octet 2, whereas t 8 takes the low two. An octet of
      // 0x75 gives 5 in the first case and 1 in the second.
      if (g == 2 && t == 4)
        s.Set(7, n[2] & 0x0F);
      else if (t == 8)
        s.Set(7, n[2] & 3);
    }
  }
}

// The rule for later uplink messages. It differs from UplinkInitial in that it also reports the
// SMS values, the octets after the type for discriminators 8 and 10, and a classification of some
// messages of discriminator 3 in slot 11.
void UplinkDirect(const Nas& n, Slots& s) {
  if (!n.Has(1)) return;
  const int pd = n.Pd();
  s.Set(0, pd);
  // Type() is compared here rather than T(), so G has to be 0 for a match. The -1 fill keeps "not
  // classified" apart from a classification of 0.
  if (pd == 3 && In(n.Type(), {5, 8})) s.Set(11, Classify(n.data(), n.size(), 0, true).v[0]);
  if (pd == 8 || pd == 10) {
    const int t = n.Type();
    s.Set(1, t);
    if (pd == 8) {
      if (In(t, {2, 4, 5, 9, 11, 14, 28, 32}) && n.Has(3)) s.Set(3, n[3]);
      if (In(t, {1, 5, 6, 8})) {
        Classified c = Classify(n.data(), n.size(), 0, false);
        s.Set(8, c.v[0]);
        s.Set(10, c.v[2]);
      }
    } else {
      // For discriminator 10 the value is octet 2 and goes to slots 2 and 3 alike; for
      // discriminator 8 it is octet 3 and goes to slot 3 alone.
      if (In(t, {3, 5, 6, 12, 15, 21}) && n.Has(2)) {
        s.Set(2, n[2]);
        s.Set(3, n[2]);
      }
      if (In(t, {6, 7})) s.Set(8, Classify(n.data(), n.size(), 0, false).v[0]);
    }
    // Slot 1 already holds the whole six-bit type. Going on would overwrite it with G, and slot 2
    // with T.
    return;
  }
  const int g = n.G(), t = n.T();
  s.Set(1, g);
  if (pd == 9)
    Sms(n, s);
  else
    s.Set(2, t);
  if (n.size() > 2) {
    if (CarriesCause(pd, g, t))
      CauseRule(n, s);
    else if (pd == 3 && g == 0 && In(t, {2, 5, 8}))
      BearerRule(n, s);
  }
}

// The rule for downlink NAS messages. DlDcch calls it after its own slots 7 and 8 are written, so
// a classification stored in slot 8 here replaces the transaction identifier.
void Downlink(const Nas& n, Slots& s) {
  if (!n.Has(1)) return;
  const int pd = n.Pd();
  s.Set(0, pd);
  if (pd == 3 && In(n.Type(), {2, 5})) s.Set(9, Classify(n.data(), n.size(), 1, true).v[0]);
  if (pd == 5) {
    s.Set(1, n.G());
    s.Set(2, n.T());
    // Slot 10 is read before anything on this path writes it, so it still holds the caller's
    // value: -2 asks for slots 10 to 16 to be left alone. T() looks at four bits, so types 0x02,
    // 0x12, 0x22 and 0x32 all come here. With a null record the value reads as 0, and the writes
    // then go nowhere.
    if (n.T() == 2 && s.Get(10) != -2) {
      Classified c = Classify(n.data(), n.size(), 1, false);
      // Seven results fill slots 10 to 16, the last one being the final slot of the record; a
      // longer copy would run past it.
      for (int i = 0; i < 7; ++i) s.Set(10 + i, c.v[i]);
    }
  } else if (pd == 8) {
    const int t = n.Type();
    s.Set(1, t);
    if (In(t, {1, 2, 5, 6})) {
      Classified c = Classify(n.data(), n.size(), 1, false);
      s.Set(8, c.v[0]);
      s.Set(10, c.v[2]);
    }
    if (In(t, {1, 2, 4, 5, 6, 9, 11, 14, 28, 32}) && n.Has(3)) s.Set(3, n[3]);
  } else if (pd == 10) {
    const int t = n.Type();
    s.Set(1, t);
    if (In(t, {3, 5, 6, 12, 15, 21}) && n.Has(2)) {
      // Slot 9 is free for this octet because the classification written to it above applies to
      // discriminator 3 alone.
      s.Set(9, n[2]);
      s.Set(3, n[2]);
    }
    if (In(t, {6, 7})) s.Set(8, Classify(n.data(), n.size(), 1, false).v[0]);
  } else {
    const int g = n.G(), t = n.T();
    s.Set(1, g);
    if (pd == 9)
      Sms(n, s);
    else
      s.Set(2, t);
    if (pd == 3 && g == 2 && (t == 5 || t == 13)) {
      // Octet 2 is the length of the cause element, so the next element starts at 3 + length. It
      // is used when its identifier is 30, and its own length octet follows. Both lengths come
      // from the message, which is why each computed index is checked with Has.
      if (t == 5 && n.Has(2) && n.Has(size_t(n[2]) + 4) && n[size_t(n[2]) + 3] == 30) {
        // This is the index of the last octet of that element. With a cause length of 2, the
        // identifier is octet 5 and its length, say 2, octet 6, so at is 2 + 2 + 4 = 8; an octet
        // of 0x88 there gives slot 6 = 8.
        const size_t at = size_t(n[size_t(n[2]) + 4]) + size_t(n[2]) + 4;
        if (n.Has(at)) s.Set(6, n[at] & 0x7F);
      }
      CauseRule(n, s);
    } else if (pd == 3 && g == 0 && In(t, {2, 5, 8})) {
      // CarriesCause is not consulted in this direction, so t 8 takes the bearer rule here, unlike
      // in the uplink rules.
      BearerRule(n, s);
    }
  }
}

// ---- identities

void PlmnIdentity(Ref plmn, Slots& s, int mccSlot, int mncSlot) {
  s.Set(mccSlot, Digits(plmn[I::PLMN_Identity::mcc]));
  // Leading zeros are lost in the number, so the network codes 01 and 001 both give 1.
  s.Set(mncSlot, Digits(plmn[I::PLMN_Identity::mnc]));
}

// tmsi-and-LAI or p-TMSI-and-RAI: MCC, MNC and LAC into slots 1 to 3, the
// TMSI or P-TMSI into tmsiSlot / ptmsiSlot, the RAC into racSlot.
void TemporaryIdentity(Ref id, Slots& s, int tmsiSlot, int ptmsiSlot, int racSlot) {
  // Other kinds of identity return before a slot is written. A caller may pass the same slot for
  // the TMSI and the P-TMSI, as the connection request does with slot 4; the slot then does not
  // show which kind it holds, though the RAC slot is written for a P-TMSI alone.
  Ref lai;
  if (Ref t = id[I::InitialUE_Identity::tmsi_and_LAI]) {
    lai = t[I::TMSI_and_LAI_GSM_MAP::lai];
    s.Set(tmsiSlot, Bits32(t[I::TMSI_and_LAI_GSM_MAP::tmsi]));
  } else if (Ref p = id[I::InitialUE_Identity::p_TMSI_and_RAI]) {
    Ref rai = p[I::P_TMSI_and_RAI_GSM_MAP::rai];
    lai = rai[I::RAI::lai];
    s.Set(ptmsiSlot, Bits32(p[I::P_TMSI_and_RAI_GSM_MAP::p_TMSI]));
    s.Set(racSlot, Bits32(rai[I::RAI::rac]));
  } else {
    return;
  }
  PlmnIdentity(lai[I::LAI::plmn_Identity], s, 1, 2);
  s.Set(3, Bits32(lai[I::LAI::lac]));
}

// ---- channels

void UlCcch(Ref message, Slots& s) {
  using M = C::UL_CCCH_MessageType;
  if (Ref m = message[M::cellUpdate]) {
    s.Set(0, m[P::CellUpdate::cellUpdateCause].enumerated(0));
  } else if (Ref m = message[M::rrcConnectionRequest]) {
    using R = P::RRCConnectionRequest;
    s.Set(0, m[R::establishmentCause].enumerated(0));
    Ref id = m[R::initialUE_Identity];
    // The three identity rules below run one after the other without excluding each other. The
    // identity is a CHOICE, so at most one of them finds its alternative, and their slots do not
    // overlap.
    InitialImsi(id, s, 7);
    if (Ref tmsi = id[I::InitialUE_Identity::tmsi_DS_41]) s.Set(6, AnsiTmsi(tmsi));
    TemporaryIdentity(id, s, 4, 4, 8);
    using Q = I::MeasuredResultsOnRACH::currentCell_::modeSpecificInfo_::fdd_;
    // The chain ends in an absent value when the report is for another mode or measures another
    // quantity, and slot 5 is then left alone. The value written is the reported step, not a level
    // in dB.
    Ref q = m[R::measuredResultsOnRACH][I::MeasuredResultsOnRACH::currentCell]
             [I::MeasuredResultsOnRACH::currentCell_::modeSpecificInfo]
             [I::MeasuredResultsOnRACH::currentCell_::modeSpecificInfo_::fdd]
             [Q::measurementQuantity][Q::measurementQuantity_::cpich_Ec_N0];
    if (q) s.Set(5, q.integer());
  }
}

// failureCause's alternative and, for two of them, their detail.
void FailureCause(Ref cause, Slots& s, bool detail) {
  if (!cause) return;
  // choice() counts the alternatives from 1, so slot 0 does not start at 0 here as it does for an
  // enumerated cause.
  s.Set(0, cause.choice());
  if (!detail) return;
  using F = I::FailureCauseWithProtErr;
  if (Ref c = cause[F::compressedModeRuntimeError]) {
    s.Set(1, c.integer());
  } else if (Ref p = cause[F::protocolError]) {
    using D = I::ProtocolErrorInformation::diagnosticsType_;
    Ref d = p[I::ProtocolErrorInformation::diagnosticsType];
    if (Ref t = d[D::type1])
      s.Set(1, t[D::type1_::protocolErrorCause].enumerated(0));
    else if (d[D::spare])
      s.Set(1, 255);
  }
}

void MeasurementReport(Ref m, Slots& s) {
  using R = P::MeasurementReport;
  s.Set(6, m[R::measurementIdentity].integer());
  using E = I::EventResults;
  Ref e = m[R::eventResults];
  // Slot 0 must name both the kind of measurement and the event, so each kind has its own range:
  // intra-frequency starts at 0, inter-frequency at 100, inter-RAT at 200, traffic volume at 300
  // and UE-internal at 500. The second inter-frequency event thus gives 101.
  if (Ref r = e[E::intraFreqEventResults]) {
    s.Set(0, r[I::IntraFreqEventResults::eventID].enumerated(0));
    Ref cells = r[I::IntraFreqEventResults::cellMeasurementEventResults]
                 [I::CellMeasurementEventResults::fdd];
    // At most five cells are taken, into slots 1 to 5. A sixth would overwrite the measurement
    // identity in slot 6.
    for (size_t i = 0; i < cells.size() && i < 5; ++i)
      s.Set(1 + int(i), cells[i][I::PrimaryCPICH_Info::primaryScramblingCode].integer());
  } else if (Ref r = e[E::interFreqEventResults]) {
    s.Set(0, r[I::InterFreqEventResults::eventID].enumerated(0) + 100);
  } else if (Ref r = e[E::interRATEventResults]) {
    s.Set(0, r[I::InterRATEventResults::eventID].enumerated(0) + 200);
    // Slot 1 + position for a verified BSIC; a non-verified one leaves it.
    Ref cells = r[I::InterRATEventResults::cellToReportList];
    // The slot follows the position in the list: if the second of three cells is not verified,
    // slots 1 and 3 are written and slot 2 keeps its old value.
    for (size_t i = 0; i < cells.size() && i < 5; ++i)
      if (Ref bsic = cells[i][I::CellToReport::bsicReported][I::BSICReported::verifiedBSIC])
        s.Set(1 + int(i), bsic.integer());
  } else if (Ref r = e[E::trafficVolumeEventResults]) {
    s.Set(0, r[I::TrafficVolumeEventResults::trafficVolumeEventIdentity].enumerated(0) + 300);
  } else if (Ref r = e[E::ue_InternalEventResults]) {
    // choice() starts at 1, so adding 499 makes the first alternative 500.
    s.Set(0, int64_t(r.choice()) + 499);
    Ref cell = r[I::UE_InternalEventResults::event6f];
    // Of these events, 6f and 6g are the ones looked at for a cell; for the others slot 1 is left
    // alone.
    if (!cell) cell = r[I::UE_InternalEventResults::event6g];
    if (cell) s.Set(1, cell[I::PrimaryCPICH_Info::primaryScramblingCode].integer());
  }
}

// The HS-DSCH and E-DCH categories of a connection setup complete: its
// v590 extension, then its UE capability container.
void SetupCompleteCapabilities(rrc::family::CodecSession& session, Ref m, Slots& s) {
  Set(s, 0, paths::SetupComplete_HsdschCategory(m));
  // The container is an encoded message of its own inside the extension, so it is decoded with the
  // session before its fields can be looked up. If that gives nothing, slots 1 to 3 stay as they
  // are and slot 0 is kept.
  Ref container = paths::RRCConnectionSetupComplete_v690ext(
                      m)[P::RRCConnectionSetupComplete_v690ext_IEs::ueCapabilityContainer]
                      .contained(session.tree());
  if (!container) return;
  Set(s, 1, paths::Container_EdchCategory(container));
  Set(s, 2, paths::Container_HsdschCategoryExt(container));
  // This shares slot 2 with the line before, so the order decides: a present E-DCH extension
  // replaces the HS-DSCH one, which otherwise stays.
  Set(s, 2, paths::Container_EdchCategoryExtension(container));
  Set(s, 3, paths::Container_HsdschCategoryExt2(container));
}

void UlDcch(rrc::family::CodecSession& session, Ref top, Slots& s) {
  using M = C::UL_DCCH_MessageType;
  Ref message = top[C::UL_DCCH_Message::message];
  // The sequence number and the transaction identifier are written before the message's own
  // values. The direct transfer rules also use slots 7 and 8 and replace these when they have
  // something to write.
  if (Ref i = top[C::UL_DCCH_Message::integrityCheckInfo])
    s.Set(7, i[I::IntegrityCheckInfo::rrc_MessageSequenceNumber].integer());
  if (Ref t = paths::UlTransaction(message)) s.Set(8, t.integer());
  if (Ref m = message[M::activeSetUpdateFailure]) {
    FailureCause(m[P::ActiveSetUpdateFailure::failureCause], s, true);
  } else if (Ref m = message[M::measurementControlFailure]) {
    FailureCause(m[P::MeasurementControlFailure::failureCause], s, true);
  } else if (Ref m = message[M::radioBearerSetupFailure]) {
    // This message reports just the kind of failure; its detail is left out and slot 1 is not
    // touched.
    FailureCause(m[P::RadioBearerSetupFailure::failureCause], s, false);
  } else if (Ref m = message[M::initialDirectTransfer]) {
    UplinkInitial(Nas(m[P::InitialDirectTransfer::nas_Message]), s);
    s.Set(4, m[P::InitialDirectTransfer::cn_DomainIdentity].enumerated(0));
  } else if (Ref m = message[M::uplinkDirectTransfer]) {
    UplinkDirect(Nas(m[P::UplinkDirectTransfer::nas_Message]), s);
    s.Set(4, m[P::UplinkDirectTransfer::cn_DomainIdentity].enumerated(0));
  } else if (Ref m = message[M::measurementReport]) {
    MeasurementReport(m, s);
  } else if (Ref m = message[M::rrcConnectionSetupComplete]) {
    SetupCompleteCapabilities(session, m, s);
  }
}

// The radio links of a connection setup: for each link with a dedicated
// fdd channel slot 7 = the alternative index of its last code's spreading
// factor; for each fdd link slot 8 = its primary scrambling code.
template <class E, Ref (*CodeList)(Ref)>
void SetupLinks(Ref list, Slots& s) {
  // Each link writes the same two slots, so the last link with a value wins. Slots 7 and 8 are
  // independent and can come from different links.
  for (size_t i = 0; i < list.size(); ++i) {
    Ref codes = CodeList(list[i]);
    // The test also keeps size() - 1 from wrapping round on an empty list. The alternative is
    // stored counting from 1, without the subtraction DlSf makes.
    if (codes.size() > 0)
      s.Set(7, codes[codes.size() - 1][I::DL_ChannelisationCode::sf_AndCodeNumber].choice());
    Ref fdd = list[i][E::modeSpecificInfo][E::modeSpecificInfo_::fdd];
    Set(s, 8,
        fdd[E::modeSpecificInfo_::fdd_::primaryCPICH_Info]
           [I::PrimaryCPICH_Info::primaryScramblingCode]);
  }
}

// Slot 10: the cell identity of the last radio link that names one.
template <class E>
void LastCellIdentity(Ref list, Slots& s) {
  for (size_t i = 0; i < list.size(); ++i)
    if (Ref cell = list[i][E::cell_id]) s.Set(10, Bits32(cell));
}

void DlCcch(Ref message, Slots& s) {
  using M = C::DL_CCCH_MessageType;
  if (Ref m = message[M::rrcConnectionReject]) {
    using R = P::RRCConnectionReject;
    Ref r3 = m[R::r3][R::r3_::rrcConnectionReject_r3];
    if (r3) s.Set(0, r3[P::RRCConnectionReject_r3_IEs::rejectionCause].enumerated(0));
  } else if (Ref m = message[M::rrcConnectionRelease]) {
    using R = P::RRCConnectionRelease_CCCH;
    Ref ies = m[R::r3][R::r3_::rrcConnectionRelease_CCCH_r3]
               [P::RRCConnectionRelease_CCCH_r3_IEs::rrcConnectionRelease];
    if (ies) s.Set(0, ies[P::RRCConnectionRelease_r3_IEs::releaseCause].enumerated(0));
  } else if (Ref m = message[M::rrcConnectionSetup]) {
    using R = P::RRCConnectionSetup;
    using R3 = P::RRCConnectionSetup_r3_IEs;
    Ref r3 = m[R::r3][R::r3_::rrcConnectionSetup_r3];
    // The r3 form carries everything in one place and is finished here. Later forms keep the
    // identity outside the release variant and need the two passes below.
    if (r3) {
      s.Set(0, r3[R3::rrc_StateIndicator].enumerated(0));
      Ref id = r3[R3::initialUE_Identity];
      InitialImsi(id, s, 9);
      // The TMSI and the P-TMSI get separate slots, 4 and 5, in this form; the later forms put
      // both in slot 4.
      TemporaryIdentity(id, s, 4, 5, 11);
      Set(s, 6, paths::RRCConnectionSetup_r3_UlScramblingCode(r3));
      SetupLinks<I::DL_InformationPerRL, paths::DL_InformationPerRL_CodeList>(
          r3[R3::dl_InformationPerRL_List], s);
      return;
    }
    Ref later = m[R::later_than_r3];
    if (!later) return;
    // The state of whichever later variant the message carries.
    Ref state;
    // First pass: just the state is taken, from the variant that is present. A message without one
    // of these variants leaves slot 0 alone.
    if (Ref v = paths::RRCConnectionSetup_r4(m))
      state = v[P::RRCConnectionSetup_r4_IEs::rrc_StateIndicator];
    else if (Ref v5 = paths::RRCConnectionSetup_r5(m))
      state = v5[P::RRCConnectionSetup_r5_IEs::rrc_StateIndicator];
    else if (Ref v6 = paths::RRCConnectionSetup_r6(m))
      state = v6[P::RRCConnectionSetup_r6_IEs::rrc_StateIndicator];
    else if (Ref v7 = paths::RRCConnectionSetup_r7(m))
      state = v7[P::RRCConnectionSetup_r7_IEs::rrc_StateIndicator];
    else if (Ref v8 = paths::RRCConnectionSetup_r8(m))
      state = v8[P::RRCConnectionSetup_r8_IEs::rrc_StateIndicator];
    if (state) s.Set(0, state.enumerated(0));
    TemporaryIdentity(later[R::later_than_r3_::initialUE_Identity], s, 4, 4, 11);
    using namespace paths;
    // Second pass: what is reported depends on the release. r4 and r5 give the uplink scrambling
    // code, r5 also a cell identity, and r6 to r8 a cell identity and the link values.
    if (Ref v4 = RRCConnectionSetup_r4(m)) {
      Set(s, 6, RRCConnectionSetup_r4_UlScramblingCode(v4));
    } else if (Ref v5 = RRCConnectionSetup_r5(m)) {
      Set(s, 6, RRCConnectionSetup_r5_UlScramblingCode(v5));
      LastCellIdentity<I::DL_InformationPerRL_r5bis>(
          v5[P::RRCConnectionSetup_r5_IEs::dl_InformationPerRL_List], s);
    } else if (Ref v6 = RRCConnectionSetup_r6(m)) {
      Ref list = v6[P::RRCConnectionSetup_r6_IEs::dl_InformationPerRL_List];
      LastCellIdentity<I::DL_InformationPerRL_r6>(list, s);
      SetupLinks<I::DL_InformationPerRL_r6, DL_InformationPerRL_r6_CodeList>(list, s);
    } else if (Ref v7 = RRCConnectionSetup_r7(m)) {
      Ref list = v7[P::RRCConnectionSetup_r7_IEs::dl_InformationPerRL_List];
      LastCellIdentity<I::DL_InformationPerRL_r7>(list, s);
      SetupLinks<I::DL_InformationPerRL_r7, DL_InformationPerRL_r7_CodeList>(list, s);
    } else if (Ref v8 = RRCConnectionSetup_r8(m)) {
      Ref list = v8[P::RRCConnectionSetup_r8_IEs::dl_InformationPerRL_List];
      LastCellIdentity<I::DL_InformationPerRL_r8>(list, s);
      SetupLinks<I::DL_InformationPerRL_r8, DL_InformationPerRL_r8_CodeList>(list, s);
    }
  }
}

// The serving cell identity of a radio-link list of one release's entry
// type: the serving HS-DSCH link's cell identity, else the first link's;
// -1 without any.
template <class E>
int64_t FindServingCellIdentity(Ref list) {
  // -1 cannot clash with a real cell identity, which is 28 bits long.
  int64_t result = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    Ref e = list[i];
    Ref cell = e[E::cell_id];
    Ref fdd = e[E::modeSpecificInfo][E::modeSpecificInfo_::fdd];
    // A link without a cell identity or without fdd values counts neither as the first link nor as
    // the serving one.
    if (!cell || !fdd) continue;
    // The first usable link becomes the fallback without a look at its serving flag. Later links
    // are then searched, and the first serving one ends the search: with links A, B and C where B
    // serves, the result is B; where none serves after A, it is A. An empty identity leaves the
    // result at -1, so the next link takes the fallback role.
    if (result == -1) {
      if (cell.bitCount() > 0) result = Bits32(cell);
    } else if (fdd[E::modeSpecificInfo_::fdd_::servingHSDSCH_RL_indicator].boolean()) {
      return cell.bitCount() > 0 ? Bits32(cell) : result;
    }
  }
  return result;
}

// Radio links added and removed by one variant of an active set update.
template <class Ies>
bool ActiveSetUpdateCounts(Ref v, Slots& s) {
  // The return value says whether this variant is present, not whether a slot was written, so that
  // the caller's chain stops at the right release.
  if (!v) return false;
  // An absent list leaves its slot alone rather than writing 0.
  if (Ref add = v[Ies::rl_AdditionInformationList]) s.Set(0, int64_t(add.size()));
  if (Ref removed = v[Ies::rl_RemovalInformationList]) s.Set(1, int64_t(removed.size()));
  return true;
}

// The command of a measurement control: setup, modify or release, and the
// measurement type it names.
template <class Command>
void MeasurementCommandSlots(Ref command, Slots& s) {
  // Slot 1 is written for a setup and for a modify that names a type. For a release, or a modify
  // without a type, it keeps its old value, so slot 0 has to be read first.
  s.Set(0, command.choice());
  if (Ref setup = command[Command::setup]) s.Set(1, setup.choice());
  if (Ref type = command[Command::modify][Command::modify_::measurementType])
    s.Set(1, type.choice());
}

template <class Ies, class Command>
bool MeasurementControlSlots(Ref v, Slots& s) {
  // As in ActiveSetUpdateCounts, the result reports that the variant is present and ends the
  // caller's chain.
  if (!v) return false;
  MeasurementCommandSlots<Command>(v[Ies::measurementCommand], s);
  return true;
}

// ---- values of the reconfiguration, setup and release variants

// Slot 0: the downlink spreading-factor index (0 = SF 4 ... 7 = SF 512) of
// a spreading-factor CHOICE.
void DlSf(Ref sf, Slots& s) {
  // choice() counts from 1 while the index counts from 0, hence the subtraction: SF 256 is the
  // seventh alternative and gives 6.
  if (sf) s.Set(0, int64_t(sf.choice()) - 1);
}
// r3 variants: the first code of the first radio link.
void DlSfR3(Ref list, Slots& s) {
  // An empty list needs no test of its own: the lookups yield an absent value, and DlSf then
  // writes nothing.
  DlSf(paths::DL_InformationPerRL_CodeList(
           list[size_t(0)])[size_t(0)][I::DL_ChannelisationCode::sf_AndCodeNumber],
       s);
}
// Slot 1: the uplink spreading factor (0 = sf4 ... 6 = sf256).
void UlSf(Ref sf, Slots& s) {
  // An ENUMERATED value already counts from 0, so nothing is subtracted as in DlSf.
  if (sf) s.Set(1, sf.enumerated(0));
}
// 64QAM configured: the ENUMERATED value itself.
void Qam64(Ref q, Slots& s) {
  // The first enumerated value is 0, so a written 0 can be told from an absent element just when
  // the caller has preset slot 9 to something else.
  if (q) s.Set(9, q.enumerated(0));
}
// Slot 5: the serving cell identity of a present list.
template <class E>
void Serving(Ref list, Slots& s) {
  // A list that is there but names no usable cell writes -1; an absent list leaves the slot alone.
  if (list) s.Set(5, FindServingCellIdentity<E>(list));
}

template <class E>
Ref FddOf(Ref entry) {
  return entry[E::modeSpecificInfo][E::modeSpecificInfo_::fdd];
}

// For each fdd radio link that serves HS-DSCH: slot = 5, or 6 when it also
// serves E-DCH.
template <class E>
void HsdschLinks(Ref list, Slots& s, int slot) {
  using F = typename E::modeSpecificInfo_::fdd_;
  for (size_t i = 0; i < list.size(); ++i) {
    // Links that do not serve HS-DSCH leave the slot alone, and if several serve, the last one
    // decides.
    Ref fdd = FddOf<E>(list[i]);
    if (fdd && fdd[F::servingHSDSCH_RL_indicator].boolean())
      s.Set(slot, fdd[F::servingEDCH_RL_indicator].boolean() ? 6 : 5);
  }
}

// The radio links of a radio bearer reconfiguration r6 to r8: the serving
// links' flags and the scrambling code of the last fdd link (which replaces
// the transaction identifier in slot 8); slot 4 only in r6.
template <class E>
void ReconfigurationLinks(Ref list, Slots& s, bool slot4) {
  // Returning early keeps an absent list from touching slots 4 to 8.
  if (!list) return;
  using F = typename E::modeSpecificInfo_::fdd_;
  Serving<E>(list, s);
  for (size_t i = 0; i < list.size(); ++i) {
    Ref fdd = FddOf<E>(list[i]);
    if (!fdd) continue;
    const bool hs = fdd[F::servingHSDSCH_RL_indicator].boolean();
    const bool edch = fdd[F::servingEDCH_RL_indicator].boolean();
    // The r7 and r8 callers have already put their release number in slot 4 and pass false so that
    // it is not overwritten.
    if (hs && slot4) s.Set(4, edch ? 6 : 5);
    // The two flags are raised to 1 and are not cleared here. Without a serving E-DCH link, slot 7
    // still holds the sequence number that DlDcch stored.
    if (hs) s.Set(6, 1);
    if (edch) s.Set(7, 1);
    Set(s, 8, fdd[F::primaryCPICH_Info][I::PrimaryCPICH_Info::primaryScramblingCode]);
  }
}

void PhysicalChannelReconfiguration(Ref m, Slots& s) {
  using namespace paths;
  // The variants exclude each other, and the first one present is reported. Slot 4 tells them
  // apart: 5, 7 or 8 for those releases, and for r6 a 5 or 6 that depends on the serving link. The
  // r3 form does not write it.
  if (Ref v = PhysicalChannelReconfiguration_r3(m)) {
    DlSfR3(v[P::PhysicalChannelReconfiguration_r3_IEs::dl_InformationPerRL_List], s);
    UlSf(PhysicalChannelReconfiguration_r3_UlSf(v), s);
  } else if (Ref v5 = PhysicalChannelReconfiguration_r5(m)) {
    s.Set(4, 5);
    UlSf(PhysicalChannelReconfiguration_r5_UlSf(v5), s);
    DlSf(PhysicalChannelReconfiguration_r5_DlSf(v5), s);
    Serving<I::DL_InformationPerRL_r5>(
        v5[P::PhysicalChannelReconfiguration_r5_IEs::dl_InformationPerRL_List], s);
  } else if (Ref v6 = PhysicalChannelReconfiguration_r6(m)) {
    using E = I::DL_InformationPerRL_r6;
    if (Ref list = v6[P::PhysicalChannelReconfiguration_r6_IEs::dl_InformationPerRL_List]) {
      Serving<E>(list, s);
      HsdschLinks<E>(list, s, 4);
    }
  } else if (Ref v7 = PhysicalChannelReconfiguration_r7(m)) {
    s.Set(4, 7);
    Serving<I::DL_InformationPerRL_r7>(
        v7[P::PhysicalChannelReconfiguration_r7_IEs::dl_InformationPerRL_List], s);
    Qam64(PhysicalChannelReconfiguration_r7_Qam64(v7), s);
  } else if (Ref v8 = PhysicalChannelReconfiguration_r8(m)) {
    using R8 = P::PhysicalChannelReconfiguration_r8_IEs;
    s.Set(4, 8);
    Ref list = v8[R8::dl_InformationPerRL_List];
    Serving<I::DL_InformationPerRL_r8>(list, s);
    if (v8[R8::dl_SecondaryCellInfoFDD]) s.Set(11, 1);
    Qam64(PhysicalChannelReconfiguration_r8_Qam64(v8), s);
    // Among the links' first codes, one with spreading factor 256 puts 6 in slot 7, the same index
    // DlSf uses for it. This replaces the message sequence number stored there earlier.
    for (size_t i = 0; i < list.size(); ++i)
      if (DL_InformationPerRL_r8_CodeList(list[i])[size_t(
              0)][I::DL_ChannelisationCode::sf_AndCodeNumber][I::SF512_AndCodeNumber::sf256])
        s.Set(7, 6);
    Set(s, 6, PhysicalChannelReconfiguration_r8_DlFrequency(v8));
  }
}

void RadioBearerReconfiguration(Ref m, Slots& s) {
  using namespace paths;
  if (Ref v = RadioBearerReconfiguration_r3(m)) {
    using E = I::DL_InformationPerRL;
    Ref list = v[P::RadioBearerReconfiguration_r3_IEs::dl_InformationPerRL_List];
    // Slot 3 ends up with the code of the last link that has one, while DlSfR3 below reads the
    // first link.
    for (size_t i = 0; i < list.size(); ++i)
      if (Ref fdd = FddOf<E>(list[i]))
        Set(s, 3,
            fdd[E::modeSpecificInfo_::fdd_::primaryCPICH_Info]
               [I::PrimaryCPICH_Info::primaryScramblingCode]);
    DlSfR3(list, s);
    UlSf(RadioBearerReconfiguration_r3_UlSf(v), s);
    Set(s, 2, RadioBearerReconfiguration_r3_DlFrequency(v));
  } else if (Ref v5 = RadioBearerReconfiguration_r5(m)) {
    s.Set(4, 5);
    UlSf(RadioBearerReconfiguration_r5_UlSf(v5), s);
    DlSf(RadioBearerReconfiguration_r5_DlSf(v5), s);
    Set(s, 2, RadioBearerReconfiguration_r5_DlFrequency(v5));
    Serving<I::DL_InformationPerRL_r5>(
        v5[P::RadioBearerReconfiguration_r5_IEs::dl_InformationPerRL_List], s);
  } else if (Ref v6 = RadioBearerReconfiguration_r6(m)) {
    UlSf(RadioBearerReconfiguration_r6_UlSf(v6), s);
    DlSf(RadioBearerReconfiguration_r6_DlSf(v6), s);
    Set(s, 2, RadioBearerReconfiguration_r6_DlFrequency(v6));
    ReconfigurationLinks<I::DL_InformationPerRL_r6>(
        v6[P::RadioBearerReconfiguration_r6_IEs::dl_InformationPerRL_List], s, true);
  } else if (Ref v7 = RadioBearerReconfiguration_r7(m)) {
    // Written before the links are walked; the false passed below keeps this release number in
    // place.
    s.Set(4, 7);
    ReconfigurationLinks<I::DL_InformationPerRL_r7>(
        v7[P::RadioBearerReconfiguration_r7_IEs::dl_InformationPerRL_List], s, false);
    Qam64(RadioBearerReconfiguration_r7_Qam64(v7), s);
  } else if (Ref v8 = RadioBearerReconfiguration_r8(m)) {
    s.Set(4, 8);
    ReconfigurationLinks<I::DL_InformationPerRL_r8>(
        v8[P::RadioBearerReconfiguration_r8_IEs::dl_InformationPerRL_List], s, false);
    Qam64(RadioBearerReconfiguration_r8_Qam64(v8), s);
    if (v8[P::RadioBearerReconfiguration_r8_IEs::dl_SecondaryCellInfoFDD]) s.Set(11, 1);
  }
}

void RadioBearerRelease(Ref m, Slots& s) {
  using namespace paths;
  if (Ref v = RadioBearerRelease_r3(m)) {
    // In r3 the uplink spreading factor is also reported just when the downlink list is present.
    // The r5 and r6 forms below report the two independently.
    if (Ref list = v[P::RadioBearerRelease_r3_IEs::dl_InformationPerRL_List]) {
      DlSfR3(list, s);
      UlSf(RadioBearerRelease_r3_UlSf(v), s);
    }
  } else if (Ref v5 = RadioBearerRelease_r5(m)) {
    UlSf(RadioBearerRelease_r5_UlSf(v5), s);
    DlSf(RadioBearerRelease_r5_DlSf(v5), s);
  } else if (Ref v6 = RadioBearerRelease_r6(m)) {
    UlSf(RadioBearerRelease_r6_UlSf(v6), s);
    DlSf(RadioBearerRelease_r6_DlSf(v6), s);
  }
}

// The cn-DomainIdentity of the last RAB of a complete specification.
template <Ref (*CnDomain)(Ref)>
void LastRabDomain(Ref list, Slots& s) {
  // Without this test, size() - 1 would wrap to a huge index on an empty list.
  if (list.size() > 0) {
    Ref domain = CnDomain(list[list.size() - 1]);
    if (domain) s.Set(6, domain.enumerated(0));
  }
}

void RadioBearerSetup(Ref m, Slots& s) {
  using namespace paths;
  if (Ref v = RadioBearerSetup_r3(m)) {
    DlSfR3(v[P::RadioBearerSetup_r3_IEs::dl_InformationPerRL_List], s);
    UlSf(RadioBearerSetup_r3_UlSf(v), s);
    // Slot 2 has two meanings in this message: the uplink scrambling code in r3, and the first
    // link's serving flag in r5. Slot 3, which r3 leaves unwritten, is what separates them.
    Set(s, 2, RadioBearerSetup_r3_UlScramblingCode(v));
  } else if (RadioBearerSetup_r4(m)) {
    s.Set(3, 4);
  } else if (Ref v5 = RadioBearerSetup_r5(m)) {
    using E = I::DL_InformationPerRL_r5;
    s.Set(3, 5);
    UlSf(RadioBearerSetup_r5_UlSf(v5), s);
    DlSf(RadioBearerSetup_r5_DlSf(v5), s);
    Ref list = v5[P::RadioBearerSetup_r5_IEs::dl_InformationPerRL_List];
    Serving<E>(list, s);
    Ref fdd = FddOf<E>(list[size_t(0)]);
    // Here the flag is that of the first link alone, unlike Serving, which searches the whole
    // list.
    if (fdd) s.Set(2, fdd[E::modeSpecificInfo_::fdd_::servingHSDSCH_RL_indicator].boolean());
  } else if (Ref v6 = RadioBearerSetup_r6(m)) {
    using E = I::DL_InformationPerRL_r6;
    // Slot 4 = 7 in r6 as the system has always reported it.
    s.Set(4, 7);
    UlSf(RadioBearerSetup_r6_UlSf(v6), s);
    DlSf(RadioBearerSetup_r6_DlSf(v6), s);
    if (Ref list = v6[P::RadioBearerSetup_r6_IEs::dl_InformationPerRL_List]) {
      Serving<E>(list, s);
      // For r6, slot 3 gets 5 or 6 from the serving link instead of a fixed release number, and
      // stays unwritten if no link serves HS-DSCH.
      HsdschLinks<E>(list, s, 3);
    }
    LastRabDomain<RAB_InformationSetup_r6_CnDomain>(RadioBearerSetup_r6_RabSetupList(v6), s);
  } else if (Ref v7 = RadioBearerSetup_r7(m)) {
    s.Set(4, 7);
    s.Set(3, 7);
    UlSf(RadioBearerSetup_r7_UlSf(v7), s);
    DlSf(RadioBearerSetup_r7_DlSf(v7), s);
    Serving<I::DL_InformationPerRL_r7>(v7[P::RadioBearerSetup_r7_IEs::dl_InformationPerRL_List], s);
    Qam64(RadioBearerSetup_r7_Qam64(v7), s);
    LastRabDomain<RAB_InformationSetup_r7_CnDomain>(RadioBearerSetup_r7_RabSetupList(v7), s);
  } else if (Ref v8 = RadioBearerSetup_r8(m)) {
    // Slot 4 is 7 for r6, r7 and r8 alike, so slot 3 is the one that separates r7 from r8.
    s.Set(4, 7);
    s.Set(3, 8);
    UlSf(RadioBearerSetup_r8_UlSf(v8), s);
    DlSf(RadioBearerSetup_r8_DlSf(v8), s);
    Serving<I::DL_InformationPerRL_r8>(v8[P::RadioBearerSetup_r8_IEs::dl_InformationPerRL_List], s);
    Qam64(RadioBearerSetup_r8_Qam64(v8), s);
    if (v8[P::RadioBearerSetup_r8_IEs::dl_SecondaryCellInfoFDD]) s.Set(11, 1);
  }
}

void TransportChannelReconfiguration(Ref m, Slots& s) {
  using namespace paths;
  if (Ref v = TransportChannelReconfiguration_r3(m)) {
    DlSfR3(v[P::TransportChannelReconfiguration_r3_IEs::dl_InformationPerRL_List], s);
    UlSf(TransportChannelReconfiguration_r3_UlSf(v), s);
  } else if (Ref v5 = TransportChannelReconfiguration_r5(m)) {
    // In this message slot 2 carries the release mark that other reconfigurations put in slot 4:
    // 5, 7 or 8, and for r6 a 5 or 6 from the serving link.
    s.Set(2, 5);
    UlSf(TransportChannelReconfiguration_r5_UlSf(v5), s);
    DlSf(TransportChannelReconfiguration_r5_DlSf(v5), s);
    Serving<I::DL_InformationPerRL_r5>(
        v5[P::TransportChannelReconfiguration_r5_IEs::dl_InformationPerRL_List], s);
  } else if (Ref v6 = TransportChannelReconfiguration_r6(m)) {
    using E = I::DL_InformationPerRL_r6;
    if (Ref list = v6[P::TransportChannelReconfiguration_r6_IEs::dl_InformationPerRL_List]) {
      Serving<E>(list, s);
      HsdschLinks<E>(list, s, 2);
    }
  } else if (Ref v7 = TransportChannelReconfiguration_r7(m)) {
    s.Set(2, 7);
    Serving<I::DL_InformationPerRL_r7>(
        v7[P::TransportChannelReconfiguration_r7_IEs::dl_InformationPerRL_List], s);
  } else if (Ref v8 = TransportChannelReconfiguration_r8(m)) {
    s.Set(2, 8);
    Serving<I::DL_InformationPerRL_r8>(
        v8[P::TransportChannelReconfiguration_r8_IEs::dl_InformationPerRL_List], s);
  }
}

void DlDcchVariants(Ref message, Slots& s) {
  using M = C::DL_DCCH_MessageType;
  if (Ref m = message[M::activeSetUpdate]) {
    // The || chain is used for its short circuit: each call returns true once its variant is
    // present, and the remaining ones are skipped.
    ActiveSetUpdateCounts<P::ActiveSetUpdate_r3_IEs>(paths::ActiveSetUpdate_r3(m), s) ||
        ActiveSetUpdateCounts<P::ActiveSetUpdate_r6_IEs>(paths::ActiveSetUpdate_r6(m), s) ||
        ActiveSetUpdateCounts<P::ActiveSetUpdate_r7_IEs>(paths::ActiveSetUpdate_r7(m), s) ||
        ActiveSetUpdateCounts<P::ActiveSetUpdate_r8_IEs>(paths::ActiveSetUpdate_r8(m), s);
  } else if (Ref m = message[M::measurementControl]) {
    using R3 = P::MeasurementControl_r3_IEs;
    using R8 = P::MeasurementControl_r8_IEs;
    // The r3 form is the one for which the measurement identity is reported, in slot 2; r4, r6 and
    // r7 give the command and type alone.
    if (Ref r3 = paths::MeasurementControl_r3(m)) {
      s.Set(2, r3[R3::measurementIdentity].integer());
      MeasurementCommandSlots<I::MeasurementCommand>(r3[R3::measurementCommand], s);
    } else if (MeasurementControlSlots<P::MeasurementControl_r4_IEs, I::MeasurementCommand_r4>(
                   paths::MeasurementControl_r4(m), s) ||
               MeasurementControlSlots<P::MeasurementControl_r6_IEs, I::MeasurementCommand_r6>(
                   paths::MeasurementControl_r6(m), s) ||
               MeasurementControlSlots<P::MeasurementControl_r7_IEs, I::MeasurementCommand_r7>(
                   paths::MeasurementControl_r7(m), s)) {
    } else if (Ref r8 = paths::MeasurementControl_r8(m)) {
      const uint32_t type = r8[R8::measurementCommand][I::MeasurementCommand_r8::setup].choice();
      // For r8, just a setup with one of the first seven measurement types is reported, in slot 3;
      // slots 0 and 1 are left alone, and so a modify or release writes nothing.
      if (type >= 1 && type <= 7) s.Set(3, type);
    }
  } else if (Ref m = message[M::rrcConnectionRelease]) {
    if (Ref r3 = paths::RRCConnectionRelease_r3(m))
      s.Set(0, r3[P::RRCConnectionRelease_r3_IEs::releaseCause].enumerated(0));
    else if (Ref r4 = paths::RRCConnectionRelease_r4(m))
      s.Set(0, r4[P::RRCConnectionRelease_r4_IEs::releaseCause].enumerated(0));
  } else if (Ref m = message[M::pagingType2]) {
    s.Set(9, m[P::PagingType2::pagingCause].enumerated(0));
  } else if (Ref m = message[M::physicalChannelReconfiguration]) {
    PhysicalChannelReconfiguration(m, s);
  } else if (Ref m = message[M::radioBearerReconfiguration]) {
    RadioBearerReconfiguration(m, s);
  } else if (Ref m = message[M::radioBearerRelease]) {
    RadioBearerRelease(m, s);
  } else if (Ref m = message[M::radioBearerSetup]) {
    RadioBearerSetup(m, s);
  } else if (Ref m = message[M::transportChannelReconfiguration]) {
    TransportChannelReconfiguration(m, s);
  }
}

void DlDcch(Ref top, Slots& s) {
  Ref message = top[C::DL_DCCH_Message::message];
  if (Ref i = top[C::DL_DCCH_Message::integrityCheckInfo])
    s.Set(7, i[I::IntegrityCheckInfo::rrc_MessageSequenceNumber].integer());
  // Slots 7 and 8 must be filled before the calls below, because several message rules
  // deliberately reuse them and their values have to win.
  if (Ref t = paths::DlTransaction(message)) s.Set(8, t.integer());
  DlDcchVariants(message, s);
  Ref t = message[C::DL_DCCH_MessageType::downlinkDirectTransfer];
  Ref r3 =
      t[P::DownlinkDirectTransfer::r3][P::DownlinkDirectTransfer::r3_::downlinkDirectTransfer_r3];
  // Messages other than a direct transfer end here, as does a direct transfer that is not in the
  // r3 form.
  if (!r3) return;
  using D = P::DownlinkDirectTransfer_r3_IEs;
  const Nas n(r3[D::nas_Message]);
  Downlink(n, s);
  s.Set(4, r3[D::cn_DomainIdentity].enumerated(0));
  // Octets 9 and 10 hold the two maximum bit rates when the message has no optional parts before
  // them. An octet of 0x68 is 104 and gives 64 + 40 * 8 = 384 kbit/s. A shorter message leaves the
  // slot of a missing octet alone.
  if (n.Pd() == 10 && n.Type() == 2) {
    if (n.Has(9)) s.Set(5, BitRate(n[9]));
    if (n.Has(10)) s.Set(6, BitRate(n[10]));
  }
}

// ---- handover to UTRAN

// The primary scrambling code of the last fdd radio link of a complete
// specification.
template <class E>
void LastFddCode(Ref list, Slots& s) {
  // Each link with a code overwrites slot 0, so the last one stays; links without a code do not
  // disturb it.
  for (size_t i = 0; i < list.size(); ++i)
    Set(s, 0,
        list[i][E::modeSpecificInfo][E::modeSpecificInfo_::fdd]
            [E::modeSpecificInfo_::fdd_::primaryCPICH_Info]
            [I::PrimaryCPICH_Info::primaryScramblingCode]);
}

// The primary scrambling code of the last radio link of a preconfiguration.
void LastPreconfiguredCode(Ref list, Slots& s) {
  if (list.size() > 0)
    Set(s, 0,
        list[list.size() - 1][I::DL_InformationPerRL_PostFDD::primaryCPICH_Info]
            [I::PrimaryCPICH_Info::primaryScramblingCode]);
}

// Slot 0 of a handover to UTRAN command: r3 and r7 to r9 (r4 to r6 write
// nothing).
void HandoverToUtran(Ref m, Slots& s) {
  using namespace paths;
  // Both lists write slot 0, and an absent one leaves it alone, so the list that is present
  // decides. The complete list is read first, hence a preconfigured code would win if both were
  // there.
  if (Ref v = HandoverToUTRANCommand_r3(m)) {
    LastFddCode<I::DL_InformationPerRL>(HandoverToUTRANCommand_r3_CompleteList(v), s);
    LastPreconfiguredCode(HandoverToUTRANCommand_r3_PreconfiguredList(v), s);
  } else if (Ref v7 = HandoverToUTRANCommand_r7(m)) {
    LastFddCode<I::DL_InformationPerRL_r7>(HandoverToUTRANCommand_r7_CompleteList(v7), s);
    LastPreconfiguredCode(HandoverToUTRANCommand_r7_PreconfiguredList(v7), s);
  } else if (Ref v8 = HandoverToUTRANCommand_r8(m)) {
    // The r8 and r9 lists are read with the r7 entry type; changing the template argument to match
    // the command's release would look up the wrong fields.
    LastFddCode<I::DL_InformationPerRL_r7>(HandoverToUTRANCommand_r8_CompleteList(v8), s);
    LastPreconfiguredCode(HandoverToUTRANCommand_r8_PreconfiguredList(v8), s);
  } else if (Ref v9 = HandoverToUTRANCommand_r9(m)) {
    LastFddCode<I::DL_InformationPerRL_r7>(HandoverToUTRANCommand_r9_CompleteList(v9), s);
    LastPreconfiguredCode(HandoverToUTRANCommand_r9_PreconfiguredList(v9), s);
  }
}

void Pcch(Ref message, Slots& s) {
  Ref list = message[C::PCCH_MessageType::pagingType1][P::PagingType1::pagingRecordList];
  // Slots 0 to 2 are taken by the cause, the P-TMSI and the ANSI-41 TMSI, so the list of TMSIs
  // starts at 3.
  int next = 3;
  for (size_t i = 0; i < list.size(); ++i) {
    using R = I::PagingRecord;
    Ref cn = list[i][R::cn_Identity];
    if (!cn) continue;
    const int64_t cause = cn[R::cn_Identity_::pagingCause].enumerated(0);
    // Each record with a core network identity overwrites slot 0, so it ends as the cause of the
    // last such record, even if the identities came from earlier ones.
    s.Set(0, cause);
    // Identities are collected for cause 0 alone; records with another cause contribute just that
    // cause.
    if (cause != 0) continue;
    using U = I::CN_PagedUE_Identity;
    Ref id = cn[R::cn_Identity_::cn_pagedUE_Identity];
    if (Ref tmsi = id[U::tmsi_GSM_MAP]) {
      // Slots 3 to 16 hold up to 14 TMSIs, and further ones are dropped. P-TMSIs and ANSI-41 TMSIs
      // have one slot each, where the last one stays.
      if (next <= 16) s.Set(next++, Bits32(tmsi));
    } else if (Ref ptmsi = id[U::p_TMSI_GSM_MAP]) {
      s.Set(1, Bits32(ptmsi));
    } else if (Ref ds41 = id[U::tmsi_DS_41]) {
      s.Set(2, AnsiTmsi(ds41));
    }
  }
}

void Mib(Ref mib, Slots& s) {
  Ref plmn = mib[I::MasterInformationBlock::plmn_Type][I::PLMN_Type::gsm_MAP]
                [I::PLMN_Type::gsm_MAP_::plmn_Identity];
  // The other alternatives of the PLMN type leave both slots alone. Without this test an absent
  // PLMN would still be handed on for writing.
  if (plmn) PlmnIdentity(plmn, s, 0, 1);
}

void Sib1(Ref sib, Slots& s) {
  using S1 = I::SysInfoType1;
  Ref t313 = sib[S1::ue_ConnTimersAndConstants][I::UE_ConnTimersAndConstants::t_313];
  if (t313) s.Set(4, t313.integer());
  Ref nas = sib[S1::cn_CommonGSM_MAP_NAS_SysInfo];
  uint64_t v = 0;
  // The octets are joined with the first as the most significant. Set then keeps the low 32 bits,
  // so of a longer string the last four octets remain: 12 34 01 00 gives 0x12340100.
  for (size_t i = 0; i < nas.octetCount(); ++i) v = v << 8 | nas.octets()[i];
  // The loop gives 0 for an absent element, so this test is what keeps slot 5 from being written
  // then.
  if (nas) s.Set(5, int64_t(v));
}

// A complete SIB of type 0, 1, 3 or 7 decoded by itself into its slots.
void CompleteSib(rrc::family::CodecSession& session, const Segment& seg, Slots& s) {
  static const uint32_t kTypes[8] = {I::MasterInformationBlock::type.id,
                                     I::SysInfoType1::type.id,
                                     asn1::kNoType,
                                     I::SysInfoType3::type.id,
                                     asn1::kNoType,
                                     asn1::kNoType,
                                     asn1::kNoType,
                                     I::SysInfoType7::type.id};
  // The range is checked before the table is indexed. Types without an entry are left undecoded;
  // their type is still reported as the kind.
  if (seg.sibType < 0 || seg.sibType > 7 || kTypes[seg.sibType] == asn1::kNoType) return;
  // Rounds the bits up to whole octets: 41 bits need 6.
  const size_t octets = (seg.data.bitCount() + 7) / 8;
  asn1::DecodeResult r = session.tree().decode(kTypes[seg.sibType], seg.data.bitOctets(), octets);
  // A block that does not decode leaves its slots alone, and BchKind goes on to report its type
  // all the same.
  if (!r) return;
  Ref v(r.value);
  switch (seg.sibType) {
    case 0:
      Mib(v, s);
      break;
    case 1:
      Sib1(v, s);
      break;
    case 3:
      s.Set(3, Bits32(v[I::SysInfoType3::cellIdentity]));
      break;
    case 7: {
      using M = I::SysInfoType7::modeSpecificInfo_;
      Ref ul = v[I::SysInfoType7::modeSpecificInfo][M::fdd][M::fdd_::ul_Interference];
      if (ul) s.Set(2, ul.integer());
      break;
    }
  }
}

void CompleteList(rrc::family::CodecSession& session, Ref list, Slots& s) {
  // Several blocks can share one message because their slots do not overlap: the master block
  // writes 0 and 1, type 7 writes 2, type 3 writes 3, and type 1 writes 4 and 5.
  for (size_t i = 0; i < list.size(); ++i) CompleteSib(session, SegmentOf(list[i]), s);
}

// The extensionType rule of a completeSIB-List's first entry: 32 for a
// SysInfoType19, 31 for a SysInfoType11bis that counts, else none.
int ExtensionKind(rrc::family::CodecSession& session, const Segment& seg) {
  const size_t octets = (seg.data.bitCount() + 7) / 8;
  // The type is found by trial decoding, so the order counts: octets that decode as both types are
  // reported as 32.
  if (session.tree().decode(I::SysInfoType19::type, seg.data.bitOctets(), octets)) return 32;
  asn1::DecodeResult r =
      session.tree().decode(I::SysInfoType11bis::type, seg.data.bitOctets(), octets);
  // Decoding alone is not enough for 31; the result must also pass the component test.
  if (r && Has11bisComponent(Ref(r.value))) return 31;
  return -1;
}

// The BCCH-BCH kind code; -1 when none is written.
int BchKind(rrc::family::CodecSession& session, Ref p, Slots& s) {
  using Pl = P::SystemInformation_BCH::payload_;
  // Reads the first entry without a size check, so the callers below test the list's size before
  // using it.
  auto first = [](Ref list) { return SegmentOf(list[size_t(0)]).sibType; };
  // A payload that is a lone segment reports just its type. The segment is incomplete, so nothing
  // is decoded from it and no slot is written.
  if (Ref seg = p[Pl::firstSegment]) return SegmentOf(seg).sibType;
  if (Ref seg = p[Pl::subsequentSegment]) return SegmentOf(seg).sibType;
  if (Ref seg = p[Pl::lastSegmentShort]) return SegmentOf(seg).sibType;
  if (Ref seg = p[Pl::lastSegment]) return SegmentOf(seg).sibType;
  if (Ref seg = p[Pl::completeSIB]) {
    const Segment one = SegmentOf(seg);
    CompleteSib(session, one, s);
    return one.sibType;
  }
  // Bit 0x80 marks a payload with more than one part. The type is that of the last segment, not of
  // the first segment that follows it.
  if (Ref m = p[Pl::lastAndFirst])
    return SegmentOf(m[Pl::lastAndFirst_::lastSegmentShort]).sibType | 0x80;
  if (Ref m = p[Pl::lastAndComplete]) {
    Ref list = m[Pl::lastAndComplete_::completeSIB_List];
    CompleteList(session, list, s);
    // The first complete block gives the type, and the last segment stands in when the list is
    // empty. A list starting with type 7 gives 7 | 0x80 = 135.
    return (list.size() ? first(list)
                        : SegmentOf(m[Pl::lastAndComplete_::lastSegmentShort]).sibType) |
           0x80;
  }
  if (Ref m = p[Pl::lastAndCompleteAndFirst]) {
    Ref list = m[Pl::lastAndCompleteAndFirst_::completeSIB_List];
    CompleteList(session, list, s);
    return (list.size() ? first(list)
                        : SegmentOf(m[Pl::lastAndCompleteAndFirst_::lastSegmentShort]).sibType) |
           0x80;
  }
  if (Ref m = p[Pl::completeAndFirst]) {
    Ref list = m[Pl::completeAndFirst_::completeSIB_List];
    CompleteList(session, list, s);
    // With an empty list just the first segment is left, so its type is returned without the 0x80
    // mark.
    return list.size() ? first(list) | 0x80
                       : SegmentOf(m[Pl::completeAndFirst_::firstSegment]).sibType;
  }
  if (Ref list = p[Pl::completeSIB_List]) {
    CompleteList(session, list, s);
    if (list.size() == 0) return -1;
    const Segment head = SegmentOf(list[size_t(0)]);
    // Type 31 stands for an extension block whose real type is not in the segment header, so it is
    // settled by decoding. The result is returned without the 0x80 mark, however many entries the
    // list has.
    if (head.sibType == 31) return ExtensionKind(session, head);
    return head.sibType | (list.size() > 1 ? 0x80 : 0);
  }
  return -1;
}

// Lets through just the channel types that the switch in ChooseMessageKind handles. A new channel
// needs an entry in both places; otherwise it is turned away before decoding.
uint32_t KindPdu(int channelType) {
  switch (channelType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 57:
    case 58:
      return ChannelPdu(channelType);
    default:
      return asn1::kNoType;
  }
}

// Returns 0 just when no codec session is to be had. An unsupported channel, bad arguments, a
// failed decode and an exception all return 1 with the kind unwritten, so a caller has to preset
// the kind to notice them.
int ChooseMessageKind(int channelType, const uint8_t* data, int length, short* kind, void* record) {
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    rrc::family::CodecSession& session = *scope.get();
    const uint32_t pdu = KindPdu(channelType);
    // The negative length must be caught before the cast to size_t below, which would turn -1 into
    // a huge length.
    if (pdu == asn1::kNoType || data == nullptr || length < 0) return 1;
    asn1::DecodeResult r = session.tree().decode(pdu, data, size_t(length));
    if (!r) return 1;
    const asn1::Value* decoded = r.value;
    Ref top(decoded);
    Slots s(record);
    auto setKind = [&](int64_t k) {
      // A negative code means that there is no kind, as when BchKind finds none; the caller's
      // value then stays. The caller may also pass no place for the kind.
      if (kind != nullptr && k >= 0) *kind = short(k);
    };
    switch (channelType) {
      case 0:
        // On these channels the kind is the message's alternative, counted from 1 in the order of
        // the CHOICE.
        setKind(top[C::UL_CCCH_Message::message].choice());
        UlCcch(top[C::UL_CCCH_Message::message], s);
        break;
      case 1:
        setKind(top[C::UL_DCCH_Message::message].choice());
        UlDcch(session, top, s);
        break;
      case 2:
        setKind(top[C::DL_CCCH_Message::message].choice());
        DlCcch(top[C::DL_CCCH_Message::message], s);
        break;
      case 3:
        setKind(top[C::DL_DCCH_Message::message].choice());
        DlDcch(top, s);
        break;
      case 4: {
        Ref payload = top[C::BCCH_BCH_Message::message][P::SystemInformation_BCH::payload];
        // BchKind has already filled the slots when the kind is set, as the two come from one walk
        // through the payload.
        setKind(BchKind(session, payload, s));
        break;
      }
      case 5:
        setKind(top[C::BCCH_FACH_Message::message].choice());
        break;
      case 6:
        setKind(top[C::PCCH_Message::message].choice());
        Pcch(top[C::PCCH_Message::message], s);
        break;
      case 9:
        // Channel types 9, 10 and 11 hold a single kind of message, so they fill slots and leave
        // the caller's kind alone.
        HandoverToUtran(top, s);
        break;
      case 10:
        Mib(top, s);
        break;
      case 11:
        Sib1(top, s);
        break;
      case 57: {
        const uint32_t c = top[C::MCCH_Message::message].choice();
        // Alternatives 1 to 7 are reported as they are; everything else is folded into 8.
        setKind(c >= 1 && c <= 7 ? c : 8);
        break;
      }
      case 58:
        setKind(top[C::MSCH_Message::message].choice() == 1 ? 1 : 2);
        break;
      default:
        break;
    }
    return 1;
  } catch (...) {
    // An exception must not leave through the C interface. Slots written before it was thrown keep
    // their values.
    return 1;
  }
}

}  // namespace

}  // namespace rrc::umts

TOVAN_EXPORT int Sigvane_GetChosen(int channelType, const unsigned char* data, int length,
                                   short* kind, void* record) {
  return rrc::umts::ChooseMessageKind(channelType, data, length, kind, record);
}
