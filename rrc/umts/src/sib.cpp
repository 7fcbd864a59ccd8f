// System information: one SIB decoded from its SIB-Type and bits, the
// BCCH-BCH sections of the text exports and the reassembly of segmented SIBs
// in the caller's decoder slot.

#include <string.h>

#include "platform/export.h"
#include "sib_collect.h"
#include "umts.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using rrc::family::CodecSession;
using Bch = P::SystemInformation_BCH;
using Payload = Bch::payload_;

// Turns system information into value-notation text and joins segmented SIBs over several calls.
// DecodeSibByType does the central work: it picks the type for a SIB-Type, decodes the bits and
// prints them through the session. BcchBchSections prints the complete SIBs of a message and
// starts a collection when it meets a first segment. SigvaneSIBSub passes the following messages
// to Reassemble, which appends to the same area and prints the SIB once its last segment is there.
// Reassemble itself starts no collection, so the first segment must have been stored before, in
// the slot of the same key.
enum SibStatus { kFirstStored = 1, kGoesOn = 2, kCompleted = 3, kDropped = 4 };

// The extension type covers several SIBs, so it has no row in SibPdu; DecodeSibByType tries the
// candidates itself.
constexpr int kExtensionType = 31;

// The PDU type of each SIB-Type up to schedulingBlock2 and SIB type 5bis;
// kNoType for the dummies.
uint32_t SibPdu(int sibType) {
  // The position is the SIB-Type value, so the order must not change. From 14 on the value differs
  // from the SIB's number: 18 is SysInfoType14 and 26 is SysInfoType18.
  static const uint32_t kTypes[] = {
      I::MasterInformationBlock::type.id,
      I::SysInfoType1::type.id,
      I::SysInfoType2::type.id,
      I::SysInfoType3::type.id,
      I::SysInfoType4::type.id,
      I::SysInfoType5bis::type.id,
      I::SysInfoType6::type.id,
      I::SysInfoType7::type.id,
      asn1::kNoType,
      asn1::kNoType,
      asn1::kNoType,
      I::SysInfoType11::type.id,
      I::SysInfoType12::type.id,
      I::SysInfoType13::type.id,
      I::SysInfoType13_1::type.id,
      I::SysInfoType13_2::type.id,
      I::SysInfoType13_3::type.id,
      I::SysInfoType13_4::type.id,
      I::SysInfoType14::type.id,
      I::SysInfoType15::type.id,
      I::SysInfoType15_1::type.id,
      I::SysInfoType15_2::type.id,
      I::SysInfoType15_3::type.id,
      I::SysInfoType16::type.id,
      I::SysInfoType17::type.id,
      I::SysInfoType15_4::type.id,
      I::SysInfoType18::type.id,
      I::SysInfoTypeSB1::type.id,
      I::SysInfoTypeSB2::type.id,
      I::SysInfoType15_5::type.id,
      I::SysInfoType5bis::type.id,
  };
  static_assert(sizeof kTypes / sizeof kTypes[0] == 31);
  // Also catches the -1 of a segment without a SIB-Type.
  return sibType >= 0 && sibType < 31 ? kTypes[sibType] : asn1::kNoType;
}

// Does not clear the text; the exports do that before they decode.
void Print(CodecSession& s, const asn1::Value* v) {
  asn1::InPlace inPlace;
  inPlace.tree = &s.tree();
  asn1::printValueNotation(s.schema(), v, CodecSession::Sink, &s, inPlace);
}

}  // namespace

// A SysInfoType11bis counts only with one of its four optional components.
bool Has11bisComponent(Ref v) {
  using T = I::SysInfoType11bis;
  // With every component optional, bits of another SIB may decode as an empty 11bis. This test
  // makes DecodeSibByType reject such a result and go on to SysInfoType20.
  return v[T::measurementControlSysInfo].present() ||
         v[T::measurementControlSysInfo_LCR].present() ||
         v[T::measurementControlSysInfoExtensionAddon_r5].present() ||
         v[T::v7b0NonCriticalExtensions].present();
}

// Serves all segment kinds by trying the fields of each kind until one is present. An entry
// without a SIB-Type gives -1, which the type tables answer with no type.
Segment SegmentOf(Ref r) {
  Segment s;
  Ref t = r[P::FirstSegment::sib_Type];
  if (!t) t = r[P::FirstSegmentShort::sib_Type];
  if (!t) t = r[P::SubsequentSegment::sib_Type];
  if (!t) t = r[P::LastSegmentShort::sib_Type];
  if (!t) t = r[P::LastSegment::sib_Type];
  if (!t) t = r[P::CompleteSIB::sib_Type];
  if (!t) t = r[P::CompleteSIBshort::sib_Type];
  Ref d = r[P::FirstSegment::sib_Data_fixed];
  if (!d) d = r[P::FirstSegmentShort::sib_Data_variable];
  if (!d) d = r[P::SubsequentSegment::sib_Data_fixed];
  if (!d) d = r[P::LastSegmentShort::sib_Data_variable];
  if (!d) d = r[P::LastSegment::sib_Data_fixed];
  if (!d) d = r[P::CompleteSIB::sib_Data_fixed];
  if (!d) d = r[P::CompleteSIBshort::sib_Data_variable];
  s.sibType = int(t.enumerated(-1));
  s.data = d;
  return s;
}

