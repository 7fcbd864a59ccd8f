// The MCCH's MBSFN area record and the UTRA containers of a release.

#include "lte_test.h"

namespace ltetest {
namespace {

// Builds MCCH and rrcConnectionRelease messages as ASN.1 value text, encodes them, passes the
// octets to a library export and compares the caller's memory with what the message named. The
// area text is nested, Session inside Pmch inside Area, while the container tests share Release
// and a Containers object that holds the outputs. A test constructs its own LteLib and stops at
// once if that is not ok. The record size is 83 + 15 * 499 = 7568: a fixed part of 83 octets, then
// room for 15 PMCH entries of 499.
constexpr size_t kMbsfnAreaSize = 7568;
using RecordFn = int (*)(int, const unsigned char*, int, void*);
using ContainerFn = decltype(&Sigvane_LTE_GetSystemInformationContainer);

// The channel number doubles as a tag: the test numbers its sessions 1 to 5, so the value found in
// a slot tells which session landed there.
std::string Session(int channel, const std::string& plmn, const char* service, bool withSession) {
  return "{ tmgi-r9 { plmn-Id-r9 " + plmn + ", serviceId-r9 '" + service + "'H }" +
         (withSession ? ", sessionId-r9 '2A'H" : "") + ", logicalChannelIdentity-r9 " +
         std::to_string(channel) + " }";
}

std::string Pmch(int end, const std::string& sessions) {
  return "{ pmch-Config-r9 { sf-AllocEnd-r9 " + std::to_string(end) +
         ", dataMCS-r9 5, mch-SchedulingPeriod-r9 rf16 }, mbms-SessionInfoList-r9 { " + sessions +
         " } }";
}

std::string Area(const std::string& pmchs) {
  return "value MCCH-Message ::= { message c1 : mbsfnAreaConfiguration-r9 : { commonSF-Alloc-r9 "
         "{ { radioframeAllocationPeriod n2, radioframeAllocationOffset 1, subframeAllocation "
         "oneFrame : '100000'B }, { radioframeAllocationPeriod n4, radioframeAllocationOffset 3, "
         "subframeAllocation fourFrames : '000000000000000100000001'B } }, "
         "commonSF-AllocPeriod-r9 rf64, pmch-InfoList-r9 { " +
         pmchs + " } } }";
}

TEST(LteMcch, AreaPmchsAndSessions) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  const std::string index = "plmn-Index-r9 : 2";
  const std::string explicitPlmn = "explicitValue-r9 : { mcc { 4, 5, 0 }, mnc { 0, 5 } }";
  const Bytes m = Encode(Area(Pmch(100, Session(1, index, "000102", true) + ", " +
                                            Session(2, explicitPlmn, "0000FF", false) + ", " +
                                            Session(3, index, "010000", false)) +
                              ", " +
                              Pmch(200, Session(4, explicitPlmn, "000001", true) + ", " +
                                            Session(5, index, "000002", false))));
  auto fn = lib.fn<RecordFn>("Sigvane_LTE_GetMCCH_Data");
  Sentinel s({kMbsfnAreaSize},
             [&](std::vector<void*> r) { return fn(7, m.data(), int(m.size()), r[0]); });
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.At(0, 0, 1), 2);
  EXPECT_EQ(s.At(0, 1, 1), 1);  // n2
  EXPECT_EQ(s.At(0, 2, 2), 1);
  EXPECT_EQ(s.At(0, 4, 1), 1);
  EXPECT_EQ(s.At(0, 5, 1), 32);  // 100000
  // An allocation takes 10 octets, so the second starts at 1 + 10 = 11. oneFrame has its flag and
  // value at +3 and +4, fourFrames at +5 and +6; the choice that was not sent keeps the sentinel
  // in its flag.
  EXPECT_EQ(s.At(0, 11 + 5, 1), 1);
  EXPECT_EQ(s.At(0, 11 + 6, 4), 0x101);
  EXPECT_FALSE(s.Written(0, 11 + 3));
  EXPECT_EQ(s.At(0, 81, 1), 4);  // rf64
  EXPECT_EQ(s.At(0, 82, 1), 2);
  // A PMCH entry is 6 octets of its own fields and 29 session slots of 17: 6 + 29 * 17 = 499. The
  // second entry therefore starts at 582 however few sessions the first one has.
  const size_t first = 83, second = 83 + 499;
  EXPECT_EQ(s.At(0, first, 2), 100);
  EXPECT_EQ(s.At(0, first + 5, 1), 3);
  EXPECT_EQ(s.At(0, second, 2), 200);
  EXPECT_EQ(s.At(0, second + 5, 1), 2);
  // The first session: a PLMN index, service 00 01 02 read as 18.
  const size_t b = first + 6;
  // The two PLMN choices have separate flags, the index at +0 and the explicit value at +3, and
  // only the flag of the choice sent is written.
  EXPECT_EQ(s.At(0, b, 1), 1);
  EXPECT_EQ(s.At(0, b + 1, 2), 2);
  EXPECT_FALSE(s.Written(0, b + 3));
  // A plain big-endian reading of the three octets would give 258.
  EXPECT_EQ(s.At(0, b + 9, 4), 18);
  EXPECT_EQ(s.At(0, b + 13, 1), 1);
  EXPECT_EQ(s.At(0, b + 14, 1), 0x2A);
  EXPECT_EQ(s.At(0, b + 15, 2), 1);
  // The second PMCH's sessions from its own index 0.
  const size_t c = second + 6;
  EXPECT_EQ(s.At(0, c + 3, 1), 1);
  // The digits 4, 5, 0 become the number 450, and the MNC digits 0, 5 become 5, so the leading
  // zero is not kept.
  EXPECT_EQ(s.At(0, c + 4, 2), 450);
  EXPECT_EQ(s.At(0, c + 7, 2), 5);
  EXPECT_EQ(s.At(0, c + 15, 2), 4);
  EXPECT_EQ(s.At(0, c + 17 + 15, 2), 5);
  // Two sessions fill 34 octets; the third session slot and the third PMCH entry stay untouched.
  EXPECT_FALSE(s.Written(0, c + 17 * 2));
  EXPECT_FALSE(s.Written(0, second + 499));

