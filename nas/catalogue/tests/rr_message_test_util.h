#pragma once

// Decoding and printing through the radio-resource message sets of the
// dedicated channels, for the RR tests.

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "mm_test_util.h"
#include "nas/catalogue/catalogue.h"
#include "nas/print.h"

namespace nas::test {

// Mode 0 decodes with the RR uplink set, mode 1 with the RR downlink set,
// mode 2 with the set of the messages with the L2 pseudo length (the message
// starts at its pseudo-length octet).
inline MessageSetId RrSet(int32_t mode) {
  return mode == 0 ? kSetRRUplink : (mode == 1 ? kSetRRDownlink : kSetRRPLENDownlink);
}

// Decodes from a buffer of exactly the message's size.
inline Decoded DecodeRr(const std::vector<uint8_t>& msg, int32_t mode) {
  auto exact = std::make_unique<uint8_t[]>(msg.empty() ? 1 : msg.size());
  if (!msg.empty()) memcpy(exact.get(), msg.data(), msg.size());
  Decoded d;
  testing::internal::CaptureStderr();
  d.tree.reset(DecodeMessageSetToValue(RrSet(mode), exact.get(),
                                       static_cast<int32_t>(msg.size() * 8), &d.result));
  d.err = testing::internal::GetCapturedStderr();
  return d;
}

inline std::string PrintRr(const std::vector<uint8_t>& msg, int32_t mode) {
  Decoded d = DecodeRr(msg, mode);
  if (!d.tree) return "";
  std::vector<char> text(65536, '\0');
  int32_t n = 0;
  NasText out(text.data(), text.size(), &n);
  PrintValue(d.tree.get(), 0, out);
  return text.data();
}

struct RrGolden {
  const char* hex;
  int32_t mode;
  const char* text;
};

// Every golden cut at every octet, in both dedicated sets and its own, and
// with every octet after the header set to a few values: each decodes or
// fails cleanly (the sanitizers watch the reads and writes).
template <size_t N>
void CutAndMutate(const RrGolden (&goldens)[N]) {
  for (const RrGolden& g : goldens) {
    const std::vector<uint8_t> msg = Hex(g.hex);
    for (size_t n = 0; n <= msg.size(); ++n) {
      const std::vector<uint8_t> cut(msg.begin(), msg.begin() + static_cast<long>(n));
      for (int32_t mode : {0, 1}) PrintRr(cut, mode);
      if (g.mode > 1) PrintRr(cut, g.mode);
    }
    for (size_t i = g.mode > 1 ? 3 : 2; i < msg.size(); ++i) {
      for (uint8_t v : {0x00, 0xFF, 0x7F, 0x80, 0x01}) {
        std::vector<uint8_t> m = msg;
        m[i] = v;
        PrintRr(m, g.mode);
        m[i] = static_cast<uint8_t>(msg[i] ^ 0x55);
        PrintRr(m, g.mode);
      }
    }
  }
}

}  // namespace nas::test
