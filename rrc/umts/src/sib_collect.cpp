// The two rules of the SIB families over the family table: the complete SIBs
// of one BCCH-BCH message, and the segments of one SIB collected in the
// caller key's slot.

#include "sib_collect.h"

#include <string.h>

#include <algorithm>
#include <type_traits>

#include "rrc/family/bits.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using rrc::family::CodecSession;
using Bch = P::SystemInformation_BCH;
using Payload = Bch::payload_;

// Finds the SIBs of one family in BCCH-BCH messages and hands them to the caller's SibReader.
// WithPayload finds the slot for the key, decodes the message and runs one of two rules on its
// payload. Harvest reads complete SIBs and may store a first segment, while Collect joins segments
// over several calls and reads the SIB when its last one arrives. Both work on the same area of
// the slot, which keeps its state between calls, so segments must come in order and under one key.
// The rows of kFamilies hold what differs between families, and the rules consult them at each
// decision.
constexpr int kSib5 = 5, kSib6 = 6, kSib11 = 11, kSib5bis = 30, kExtensionType = 31;

// One row per family. Open to more rows: a family names its area, what it
// tracks and where its rules differ from the common ones.
constexpr SibFamily kFamilies[] = {
    {"transmit power",
     0,
     4,
     {{kSib5, I::SysInfoType5bis::type.id},
      {kSib5bis, I::SysInfoType5bis::type.id},
      {kSib6, I::SysInfoType6::type.id},
      {kSib11, I::SysInfoType11::type.id}},
     4,
     SibReading::kDecoded,
     SibSet({kSib5, kSib6, kSib11, kSib5bis}),
     SibSet({kSib5, kSib5bis, kSib11}),
     FirstSegmentRule::kTracked,
     OtherLastAndFirstRule::kStartTracked,
     CompleteAndFirstRule::kStoredTypes,
     SibSet({kSib5, kSib6, kSib11, kSib5bis}),
     0,
     true},
    // The band variant also takes a complete SysInfoType6, for its band.
    {"transmit power with band",
     0,
     4,
     {{kSib5, I::SysInfoType5bis::type.id},
      {kSib5bis, I::SysInfoType5bis::type.id},
      {kSib6, I::SysInfoType6::type.id},
      {kSib11, I::SysInfoType11::type.id}},
     4,
     SibReading::kDecoded,
     SibSet({kSib5, kSib6, kSib11, kSib5bis}),
     SibSet({kSib5, kSib5bis, kSib6, kSib11}),
     FirstSegmentRule::kTracked,
     OtherLastAndFirstRule::kStartTracked,
     CompleteAndFirstRule::kStoredTypes,
     SibSet({kSib5, kSib6, kSib11, kSib5bis}),
     0,
     true},
    {"RACH",
     0,
     kAnyChannel,
     {{kSib5, I::SysInfoType5::type.id}, {kSib5bis, I::SysInfoType5bis::type.id}},
     2,
     SibReading::kDecoded,
     kEverySib,
     SibSet({kSib5, kSib5bis}),
     FirstSegmentRule::kAlways,
     OtherLastAndFirstRule::kBreakOnCollectedType,
     CompleteAndFirstRule::kStoredTypes,
     SibSet({kSib5}),
     0,
     true},
    {"priority",
     0,
     kAnyChannel,
     {{kExtensionType, I::SysInfoType19::type.id}},
     1,
     SibReading::kDecoded,
     kEverySib,
     SibSet({kExtensionType}),
     FirstSegmentRule::kAlways,
     OtherLastAndFirstRule::kBreakOnCollectedType,
     CompleteAndFirstRule::kStoredTypes,
     SibSet({kExtensionType}),
     0,
     true},
    // Its reader decodes the bits itself and answers whether it found a cell
    // list; a completed collection is read whatever its SIB-Type.
    {"neighbour",
     1,
     120,
     {{kSib11, I::SysInfoType11::type.id}},
     1,
     SibReading::kBits,
     kEverySib,
     SibSet({kSib11}),
     FirstSegmentRule::kAlways,
     OtherLastAndFirstRule::kNothing,
     CompleteAndFirstRule::kNeighbour,
     SibSet({kSib11}),
     4096,
     false},
};
// FamilyOf uses the identifier as an index, so rows must stand in the order of SibFamilyId. This
// check finds a missing row but not two that were swapped.
static_assert(sizeof kFamilies / sizeof kFamilies[0] == size_t(SibFamilyId::kNeighbour) + 1);

void Set(int* status, int value) {
  if (status != nullptr) *status = value;
}

bool Tracked(const SibFamily& f, int sibType) {
  return TrackedPdu(f, sibType) != asn1::kNoType;
}