  // Another channel: 1, nothing decoded; octets that do not decode: 0.
  Sentinel other({kMbsfnAreaSize},
                 [&](std::vector<void*> r) { return fn(6, m.data(), int(m.size()), r[0]); });
  EXPECT_EQ(other.result, 1);
  EXPECT_EQ(other.Runs(), "");
  const Bytes bad = {0x00};
  Sentinel broken({kMbsfnAreaSize},
                  [&](std::vector<void*> r) { return fn(7, bad.data(), 1, r[0]); });
  EXPECT_EQ(broken.result, 0);
}

// The cell list lies two extensions deep. An empty argument drops both levels, which leaves a
// valid release without cell information.
std::string Release(const std::string& cellInfo) {
  return "value DL-DCCH-Message ::= { message c1 : rrcConnectionRelease : { "
         "rrc-TransactionIdentifier 0, criticalExtensions c1 : rrcConnectionRelease-r8 : { "
         "releaseCause other" +
         (cellInfo.empty() ? ""
                           : ", nonCriticalExtension { nonCriticalExtension { cellInfoList-r9 " +
                                 cellInfo + " } }") +
         " } } }";
}

// The presets of -7 and 0xA5 show what a call did not write. count starts at 0 because the export
// reads it as well as writing it.
struct Containers {
  int kind = -7, count = 0;
  int pci[16];
  unsigned length[16];
  std::vector<uint8_t> octets = std::vector<uint8_t>(65536, 0xA5);
  Containers() {
    for (int& p : pci) p = -7;
    for (unsigned& l : length) l = 7;
  }
  // Nothing is reset between calls: a second Run on the same object would append after the first
  // one's cells, so the tests use a new object for each call.
  int Run(LteLib& lib, int channel, const Bytes& m) {
    return lib.fn<ContainerFn>("Sigvane_LTE_GetSystemInformationContainer")(
        channel, m.data(), int(m.size()), &kind, &count, pci, length, octets.data());
  }
};

