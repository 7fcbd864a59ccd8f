// The small DL-DCCH extractors: active set records and lists, cell
// identities, TPC combination indexes and status-type codes. Caller storage
// is allocated at the documented size (ASan).

#include <cstring>
#include <vector>

#include "every_export.h"
#include "minimal_value.h"
#include "umts_test.h"

namespace umtstest {
namespace {

using ActiveSetFn = int (*)(const unsigned char*, int, void*);
using CellIdFn = int (*)(const unsigned char*, int, int*);
using StatusFn = int (*)(int, const unsigned char*, int, char*);
using TpcFn = int (*)(int, const unsigned char*, int, char*);
using AddRemoveFn = int (*)(const unsigned char*, int, int*, int*, int*, int*);
// A fill value that no expected result equals, so an output the export left alone can be told from
// one it set to 0.
constexpr int kSentinel = 0x5A5A5A5A;

// Minimal writes out the smallest value of the type with the given paths applied, and Encode turns
// that notation into octets. A path ending in # sets the length of a list, and [i] reaches into
// one element, so {"list#", "2"} with "list[1].x" gives two entries and sets x in the second
// alone.
Bytes Value(const char* type, const Paths& paths) {
  const asn1::Schema& s = asn1::umts::schema();
  return Encode(std::string("value ") + type +
                " ::= " + umtstest::Minimal(s, s.findType(type), paths));
}

// Ends in a dot so that field names can be appended directly.
const std::string kR3 = "message.activeSetUpdate.r3.activeSetUpdate-r3.";

TEST(UmtsSmallExtractors, ActiveSetRecordAndLists) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  // Two additions, of which only the second has a chosen scrambling code (77), and one removal
  // with code 5. The first addition keeps its minimal value.
  const Bytes m = Value("DL-DCCH-Message",
                        {{kR3 + "rl-AdditionInformationList#", "2"},
                         {kR3 + "rl-AdditionInformationList[1].primaryCPICH-Info."
                                "primaryScramblingCode",
                          "77"},
                         {kR3 + "rl-RemovalInformationList", "{ { primaryScramblingCode 5 } }"}});
  // The record is two halves of 101 values, each a count followed by its entries: additions count
  // at 0 with entries from 1, removals count at 101 with entries from 102. The fill 0xA5A5 marks
  // entries that were not written.
  std::vector<uint16_t> record(202, 0xA5A5);
  EXPECT_EQ(
      lib.fn<ActiveSetFn>("Sigvane_DL_DCCH_ACTIVE_SET")(m.data(), int(m.size()), record.data()), 1);
  EXPECT_EQ(record[0], 2);
  // Addition i sits at 1 + i, so the second one is at 2. With two additions, index 3 must still
  // hold the fill.
  EXPECT_EQ(record[2], 77);
  EXPECT_EQ(record[3], 0xA5A5);
  EXPECT_EQ(record[101], 1);
  EXPECT_EQ(record[102], 5);
  // Another message: 0, both counts cleared.
  const Bytes other =
      Value("DL-DCCH-Message", {{"message.pagingType2.rrc-TransactionIdentifier", "1"}});
  // The record is reused on purpose: it still holds counts 2 and 1 from the call before, so the
  // zeros below can only come from this call.
  EXPECT_EQ(lib.fn<ActiveSetFn>("Sigvane_DL_DCCH_ACTIVE_SET")(other.data(), int(other.size()),
                                                              record.data()),
            0);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[101], 0);

  // r6 with both lists fills only the additions.
  const std::string r6 =
      "message.activeSetUpdate.later-than-r3.criticalExtensions.r6."
      "activeSetUpdate-r6.";
  // The lists differ in length, one addition against two removals, so a mixed-up count would show.
  const Bytes both =
      Value("DL-DCCH-Message", {{r6 + "rl-AdditionInformationList#", "1"},
                                {r6 + "rl-RemovalInformationList",
                                 "{ { primaryScramblingCode 5 }, { primaryScramblingCode 6 } }"}});
  // Unlike the record above, this export takes separate arrays and counts, with the entries
  // starting at index 0.
  std::vector<int> add(8, kSentinel), removed(8, kSentinel);
  int addCount = kSentinel, removeCount = kSentinel;
  EXPECT_EQ(lib.fn<AddRemoveFn>("Sigvane_GetDLDCCHAddRemoveList")(
                both.data(), int(both.size()), add.data(), &addCount, removed.data(), &removeCount),
            1);
  EXPECT_EQ(addCount, 1);
  EXPECT_EQ(add[0], 0);
  // The message does carry two removals, yet neither the count nor the array is touched. A caller
  // that reads the removals must therefore set the count itself before the call.
  EXPECT_EQ(removeCount, kSentinel);
  EXPECT_EQ(removed[0], kSentinel);
  // r3 fills both; a failed decode answers 1 and writes nothing.
  EXPECT_EQ(lib.fn<AddRemoveFn>("Sigvane_GetDLDCCHAddRemoveList")(
                m.data(), int(m.size()), add.data(), &addCount, removed.data(), &removeCount),
            1);
  // The same variables now go from 1 to 2 additions, and the removal side loses its sentinel for
  // the first time.
  EXPECT_EQ(addCount, 2);
  EXPECT_EQ(add[1], 77);
  EXPECT_EQ(removeCount, 1);
  EXPECT_EQ(removed[0], 5);
  // Put back to the sentinel because it holds 2 from the call above, which would hide a write. The
  // length 1 then cuts the message to its first octet.
  addCount = kSentinel;
  EXPECT_EQ(lib.fn<AddRemoveFn>("Sigvane_GetDLDCCHAddRemoveList")(
                m.data(), 1, add.data(), &addCount, removed.data(), &removeCount),
            1);
  // The return value is 1 with or without a decoded message, so only the untouched count tells the
  // two cases apart.
  EXPECT_EQ(addCount, kSentinel);
}