// One SIB of the family read from its bits: decoded as its tracked type and
// handed over, or handed over as bits (the reader's answer gives the status).
void ReadSib(CodecSession& s, const SibFamily& f, SibReader& reader, int sibType, uint32_t bitCount,
             const uint8_t* bits, SibSource from, int* status) {
  // In this mode the reader's answer replaces a status set before, so a finished collection can
  // still end as broken. It also receives the pointer and bit count unchecked. In decoded mode the
  // status is left alone, even if the SIB does not decode.
  if (f.reading == SibReading::kBits) {
    const bool found = reader.TakeBits(s, sibType, bitCount, bits, from);
    Set(status, found ? kSibCompleted : kSibBroken);
    return;
  }
  const uint32_t pdu = TrackedPdu(f, sibType);
  const size_t octets = (size_t(bitCount) + 7) / 8;
  if (pdu == asn1::kNoType || (bits == nullptr && octets > 0)) return;
  asn1::DecodeResult r = s.tree().decode(pdu, bits, octets);
  if (r) reader.Take(s, sibType, Ref(r.value), from);
}

void ReadSegmentSib(CodecSession& s, const SibFamily& f, SibReader& reader, const Segment& seg,
                    SibSource from, int* status) {
  ReadSib(s, f, reader, seg.sibType, seg.data.bitCount(), seg.data.bitOctets(), from, status);
}

// ---- HarvestCompleteSibs

struct Harvest {
  CodecSession& s;
  const SibFamily& f;
  SibReassemblyArea& a;
  SibReader& reader;
  int* status;

  void List(Ref list) {
    // In bits mode each SIB read sets the status, so the last one in the list determines it.
    for (size_t i = 0; i < list.size(); ++i) {
      const Segment seg = SegmentOf(list[i]);
      if (Tracked(f, seg.sibType)) ReadSegmentSib(s, f, reader, seg, SibSource::kList, status);
    }
  }
  void First(Ref first) {
    const Segment seg = SegmentOf(first);
    // Starting discards whatever the area was collecting, also a SIB of another type.
    if (InSet(f.messageStoresFirst, seg.sibType)) StartSibCollection(a, seg, status);
  }
  // A last or subsequent segment is left to the Collect rule. In the combined payloads the list is
  // read before the first segment is stored, so the status of the stored segment is the one that
  // remains.
  void Apply(Ref p) {
    if (Ref seg = p[Payload::firstSegment]) {
      First(seg);
    } else if (Ref m = p[Payload::lastAndFirst]) {
      First(m[Payload::lastAndFirst_::firstSegment]);
    } else if (Ref m = p[Payload::lastAndComplete]) {
      List(m[Payload::lastAndComplete_::completeSIB_List]);
    } else if (Ref list = p[Payload::completeSIB_List]) {
      List(list);
    } else if (Ref m = p[Payload::lastAndCompleteAndFirst]) {
      List(m[Payload::lastAndCompleteAndFirst_::completeSIB_List]);
      First(m[Payload::lastAndCompleteAndFirst_::firstSegment]);
    } else if (Ref m = p[Payload::completeAndFirst]) {
      List(m[Payload::completeAndFirst_::completeSIB_List]);
      First(m[Payload::completeAndFirst_::firstSegment]);
    } else if (Ref seg = p[Payload::completeSIB]) {
      const Segment sib = SegmentOf(seg);
      // A complete SIB is checked against its own set, not against the tracked types. Both
      // transmit power families track type 6, but only the band variant takes it from here.
      if (InSet(f.takenFromCompleteSib, sib.sibType))
        ReadSegmentSib(s, f, reader, sib, SibSource::kCompleteSib, status);
    }
  }
};

// ---- CollectSibSegments

struct Collect {
  CodecSession& s;
  const SibFamily& f;
  SibReassemblyArea& a;
  SibReader& reader;
  int* status;

  // The one answer of 0 among these rules: the collection is lost and must start again from a
  // first segment.
  int Break() {
    a.active = 0;
    Set(status, kSibBroken);
    return 0;
  }
  // Leaves the area untouched, whether or not the segment had anything to do with it.
  int GoesOn() {
    Set(status, kSibGoesOn);
    return 1;
  }
  int Start(const Segment& seg) {
    StartSibCollection(a, seg, status);
    return 1;
  }

  int FirstSegment(Ref first) {
    const Segment seg = SegmentOf(first);
    // Under kAlways any first segment replaces the running collection. Under the tracked rule a
    // SIB foreign to the family passes by and the collection survives.
    if (f.firstSegment == FirstSegmentRule::kAlways || Tracked(f, seg.sibType)) return Start(seg);
    return GoesOn();
  }