namespace {

bool PrintSegmentSib(CodecSession& s, const Segment& seg) {
  return DecodeSibByType(s, seg.data.bitCount(), seg.data.bitOctets(), seg.sibType);
}

// The result for each SIB is ignored, so one that does not decode does not keep the rest from
// being printed.
void PrintList(CodecSession& s, Ref list) {
  for (size_t i = 0; i < list.size(); ++i) PrintSegmentSib(s, SegmentOf(list[i]));
}

// The bits and the SIB-Type stay in the area. Only the cleared active mark makes later segments of
// that SIB be refused until a new first segment is stored.
void Drop(SibReassemblyArea& a, int* status) {
  if (status != nullptr) *status = kDropped;
  a.active = 0;
}

void Set(int* status, int value) {
  if (status != nullptr) *status = value;
}

// ReassembleSibSegments: the completed SIB's text, or nullptr.
const char* Reassemble(int channelType, const uint8_t* data, int length, int* outLength,
                       int* status, SibReassemblyArea& a) {
  rrc::family::Library& lib = Lib();
  rrc::family::SessionScope scope(lib);
  if (!scope) return nullptr;
  CodecSession& s = *scope.get();
  // Done before any check, so a call that completes nothing does not leave the text of an earlier
  // SIB behind.
  lib.text().Clear();
  if (channelType != 4) {
    Drop(a, status);
    return nullptr;
  }
  asn1::DecodeResult r = data != nullptr && length >= 0
                             ? s.tree().decode(C::BCCH_BCH_Message::type, data, size_t(length))
                             : asn1::DecodeResult{};
  if (!r) {
    // A message that does not decode leaves the collection as it is, and the status is written
    // only if one is running.
    if (a.active) Set(status, kGoesOn);
    return nullptr;
  }
  Ref p = Ref(r.value)[C::BCCH_BCH_Message::message][Bch::payload];
  Segment last;
  bool complete = false;
  // A last segment of the SIB being collected: complete; of another SIB:
  // go on; while nothing is collected: drop.
  auto lastOf = [&](Ref seg) {
    last = SegmentOf(seg);
    if (last.sibType != a.sibType)
      Set(status, kGoesOn);
    else if (!a.active)
      Drop(a, status);
    else
      complete = true;
  };
  auto firstOf = [&](Ref seg) {
    // A new start of the same SIB means the rest of the old one will not come. With type 11 in the
    // area, a first segment of 11 drops it and one of 5 leaves it running.
    if (SegmentOf(seg).sibType == a.sibType)
      Drop(a, status);
    else
      Set(status, kGoesOn);
  };
  if (Ref seg = p[Payload::subsequentSegment]) {
    Segment sub = SegmentOf(seg);
    // The type is compared before the active mark, so segments of other SIBs interleaved with the
    // collection do not disturb it.
    if (sub.sibType != a.sibType) {
      Set(status, kGoesOn);
    } else if (!a.active) {
      Drop(a, status);
    } else if (AppendSibSegment(a, sub.data)) {
      Set(status, kGoesOn);
    } else {
      Drop(a, status);
    }
  } else if (Ref seg = p[Payload::lastSegmentShort]) {
    lastOf(seg);
  } else if (Ref seg = p[Payload::lastSegment]) {
    lastOf(seg);
  } else if (Ref m = p[Payload::lastAndComplete]) {
    lastOf(m[Payload::lastAndComplete_::lastSegmentShort]);
  } else if (Ref m = p[Payload::lastAndFirst]) {
    Ref seg = m[Payload::lastAndFirst_::lastSegmentShort];
    // The last part has priority if it belongs to the collected SIB, and the first part is then
    // ignored. Otherwise the first part decides between dropping and going on.
    if (SegmentOf(seg).sibType == a.sibType)
      lastOf(seg);
    else
      firstOf(m[Payload::lastAndFirst_::firstSegment]);
  } else if (Ref m = p[Payload::lastAndCompleteAndFirst]) {
    Ref seg = m[Payload::lastAndCompleteAndFirst_::lastSegmentShort];
    if (SegmentOf(seg).sibType == a.sibType)
      lastOf(seg);
    else
      firstOf(m[Payload::lastAndCompleteAndFirst_::firstSegment]);
  } else if (Ref seg = p[Payload::firstSegment]) {
    firstOf(seg);
  } else if (Ref m = p[Payload::completeAndFirst]) {
    firstOf(m[Payload::completeAndFirst_::firstSegment]);
  } else if (a.active) {
    Set(status, kGoesOn);
  }
  if (!complete) return nullptr;
  // All the last-segment branches meet here, so the final append and its overflow check exist
  // once.
  if (!AppendSibSegment(a, last.data)) {
    Drop(a, status);
    return nullptr;
  }
  // The collection is closed and marked as dropped before decoding. A SIB that fails to decode, or
  // an exception, thus leaves that state, and only a printed SIB replaces it with kCompleted.
  Set(status, kDropped);
  a.active = 0;
  if (!DecodeSibByType(s, uint32_t(a.fillBits), a.data, a.sibType)) return nullptr;
  Set(status, kCompleted);
  if (outLength != nullptr) *outLength = lib.text().Length();
  return lib.text().Text();
}

}  // namespace

