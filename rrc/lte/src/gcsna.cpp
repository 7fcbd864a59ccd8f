// CDMA2000 1x signalling tunnelled in LTE messages: GCSNA messages (3GPP2
// C.S0097) and bare CDMA Parameters records, read bit by bit and printed as
// indented "label : value" lines. The 1x layer-3 PDUs and their TLAC header
// records go to the log parser library for their own text.
//
// Every field is read into one value slot per printer. A read that starts
// past the end leaves the slot as it was, so later fields of a short message
// repeat the last value read; counts and lengths act on it all the same.

#include <vector>

#include "lte.h"
#include "rrc/family/bits.h"
#include "rrc/family/outside.h"
#include "tables.h"

namespace rrc::lte {
namespace {

using rrc::family::SignalingText;

constexpr char kIndent20[] = "                    ";
constexpr char kIndent24[] = "                        ";
constexpr char kIndent28[] = "                            ";

// A bit cursor over octets that the reader does not own, so they must outlive it. The cursor
// counts bits from the start of the message.
class Reader {
 public:
  Reader(const uint8_t* octets, int count) : octets_(octets), count_(count) {}
  // Reads n bits into the slot and returns the slot's printed value.
  int Read(int n) {
    // The result of the read is dropped on purpose: a failed read leaves slot_ alone, and
    // Printed() then returns the previous value.
    rrc::family::ReadBitField(octets_, count_, &cursor_, n, &slot_, false);
    return Printed();
  }
  int Printed() const { return int(uint32_t(slot_)); }
  // Octets bypass slot_, so past the end they give 0 instead of repeating the last value, and the
  // field last read with Read stays in the slot.
  uint8_t Octet() {
    uint8_t v = 0;
    ReadBitOctet(octets_, count_, &cursor_, 8, &v, false);
    return v;
  }
  int cursor() const { return cursor_; }
  void Seek(int at) { cursor_ = at; }

