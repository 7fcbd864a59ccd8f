/*
 * Checks the byte layout of packets and how their readers treat short, over-long or inconsistent
 * input, in plain memory without sockets or threads. The tests build a packet, then compare single
 * bytes, hand it to the matching Parse, Read or Walk function, or do both. Malformed input comes
 * from editing a built packet or from countOverride, which makes a count field disagree with the
 * entries behind it. Case, Entry and Start supply the specs for the walk tests, whose results also
 * depend on a byte budget.
 */
#include "server/core/packets.h"

#include <gtest/gtest.h>

namespace server {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(Packets, HeaderLayout) {
  // Little-endian fields: length at 0, command at 4, mobile ID at 6, report ID at 10 and the
  // 16-bit index at 15, with bytes 5, 14 and 17 reserved. So -2 comes out as FE FF FF FF and
  // 0xBEEF as EF BE.
  const Packet p = BuildBare(CMD_KEEP_ALIVE, {0x01020304, -2, 0xBEEF});
  EXPECT_EQ(p, Bytes({18, 0, 0, 0, 0x19, 0, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0xEF,
                      0xBE, 0}));
  std::vector<std::uint8_t> raw(p);
  raw[5] = raw[14] = raw[17] = 0x55;  // reserved bytes are not read
  const auto h = DMPacketHeader::Read(raw);
  EXPECT_EQ(h.nLength, 18);
  EXPECT_EQ(h.Command, 0x19);
  EXPECT_EQ(h.nMobileID, 0x01020304);
  EXPECT_EQ(h.nReportID, -2);
  EXPECT_EQ(h.nIndexID, 0xBEEF);
  // A header cut short reads its missing fields as zero.
  const auto cut = DMPacketHeader::Read(ByteView(raw).first(6));
  EXPECT_EQ(cut.Command, 0x19);
  EXPECT_EQ(cut.nMobileID, 0);
}

TEST(Packets, ValidLengths) {
  for (auto [n, ok] : std::vector<std::pair<std::int32_t, bool>>{
           {0, false}, {17, false}, {18, true}, {65535, true}, {65536, false}, {-1, false}})
    EXPECT_EQ(IsValidPacketLength(n), ok) << n;
}

TEST(Packets, ReportKeyOrder) {
  // The order is by mobile ID, then report ID, both signed, then index. In the second pair -5
  // comes before 0, so the larger index no longer counts.
  EXPECT_LT((ReportKey{-1, 9, 9}), (ReportKey{0, 0, 0}));
  EXPECT_LT((ReportKey{1, -5, 9}), (ReportKey{1, 0, 0}));
  EXPECT_LT((ReportKey{1, 1, 1}), (ReportKey{1, 1, 0xFFFF}));  // index without sign
  EXPECT_EQ(ReportPrefix({1, 5, 2}), "Report ID[5]  Mobile ID[1]  Index ID[2] -> ");
}

TEST(Packets, ReplyLayout) {
  const Packet p = BuildReply(CMD_STATUS, 7, 8, 9, 10, "hello");
  // 18 bytes of header, 4 of status and a text field of 1024 make 1046, which is 0x0416 and so
  // stands as 16 04 in the length field.
  ASSERT_EQ(p.size(), 1046u);
  EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.begin() + 28),
            Bytes({0x16, 0x04, 0, 0, 1,  0, 7, 0, 0,   0,   8,   0,   0,   0,
                   0,    9,    0, 0, 10, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0}));
  for (std::size_t i = 27; i < p.size(); ++i) ASSERT_EQ(p[i], 0) << i;
  const auto r = ParseReply(p);
  EXPECT_EQ(r.header.nLength, 1046);
  EXPECT_EQ(r.nStatus, 10);
  EXPECT_EQ(r.szMessage, "hello");

  // The text field keeps 1023 bytes and its terminator.
  const std::string longText(2000, 'x');
  const Packet q = BuildReply(CMD_STATUS, 0, 1, 0, 17, longText);
  EXPECT_EQ(ParseReply(q).szMessage, std::string(1023, 'x'));
  EXPECT_EQ(q[1045], 0);
  EXPECT_EQ(ParseReply(BuildReply(CMD_STATUS, 0, 1, 0, 0, std::string(1023, 'y'))).szMessage,
            std::string(1023, 'y'));
}

TEST(Packets, FinalReply) {
  const Packet p = BuildFinalReply(42);
  const auto r = ParseReply(p);
  EXPECT_EQ(p.size(), 1046u);
  EXPECT_EQ(r.header.Command, 0x18);
  EXPECT_EQ(r.header.nMobileID, 0);
  EXPECT_EQ(r.header.nReportID, 42);
  EXPECT_EQ(r.header.nIndexID, 0);
  EXPECT_EQ(r.nStatus, 0);
  EXPECT_EQ(r.szMessage, "");
}

