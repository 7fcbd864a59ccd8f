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

// The number element 5C 06 91 21 43 65 87 F9 packs two digits into an octet, low half first, so 21
// 43 65 87 F9 reads as 1 to 9 and the closing F is filler, neither counted nor written. The -1
// fill shows which entries were touched.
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
  // The count reports the digits written, 4, and not the 9 the message carries.
  ReadCallingNumber(setup.data(), static_cast<int32_t>(setup.size()), digits, 4, &count);
  EXPECT_EQ(count, 4);
  const std::vector<uint8_t> reject = Hex("052211");
  count = -1;
  ReadCallingNumber(reject.data(), 3, digits, 40, &count);
  EXPECT_EQ(count, -1);
}

// The area 62 F2 20 is read low half first: MCC 2, 6, 2, then F as the third MNC digit, then 0 and
// 2. The F of a two-digit MNC is handed on as 0xF, not dropped.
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
  // Six octets end after 62 F2, inside the area identity. The other three buffers still hold the
  // first call's values, so the fresh one is what can show a write.
  ReadRoutingArea(accept.data(), 6, lac, mcc, mnc, kept);
  EXPECT_EQ(kept[0], 0x77);
}

TEST(Extract, SmsTextThroughTheThreeLayers) {
  // The text lies in a TPDU inside RP-DATA inside CP-DATA. In the header case the length octet
  // says 6 where the header's fields fill 5: 1 + 6 octets are 56 bits or 8 septets, so of the 9
  // that TP-UDL counts one is left, 0x69 or "i". A length of 5 would leave "hi".
  struct Case {
    const char* name;
    const char* hex;
    std::string text;  // empty: nothing written
    bool whole = true;
  } cases[] = {
      {"delivered",
       "090128010507917283010010F5001C040BC87238880900F10000993092516195800AE8329BFD4697D9EC37",
       "hellohello"},
      {"submitted", "19012300050007917283010010F51711000B917238880900F10000A70AE8329BFD4697D9EC37",
       "hellohello"},
      // UCS2 "Hi": the raw codes, one octet each, no conversion
      {"UCS2", "090123010507917283010010F50017040BC87238880900F10008993092516195800400480069",
       std::string("\0H\0i", 4)},
      {"an RP-ACK carries no text", "0901020302", ""},
      {"not a CP-DATA", "0904", ""},
      {"the TPDU cut short", "090128010507917283010010F5001C040BC87238880900F100009930925161", ""},
      // User data that runs short: the characters there, and not whole.
      {"TP-UDL one octet past the message",
       "090124010507917283010010F50018040BC87238880900F1000499309251619580064142434445", "ABCDE",
       false},
      {"a header length one octet too long",
       "090127010507917283010010F5001B440BC87238880900F1000099309251619580090600032A0201D069", "i",
       false},
      {"submitted, TP-UDL one octet past the message",
       "19011500050007917283010010F509010500800004034142", "AB", false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> msg = Hex(c.hex);
    char text[kSmsTextOctets + 8];
    memset(text, 'x', sizeof text);
    // A false result is expected just for user data that runs short. Messages without text keep
    // the default, true, so the result alone does not tell whether a text was written.
    EXPECT_EQ(ReadSmsText(msg.data(), static_cast<int32_t>(msg.size()), text, kSmsTextOctets),
              c.whole)
        << c.name;
    // With nothing to write not even a terminator is stored, so the caller's buffer keeps its old
    // content.
    if (c.text.empty()) {
      EXPECT_EQ(text[0], 'x') << c.name;
    } else {
      // Pointer and length are given because UCS2 text holds zero octets of its own; the one octet
      // more takes in the terminator.
      EXPECT_EQ(std::string(text, c.text.size() + 1), c.text + '\0') << c.name;
      EXPECT_EQ(text[c.text.size() + 1], 'x') << c.name;
    }
    EXPECT_EQ(text[kSmsTextOctets], 'x') << c.name;
  }
}

TEST(Extract, HandoverTargetAndAmrConfiguration) {
  // The cell description AB A7 is 10 101 011 and 0xA7: the top two bits and the second octet give
  // ARFCN 2 * 256 + 167 = 679, the next bits NCC 5 and BCC 3.
  const std::vector<uint8_t> handover = Hex("062BABA709A0642F00030428810E40");
  uint8_t target[kTargetOctets + 1];
  memset(target, 0xEE, sizeof target);
  ReadHandoverTarget(handover.data(), static_cast<int32_t>(handover.size()), target);
  uint16_t arfcn;
  // The ARFCN is stored in the host's byte order, so it is copied back into a uint16_t and not put
  // together octet by octet.
  memcpy(&arfcn, target, 2);
  EXPECT_EQ(arfcn, 679);
  EXPECT_EQ(target[2], 5);
  EXPECT_EQ(target[3], 3);
  EXPECT_EQ(target[4], 0xEE);

  uint8_t amr[kAmrOctets + 1];
  memset(amr, 0xEE, sizeof amr);
  ReadAmrConfig(handover.data(), static_cast<int32_t>(handover.size()), amr);
  // From 03 04 28 81 0E 40: 0x28 gives version 1, then 0, 1 and start mode 0; 0x81 is the codec
  // set. Its two modes need one threshold, 14, and one hysteresis, 4 from the top half of 0x40.
  // The slots for two further pairs stay untouched, as does the guard at the end.
  const uint8_t want[] = {1, 0, 1, 0, 0x81, 14, 0xEE, 0xEE, 4, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(amr, amr + sizeof amr), std::vector<uint8_t>(want, want + 12));

  // The codec set keeps its bit order.
  const std::vector<uint8_t> lowModes = Hex("062BABA709A0642F00030428050E40");
  ReadAmrConfig(lowModes.data(), static_cast<int32_t>(lowModes.size()), amr);
  // 0x81 looks the same with its bits reversed and could not show the order; 0x05 reversed would
  // read 0xA0.
  EXPECT_EQ(amr[4], 0x05);

  // Without a multirate configuration, or another message: nothing written.
  const std::vector<uint8_t> plain = Hex("062B0F7D0AE07D0500");
  const std::vector<uint8_t> reject = Hex("052211");
  memset(amr, 0xEE, sizeof amr);
  memset(target, 0xEE, sizeof target);
  // This handover still has a cell description, so the target reader is given the reject instead.
  ReadAmrConfig(plain.data(), static_cast<int32_t>(plain.size()), amr);
  ReadHandoverTarget(reject.data(), 3, target);
  EXPECT_EQ(amr[0], 0xEE);
  EXPECT_EQ(target[0], 0xEE);
}

TEST(Extract, SessionQosAndAccessPointName) {
  // Octet 0x99 is 153, an SDU size of 1520; 0x40 is a rate of 64; 0xFF is a rate of 0. In 0x4B the
  // top six bits are 18, a delay of 200 + 2 * 50 = 300.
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
  // The name keeps the label length octet, 8, in front of its letters and is closed by a
  // terminator.
  EXPECT_EQ(std::string(apn), std::string("\x08") + "internet");
  EXPECT_EQ(apn[kAccessPointNameOctets], 'x');

  // The request without its name, and another message: nothing written.
  memset(apn, 'x', sizeof apn);
  // Eleven octets end just before 28, the identifier that opens the name element.
  ReadAccessPointName(request.data(), 11, apn);
  ReadAccessPointName(accept.data(), static_cast<int32_t>(accept.size()), apn);
  EXPECT_EQ(apn[0], 'x');
}

TEST(Extract, QosUnitsAtEveryBoundary) {
  // The steps change at these edges. Index 8 counts tens up to 150, then has three single sizes.
  // Rates count by 1 to 63, by 8 from 64 (127 is 64 + 63 * 8 = 568) and by 64 from 128; 255 is 0.
  // The delay counts by 10, by 50 from 16 and by 100 from 32. Indices 19 to 22 give 8600 + 100 per
  // step to 74, then 1000 per step to 186, then 2000 to 250; above that the code stays as it is.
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
  // The indices left out have a rule: 7 would turn into 70 at index 8.
  for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u, 12u, 14u, 17u, 18u}) EXPECT_EQ(qos[i], 7);
}

