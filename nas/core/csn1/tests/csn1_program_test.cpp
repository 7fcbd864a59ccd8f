// The compiled grammars run by the interpreter: known vectors, and random
// input fed to every structure of the program.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "nas/csn1.h"
#include "nas/csn1_fields.h"

namespace nas {
namespace {

using Triple = std::tuple<int32_t, int32_t, int32_t>;  // field id, repetition, bit

struct Run {
  int32_t result;
  std::vector<Triple> results;
  std::vector<const Csn1ResultEntry*> entries;
  Csn1Context ctx;
};

std::unique_ptr<Run> RunStructure(int32_t number, const std::vector<uint8_t>& data, int32_t start,
                                  int32_t bits, bool record = true) {
  auto r = std::make_unique<Run>();
  const int32_t entry = Csn1EntryOf(&Csn1Program, number);
  EXPECT_GE(entry, 0) << "structure " << number;
  Csn1Init(&r->ctx, &Csn1Program, entry, data.data(), start, bits, 0);
  if (record) r->ctx.structureNumber = static_cast<int16_t>(number);
  r->result = Csn1Run(&r->ctx, nullptr);
  for (int32_t i = 0; i < r->ctx.resultCount; ++i) {
    const Csn1ResultEntry& e = r->ctx.results[i];
    r->results.emplace_back(e.fieldId, e.repetitionIndex, e.bitPosition);
  }
  return r;
}

TEST(Csn1ProgramTest, ReceiveNPduNumberList) {
  const std::vector<uint8_t> data = {0x51, 0x26, 0x34, 0x00};
  const std::vector<Triple> expected = {{353, 0, 0},  {353, -1, 4},  {354, 0, 4},  {354, -1, 12},
                                        {353, 1, 12}, {353, -1, 16}, {354, 1, 16}, {354, -1, 24}};
  auto r = RunStructure(csn1::kStruct_ReceiveNPduNumbersList, data, 0, 24);
  EXPECT_EQ(r->result, 24);
  EXPECT_EQ(r->results, expected);
  // Parents: all at the top level.
  for (int32_t i = 0; i < r->ctx.resultCount; ++i) EXPECT_EQ(r->ctx.results[i].parent, -1);

  // Four bits of padding 0000 are taken; 0101 starts a pair that cannot end.
  r = RunStructure(csn1::kStruct_ReceiveNPduNumbersList, data, 0, 28);
  EXPECT_EQ(r->result, 28);
  EXPECT_EQ(r->results, expected);
  const std::vector<uint8_t> data2 = {0x51, 0x26, 0x34, 0x50};
  r = RunStructure(csn1::kStruct_ReceiveNPduNumbersList, data2, 0, 28);
  EXPECT_EQ(r->result, 24);
  EXPECT_EQ(r->results, expected);

  // Without a structure number nothing is recorded, the count is the same.
  r = RunStructure(csn1::kStruct_ReceiveNPduNumbersList, data, 0, 24, false);
  EXPECT_EQ(r->result, 24);
  EXPECT_TRUE(r->results.empty());

  // Too short for one pair: no choice point is left.
  r = RunStructure(csn1::kStruct_ReceiveNPduNumbersList, data, 0, 11);
  EXPECT_EQ(r->result, -1);
}

TEST(Csn1ProgramTest, ReceiveNPduNumberListAtAnOffset) {
  // The same list behind 3 bits of something else: absolute positions.
  const std::vector<uint8_t> data = {0x0A, 0x24, 0xC6, 0x80};
  auto r = RunStructure(csn1::kStruct_ReceiveNPduNumbersList, data, 3, 24);
  EXPECT_EQ(r->result, 24);
  ASSERT_EQ(r->results.size(), 8u);
  EXPECT_EQ(r->results[0], Triple(353, 0, 3));
  EXPECT_EQ(r->results[7], Triple(354, -1, 27));
}

TEST(Csn1ProgramTest, P1RestOctetsKeepWhatWasDecodedBeforeTheEnd) {
  const std::vector<Triple> expected = {{1538, 0, 1}, {1538, -1, 3}, {1539, 0, 3}, {1539, -1, 4}};
  const std::vector<uint8_t> data = {0xD0};  // 1101 0...
  auto r = RunStructure(csn1::kStruct_P1RestOctets, data, 0, 4);
  EXPECT_EQ(r->result, 4);
  EXPECT_EQ(r->results, expected);
  r = RunStructure(csn1::kStruct_P1RestOctets, data, 0, 5);
  EXPECT_EQ(r->result, 4);
  EXPECT_EQ(r->results, expected);
}

TEST(Csn1ProgramTest, P1RestOctetsOfSparePaddingOnly) {
  const std::vector<uint8_t> data = {0x2B, 0x2B, 0x2B};
  auto r = RunStructure(csn1::kStruct_P1RestOctets, data, 0, 24);
  EXPECT_EQ(r->result, 24);
  // Only the two page indications (L here) are reported.
  const std::vector<Triple> expected = {{1546, 0, 4}, {1546, -1, 5}, {1547, 0, 5}, {1547, -1, 6}};
  EXPECT_EQ(r->results, expected);
}

TEST(Csn1ProgramTest, P1RestOctetsGroupCallWithFrequencyShortList) {
  // L L L H, group call reference (36 bits), 1 channel description (24),
  // 1 1 frequency short list (64), then padding.
  std::vector<uint8_t> data(20, 0x2B);
  std::vector<int> bits = {0, 0, 1, 1};  // L at 0,1,2 (pad 0,0,1), H at 3 (pad 0)
  for (int i = 0; i < 36; ++i) bits.push_back(i & 1);
  bits.push_back(1);
  for (int i = 0; i < 24; ++i) bits.push_back(1);
  bits.push_back(1);
  bits.push_back(1);
  for (int i = 0; i < 64; ++i) bits.push_back(0);
  for (size_t i = 0; i < bits.size(); ++i) {
    const uint8_t m = static_cast<uint8_t>(0x80 >> (i % 8));
    data[i / 8] = static_cast<uint8_t>(bits[i] ? data[i / 8] | m : data[i / 8] & ~m);
  }
  auto r = RunStructure(csn1::kStruct_P1RestOctets, data, 0, 160);
  EXPECT_EQ(r->result, 160);
  ASSERT_GE(r->results.size(), 6u);
  EXPECT_EQ(r->results[0], Triple(1542, 0, 4));
  EXPECT_EQ(r->results[1], Triple(1542, -1, 40));
  EXPECT_EQ(r->results[2], Triple(1543, 0, 41));
  EXPECT_EQ(r->results[4], Triple(1545, 0, 67));
  EXPECT_EQ(r->results[5], Triple(1545, -1, 131));
}

TEST(Csn1ProgramTest, P1EtwsNotificationDataTakesItsLength) {
  // L L L L | L L | L (release 6) | L (release 7) | H: priority uplink 1,
  // ETWS present: 0 total(4) PNI(1) length 100 (7 bits) then 100 data bits.
  std::vector<int> bits;
  const int pad[8] = {0, 0, 1, 0, 1, 0, 1, 1};
  for (int i = 0; i < 8; ++i) bits.push_back(pad[i]);  // eight L
  bits.push_back(!pad[8 % 8]);                         // H at bit 8
  bits.push_back(1);                                   // priority uplink access
  bits.push_back(1);                                   // ETWS present
  bits.push_back(0);
  for (int i = 0; i < 4; ++i) bits.push_back(1);  // total segments 15
  bits.push_back(0);                              // PNI
  for (int i = 6; i >= 0; --i) bits.push_back((100 >> i) & 1);
  for (int i = 0; i < 100; ++i) bits.push_back(i % 3 == 0);
  std::vector<uint8_t> data((bits.size() + 7) / 8 + 1, 0x2B);
  for (size_t i = 0; i < bits.size(); ++i) {
    const uint8_t m = static_cast<uint8_t>(0x80 >> (i % 8));
    data[i / 8] = static_cast<uint8_t>(bits[i] ? data[i / 8] | m : data[i / 8] & ~m);
  }
  const int32_t total = static_cast<int32_t>(data.size() * 8);
  auto r = RunStructure(csn1::kStruct_P1RestOctets, data, 0, total);
  EXPECT_EQ(r->result, total);
  int32_t dataStart = -1, dataEnd = -1, etwsIndex = -1;
  for (int32_t i = 0; i < r->ctx.resultCount; ++i) {
    const Csn1ResultEntry& e = r->ctx.results[i];
    if (e.fieldId == csn1::kField_P1RestOctets_ETWS_Primary_Notification && e.repetitionIndex == 0)
      etwsIndex = i;
    if (e.fieldId ==
        csn1::kField_P1RestOctets_ETWS_Primary_Notification_ETWS_Primary_Notification_Data) {
      if (e.repetitionIndex == 0) {
        dataStart = e.bitPosition;
        EXPECT_EQ(e.parent, etwsIndex);
      } else {
        dataEnd = e.bitPosition;
      }
    }
  }
  EXPECT_EQ(dataEnd - dataStart, 100);
}

TEST(Csn1ProgramTest, ProtocolConfigurationOptions) {
  const std::vector<uint8_t> data = {0x80, 0x80, 0x21, 0x02, 0x01, 0x02, 0x00, 0x0D, 0x00};
  auto r = RunStructure(csn1::kStruct_ProtocolCfgOpt, data, 0, 72);
  EXPECT_EQ(r->result, 72);
  const std::vector<Triple> expected = {
      {519, 0, 5},   {519, -1, 8}, {520, 0, 8},   {522, 0, 8},   {522, -1, 24}, {523, 0, 24},
      {523, -1, 32}, {524, 0, 32}, {524, -1, 48}, {520, -1, 48}, {521, 0, 48},  {525, 0, 48},
      {525, -1, 64}, {526, 0, 64}, {526, -1, 72}, {527, 0, 72},  {527, -1, 72}, {521, -1, 72}};
  EXPECT_EQ(r->results, expected);
  // Members point at their entry's opening result.
  for (int i : {3, 5, 7}) EXPECT_EQ(r->ctx.results[i].parent, 2);
  for (int i : {11, 13, 15}) EXPECT_EQ(r->ctx.results[i].parent, 10);
  EXPECT_EQ(r->ctx.results[2].parent, -1);
  const std::vector<std::pair<int32_t, int32_t>> values = {{100, 8}, {101, 2}, {102, 48}, {101, 0}};
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int32_t i = 0; i < r->ctx.valueCount; ++i)
    got.emplace_back(r->ctx.values[i].key, r->ctx.values[i].value);
  EXPECT_EQ(got, values);
}

TEST(Csn1ProgramTest, ProtocolConfigurationOptionsWithContentsPastTheEnd) {
  // The entry says 5 octets but 2 follow: neither list takes it.
  const std::vector<uint8_t> data = {0x80, 0x80, 0x21, 0x05, 0x01, 0x02};
  auto r = RunStructure(csn1::kStruct_ProtocolCfgOpt, data, 0, 48);
  EXPECT_EQ(r->result, 8);
}

TEST(Csn1ProgramTest, ManyProtocolEntriesDoNotOverflowQuietly) {
  // 40 empty IPCP entries: the value list (two pairs per entry) runs out;
  // the run must end with -1, never write past its arrays.
  std::vector<uint8_t> data = {0x80};
  for (int i = 0; i < 40; ++i) data.insert(data.end(), {0x80, 0x21, 0x00});
  auto r =
      RunStructure(csn1::kStruct_ProtocolCfgOpt, data, 0, static_cast<int32_t>(data.size() * 8));
  EXPECT_EQ(r->result, -1);
  EXPECT_LE(r->ctx.valueCount, kCsn1ValueCapacity);
}

TEST(Csn1ProgramTest, EntriesAreSortedAndInsideTheBytecode) {
  ASSERT_GT(Csn1Program.entryCount, 0);
  for (int32_t i = 0; i < Csn1Program.entryCount; ++i) {
    EXPECT_GE(Csn1Program.entries[i].offset, 0);
    EXPECT_LT(Csn1Program.entries[i].offset, Csn1Program.bytecodeLength);
    if (i > 0) {
      EXPECT_LT(Csn1Program.entries[i - 1].structureNumber, Csn1Program.entries[i].structureNumber);
    }
  }
  EXPECT_EQ(Csn1EntryOf(&Csn1Program, 9999), -1);
}

// Builds bit strings field by field.
struct Bits {
  std::vector<uint8_t> data;
  int32_t n = 0;
  Bits& Put(uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (n / 8 >= static_cast<int32_t>(data.size())) data.push_back(0);
      if ((v >> i) & 1) data[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
      ++n;
    }
    return *this;
  }
};

TEST(Csn1ProgramTest, MsNetworkCapabilityOfOneOctet) {
  Bits b;
  b.Put(0xA5, 8);
  auto r = RunStructure(csn1::kStruct_MsNetwkCpblty, b.data, 0, 8);
  EXPECT_EQ(r->result, 8);
  ASSERT_EQ(r->results.size(), 14u);
  EXPECT_EQ(r->results[8], Triple(361, 0, 4));
  EXPECT_EQ(r->results[9], Triple(361, -1, 6));
  // Two octets reach the GEA bits and beyond.
  b.Put(0xFF, 8);
  r = RunStructure(csn1::kStruct_MsNetwkCpblty, b.data, 0, 16);
  EXPECT_EQ(r->result, 16);
  EXPECT_EQ(r->results.back(), Triple(371, -1, 16));
}

TEST(Csn1ProgramTest, MsRadioAccessCapabilityNestsItsGroups) {
  Bits b;
  b.Put(1, 4).Put(9, 7);  // GSM E, 9 bits of capabilities
  b.Put(2, 3).Put(0, 1).Put(1, 1).Put(1, 1).Put(0, 2).Put(0, 1);
  b.Put(1, 1).Put(15, 4).Put(5, 7);  // more: type 1111, 5 bits
  b.Put(1, 1).Put(3, 4);             // one additional technology,
  b.Put(0, 5);                       // cut by the length
  b.Put(0, 1).Put(0, 3);             // no more, spare bits
  auto r = RunStructure(csn1::kStruct_MsRadioAccessCpblty, b.data, 0, b.n);
  EXPECT_EQ(r->result, b.n);
  const Csn1ResultEntry* res = r->ctx.results;
  ASSERT_GE(r->ctx.resultCount, 8);
  EXPECT_EQ(res[0].fieldId, 383);
  EXPECT_EQ(res[2].fieldId, 384);
  EXPECT_EQ(res[3].fieldId, 387);
  EXPECT_EQ(res[3].parent, 2);
  EXPECT_EQ(res[5].fieldId, 388);
  EXPECT_EQ(res[6].fieldId, 389);
  EXPECT_EQ(res[6].bitPosition, 11);
  EXPECT_EQ(res[6].parent, 5);
  EXPECT_EQ(res[res[6].parent].parent, 2);
  // The second technology entry: type again (index 1), its length, and the
  // additional technology cut off by that length is dropped.
  int types = 0, lengths = 0, additional = 0;
  for (int32_t i = 0; i < r->ctx.resultCount; ++i) {
    if (res[i].repetitionIndex < 0) continue;
    types += res[i].fieldId == 383;
    lengths += res[i].fieldId == 385;
    additional += res[i].fieldId == 386;
  }
  EXPECT_EQ(types, 2);
  EXPECT_EQ(lengths, 1);
  EXPECT_EQ(additional, 0);
}

TEST(Csn1ProgramTest, Classmark3TruncatedAfterItsFirstParts) {
  Bits b;
  b.Put(0, 1).Put(0b101, 3).Put(0xF, 4).Put(3, 4).Put(4, 4);  // multiband 101, A5, ARC 2, ARC 1
  b.Put(0, 1).Put(1, 1).Put(9, 5);                            // no R, HSCSD class 9
  auto r = RunStructure(csn1::kStruct_Classmark3Value, b.data, 0, b.n);
  EXPECT_EQ(r->result, b.n);
  std::vector<int32_t> ids;
  for (auto& t : r->results)
    if (std::get<1>(t) >= 0) ids.push_back(std::get<0>(t));
  EXPECT_EQ(ids, (std::vector<int32_t>{282, 283, 284, 285, 286, 287, 288, 290}));
}

TEST(Csn1ProgramTest, Si3RestOctetsAreAlwaysFourOctets) {
  // All L: nothing but SI13alt_POSITION, the plain bit after the eight L/H.
  const std::vector<uint8_t> padding = {0x2B, 0x2B, 0x2B, 0x2B, 0x2B};
  auto r = RunStructure(csn1::kStruct_SI3RestOctet, padding, 0, 40);
  EXPECT_EQ(r->result, 32);
  EXPECT_EQ(r->results, (std::vector<Triple>{{2639, 0, 8}, {2639, -1, 9}}));
  // H everywhere: the fields run into the end of the four octets, and the
  // part cut by it is dropped (SI13alt_POSITION included).
  Bits b;
  b.Put(1, 1).Put(0x7FFF, 15);  // H (pad bit 0 at 0), 15 bits of selection parameters
  b.Put(1, 1).Put(2, 2);        // position 16: pad 0, H; power offset
  b.Put(1, 1);                  // 19: pad 0 -> H: SI 2ter
  b.Put(1, 1);                  // 20: pad 1 -> L
  b.Put(0, 1).Put(5, 3);        // 21: pad 0... 0 is L
  b.Put(0, 8);
  r = RunStructure(csn1::kStruct_SI3RestOctet, b.data, 0, 32);
  EXPECT_EQ(r->result, 32);
  std::vector<int32_t> ids;
  for (auto& t : r->results)
    if (std::get<1>(t) >= 0) ids.push_back(std::get<0>(t));
  EXPECT_EQ(ids[0], 2627);
  EXPECT_EQ(ids[4], 2631);
  EXPECT_EQ(ids[5], 2632);
  EXPECT_EQ(RunStructure(csn1::kStruct_SI3RestOctet, padding, 0, 31)->result, -1);
}

TEST(Csn1ProgramTest, Si6DtmSupportIsTheBitAsRead) {
  // L L, then at bit 2 (pad 1) the bit 1 is L: DTM support reported, no RAC.
  Bits b;
  b.Put(0, 1).Put(0, 1).Put(1, 1).Put(1, 1);  // band indicator 1
  b.Put(0x2B & 0x0F, 4);
  auto r = RunStructure(csn1::kStruct_SI6RestOctet, b.data, 0, 8);
  EXPECT_EQ(r->result, 8);
  EXPECT_EQ(r->results,
            (std::vector<Triple>{{2747, 0, 2}, {2747, -1, 3}, {2750, 0, 3}, {2750, -1, 4}}));
}

TEST(Csn1ProgramTest, BaListPreferenceRangesAndFrequencies) {
  Bits b;
  for (int i = 0; i < 3; ++i) b.Put(1, 1).Put(100 + i, 10).Put(200 + i, 10);
  b.Put(0, 1);
  for (int i = 0; i < 2; ++i) b.Put(1, 1).Put(50 + i, 10);
  b.Put(0, 1);
  b.Put(0, (8 - b.n % 8) % 8);
  auto r = RunStructure(csn1::kStruct_BA_List_Pref, b.data, 0, b.n);
  EXPECT_EQ(r->result, b.n);
  int ranges = 0, lowers = 0, freqs = 0;
  for (int32_t i = 0; i < r->ctx.resultCount; ++i) {
    const Csn1ResultEntry& e = r->ctx.results[i];
    if (e.repetitionIndex < 0) continue;
    if (e.fieldId == csn1::kField_BA_List_Pref_Range) {
      EXPECT_EQ(e.repetitionIndex, ranges++);
    }
    if (e.fieldId == csn1::kField_BA_List_Pref_Range_RANGE_LOWER) {
      // Restarts in every range element; its parent is that element.
      EXPECT_EQ(e.repetitionIndex, 0);
      EXPECT_EQ(r->ctx.results[e.parent].repetitionIndex, lowers++);
    }
    if (e.fieldId == csn1::kField_BA_List_Pref_BA_FREQ) {
      EXPECT_EQ(e.repetitionIndex, freqs++);
    }
  }
  EXPECT_EQ(ranges, 3);
  EXPECT_EQ(lowers, 3);
  EXPECT_EQ(freqs, 2);
}

TEST(Csn1ProgramTest, VgcsCipheringParametersFollowTheirIndicators) {
  // 0x5A announces the cell identity and the location area, no VSTK_RAND:
  // 8 + 16 + 40 bits, whatever follows them.
  std::vector<uint8_t> data(13, 0x5A);
  for (int32_t bits : {64, 104}) {
    EXPECT_EQ(RunStructure(csn1::kStruct_VGCSCipheringParameters, data, 0, bits)->result, 64);
  }
  // A value that ends inside an announced field keeps what came before it.
  struct Cut {
    int32_t bits, result;
  };
  for (const Cut c : {Cut{8, 8}, Cut{16, 8}, Cut{24, 24}, Cut{56, 24}}) {
    EXPECT_EQ(RunStructure(csn1::kStruct_VGCSCipheringParameters, data, 0, c.bits)->result,
              c.result)
        << c.bits;
  }
  // All three announced: thirteen octets.
  data[0] = 0x3A;
  EXPECT_EQ(RunStructure(csn1::kStruct_VGCSCipheringParameters, data, 0, 104)->result, 104);
}

TEST(Csn1ProgramTest, IndividualPriorities) {
  Bits b;
  b.Put(1, 1).Put(5, 3).Put(0, 3);
  auto r = RunStructure(csn1::kStruct_IndividualPriorities, b.data, 0, 7);
  EXPECT_EQ(r->result, 7);
  EXPECT_EQ(r->results, (std::vector<Triple>{{2934, 0, 1}, {2934, -1, 4}}));
  // A 3G description of two entries: three FDD ARFCNs, then one TDD ARFCN.
  Bits c;
  c.Put(1, 1).Put(5, 3).Put(1, 1).Put(0, 1);
  c.Put(1, 1).Put(0, 1);
  for (int i = 0; i < 3; ++i) c.Put(1, 1).Put(10 + i, 14);
  c.Put(0, 1).Put(2, 3);
  c.Put(1, 1).Put(1, 1).Put(1, 1).Put(99, 14).Put(0, 1).Put(3, 3);
  c.Put(0, 1).Put(0, 1).Put(0, 1);
  c.Put(0, (8 - c.n % 8) % 8);
  r = RunStructure(csn1::kStruct_IndividualPriorities, c.data, 0, c.n);
  EXPECT_EQ(r->result, c.n);
  std::vector<std::pair<int32_t, int32_t>> items;  // (field id, parent's index)
  for (int32_t i = 0; i < r->ctx.resultCount; ++i) {
    const Csn1ResultEntry& e = r->ctx.results[i];
    if (e.repetitionIndex < 0 || (e.fieldId != 2940 && e.fieldId != 2941)) continue;
    items.emplace_back(e.fieldId, r->ctx.results[e.parent].repetitionIndex);
  }
  EXPECT_EQ(items,
            (std::vector<std::pair<int32_t, int32_t>>{{2940, 0}, {2940, 0}, {2940, 0}, {2941, 1}}));
}

// Spare padding from the current position to `end`.
void PadTo(Bits& b, int32_t end) {
  while (b.n < end) b.Put((0x2B >> (7 - b.n % 8)) & 1, 1);
}

TEST(Csn1ProgramTest, Si13RestOctetsExtensionWindow) {
  Bits pad;
  PadTo(pad, 168);
  auto r = RunStructure(csn1::kStruct_SI13RestOctets, pad.data, 0, 168);
  EXPECT_EQ(r->result, 160);
  EXPECT_TRUE(r->results.empty());
  EXPECT_EQ(RunStructure(csn1::kStruct_SI13RestOctets, pad.data, 0, 159)->result, -1);

  Bits b;
  b.Put(1, 1).Put(5, 3).Put(2, 4);               // H, change mark, change field
  b.Put(0, 1).Put(0, 1);                         // no mobile allocation; no PBCCH
  b.Put(0x12, 8).Put(1, 1).Put(3, 3).Put(1, 2);  // RAC .. NETWORK_CONTROL_ORDER
  b.Put(1, 2).Put(2, 3).Put(3, 3).Put(4, 3).Put(0, 1).Put(1, 1).Put(15, 4);
  b.Put(0, 1);                                          // no PAN
  b.Put(1, 1).Put(12, 6);                               // extension of 13 bits
  b.Put(1, 1).Put(1, 1).Put(9, 4).Put(0x7F, 7);         // EGPRS fields, seven flags
  b.Put(7, 4).Put(1, 5).Put(2, 5).Put(1, 1).Put(3, 4);  // power control, ALPHA at 62
  PadTo(b, 160);
  r = RunStructure(csn1::kStruct_SI13RestOctets, b.data, 0, 160);
  EXPECT_EQ(r->result, 160);
  std::map<int32_t, int32_t> at;
  for (auto& t : r->results)
    if (std::get<1>(t) >= 0) at[std::get<0>(t)] = std::get<2>(t);
  EXPECT_EQ(at.count(csn1::kField_SI13RestOctets_NoPBCCH_GPRS_Cell_Options_ext), 1u);
  EXPECT_EQ(at[csn1::kField_SI13RestOctets_NoPBCCH_GPRS_Cell_Options_ext_BEP_PERIOD], 51);
  EXPECT_EQ(at.count(csn1::kField_SI13RestOctets_NoPBCCH_GPRS_Cell_Options_ext_EXT_UTBF_NO_DATA),
            1u);
  EXPECT_EQ(
      at.count(
          csn1::kField_SI13RestOctets_NoPBCCH_GPRS_Cell_Options_ext_DTM_ENHANCEMENTS_CAPABILITY),
      0u);
  EXPECT_EQ(at[csn1::kField_SI13RestOctets_NoPBCCH_GPRS_Power_Control_Parameters_ALPHA], 62);
  EXPECT_EQ(at.count(csn1::kField_SI13RestOctets_SGSNR), 0u);
}

TEST(Csn1ProgramTest, PbcchDescriptionChoiceFollowsTheStandard) {
  // 00: neither; 01: ARFCN; 1: MAIO in the six bits after it.
  auto run = [](uint32_t choice, int width) {
    Bits b;
    b.Put(1, 1).Put(0, 7).Put(0, 1).Put(1, 1);  // H .. no GPRS MA; PBCCH present
    b.Put(3, 4).Put(0, 4).Put(1, 3).Put(2, 3);  // PSI1 period, Pb, TSC, TN (pos 24)
    b.Put(choice, width);
    PadTo(b, 160);
    auto r = RunStructure(csn1::kStruct_SI13RestOctets, b.data, 0, 160);
    std::map<int32_t, std::pair<int32_t, int32_t>> at;  // id -> (start, end)
    for (int32_t i = 0; i + 1 < r->ctx.resultCount; ++i) {
      const Csn1ResultEntry& e = r->ctx.results[i];
      if (e.repetitionIndex >= 0)
        at[e.fieldId] = {e.bitPosition, r->ctx.results[i + 1].bitPosition};
    }
    return at;
  };
  auto at = run(0b01 << 10 | 0x2AA, 12);
  EXPECT_EQ(at[csn1::kField_SI13RestOctets_PBCCH_Description_ARFCN], std::make_pair(26, 36));
  EXPECT_EQ(at.count(csn1::kField_SI13RestOctets_PBCCH_Description_MAIO), 0u);
  at = run(0b1110101, 7);
  EXPECT_EQ(at[csn1::kField_SI13RestOctets_PBCCH_Description_MAIO], std::make_pair(25, 31));
  at = run(0b00, 2);
  EXPECT_EQ(at.count(csn1::kField_SI13RestOctets_PBCCH_Description_ARFCN), 0u);
  EXPECT_EQ(at.count(csn1::kField_SI13RestOctets_PBCCH_Description_MAIO), 0u);
  EXPECT_EQ(at.count(csn1::kField_SI13RestOctets_PBCCH_Description), 1u);
}

TEST(Csn1ProgramTest, P3RestOctetsAreThreeOctets) {
  Bits pad;
  PadTo(pad, 32);
  EXPECT_EQ(RunStructure(csn1::kStruct_P3RestOctets, pad.data, 0, 24)->result, 24);
  EXPECT_EQ(RunStructure(csn1::kStruct_P3RestOctets, pad.data, 0, 32)->result, 24);
  EXPECT_EQ(RunStructure(csn1::kStruct_P3RestOctets, pad.data, 0, 16)->result, -1);
  // Only the priorities: their H bits at 2, 6, 10 and 14 (pad 1) are 0.
  Bits b;
  b.Put(0, 1).Put(0, 1);
  b.Put(0, 1).Put(1, 3).Put(0, 1).Put(2, 3).Put(0, 1).Put(3, 3).Put(0, 1).Put(4, 3);
  PadTo(b, 24);
  auto r = RunStructure(csn1::kStruct_P3RestOctets, b.data, 0, 24);
  EXPECT_EQ(r->result, 24);
  EXPECT_EQ(r->results, (std::vector<Triple>{{1935, 0, 3},
                                             {1935, -1, 6},
                                             {1936, 0, 7},
                                             {1936, -1, 10},
                                             {1937, 0, 11},
                                             {1937, -1, 14},
                                             {1938, 0, 15},
                                             {1938, -1, 18}}));
}

TEST(Csn1ProgramTest, PacketChannelDescriptionEncodings) {
  Bits b;
  b.Put(1, 5).Put(2, 3).Put(3, 3).Put(0, 1).Put(0, 1).Put(0, 1).Put(1023, 10);
  auto r = RunStructure(csn1::kStruct_PacketChannelDescription, b.data, 0, 24);
  EXPECT_EQ(r->result, 24);
  EXPECT_EQ(r->results.back(), Triple(1942, -1, 24));
  Bits d;
  d.Put(1, 5).Put(2, 3).Put(3, 3).Put(1, 1).Put(5, 6).Put(7, 6).Put(0xFF, 8);
  r = RunStructure(csn1::kStruct_PacketChannelDescription, d.data, 0, 32);
  EXPECT_EQ(r->result, 24);
  EXPECT_EQ(r->results.back(), Triple(1947, -1, 24));
}

TEST(Csn1ProgramTest, NestedAdditionsKeepWhatFitBeforeTheEnd) {
  // NT/N rest octets: no NLN, no group call; release 6 with CELL_GLOBAL_COUNT;
  // release 7 with an emergency list cut off by the end of the data.
  Bits b;
  b.Put(0, 1).Put(0, 1).Put(0, 1);  // H at bit 2 (pad 1)
  b.Put(1, 1).Put(2, 2).Put(0, 1).Put(0, 1);
  b.Put(1, 1).Put(1, 1).Put(1, 1);  // H at bit 8 (pad 0), one emergency item
  auto r = RunStructure(csn1::kStruct_NTNRestOctets, b.data, 0, b.n);
  EXPECT_EQ(r->result, b.n);
  EXPECT_EQ(r->results, (std::vector<Triple>{{1520, 0, 4}, {1520, -1, 6}}));
}

TEST(Csn1ProgramTest, ShortPdBodies) {
  Bits up;
  up.Put(1, 2).Put(1, 1);  // header, uplink access request, then L at bit 3
  PadTo(up, 16);
  auto r = RunStructure(csn1::kStruct_UPLINK_FREE_BODY, up.data, 0, 16);
  EXPECT_EQ(r->result, 16);
  EXPECT_EQ(r->results,
            (std::vector<Triple>{{558, 0, 0}, {558, -1, 2}, {559, 0, 2}, {559, -1, 3}}));

  // Talker identity of two octets.
  Bits t;
  t.Put(0, 2).Put(2, 5).Put(0, 3).Put(0xABCD, 16);
  PadTo(t, 40);
  r = RunStructure(csn1::kStruct_VGCS_ADDITIONAL_INFORMATION_BODY, t.data, 0, 40);
  EXPECT_EQ(r->result, 40);
  ASSERT_EQ(r->results.size(), 8u);
  EXPECT_EQ(r->results[6], Triple(565, 0, 10));
  EXPECT_EQ(r->results[7], Triple(565, -1, 26));

  // Notification with paging information: an LV mobile identity of 3 octets.
  Bits n;
  n.Put(0, 2).Put(1, 1).Put(3, 8).Put(0x123456, 24).Put(2, 2).Put(0, 1);
  PadTo(n, 64);
  r = RunStructure(csn1::kStruct_NOTIFICATION_FACCH_BODY, n.data, 0, 64);
  EXPECT_EQ(r->result, 64);
  ASSERT_GE(r->results.size(), 6u);
  EXPECT_EQ(r->results[2], Triple(533, 0, 3));
  EXPECT_EQ(r->results[3], Triple(533, -1, 35));
  EXPECT_EQ(r->results[4], Triple(534, 0, 35));
}

// An L or H bit at the current position.
void Lh(Bits& b, bool h) {
  const int pad = (0x2B >> (7 - b.n % 8)) & 1;
  b.Put(h ? !pad : pad, 1);
}

TEST(Csn1ProgramTest, Si10InfoFieldsAndNextFrequencyRuns) {
  Bits b;
  b.Put(0, 2).Put(1, 1);
  Lh(b, true);
  b.Put(3, 5).Put(9, 6);
  Lh(b, false);  // no cell info
  const int runs[3] = {0, 2, 0};
  for (int f = 0; f < 3; ++f) {
    Lh(b, true);  // an info field follows
    for (int i = 0; i < runs[f]; ++i) Lh(b, true);
    Lh(b, false);
    Lh(b, true);
    b.Put(f, 3);   // BCC
    Lh(b, false);  // no differential parameters
  }
  Lh(b, false);
  PadTo(b, 160);
  auto r = RunStructure(csn1::kStruct_SYSTEM_INFORMATION_TYPE_10_BODY, b.data, 0, 160);
  EXPECT_EQ(r->result, 160);
  std::vector<std::pair<int32_t, int32_t>> nexts;  // (element, item)
  int fields = 0;
  for (int32_t i = 0; i < r->ctx.resultCount; ++i) {
    const Csn1ResultEntry& e = r->ctx.results[i];
    if (e.repetitionIndex < 0) continue;
    fields += e.fieldId == csn1::kField_SYSTEM_INFORMATION_TYPE_10_BODY_InfoField;
    if (e.fieldId == csn1::kField_SYSTEM_INFORMATION_TYPE_10_BODY_InfoField_next_frequency)
      nexts.emplace_back(r->ctx.results[e.parent].repetitionIndex, e.repetitionIndex);
  }
  EXPECT_EQ(fields, 3);
  EXPECT_EQ(nexts, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 1}}));
}

