// Every system-information rest-octet structure fed random octets, each cut
// at every bit into a buffer of exactly that size: a result of -1, -13 or at
// most the bits given, and a value tree that prints.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include "si_rest_test_util.h"

namespace nas {
namespace {

std::vector<std::vector<uint8_t>> Inputs(std::mt19937& rng) {
  std::vector<std::vector<uint8_t>> inputs = {std::vector<uint8_t>(21, 0x2B),
                                              std::vector<uint8_t>(21, 0xFF),
                                              std::vector<uint8_t>(21, 0x00)};
  for (int k = 0; k < 12; ++k) {
    std::vector<uint8_t> data(rng() % 22);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    inputs.push_back(data);
  }
  return inputs;
}

// Calls check(exact, cut) for every input cut at every bit.
template <class F>
void EachCut(const std::vector<std::vector<uint8_t>>& inputs, F check) {
  for (const auto& data : inputs) {
    const int32_t total = static_cast<int32_t>(data.size() * 8);
    for (int32_t cut = 0; cut <= total; ++cut) {
      std::vector<uint8_t> exact(data.begin(), data.begin() + (cut + 7) / 8);
      check(BitSource::FromBits(exact.data(), cut), cut);
    }
  }
}

bool Plausible(DecodeResult res, int32_t cut) {
  return res == -1 || res == kDecodeTooMany || (res >= 0 && res <= cut);
}

// Decodes every cut into one record on the heap and converts it.
template <class R>
void Hammer(DecodeResult (*decode)(BitSource, int32_t, R*, int32_t),
            NasStructValue* (*convert)(const R*), uint32_t seed) {
  std::mt19937 rng(seed);
  auto r = std::make_unique<R>();
  EachCut(Inputs(rng), [&](BitSource src, int32_t cut) {
    memset(static_cast<void*>(r.get()), 0, sizeof *r);
    const DecodeResult res = decode(src, 0, r.get(), src.bitEnd);
    ASSERT_TRUE(Plausible(res, cut)) << res;
    std::unique_ptr<NasStructValue> v(convert(r.get()));
    ASSERT_NE(v, nullptr);
    si_test::Print(v.get());
  });
}

TEST(Csn1SiHammer, RandomAndCutInputs) {
  Hammer(DecodeCsn1_SI1RestOctets, ToValue_SI1RestOctets, 1);
  Hammer(DecodeCsn1_SI2bisRestOctets, ToValue_SI2bisRestOctets, 2);
  Hammer(DecodeCsn1_SI2terRestOctets, ToValue_SI2terRestOctets, 3);
  Hammer(DecodeCsn1_SI2quaterRestOctets, ToValue_SI2quaterRestOctets, 4);
  Hammer(DecodeCsn1_SI3RestOctet, ToValue_SI3RestOctet, 5);
  Hammer(DecodeCsn1_SI4_Rest_Octets, ToValue_SI4_Rest_Octets, 6);
  Hammer(DecodeCsn1_SI7_Rest_Octets, ToValue_SI7_Rest_Octets, 7);
  Hammer(DecodeCsn1_SI8_Rest_Octets, ToValue_SI8_Rest_Octets, 8);
  Hammer(DecodeCsn1_SI6RestOctet, ToValue_SI6RestOctet, 9);
  Hammer(DecodeCsn1_SI13RestOctets, ToValue_SI13RestOctets, 10);
  Hammer(DecodeCsn1_SI13altRestOctets, ToValue_SI13altRestOctets, 11);
  Hammer(DecodeCsn1_SI16RestOctet, ToValue_SI16RestOctet, 12);
  Hammer(DecodeCsn1_SI18RestOctet, ToValue_SI18RestOctet, 13);
  Hammer(DecodeCsn1_SI14RestOctets, ToValue_SI14RestOctets, 14);
  Hammer(DecodeCsn1_SI15RestOctets, ToValue_SI15RestOctets, 15);
}

// Every structure of this family is in the index that tools use.
TEST(Csn1SiHammer, Index) {
  for (const char* name :
       {"SI1RestOctets", "SI2bisRestOctets", "SI2terRestOctets", "SI2quaterRestOctets",
        "SI3RestOctet", "SI4_Rest_Octets", "SI7_Rest_Octets", "SI8_Rest_Octets", "SI6RestOctet",
        "SI13RestOctets", "SI13altRestOctets", "SI16RestOctet", "SI18RestOctet", "SI14RestOctets",
        "SI15RestOctets"}) {
    const Csn1Structure* s = FindCsn1Structure(name);
    ASSERT_NE(s, nullptr) << name;
    const std::vector<uint8_t> padding(20, 0x2B);
    DecodeResult res = 0;
    std::unique_ptr<NasValue> v(
        s->decodeAndConvert(BitSource(padding.data(), padding.size()), &res));
    EXPECT_TRUE(Plausible(res, 160)) << name;
    ASSERT_NE(v, nullptr) << name;
  }
}

}  // namespace
}  // namespace nas
