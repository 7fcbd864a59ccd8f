// Every WCDMA fixture cut at every octet and with each bit flipped, through
// every export: the sanitizers watch for reads and writes out of bounds.

#include <algorithm>

#include "every_export.h"
#include "minimal_value.h"
#include "oracle.h"
#include "umts_test.h"

namespace umtstest {
namespace {

// One fixture: the channel type passed to the exports and the complete message for it.
struct Case {
  int channel;
  Bytes bytes;
};

// A setup complete with every section: the r3 extension, an E-UTRA
// capability and a CDMA2000 list.
Bytes SetupComplete() {
  // Both extension branches below hang off the same laterNonCriticalExtensions level, so their
  // common path is built once.
  const std::string c = "message.rrcConnectionSetupComplete";
  const std::string later = c +
                            ".v370NonCriticalExtensions.v380NonCriticalExtensions."
                            "v3a0NonCriticalExtensions.laterNonCriticalExtensions";
  // The first path fills the r3 extension container with an empty value, the second reaches the
  // E-UTRA capability at the end of the v3g0 chain, with two placeholder octets. The list needs
  // its length (#) set to 1 before element [0] can be given a CDMA2000 message.
  const Paths paths = {
      {later + ".rrcConnectionSetupComplete-r3-add-ext", "CONTAINING { }"},
      {later + ".v3g0NonCriticalExtensions.v4b0NonCriticalExtensions.v590NonCriticalExtensions."
               "v5c0NonCriticalExtensions.v690NonCriticalExtensions."
               "rrcConnectionSetupComplete-v690ext.ueCapabilityContainer."
               "v6b0NonCriticalExtensions.v6e0NonCriticalExtensions.v770NonCriticalExtensions."
               "v790NonCriticalExtensions.v860NonCriticalExtensions."
               "ue-RATSpecificCapability-v860ext.eutra-RadioAccessCapability."
               "ue-EUTRA-Capability",
       "'0102'H"},
      {c + ".ue-RATSpecificCapability#", "1"},
      {c + ".ue-RATSpecificCapability[0].cdma2000.cdma2000-MessageList",
       "{ { msg-Type '00000001'B, payload '0102030405060708090A0B0C0D0E0F'H } }"}};
  const asn1::Schema& s = asn1::umts::schema();
  return Encode("value UL-DCCH-Message ::= " + Minimal(s, s.findType("UL-DCCH-Message"), paths));
}

// Fixtures are kept few and short because CheckFixture runs all exports about nine times for every
// octet. The ones on channels 0 to 6 that DissectorOf knows must be valid messages, since their
// decoding is asserted before they are damaged.
std::vector<Case> Cases() {
  return {
      {1, SetupComplete()},
      {3, Hex("1400040a4422")},
      {3, Encode("value DL-DCCH-Message ::= { message handoverFromUTRANCommand-CDMA2000 : r3 : { "
                 "handoverFromUTRANCommand-CDMA2000-r3 { rrc-TransactionIdentifier 0, "
                 "cdma2000-MessageList { { msg-Type '00000001'B, payload "
                 "'0102030405060708090A0B'H } } } } }")},
      {1, Encode("value UL-DCCH-Message ::= { message uplinkDirectTransfer : { "
                 "cn-DomainIdentity ps-domain, nas-Message '0841'H, laterNonCriticalExtensions "
                 "{ } } }")},
      {4, Hex("a908d817fc9f77e3424b55fd31dd6707ed5c16ac48b915b42567")},
      {16, Hex("5b080af5786d590e4791575037c138bff845b95014e156a8236ba00bdecd5b16eb80e6996558a9f8"
               "5ed841c3e4a976fb599023992b23e679423ec9dbfcf777346c06fb1c9ef8c8942e78c67f8afdbd"
               "75cb0b40")},
      {141, Hex("00")},
  };
}

using NasMessageFn = const char* (*)(const unsigned char*, int, int*, int, int);
using StratalinkFn = int (*)(const unsigned char*, int, char*, int*, int);
using GetNasFn = const unsigned char* (*)(int, const unsigned char*, int, int*, int*);
using GetNasExFn = int (*)(int, const unsigned char*, unsigned char*, int, int*, int*);
using SibTypeFn = const char* (*)(const unsigned char*, int, int, int*);
using SibSubFn = const char* (*)(int, const unsigned char*, int, int*, int*, int);

// The text is read after the call has written its length.
#define CHECK_TEXT(call)  \
  do {                    \
    const char* t = call; \
    CheckText(t, n);      \
  } while (0)

// Null is a valid answer for a message that cannot be printed. Any other text must be exactly as
// long as reported, which also rules out a zero octet inside it. A negative length fails the same
// comparison, because it turns into a huge size_t.
void CheckText(const char* t, int n) {
  if (t == nullptr) return;
  ASSERT_EQ(size_t(n), strlen(t));
  // An upper bound on the text, so that a damaged length or count cannot make the output grow
  // without notice.
  ASSERT_LT(n, 6000000);
}

// Each helper returns void because the ASSERT macros leave the function they stand in with a plain
// return.
void EarlierExports(UmtsLib& lib, int channel, const Bytes& b) {
  // An empty vector may or may not return null from data(). Passing null explicitly makes the
  // empty cut the same on every run: a null pointer with length 0.
  const unsigned char* d = b.empty() ? nullptr : b.data();
  const int len = int(b.size());
  // One n serves all the text calls, so each text has to be compared before the next call
  // overwrites the length.
  int n = 0, status = 0, choice = 0, nasLength = 0;
  CHECK_TEXT(lib.fn<SigvaneFn>("Sigvane")(channel, d, len, &n, 0, 3));
  CHECK_TEXT(lib.fn<SigvaneSibFn>("SigvaneSIB")(channel, d, len, &n, 1, &status, 3));
  CHECK_TEXT(lib.fn<SibSubFn>("SigvaneSIBSub")(channel, d, len, &n, &status, 3));
  // The octets are handed over as the body of two different SIB types, whatever channel they
  // belong to.
  CHECK_TEXT(lib.fn<SibTypeFn>("Sigvane_DecodeSibType")(d, len, 5, &n));
  CHECK_TEXT(lib.fn<SibTypeFn>("Sigvane_DecodeSibType")(d, len, 31, &n));
  CHECK_TEXT(lib.fn<NasMessageFn>("SigvaneNasMessage")(d, len, &n, 1, 0));
  lib.fn<GetNasFn>("GetNasMessage")(channel, d, len, &nasLength, &choice);
  // This variant copies the NAS message into the caller's storage, whereas GetNasMessage returns a
  // pointer.
  std::vector<unsigned char> out(4096);
  lib.fn<GetNasExFn>("GetNasMessageEx")(channel, d, out.data(), len, &nasLength, &choice);
  using QosFn = int (*)(const unsigned char*, int, int, void*);
  using ApnFn = int (*)(const unsigned char*, int, int, char*);
  using MinFn = int (*)(int, const unsigned char*, int, int*, int*, int);
  using RaiFn = int (*)(int, const unsigned char*, int, char*, char*, char*, char*);
  // Heap vectors rather than local arrays, each at its exact size, so that one element too many
  // lands outside an allocation.
  std::vector<int> record(23);
  std::vector<char> apn(101), lac(2), mcc(3), mnc(3), rac(1);
  int values[16] = {}, count = 0;
  // The answer is 1 for all cuts and flips, even the empty message. It says nothing about whether
  // the decoding succeeded.
  EXPECT_EQ(lib.fn<QosFn>("GetNasNegotiatedQos")(d, len, 0, record.data()), 1);
  EXPECT_EQ(lib.fn<ApnFn>("GetNasAccessPointName")(d, len, 0, apn.data()), 1);
  EXPECT_EQ(lib.fn<MinFn>("Sigvane_WCDMA_Get_MinNumber")(channel, d, len, values, &count, 0), 1);
  // The result is not compared here, because it may differ between damaged messages.
  lib.fn<RaiFn>("W_WCDMA_Get_RoutingAreaID")(channel, d, len, lac.data(), mcc.data(), mnc.data(),
                                             rac.data());
  std::vector<char> text(100000);
  for (int kind : {12, 13}) {
    // Set to -1 before each call, so the test for n >= 0 also proves that the export wrote a
    // length.
    n = -1;
    EXPECT_EQ(lib.fn<StratalinkFn>("SigvaneOnlyStratalink")(d, len, text.data(), &n, kind), 1);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 100000);
  }
}

// The message-kind, identity, report, CCCH and small DL-DCCH exports, each
// over storage of exactly its documented size.
void LaterExports(UmtsLib& lib, int channel, const Bytes& b) {
  const unsigned char* d = b.empty() ? nullptr : b.data();
  const int len = int(b.size());
  using ChosenFn = int (*)(int, const unsigned char*, int, short*, void*);
  using SibKindFn = int (*)(int, const unsigned char*, int, short*, int*, int*, int*, void*);
  using ImsiFn = int (*)(int, const unsigned char*, int, short*, void*, void*, void*, void*);
  using EventFn = int (*)(int, const unsigned char*, int, char*, char*);
  using ListsFn = bool (*)(const unsigned char*, int, char*, char*);
  using TableFn = bool (*)(const unsigned char*, int, void*);
  using ReportFn = bool (*)(const unsigned char*, int, int*, int*, int*, int*);
  using FreqFn = bool (*)(const unsigned char*, int, int*, int*, int*, int*, int*);
  using RecordFn = int (*)(const unsigned char*, int, void*);
  using RedirectFn = int (*)(const unsigned char*, int, int*, int*);
  using TargetFn = int (*)(int, const unsigned char*, int, int*, int*);
  using UpdateFn = int (*)(const unsigned char*, int, int*, int*, int*);
  using ModeFn = int (*)(const unsigned char*, int, int*, int*, int*, int*, int*);
  using CapabilityFn = int (*)(int, const unsigned char*, int, unsigned char*, unsigned*);
  using CellIdFn = int (*)(const unsigned char*, int, int*);
  using TextFn = int (*)(int, const unsigned char*, int, char*);
  using AddRemoveFn = int (*)(const unsigned char*, int, int*, int*, int*, int*);

  // Besides its own channel the message is tried on others, so its octets are decoded as types
  // they were never encoded for. A channel that appears twice merely repeats the call.
  for (int ch : {channel, 0, 1, 2, 3, 4, 9}) {
    // Fresh storage for each channel, so nothing from one decode is carried into the next.
    std::vector<int> slots(17, 0);
    short kind = 0;
    EXPECT_EQ(lib.fn<ChosenFn>("Sigvane_GetChosen")(ch, d, len, &kind, slots.data()), 1);
    // The third block is room for 4 records of 12 octets. All four are separate allocations, so
    // running over the end of one is not hidden by the next.
    std::vector<uint8_t> ids(32), values(24), srbs(4 * 12), qos(52);
    lib.fn<ImsiFn>("Sigvane_GetImsi")(ch, d, len, &kind, ids.data(), values.data(), srbs.data(),
                                      qos.data());
  }
  // A BCCH payload holds at most a last segment, 16 complete SIBs and a
  // first one; each URA record points at a 2-octet identity.
  constexpr size_t kPositions = 18;
  // 1 last segment + 16 complete SIBs + 1 first segment = 18 positions, the size of each output
  // array.
  std::vector<short> kinds(kPositions);
  std::vector<int> v1(kPositions), v2(kPositions), v3(kPositions);
  // These two-octet blocks must stay alive and in place until the call is done, because the
  // records below hold their addresses.
  std::vector<std::vector<uint8_t>> ura(kPositions, std::vector<uint8_t>(2));
  std::vector<uint8_t> uraRecords(kPositions * 16);
  for (size_t i = 0; i < kPositions; ++i) {
    uint8_t* a = ura[i].data();
    // Each record is 16 octets with the pointer at offset 8, so record 1 has its pointer at octet
    // 24. It is copied with memcpy because the storage is an array of octets, not of pointers.
    memcpy(uraRecords.data() + 16 * i + 8, &a, sizeof a);
  }
  // The returned count must stay within the 18 positions provided, even when a flipped bit changes
  // how the payload is divided into segments.
  const int sibs = lib.fn<SibKindFn>("Sigvane_GetChosen_SIB")(
      4, d, len, kinds.data(), v1.data(), v2.data(), v3.data(), uraRecords.data());
  EXPECT_GE(sibs, 0);
  EXPECT_LE(sibs, int(kPositions));

  std::vector<char> cells(1024), frequencies(64), added(64), removed(64);
  lib.fn<EventFn>("Sigvane_INTRA_FREQ_EVENT")(1, d, len, cells.data(), frequencies.data());
  lib.fn<ListsFn>("Sigvane_DCCH_ACTIVE_ADD_REMOVE_LIST")(d, len, added.data(), removed.data());
  // One count and room for 200 further values. The count may not pass 100, however many cells a
  // damaged report seems to hold.
  std::vector<uint16_t> table(201);
  lib.fn<TableFn>("Sigvane_UL_DCCH_MEASUREMENT_REPORT")(d, len, table.data());
  EXPECT_LE(table[0], 100);
  // The two report exports share these arrays, and the count of each must stay within their 256
  // entries.
  std::vector<int> codes(256), ecN0(256), rscp(256), freqs(256);
  int count = 0;
  lib.fn<ReportFn>("Sigvane_MEASUREMENT_REPORT")(d, len, &count, codes.data(), ecN0.data(),
                                                 rscp.data());
  EXPECT_LE(count, 256);
  // Cleared so that the bound below is not tested against the count of the previous export.
  count = 0;
  lib.fn<FreqFn>("Sigvane_MEASUREMENT_REPORT_Freq")(d, len, &count, codes.data(), ecN0.data(),
                                                    rscp.data(), freqs.data());
  EXPECT_LE(count, 256);
  std::vector<uint8_t> control(52);
  EXPECT_EQ(lib.fn<RecordFn>("Sigvane_WCDMA_Get_MeasurementControlData")(d, len, control.data()),
            1);

  // Even a single int is a vector here: on the heap, a write just behind it is caught.
  std::vector<int> targets(32), updates(16), flags(5), redirect(2), code(1);
  // The two outputs are neighbouring elements of one vector of two.
  EXPECT_EQ(lib.fn<RedirectFn>("Sigvane_Get_UL_CCCH_RedirectionInfo")(d, len, redirect.data(),
                                                                      redirect.data() + 1),
            1);
  // Run on both downlink channel types, since this export takes the channel as an argument. The
  // count starts from 0 each time.
  for (int ch : {2, 3}) {
    count = 0;
    EXPECT_EQ(
        lib.fn<TargetFn>("Sigvane_Get_DL_CCCH_TargetFreqInfo")(ch, d, len, &count, targets.data()),
        1);
  }
  count = 0;
  EXPECT_EQ(lib.fn<UpdateFn>("Sigvane_Get_DL_CCCH_UpdateReqInfo")(d, len, &count, updates.data(),
                                                                  code.data()),
            1);
  // The five outputs are consecutive elements of one vector of five.
  EXPECT_EQ(lib.fn<ModeFn>("Sigvane_Get_UL_DCCH_MultiModeRAT")(d, len, flags.data(),
                                                               flags.data() + 1, flags.data() + 2,
                                                               flags.data() + 3, flags.data() + 4),
            1);
  std::vector<unsigned char> octets(4096);
  unsigned octetCount = 0;
  EXPECT_EQ(lib.fn<CapabilityFn>("Sigvane_WCDMA_Get_UE_CapabilityData")(1, d, len, octets.data(),
                                                                        &octetCount),
            1);

  // The same sizes as in the tests of the small extractors: 202 values for the record, 8 entries
  // for each list.
  std::vector<uint16_t> activeSet(202);
  std::vector<int> cellIds(8), add(8), remove(8);
  std::vector<char> tpc(32), cause(48);
  lib.fn<RecordFn>("Sigvane_DL_DCCH_ACTIVE_SET")(d, len, activeSet.data());
  lib.fn<CellIdFn>("Sigvane_CELLID_List")(d, len, cellIds.data());
  lib.fn<TextFn>("Sigvane_COMBINATION_INDEX")(3, d, len, tpc.data());
  // Separate counts, set to 0 first because this export may leave them unwritten, as when the
  // decoding fails.
  int a = 0, r = 0;
  lib.fn<AddRemoveFn>("Sigvane_GetDLDCCHAddRemoveList")(d, len, add.data(), &a, remove.data(), &r);
  // Each channel type leads to another message type and so to another set of status codes. The
  // storage for the cause text is always supplied, since a flipped bit can turn a message into a
  // protocol error.
  for (int ch : {1, 2, 3}) lib.fn<TextFn>("Sigvane_STATUS_TYPE")(ch, d, len, cause.data());
}

// The cell-list and neighbour-list exports, over arrays of their documented
// room and records of their exact size.
void CellListExports(UmtsLib& lib, int channel, const Bytes& b) {
  const unsigned char* d = b.empty() ? nullptr : b.data();
  const int len = int(b.size());
  using ListFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, void*);
  using NeighborFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, void*, int*);
  using SibListFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*, int*);
  using FamilyFn = int (*)(int, const unsigned char*, int, void*, void*, int*, int);
  using AllFn = int (*)(const unsigned char*, int, void*, void*);
  // The SIB variants get a removal array of 512 entries, against 32 for the dedicated channel.
  std::vector<int> codes(32), ids(32), removed(32), sibRemoved(512);
  // Both records are plain octets here: only their total size matters, as their contents are not
  // read back.
  std::vector<uint8_t> gsm(10252), cells(14356);
  int count = 0, tdd = 0, status = 0;
  lib.fn<ListFn>("Sigvane_GET_INTRAFREQ_LIST")(3, d, len, removed.data(), &count, codes.data(),
                                               ids.data(), gsm.data());
  // The same export takes a dedicated message on 3 and system information on 120, so both routes
  // see the damaged octets.
  for (int ch : {3, 120}) {
    count = 0;
    lib.fn<NeighborFn>("Sigvane_GET_NEIGHBOR_LIST")(ch, d, len, sibRemoved.data(), &count,
                                                    codes.data(), ids.data(), gsm.data(), &tdd);
  }
  count = 0;
  // This export takes its length in bits, not octets, hence len * 8: a cut of 3 octets is passed
  // as 24.
  lib.fn<SibListFn>("Sigvane_GET_INTRAFREQ_LIST_SibType")(11, d, len * 8, sibRemoved.data(), &count,
                                                          codes.data(), ids.data(), &tdd);
  // The calls above wrote into gsm, so both records are cleared before the next group of exports
  // uses them.
  std::fill(gsm.begin(), gsm.end(), 0);
  std::fill(cells.begin(), cells.end(), 0);
  // The two exports share one signature, so they are looked up by name in a loop and write into
  // the same records in turn.
  for (const char* name :
       {"Sigvane_GetNeighborList_ContantVal", "Sigvane_GetNeighborList_ContantVal_SIB"})
    lib.fn<FamilyFn>(name)(120, d, len, cells.data(), gsm.data(), &status, 3);
  lib.fn<AllFn>("Sigvane_GetNeighborList_All")(d, len, cells.data(), gsm.data());
  // The UTRA system information record of an LTE connection release.
  using RedirectionFn = int (*)(const unsigned char*, int, void*);
  // Looked up once and kept, so that an absent export stops this helper with a clear failure
  // instead of a call through null.
  const auto redirect = lib.fn<RedirectionFn>("Sigvane_WCDMA_Get_RRCConnectionRelease_In_LTE");
  ASSERT_NE(redirect, nullptr);
  // The exact size of the record, so a system information list that is too long would run off the
  // end.
  std::vector<uint8_t> redirection(36725);
  EXPECT_EQ(redirect(d, len, redirection.data()), 1);
  using RabFn = int (*)(int, const unsigned char*, int, int*, int*, int*, int*);
  // Room for 64 entries in each array, which is also the limit for the count tested below.
  std::vector<int> rabCodes(64), sfIndexes(64);
  int ul = 0;
  lib.fn<RabFn>("Sigvane_GET_RAB_INFO")(3, d, len, &ul, rabCodes.data(), sfIndexes.data(), &count);
  EXPECT_LE(count, 64);
}

}  // namespace

