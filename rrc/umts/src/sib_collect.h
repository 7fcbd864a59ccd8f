#pragma once
// The SIB families: extraction exports that take values out of system
// information, each as a pair. The message export reads the complete SIBs of
// one BCCH-BCH message and starts a collection when the message begins a
// segmented SIB (HarvestCompleteSibs); its _SIB twin appends the segments
// that follow in the caller key's slot and reads the SIB once its last
// segment has arrived (CollectSibSegments). Both rules are written once; a
// row of the family table says what a family does differently, and the
// family's reader what it takes from a SIB.

#include <stdint.h>

#include <initializer_list>

#include "umts.h"

namespace rrc::umts {

// The SIB status both exports of a family write through the caller's
// pointer.
enum SibStatusValue : int {
  kSibFirstStored = 1,  // a collection has started
  kSibGoesOn = 2,       // the message did not end the collection
  kSibCompleted = 3,    // a collection was completed
  kSibBroken = 4,       // the collection broke (result 0), or no values
};

// The rows of the family table.
enum class SibFamilyId { kTxPower, kTxPowerBand, kRach, kPriority, kNeighbour };

// A set of SIB-Types (0 to 31), one bit each.
using SibTypes = uint32_t;
constexpr SibTypes SibSet(std::initializer_list<int> types) {
  SibTypes s = 0;
  for (int t : types) s |= SibTypes(1) << t;
  return s;
}
inline constexpr SibTypes kEverySib = 0xFFFFFFFFu;
constexpr bool InSet(SibTypes set, int sibType) {
  return sibType >= 0 && sibType < 32 && ((set >> sibType) & 1) != 0;
}

// How the family reads a SIB: decoded as the PDU type of its SIB-Type and
// handed over as a value, or as bits that its reader decodes itself (then the
// reader's answer sets the status: 3 found, 4 not).
enum class SibReading { kDecoded, kBits };
// A firstSegment given to the _SIB export: stored when its SIB-Type is
// tracked, or always.
enum class FirstSegmentRule { kTracked, kAlways };
// lastAndFirst and lastAndCompleteAndFirst whose last part belongs to another
// SIB than the collected one: start from a tracked first part (break on any
// other); break when the first part is of the collected type (status 2
// otherwise); or nothing at all.
enum class OtherLastAndFirstRule { kStartTracked, kBreakOnCollectedType, kNothing };
// completeAndFirst given to the _SIB export: the common rule over the
// family's stored types, or the neighbour family's.
enum class CompleteAndFirstRule { kStoredTypes, kNeighbour };

// The _SIB export serves every channel type (it takes none).
inline constexpr int kAnyChannel = -1;

struct TrackedSib {
  int sibType;
  uint32_t pdu;
};

struct SibFamily {
  const char* name;
  int area;               // the slot's reassembly area
  int collectChannel;     // the channel type the _SIB export serves
  TrackedSib tracked[4];  // SIB-Types read and the PDU type of each
  int trackedCount;
  SibReading reading;
  SibTypes messageStoresFirst;  // first segments the message export stores
  SibTypes takenFromCompleteSib;
  FirstSegmentRule firstSegment;
  OtherLastAndFirstRule otherLastAndFirst;
  CompleteAndFirstRule completeAndFirst;
  SibTypes storedByCompleteAndFirst;
  // Subsequent segments that bring the collection to this many bits or more
  // break it; 0 leaves only the area's end.
  int subsequentLimitBits;
  // lastSegment and lastAndComplete of another SIB write status 2.
  bool statusWhenLastDiffers;
};

const SibFamily& FamilyOf(SibFamilyId id);
// The PDU type the family decodes a SIB-Type as; asn1::kNoType when it does
// not track it.
uint32_t TrackedPdu(const SibFamily& f, int sibType);

// Where a SIB handed to a reader came from.
enum class SibSource { kCompleteSib, kList, kCollection };

// What an export takes from the SIBs of its family.
class SibReader {
 public:
  virtual ~SibReader() = default;
  // A tracked SIB, decoded (SibReading::kDecoded).
  virtual void Take(rrc::family::CodecSession&, int /*sibType*/, asn1::Ref /*sib*/, SibSource) {}
  // A SIB's bits (SibReading::kBits); true when it gave values.
  virtual bool TakeBits(rrc::family::CodecSession&, int /*sibType*/, uint32_t /*bitCount*/,
                        const uint8_t* /*bits*/, SibSource) {
    return false;
  }
};

// The message export's rule: 0 when the session cannot be set up, 1
// otherwise (also when the message does not decode).
int HarvestCompleteSibs(SibFamilyId id, const uint8_t* data, int length, int* sibStatus, int key,
                        SibReader& reader);

// The _SIB export's rule: 1 at once for a channel type the family does not
// serve; 0 when the session cannot be set up or the collection breaks; 1
// otherwise.
int CollectSibSegments(SibFamilyId id, int channelType, const uint8_t* data, int length,
                       int* sibStatus, int key, SibReader& reader);

// ---- the collection itself, shared with the text exports
// Starts a collection from a first segment; status 1.
void StartSibCollection(SibReassemblyArea& a, const Segment& seg, int* sibStatus);
// Appends a segment's bits; false (the collection inactive) when they would
// pass the data area.
bool AppendSibSegment(SibReassemblyArea& a, asn1::Ref data);

}  // namespace rrc::umts