TEST(Packets, WorkerStatus) {
  const auto s = ParseWorkerStatus(BuildWorkerStatus({1, 2, 3}, 15, "/models/a"));
  EXPECT_EQ(s.nStatus, 15);
  EXPECT_EQ(s.text, "/models/a");
  Packet unterminated = BuildWorkerStatus({1, 2, 3}, 10, "abc");
  // Drops the last byte and lowers the length to match, so the text ends with the packet instead
  // of a terminator.
  unterminated.pop_back();
  unterminated[0] = static_cast<std::uint8_t>(unterminated.size());
  EXPECT_EQ(ParseWorkerStatus(unterminated).text, "abc");
}

TestcaseSpec Case(std::vector<PrecontionEntry> entries = {}) {
  TestcaseSpec t;
  t.text = "tc";
  t.entries = std::move(entries);
  return t;
}

// The value has the size the layout gives for the type, none for 500. The filler is non-zero, so a
// walk that lost its place would hardly read a harmless 0.
PrecontionEntry Entry(std::int32_t type) {
  return {type, std::vector<std::uint8_t>(
                    static_cast<std::size_t>(layout::PrecontionValueSize(type)), 0xAA)};
}

ReportStartSpec Start(std::vector<TestcaseSpec> cases) {
  ReportStartSpec s;
  s.key = {1, 5, 0};
  s.path = "D:\\logs\\t1.drm";
  s.date[0] = 24;
  s.date[1] = 3;
  s.date[2] = 9;
  s.testcases = std::move(cases);
  return s;
}

TEST(Packets, ReportStartBlock) {
  const Packet p = BuildReportStart(Start({}));
  // The path field runs from 18 for 255 bytes, which puts the three date bytes at 273, 274 and
  // 275.
  ASSERT_EQ(p.size(), 282u);
  EXPECT_EQ(p[4], 0x11);
  EXPECT_EQ(p[18], 'D');
  EXPECT_EQ(p[273], 24);
  EXPECT_EQ(p[274], 3);
  EXPECT_EQ(p[275], 9);
  const auto w = WalkReportStart(p);
  EXPECT_EQ(w.path, "D:\\logs\\t1.drm");
  EXPECT_EQ(w.date[0], 24);
  EXPECT_EQ(w.date[2], 9);
  EXPECT_EQ(w.testcaseCount, 0);
  EXPECT_EQ(w.simCount, 0);
}

TEST(Packets, ValueSizes) {
  // Many rows sit on either side of a range's edge, such as 4 and 5, 129 and 130, or 11012 and
  // 11013.
  struct {
    std::int32_t type;
    int size;
  } cases[] = {{0, 8},       {4, 8},       {5, 0},     {6, 4},       {10000, 8},
               {15, 0},      {100, 4},     {129, 4},   {130, 0},     {11000, 255},
               {11012, 255}, {11013, 0},   {20008, 0}, {20009, 255}, {20010, 4},
               {40007, 255}, {99999, 255}, {500, 0},   {-1, 0},      {30006, 4}};
  for (const auto& c : cases) EXPECT_EQ(layout::PrecontionValueSize(c.type), c.size) << c.type;
}

TEST(Packets, WalkSimCounts) {
  // sims is the walk's result, not the raw value: a count of 1 gives 0, the same as no entry,
  // while -3 comes through unchanged. A value of 0 lets the search go on to later entries.
  struct {
    const char* name;
    std::vector<TestcaseSpec> cases;
    std::int32_t sims;
  } table[] = {
      {"none", {Case()}, 0},
      {"value 1 is one copy", {Case({SimCountEntry(1)})}, 0},
      {"value 4", {Case({SimCountEntry(4)})}, 4},
      {"value 0 goes on", {Case({SimCountEntry(0), Entry(0), SimCountEntry(2)})}, 2},
      {"unlisted type is its type alone", {Case({Entry(500), SimCountEntry(3)})}, 3},
      {"every size stepped over",
       {Case({Entry(0), Entry(6), Entry(11000), Entry(20008)}), Case({SimCountEntry(5)})},
       5},
      {"first non-zero wins", {Case({SimCountEntry(2), SimCountEntry(3)})}, 2},
      {"negative passed on", {Case({SimCountEntry(-3)})}, -3},
  };
  for (auto& t : table) {
    const auto w = WalkReportStart(BuildReportStart(Start(t.cases)));
    EXPECT_EQ(w.simCount, t.sims) << t.name;
  }
}