// The single entry point for one message. The four groups use their own buffers and do not depend
// on each other's results, and a failed ASSERT in one ends only that group, not those after it.
void EveryExport(UmtsLib& lib, int channel, const Bytes& b) {
  EarlierExports(lib, channel, b);
  LaterExports(lib, channel, b);
  SibFamilyExports(lib, channel, b);
  CellListExports(lib, channel, b);
}

// The message type and tshark's dissector of a channel type; null for the
// channels tshark has no dissector for.
struct Dissected {
  // The name by which our schema finds the type, next to the name under which tshark decodes the
  // same octets. Both are set or both are null.
  const char* type;
  const char* dissector;
};

// Fixtures on channels without an entry, such as 16 and 141, skip the comparison and are still cut
// and flipped.
Dissected DissectorOf(int channel) {
  switch (channel) {
    case 0:
      return {"UL-CCCH-Message", "rrc.ul.ccch"};
    case 1:
      return {"UL-DCCH-Message", "rrc.ul.dcch"};
    case 2:
      return {"DL-CCCH-Message", "rrc.dl.ccch"};
    case 3:
      return {"DL-DCCH-Message", "rrc.dl.dcch"};
    case 4:
      return {"BCCH-BCH-Message", "rrc.bcch.bch"};
    case 6:
      return {"PCCH-Message", "rrc.pcch"};
    default:
      return {nullptr, nullptr};
  }
}

