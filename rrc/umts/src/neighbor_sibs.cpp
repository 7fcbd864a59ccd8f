// The neighbour-list exports' complete SysInfoType11s and their collection
// of segmented ones in the second area of the caller's slot.

#include "neighbor_sibs.h"

#include <string.h>

#include "rrc/family/bits.h"

namespace rrc::umts {
namespace {

using asn1::Ref;
using Payload = P::SystemInformation_BCH::payload_;

// The value between these, 3, comes from the reader when a completed SIB yielded a cell list; the
// reader may also return 4.
enum SibStatus { kFirstStored = 1, kGoesOn = 2, kDropped = 4 };

constexpr int kSib11 = 11;
// A collection breaks when its subsequent segments reach this many bits.
constexpr size_t kNeighbourLimitBits = 4096;

void Set(int* status, int value) {
  if (status != nullptr) *status = value;
}

// Replaces whatever was being collected, even if unfinished. The area is cleared before the copy
// so that bits past the segment are zero.
void Start(SibReassemblyArea& a, const Segment& seg, int* status) {
  a.active = 1;
  a.sibType = seg.sibType;
  a.fillBits = int(seg.data.bitCount());
  memset(a.data, 0, sizeof a.data);
  a.base = a.data;
  rrc::family::CopyBitString(a.data, sizeof a.data, 0, seg.data.bitOctets(), seg.data.bitCount());
  Set(status, kFirstStored);
}

// Returns 0 so that callers can pass it straight on as the export's result. Only active is
// lowered; sibType stays and is still compared with later segments.
int Break(SibReassemblyArea& a, int* status) {
  a.active = 0;
  Set(status, kDropped);
  return 0;
}

// Appends a segment's bits; false when they would pass the data area.
bool Append(SibReassemblyArea& a, Ref data) {
  const size_t bits = data.bitCount();
  // fillBits lives in the caller's slot, so a negative value is refused before the cast would turn
  // it into a huge size. Filling the area exactly is allowed.
  if (a.fillBits < 0 || size_t(a.fillBits) + bits > kAreaBytes * 8) return false;
  rrc::family::CopyBitString(a.data, sizeof a.data, size_t(a.fillBits), data.bitOctets(), bits);
  a.fillBits += int(bits);
  return true;
}

int ReadSegment(const Segment& s, int* status, const Sib11Reader& read) {
  const int st = read(s.data.bitOctets(), s.data.bitCount());
  Set(status, st);
  return st;
}

void ReadList(Ref list, int* status, const Sib11Reader& read) {
  // Each SysInfoType11 in the list overwrites the status, so the last one decides it.
  for (size_t i = 0; i < list.size(); ++i) {
    const Segment s = SegmentOf(list[i]);
    if (s.sibType == kSib11) ReadSegment(s, status, read);
  }
}

// A last segment: of another SIB nothing (no status), of the collected SIB
// while nothing is collected a break, else the completed SIB is read.
int Last(Ref segment, SibReassemblyArea& a, int* status, const Sib11Reader& read) {
  const Segment s = SegmentOf(segment);
  // The type is compared before active, so the end of an unrelated SIB can't break a collection.
  if (s.sibType != a.sibType) return 1;
  if (!a.active) return Break(a, status);
  if (!Append(a, s.data)) return Break(a, status);
  // Lowered before the read, so the collection counts as finished whatever the reader returns or
  // throws.
  a.active = 0;
  Set(status, read(a.data, uint32_t(a.fillBits)));
  return 1;
}

}  // namespace

// Last segments in combined payloads are passed over here; CollectNeighbourSegments deals with
// them.
void HarvestNeighbourSibs(Ref p, SibReassemblyArea& a, int* status, const Sib11Reader& read) {
  if (Ref seg = p[Payload::firstSegment]) {
    Start(a, SegmentOf(seg), status);
  } else if (Ref m = p[Payload::lastAndFirst]) {
    Start(a, SegmentOf(m[Payload::lastAndFirst_::firstSegment]), status);
  } else if (Ref list = p[Payload::completeSIB_List]) {
    ReadList(list, status, read);
  } else if (Ref m = p[Payload::lastAndComplete]) {
    ReadList(m[Payload::lastAndComplete_::completeSIB_List], status, read);
  } else if (Ref m = p[Payload::lastAndCompleteAndFirst]) {
    ReadList(m[Payload::lastAndCompleteAndFirst_::completeSIB_List], status, read);
    // Comes after ReadList so that the status ends as 1 for the new collection, not as the result
    // of a complete SIB.
    Start(a, SegmentOf(m[Payload::lastAndCompleteAndFirst_::firstSegment]), status);
  } else if (Ref m = p[Payload::completeAndFirst]) {
    ReadList(m[Payload::completeAndFirst_::completeSIB_List], status, read);
    Start(a, SegmentOf(m[Payload::completeAndFirst_::firstSegment]), status);
  } else if (Ref c = p[Payload::completeSIB]) {
    const Segment s = SegmentOf(c);
    if (s.sibType == kSib11) ReadSegment(s, status, read);
  }
}

int CollectNeighbourSegments(Ref p, SibReassemblyArea& a, int* status, const Sib11Reader& read) {
  if (Ref seg = p[Payload::firstSegment]) {
    Start(a, SegmentOf(seg), status);
    return 1;
  }
  if (Ref seg = p[Payload::subsequentSegment]) {
    const Segment s = SegmentOf(seg);
    // Another SIB's segment may arrive in between: it is ignored and the status says that
    // collecting goes on.
    if (s.sibType != a.sibType) {
      Set(status, kGoesOn);
      return 1;
    }
    if (!a.active) return Break(a, status);
    // Reaching the limit already breaks: 3,900 bits held plus 196 make 4,096 and break, plus 195
    // make 4,095 and go on. A last segment isn't held to this limit, only to the size of the area.
    if (a.fillBits < 0 || size_t(a.fillBits) + s.data.bitCount() >= kNeighbourLimitBits ||
        !Append(a, s.data))
      return Break(a, status);
    Set(status, kGoesOn);
    return 1;
  }
  if (Ref seg = p[Payload::lastSegmentShort]) return Last(seg, a, status, read);
  if (Ref seg = p[Payload::lastSegment]) return Last(seg, a, status, read);
  if (Ref m = p[Payload::lastAndComplete])
    return Last(m[Payload::lastAndComplete_::lastSegmentShort], a, status, read);
  // A last part of another SIB leaves the collection and its first segment
  // alone.
  if (Ref m = p[Payload::lastAndFirst])
    return Last(m[Payload::lastAndFirst_::lastSegmentShort], a, status, read);
  if (Ref m = p[Payload::lastAndCompleteAndFirst])
    return Last(m[Payload::lastAndCompleteAndFirst_::lastSegmentShort], a, status, read);
  if (Ref m = p[Payload::completeAndFirst]) {
    const Segment first = SegmentOf(m[Payload::completeAndFirst_::firstSegment]);
    // Tested before the start below, so when nothing is being collected a first segment of the
    // type last held breaks instead of starting anew.
    if (first.sibType == a.sibType && !a.active) return Break(a, status);
    // Unlike a lone first segment, which starts a collection for any type, this one starts only
    // for SysInfoType11 and otherwise leaves area and status alone.
    if (first.sibType == kSib11) Start(a, first, status);
    return 1;
  }
  // A payload without a segment leaves the collection intact; the status is written only while one
  // is running.
  if (a.active) Set(status, kGoesOn);
  return 1;
}

}  // namespace rrc::umts