TEST(LteContainer, UtraFddContainersAppended) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  const Bytes m = Encode(Release(
      "utra-FDD-r9 : { { physCellId-r9 100, utra-BCCH-Container-r9 '0102'H }, { physCellId-r9 "
      "200, utra-BCCH-Container-r9 '030405'H } }"));
  Containers c;
  EXPECT_EQ(c.Run(lib, 3, m), 1);
  EXPECT_EQ(c.kind, 2);
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.pci[0], 100);
  EXPECT_EQ(c.pci[1], 200);
  EXPECT_EQ(c.length[0], 2u);
  EXPECT_EQ(c.length[1], 3u);
  // The containers lie back to back, two octets and then three, and the sixth octet keeps its
  // preset.
  EXPECT_EQ(Bytes(c.octets.begin(), c.octets.begin() + 6), Bytes({1, 2, 3, 4, 5, 0xA5}));
  EXPECT_EQ(c.pci[2], -7);

  // The count goes on from the caller's; at most 16 cells are stored.
  Containers full;
  // Only index 15 is free: cell 100 takes it, cell 200 is dropped, and the result is still 1.
  full.count = 15;
  EXPECT_EQ(full.Run(lib, 3, m), 1);
  EXPECT_EQ(full.count, 16);
  EXPECT_EQ(full.pci[15], 100);
}

TEST(LteContainer, ResultsAndWhatIsLeftAlone) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  Containers none;
  EXPECT_EQ(none.Run(lib, 3, Encode(Release(""))), 1);
  EXPECT_EQ(none.kind, -7);
  EXPECT_EQ(none.count, 0);
  const Bytes geran =
      Encode(Release("geran-r9 : { { physCellId-r9 { networkColourCode '001'B, "
                     "baseStationColourCode '010'B }, carrierFreq-r9 { arfcn 10, bandIndicator "
                     "dcs1800 }, systemInformation-r9 { '01'H } } }"));
  Containers g;
  EXPECT_EQ(g.Run(lib, 3, geran), 1);
  // The kind is set even when no container is stored: 1 for GERAN with a count of 0, against 2 for
  // UTRA FDD.
  EXPECT_EQ(g.kind, 1);
  EXPECT_EQ(g.count, 0);
  Containers other;
  EXPECT_EQ(other.Run(lib, 2, geran), 1);
  EXPECT_EQ(other.kind, -7);
  Containers broken;
  // Unlike the MCCH export, this one answers 1 for octets that do not decode; the untouched kind
  // is the only sign.
  EXPECT_EQ(broken.Run(lib, 3, Bytes{0xFF}), 1);
  EXPECT_EQ(broken.kind, -7);
}

TEST(LteContainer, AContainerThatDoesNotFitIsNeitherStoredNorCounted) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  // Five containers of 16000 octets: the fifth does not fit in 65536.
  const std::string big(32000, '7');
  std::string cells;
  for (int i = 1; i <= 5; ++i)
    cells += "{ physCellId-r9 " + std::to_string(i) + ", utra-BCCH-Container-r9 '" + big + "'H }, ";
  const Bytes m = Encode(
      Release("utra-FDD-r9 : { " + cells + "{ physCellId-r9 6, utra-BCCH-Container-r9 '01'H } }"));
  Containers c;
  EXPECT_EQ(c.Run(lib, 3, m), 1);
  EXPECT_EQ(c.count, 5);
  EXPECT_EQ(c.pci[3], 4);
  // The skipped cell leaves no gap: index 4 holds cell 6, and its octet follows directly at 64000.
  EXPECT_EQ(c.pci[4], 6);
  EXPECT_EQ(c.length[4], 1u);
  EXPECT_EQ(c.octets[64000], 1);
  EXPECT_EQ(c.octets[64001], 0xA5);
}

}  // namespace
}  // namespace ltetest