  int Subsequent(Ref part) {
    const Segment seg = SegmentOf(part);
    // Tested before the active mark, so a foreign segment is passed over even when nothing is
    // being collected.
    if (seg.sibType != a.sibType) return GoesOn();
    if (!a.active) return Break();
    // Reaching the limit already breaks. With a limit of 4096 and 3870 bits stored, 222 more give
    // 4092 and are appended, while 226 more give 4096 and are refused. A limit of 0 turns the test
    // off, and last segments are not subject to it.
    if (f.subsequentLimitBits > 0 &&
        int64_t(a.fillBits) + seg.data.bitCount() >= int64_t(f.subsequentLimitBits))
      return Break();
    if (!AppendSibSegment(a, seg.data)) return Break();
    return GoesOn();
  }

  // A last segment: completes the collection of its SIB.
  int Last(Ref part, bool statusWhenDiffers) {
    const Segment seg = SegmentOf(part);
    if (seg.sibType != a.sibType) {
      // Some families want the status left as it was for a foreign last segment; the collection
      // continues either way.
      if (statusWhenDiffers) Set(status, kSibGoesOn);
      return 1;
    }
    if (!a.active) return Break();
    if (!AppendSibSegment(a, seg.data)) return Break();
    // Closed before the reader runs, so an exception in it cannot leave a finished collection
    // open. The bits and fill count stay in the area and are read below.
    a.active = 0;
    Set(status, kSibCompleted);
    // The complete SIBs the message also carries are the message export's.
    ReadSib(s, f, reader, a.sibType, uint32_t(a.fillBits), a.data, SibSource::kCollection, status);
    return 1;
  }

  // lastAndFirst and lastAndCompleteAndFirst: the last part ends the
  // collection of its SIB, and then the first part is not stored.
  int LastAndFirst(Ref last, Ref first) {
    // A matching last part goes to Last even when nothing is active, and Last then breaks.
    if (SegmentOf(last).sibType == a.sibType) return Last(last, true);
    const Segment seg = SegmentOf(first);
    switch (f.otherLastAndFirst) {
      case OtherLastAndFirstRule::kStartTracked:
        // The last part here belongs to another SIB, yet an untracked first part still ends the
        // running collection.
        return Tracked(f, seg.sibType) ? Start(seg) : Break();
      case OtherLastAndFirstRule::kBreakOnCollectedType:
        // The first part is not stored under this rule. It breaks a collection of its own type,
        // since that SIB has started anew, and otherwise changes nothing but the status.
        return seg.sibType == a.sibType ? Break() : GoesOn();
      case OtherLastAndFirstRule::kNothing:
        break;
    }
    return 1;
  }

  int CompleteAndFirst(Ref first) {
    const Segment seg = SegmentOf(first);
    if (f.completeAndFirst == CompleteAndFirstRule::kNeighbour) {
      // The neighbour family breaks only if nothing is active. An active collection of the same
      // SIB is started afresh when its type is in the set.
      if (seg.sibType == a.sibType && !a.active) return Break();
      if (InSet(f.storedByCompleteAndFirst, seg.sibType)) return Start(seg);
      return 1;
    }
    // For the other families a restart of the collected SIB breaks, active or not. With type 11 in
    // the RACH area, a first segment of 5 is stored, while one of 11 breaks.
    if (seg.sibType == a.sibType) return Break();
    if (InSet(f.storedByCompleteAndFirst, seg.sibType)) return Start(seg);
    return GoesOn();
  }

  int Apply(Ref p) {
    if (Ref seg = p[Payload::firstSegment]) return FirstSegment(seg);
    if (Ref seg = p[Payload::subsequentSegment]) return Subsequent(seg);
    if (Ref seg = p[Payload::lastSegmentShort]) return Last(seg, true);
    // The short last segment above reports a differing SIB in any family; this form and
    // lastAndComplete leave that to the family's row.
    if (Ref seg = p[Payload::lastSegment]) return Last(seg, f.statusWhenLastDiffers);
    if (Ref m = p[Payload::lastAndComplete])
      return Last(m[Payload::lastAndComplete_::lastSegmentShort], f.statusWhenLastDiffers);
    if (Ref m = p[Payload::lastAndFirst])
      return LastAndFirst(m[Payload::lastAndFirst_::lastSegmentShort],
                          m[Payload::lastAndFirst_::firstSegment]);
    if (Ref m = p[Payload::lastAndCompleteAndFirst])
      return LastAndFirst(m[Payload::lastAndCompleteAndFirst_::lastSegmentShort],
                          m[Payload::lastAndCompleteAndFirst_::firstSegment]);
    if (Ref m = p[Payload::completeAndFirst])
      return CompleteAndFirst(m[Payload::completeAndFirst_::firstSegment]);
    // noSegment, complete SIBs and the spares.
    if (a.active) return GoesOn();
    // Nothing is being collected and nothing was found, so the status keeps the caller's value.
    return 1;
  }
};

