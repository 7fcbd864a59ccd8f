// The record readers behind the value exports.

#include "nas/lib/extract.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace nas {
namespace {

using test::Hex;

TEST(Extract, CallingNumberOfASetup) {
  const std::vector<uint8_t> setup = Hex("03055C069121436587F9");
  int32_t digits[40];
  for (int32_t& d : digits) d = -1;
  int32_t count = -1;
  ReadCallingNumber(setup.data(), static_cast<int32_t>(setup.size()), digits, 40, &count);
  ASSERT_EQ(count, 9);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(digits[i], i + 1) << i;
  EXPECT_EQ(digits[9], -1);

  // A smaller buffer gets what fits; another message writes nothing.
  count = -1;
  ReadCallingNumber(setup.data(), static_cast<int32_t>(setup.size()), digits, 4, &count);
  EXPECT_EQ(count, 4);
  const std::vector<uint8_t> reject = Hex("052211");
  count = -1;
  ReadCallingNumber(reject.data(), 3, digits, 40, &count);
  EXPECT_EQ(count, -1);
}

TEST(Extract, RoutingAreaOfAnUpdateAccept) {
  const std::vector<uint8_t> accept = Hex("0809004962F220123456");
  uint8_t lac[2] = {}, mcc[3] = {}, mnc[3] = {}, rac[1] = {};
  ReadRoutingArea(accept.data(), static_cast<int32_t>(accept.size()), lac, mcc, mnc, rac);
  EXPECT_EQ(std::vector<uint8_t>(lac, lac + 2), (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_EQ(std::vector<uint8_t>(mcc, mcc + 3), (std::vector<uint8_t>{2, 6, 2}));
  EXPECT_EQ(std::vector<uint8_t>(mnc, mnc + 3), (std::vector<uint8_t>{0, 2, 0xF}));
  EXPECT_EQ(rac[0], 0x56);
  // Cut short, it does not decode and nothing is written.
  uint8_t kept[1] = {0x77};
  ReadRoutingArea(accept.data(), 6, lac, mcc, mnc, kept);
  EXPECT_EQ(kept[0], 0x77);
}

TEST(Extract, SmsTextThroughTheThreeLayers) {
  struct Case {
    const char* name;
    const char* hex;
    std::string text;  // empty: nothing written
  } cases[] = {
      {"delivered",
       "090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
       "hellohello"},
      {"submitted", "19012300050007917283010010F51711000B917238880900F10000A70AE8329BFD4697D9EC37",
       "hellohello"},
      {"an RP-ACK carries no text", "0901020302", ""},
      {"not a CP-DATA", "0904", ""},
      {"the TPDU cut short", "090128010507917283010010F5001C040BC87238880900F100009930925161", ""},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> msg = Hex(c.hex);
    char text[kSmsTextOctets + 8];
    memset(text, 'x', sizeof text);
    ReadSmsText(msg.data(), static_cast<int32_t>(msg.size()), text, kSmsTextOctets);
    if (c.text.empty()) {
      EXPECT_EQ(text[0], 'x') << c.name;
    } else {
      EXPECT_STREQ(text, c.text.c_str()) << c.name;
    }
    EXPECT_EQ(text[kSmsTextOctets], 'x') << c.name;
  }
}

TEST(Extract, HandoverTargetAndAmrConfiguration) {
  const std::vector<uint8_t> handover = Hex("062BABA709A0642F00030428810E40");
  uint8_t target[kTargetOctets + 1];
  memset(target, 0xEE, sizeof target);
  ReadHandoverTarget(handover.data(), static_cast<int32_t>(handover.size()), target);
  uint16_t arfcn;
  memcpy(&arfcn, target, 2);
  EXPECT_EQ(arfcn, 679);
  EXPECT_EQ(target[2], 5);
  EXPECT_EQ(target[3], 3);
  EXPECT_EQ(target[4], 0xEE);

  uint8_t amr[kAmrOctets + 1];
  memset(amr, 0xEE, sizeof amr);
  ReadAmrConfig(handover.data(), static_cast<int32_t>(handover.size()), amr);
  const uint8_t want[] = {1, 0, 1, 0, 0x81, 14, 0xEE, 0xEE, 4, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(amr, amr + sizeof amr), std::vector<uint8_t>(want, want + 12));

  // The codec set keeps its bit order.
  const std::vector<uint8_t> lowModes = Hex("062BABA709A0642F00030428050E40");
  ReadAmrConfig(lowModes.data(), static_cast<int32_t>(lowModes.size()), amr);
  EXPECT_EQ(amr[4], 0x05);

  // Without a multirate configuration, or another message: nothing written.
  const std::vector<uint8_t> plain = Hex("062B0F7D0AE07D0500");
  const std::vector<uint8_t> reject = Hex("052211");
  memset(amr, 0xEE, sizeof amr);
  memset(target, 0xEE, sizeof target);
  ReadAmrConfig(plain.data(), static_cast<int32_t>(plain.size()), amr);
  ReadHandoverTarget(reject.data(), 3, target);
  EXPECT_EQ(amr[0], 0xEE);
  EXPECT_EQ(target[0], 0xEE);
}

TEST(Extract, SessionQosAndAccessPointName) {
  const std::vector<uint8_t> accept = Hex("8A42030B23911F729940FF744B404001");
  int32_t qos[kQosValues + 1];
  for (int32_t& q : qos) q = -5;
  ReadNegotiatedQos(accept.data(), static_cast<int32_t>(accept.size()), qos);
  EXPECT_EQ(qos[8], 1520);
  EXPECT_EQ(qos[9], 64);
  EXPECT_EQ(qos[10], 0);
  EXPECT_EQ(qos[13], 300);
  EXPECT_EQ(qos[15], 64);
  EXPECT_EQ(qos[kQosValues], -5);

  const std::vector<uint8_t> request = Hex("0A4105030323911F020121280908696E7465726E6574");
  char apn[kAccessPointNameOctets + 1];
  memset(apn, 'x', sizeof apn);
  ReadAccessPointName(request.data(), static_cast<int32_t>(request.size()), apn);
  EXPECT_EQ(std::string(apn), std::string("\x08") + "internet");
  EXPECT_EQ(apn[kAccessPointNameOctets], 'x');

  // The request without its name, and another message: nothing written.
  memset(apn, 'x', sizeof apn);
  ReadAccessPointName(request.data(), 11, apn);
  ReadAccessPointName(accept.data(), static_cast<int32_t>(accept.size()), apn);
  EXPECT_EQ(apn[0], 'x');
}

TEST(Extract, QosUnitsAtEveryBoundary) {
  struct Case {
    int index;
    int32_t coded, converted;
  } cases[] = {
      {8, 0, 0},         {8, 1, 10},      {8, 150, 1500},  {8, 151, 1502},    {8, 152, 1510},
      {8, 153, 1520},    {8, 154, 154},   {9, 0, 0},       {9, 1, 1},         {9, 63, 63},
      {9, 64, 64},       {9, 127, 568},   {9, 128, 576},   {10, 254, 8640},   {15, 255, 0},
      {16, 64, 64},      {13, 0, 0},      {13, 1, 10},     {13, 15, 150},     {13, 16, 200},
      {13, 31, 950},     {13, 32, 1000},  {13, 62, 4000},  {13, 63, 0},       {19, 0, 0},
      {19, 1, 8700},     {20, 74, 16000}, {21, 75, 17000}, {22, 186, 128000}, {19, 187, 130000},
      {19, 250, 256000}, {19, 251, 251},  {19, 255, 255},
  };
  for (const Case& c : cases) {
    int32_t qos[kQosValues] = {};
    qos[c.index] = c.coded;
    ConvertQosUnits(qos);
    EXPECT_EQ(qos[c.index], c.converted) << "index " << c.index << " value " << c.coded;
  }
  // Values without a unit rule pass unchanged.
  int32_t qos[kQosValues];
  for (size_t i = 0; i < kQosValues; ++i) qos[i] = 7;
  ConvertQosUnits(qos);
  for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u, 12u, 14u, 17u, 18u}) EXPECT_EQ(qos[i], 7);
}

}  // namespace
}  // namespace nas
