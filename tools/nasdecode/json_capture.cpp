#include "json_capture.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "capture/capture.h"
#include "cli/hex.h"
#include "cli/output.h"
#include "jsonl/writer.h"
#include "nas/lib/json_message.h"
#include "nas/lib/print_message.h"

namespace nasdecode {

namespace {

constexpr size_t kTextCapacity = 1 << 20;

// One message as JSON or text; false when it does not decode.
bool Message(const uint8_t* d, int32_t n, int32_t mode, const char* unit, long number,
             const char* time, bool json, char* text, const std::string* hex = nullptr) {
  // Where the message stands, for the lines that tell of a failure.
  auto where = [&] {
    std::string w;
    if (number > 0) w = std::string(unit) + " " + std::to_string(number) + ": ";
    return w;
  };
  if (json) {
    // Kept from message to message, with its memory.
    static std::string j;
    j.clear();
    jsonl::AppendHead(j, unit, number, time);
    const size_t opened = j.size();
    // Appends nothing when the message does not decode.
    const bool ok = nas::AppendNasMessageJson(d, n, mode, j);
    if (!ok) {
      j += ",\"mode\":";
      j += std::to_string(mode);
      j += ",\"error\":\"no message decoded\"";
    }
    if (j.size() > opened && j[opened] == ',' && number <= 0) j.erase(opened, 1);
    j += "}\n";
    fwrite(j.data(), 1, j.size(), stdout);
    // As the text says it: with the message's hex when it came as hex.
    if (!ok && hex != nullptr)
      fprintf(stderr, "nasdecode: %sno message decoded (mode %d): %s\n", where().c_str(), mode,
              cli::Quote(*hex).c_str());
    else if (!ok)
      fprintf(stderr, "nasdecode: %sno message decoded (mode %d)\n", where().c_str(), mode);
    return ok;
  }
  text[0] = '\0';
  int32_t length = 0;
  nas::PrintNasMessageInto(d, n, text, kTextCapacity, &length, mode);
  if (length == 0) {
    fprintf(stderr, "nasdecode: %sno message decoded (mode %d)\n", where().c_str(), mode);
    return false;
  }
  if (time != nullptr) printf("-- packet %ld, time %s\n", number, time);
  fwrite(text, 1, static_cast<size_t>(length), stdout);
  if (text[static_cast<size_t>(length) - 1] != '\n') fputc('\n', stdout);
  return true;
}

}  // namespace

bool JsonOne(const std::string& hex, int32_t mode, long number) {
  const auto parsed = cli::ParseHex(hex);
  if (!parsed || parsed->empty() || parsed->size() > static_cast<size_t>(INT32_MAX / 8)) {
    if (number > 0)
      fprintf(stderr, "nasdecode: line %ld: not a hexadecimal message: %s\n", number,
              cli::Quote(hex).c_str());
    else
      fprintf(stderr, "nasdecode: not a hexadecimal message: %s\n", cli::Quote(hex).c_str());
    std::string j;
    jsonl::AppendHead(j, "line", number, nullptr);
    j += number > 0 ? ",\"error\":\"not a hexadecimal message\"}\n"
                    : "\"error\":\"not a hexadecimal message\"}\n";
    fwrite(j.data(), 1, j.size(), stdout);
    return false;
  }
  return Message(parsed->data(), static_cast<int32_t>(parsed->size()), mode, "line", number,
                 nullptr, true, nullptr, &hex);
}

int RunCapture(const char* path, int32_t mode, bool modeGiven, bool json, char* text) {
  // A buffer of our own, before anything touches standard output: JSON
  // lines are long, and the C library's own block a few of them.
  static char outBuffer[1 << 16];
  setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  const int status =
      capture::EachPacket(path, "nasdecode", stdout, stderr, modeGiven ? nullptr : "--mode",
                          [&](int linkType, const capture::Packet& p, const capture::Message& m) {
                            int32_t packetMode = -1;
                            // The direction the packet tells, else the mode's own.
                            const int32_t direction = m.direction >= 0 ? m.direction : mode % 10;
                            if (capture::IsUserLinkType(linkType))
                              packetMode = mode;
                            else if (m.dissector == "gsm_a_dtap")
                              packetMode = direction;
                            else if (m.dissector == "gsm_a_ccch")
                              packetMode = 110 + direction;  // the pseudo-length octet in front
                            if (packetMode < 0 || m.length == 0 || m.length > size_t(INT32_MAX / 8))
                              return capture::Outcome::kSkipped;
                            const std::string time = capture::Time(p);
                            return Message(m.data, int32_t(m.length), packetMode, "packet",
                                           long(p.number), time.c_str(), json, text)
                                       ? capture::Outcome::kDecoded
                                       : capture::Outcome::kFailed;
                          });
  if (!cli::Flushed(stdout, "nasdecode")) return 1;
  return status;
}

}  // namespace nasdecode
