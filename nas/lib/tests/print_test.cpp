/*
 * Runs PrintNasMessageInto on hex messages and compares its text and running length with expected
 * strings. The golden tests go through Print, which gives each message a fresh zeroed buffer and a
 * length of 0. The PrintText tests call the printer directly, to see what it does with a buffer
 * that already holds text or is too small, and take Print's result as the reference.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "nas/lib/print_message.h"
#include "test_util.h"

namespace nas {
namespace {

using test::Hex;

// Text of one message printed into an empty buffer; stderr is swallowed.
std::string Print(const std::string& hex, int32_t mode, int32_t* appended = nullptr) {
  const std::vector<uint8_t> msg = Hex(hex);
  // A heap block of exactly the message's size, so that a memory checker can see a read even one
  // octet past the end.
  auto exact = std::make_unique<uint8_t[]>(msg.size());
  std::copy(msg.begin(), msg.end(), exact.get());
  std::vector<char> text(4096, '\0');
  int32_t length = 0;
  testing::internal::CaptureStderr();
  PrintNasMessageInto(exact.get(), static_cast<int32_t>(msg.size()), text.data(), text.size(),
                      &length, mode);
  testing::internal::GetCapturedStderr();
  if (appended != nullptr) *appended = length;
  // The string ends at the first NUL; as the buffer starts zeroed, a call that writes nothing
  // gives "".
  return text.data();
}

struct Golden {
  const char* hex;
  int32_t mode;
  const char* text;
};

// The slice of the catalogue, printed end to end.
TEST(PrintGolden, SliceMessages) {
  // The last octet of 052211 is the cause, 0x11 = 17. In F55802 the type 0x58 without bit 6 is
  // 0x18, the same message as 051801. Octets left after a complete message, as in 052101FF, come
  // out as spare_padding.
  const Golden cases[] = {
      {"052211", 1,
       "\nCM_SERVICE_REJECT_DN: \n"
       " RejCause: \n"
       "    RejectCauseValue: 17 (Network failure)\n"
       "\n"},
      {"05220B", 1,
       "\nCM_SERVICE_REJECT_DN: \n"
       " RejCause: \n"
       "    RejectCauseValue: 11 (PLMN not allowed)\n"
       "\n"},
      {"0521", 1, "\nCM_SERVICE_ACCEPT_DN: \n\n"},
      {"052911", 1,
       "\nABORT_DN: \n"
       " RejCause: \n"
       "    RejectCauseValue: 17 (Network failure)\n"
       "\n"},
      {"0511", 1, "\nAUTHENTICATION_REJECT_DN: \n\n"},
      {"053162", 0,
       "\nMM_STATUS: \n"
       " RejCause: \n"
       "    RejectCauseValue: 98 (Message type not compatible with the protocol state)\n"
       "\n"},
      {"051411223344210201FF", 0,
       "\nAUTHENTICATION_RESPONSE_UP: \n"
       " AuthRespParam: 0x11223344\n"
       " AuthRespParamExt: 0x01FF\n"
       "\n"},
      {"0530", 0, "\nMM_NULL_UP: \n\n"},
      {"052101FF", 1, "\nCM_SERVICE_ACCEPT_DN: \n spare_padding: 0x01FF\n"},
      {"051801", 1,
       "\nIDENTITY_REQUEST_DN: \n"
       " IdType: 1 (IMSI)\n"
       " SpareHalfOctet: 0\n"
       "\n"},
      // N(SD) bits of the type are ignored; the skip indicator is not ours.
      {"F55802", 1,
       "\nIDENTITY_REQUEST_DN: \n"
       " IdType: 2 (IMEI)\n"
       " SpareHalfOctet: 0\n"
       "\n"},
  };
  for (const Golden& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(Print(c.hex, c.mode, &n), c.text) << c.hex;
    EXPECT_EQ(n, static_cast<int32_t>(strlen(c.text))) << c.hex;
  }
}

TEST(PrintGolden, NothingDecodedLeavesTheTextAlone) {
  const Golden cases[] = {
      {"0522", 1, ""},    // too short for the cause
      {"052211", 0, ""},  // an uplink message set has no CM SERVICE REJECT
      {"052211", 2, ""},  // no direction
      {"05FF", 1, ""},    // no such type
      {"0A", 1, ""},      // header cut
      {"061B00", 1, ""},  // RR message the catalogue does not hold yet
  };
  for (const Golden& c : cases) {
    // Print overwrites this with its own length, which started at 0, so 0 below means that the
    // printer added nothing to the count.
    int32_t n = -5;
    std::string got = Print(c.hex, c.mode, &n);
    EXPECT_EQ(got, "") << c.hex << " mode " << c.mode;
    EXPECT_EQ(n, 0) << c.hex;
  }
}

TEST(PrintText, CallsAppendAndCount) {
  const std::vector<uint8_t> reject = Hex("052211"), accept = Hex("0521");
  std::vector<char> text(4096, '\0');
  strcpy(text.data(), "before|");
  // The length of "before|": the caller passes in how much text is there, and each call adds what
  // it appended.
  int32_t length = 7;
  PrintNasMessageInto(reject.data(), 3, text.data(), text.size(), &length, 1);
  const int32_t first = length - 7;
  PrintNasMessageInto(accept.data(), 2, text.data(), text.size(), &length, 1);
  EXPECT_EQ(static_cast<size_t>(length), strlen(text.data()));
  EXPECT_EQ(std::string(text.data()), "before|" + Print("052211", 1) + Print("0521", 1));
  EXPECT_EQ(first, static_cast<int32_t>(Print("052211", 1).size()));
}

TEST(PrintText, NeverWritesPastTheCapacity) {
  const std::vector<uint8_t> reject = Hex("052211");
  const std::string full = Print("052211", 1);
  // From room for the NUL alone, through one character short (full.size()), to an exact fit with
  // the NUL (full.size() + 1). A capacity of 10 must leave the first 9 characters.
  for (size_t cap : {size_t{1}, size_t{2}, size_t{10}, full.size(), full.size() + 1}) {
    // The 8 extra bytes lie past the capacity told to the printer; an 'X' changed there is an
    // overrun.
    std::vector<char> text(cap + 8, 'X');
    text[0] = '\0';
    int32_t length = 0;
    PrintNasMessageInto(reject.data(), 3, text.data(), cap, &length, 1);
    for (size_t i = cap; i < text.size(); ++i) ASSERT_EQ(text[i], 'X') << cap;
    EXPECT_EQ(static_cast<size_t>(length), strlen(text.data())) << cap;
    EXPECT_EQ(std::string(text.data()), full.substr(0, cap - 1)) << cap;
  }
}

}  // namespace
}  // namespace nas