// Returns false, with nothing printed, when the type has no row or the bits do not decode. The
// bits are read from the first bit of the buffer.
bool DecodeSibByType(CodecSession& s, uint32_t bitCount, const uint8_t* bits, int sibType) {
  // A SIB need not end on an octet boundary: 226 bits take (226 + 7) / 8 = 29 octets.
  const size_t octets = (size_t(bitCount) + 7) / 8;
  if (bits == nullptr && octets > 0) return false;
  if (sibType == kExtensionType) {
    // The bits do not say which extension SIB they hold, so the first type that decodes is taken.
    // The order 19, 11bis, 20 therefore affects the result.
    asn1::DecodeResult r = s.tree().decode(I::SysInfoType19::type, bits, octets);
    if (!r) {
      r = s.tree().decode(I::SysInfoType11bis::type, bits, octets);
      if (r && !Has11bisComponent(Ref(r.value))) r = asn1::DecodeResult{};
    }
    if (!r) r = s.tree().decode(I::SysInfoType20::type, bits, octets);
    if (!r) return false;
    Print(s, r.value);
    return true;
  }
  const uint32_t type = SibPdu(sibType);
  if (type == asn1::kNoType) return false;
  asn1::DecodeResult r = s.tree().decode(type, bits, octets);
  if (!r) return false;
  Print(s, r.value);
  return true;
}

void BcchBchSections(CodecSession& s, asn1::Ref message, int slot, int* sibStatus) {
  SibReassemblyBuffer* buffer = SlotBuffer(slot);
  if (buffer == nullptr) return;
  // Area 0 is the one SigvaneSIBSub continues, which links the two for the same slot.
  SibReassemblyArea& a = buffer->areas[0];
  Ref p = message[C::BCCH_BCH_Message::message][Bch::payload];
  if (Ref seg = p[Payload::firstSegment]) {
    StartSibCollection(a, SegmentOf(seg), sibStatus);
  } else if (Ref m = p[Payload::lastAndFirst]) {
    StartSibCollection(a, SegmentOf(m[Payload::lastAndFirst_::firstSegment]), sibStatus);
  } else if (Ref m = p[Payload::lastAndComplete]) {
    // The last segment in this payload is not used here; SigvaneSIBSub handles it when given the
    // same message.
    PrintList(s, m[Payload::lastAndComplete_::completeSIB_List]);
  } else if (Ref m = p[Payload::lastAndCompleteAndFirst]) {
    PrintList(s, m[Payload::lastAndCompleteAndFirst_::completeSIB_List]);
    StartSibCollection(a, SegmentOf(m[Payload::lastAndCompleteAndFirst_::firstSegment]), sibStatus);
  } else if (Ref list = p[Payload::completeSIB_List]) {
    PrintList(s, list);
  } else if (Ref m = p[Payload::completeAndFirst]) {
    PrintList(s, m[Payload::completeAndFirst_::completeSIB_List]);
    StartSibCollection(a, SegmentOf(m[Payload::completeAndFirst_::firstSegment]), sibStatus);
  } else if (Ref seg = p[Payload::completeSIB]) {
    PrintSegmentSib(s, SegmentOf(seg));
  }
}

}  // namespace rrc::umts

// Returns the text on the call that completes a SIB and nullptr on the others, where outLength is
// not written. The status tells whether to continue.
TOVAN_EXPORT const char* SigvaneSIBSub(int channelType, const unsigned char* data, int length,
                                       int* outLength, int* sibStatus, int key) {
  using namespace rrc::umts;
  SibReassemblyBuffer* buffer = SlotBuffer(AcquireSlotForKey(key));
  if (buffer == nullptr) return nullptr;
  try {
    return Reassemble(channelType, data, length, outLength, sibStatus, buffer->areas[0]);
  } catch (...) {
    Lib().text().Clear();
    return nullptr;
  }
}

TOVAN_EXPORT const char* Sigvane_DecodeSibType(const unsigned char* data, int lengthInOctets,
                                               int sibType, int* outLength) {
  using namespace rrc::umts;
  rrc::family::Library& lib = Lib();
  try {
    rrc::family::SessionScope scope(lib);
    if (!scope) return nullptr;
    lib.text().Clear();
    // The limit keeps the bit count within 31 bits: 268435455 octets are 2147483640 bits. Input
    // outside the range, or a SIB that does not decode, returns the cleared text, not nullptr.
    if (data != nullptr && lengthInOctets > 0 && lengthInOctets <= INT32_MAX / 8)
      DecodeSibByType(*scope.get(), uint32_t(lengthInOctets) * 8, data, sibType);
    if (outLength != nullptr) *outLength = lib.text().Length();
    return lib.text().Text();
  } catch (...) {
    lib.text().Clear();
    return nullptr;
  }
}