// Covers full lists: eight cell identities of 28 bits each, then the indexes of three added radio
// links.
TEST(UmtsSmallExtractors, CellIdentitiesAndTpcIndexes) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string ids =
      "message.activeSetUpdate.r3.laterNonCriticalExtensions."
      "v4b0NonCriticalExtensions.activeSetUpdate-v4b0ext.cell-id-PerRL-List";
  Paths p{{ids + "#", "8"}};
  // Identity i has a single bit set, counted from the right end of the string: i = 0 sets
  // bits[27], giving 1, and i = 7 sets bits[20], giving 2^7 = 128. A shifted or reversed read of
  // the 28 bits would change these numbers.
  for (int i = 0; i < 8; ++i) {
    std::string bits(28, '0');
    bits[27 - size_t(i)] = '1';
    p[ids + "[" + std::to_string(i) + "]"] = "'" + bits + "'B";
  }
  const Bytes m = Value("DL-DCCH-Message", p);
  // Room for exactly the eight identities sent, so a ninth write would leave the allocation.
  std::vector<int> cells(8, kSentinel);
  EXPECT_EQ(lib.fn<CellIdFn>("Sigvane_CELLID_List")(m.data(), int(m.size()), cells.data()), 1);
  EXPECT_EQ(cells[0], 1);
  EXPECT_EQ(cells[7], 128);

  const std::string list = kR3 + "rl-AdditionInformationList";
  // The middle link differs from its neighbours, so the printed text also shows that each index
  // comes from its own entry.
  const Bytes tpc =
      Value("DL-DCCH-Message", {{list + "#", "3"},
                                {list + "[0].dl-DPCH-InfoPerRL.fdd.tpc-CombinationIndex", "0"},
                                {list + "[1].dl-DPCH-InfoPerRL.fdd.tpc-CombinationIndex", "1"},
                                {list + "[2].dl-DPCH-InfoPerRL.fdd.tpc-CombinationIndex", "0"}});
  // Filled with 'x' so that the string comparison passes only if the export writes its own
  // terminator.
  std::vector<char> text(32, 'x');
  EXPECT_EQ(lib.fn<TpcFn>("Sigvane_COMBINATION_INDEX")(3, tpc.data(), int(tpc.size()), text.data()),
            3);
  EXPECT_STREQ(text.data(), "0,1,0");
  // The same octets give 0 when announced as channel 1: the channel argument, not the content,
  // selects the message type.
  EXPECT_EQ(lib.fn<TpcFn>("Sigvane_COMBINATION_INDEX")(1, tpc.data(), int(tpc.size()), text.data()),
            0);
}