// The serving cell and the neighbours of a measurement report; a report of
// NO-NCELL-M 7 (no neighbour information) gives 0 neighbours.
TEST(Extract, MeasurementReportVectors) {
  // In the first message 0C 4A gives quality 0 and 6 and a neighbour count split over both octets:
  // the last bit 0 and the first two bits 01 make 1. Each neighbour comes out as BSIC, frequency
  // index, level, the reverse of the message's order: 33, 3, 10.
  struct Case {
    const char* name;
    std::string hex;
    std::vector<int> want;  // -1: left alone
  } cases[] = {
      {"one neighbour",
       "061520A00C4A1C3002" + std::string(18, '0'),
       {0, 0, 32, 32, 0, 6, 1, 33, 3, 10}},
      {"one neighbour, BA used",
       "0615A0A00C4A1C3002" + std::string(18, '0'),
       {1, 0, 32, 32, 0, 6, 1, 33, 3, 10}},
      {"no neighbour information", "0615202001C0" + std::string(24, '0'), {0, 0, 32, 32, 0, 0, 0}},
      {"another message", "052211", {}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> msg = Hex(c.hex);
    uint8_t report[kMeasurementReportOctets + 4];
    memset(report, 0xEE, sizeof report);
    ReadMeasurementReport(msg.data(), static_cast<int32_t>(msg.size()), report);
    for (size_t i = 0; i < sizeof report; ++i) {
      const int want = i < c.want.size() ? c.want[i] : 0xEE;
      EXPECT_EQ(report[i], want) << c.name << " octet " << i;
    }
  }
}

// The neighbour list of a system information type 5 in each of its formats,
// from the pseudo-length octet on.
TEST(Extract, CellChannelListFormats) {
  const std::string zeros(30, '0');
  // Bit map 0 lists high numbers first: the low half of 0x09 stands for 124 to 121. In the
  // variable bit map FE 7C, with the last bit of 8F, gives origin 1020 and five set bits for the
  // next five channels, where 1024 becomes 0.
  struct Case {
    const char* name;
    std::string hex;
    std::vector<int32_t> channels;  // empty: nothing written
  } cases[] = {
      {"bit map 0, flags 0 and 3", "49061D09" + zeros, {124, 121}},
      {"range 512 from 100, W(1) 10", "49061D88320280" + zeros.substr(0, 24), {100, 110}},
      {"range 1024 with F0", "49061D8405" + zeros.substr(0, 28), {0, 5}},
      {"variable bit map wraps at 1024",
       "49061D8FFE7C" + zeros.substr(0, 26),
       {1020, 1021, 1022, 1023, 0, 1}},
      {"another pseudo-length message", "49061B002A62F220123448020A05854AB900002B2B2B2B", {}},
      {"cut short", "49061D09", {}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> msg = Hex(c.hex);
    int32_t arfcns[kCellChannelEntries + 1];
    for (int32_t& a : arfcns) a = -7;
    // The count is an input as well: writing starts at the entry it names.
    int32_t count = c.channels.empty() ? -3 : 0;
    testing::internal::CaptureStderr();
    ReadCellChannelList(msg.data(), static_cast<int32_t>(msg.size()), arfcns, kCellChannelEntries,
                        &count);
    testing::internal::GetCapturedStderr();
    if (c.channels.empty()) {
      EXPECT_EQ(count, -3) << c.name;
      EXPECT_EQ(arfcns[0], -7) << c.name;
      continue;
    }
    // This must stop the test on a mismatch, since the count bounds the reads below.
    ASSERT_EQ(count, static_cast<int32_t>(c.channels.size())) << c.name;
    EXPECT_EQ(std::vector<int32_t>(arfcns, arfcns + count), c.channels) << c.name;
    EXPECT_EQ(arfcns[count], -7) << c.name;
  }
}

// Whatever count the caller passes, nothing lands at or past entry 124, nor
// past the capacity given; a negative count writes nothing.
TEST(Extract, CellChannelListStopsAtItsRoom) {
  // The low half of 0x0F and 15 octets of 0xFF set 4 + 120 = 124 channels.
  const std::vector<uint8_t> all = Hex("49061D0F" + std::string(30, 'F'));
  int32_t arfcns[kCellChannelEntries + 8];
  auto run = [&](int32_t start, size_t capacity) {
    for (int32_t& a : arfcns) a = -7;
    int32_t count = start;
    ReadCellChannelList(all.data(), static_cast<int32_t>(all.size()), arfcns, capacity, &count);
    for (size_t i = kCellChannelEntries; i < std::size(arfcns); ++i) EXPECT_EQ(arfcns[i], -7) << i;
    return count;
  };
  EXPECT_EQ(run(0, kCellChannelEntries), 124);
  for (int32_t i = 0; i < 124; ++i) EXPECT_EQ(arfcns[i], 124 - i) << i;
  // Starting at 120 leaves room for four entries, 124 to 121; the rest of the list is dropped.
  EXPECT_EQ(run(120, kCellChannelEntries), 124);
  EXPECT_EQ(arfcns[119], -7);
  EXPECT_EQ(arfcns[120], 124);
  EXPECT_EQ(arfcns[123], 121);
  EXPECT_EQ(run(124, kCellChannelEntries), 124);
  // A start beyond the room is handed back unchanged and not pulled down to 124.
  EXPECT_EQ(run(1000, kCellChannelEntries), 1000);
  EXPECT_EQ(run(-1, kCellChannelEntries), -1);
  for (int32_t a : arfcns) EXPECT_EQ(a, -7);
  EXPECT_EQ(run(0, 10), 10);
  EXPECT_EQ(arfcns[9], 115);
  EXPECT_EQ(arfcns[10], -7);
  // A larger capacity does not lift the limit of 124.
  EXPECT_EQ(run(0, 500), 124);
}

// The uplink timeslots of an EGPRS uplink assignment: its USF and one per
// additional USF of either list; 0 for any other assignment or message with
// channel kind 1; nothing at all with another channel kind.
TEST(Extract, UplinkTimeslotCount) {
  const std::string egprs = "2D063F1048607D230D2E010048A9AC6543994E6B2B2B2B";
  const std::string sdcch = "2D063F0048607D230D2E01002B2B2B2B2B2B2B2B2B2B2B";
  const std::string reject = "2D063A01230D2E05240D2E06250D2E07260D2E082B2B2B";
  struct Case {
    const char* name;
    std::string hex;
    int32_t kind;
    int want;
  } cases[] = {
      {"EGPRS uplink assignment", egprs, 1, 3},      {"dedicated channel", sdcch, 1, 0},
      {"immediate assignment reject", reject, 1, 0}, {"cut short", egprs.substr(0, 16), 1, 0},
      {"not an RR message", "052211", 1, 0},         {"kind 0", egprs, 0, 0x77},
      {"kind 0, reject", reject, 0, 0x77},           {"kind 2", egprs, 2, 0x77},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> msg = Hex(c.hex);
    // The 0x77 fill tells a written 0 from no write at all, which is how kind 1 and the other
    // kinds differ.
    uint8_t count[2] = {0x77, 0x77};
    testing::internal::CaptureStderr();
    ReadUplinkTimeslotCount(msg.data(), static_cast<int32_t>(msg.size()), c.kind, count);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count[0], c.want) << c.name;
    EXPECT_EQ(count[1], 0x77) << c.name;
  }
}

}  // namespace
}  // namespace nas
