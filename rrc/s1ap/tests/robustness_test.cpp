// Every fixture cut at every octet, bit-flipped and mutated, through both
// exports, with the record and without: the sanitizers watch every call.

#include <stdlib.h>

#include "s1ap_test.h"

namespace s1aptest {
namespace {

std::vector<Bytes> Fixtures() {
  return {
      Hex(kDownlinkNas), InitialContextSetupRequest(),
      Pdu("initiatingMessage", 10, "Paging", {Ie(43, "UEPagingID", "iMSI : '0102030405060708'H")}),
      Pdu("initiatingMessage", 3, "PathSwitchRequest",
          {Ie(88, "MME-UE-S1AP-ID", "9"),
           Ie(22, "E-RABToBeSwitchedDLList",
              "{ " +
                  Ie(23, "E-RABToBeSwitchedDLItem",
                     "{ e-RAB-ID 5, transportLayerAddress "
                     "'00112233445566778899AABBCCDDEEFF00112233'H, gTP-TEID '0000000F'H }") +
                  " }")})};
}

void Both(S1apLib& lib, const Bytes& b) {
  int n = 0;
  lib.Text(b, &n);
  unsigned short kind = 0, nasKind = 0;
  int nasRecord[16] = {};
  std::vector<unsigned char> record(S1AP_CHOSEN_RECORD_SIZE, 0);
  EXPECT_EQ(lib.Chosen(b, &kind, &nasKind, nasRecord, record.data()), 1);
  EXPECT_EQ(lib.Chosen(b, &kind, &nasKind, nasRecord, nullptr), 1);
}

TEST(S1apRobustness, CutFlippedMutated) {
  S1apLib lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  uint32_t seed = 46;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (const Bytes& f : Fixtures()) {
    for (size_t cut = 0; cut <= f.size(); ++cut) Both(lib, Bytes(f.begin(), f.begin() + cut));
    for (size_t bit = 0; bit < f.size() * 8; ++bit) {
      Bytes b = f;
      b[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
      Both(lib, b);
    }
    for (int i = 0; i < 200; ++i) {
      Bytes b = f;
      for (int k = 0; k < 3; ++k) b[next() % b.size()] = uint8_t(next() >> 16);
      Both(lib, b);
    }
  }
}

// Stand-ins that answer with long texts and counts past their buffers.
TEST(S1apRobustness, LongOutsideAnswers) {
  S1apLib lib(S1AP_LONG_DIR);
  ASSERT_TRUE(lib.ok()) << dlerror();
  for (const Bytes& f : Fixtures()) Both(lib, f);
  // Only the result is cut: 99,999 characters and the NUL.
  int n = 0;
  const std::string text = lib.Text(InitialContextSetupRequest(), &n);
  EXPECT_EQ(n, 99999);
  EXPECT_EQ(text.size(), 99999u);
}

}  // namespace
}  // namespace s1aptest
