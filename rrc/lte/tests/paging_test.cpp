// The two paging exports over exact-size records filled with a sentinel.

#include "lte_test.h"

namespace ltetest {
namespace {

// Sends encoded paging messages through two exports that report the same records in different
// forms, one as a compact list of m-TMSIs and one with the whole identity and domain of each
// record. Call makes a filled buffer of the exact record size and hands it back, and At reads
// fields out of it. The compact record is a count octet and 16 slots of 4: 1 + 16 * 4 = 65.
constexpr size_t kTmsiSize = 65;
// A count of 4 octets and 16 entries of 100.
constexpr size_t kListSize = 1604;

using RecordFn = int (*)(int, const unsigned char*, int, void*);

std::vector<uint8_t> Call(LteLib& lib, const char* name, int channel, const Bytes& m, size_t size,
                          int* result) {
  std::vector<uint8_t> r(size, 0xA5);
  *result =
      lib.fn<RecordFn>(name)(channel, m.empty() ? nullptr : m.data(), int(m.size()), r.data());
  return r;
}

// Puts the value together octet by octet, lowest first, so that fields at odd offsets such as 1
// and 5 can be read. The width may be at most 8.
uint64_t At(const std::vector<uint8_t>& r, size_t offset, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= uint64_t(r[offset + i]) << (8 * i);
  return v;
}

std::string Paging(const std::string& records) {
  return "value PCCH-Message ::= { message c1 : paging : { pagingRecordList { " + records +
         " } } }";
}

const char* const kImsi = "{ ue-Identity imsi : { 0, 0, 1, 0, 1, 9 }, cn-Domain cs }";
const char* const kSTmsi =
    "{ ue-Identity s-TMSI : { mmec '00000011'B, m-TMSI '00010010001101000101011001111000'B }, "
    "cn-Domain ps }";

TEST(LtePaging, TmsisOfTheRecords) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  int result = -1;
  auto r = Call(lib, "Sigvane_LTE_GetPaging_Data", 6,
                Encode(Paging(std::string(kImsi) + ", " + kSTmsi)), kTmsiSize, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(r[0], 2);
  // Slots go by the record's position, not packed: the IMSI record counts towards the 2 and keeps
  // slot 0, and the m-TMSI goes to 1 + 4 * 1 = 5.
  EXPECT_EQ(At(r, 1, 4), 0xA5A5A5A5u);  // the IMSI record's slot
  EXPECT_EQ(At(r, 5, 4), 0x12345678u);
  for (size_t i = 9; i < kTmsiSize; ++i) ASSERT_EQ(r[i], 0xA5) << i;
  // Another channel type, a cut message.
  const Bytes m = Fixture("paging");
  r = Call(lib, "Sigvane_LTE_GetPaging_Data", 5, m, kTmsiSize, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(r, std::vector<uint8_t>(kTmsiSize, 0xA5));
  r = Call(lib, "Sigvane_LTE_GetPaging_Data", 6, Bytes(m.begin(), m.begin() + 2), kTmsiSize,
           &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r, std::vector<uint8_t>(kTmsiSize, 0xA5));
}

TEST(LtePaging, SixteenRecordsAtMost) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  std::string records;
  for (int i = 0; i < 16; ++i) records += std::string(i ? ", " : "") + kSTmsi;
  int result = -1;
  auto t = Call(lib, "Sigvane_LTE_GetPaging_Data", 6, Encode(Paging(records)), kTmsiSize, &result);
  EXPECT_EQ(t[0], 16);
  // The last slot starts at 1 + 4 * 15 = 61 and ends with the record.
  EXPECT_EQ(At(t, 61, 4), 0x12345678u);
  auto l =
      Call(lib, "Sigvane_LTE_GetPagingRecord_Data", 6, Encode(Paging(records)), kListSize, &result);
  EXPECT_EQ(At(l, 0, 4), 16u);
  EXPECT_EQ(At(l, 4 + 100 * 15 + 20, 8), 0x12345678u);
}

TEST(LtePaging, WholeRecords) {
  LteLib lib;
  ASSERT_TRUE(lib.ok());
  int result = -1;
  auto r = Call(lib, "Sigvane_LTE_GetPagingRecord_Data", 6,
                Encode(Paging(std::string(kSTmsi) + ", " + kImsi)), kListSize, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(At(r, 0, 4), 2u);
  // An s-TMSI entry: its IMSI text keeps the caller's bytes.
  EXPECT_EQ(At(r, 4, 4), 1u);
  // Each bit string is a length in bits followed by an 8-octet value: 8 bits for the mmec, 32 for
  // the m-TMSI.
  EXPECT_EQ(At(r, 8, 4), 8u);
  EXPECT_EQ(At(r, 12, 8), 3u);
  EXPECT_EQ(At(r, 20, 4), 32u);
  EXPECT_EQ(At(r, 24, 8), 0x12345678u);
  EXPECT_EQ(At(r, 32, 4), 0u);
  EXPECT_EQ(r[36], 0xA5);
  // The domain is 0 for ps and 1 for cs.
  EXPECT_EQ(At(r, 100, 4), 0u);
  // An IMSI entry: the digits as text in a cleared field.
  const size_t e = 104;
  EXPECT_EQ(At(r, e, 4), 0u);
  // The s-TMSI part of an IMSI entry is not cleared, only its flag is 0.
  EXPECT_EQ(r[e + 4], 0xA5);
  EXPECT_EQ(At(r, e + 28, 4), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&r[e + 32]), "001019");
  // The text field runs from +32 to +95, and its zeros also end the string compared above.
  for (size_t i = e + 32 + 6; i < e + 96; ++i) ASSERT_EQ(r[i], 0) << i;
  EXPECT_EQ(At(r, e + 96, 4), 1u);
  for (size_t i = 204; i < kListSize; ++i) ASSERT_EQ(r[i], 0xA5) << i;
}

}  // namespace
}  // namespace ltetest