// The budget is charged from the count alone, at 259 bytes a test case: 126 * 259 = 32634 and 127
// * 259 = 32893. A count over it is reported as 0, so the caller sees a report without test cases
// instead of a partly read one.
TEST(Packets, WalkTestcaseBudget) {
  // 126 test cases (32634 bytes) are walked; the SIM count sits in the last.
  std::vector<TestcaseSpec> cases(125, Case());
  cases.push_back(Case({SimCountEntry(3)}));
  auto w = WalkReportStart(BuildReportStart(Start(cases)));
  EXPECT_EQ(w.testcaseCount, 126);
  EXPECT_EQ(w.preconditionCounts.size(), 126u);
  EXPECT_EQ(w.simCount, 3);

  // 127 (32893) are taken as 0: nothing is read.
  std::vector<TestcaseSpec> many(127, Case({SimCountEntry(3)}));
  w = WalkReportStart(BuildReportStart(Start(many)));
  EXPECT_EQ(w.testcaseCount, 0);
  EXPECT_TRUE(w.preconditionCounts.empty());
  EXPECT_EQ(w.simCount, 0);
}

TEST(Packets, WalkPreconditionBudget) {
  // 126 cases take 32634; n = 11 adds 44 before each entry: 32678, 32722,
  // 32766 pass, the fourth (32810) ends the walk.
  for (auto [position, sims] : {std::pair{2, 4}, std::pair{3, 0}}) {
    std::vector<PrecontionEntry> entries(static_cast<std::size_t>(position), Entry(500));
    entries.push_back(SimCountEntry(4));
    std::vector<TestcaseSpec> cases(125, Case());
    cases.push_back(Case(entries));
    // The charge for each entry is 4 bytes times this count, here 4 * 11 = 44, whatever the real
    // number of entries is. With position 2 the SIM count is the third entry, at 32766, and is
    // read; with position 3 it is the fourth.
    cases.back().countOverride = 11;
    const auto w = WalkReportStart(BuildReportStart(Start(cases)));
    EXPECT_EQ(w.simCount, sims) << position;
    EXPECT_EQ(w.preconditionCounts.back(), 11);
  }
  // n = 3 adds 12 before each entry: with 32634 + 36 = 32670 all three pass.
  std::vector<TestcaseSpec> cases(125, Case());
  cases.push_back(Case({Entry(500), Entry(500), SimCountEntry(2)}));
  EXPECT_EQ(WalkReportStart(BuildReportStart(Start(cases))).simCount, 2);
}

TEST(Packets, WalkNegativeCounts) {
  auto s = Start({Case({SimCountEntry(4)})});
  s.countOverride = -1;
  auto w = WalkReportStart(BuildReportStart(s));
  EXPECT_EQ(w.testcaseCount, -1);
  EXPECT_TRUE(w.preconditionCounts.empty());
  EXPECT_EQ(w.simCount, 0);

  auto neg = Case();
  // A negative entry count makes the walk read no entries and go on. The test case really has
  // none, so the next one starts where the walk expects it.
  neg.countOverride = -5;
  w = WalkReportStart(BuildReportStart(Start({neg, Case({SimCountEntry(2)})})));
  EXPECT_EQ(w.preconditionCounts, (std::vector<std::int32_t>{-5, 1}));
  EXPECT_EQ(w.simCount, 2);

  auto huge = Start({});
  // Multiplied by 259, or by 4 as an entry count below, this would overflow 32 bits; the walk must
  // still see it as over the budget.
  huge.countOverride = 0x7FFFFFFF;
  EXPECT_EQ(WalkReportStart(BuildReportStart(huge)).testcaseCount, 0);
  auto hugeN = Case({SimCountEntry(2)});
  hugeN.countOverride = 0x7FFFFFFF;
  EXPECT_EQ(WalkReportStart(BuildReportStart(Start({hugeN}))).simCount, 0);
}

TEST(Packets, WalkStaysInsideThePacket) {
  Packet p = BuildReportStart(Start({Case({SimCountEntry(3)})}));
  // The length field excludes the last byte of the value: not read.
  p[0] = static_cast<std::uint8_t>(p.size() - 1);
  p[1] = static_cast<std::uint8_t>((p.size() - 1) >> 8);
  EXPECT_EQ(WalkReportStart(p).simCount, 0);
  // A count that promises more than is there.
  auto s = Start({Case()});
  // 50 * 259 = 12950 is within the budget, so it is the end of the packet that stops the walk
  // after the one test case present.
  s.countOverride = 50;
  EXPECT_EQ(WalkReportStart(BuildReportStart(s)).preconditionCounts.size(), 1u);
  // A bare header.
  EXPECT_EQ(WalkReportStart(BuildBare(CMD_REPORT_START, {})).simCount, 0);
  // A path without a terminator is cut at its field.
  auto longPath = Start({});
  Packet q = BuildReportStart(longPath);
  // Fills the 255 bytes up to the date at 273. The byte after them is 24, not zero, so a reader
  // that ignored the width would run on.
  std::fill(q.begin() + 18, q.begin() + 273, 'a');
  EXPECT_EQ(WalkReportStart(q).path, std::string(255, 'a'));
}