 private:
  const uint8_t* octets_;
  int count_;
  int cursor_ = 8;  // behind the octet that chose the printer
  uint64_t slot_ = 0;
};

// A field: read, then "<indent><label> : <value>".
int Field(Reader& in, SignalingText& text, const char* indent, const char* label, int bits) {
  const int v = in.Read(bits);
  text.AppendFormatted("%s%s : %d%c", indent, label, v, '\n');
  return v;
}

// `count` octets read into a zero-filled buffer, each printed "%02X ".
std::vector<uint8_t> HexOctets(Reader& in, int count, SignalingText& text) {
  // The buffer has the declared length even when the message ends sooner, with the missing octets
  // printed as 00. The pointer and the length handed to the parser library therefore agree.
  std::vector<uint8_t> buffer(size_t(count > 0 ? count : 0), 0);
  for (uint8_t& b : buffer) {
    b = in.Octet();
    text.AppendFormatted("%02X ", b);
  }
  return buffer;
}

void AppendParsed(const char* returned, SignalingText& text) {
  if (returned != nullptr) text.Append(returned);
}

// The reader starts at bit 8, so the record type octet is skipped without being looked at. Callers
// pass the record with that octet included.
void PrintCdmaParametersRecord(const uint8_t* octets, int count, SignalingText& text) {
  Reader in(octets, count);
  text.AppendFormatted("%sRecordType : 0(CDMA Parameters)%c", kIndent20, '\n');
  int packetZoneId = 0;
  for (size_t r = 0; r < kCdmaParameterRowCount; ++r) {
    const CdmaParameterRow& row = kCdmaParameterRows[r];
    const int flag = Field(in, text, kIndent20, row.flag, 1);
    if (row.hysteresis) {
      // Each field is read while the flag or the value before it is not 0.
      static const struct {
        const char* label;
        int bits;
      } kChain[] = {{"PZ_HYST_ENABLED", 1},   {"PZ_HYST_INFO_INCL", 1}, {"PZ_HYST_LIST_LEN", 1},
                    {"PZ_HYST_ACT_TIMER", 8}, {"PZ_HYST_TIMER_MUL", 3}, {"PZ_HYST_TIMER_EXP", 5}};
      // Seeds the chain with the zone identifier from row 7, so the hysteresis row has to come
      // after that row in the table.
      int before = packetZoneId;
      for (const auto& f : kChain) {
        // With the row's flag set all six fields are read. With the flag 0, each depends on the
        // one before: zone 5, PZ_HYST_ENABLED 1 and PZ_HYST_INFO_INCL 0 stop the chain before
        // PZ_HYST_LIST_LEN.
        if (flag == 0 && before == 0) break;
        before = Field(in, text, kIndent20, f.label, f.bits);
      }
      continue;
    }
    if (flag == 0) {
      if (r == 7) packetZoneId = 0;
      continue;
    }
    for (int v = 0; v < row.valueCount; ++v) {
      const int value = Field(in, text, kIndent20, row.values[v], row.bits);
      // Row 7 is recognised by its position, so inserting a row ahead of it means changing this
      // index here and in the branch above. If the row has several values, the last one counts.
      if (r == 7) packetZoneId = value;
    }
  }
}

void PrintGcsnaClassFields(Reader& in, SignalingText& text, bool classLine) {
  const int cls = Field(in, text, kIndent20, "GCSNAClass", 5);
  const int revision = Field(in, text, kIndent20, "GCSNAClassRevision", 3);
  if (!classLine) return;
  // Three pairs of class and revision have a description; for any other pair no service line is
  // printed.
  const char* what = nullptr;
  if (cls == 0 && revision == 0) what = "Release 8 1xCSFB from E-UTRAN";
  if (cls == 0 && revision == 1) what = "Release 9 e1xCSFB from E-UTRAN";
  if (cls == 1 && revision == 0) what = "SRVCC from E-UTRAN";
  if (what != nullptr)
    text.AppendFormatted("%sGCSNA Class 1x Service : %s %c", kIndent20, what, '\n');
}

void PrintGcsna1xCircuitService(const uint8_t* octets, int count, int direction,
                                GcsnaPrintState* state, SignalingText& text) {
  text.AppendFormatted("%sMessageID : 1(GCSNA1xCircuitService)%c", kIndent20, '\n');
  platform::SiblingLibrary parsing = rrc::family::BindOutside(rrc::family::outside::kParsing);
  // Either function may be missing from the library. The hex dump is printed regardless, and only
  // the parsed text is left out.
  auto headerFn = parsing.Function<rrc::family::GetParsedLACHeaderRecordFn>(
      "GetParsedLACHeaderRecordByLogCode");
  auto payloadFn = parsing.Function<rrc::family::GetParsedPayloadFn>("GetParsedPayloadByLogCode");
  Reader in(octets, count);
  PrintGcsnaClassFields(in, text, true);
  if (Field(in, text, kIndent20, "AlternativeGCSNAOption_INCL", 1) != 0) {
    const int n = Field(in, text, kIndent20, "NumAlternativeGCSNAOptions", 8);
    for (int i = 0; i < n && i < 255; ++i) Field(in, text, kIndent20, "AlternativeGCSNAOption", 8);
  }
  if (Field(in, text, kIndent20, "IWSIDIncl", 1) != 0) Field(in, text, kIndent20, "IWS_ID", 16);
  Field(in, text, kIndent20, "AckRequired", 1);
  Field(in, text, kIndent20, "StopDupDetect", 1);
  Field(in, text, kIndent20, "MessageSequence", 6);
  // The two-bit field holds the count less one, so 0 to 3 mean one to four PDUs. In a short
  // message a repeated six-bit sequence number could give 63 + 1 = 64, which the limit in the loop
  // cuts to 4.
  const int pdus = Field(in, text, kIndent20, "NumTLACEncapsulated1xL3PDU", 2) + 1;
  in.Read(4);  // reserved
  // A short message repeats its last value into counts: each count stays
  // within what its field can hold, so the work stays bounded.
  for (int p = 0; p < pdus && p < 4; ++p) {
    const int channel = Field(in, text, kIndent24, "1xLogicalChannel", 1);
    // Gives 4100 or 4101 by logical channel, and 4103 or 4104 when direction is 1.
    const int logCode = 4100 + (channel != 0 ? 1 : 0) + (direction == 1 ? 3 : 0);
    const int revision = Field(in, text, kIndent24, "1xProtocolRevision", 8);
    const int msgType = Field(in, text, kIndent24, "MsgType", 8);
    const int records = Field(in, text, kIndent24, "NumTLACHeaderRecorders", 4);
    for (int r = 0; r < records && r < 15; ++r) {
      const int recordType = Field(in, text, kIndent28, "TLACHeaderRecordType", 4);
      // The mask matters when the read fails: the slot may still hold a 16-bit PDU length, and
      // 0x1234 is then cut to 0x34.
      const int recordLength = Field(in, text, kIndent28, "TLACHeaderRecordLength", 8) & 0xFF;
      text.AppendFormatted("%sTLACHeaderRecord : ", kIndent28);
      std::vector<uint8_t> record = HexOctets(in, recordLength, text);
      if (headerFn != nullptr)
        AppendParsed(headerFn(record.data(), recordLength, 0, recordType, logCode, revision,
                              msgType, 10, 30),
                     text);
      text.AppendFormatted("%c", '\n');
    }
    // Moves to the next octet boundary. The loop starts aligned and the four fields above take 21
    // bits, leaving bit 5 and a distance of 3. Each header record adds 12 bits plus whole octets,
    // so an odd number of them leaves bit 1 and a distance of 7. Length and PDU are whole octets,
    // so the next round starts aligned again.
    const int distance = (8 - in.cursor() % 8) % 8;
    if (in.cursor() > 0 && (distance == 3 || distance == 7)) in.Seek(in.cursor() + distance);
    const int pduLength = Field(in, text, kIndent20, "1xL3PDULength", 16) & 0xFFFF;
    text.AppendFormatted("%sL3PDU : ", kIndent20);
    std::vector<uint8_t> pdu = HexOctets(in, pduLength, text);
    text.AppendFormatted("%c", '\n');
    if (payloadFn != nullptr)
      AppendParsed(payloadFn(pdu.data(), pduLength, 0, logCode, revision, msgType, 10, 20, state),
                   text);
  }
}

void PrintGcsnaL2Ack(const uint8_t* octets, int count, SignalingText& text) {
  Reader in(octets, count);
  text.AppendFormatted("%sMessageID : 0x02(GCSNAL2Ack)%c", kIndent20, '\n');
  Field(in, text, kIndent20, "AckSequence", 6);
}

void PrintGcsna1xParametersRequest(const uint8_t* octets, int count, SignalingText& text) {
  Reader in(octets, count);
  text.AppendFormatted("%sMessageID : 0x02(GCSNA1xParametersRequest)%c", kIndent20, '\n');
  Field(in, text, kIndent20, "MessageSequence", 6);
}

void PrintGcsnaServiceReject(const uint8_t* octets, int count, SignalingText& text) {
  Reader in(octets, count);
  text.AppendFormatted("%sMessageID : 0x02(GCSNAServiceReject)%c", kIndent20, '\n');
  Field(in, text, kIndent20, "RejectSequence", 6);
  const int cause = in.Read(8);
  static const char* const kCauses[] = {
      "Invalid GCSNAOption %c",
      "Invalid 1xProtocolRevision %c",
      "Invalid GCSNAOption and 1xProtocolRevision %c",
      "Invalid MessageID %c",
      "GCSNA1xParameters provisioning is not supported %c",
      "UnSupported RecordType in GCSNA 1xParameters message %c",
  };
  text.AppendFormatted("%sCause : ", kIndent20);
  // The chosen string is itself the format, so each one must keep its single %c for the line end.
  // The range check guards the array index.
  text.AppendFormatted(cause >= 0 && cause <= 5 ? kCauses[cause] : "Unknown %c", '\n');
  // Causes 0, 2 and 5 carry a counted list, and causes 1 and 2 a protocol revision. Cause 2 has
  // both, and the list must be read first because the reader moves strictly forward.
  if (cause == 0 || cause == 2 || cause == 5) {
    const int fields = Field(in, text, kIndent20, "NUMFIELDS", 8);
    for (int i = 0; i < fields && i < 255; ++i) {
      if (cause == 5)
        Field(in, text, kIndent20, "RecordType", 8);
      else
        PrintGcsnaClassFields(in, text, false);
    }
  }
  if (cause == 1 || cause == 2) Field(in, text, kIndent20, "1xProtocolRevision", 5);
  if (cause == 3) Field(in, text, kIndent20, "InvalidMessageID", 8);
}

void PrintGcsna1xParameters(const uint8_t* octets, int count, SignalingText& text) {
  Reader in(octets, count);
  text.AppendFormatted("%sMessageID : 0x02(GCSNA1xParameters)%c", kIndent20, '\n');
  Field(in, text, kIndent20, "UnsolicitedMessage", 1);
  Field(in, text, kIndent20, "MessageSequence", 6);
  // These two bits are not printed but must be consumed, or the length would be read from the
  // wrong position.
  in.Read(2);
  const int length = Field(in, text, kIndent20, "Length", 16) & 0xFFFF;
  std::vector<uint8_t> record(size_t(length), 0);
  // The record begins at bit 33 (8 + 1 + 6 + 2 + 16), in the middle of an octet. Copying it out
  // octet by octet realigns it for the record printer, which expects to start on an octet
  // boundary.
  for (uint8_t& b : record) b = in.Octet();
  PrintCdmaParametersRecord(record.data(), length, text);
}

}  // namespace

int ReadBitOctet(const uint8_t* octets, int octetCount, int* bitPosition, int n, uint8_t* value,
                 bool isSigned) {
  if (octets == nullptr || bitPosition == nullptr || value == nullptr) return 0;
  // Only the starting position is checked against the end here. A rejected call leaves both the
  // value and the position untouched.
  if (octetCount <= 0 || *bitPosition < 0 || *bitPosition >= octetCount * 8 || n > 8 || n < 0)
    return 0;
  uint64_t v = 0;
  const int ok = rrc::family::ReadBitField(octets, octetCount, bitPosition, n, &v, false);
  // Extends the sign by setting every bit above the field: three bits 101 become 0xFD, which is -3
  // as a signed octet.
  if (ok && isSigned && n > 0 && ((v >> (n - 1)) & 1)) v |= ~uint64_t(0) << n;
  *value = uint8_t(v);
  return ok;
}

void PrintGcsnaMessage(SignalingText& text, const uint8_t* octets, int octetCount, int direction,
                       GcsnaPrintState* state) {
  if (octets == nullptr || octetCount < 1) return;
  // The first octet selects the printer, and each printer starts its reader behind it. An unknown
  // identifier prints nothing.
  switch (octets[0]) {
    case 0:
      PrintCdmaParametersRecord(octets, octetCount, text);
      break;
    case 1:
      PrintGcsna1xCircuitService(octets, octetCount, direction, state, text);
      break;
    case 2:
      PrintGcsnaL2Ack(octets, octetCount, text);
      break;
    case 3:
      PrintGcsnaServiceReject(octets, octetCount, text);
      break;
    // Both identifiers share one printer, and the text does not show which of them arrived.
    case 4:
    case 6:
      PrintGcsna1xParametersRequest(octets, octetCount, text);
      break;
    case 5:
      PrintGcsna1xParameters(octets, octetCount, text);
      break;
    default:
      break;
  }
}

// Walks the same fields in the same order as PrintGcsna1xCircuitService, up to the MsgType of the
// first PDU; a layout change there has to be repeated here. 0xFFFF means that there is no circuit
// service message to read.
uint16_t ReadGcsnaHeaderCode(const uint8_t* octets, int length, int direction) {
  if (octets == nullptr || length < 1 || octets[0] != 1) return 0xFFFF;
  Reader in(octets, length);
  in.Read(5);  // GCSNAClass
  in.Read(3);  // GCSNAClassRevision
  // The optional parts have to be stepped over exactly, since every later field is found by the
  // cursor alone.
  if (in.Read(1) != 0) {
    const int n = in.Read(8);
    for (int i = 0; i < n && i < 255; ++i) in.Read(8);
  }
  if (in.Read(1) != 0) in.Read(16);
  in.Read(1);  // AckRequired
  in.Read(1);  // StopDupDetect
  in.Read(6);  // MessageSequence
  in.Read(2);  // NumTLACEncapsulated1xL3PDU
  in.Read(4);  // reserved
  const int channel = in.Read(1);
  in.Read(8);  // 1xProtocolRevision
  const int msgType = in.Read(8);
  int base;
  // The message type is added to a base for direction and logical channel: direction 1, channel 1
  // and type 0x05 give 0x805, while any other direction with channel 0 gives 0x405.
  if (direction == 1)
    base = channel == 1 ? 0x800 : 0x700;
  else
    base = channel == 1 ? 0x500 : 0x400;
  return uint16_t(base + msgType);
}

}  // namespace rrc::lte
