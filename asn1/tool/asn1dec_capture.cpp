#include "asn1dec_capture.h"

#include <cinttypes>
#include <cstring>
#include <string_view>

#include "capture/capture.h"
#include "jsonl/writer.h"

namespace asn1dec {

namespace {

struct Pdu {
  std::string_view dissector;
  const char* set;
  const char* type;
};

// The PDU types tshark's dissectors name.
constexpr Pdu kPdus[] = {
    {"rrc.bcch.bch", "rrc", "BCCH-BCH-Message"},
    {"rrc.bcch.fach", "rrc", "BCCH-FACH-Message"},
    {"rrc.dl.ccch", "rrc", "DL-CCCH-Message"},
    {"rrc.dl.dcch", "rrc", "DL-DCCH-Message"},
    {"rrc.ul.ccch", "rrc", "UL-CCCH-Message"},
    {"rrc.ul.dcch", "rrc", "UL-DCCH-Message"},
    {"rrc.pcch", "rrc", "PCCH-Message"},
    {"rrc.mcch", "rrc", "MCCH-Message"},
    {"rrc.msch", "rrc", "MSCH-Message"},
    {"lte-rrc.bcch.bch", "lte-rrc", "BCCH-BCH-Message"},
    {"lte-rrc.bcch.dl.sch", "lte-rrc", "BCCH-DL-SCH-Message"},
    {"lte-rrc.dl.ccch", "lte-rrc", "DL-CCCH-Message"},
    {"lte-rrc.dl.dcch", "lte-rrc", "DL-DCCH-Message"},
    {"lte-rrc.ul.ccch", "lte-rrc", "UL-CCCH-Message"},
    {"lte-rrc.ul.dcch", "lte-rrc", "UL-DCCH-Message"},
    {"lte-rrc.pcch", "lte-rrc", "PCCH-Message"},
    {"lte-rrc.mcch", "lte-rrc", "MCCH-Message"},
    {"nr-rrc.bcch.bch", "nr-rrc", "BCCH-BCH-Message"},
    {"nr-rrc.bcch.dl.sch", "nr-rrc", "BCCH-DL-SCH-Message"},
    {"nr-rrc.dl.ccch", "nr-rrc", "DL-CCCH-Message"},
    {"nr-rrc.dl.dcch", "nr-rrc", "DL-DCCH-Message"},
    {"nr-rrc.ul.ccch", "nr-rrc", "UL-CCCH-Message"},
    {"nr-rrc.ul.dcch", "nr-rrc", "UL-DCCH-Message"},
    {"nr-rrc.pcch", "nr-rrc", "PCCH-Message"},
    {"s1ap", "s1ap", "S1AP-PDU"},
};

}  // namespace

void jsonHead(std::string& j, const char* unit, long number, const char* time, const char* set,
              const char* type) {
  jsonl::AppendHead(j, unit, number, time);
  if (number > 0) j += ',';  // 0: the one message of the command line
  j += "\"set\":";
  jsonl::AppendString(j, set);
  j += ",\"type\":";
  jsonl::AppendString(j, type);
}

void jsonError(std::string& j, const char* reason) {
  j += ",\"error\":";
  jsonl::AppendString(j, reason);
}

int eachMessage(const char* path, FILE* err, const asn1::Schema* userSchema, uint32_t userType,
                const Decode& decode) {
  std::string lastDissector = std::string(1, '\0');  // names no dissector
  const asn1::Schema* lastSchema = nullptr;
  uint32_t lastType = asn1::kNoType;
  return capture::EachPacket(
      path, "asn1dec", stdout, err, userSchema == nullptr ? "<set> <Type>" : nullptr,
      [&](int linkType, const capture::Packet& p, const capture::Message& m) {
        const asn1::Schema* s = userSchema;
        uint32_t type = userType;
        if (!capture::IsUserLinkType(linkType)) {
          // The type of the last dissector named, kept: captures run long
          // on one channel.
          if (m.dissector != lastDissector) {
            lastDissector.assign(m.dissector);
            lastSchema = nullptr;
            lastType = asn1::kNoType;
            for (const Pdu& pdu : kPdus)
              if (pdu.dissector == m.dissector) {
                lastSchema = asn1::schemaByName(pdu.set);
                lastType = lastSchema ? lastSchema->findType(pdu.type) : asn1::kNoType;
              }
          }
          s = lastSchema;
          type = lastType;
        }
        if (type == asn1::kNoType) return capture::Outcome::kSkipped;
        const std::string time = capture::Time(p);
        return decode(*s, type, m.data, m.length, long(p.number), time.c_str())
                   ? capture::Outcome::kDecoded
                   : capture::Outcome::kFailed;
      });
}

}  // namespace asn1dec