TEST(Packets, DMRecordClassification) {
  // slot is one-based, with 0 and 255 as special values; index is zero-based, with -1 where no
  // single SIM is named. Type 20 is where they part: slot 3 gives slot 1 but index 2. A slot of 9
  // with three SIMs falls back to 1, and type 21 with slot 3 needs the flag to reach it.
  struct {
    int count;
    std::vector<std::uint8_t> rec;
    int slot;
    int index;
  } table[] = {
      {3, BuildDMRecord(19, 2, 0, {}, 0x1234), 1, -1},
      {3, BuildDMRecord(7, 2, 0), 0, -1},
      {1, BuildDMRecord(7, 2, 0), 1, -1},
      {3, BuildDMRecord(19, 2, 0), 2, 1},
      {3, BuildDMRecord(19, 255, 0), 255, -1},
      {3, BuildDMRecord(19, 9, 0), 1, 0},
      {3, BuildDMRecord(19, 0, 0), 1, 0},
      {3, BuildDMRecord(21, 3, 1), 3, 2},
      {3, BuildDMRecord(21, 255, 1), 255, -1},
      {3, BuildDMRecord(21, 3, 0), 1, 0},
      {3, BuildDMRecord(20, 3, 0), 1, 2},
      {3, BuildDMRecord(20, 8, 0), 1, -1},
      {1, BuildDMRecord(20, 3, 0), 1, -1},
      {1, BuildDMRecord(19, 3, 0), 1, 0},
      {3, BuildDMRecord(99, 3, 0), 1, -1},
      {3, {}, 1, -1},
  };
  for (const auto& t : table) {
    EXPECT_EQ(GetDMRecordSlot(t.count, t.rec), t.slot);
    EXPECT_EQ(GetDMRecordSimIndex(t.count, t.rec), t.index);
  }
}

TEST(Packets, FTPInfo) {
  FTPInfoSpec s;
  s.upload = true;
  s.ip = "10.1.2.3";
  s.port = 2121;
  s.id = "user";
  s.password = "secret";
  s.uploadPath = "/up";
  s.passive = true;
  const Packet p = BuildFTPInfo(CMD_FTP_INFO, {1, 7, 0}, s);
  // 18 of header, 1 for the upload flag, 32 IP, 4 port, 32 ID, 32 password, 128 path and 1 for the
  // passive flag make 248.
  ASSERT_EQ(p.size(), 248u);
  EXPECT_EQ(p[51], 0x49);  // 2121 = 0x849
  EXPECT_EQ(p[52], 0x08);
  const FTPInfo f = ParseFTPInfo(p);
  EXPECT_EQ(f.FTP_Uploadfile, 1);
  EXPECT_EQ(FieldText(f.FTP_IP, 32), "10.1.2.3");
  EXPECT_EQ(f.FTP_Port, 2121);
  EXPECT_EQ(FieldText(f.FTP_ID, 32), "user");
  EXPECT_EQ(FieldText(f.FTP_PW, 32), "secret");
  EXPECT_EQ(FieldText(f.FTP_UploadPath, 128), "/up");
  EXPECT_EQ(f.FTP_Passive, 1);
  // Fields beyond a short packet read as zero.
  const FTPInfo cut = ParseFTPInfo(ByteView(p).first(58));
  EXPECT_EQ(FieldText(cut.FTP_IP, 32), "10.1.2.3");
  EXPECT_EQ(FieldText(cut.FTP_ID, 32), "use");
  EXPECT_EQ(FieldText(cut.FTP_PW, 32), "");
  EXPECT_EQ(cut.FTP_Passive, 0);
  // A field filled to its width has no terminator: the text stops at the width.
  std::uint8_t full[32];
  std::fill(std::begin(full), std::end(full), 'z');
  EXPECT_EQ(FieldText(full, 32), std::string(32, 'z'));
}

TEST(Packets, AutomationStop) {
  const Packet p = BuildAutomationStop({0, 9, 0}, 0);
  EXPECT_EQ(p.size(), 20u);
  EXPECT_EQ(ReadStopReporting(p), 0);
  EXPECT_EQ(ReadStopReporting(BuildAutomationStop({0, 9, 0}, 3)), 3);
  EXPECT_EQ(ReadStopReporting(BuildBare(CMD_AUTOMATION_STOP, {})), 0);
}

}  // namespace
}  // namespace server
