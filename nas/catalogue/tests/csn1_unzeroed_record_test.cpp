// The set decoders zero a message record around its CSN.1 records, which
// their own decoders clear, and around its large counted bit buffers, of
// which only the counted bits are ever read: a record that still holds an
// earlier message (or anything else) must decode and print exactly as a
// zeroed one. Each set is
// fed its goldens, cut and mutated, and random messages of its kinds, into a
// record filled with 0xA5 once and then reused, and into a freshly zeroed
// one; the results and texts must match.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nas/catalogue/catalogue.h"
#include "nas/print.h"
#include "nas/value_arena.h"
#include "rr_message_test_util.h"
#include "testkit/hex.h"

namespace nas {
namespace {

const test::RrGolden kCcchGoldens[] = {
#include "rr_ccch_si_goldens.inc"
};
const test::RrGolden kDownlinkGoldens[] = {
#include "rr_downlink_goldens.inc"
};
const test::RrGolden kUplinkGoldens[] = {
#include "rr_uplink_goldens.inc"
};

std::string Text(const NasValue* v) {
  if (v == nullptr) return "<none>";
  std::vector<char> buf(1 << 16, '\0');
  int32_t n = 0;
  NasText out(buf.data(), buf.size(), &n);
  PrintValue(v, 0, out);
  return std::string(out.Data(), out.Size());
}

template <class R>
struct SetUnderTest {
  DecodeResult (*decode)(const uint8_t*, R*, int32_t);
  NasUnionValue* (*convert)(const R*);
  std::unique_ptr<R> dirty = std::make_unique_for_overwrite<R>();
  std::unique_ptr<R> clean = std::make_unique_for_overwrite<R>();
  int decoded = 0;  // messages that decoded, and were printed

  SetUnderTest(DecodeResult (*d)(const uint8_t*, R*, int32_t), NasUnionValue* (*c)(const R*))
      : decode(d), convert(c) {
    memset(static_cast<void*>(dirty.get()), 0xA5, sizeof(R));
  }

  std::string Run(R* r, const std::vector<uint8_t>& msg, DecodeResult* res) {
    // A buffer of exactly the message's size, so that a read past it shows.
    auto exact = std::make_unique<uint8_t[]>(msg.empty() ? 1 : msg.size());
    if (!msg.empty()) memcpy(exact.get(), msg.data(), msg.size());
    *res = decode(exact.get(), r, static_cast<int32_t>(msg.size() * 8));
    if (*res < 0) return "";
    ValueArenaScope arena;
    std::unique_ptr<NasValue> tree(convert(r));
    return Text(tree.get());
  }

  void Check(const std::vector<uint8_t>& msg) {
    if (testing::Test::HasFailure()) return;  // the first difference is enough
    memset(static_cast<void*>(clean.get()), 0, sizeof(R));
    DecodeResult want = 0, got = 0;
    const std::string zeroed = Run(clean.get(), msg, &want);
    const std::string reused = Run(dirty.get(), msg, &got);
    ASSERT_EQ(got, want) << testkit::FormatHex(msg);
    ASSERT_EQ(reused, zeroed) << testkit::FormatHex(msg);
    if (want >= 0) ++decoded;
  }

  template <size_t N>
  void Goldens(const test::RrGolden (&goldens)[N], int32_t mode) {
    for (const test::RrGolden& g : goldens) {
      if (g.mode != mode) continue;
      const std::vector<uint8_t> msg = test::Hex(g.hex);
      for (size_t n = 0; n <= msg.size(); ++n)
        Check(std::vector<uint8_t>(msg.begin(), msg.begin() + static_cast<long>(n)));
      for (size_t i = 0; i < msg.size(); ++i) {
        for (uint8_t v : {0x00, 0xFF, 0x55, 0x2B}) {
          std::vector<uint8_t> m = msg;
          m[i] = v;
          Check(m);
        }
      }
    }
  }