// Random bit strings through every structure, at random offsets: the run
// ends with a count inside the range or -1, and the sanitizers watch the rest.
TEST(Csn1ProgramTest, RandomInputToEveryStructure) {
  std::mt19937 rng(12345);
  for (int32_t s = 0; s < Csn1Program.entryCount; ++s) {
    const Csn1Entry& entry = Csn1Program.entries[s];
    for (int iter = 0; iter < 1000; ++iter) {
      const int32_t octets = static_cast<int32_t>(rng() % 64);
      std::vector<uint8_t> data(static_cast<size_t>(octets));
      for (auto& b : data) b = static_cast<uint8_t>(rng());
      // Biased inputs reach deeper: mostly ones, or mostly padding.
      if (iter % 3 == 1)
        for (auto& b : data) b |= static_cast<uint8_t>(rng());
      if (iter % 3 == 2)
        for (auto& b : data) b = (rng() % 4) ? 0x2B : static_cast<uint8_t>(rng());
      const int32_t total = octets * 8;
      const int32_t start = total ? static_cast<int32_t>(rng() % (total + 1)) : 0;
      const int32_t len = static_cast<int32_t>(rng() % (total - start + 1));
      auto ctx = std::make_unique<Csn1Context>();
      Csn1Init(ctx.get(), &Csn1Program, entry.offset, data.data(), start, len, 0);
      ctx->structureNumber = entry.structureNumber;
      const int32_t r = Csn1Run(ctx.get(), nullptr);
      ASSERT_TRUE(r == -1 || (r >= 0 && r <= len)) << entry.structureNumber << " gave " << r;
      ASSERT_LE(ctx->resultCount, kCsn1ResultCapacity);
      for (int32_t i = 0; i < ctx->resultCount; ++i) {
        const Csn1ResultEntry& e = ctx->results[i];
        ASSERT_GE(e.bitPosition, start);
        ASSERT_LE(e.bitPosition, start + len);
        ASSERT_LT(e.parent, i);
      }
    }
  }
}

}  // namespace
}  // namespace nas
