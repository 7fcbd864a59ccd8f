// The GCSNA printers on octets built field by field, as golden text, and on
// random octets. This program runs from the folder of the outside
// stand-ins, so that the log parser stand-in answers.

#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "lte.h"

namespace {

using rrc::family::SignalingText;

// Fields written most significant bit first.
class Bits {
 public:
  // Appends the low n bits of value; higher bits are dropped. Put(5, 3) on an empty object leaves
  // the octet 0xA0. n must not exceed 64, since a wider shift is undefined.
  Bits& Put(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      // An octet is added just before its first bit is written, so back() below has one to act on
      // and the unused low bits of the last octet stay 0.
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
      ++bits_;
    }
    return *this;
  }
  // Zero bits up to the next multiple of 8.
  Bits& Align() {
    while (bits_ % 8 != 0) Put(0, 1);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  int bits() const { return bits_; }

 private:
  std::vector<uint8_t> bytes_;
  int bits_ = 0;
};

// Prints with a fresh state and returns a copy of the text, because the next call overwrites the
// static buffer. Each call also expects slot 0 of the state to hold 0xFFFF afterwards.
std::string Print(const std::vector<uint8_t>& octets, int direction) {
  static char buffer[1000000];
  SignalingText text(buffer, sizeof buffer);
  text.Clear();
  rrc::lte::GcsnaPrintState state = rrc::lte::FreshGcsnaPrintState();
  rrc::lte::PrintGcsnaMessage(text, octets.data(), int(octets.size()), direction, &state);
  EXPECT_EQ(state.slots[0], 0xFFFF);
  return text.Text();
}

// The indent is part of the golden text: 20 spaces for message fields, 24 for those of a PDU and
// 28 for those of its header records.
std::string L20(const std::string& s) {
  return std::string(20, ' ') + s + "\n";
}
std::string L24(const std::string& s) {
  return std::string(24, ' ') + s + "\n";
}
std::string L28(const std::string& s) {
  return std::string(28, ' ') + s + "\n";
}

// A circuit-service header: class, revision, sequence and PDU count.
Bits CircuitService(int cls, int revision, int pdusMinusOne) {
  Bits b;
  b.Put(1, 8).Put(cls, 5).Put(revision, 3);
  // Four flags, a 6-bit sequence, a 2-bit count and 4 zero bits that leave no line in the text.
  // The header is 32 bits in all, so the first PDU starts on an octet boundary.
  b.Put(0, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(9, 6).Put(pdusMinusOne, 2).Put(0, 4);
  return b;
}

// Expected text for CircuitService() with class 0 and revision 1 only. The count is printed as
// sent, one less than the number of PDUs.
std::string Header(const std::string& classLine, int pdusMinusOne) {
  return L20("MessageID : 1(GCSNA1xCircuitService)") + L20("GCSNAClass : 0") +
         L20("GCSNAClassRevision : 1") + classLine + L20("AlternativeGCSNAOption_INCL : 0") +
         L20("IWSIDIncl : 0") + L20("AckRequired : 1") + L20("StopDupDetect : 0") +
         L20("MessageSequence : 9") +
         L20("NumTLACEncapsulated1xL3PDU : " + std::to_string(pdusMinusOne));
}

TEST(Gcsna, CircuitServiceUplinkWithOneRecord) {
  Bits b = CircuitService(0, 1, 0);
  // Channel 0, revision 6, type 3, one record of type 2, length 2.
  b.Put(0, 1).Put(6, 8).Put(3, 8).Put(1, 4).Put(2, 4).Put(2, 8).Put(0x11, 8).Put(0x22, 8);
  // The record ends 7 bits short of an octet boundary: aligned by 7.
  ASSERT_EQ((8 - b.bits() % 8) % 8, 7);
  b.Align().Put(3, 16).Put(0xAB, 8).Put(0xCD, 8).Put(0xEF, 8);
  const std::string expected =
      Header(L20("GCSNA Class 1x Service : Release 9 e1xCSFB from E-UTRAN "), 0) +
      L24("1xLogicalChannel : 0") + L24("1xProtocolRevision : 6") + L24("MsgType : 3") +
      L24("NumTLACHeaderRecorders : 1") + L28("TLACHeaderRecordType : 2") +
      L28("TLACHeaderRecordLength : 2") + std::string(28, ' ') +
      "TLACHeaderRecord : 11 22 parsing GetParsedLACHeaderRecordByLogCode 2 of 2 octets\n\n" +
      L20("1xL3PDULength : 3") + L20("L3PDU : AB CD EF ") +
      "parsing GetParsedPayloadByLogCode 4100 of 3 octets\n";
  EXPECT_EQ(Print(b.bytes(), 0), expected);
}

TEST(Gcsna, FourPdusLogCodesAndShortPdu) {
  Bits b = CircuitService(1, 1, 3);
  // Channels run 0, 1, 0. Each PDU takes 21 bits, 3 of padding, a 16-bit length and one octet, 48
  // bits together, so every round starts on an octet boundary.
  for (int p = 0; p < 3; ++p) {
    b.Put(p % 2, 1).Put(6, 8).Put(p, 8).Put(0, 4);
    ASSERT_EQ((8 - b.bits() % 8) % 8, 3);
    b.Align().Put(1, 16).Put(0x40 + p, 8);
  }
  // The last PDU claims four octets where two remain.
  b.Put(1, 1).Put(6, 8).Put(9, 8).Put(0, 4).Align().Put(4, 16).Put(0xAB, 8).Put(0xCD, 8);
  const std::string t = Print(b.bytes(), 1);
  // Class 1 revision 1: no class line.
  EXPECT_EQ(t.find("GCSNA Class 1x Service"), std::string::npos);
  EXPECT_NE(t.find(L20("NumTLACEncapsulated1xL3PDU : 3")), std::string::npos);
  // The payload code follows channel and direction: direction 1 gives 4103 for channel 0 and 4104
  // for channel 1, where channel 0 in direction 0 gave 4100 above.
  EXPECT_NE(t.find("parsing GetParsedPayloadByLogCode 4103 of 1 octets\n"), std::string::npos);
  EXPECT_NE(t.find("parsing GetParsedPayloadByLogCode 4104 of 1 octets\n"), std::string::npos);
  // The two octets that are not there print as 00, and the parser is still given the claimed
  // length of 4.
  const std::string tail = L20("1xL3PDULength : 4") + L20("L3PDU : AB CD 00 00 ") +
                           "parsing GetParsedPayloadByLogCode 4104 of 4 octets\n";
  EXPECT_EQ(t.substr(t.size() - tail.size()), tail) << t;
}

TEST(Gcsna, SmallMessages) {
  // The sequence is the top six bits of the second octet: 0x80 >> 2 is 32, and 0x0C >> 2 below is
  // 3.
  EXPECT_EQ(Print({0x02, 0x80}, 0), L20("MessageID : 0x02(GCSNAL2Ack)") + L20("AckSequence : 32"));
  // First octets 4 and 6 share one text, whose 0x02 is fixed and not the octet received.
  for (uint8_t first : {4, 6})
    EXPECT_EQ(Print({first, 0x0C}, 0),
              L20("MessageID : 0x02(GCSNA1xParametersRequest)") + L20("MessageSequence : 3"));
  for (uint8_t first : {7, 0x80, 0xFF}) EXPECT_EQ(Print({first, 0xFF, 0xFF}, 1), "");
}

TEST(Gcsna, ServiceReject) {
  Bits two;
  // The protocol revision takes 5 bits here, against 8 in a circuit-service PDU. Read as 8 bits,
  // this 7 would come out as 56, because zero padding follows it.
  two.Put(3, 8).Put(5, 6).Put(2, 8).Put(2, 8).Put(0, 5).Put(1, 3).Put(1, 5).Put(0, 3).Put(7, 5);
  EXPECT_EQ(Print(two.bytes(), 0),
            L20("MessageID : 0x02(GCSNAServiceReject)") + L20("RejectSequence : 5") +
                L20("Cause : Invalid GCSNAOption and 1xProtocolRevision ") + L20("NUMFIELDS : 2") +
                L20("GCSNAClass : 0") + L20("GCSNAClassRevision : 1") + L20("GCSNAClass : 1") +
                L20("GCSNAClassRevision : 0") + L20("1xProtocolRevision : 7"));
  Bits four;
  four.Put(3, 8).Put(1, 6).Put(4, 8).Put(0xFF, 8);
  EXPECT_EQ(Print(four.bytes(), 0),
            L20("MessageID : 0x02(GCSNAServiceReject)") + L20("RejectSequence : 1") +
                L20("Cause : GCSNA1xParameters provisioning is not supported "));
  Bits unknown;
  unknown.Put(3, 8).Put(1, 6).Put(9, 8);
  EXPECT_NE(Print(unknown.bytes(), 0).find(L20("Cause : Unknown ")), std::string::npos);
}

// The record's lines for the given flags: every flag line, the value lines
// of the flags set.
TEST(Gcsna, CdmaParametersRecord) {
  // No octets past the record type: every flag 0, no value lines.
  const std::string none = Print({0x00}, 0);
  // A search from position 0 backwards can match only at the start, so this is a prefix test.
  EXPECT_EQ(none.rfind(L20("RecordType : 0(CDMA Parameters)") + L20("SIDIncluded : 0") +
                           L20("NIDIncluded : 0"),
                       0),
            0u);
  size_t lines = 0;
  for (char c : none) lines += c == '\n';
  // One RecordType line and 59 flag lines, one for each row of the loop below.
  EXPECT_EQ(lines, 60u);
  // Row 50 prints its flag's label for its value; RAND_INC with its top bit
  // set prints negative; the hysteresis chain reads nothing with H and
  // PACKET_ZONE_ID 0.
  Bits b;
  b.Put(0, 8);
  // Rows go in wire order, and a set flag is followed at once by its value bits. A missing row or
  // a wrong width would shift everything after it.
  for (int row = 1; row <= 59; ++row) {
    if (row == 50) {
      b.Put(1, 1).Put(1, 1);
    } else if (row == 54) {
      // Printed as a signed 32-bit number: -2147483648 + 1.
      b.Put(1, 1).Put(0x80000001u, 32);
    } else {
      b.Put(0, 1);
    }
  }
  const std::string t = Print(b.bytes(), 0);
  EXPECT_NE(t.find(L20("SDB_IN_RCNM_INDIncluded : 1") + L20("SDB_IN_RCNM_INDIncluded : 1") +
                   L20("FPC_FCH_Included : 0")),
            std::string::npos)
      << t;
  EXPECT_NE(t.find(L20("RAND_INC_Included : 1") + L20("RAND_INC : -2147483647")),
            std::string::npos);
  EXPECT_NE(t.find(L20("PZIDHystParametersIncluded : 0") + L20("P_REVIncluded : 0")),
            std::string::npos);
  // H = 1: all six chain fields.
  Bits h;
  h.Put(0, 8).Put(0, 7).Put(0, 1).Put(1, 1);
  // Eight clear flags came first, so the flag just set is row 9. The chain takes 19 bits, and the
  // 60 zero bits then cover the 50 flags of rows 10 to 59.
  h.Put(1, 1).Put(1, 1).Put(0, 1).Put(5, 8).Put(2, 3).Put(3, 5).Put(0, 60);
  const std::string chain = Print(h.bytes(), 0);
  EXPECT_NE(chain.find(L20("PZIDHystParametersIncluded : 1") + L20("PZ_HYST_ENABLED : 1") +
                       L20("PZ_HYST_INFO_INCL : 1") + L20("PZ_HYST_LIST_LEN : 0") +
                       L20("PZ_HYST_ACT_TIMER : 5") + L20("PZ_HYST_TIMER_MUL : 2") +
                       L20("PZ_HYST_TIMER_EXP : 3") + L20("P_REVIncluded : 0")),
            std::string::npos)
      << chain;
  // FPC_FCH: five values of 8 bits.
  Bits f;
  f.Put(0, 8);
  for (int row = 1; row <= 50; ++row) f.Put(0, 1);
  // Row 51: one flag brings all five values. The 16 zero bits are enough for the 8 rows left.
  f.Put(1, 1).Put(1, 8).Put(2, 8).Put(3, 8).Put(4, 8).Put(5, 8).Put(0, 16);
  EXPECT_NE(Print(f.bytes(), 0)
                .find(L20("FPC_FCH_Included : 1") + L20("FPC_FCH_INIT_SETPT_RC3 : 1") +
                      L20("FPC_FCH_INIT_SETPT_RC4 : 2") + L20("FPC_FCH_INIT_SETPT_RC5 : 3") +
                      L20("FPC_FCH_INIT_SETPT_RC11 : 4") + L20("FPC_FCH_INIT_SETPT_RC12 : 5") +
                      L20("T_ADD_Included : 0")),
            std::string::npos);
}

TEST(Gcsna, ParametersMessageEmbedsTheRecord) {
  Bits b;
  // UnsolicitedMessage 1, sequence 4, 2 skipped bits, Length 2, then the
  // record from bit 33: its type octet and SIDIncluded 1, SID 5.
  b.Put(5, 8).Put(1, 1).Put(4, 6).Put(0, 2).Put(2, 16).Put(0, 8).Put(1, 1).Put(5, 7);
  const std::string t = Print(b.bytes(), 1);
  EXPECT_EQ(t.rfind(L20("MessageID : 0x02(GCSNA1xParameters)") + L20("UnsolicitedMessage : 1") +
                        L20("MessageSequence : 4") + L20("Length : 2") +
                        L20("RecordType : 0(CDMA Parameters)") + L20("SIDIncluded : 1"),
                    0),
            0u)
      << t;
}

TEST(Gcsna, HeaderCode) {
  Bits b = CircuitService(0, 0, 0);
  b.Put(1, 1).Put(6, 8).Put(0x0A, 8);
  // The low octet is the message type. The part above it is 4 or 5 for channel 0 or 1 in direction
  // 0, and 7 or 8 in direction 1. The octets may end right after the message type.
  EXPECT_EQ(rrc::lte::ReadGcsnaHeaderCode(b.bytes().data(), int(b.bytes().size()), 1), 0x80A);
  EXPECT_EQ(rrc::lte::ReadGcsnaHeaderCode(b.bytes().data(), int(b.bytes().size()), 0), 0x50A);
  Bits c = CircuitService(0, 0, 0);
  c.Put(0, 1).Put(6, 8).Put(0x0B, 8);
  EXPECT_EQ(rrc::lte::ReadGcsnaHeaderCode(c.bytes().data(), int(c.bytes().size()), 1), 0x70B);
  EXPECT_EQ(rrc::lte::ReadGcsnaHeaderCode(c.bytes().data(), int(c.bytes().size()), 0), 0x40B);
  const uint8_t ack[] = {0x02, 0x80};
  EXPECT_EQ(rrc::lte::ReadGcsnaHeaderCode(ack, 2, 1), 0xFFFF);
}

TEST(Gcsna, ReadBitOctet) {
  const uint8_t b[] = {0xA5, 0x0F};
  int at = 4;
  uint8_t v = 0x77;
  // Bits 4 to 11 of 1010 0101 0000 1111 are 0101 0000, taken across the octet boundary.
  EXPECT_EQ(rrc::lte::ReadBitOctet(b, 2, &at, 8, &v, false), 1);
  EXPECT_EQ(v, 0x50);
  EXPECT_EQ(at, 12);
  at = 12;
  // With the last argument true the field's top bit fills the bits above it, so 1111 becomes 0xFF.
  EXPECT_EQ(rrc::lte::ReadBitOctet(b, 2, &at, 4, &v, true), 1);
  EXPECT_EQ(v, 0xFF);
  at = 12;
  EXPECT_EQ(rrc::lte::ReadBitOctet(b, 2, &at, 8, &v, false), 0);
  EXPECT_EQ(v, 0x0F);  // what was read before the end
  v = 0x77;
  // The position is deliberately not reset. Had the failed call left it at 12, this one would
  // store 0x0F again, so it must have moved to the end.
  EXPECT_EQ(rrc::lte::ReadBitOctet(b, 2, &at, 8, &v, false), 0);
  EXPECT_EQ(v, 0x77);  // from the end on: untouched
  at = 0;
  // A width above 8 is refused before anything is stored.
  EXPECT_EQ(rrc::lte::ReadBitOctet(b, 2, &at, 9, &v, false), 0);
  EXPECT_EQ(v, 0x77);
}

TEST(Gcsna, RandomOctets) {
  std::mt19937 rng(20261214);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> octets(1 + rng() % 40);
    for (uint8_t& o : octets) o = uint8_t(rng());
    // First octets 0 to 6 are messages the printer knows, so most rounds get past the first octet;
    // 7 prints nothing.
    octets[0] = uint8_t(rng() % 8);
    const std::string t = Print(octets, int(rng() % 2));
    ASSERT_LT(t.size(), 1000000u);
    // The result is random too, so the call only has to return.
    rrc::lte::ReadGcsnaHeaderCode(octets.data(), int(octets.size()), int(rng() % 2));
  }
}

}  // namespace