  // Random bodies after each header, of random lengths up to 23 octets and
  // now and then far longer.
  void Random(const std::vector<std::vector<uint8_t>>& heads, int perHead, uint32_t seed) {
    std::mt19937 rng(seed);
    for (const std::vector<uint8_t>& head : heads) {
      // only the headers of the set's kinds
      std::vector<uint8_t> probe = head;
      probe.resize(head.size() + 40, 0);
      DecodeResult ignored = 0;
      Run(clean.get(), probe, &ignored);
      if (clean->kind == 0) continue;
      for (int k = 0; k < perHead; ++k) {
        std::vector<uint8_t> m = head;
        const size_t n = k % 16 == 0 ? rng() % 300 : rng() % 24;
        for (size_t i = 0; i < n; ++i)
          m.push_back(k % 4 == 0 ? static_cast<uint8_t>(rng())
                                 : static_cast<uint8_t>(rng() % 3 == 0 ? 0x2B : rng()));
        Check(m);
      }
    }
  }
};

std::vector<std::vector<uint8_t>> Heads(std::vector<uint8_t> prefix, int typeAt) {
  std::vector<std::vector<uint8_t>> out;
  for (int t = 0; t < 256; ++t) {
    std::vector<uint8_t> h = prefix;
    h[static_cast<size_t>(typeAt)] = static_cast<uint8_t>(t);
    out.push_back(h);
  }
  return out;
}

TEST(Csn1UnzeroedRecord, PseudoLengthSet) {
  testing::internal::CaptureStderr();
  SetUnderTest<rec::Message_set_RRPLENDownlink> s(DecodeMessageSet_RRPLENDownlink,
                                                  ToValue_Message_set_RRPLENDownlink);
  s.Goldens(kCcchGoldens, 2);
  s.Random(Heads({0x55, 0x06, 0}, 2), 100, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(s.decoded, 500);
}

TEST(Csn1UnzeroedRecord, DedicatedSets) {
  testing::internal::CaptureStderr();
  SetUnderTest<rec::Message_set_RRDownlink> down(DecodeMessageSet_RRDownlink,
                                                 ToValue_Message_set_RRDownlink);
  down.Goldens(kDownlinkGoldens, 1);
  down.Random(Heads({0x06, 0}, 1), 60, 2);
  SetUnderTest<rec::Message_set_RRUplink> up(DecodeMessageSet_RRUplink,
                                             ToValue_Message_set_RRUplink);
  up.Goldens(kUplinkGoldens, 0);
  up.Random(Heads({0x06, 0}, 1), 60, 3);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(down.decoded, 300);
  EXPECT_GT(up.decoded, 300);
}

TEST(Csn1UnzeroedRecord, ShortPdAndGprsSets) {
  testing::internal::CaptureStderr();
  SetUnderTest<rec::Message_set_RRShortPD> shortPd(DecodeMessageSet_RRShortPD,
                                                   ToValue_Message_set_RRShortPD);
  shortPd.Random(Heads({0}, 0), 60, 4);
  // GMM messages with the radio access and network capabilities and
  // classmark 3; SM messages with protocol configuration options.
  SetUnderTest<rec::Message_set_L3Uplink> gmmUp(DecodeMessageSet_L3Uplink,
                                                ToValue_Message_set_L3Uplink);
  gmmUp.Random(Heads({0x08, 0}, 1), 40, 5);
  SetUnderTest<rec::Message_set_L3Downlink> gmmDown(DecodeMessageSet_L3Downlink,
                                                    ToValue_Message_set_L3Downlink);
  gmmDown.Random(Heads({0x08, 0}, 1), 40, 6);
  SetUnderTest<rec::Message_set_XTIDUplink> smUp(DecodeMessageSet_XTIDUplink,
                                                 ToValue_Message_set_XTIDUplink);
  smUp.Random(Heads({0x0A, 0}, 1), 40, 7);
  SetUnderTest<rec::Message_set_XTIDDownlink> smDown(DecodeMessageSet_XTIDDownlink,
                                                     ToValue_Message_set_XTIDDownlink);
  smDown.Random(Heads({0x8A, 0}, 1), 40, 8);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(shortPd.decoded, 100);
  EXPECT_GT(gmmUp.decoded + gmmDown.decoded + smUp.decoded + smDown.decoded, 200);
}

// The SMS relay layers carry their user data in counted buffers of up to
// some 250 octets: CP-DATA's and the RP messages'; the TPDUs in counted
// arrays of characters and header elements. Lengths past the buffer or past
// the message must print as from a zeroed record.
TEST(Csn1UnzeroedRecord, SmsRelaySets) {
  testing::internal::CaptureStderr();
  SetUnderTest<rec::Message_set_CM_CP> cp(DecodeMessageSet_CM_CP, ToValue_Message_set_CM_CP);
  cp.Random(Heads({0x09, 0}, 1), 80, 9);
  cp.Random(Heads({0x89, 0}, 1), 80, 10);
  SetUnderTest<rec::Message_set_MSC2MS> down(DecodeMessageSet_MSC2MS, ToValue_Message_set_MSC2MS);
  down.Random(Heads({0, 0}, 0), 80, 11);
  SetUnderTest<rec::Message_set_MS2MSC> up(DecodeMessageSet_MS2MSC, ToValue_Message_set_MS2MSC);
  up.Random(Heads({0, 0}, 0), 80, 12);
  SetUnderTest<rec::Message_set_SC2MS> deliver(DecodeMessageSet_SC2MS, ToValue_Message_set_SC2MS);
  deliver.Random(Heads({0}, 0), 40, 13);
  SetUnderTest<rec::Message_set_MS2SC> submit(DecodeMessageSet_MS2SC, ToValue_Message_set_MS2SC);
  submit.Random(Heads({0}, 0), 40, 14);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(cp.decoded, 50);
  EXPECT_GT(down.decoded + up.decoded, 100);
  EXPECT_GT(deliver.decoded + submit.decoded, 100);
}

}  // namespace
}  // namespace nas
