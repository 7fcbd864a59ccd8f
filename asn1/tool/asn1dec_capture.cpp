/*
 * Walks the packets of a capture and passes each message of a known type to the caller's decode
 * callback. The type follows from the packet's dissector name or, on a user link type, is the one
 * the caller gave. The callback's result becomes the packet's outcome; damaged packets go to a
 * callback of their own.
 */
#include "asn1dec_capture.h"

#include <cinttypes>
#include <cstring>
#include <string_view>

#include "capture/capture.h"
#include "capture/pdu_names.h"
#include "jsonl/writer.h"

namespace asn1dec {

// Both members lead with a comma; opening and closing the object is left to the caller.
void jsonMessage(std::string& j, const char* set, const char* type) {
  j += ",\"set\":";
  jsonl::AppendString(j, set);
  j += ",\"type\":";
  jsonl::AppendString(j, type);
}

void jsonError(std::string& j, const char* reason) {
  j += ",\"error\":";
  jsonl::AppendString(j, reason);
}

int eachMessage(const char* path, FILE* out, FILE* err, const asn1::Schema* userSchema,
                uint32_t userType, const Decode& decode, const Damaged& damaged,
                const std::function<void()>& beforeTotals) {
  std::string lastDissector = std::string(1, '\0');  // names no dissector
  const asn1::Schema* lastSchema = nullptr;
  uint32_t lastType = asn1::kNoType;
  return capture::EachPacket(
      path, "asn1dec", out, err, userSchema == nullptr ? "<set> <Type>" : nullptr,
      [&](int linkType, const capture::Packet& p, const capture::Message& m) {
        const asn1::Schema* s = userSchema;
        uint32_t type = userType;
        if (!capture::IsUserLinkType(linkType)) {
          // The type of the last dissector named, kept: captures run long
          // on one channel.
          if (m.dissector != lastDissector) {
            lastDissector.assign(m.dissector);
            // Cleared before the look-up, so that an unknown name is remembered as kNoType too and
            // its repeats are skipped without another search.
            lastSchema = nullptr;
            lastType = asn1::kNoType;
            if (const capture::PduName* pdu = capture::FindPduName(m.dissector)) {
              lastSchema = asn1::schemaByName(pdu->set);
              lastType = lastSchema ? lastSchema->findType(pdu->type) : asn1::kNoType;
            }
          }
          s = lastSchema;
          type = lastType;
        }
        // A null schema comes with kNoType, so this test also guards the dereference of s below.
        if (type == asn1::kNoType) return capture::Outcome::kSkipped;
        const std::string time = capture::Time(p);
        return decode(*s, type, m.data, m.length, long(p.number), time.c_str())
                   ? capture::Outcome::kDecoded
                   : capture::Outcome::kFailed;
      },
      [&](const capture::Packet& p, const char* time, std::string_view why) {
        damaged(long(p.number), time, why);
      },
      beforeTotals);
}

}  // namespace asn1dec