// Every simple value our decoder reads is one tshark shows for the octets.
void TsharkShowsTheSame(int channel, const Bytes& message) {
  const Dissected d = DissectorOf(channel);
  // Returns without a failure when there is nothing to compare with. The separate
  // TsharkForTheCrossCheck test makes an absent tshark visible as a skip.
  if (d.type == nullptr || !asn1test::haveTshark()) return;
  asn1::Tree tree(asn1::umts::schema());
  asn1::DecodeResult r = tree.decode(d.type, message.data(), message.size());
  // Here the message is still whole, so it has to decode. Cut and flipped copies never reach this
  // function.
  ASSERT_TRUE(r) << d.type;
  asn1test::TsharkRun run = asn1test::runTshark({{d.dissector, message}});
  ASSERT_TRUE(run.ok) << run.error;
  // One message went in, so exactly one packet must come out before packets[0] is read. The
  // comparison then returns a text of the differences, which is empty when the values agree.
  ASSERT_EQ(run.packets.size(), 1u);
  // Not its malformed marks: some fixtures carry placeholder octets in a
  // container (a capability, a SIB's bits) that tshark dissects further.
  EXPECT_EQ(asn1test::compare(asn1test::leaves(tree, r.value), run.packets[0]), "");
}

// For n octets this makes n + 1 cuts and 8n flips, so EveryExport runs 9n + 1 times: 55 times for
// the 6-octet direct transfer. Long fixtures are costly.
void CheckFixture(UmtsLib& lib, int channel, const Bytes& message) {
  // Adds the channel to failures reported from the helpers, which would otherwise not say which
  // fixture they were given.
  SCOPED_TRACE(::testing::Message() << "channel " << channel);
  TsharkShowsTheSame(channel, message);
  // The last cut is the full message, so the undamaged case is covered here too.
  for (size_t cut = 0; cut <= message.size(); ++cut)
    EveryExport(lib, channel, Bytes(message.begin(), message.begin() + long(cut)));
  for (size_t bit = 0; bit < message.size() * 8; ++bit) {
    // A new copy for each bit, so exactly one bit differs from the fixture and errors do not pile
    // up.
    Bytes m = message;
    m[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
    EveryExport(lib, channel, m);
  }
}

namespace {

// The fixtures are checked against tshark only where it is installed.
TEST(UmtsTruncation, TsharkForTheCrossCheck) {
  // A skip rather than a pass, so the test report shows that the values were not compared.
  if (!asn1test::haveTshark())
    GTEST_SKIP() << "tshark is not installed: the fixtures' values are not "
                    "cross-checked";
}

// One loaded library serves the whole run, so whatever state a damaged message leaves behind is
// carried into the calls that follow.
TEST(UmtsTruncation, EveryExportOnCutAndFlippedFixtures) {
  UmtsLib lib;
  ASSERT_TRUE(lib.ok());
  for (const Case& c : Cases()) CheckFixture(lib, c.channel, c.bytes);
}

}  // namespace
}  // namespace umtstest
