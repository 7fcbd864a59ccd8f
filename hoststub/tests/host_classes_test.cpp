/*
 * Pins down the behaviour of the host classes through their public calls: accessors that do more
 * than store a value, time conversion, the analyzer's parameter tree, statistics, a packed record
 * header and record sets. Most tests build their own objects, but the record set test relies on
 * state that outlives an object, so its steps must stay in order. The last test compares a list of
 * accessor names with what the built library exports.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "hoststub/host.h"
#include "testkit/testkit.h"

namespace {

TEST(HostClasses, AccessorsWithARuleOfTheirOwn) {
  // Each row runs on objects of its own and returns its result as text, so accessors of different
  // types share one table and no row depends on another.
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"SetParamString with a text",
       [] {
         CDaParam p;
         p.SetParamCode(17);
         p.SetParamTag("x");
         p.SetParamString("given");
         return std::string(p.GetParamString());
       },
       "given"},
      {"SetParamString null with a tag",
       [] {
         CDaParam p;
         p.SetParamCode(17);
         p.SetParamTag("RSRP");
         // A null text is replaced by the code and the tag joined with an underscore, here 17 and
         // RSRP; the next row shows that without a tag the underscore goes too.
         p.SetParamString(nullptr);
         return std::string(p.GetParamString());
       },
       "17_RSRP"},
      {"SetParamString null without a tag",
       [] {
         CDaParam p;
         p.SetParamCode(17);
         p.SetParamString(nullptr);
         return std::string(p.GetParamString());
       },
       "17"},
      {"SetGubun null with a tag",
       [] {
         CDaParam p;
         p.SetParamCode(4);
         // SetSeq writes the number into the tag as text, which is where the 12 in "4_12" comes
         // from.
         p.SetSeq(12);
         p.SetGubun(nullptr);
         return std::string(p.GetGubun());
       },
       "4_12"},
      {"SetGubun with a text",
       [] {
         CDaParam p;
         p.SetGubun("g");
         return std::string(p.GetGubun());
       },
       "g"},
      {"SetSeq stores the tag",
       [] {
         CDaParam p;
         p.SetSeq(-3);
         return std::string(p.GetParamTag());
       },
       "-3"},
      {"SetLogCode with a hexadecimal text",
       [] {
         CDaParam p;
         // The digits are read as hexadecimal without a 0x prefix and in either case: 1A2f is
         // 6703.
         p.SetLogCode("1A2f");
         return std::to_string(p.GetLogCode());
       },
       std::to_string(0x1A2F)},
      {"Get5GNR_SS_SCellNum is always 1",
       [] {
         CDaAnalyzer a;
         // Any value other than 1 serves here; a getter that returned what was set would give 7
         // and fail.
         a.Set5GNR_SS_SCellNum(7);
         return std::to_string(a.Get5GNR_SS_SCellNum());
       },
       "1"},
      {"GetRefCol inside and outside the array",
       [] {
         CDaParam p;
         p.AddRefCol(5);
         std::string out = std::to_string(p.GetRefCol(0));
         // With one element stored, 1 is the first index past the end and -1 lies before the
         // start. A call that does not throw adds "none" and so fails the comparison.
         for (int i : {1, -1}) {
           try {
             p.GetRefCol(i);
             out += " none";
           } catch (const std::invalid_argument&) {
             out += " invalid";
           }
         }
         return out;
       },
       "5 invalid invalid"},
      {"CDaParamSet::GetAt inside and outside the set",
       [] {
         CDaParam p;
         p.SetParamCode(9);
         CDaParamSet set;
         set.Add(&p);
         std::string out = std::to_string(set.GetAt(0)->GetParamCode());
         try {
           set.GetAt(1);
         } catch (const std::invalid_argument&) {
           out += " invalid";
         }
         return out;
       },
       "9 invalid"},
      {"SetServerName is cut to its array",
       [] {
         CDaAnalyzer a;
         // Of the 100 characters 63 come back; the rest is dropped without an error.
         a.SetServerName(std::string(100, 's').c_str());
         return std::to_string(a.GetServerName().GetLength());
       },
       "63"},
      {"SetTestCaseResult appends",
       [] {
         CDaAnalyzer a;
         a.SetTestCaseResult(1);
         a.SetTestCaseResult(0);
         return std::to_string(a.GetTestCaseResult().size());
       },
       "2"},
      {"GetWCDMATimeInterval without and with an analyzer",
       [] {
         CDaModel m;
         // With no analyzer set the interval is 0; afterwards it is the analyzer's sampling
         // interval.
         std::string out = std::to_string(m.GetWCDMATimeInterval());
         CDaAnalyzer a;
         a.SetSamplingInterval(1000);
         m.SetAnalyzer(&a);
         return out + " " + std::to_string(m.GetWCDMATimeInterval());
       },
       "0 1000"},
      {"CRecordDat assignment copies nothing",
       [] {
         CRecordDat a, b;
         return std::string(&(a = b) == &a ? "self" : "other");
       },
       "self"},
      {"CSystemTime::SetTimeStamp converts the text",
       [] {
         CSystemTime t;
         t.SetTimeStamp("1700000000123");
         uint64_t stamp = 0;
         t.GetTimeStamp(stamp);
         return std::to_string(stamp);
       },
       "1700000000123"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the one check below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST(HostClasses, SystemTimeAndStampAgree) {
  // 2023-11-14 22:13:20.123 UTC, a Tuesday.
  const uint64_t stamp = 1700000000123ULL;
  // The stamp counts milliseconds since 1970 in UTC, so its last three digits become
  // wMilliseconds. In SYSTEMTIME the week starts with Sunday as 0, which makes Tuesday 2.
  CSystemTime t(stamp);
  SYSTEMTIME st{};
  t.GetSystemtime(st);
  EXPECT_EQ(st.wYear, 2023);
  EXPECT_EQ(st.wMonth, 11);
  EXPECT_EQ(st.wDay, 14);
  EXPECT_EQ(st.wDayOfWeek, 2);
  EXPECT_EQ(st.wHour, 22);
  EXPECT_EQ(st.wMinute, 13);
  EXPECT_EQ(st.wSecond, 20);
  EXPECT_EQ(st.wMilliseconds, 123);
  EXPECT_EQ(CSystemTime(st).ToTimeStamp(), stamp);
  t.SetSecond(21);
  // After SetSecond the stored stamp and the fields differ. With 0 the old stamp comes back; with
  // 1 the result follows the fields, one second or 1000 ms later.
  EXPECT_EQ(t.GetTimeStamp(0), stamp);
  EXPECT_EQ(t.GetTimeStamp(1), stamp + 1000);
}

TEST(HostClasses, AnalyzerMainTree) {
  CDaAnalyzer a;
  EXPECT_EQ(a.GetParam(5, nullptr), nullptr);
  CDaParam p;
  p.SetParamCode(5);
  p.SetRSName("rs_%d");
  EXPECT_TRUE(a.AddParam(p, true));
  // The code stays 5, so the second AddParam still returns true but must not create a second
  // entry: the new name is found under the same code and the tree keeps its size of 1.
  p.SetParamName("second");
  EXPECT_TRUE(a.AddParam(p, true));
  ASSERT_NE(a.GetParam(5, nullptr), nullptr);
  EXPECT_EQ(a.GetParam(5, nullptr)->GetParamName(), "second");
  EXPECT_EQ(a.GetMainTreeAry()->size(), 1u);
}

// The deviation divides by n, not n - 1: for 1, 2, 3, 4 it is the root of 30/4 - 2.5², that is of
// 1.25. A sum of squares smaller than sum²/n would need the root of a negative number, so that
// case yields no deviation although the average is still good.
TEST(WorkParameter, AverageAndPopulationDeviation) {
  CWorkParameter work;
  // Serves both as the value preset before each call and as the mark in the table for "no result
  // expected".
  constexpr double kNo = -9999;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double sum, sumSq, count;
    double average, stdev;
  };
  // Expected values worked out by hand from the values named.
  const Case cases[] = {
      {"1, 2, 3, 4", 10, 30, 4, 2.5, 1.1180339887498949},
      {"2, 2, 2", 6, 12, 3, 2, 0},
      {"no values: the preset stays", 0, 0, 0, kNo, kNo},
      {"negative count", 5, 25, -1, kNo, kNo},
      {"squares about the mean of 1e9 + 0..9", 0, 82.5, 10, 0, 2.8722813232690143},
      // Six 1e9 and one 2e9 with a sum of squares wrapped in 64 bits.
      {"wrapped sum of squares", 8e9, -8.4467440737095516e18, 7, 1142857142.857143, kNo},
      {"sum of squares below sum² / n", 8e9, 1e18, 7, 1142857142.857143, kNo},
      {"NaN sum", kNaN, 5, 3, kNo, kNo},
      {"NaN sum of squares", 3, kNaN, 3, 1, kNo},
      {"infinite sum", kInf, kInf, 2, kNo, kNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both are preset again for each row, so a call that returns false can be seen to have left
    // its output alone.
    double average = -9999, stdev = -9999;
    EXPECT_EQ(work.CalcAverage(c.sum, c.count, average, 0), c.average != kNo);
    // Average and deviation succeed or fail separately: with a sum of 3, a count of 3 and a NaN
    // sum of squares, the average is 1 and only the deviation is refused.
    EXPECT_EQ(work.CalcStdev(c.sum, c.sumSq, c.count, stdev, 0), c.stdev != kNo);
    EXPECT_DOUBLE_EQ(average, c.average);
    EXPECT_DOUBLE_EQ(stdev, c.stdev);
  }
  // Two decimals give a factor of 10² = 100 and an offset of half a unit in the last kept place,
  // 0.5 / 100.
  work.SetRound(2);
  EXPECT_EQ(work.GetRoundFactor(), 100);
  EXPECT_DOUBLE_EQ(work.GetRoundOffset(), 0.005);
}

TEST(PreHead, ReadsItsFieldsAtTheirOffsets) {
  unsigned char raw[sPreHead::kSize];
  // Each byte holds 0x10 plus its own offset, so a value read back shows which bytes it came from
  // and in which order.
  for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(0x10 + i);
  sPreHead head;
  std::memcpy(head.bytes, raw, sizeof raw);
  // Bytes 4 and 5 hold 0x14 and 0x15, and the lower one is the low half of the tag. The stamp
  // follows in bytes 6 to 13, also with the low byte first.
  EXPECT_EQ(head.RecordTag(), 0x1514);
  EXPECT_EQ(head.TimeStamp(), 0x1d1c1b1a19181716ULL);
  head.SetRecordTag(0xBEEF);
  head.SetTimeStamp(1);
  EXPECT_EQ(head.bytes[4], 0xEF);
  EXPECT_EQ(head.bytes[5], 0xBE);
  EXPECT_EQ(head.bytes[6], 1);
  EXPECT_EQ(head.bytes[13], 0);
  // Byte 3 lies just before the tag and must keep its first value, which shows that the setters do
  // not write below their field.
  EXPECT_EQ(head.bytes[3], 0x13);
}

TEST(RecordSet, SubValuesComeBackWhenOpenedAgain) {
  char journal[] = "/tmp/hoststub_journal_XXXXXX";
  const int fd = ::mkstemp(journal);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::setenv("TOVAN_HOST_JOURNAL", journal, 1);
  // The journal variable is already set, so creating the object is the first call recorded.
  auto rs = CDaRecordSet::MakeShared();
  EXPECT_FALSE(rs->IsOpen());
  rs->AppendField("Time", 5, 0, 2);
  ASSERT_TRUE(rs->Open("/model/a", "rs_1", CDaRecordSet::kOpenCreate));
  rs->AddNew(0x1234);
  rs->PutValue(0, int64_t{99});
  rs->PutSubValue(0, 1, 3.0, -1);
  rs->PutSubValue2(4, 1, 0.5, -1);
  // This call has no line in the journal text expected below, which is compared whole: reading the
  // row count is not recorded.
  EXPECT_EQ(rs->GetTotalRowCnt(), 1);
  rs->Close();
  EXPECT_FALSE(rs->IsOpen());
  ::unsetenv("TOVAN_HOST_JOURNAL");
  std::ifstream in(journal);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::unlink(journal);
  // Numbers appear in plain decimal form: kOpenCreate as 2, the code 0x1234 as 4660 and 3.0 as 3.
  EXPECT_EQ(calls,
            "CDaRecordSet::MakeShared()\nCDaRecordSet::IsOpen()\n"
            "CDaRecordSet::AppendField(\"Time\", 5, 0, 2)\n"
            "CDaRecordSet::Open(\"/model/a\", \"rs_1\", 2)\nCDaRecordSet::AddNew(4660)\n"
            "CDaRecordSet::PutValue(0, 99)\nCDaRecordSet::PutSubValue(0, 1, 3, -1)\n"
            "CDaRecordSet::PutSubValue2(4, 1, 0.5, -1)\nCDaRecordSet::Close()\n"
            "CDaRecordSet::IsOpen()\n");

  // A different object finds what the closed one stored, because the values are kept under folder
  // and name together. The same name in another folder fails to open, and so does an open mode of
  // 3.
  CDaRecordSet again;
  EXPECT_FALSE(again.Open("/model/b", "rs_1", CDaRecordSet::kOpenRead));  // another folder
  EXPECT_FALSE(again.Open("/model/a", "rs_1", 3));
  ASSERT_TRUE(again.Open("/model/a", "rs_1", CDaRecordSet::kOpenRead));
  double count = -9999, stdev = -9999, absent = -9999;
  again.GetSubValue(0, 1, count, -1);
  // Values stored by PutSubValue and by PutSubValue2 are both read with GetSubValue, by the same
  // first two arguments they were put with.
  again.GetSubValue(4, 1, stdev, -1);
  // Nothing was put at this position, so the preset -9999 has to survive the call.
  again.GetSubValue(1, 1, absent, -1);
  EXPECT_EQ(count, 3.0);
  EXPECT_EQ(stdev, 0.5);
  EXPECT_EQ(absent, -9999);
  EXPECT_EQ(again.GetTotalRowCnt(), 1);

  // Creating again starts empty.
  CDaRecordSet fresh;
  ASSERT_TRUE(fresh.Open("/model/a", "rs_1", CDaRecordSet::kOpenCreate));
  double value = -9999;
  fresh.GetSubValue(0, 1, value, -1);
  EXPECT_EQ(value, -9999);
}

// Every accessor named in the list is exported from the library.
TEST(Exports, EveryAccessorIsExported) {
  const std::vector<std::string> names =
      testkit::ExportedNames(HOSTSTUB_LIBRARY, /*demangled=*/true);
  // Without any names every line of the list would fail; stopping here gives one clear failure
  // instead.
  ASSERT_FALSE(names.empty());

  std::ifstream list(ACCESSOR_LIST);
  ASSERT_TRUE(list.is_open());
  int checked = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    ++checked;
    // The added parenthesis ends the name, so that PutSubValue is not satisfied by PutSubValue2. A
    // conversion operator is matched as the list writes it, without one.
    const bool conversion = line.find("operator ") != std::string::npos;
    // A whole name: the class's own member, not one of a longer class name.
    const std::string wanted = line + (conversion ? "" : "(");
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.compare(0, wanted.size(), wanted) == 0;
    })) << line;
  }
  // Guards against a list that opens but is empty or cut short, where the loop would pass with
  // little or nothing checked.
  EXPECT_GT(checked, 200);
}

}  // namespace