TEST(UmtsSmallExtractors, StatusTypes) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  auto fn = lib.fn<StatusFn>("Sigvane_STATUS_TYPE");
  // Wraps NAS octets, given in hex notation, in a downlink direct transfer.
  auto transfer = [](const char* nas) {
    return Value(
        "DL-DCCH-Message",
        {{"message.downlinkDirectTransfer.r3.downlinkDirectTransfer-r3.nas-Message", nas}});
  };
  const std::string pcr5 =
      "message.physicalChannelReconfiguration.later-than-r3."
      "criticalExtensions.criticalExtensions.r5."
      "physicalChannelReconfiguration-r5.";
  // One input and the code it must give. The direct transfers share the first octet 03, so the
  // second decides: 01 gives 6, 07 gives 7, 83 gives 25, while 05 and 17 give 0. The two r5
  // reconfigurations differ only in content: a downlink frequency gives 29, the state cell-FACH
  // gives 0.
  struct Case {
    int channel;
    Bytes message;
    int code;
  } cases[] = {
      {3, transfer("'0305'H"), 0},  // CC SETUP
      {3, transfer("'0301'H"), 6},
      {3, transfer("'0383'H"), 25},
      {3, transfer("'0307'H"), 7},
      {3, transfer("'0317'H"), 0},
      {3, Value("DL-DCCH-Message", {{pcr5 + "frequencyInfo.modeSpecificInfo.fdd.uarfcn-DL", "10"}}),
       29},
      {3, Value("DL-DCCH-Message", {{pcr5 + "rrc-StateIndicator", "cell-FACH"}}), 0},
      {3,
       Value("DL-DCCH-Message", {{"message.radioBearerSetup.r3.radioBearerSetup-r3."
                                  "rrc-TransactionIdentifier",
                                  "0"}}),
       19},
      {0,
       Value("UL-CCCH-Message",
             {{"message.rrcConnectionRequest.establishmentCause", "registration"}}),
       4},
      {2,
       Value("DL-CCCH-Message",
             {{"message.rrcConnectionSetup.r3.rrcConnectionSetup-r3.rrc-StateIndicator",
               "cell-DCH"}}),
       16},
      {6, Value("PCCH-Message", {{"message.pagingType1.pagingRecordList#", "1"}}), 14},
      {1,
       Value("UL-DCCH-Message",
             {{"message.rrcConnectionSetupComplete.rrc-TransactionIdentifier", "1"}}),
       5},
  };
  // The text pointer is null for the whole table: these messages must be classified without
  // storage for a cause.
  for (const Case& c : cases)
    EXPECT_EQ(fn(c.channel, c.message.data(), int(c.message.size()), nullptr), c.code)
        << c.channel << " " << c.code;
  // A protocol error copies its text.
  const Bytes failure =
      Value("UL-DCCH-Message", {{"message.activeSetUpdateFailure.failureCause.protocolError."
                                 "diagnosticsType.type1.protocolErrorCause",
                                 "asn1-ViolationOrEncodingError"}});
  // The fill makes the comparison below depend on the terminator the export writes.
  std::vector<char> text(48, 'x');
  EXPECT_EQ(fn(1, failure.data(), int(failure.size()), text.data()), 3);
  EXPECT_STREQ(text.data(), "Protocol Error");
  // Broadcast channels and failed decodes: 0.
  EXPECT_EQ(fn(4, failure.data(), int(failure.size()), nullptr), 0);
  // The message that gave 3 above gives 0 once it is cut to one octet.
  EXPECT_EQ(fn(1, failure.data(), 1, nullptr), 0);
}

TEST(UmtsSmallExtractors, CutAndFlipped) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string list = kR3 + "rl-AdditionInformationList";
  // Long lists, 7 additions and 8 removals, so that the arrays of 8 below are nearly or wholly
  // filled before any bit is flipped.
  const Bytes m =
      Value("DL-DCCH-Message", {{list + "#", "7"},
                                {list + "[0].dl-DPCH-InfoPerRL.fdd.tpc-CombinationIndex", "5"},
                                {kR3 + "rl-RemovalInformationList#", "8"}});
  std::vector<uint16_t> record(202);
  std::vector<int> cells(8), add(8), removed(8);
  std::vector<char> text(32), cause(48);
  // Return values are ignored, since a damaged message may still decode to something else. What
  // counts is that no call reads or writes outside its storage.
  auto all = [&](const Bytes& b) {
    lib.fn<ActiveSetFn>("Sigvane_DL_DCCH_ACTIVE_SET")(b.data(), int(b.size()), record.data());
    lib.fn<CellIdFn>("Sigvane_CELLID_List")(b.data(), int(b.size()), cells.data());
    lib.fn<TpcFn>("Sigvane_COMBINATION_INDEX")(3, b.data(), int(b.size()), text.data());
    int a = 0, r = 0;
    lib.fn<AddRemoveFn>("Sigvane_GetDLDCCHAddRemoveList")(b.data(), int(b.size()), add.data(), &a,
                                                          removed.data(), &r);
    for (int ch : {1, 3})
      lib.fn<StatusFn>("Sigvane_STATUS_TYPE")(ch, b.data(), int(b.size()), cause.data());
  };
  // Runs from the empty message to the whole one, both included. Each prefix is a vector of its
  // own, so a read past the cut leaves the allocation and the sanitizer sees it.
  for (size_t cut = 0; cut <= m.size(); ++cut) all(Bytes(m.begin(), m.begin() + long(cut)));
  for (size_t bit = 0; bit < m.size() * 8; ++bit) {
    Bytes b = m;
    // Bits are counted from the top of each octet: bit 10 is octet 1 with mask 0x20.
    b[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
    all(b);
  }
  // Repeats the cuts and flips through the exports of the other tests as well, and compares the
  // whole message with tshark where that is installed.
  CheckFixture(lib, 3, m);
}

}  // namespace
}  // namespace umtstest
