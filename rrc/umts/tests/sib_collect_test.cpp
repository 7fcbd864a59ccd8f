// The two rules of the SIB families over the family table, run directly with
// a reader that records what it is handed: each payload choice against each
// family and area state, with the status and result it gives.

#include "sib_collect.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "asn1/encode.h"
#include "minimal_value.h"

namespace rrc::umts {

// The library object of this test (the library's own lives with its text
// exports).
rrc::family::Library& Lib() {
  // One buffer and one library object serve the whole test program, made on the first call. The
  // rules under test reach them through Lib(), so the function has to stand outside the unnamed
  // namespace, and a setting made on the object lasts across tests until it is changed back.
  static char text[100000];
  static rrc::family::Library library(asn1::umts::schema(), text, sizeof text);
  return library;
}

namespace {

using Bytes = std::vector<uint8_t>;
using Id = SibFamilyId;

constexpr int kNone = -1;  // no status written
// The rules and Area() are given the same key and so meet in the same slot. That lets a test set
// up an area before a call and look at it afterwards.
constexpr int kKey = 7;

Bytes Encode(const std::string& text) {
  asn1::EncodeResult e = asn1::encodeValueText(asn1::umts::schema(), text);
  // A failure prints the first 300 characters of the value text, enough to see the payload choice
  // and the SIB-Type.
  EXPECT_TRUE(e.ok) << e.error << "\n" << text.substr(0, 300);
  return e.bytes;
}

// Gives the value name for a SIB-Type number; 30 and 31 are 5bis and extensionType. A number
// without a case of its own comes out as type 3, so a test that needs another SIB-Type has to add
// its case first.
std::string Name(int sibType) {
  switch (sibType) {
    case 5:
      return "systemInformationBlockType5";
    case 6:
      return "systemInformationBlockType6";
    case 7:
      return "systemInformationBlockType7";
    case 11:
      return "systemInformationBlockType11";
    case 12:
      return "systemInformationBlockType12";
    case 30:
      return "systemInformationBlockType5bis";
    case 31:
      return "extensionType";
    default:
      return "systemInformationBlockType3";
  }
}

std::string Zeros(size_t n) {
  return "'" + std::string(n, '0') + "'B";
}

std::string Bch(const std::string& payload) {
  return "value BCCH-BCH-Message ::= { message { sfn-Prime 0, payload " + payload + " } }";
}

// Index 2 fits the seg-Count 3 of the first segments and the index 1 of the subsequent ones,
// counting from 0. The short forms carry 8 data bits.
std::string LastShort(int t) {
  return "{ sib-Type " + Name(t) + ", segmentIndex 2, sib-Data-variable " + Zeros(8) + " }";
}
std::string FirstShort(int t) {
  return "{ sib-Type " + Name(t) + ", seg-Count 3, sib-Data-variable " + Zeros(8) + " }";
}
std::string CompleteList(int t) {
  return "{ { sib-Type " + Name(t) + ", sib-Data-variable " + Zeros(8) + " } }";
}

// The fixed-size parts need their exact length to encode: 222 bits in first, subsequent and last
// segments, 226 in a complete SIB.
Bytes First(int t) {
  return Encode(Bch("firstSegment : { sib-Type " + Name(t) + ", seg-Count 3, sib-Data-fixed " +
                    Zeros(222) + " }"));
}
Bytes Subsequent(int t) {
  return Encode(Bch("subsequentSegment : { sib-Type " + Name(t) +
                    ", segmentIndex 1, sib-Data-fixed " + Zeros(222) + " }"));
}
Bytes LastShortMessage(int t) {
  return Encode(Bch("lastSegmentShort : " + LastShort(t)));
}
Bytes Last(int t) {
  return Encode(Bch("lastSegment : { sib-Type " + Name(t) + ", segmentIndex 2, sib-Data-fixed " +
                    Zeros(222) + " }"));
}
// The two SIB-Types are given apart, because the last segment ends one SIB while the first segment
// begins another. The rows below depend on which of the two matches the area.
Bytes LastAndFirst(int last, int first) {
  return Encode(Bch("lastAndFirst : { lastSegmentShort " + LastShort(last) + ", firstSegment " +
                    FirstShort(first) + " }"));
}
Bytes LastAndComplete(int last, int complete) {
  return Encode(Bch("lastAndComplete : { lastSegmentShort " + LastShort(last) +
                    ", completeSIB-List " + CompleteList(complete) + " }"));
}
Bytes LastAndCompleteAndFirst(int last, int complete, int first) {
  return Encode(Bch("lastAndCompleteAndFirst : { lastSegmentShort " + LastShort(last) +
                    ", completeSIB-List " + CompleteList(complete) + ", firstSegment " +
                    FirstShort(first) + " }"));
}
Bytes CompleteAndFirst(int complete, int first) {
  return Encode(Bch("completeAndFirst : { completeSIB-List " + CompleteList(complete) +
                    ", firstSegment " + FirstShort(first) + " }"));
}
Bytes CompleteSib(int t) {
  return Encode(
      Bch("completeSIB : { sib-Type " + Name(t) + ", sib-Data-fixed " + Zeros(226) + " }"));
}
Bytes NoSegment() {
  return Encode(Bch("noSegment : NULL"));
}
Bytes Spare() {
  return Encode(Bch("spare1 : NULL"));
}

// Records what the rules hand over; the bits reader answers `found`.
struct Recorder : SibReader {
  // One entry for each call, in call order, so an empty list means that the reader was not asked
  // at all.
  std::vector<std::pair<int, SibSource>> taken;
  bool found = true;
  // The decoded value is not looked at; the tests care about which SIB was handed over and where
  // it came from.
  void Take(rrc::family::CodecSession&, int sibType, asn1::Ref, SibSource from) override {
    taken.push_back({sibType, from});
  }
  bool TakeBits(rrc::family::CodecSession&, int sibType, uint32_t, const uint8_t*,
                SibSource from) override {
    taken.push_back({sibType, from});
    // The rule turns this answer into its status, which is how a test plays a SIB whose bits hold
    // nothing of use.
    return found;
  }
};

SibReassemblyArea& Area(Id id) {
  // The reference leads into the slot itself, so what a test writes here is the state that the
  // next call finds.
  return SlotBuffer(AcquireSlotForKey(kKey))->areas[FamilyOf(id).area];
}

// Sets the state but leaves the data octets as they are, so bits of an earlier test may still lie
// in the area. The default of 222 stands for one fixed-size segment already collected.
void SetArea(Id id, bool active, int sibType, int fillBits = 222) {
  SibReassemblyArea& a = Area(id);
  a.active = active ? 1 : 0;
  a.sibType = sibType;
  a.fillBits = fillBits;
}

int ChannelOf(Id id) {
  // The neighbour family is collected on channel 120 and the other families on channel 4; a
  // channel that does not fit returns 1 before anything is done.
  return id == Id::kNeighbour ? 120 : 4;
}

struct Row {
  // The name, family, area state and message go in; status and result are what the call has to
  // give. A status of kNone asks that the caller's variable stays untouched.
  const char* what;
  Id family;
  bool active;
  int areaType;
  Bytes message;
  int status;
  int result;
};

// In these rows status 1 means a collection was started, 2 that the message left things as they
// were or added a segment, 3 that a SIB was completed and 4 that the collection broke. A break is
// also the one outcome here that returns 0.
TEST(UmtsSibCollect, PayloadByFamilyAndAreaState) {
  // The families differ on purpose in small ways, so a row is not to be aligned with its
  // neighbour. With an area collecting type 7, a last segment of type 5 gives 2 for kPriority but
  // writes nothing for kNeighbour, while a short last segment of type 5 gives 2 for both. For
  // kRach collecting type 5, LastAndFirst(7, 5) breaks, since the first segment has the collected
  // type, and LastAndFirst(7, 11) gives 2.
  const Row rows[] = {
      // firstSegment: transmit power stores only what it tracks.
      {"first untracked", Id::kTxPower, false, 5, First(7), 2, 1},
      {"first tracked", Id::kTxPower, false, 5, First(11), 1, 1},
      {"first any", Id::kRach, false, 5, First(7), 1, 1},
      {"first any", Id::kPriority, true, 31, First(7), 1, 1},
      {"first any", Id::kNeighbour, true, 11, First(7), 1, 1},
      // subsequentSegment
      {"subsequent other", Id::kTxPower, true, 7, Subsequent(5), 2, 1},
      {"subsequent inactive", Id::kRach, false, 5, Subsequent(5), 4, 0},
      {"subsequent active", Id::kPriority, true, 5, Subsequent(5), 2, 1},
      {"subsequent active", Id::kNeighbour, true, 5, Subsequent(5), 2, 1},
      // last parts
      {"lastShort other", Id::kTxPower, true, 7, LastShortMessage(5), 2, 1},
      {"lastShort other", Id::kNeighbour, true, 7, LastShortMessage(5), 2, 1},
      {"lastShort inactive", Id::kRach, false, 5, LastShortMessage(5), 4, 0},
      {"lastShort active", Id::kRach, true, 5, LastShortMessage(5), 3, 1},
      {"last other", Id::kPriority, true, 7, Last(5), 2, 1},
      {"last other", Id::kNeighbour, true, 7, Last(5), kNone, 1},
      {"last active", Id::kTxPowerBand, true, 5, Last(5), 3, 1},
      {"lastAndComplete other", Id::kRach, true, 7, LastAndComplete(5, 5), 2, 1},
      {"lastAndComplete other", Id::kNeighbour, true, 7, LastAndComplete(5, 5), kNone, 1},
      {"lastAndComplete inactive", Id::kTxPower, false, 5, LastAndComplete(5, 5), 4, 0},
      {"lastAndComplete active", Id::kPriority, true, 5, LastAndComplete(5, 5), 3, 1},
      // lastAndFirst and lastAndCompleteAndFirst
      {"lastAndFirst ends", Id::kTxPower, true, 5, LastAndFirst(5, 11), 3, 1},
      {"lastAndFirst inactive", Id::kRach, false, 5, LastAndFirst(5, 7), 4, 0},
      {"lastAndFirst other, tracked first", Id::kTxPower, true, 5, LastAndFirst(7, 11), 1, 1},
      {"lastAndFirst other, untracked first", Id::kTxPower, true, 5, LastAndFirst(7, 12), 4, 0},
      {"lastAndFirst other, first collected", Id::kRach, true, 5, LastAndFirst(7, 5), 4, 0},
      {"lastAndFirst other, first another", Id::kRach, true, 5, LastAndFirst(7, 11), 2, 1},
      {"lastAndFirst other", Id::kNeighbour, true, 11, LastAndFirst(7, 11), kNone, 1},
      {"lastAndCompleteAndFirst ends", Id::kPriority, true, 31, LastAndCompleteAndFirst(31, 5, 31),
       3, 1},
      {"lastAndCompleteAndFirst other, first collected", Id::kPriority, true, 31,
       LastAndCompleteAndFirst(7, 5, 31), 4, 0},
      {"lastAndCompleteAndFirst other, untracked", Id::kTxPowerBand, false, 5,
       LastAndCompleteAndFirst(7, 5, 7), 4, 0},
      // completeAndFirst
      {"completeAndFirst collected type", Id::kTxPower, false, 6, CompleteAndFirst(7, 6), 4, 0},
      {"completeAndFirst stored", Id::kTxPower, true, 5, CompleteAndFirst(7, 30), 1, 1},
      {"completeAndFirst not stored", Id::kTxPower, true, 5, CompleteAndFirst(7, 7), 2, 1},
      {"completeAndFirst stored", Id::kRach, false, 7, CompleteAndFirst(7, 5), 1, 1},
      {"completeAndFirst not stored", Id::kRach, false, 7, CompleteAndFirst(7, 30), 2, 1},
      {"completeAndFirst stored", Id::kPriority, true, 5, CompleteAndFirst(7, 31), 1, 1},
      {"completeAndFirst inactive of its type", Id::kNeighbour, false, 11, CompleteAndFirst(7, 11),
       4, 0},
      {"completeAndFirst over active", Id::kNeighbour, true, 11, CompleteAndFirst(7, 11), 1, 1},
      {"completeAndFirst other", Id::kNeighbour, true, 11, CompleteAndFirst(7, 7), kNone, 1},
      {"completeAndFirst other inactive", Id::kNeighbour, false, 7, CompleteAndFirst(7, 7), 4, 0},
      // messages that carry no segment
      {"noSegment active", Id::kRach, true, 5, NoSegment(), 2, 1},
      {"noSegment inactive", Id::kRach, false, 5, NoSegment(), kNone, 1},
      {"completeSIB-List active", Id::kNeighbour, true, 11,
       Encode(Bch("completeSIB-List : " + CompleteList(11))), 2, 1},
      {"completeSIB inactive", Id::kTxPower, false, 5, CompleteSib(5), kNone, 1},
      {"spare active", Id::kPriority, true, 31, Spare(), 2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.what << ", family " << FamilyOf(row.family).name);
    // The rows share one slot, and a row may leave its area started or broken, so the state is set
    // anew before each call.
    SetArea(row.family, row.active, row.areaType);
    Recorder reader;
    // Starting from kNone makes a status that was not written visible, instead of showing the one
    // of the row before.
    int status = kNone;
    const int result = CollectSibSegments(row.family, ChannelOf(row.family), row.message.data(),
                                          int(row.message.size()), &status, kKey, reader);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(result, row.result);
    // A break leaves the area inactive, a start active.
    if (row.status == 1 || row.status == 3 || row.status == 4) {
      // A completed collection, status 3, has to leave the area inactive as well. With status 2 or
      // none the flag is not compared.
      EXPECT_EQ(Area(row.family).active, row.status == 1 ? 1 : 0);
    }
  }
}

TEST(UmtsSibCollect, CompletionReadsTheCollectedSib) {
  // Decoding families: the collected SIB-Type is decoded once; an untracked
  // one completes without values.
  SetArea(Id::kRach, true, 7);
  Recorder reader;
  int status = kNone;
  // The same message serves both halves: type 7 is untracked for kRach, and for the neighbour
  // family its bits are read all the same.
  Bytes last = LastShortMessage(7);
  EXPECT_EQ(CollectSibSegments(Id::kRach, 4, last.data(), int(last.size()), &status, kKey, reader),
            1);
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(reader.taken.empty());
  // The neighbour family reads the bits whatever their SIB-Type; its reader's
  // answer gives the status.
  for (bool found : {true, false}) {
    // Completing a collection switches the area off, so the second round needs it active again.
    SetArea(Id::kNeighbour, true, 7);
    Recorder bits;
    bits.found = found;
    EXPECT_EQ(
        CollectSibSegments(Id::kNeighbour, 120, last.data(), int(last.size()), &status, kKey, bits),
        1);
    // A reader that finds nothing gives status 4 but still returns 1, unlike a broken collection,
    // where 4 comes with 0.
    EXPECT_EQ(status, found ? 3 : 4);
    ASSERT_EQ(bits.taken.size(), 1u);
    EXPECT_EQ(bits.taken[0], std::make_pair(7, SibSource::kCollection));
  }
}

TEST(UmtsSibCollect, SegmentsThatWouldPassTheAreaBreakTheCollection) {
  // One subsequent segment adds 222 bits, which is the number behind all the fill levels below.
  const Bytes next = Subsequent(11);
  // The neighbour family stops at 4,096 bits.
  for (const auto& [fill, status, result] :
       {std::tuple{3873, 2, 1}, std::tuple{3874, 4, 0}, std::tuple{5000, 4, 0}}) {
    // 3873 + 222 = 4095 is still taken, and 3874 + 222 = 4096 already breaks: this family has to
    // stay below its limit and may not reach it. The fill of 5000 is past the limit before the
    // segment comes.
    SetArea(Id::kNeighbour, true, 11, fill);
    Recorder reader;
    int s = kNone;
    EXPECT_EQ(
        CollectSibSegments(Id::kNeighbour, 120, next.data(), int(next.size()), &s, kKey, reader),
        result)
        << fill;
    EXPECT_EQ(s, status) << fill;
  }
  // Every family stops at the end of the 4,096-byte area, for subsequent and
  // last segments alike.
  for (Id id : {Id::kTxPower, Id::kTxPowerBand, Id::kRach, Id::kPriority}) {
    for (const Bytes& m : {Subsequent(11), Last(11)}) {
      // 32768 - 221 + 222 = 32769, one bit more than the 4,096 octets hold. The area is set again
      // for each message because the first break has switched it off.
      SetArea(id, true, 11, 32768 - 221);
      Recorder reader;
      int s = kNone;
      EXPECT_EQ(CollectSibSegments(id, 4, m.data(), int(m.size()), &s, kKey, reader), 0);
      EXPECT_EQ(s, 4);
      EXPECT_EQ(Area(id).active, 0);
      // The fill level is unchanged, so the segment was refused before any of it was counted.
      EXPECT_EQ(Area(id).fillBits, 32768 - 221);
    }
    // 32768 - 222 + 222 = 32768 fills the area to its last bit and is accepted, whereas the
    // neighbour family breaks on reaching its own limit exactly.
    SetArea(id, true, 11, 32768 - 222);
    Recorder reader;
    int s = kNone;
    const Bytes m = Subsequent(11);
    EXPECT_EQ(CollectSibSegments(id, 4, m.data(), int(m.size()), &s, kKey, reader), 1);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(Area(id).fillBits, 32768);
  }
}

TEST(UmtsSibCollect, ANewCollectionStartsOnAZeroArea) {
  // Segments of ones are needed here, as left-over zeros could not be told from a cleared area.
  const std::string ones = "'" + std::string(222, '1') + "'B";
  const Bytes first = Encode(
      Bch("firstSegment : { sib-Type " + Name(5) + ", seg-Count 9, sib-Data-fixed " + ones + " }"));
  const Bytes next = Encode(Bch("subsequentSegment : { sib-Type " + Name(5) +
                                ", segmentIndex 1, sib-Data-fixed " + ones + " }"));
  Recorder reader;
  int status = kNone;
  SetArea(Id::kRach, false, 3, 0);
  HarvestCompleteSibs(Id::kRach, first.data(), int(first.size()), &status, kKey, reader);
  // The same segment with index 1 goes in five times and is appended each time, so a repeated
  // index does not stop the collection.
  for (int i = 0; i < 5; ++i)
    CollectSibSegments(Id::kRach, 4, next.data(), int(next.size()), &status, kKey, reader);
  // One first segment and five more make 1332 bits of ones. The next start writes just 222 bits,
  // so the other 1110 are gone only if the area is cleared.
  ASSERT_EQ(Area(Id::kRach).fillBits, 6 * 222);
  const Bytes zeros = First(7);
  // The area is still active with type 5 at this point; a first segment of type 7 starts over
  // regardless.
  HarvestCompleteSibs(Id::kRach, zeros.data(), int(zeros.size()), &status, kKey, reader);
  const SibReassemblyArea& a = Area(Id::kRach);
  EXPECT_EQ(a.fillBits, 222);
  EXPECT_EQ(std::vector<uint8_t>(a.data, a.data + sizeof a.data),
            std::vector<uint8_t>(sizeof a.data, 0));
}

// The harvest looks for complete SIBs first and for a first segment after them, so a start has the
// last word on the status. LastAndCompleteAndFirst(5, 11, 7) hands over type 11 and still ends
// with 1, while LastAndComplete(5, 11), with no first segment, ends with 3. Last and subsequent
// segments are left alone.
TEST(UmtsSibCollect, HarvestTakesCompleteSibsAndStartsCollections) {
  struct Case {
    const char* what;
    Id family;
    Bytes message;
    std::vector<int> taken;  // SIB-Types handed to the reader
    int status;
    bool started;
  };
  // The bits family is handed every tracked SIB, whatever its bits.
  const Case cases[] = {
      {"untracked first", Id::kTxPower, First(7), {}, kNone, false},
      {"tracked first", Id::kTxPower, First(30), {}, 1, true},
      {"any first", Id::kRach, First(7), {}, 1, true},
      {"lastAndFirst", Id::kPriority, LastAndFirst(5, 7), {}, 1, true},
      {"neighbour list", Id::kNeighbour, LastAndComplete(5, 11), {11}, 3, false},
      {"neighbour list then first",
       Id::kNeighbour,
       LastAndCompleteAndFirst(5, 11, 7),
       {11},
       1,
       true},
      {"neighbour untracked list", Id::kNeighbour, CompleteAndFirst(7, 12), {}, 1, true},
      {"neighbour completeSIB", Id::kNeighbour, CompleteSib(11), {11}, 3, false},
      {"noSegment", Id::kRach, NoSegment(), {}, kNone, false},
      {"subsequent", Id::kRach, Subsequent(5), {}, kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The area begins inactive and empty, so an active one afterwards was started by this call.
    SetArea(c.family, false, 3, 0);
    Recorder reader;
    int status = kNone;
    EXPECT_EQ(HarvestCompleteSibs(c.family, c.message.data(), int(c.message.size()), &status, kKey,
                                  reader),
              1);
    std::vector<int> taken;
    for (const auto& t : reader.taken) taken.push_back(t.first);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Area(c.family).active, c.started ? 1 : 0);
  }
}

TEST(UmtsSibCollect, FailuresAndMissingStatus) {
  Recorder reader;
  int status = kNone;
  const Bytes first = First(5);
  // A channel the _SIB export does not serve: 1 at once.
  SetArea(Id::kTxPower, false, 3, 0);
  EXPECT_EQ(
      CollectSibSegments(Id::kTxPower, 3, first.data(), int(first.size()), &status, kKey, reader),
      1);
  EXPECT_EQ(status, kNone);
  EXPECT_EQ(Area(Id::kTxPower).active, 0);
  // A message that does not decode: 1, nothing written.
  const Bytes junk = {0xFF};
  // The result 1 alone does not mean that a message was used; here the untouched status tells that
  // nothing was done.
  EXPECT_EQ(CollectSibSegments(Id::kRach, 4, junk.data(), int(junk.size()), &status, kKey, reader),
            1);
  EXPECT_EQ(HarvestCompleteSibs(Id::kRach, nullptr, 0, &status, kKey, reader), 1);
  EXPECT_EQ(status, kNone);
  // No status pointer: the same rules, nothing written.
  EXPECT_EQ(
      CollectSibSegments(Id::kRach, 4, first.data(), int(first.size()), nullptr, kKey, reader), 1);
  EXPECT_EQ(Area(Id::kRach).active, 1);
  const Bytes next = Subsequent(7);
  // An inactive area makes the subsequent segment a break, so the result is 0 even though there is
  // nowhere to put status 4.
  SetArea(Id::kRach, false, 7, 0);
  EXPECT_EQ(CollectSibSegments(Id::kRach, 4, next.data(), int(next.size()), nullptr, kKey, reader),
            0);
  // A session that cannot be set up: 0 from both rules.
  Lib().SetSetupFailureForTest(-3);
  EXPECT_EQ(HarvestCompleteSibs(Id::kRach, first.data(), int(first.size()), &status, kKey, reader),
            0);
  EXPECT_EQ(
      CollectSibSegments(Id::kPriority, 4, first.data(), int(first.size()), &status, kKey, reader),
      0);
  // The library object is shared by all tests of the program, so the failure has to be switched
  // off again before this test ends.
  Lib().SetSetupFailureForTest(0);
  EXPECT_EQ(status, kNone);
}

}  // namespace
}  // namespace rrc::umts
