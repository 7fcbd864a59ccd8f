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
  j += '{';
  if (number > 0) {  // 0: the one message of the command line
    j += '"';
    j += unit;
    j += "\":";
    j += std::to_string(number);
    if (time != nullptr) {
      j += ",\"time\":";
      j += time;
    }
    j += ',';
  }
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
  capture::Reader reader;
  std::string error;
  if (!reader.Open(path, &error)) {
    std::fprintf(err, "asn1dec: %s: %s\n", path, error.c_str());
    return 1;
  }
  const int linkType = reader.LinkType();
  if (capture::IsUserLinkType(linkType) && userSchema == nullptr) {
    std::fprintf(err, "asn1dec: %s: user link type %d: give <set> <Type> for its packets\n", path,
                 linkType);
    return 2;
  }
  capture::Totals totals;
  capture::Packet p;
  capture::Message m;
  std::string why;
  int status = 0;
  std::string lastDissector = std::string(1, '\0');  // names no dissector
  const asn1::Schema* lastSchema = nullptr;
  uint32_t lastType = asn1::kNoType;
  int r;
  while ((r = reader.Next(p, &error)) == 1) {
    ++totals.packets;
    const asn1::Schema* s = nullptr;
    uint32_t type = asn1::kNoType;
    if (capture::Extract(linkType, p.data, p.length, m, &why)) {
      if (capture::IsUserLinkType(linkType)) {
        s = userSchema;
        type = userType;
      } else {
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
    }
    if (type == asn1::kNoType) {
      ++totals.skipped;
      continue;
    }
    const std::string time = capture::Time(p);
    if (decode(*s, type, m.data, m.length, long(p.number), time.c_str()))
      ++totals.decoded;
    else
      ++totals.failed;
  }
  if (totals.failed) status = 1;
  if (r < 0) {
    std::fprintf(err, "asn1dec: %s: %s\n", path, error.c_str());
    status = 1;
  }
  std::fprintf(err,
               "asn1dec: %" PRIu64 " packets: %" PRIu64 " decoded, %" PRIu64 " failed, %" PRIu64
               " skipped\n",
               totals.packets, totals.decoded, totals.failed, totals.skipped);
  return status;
}

}  // namespace asn1dec
