// A message body that hands a length field's value to a CSN.1 structure
// decoder (CSN1_BODY_TEST in tests/data/csn1/edge.cat). The test grammar is
// not part of the CSN.1 program, so every run of its structure fails: the
// body's handling of a failed structure shows, with its result tested (TLV)
// and not tested (LV, rest=untested).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nas/catalogue/csn1_structures.h"

namespace nas {
namespace {

struct BodyRun {
  DecodeResult result;
  std::string err;
  std::unique_ptr<rec::CSN1_BODY_TEST> r = std::make_unique<rec::CSN1_BODY_TEST>();
};

BodyRun DecodeBody(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> msg = {0x05, 0x42};
  msg.insert(msg.end(), body.begin(), body.end());
  auto exact = std::make_unique<uint8_t[]>(msg.size());
  std::copy(msg.begin(), msg.end(), exact.get());
  BodyRun run;
  testing::internal::CaptureStderr();
  run.result = DecodeL3_CSN1_BODY_TEST(BitSource(exact.get(), msg.size()), 0, run.r.get(),
                                       static_cast<int32_t>(msg.size() * 8));
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

TEST(Csn1EdgeBody, StructureDecoderInALengthField) {
  const struct {
    const char* what;
    std::vector<uint8_t> body;
    DecodeResult want;
    const char* err;
    uint8_t strictPresent;
  } cases[] = {
      {"an untested value goes on", {0x01, 0xAB}, 32, "", 0},
      {"a tested value that fails is reported and absent",
       {0x01, 0xAB, 0x20, 0x01, 0xCD},
       56,
       "<ERRID:9508> Error decoding subfield Strict\n",
       0},
      {"the untested value's size is still tested",
       {0x00},
       -12,
       "<ERRID:9503> Size error decoding IE Loose\n",
       0},
      {"and its end",
       {0x02, 0xAB},
       -7,
       "<ERRID:9505> Message too short decoding subfield Loose\n",
       0},
  };
  for (const auto& c : cases) {
    BodyRun run = DecodeBody(c.body);
    EXPECT_EQ(run.result, c.want) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    if (run.result >= 0) {
      EXPECT_EQ(run.r->Strict_present, c.strictPresent) << c.what;
    }
  }
}

}  // namespace
}  // namespace nas