// Decodes the BCCH-BCH message and runs the rule over its payload; 0 when the
// session cannot be set up, 1 when the message does not decode.
template <class Rule>
int WithPayload(SibFamilyId id, const uint8_t* data, int length, int* sibStatus, int key,
                SibReader& reader) {
  const SibFamily& f = FamilyOf(id);
  // The slot is looked up before the session is opened and before the input is checked.
  SibReassemblyBuffer* buffer = SlotBuffer(AcquireSlotForKey(key));
  try {
    rrc::family::SessionScope scope(Lib());
    if (!scope) return 0;
    if (buffer == nullptr || data == nullptr || length < 0) return 1;
    CodecSession& s = *scope.get();
    asn1::DecodeResult r = s.tree().decode(C::BCCH_BCH_Message::type, data, size_t(length));
    if (!r) return 1;
    // Families with the same area number share one collection under the same key. All but the
    // neighbour family use area 0, as do the text exports, so these need separate keys if their
    // collections are to run side by side.
    Rule rule{s, f, buffer->areas[f.area], reader, sibStatus};
    Ref payload = Ref(r.value)[C::BCCH_BCH_Message::message][Bch::payload];
    // Harvest has no result of its own, so a decoded message returns 1 whether or not it held a
    // SIB of the family.
    if constexpr (std::is_same_v<Rule, Harvest>) {
      rule.Apply(payload);
      return 1;
    } else {
      return rule.Apply(payload);
    }
  } catch (...) {
    return 0;
  }
}

}  // namespace

// The index is not checked, so the identifier must be one that has a row.
const SibFamily& FamilyOf(SibFamilyId id) {
  return kFamilies[size_t(id)];
}

// Gives the type to decode a SIB-Type as, or kNoType if the family does not track it. For RACH, 30
// gives SysInfoType5bis and 11 gives kNoType.
uint32_t TrackedPdu(const SibFamily& f, int sibType) {
  for (int i = 0; i < f.trackedCount; ++i)
    if (f.tracked[i].sibType == sibType) return f.tracked[i].pdu;
  return asn1::kNoType;
}

void StartSibCollection(SibReassemblyArea& a, const Segment& seg, int* sibStatus) {
  // The area is zero past its fill (appends write no further than one byte
  // past it), so zeroing what the last collection used zeroes it all.
  const size_t used = std::min(sizeof a.data, size_t(std::max(a.fillBits, 0) + 7) / 8 + 1);
  // Must run before fillBits is overwritten, as the old fill tells how much to clear. An old fill
  // of 226 bits clears (226 + 7) / 8 + 1 = 30 bytes.
  memset(a.data, 0, used);
  a.active = 1;
  a.sibType = seg.sibType;
  a.fillBits = int(seg.data.bitCount());
  a.base = a.data;
  rrc::family::CopyBitString(a.data, sizeof a.data, 0, seg.data.bitOctets(), seg.data.bitCount());
  Set(sibStatus, kSibFirstStored);
}

// Joins the segment at bit level, directly after the last stored bit. After 222 bits the next
// segment begins at bit 6 of byte 27, as 222 = 27 * 8 + 6. The function does not check that a
// collection is active; callers do.
bool AppendSibSegment(SibReassemblyArea& a, Ref data) {
  const size_t bits = data.bitCount();
  // Filling the area exactly is allowed. A segment that would pass its end is not copied in part:
  // the collection is closed and the caller sets the status.
  if (size_t(a.fillBits) + bits > kAreaBytes * 8) {
    a.active = 0;
    return false;
  }
  rrc::family::CopyBitString(a.data, sizeof a.data, size_t(a.fillBits), data.bitOctets(), bits);
  a.fillBits += int(bits);
  return true;
}

// Returns 1 also when the message does not decode or holds nothing for the family, so results are
// to be judged by what the reader received.
int HarvestCompleteSibs(SibFamilyId id, const uint8_t* data, int length, int* sibStatus, int key,
                        SibReader& reader) {
  return WithPayload<Harvest>(id, data, length, sibStatus, key, reader);
}

int CollectSibSegments(SibFamilyId id, int channelType, const uint8_t* data, int length,
                       int* sibStatus, int key, SibReader& reader) {
  const SibFamily& f = FamilyOf(id);
  // Answers 1 before the slot is touched, so a message of another channel neither breaks a
  // collection nor changes the status.
  if (f.collectChannel != kAnyChannel && channelType != f.collectChannel) return 1;
  return WithPayload<Collect>(id, data, length, sibStatus, key, reader);
}

}  // namespace rrc::umts
