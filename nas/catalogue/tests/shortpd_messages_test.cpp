// The messages with the short protocol discriminator through the set
// decoder: selection, the contents bodies, the two fixed layouts, their
// error lines, and cut and mutated inputs.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "csn1_test_util.h"

namespace nas {
namespace {

using namespace csn1test;
using Set = rec::Message_set_RRShortPD;

// Runs whole messages through DecodeMessageSet_RRShortPD and checks the result, the filled record,
// the error text on stderr and the printed value tree. Messages come from literals, from Octets or
// bit by bit from Bits; DecodeShortPd decodes them and hands everything back in one ShortPdRun.
// The set's kind tells which member of set->message holds the decoded record. A result of 0 or
// more counts the bits used, while -2 and -7 are the failures met here.
struct ShortPdRun {
  DecodeResult result = 0;
  std::string err;
  // Held by pointer, so returning a run hands over the record instead of copying it.
  std::unique_ptr<Set> set = std::make_unique<Set>();
};

// Decodes from a buffer of exactly the message's size.
ShortPdRun DecodeShortPd(const std::vector<uint8_t>& msg) {
  std::vector<uint8_t> exact(msg);
  ShortPdRun run;
  // Error lines go to stderr, so the capture opens just before the call and closes right after it;
  // gtest allows one stderr capture at a time.
  testing::internal::CaptureStderr();
  // The length is in bits, and an empty message goes in as a null pointer with length 0.
  run.result = DecodeMessageSet_RRShortPD(exact.empty() ? nullptr : exact.data(), run.set.get(),
                                          static_cast<int32_t>(exact.size() * 8));
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// Joins head, fill copies of with, and tail: Octets({0x1C}, 16, 0x00, {0x12, 0x34}) gives 1 + 16 +
// 2 = 19 octets. fill must not be negative, since it is cast to size_t.
std::vector<uint8_t> Octets(std::initializer_list<uint8_t> head, int fill, uint8_t with,
                            std::initializer_list<uint8_t> tail = {}) {
  std::vector<uint8_t> v(head);
  v.insert(v.end(), static_cast<size_t>(fill), with);
  v.insert(v.end(), tail);
  return v;
}

TEST(ShortPdMessages, UplinkFree) {
  // 0x08 is 000010 00, type 2 in the first six bits. 0xD5 is 1 1 010101: the access request, the
  // presence bit, then the code 21 at bit 10. The padding counts as used, so the result is 21 * 8
  // = 168.
  ShortPdRun run = DecodeShortPd(Octets({0x08, 0xD5}, 19, 0x2B));
  ASSERT_EQ(run.result, 168) << run.err;
  ASSERT_EQ(run.set->kind, 4);
  const auto& b = run.set->message.UPLINK_FREE.contents;
  EXPECT_EQ(b.Uplink_Access_Request, 1);
  ASSERT_EQ(b.Uplink_Identity_Code_present, 1);
  EXPECT_EQ(b.Uplink_Identity_Code, 21);
  EXPECT_EQ(b.loc[2], Loc(10, 6));
  std::unique_ptr<NasUnionValue> v(ToValue_Message_set_RRShortPD(run.set.get()));
  ASSERT_NE(v, nullptr);
  const std::string text = Print(v.get());
  EXPECT_NE(text.find("UPLINK_FREE"), std::string::npos);
  EXPECT_NE(text.find("Uplink_Identity_Code: 21"), std::string::npos);

  // Without its options: the access request alone, then padding.
  Bits bare;
  // Each L() takes the absent branch of one option, first the identity code, then the emergency
  // indication.
  bare.Put(2, 6).Put(0, 2).Put(1, 1).L().L().Pad();
  run = DecodeShortPd(bare.octets);
  ASSERT_EQ(run.result, bare.n) << run.err;
  EXPECT_EQ(run.set->message.UPLINK_FREE.contents.Uplink_Access_Request, 1);
  EXPECT_EQ(run.set->message.UPLINK_FREE.contents.Uplink_Identity_Code_present, 0);
  EXPECT_EQ(run.set->message.UPLINK_FREE.contents.Emergency_Ind_present, 0);
}

TEST(ShortPdMessages, Reconfigure2) {
  // The layout ends after 1 + 16 + 2 octets, so the result stays 152 even when an extra octet
  // makes the input 160 bits long.
  for (int tail : {0, 1}) {
    SCOPED_TRACE(tail);
    std::vector<uint8_t> msg = Octets({0x1C}, 16, 0x00, {0x12, 0x34});
    if (tail) msg.push_back(0xFF);  // not looked at
    ShortPdRun run = DecodeShortPd(msg);
    ASSERT_EQ(run.result, 152) << run.err;
    ASSERT_EQ(run.set->kind, 3);
    const auto& r = run.set->message.VBS_VGCS_RECONFIGURE2;
    // 0x1234 is 4660, and it lies at bit 136, after the 8 bits of the first octet and the 128 of
    // the channel description.
    EXPECT_EQ(r.StartingTime, 4660);
    EXPECT_EQ(r.loc[0], Loc(136, 16));
    std::unique_ptr<NasUnionValue> v(ToValue_Message_set_RRShortPD(run.set.get()));
    EXPECT_NE(Print(v.get()).find("StartingTime: 4660"), std::string::npos);
  }
  // With the description whole, the line names the starting time; with one octet less, the
  // description itself falls short and is the one reported.
  ShortPdRun run = DecodeShortPd(Octets({0x1C}, 16, 0x00));
  EXPECT_EQ(run.result, -7);
  EXPECT_EQ(run.err, "<ERRID:3695> Message too short decoding subfield StartingTime\n");
  run = DecodeShortPd(Octets({0x1C}, 15, 0x00));
  EXPECT_EQ(run.result, -7);
  EXPECT_EQ(run.err, "<ERRID:3693> Message too short decoding subfield CellChannelDescription\n");
  // A record the decoder never reached converts with both members.
  auto r = std::make_unique<rec::VBS_VGCS_RECONFIGURE2>();
  std::unique_ptr<NasStructValue> v(ToValue_VBS_VGCS_RECONFIGURE2(r.get()));
  ASSERT_NE(v->Member(0), nullptr);
  ASSERT_NE(v->Member(1), nullptr);
  EXPECT_EQ(v->Member(1)->location, 0u);
}

TEST(ShortPdMessages, Si10ter) {
  // After the 16 octets, 0x51 is 01 0 10001: sequence 1 and, in its last five bits, position 17.
  // 0xC2 carries 100001, which is BSIC 33, and 0x5B begins with 0101, the end of NCH position 5.
  ShortPdRun run = DecodeShortPd(Octets({0x2C}, 16, 0x00, {0x51, 0xC2, 0x5B, 0x2B}));
  ASSERT_EQ(run.result, 168) << run.err;
  ASSERT_EQ(run.set->kind, 9);
  const auto& m = run.set->message.SYSTEM_INFORMATION_TYPE_10ter_UP;
  const auto& b = m.contents;
  // The contents come in two pieces: two bits at 6, ahead of the channel description, and the rest
  // from bit 136 behind it.
  EXPECT_EQ(b.loc[0], Loc(6, 2));
  EXPECT_EQ(b.SI10bis_Sequence, 1);
  EXPECT_EQ(b.loc[1], Loc(136, 2));
  EXPECT_EQ(b.Position_in_SI5_list, 17);
  EXPECT_EQ(b.BSIC, 33);
  EXPECT_EQ(b.NCH_Position, 5);
  std::unique_ptr<NasUnionValue> v(ToValue_Message_set_RRShortPD(run.set.get()));
  const std::string text = Print(v.get());
  EXPECT_NE(text.find("BitMap0"), std::string::npos);
  EXPECT_NE(text.find("NCH_Position: 5"), std::string::npos);

  run = DecodeShortPd(Octets({0x2C}, 15, 0x00));
  EXPECT_EQ(run.result, -7);
  EXPECT_EQ(run.err, "<ERRID:3714> Message too short decoding subfield CellChannelDescription\n");
  // The description is whole here but nothing follows it, so the second piece of the contents
  // fails and gets the contents line.
  run = DecodeShortPd(Octets({0x2C}, 16, 0x00));
  EXPECT_EQ(run.result, -7);
  EXPECT_EQ(run.err, "<ERRID:3715> Error decoding subfield contents\n");
}

TEST(ShortPdMessages, Selection) {
  for (int o = 0; o < 256; ++o) {
    // Leaves 0x0C, which is type 3 in the upper six bits, and everything from 0x38, type 14,
    // upwards, including octets with the top bit set. None of them selects a message: -2, kind 0
    // and no error line.
    if (o != 0x0C && o < 0x38) continue;
    ShortPdRun run = DecodeShortPd({static_cast<uint8_t>(o), 0x2B, 0x2B});
    EXPECT_EQ(run.result, -2) << o;
    EXPECT_EQ(run.set->kind, 0) << o;
    EXPECT_EQ(run.err, "") << o;
  }
}

// A body the program cannot take whole: the message's contents line and -7.
TEST(ShortPdMessages, ContentsErrors) {
  // The ERRID number differs from message to message, so the line also proves which message was
  // selected.
  const struct {
    std::vector<uint8_t> msg;
    const char* line;
  } cases[] = {
      {{0x18, 0x00}, "<ERRID:3688> Error decoding subfield contents\n"},
      {{0x00}, "<ERRID:3706> Error decoding subfield contents\n"},
      {{0x14}, "<ERRID:3718> Error decoding subfield contents\n"},
      {{0x34, 0x00}, "<ERRID:3727> Error decoding subfield contents\n"},
  };
  for (const auto& c : cases) {
    ShortPdRun run = DecodeShortPd(c.msg);
    EXPECT_EQ(run.result, -7) << c.line;
    EXPECT_EQ(run.err, c.line);
  }
}

// The bodies' cases through whole messages.
TEST(ShortPdMessages, Bodies) {
  // NOTIFICATION/FACCH, paging branch: a mobile identity of nine octets
  // (80 bits with its length octet) keeps 64 bits and locates all 80.
  Bits facch;
  // The identity starts at bit 6 + 2 + 1 = 9 and takes 8 + 72 = 80 bits. channel_first reads 2
  // only if the decoder steps over all 80, not just the 64 it keeps.
  facch.Put(1, 6).Put(0, 2).Put(1, 1).Put(9, 8);
  for (int k = 0; k < 9; ++k) facch.Put(0xA5, 8);
  facch.Put(2, 2).Put(0, 1).L().L().Pad();
  ShortPdRun run = DecodeShortPd(facch.octets);
  ASSERT_EQ(run.result, facch.n) << run.err;
  const auto& n = run.set->message.NOTIFICATION_FACCH.contents;
  ASSERT_EQ(n.mobile_identity_present, 1);
  EXPECT_EQ(n.mobile_identity_bits, 64);
  EXPECT_EQ(n.loc[5], Loc(9, 80));
  EXPECT_EQ(n.channel_first, 2);

  // VGCS SMS information, segmented, with its final content.
  Bits sms;
  // The segment number 2 is the second four-bit field; the length 8 is followed by the eight
  // content bits 0xC3.
  sms.Put(9, 6).Put(0, 2).Put(1, 1).Put(3, 4).Put(2, 4).Put(1, 1).Put(8, 8).Put(0xC3, 8).Pad();
  run = DecodeShortPd(sms.octets);
  ASSERT_EQ(run.result, sms.n) << run.err;
  const auto& s = run.set->message.VGCS_SMS_INFORMATION.contents;
  EXPECT_EQ(s.Non_Segmented_SMS_Description_present, 0);
  ASSERT_EQ(s.Segmented_SMS_Description_present, 1);
  EXPECT_EQ(s.Segmented_SMS_Description.Segment_Number, 2);
  EXPECT_EQ(s.Segmented_SMS_Description.Length, 8);
  EXPECT_EQ(s.Segmented_SMS_Description.SMS_Final_Content_bits, 8);

  // SI 10bis: nine neighbours, each with a 64-bit frequency short list.
  Bits bis;
  // H() opens each list entry and the L() after the loop ends the list. Checking the ninth entry,
  // its position 8 and its last list octet 0xEF, shows that no earlier entry shifted the reading.
  bis.Put(10, 6).Put(0, 2).Put(1, 2);
  for (int k = 0; k < 9; ++k) {
    bis.H().Put(k, 5).Put(0, 1).Put(0, 1);
    bis.Put(0, 24).Put(1, 1).Put(1, 1).Put(0x0123456789ABCDEFull, 64);
    bis.Put(0, 1).Put(0, 2).Put(0, 1).Put(0, 1);
  }
  bis.L().Pad();
  run = DecodeShortPd(bis.octets);
  ASSERT_EQ(run.result, bis.n) << run.err;
  const auto& f = run.set->message.SYSTEM_INFORMATION_TYPE_10bis_UP.contents;
  ASSERT_EQ(f.Frequency_Short_List.list.count, 9);
  EXPECT_EQ(f.Frequency_Short_List.list.item[8].bits[7], 0xEF);
  EXPECT_EQ(f.Position_in_SI5_list.list.item[8], 8);
}

// Every message of the tests cut at every octet and mutated: a result or a
// negative code, and whatever decoded converts and prints.
TEST(ShortPdMessages, CutAndMutated) {
  // One message for each type from 0 to 13 except 3, which the set does not select.
  std::vector<std::vector<uint8_t>> msgs = {
      Octets({0x08, 0xD5}, 19, 0x2B),
      Octets({0x1C}, 16, 0x00, {0x12, 0x34}),
      Octets({0x2C}, 16, 0x00, {0x51, 0xC2, 0x5B, 0x2B}),
      Octets({0x10, 0x0A, 0x80, 0x00, 0x03}, 13, 0x2B),
      Octets({0x14, 0x00, 0x00, 0x03}, 14, 0x2B),
      Octets({0x04, 0x81}, 16, 0xA5),
      Octets({0x00, 0x7F}, 20, 0x5A),
      Octets({0x28, 0x7F}, 20, 0x5A),
      Octets({0x30, 0x3F}, 20, 0x96),
      Octets({0x34, 0x00}, 12, 0xFF),
      Octets({0x24, 0x40}, 10, 0x81),
      Octets({0x18, 0x00}, 20, 0x33),
      Octets({0x20, 0x48}, 12, 0x6C),
  };
  std::mt19937 rng(38);
  for (const auto& m : msgs) {
    for (int k = 0; k < 12; ++k) {
      std::vector<uint8_t> x(m);
      // Flips one bit three times; two flips may meet on the same bit and cancel out. The
      // generator has a fixed seed, so a failing input comes back on the next run.
      for (int f = 0; f < 3; ++f) x[rng() % x.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      // Round 0 cuts the unchanged message.
      if (k == 0) x = m;
      for (size_t cut = 1; cut <= x.size(); ++cut) {
        ShortPdRun run = DecodeShortPd(std::vector<uint8_t>(x.begin(), x.begin() + cut));
        // A mutated first octet may select nothing, hence -2 beside -7. A failed run is not
        // converted.
        ASSERT_TRUE(run.result >= 0 || run.result == -2 || run.result == -7) << run.result;
        if (run.result < 0) continue;
        ASSERT_LE(run.result, static_cast<int32_t>(cut * 8));
        std::unique_ptr<NasUnionValue> v(ToValue_Message_set_RRShortPD(run.set.get()));
        ASSERT_NE(v, nullptr);
        Print(v.get());
      }
    }
  }
}

}  // namespace
}  // namespace nas
