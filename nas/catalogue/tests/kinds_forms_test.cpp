// The body forms of the GPRS, CP and RP layers, and the decoding pattern's
// edge cases, through the test catalogue of field kinds (KINDS_CP, KINDS_RP,
// KINDS_PADDED, KINDS_RR, KINDS_RR_OPTIONAL in tests/data/kinds.cat).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"

namespace nas {
namespace {

// One decode's outcome: the result, the captured error text and a record that make_unique
// value-initialises afresh for each run.
template <class R>
struct Run {
  DecodeResult result = 0;
  std::string err;
  std::unique_ptr<R> r = std::make_unique<R>();
};

// Decodes a whole message from an exact-size copy, so that a read past its
// end shows under the sanitizers, with the error texts captured.
template <class R>
Run<R> DecodeWith(DecodeResult (*decode)(BitSource, int32_t, R*, int32_t),
                  const std::vector<uint8_t>& msg) {
  auto exact = std::make_unique<uint8_t[]>(msg.size() + 1);
  std::copy(msg.begin(), msg.end(), exact.get());
  Run<R> run;
  // The capture has to start before the decoder runs and end before this function returns, because
  // googletest allows one stderr capture at a time and RunCases comes back here for the next case.
  testing::internal::CaptureStderr();
  // The size goes in twice, in octets to the BitSource and in bits as the last argument: a
  // three-octet message gives 3 and 24.
  run.result = decode(BitSource(exact.get(), msg.size()), 0, run.r.get(),
                      static_cast<int32_t>(msg.size() * 8));
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// Packs a field's place as the records keep it: the bit position in the upper half, the length in
// the lower 16 bits, so Loc(20, 4) is 0x00140004. A len of 65536 or more would spill into the
// position.
LocationWord Loc(uint32_t pos, uint32_t len) {
  return pos << 16 | len;
}

// One message with what it should give. A want of 0 or more is the number of bits consumed, header
// included, and a negative one is a failure code; err is compared with the whole captured text.
template <class R>
struct Case {
  const char* what;
  std::vector<uint8_t> msg;
  DecodeResult want;
  const char* err;
  std::function<void(const R&)> check;
};

template <class R>
void RunCases(DecodeResult (*decode)(BitSource, int32_t, R*, int32_t),
              const std::vector<Case<R>>& cases) {
  for (const Case<R>& c : cases) {
    Run<R> run = DecodeWith(decode, c.msg);
    EXPECT_EQ(run.result, c.want) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    // A failed decode leaves the record unexamined, and a case may pass nullptr, which makes an
    // empty std::function that must not be called.
    if (c.check && run.result >= 0) c.check(*run.r);
  }
}

// An RP body: a one-octet header, and an IE sought with its own later-IE
// list, without the catch-all.
TEST(KindsForms, RpBodySeeksPastListedElements) {
  using R = rec::KINDS_RP;
  // In these messages 0x04 0x01 0xFF is stepped over as tag, length and value, but 0x06 has no
  // rule and ends the decode with -3. Reaching the end of the data while seeking UserData is no
  // error; the result then counts what was stepped over, 16 + 24 = 40 bits.
  RunCases<R>(DecodeL3_KINDS_RP,
              {
                  {"an IE with a rule in front is stepped over",
                   {0x02, 0x07, 0x04, 0x01, 0xFF, 0x41, 0x01, 0xAA},
                   64,
                   "",
                   [](const R& r) {
                     EXPECT_EQ(r.Ref, 7);
                     EXPECT_EQ(r.loc[0], Loc(8, 8));
                     EXPECT_EQ(r.UserData_present, 1);
                     EXPECT_EQ(r.UserData_bits, 8);
                     EXPECT_EQ(r.UserData[0], 0xAA);
                     // The location covers the value alone: header and Ref take 16 bits, the
                     // skipped element 24, the tag 0x41 and its length 16, so 0xAA starts at bit
                     // 56.
                     EXPECT_EQ(r.loc[1], Loc(56, 8));
                   }},
                  {"an octet without a rule", {0x02, 0x07, 0x06, 0x01, 0x00}, -3, "", nullptr},
                  {"the end of the data: absent",
                   {0x02, 0x07},
                   16,
                   "",
                   [](const R& r) { EXPECT_EQ(r.UserData_present, 0); }},
                  {"stepped over up to the end: absent, the steps consumed",
                   {0x02, 0x07, 0x04, 0x01, 0xFF},
                   40,
                   "",
                   [](const R& r) { EXPECT_EQ(r.UserData_present, 0); }},
                  {"a length below the bounds fails the message",
                   {0x02, 0x07, 0x41, 0x00},
                   -12,
                   "<ERRID:8105> Size error decoding IE UserData\n",
                   nullptr},
                  {"no message reference",
                   {0x02},
                   -7,
                   "<ERRID:8103> Message too short decoding subfield Ref\n",
                   nullptr},
              });
}

// A CP body: no spare_padding, so the result ends at the last field read.
TEST(KindsForms, CpBodyReturnsTheBitsOfItsFields) {
  using R = rec::KINDS_CP;
  // The mandatory part is 24 bits, and the full optional element adds tag, length and two octets
  // for 56. When its value is cut off, the decode still succeeds: the error text is written, Data
  // stays absent and the result is 48, all the bits of the message.
  RunCases<R>(DecodeL3_KINDS_CP, {
                                     {"mandatory field alone",
                                      {0x09, 0x10, 0x05},
                                      24,
                                      "",
                                      [](const R& r) {
                                        EXPECT_EQ(r.Cause, 5);
                                        EXPECT_EQ(r.Data_present, 0);
                                      }},
                                     {"trailing bits are neither consumed nor kept",
                                      {0x09, 0x10, 0x05, 0x99, 0x01},
                                      24,
                                      "",
                                      [](const R& r) { EXPECT_EQ(r.Data_present, 0); }},
                                     {"the optional element",
                                      {0x09, 0x10, 0x05, 0x45, 0x02, 0xAB, 0xCD},
                                      56,
                                      "",
                                      [](const R& r) {
                                        EXPECT_EQ(r.Data_present, 1);
                                        EXPECT_EQ(r.Data_bits, 16);
                                        EXPECT_EQ(r.Data[1], 0xCD);
                                      }},
                                     {"the optional element cut off",
                                      {0x09, 0x10, 0x05, 0x45, 0x02, 0xAB},
                                      48,
                                      "<ERRID:8007> Message too short decoding subfield Data\n",
                                      [](const R& r) { EXPECT_EQ(r.Data_present, 0); }},
                                 });
}

// Puts the mandatory part in front of a tail. The head is four octets, so the tail starts at bit
// 32 and a successful case's result is 32 plus the bits of its tail.
std::vector<uint8_t> Padded(std::vector<uint8_t> tail) {
  // header, the half-octet pair (low 0xA, high 0x3), the cause octet
  const uint8_t head[] = {0x05, 0x99, 0x3A, 0x11};
  std::vector<uint8_t> m(sizeof head + tail.size());
  std::copy(head, head + sizeof head, m.begin());
  std::copy(tail.begin(), tail.end(), m.begin() + sizeof head);
  return m;
}

// The edge cases of the decoding pattern on a body with spare_padding.
TEST(KindsForms, PaddedBodyEdgeCases) {
  using R = rec::KINDS_PADDED;
  // More than spare_padding keeps: it ends up with 4800 bits, while the result still counts all 32
  // + 5000.
  std::vector<uint8_t> many(625, 0x55);  // 5000 bits after the mandatory fields
  RunCases<R>(DecodeL3_KINDS_PADDED,
              {
                  {"ends after its mandatory fields", Padded({}), 32, "",
                   [](const R& r) {
                     EXPECT_EQ(r.Low, 0xA);
                     EXPECT_EQ(r.High, 0x3);
                     // Bits are counted from the top of each octet, so the low half of the third
                     // octet is at 16 + 4 = 20.
                     EXPECT_EQ(r.loc[0], Loc(20, 4));
                     EXPECT_EQ(r.loc[1], Loc(16, 4));  // the second half: (octet start, 4)
                     EXPECT_EQ(r.Cause.value, 0x11);
                     EXPECT_EQ(r.Extra_present + r.Tail_present, 0);
                     EXPECT_EQ(r.spare_padding_bits, 0);
                     // An empty spare_padding still gets a location: the bit where it would start,
                     // with length 0.
                     EXPECT_EQ(r.loc[4], Loc(32, 0));
                   }},
                  {"an optional value cut off by the end", Padded({0x20, 0x02, 0xAB}), 56,
                   "<ERRID:8218> Message too short decoding subfield Tail\n",
                   [](const R& r) {
                     // The three octets of the cut element count as consumed, 32 + 24 = 56, so
                     // none of them turn up in spare_padding.
                     EXPECT_EQ(r.Tail_present, 0);
                     EXPECT_EQ(r.spare_padding_bits, 0);
                   }},
                  {"a length over its maximum fails the message", Padded({0x20, 0x03, 1, 2, 3}),
                   -12, "<ERRID:8216> Size error decoding IE Tail\n", nullptr},
                  {"reverse order: the first expected is absent, its octets in spare_padding",
                   Padded({0x20, 0x02, 0xAB, 0xCD, 0x10, 0x07}), 80, "",
                   [](const R& r) {
                     // Seeking Extra meets 0x20, the tag of the later Tail, and gives up without
                     // passing it. Tail then takes 32 bits up to bit 64, and the 0x10 element
                     // behind it is left over as 16 bits of padding.
                     EXPECT_EQ(r.Extra_present, 0);
                     EXPECT_EQ(r.Tail_present, 1);
                     EXPECT_EQ(r.Tail[0], 0xAB);
                     EXPECT_EQ(r.spare_padding_bits, 16);
                     EXPECT_EQ(r.spare_padding[0], 0x10);
                     EXPECT_EQ(r.loc[4], Loc(64, 16));
                   }},
                  {"an unknown IEI after the mandatory fields", Padded({0x55, 0x10, 0x07}), 56, "",
                   [](const R& r) {
                     EXPECT_EQ(r.Extra_present + r.Tail_present, 0);
                     EXPECT_EQ(r.spare_padding_bits, 24);
                     EXPECT_EQ(r.spare_padding[0], 0x55);
                   }},
                  {"5000 bits left over", Padded(many), 32 + 5000, "",
                   [](const R& r) { EXPECT_EQ(r.spare_padding_bits, 4800); }},
              });
}

// The radio-resource forms: the spare placeholder counted but not read, a
// length octet past the end read as 0 and refused by its size test before
// the too-short test, and a message shorter than its header failing with -7.
TEST(KindsForms, RadioResourceBody) {
  using R = rec::KINDS_RR;
  // The full message is 16 bits of header, 8 of the pair, 24 of Lv with its length octet and 8 of
  // Opt, 56 in all. A length of 2 with one octet behind it passes the size test and then fails as
  // too short.
  RunCases<R>(DecodeL3_KINDS_RR,
              {
                  {"the pair, the value and a half-octet IE",
                   {0x06, 0x99, 0xF5, 0x02, 0x12, 0x34, 0x97},
                   56,
                   "",
                   [](const R& r) {
                     EXPECT_EQ(r.Low, 5);  // the high half 0xF belongs to the placeholder
                     EXPECT_EQ(r.loc[0], Loc(20, 4));
                     EXPECT_EQ(r.Lv_bits, 16);
                     EXPECT_EQ(r.Lv[0], 0x12);
                     EXPECT_EQ(r.Opt_present, 1);
                     // Tag and value share the octet 0x97: the high half 9 marks the element, the
                     // low half 7 is its value.
                     EXPECT_EQ(r.Opt, 7);
                   }},
                  {"the length octet past the end",
                   {0x06, 0x99, 0xF5},
                   -12,
                   "<ERRID:9009> Size error decoding IE Lv\n",
                   nullptr},
                  {"the value cut short",
                   {0x06, 0x99, 0xF5, 0x02, 0x12},
                   -7,
                   "<ERRID:9011> Message too short decoding subfield Lv\n",
                   nullptr},
                  {"the header alone",
                   {0x06, 0x99},
                   -7,
                   "<ERRID:9006> Message too short decoding subfield Low\n",
                   nullptr},
                  {"shorter than the header",
                   {0x06},
                   -7,
                   "<ERRID:9006> Message too short decoding subfield Low\n",
                   nullptr},
              });
  using O = rec::KINDS_RR_OPTIONAL;
  // With an optional element as its body, the two header octets are a complete message and give
  // 16, where KINDS_RR fails on the same length because Low is mandatory.
  RunCases<O>(DecodeL3_KINDS_RR_OPTIONAL, {
                                              {"the header alone",
                                               {0x06, 0x98},
                                               16,
                                               "",
                                               [](const O& r) { EXPECT_EQ(r.Opt_present, 0); }},
                                              // fewer bits than the header: a failure, never a
                                              // count that could read as another one
                                              {"one octet", {0x06}, -7, "", nullptr},
                                              {"nothing", {}, -7, "", nullptr},
                                          });
}

}  // namespace
}  // namespace nas
