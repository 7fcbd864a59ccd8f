#include "json_capture.h"

#include <stdio.h>
#include <string.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture.h"
#include "cli/hex.h"
#include "cli/output.h"
#include "cli/where.h"
#include "jsonl/writer.h"
#include "nas/lib/json_message.h"
#include "nas/lib/print_message.h"
#include "text_batch.h"

namespace nasdecode {

namespace {

// The protocol discriminator of radio resource.
constexpr uint8_t kRadioResource = 6;

// A failed write's reason is taken at once (cli::Lost): nothing written
// later would tell it.
void Write(const std::string& j) {
  if (fwrite(j.data(), 1, j.size(), stdout) != j.size()) cli::Lost(stdout);
}

// A packet's message in text, behind its line "-- packet N, time T", both
// into the batch; false (said on standard error) when it does not decode.
bool PacketText(const uint8_t* d, int32_t n, int32_t mode, const capture::Packet& p,
                TextBatch& batch) {
  static_assert(sizeof "-- packet , time \n" - 1 + 20 + capture::kTimeRoom <= TextBatch::kHeadRoom);
  char* const head = batch.Next();
  char* at = head;
  memcpy(at, "-- packet ", 10);
  at = std::to_chars(at + 10, at + 30, p.number).ptr;
  memcpy(at, ", time ", 7);
  at += 7;
  at += capture::TimeInto(p, at);
  *at++ = '\n';
  *at = '\0';
  int32_t length = 0;
  nas::PrintNasMessageInto(d, n, at, kTextCapacity, &length, mode);
  if (length <= 0) {
    fprintf(stderr, "nasdecode: %sno message decoded (mode %d)\n",
            cli::Where("packet", long(p.number)).c_str(), mode);
    return false;
  }
  batch.Keep(static_cast<size_t>(at - head) + static_cast<size_t>(length));
  return true;
}

// One message as a JSON line; false when it does not decode.
bool JsonMessage(const uint8_t* d, int32_t n, int32_t mode, const char* unit, long number,
                 const char* time, const std::string* hex = nullptr) {
  // Kept from message to message, with its memory.
  static std::string j;
  j.clear();
  const size_t members = jsonl::BeginLine(j, unit, number, time);
  // Appends nothing when the message does not decode.
  const bool ok = nas::AppendNasMessageJson(d, n, mode, j);
  if (!ok) {
    j += ",\"mode\":";
    j += std::to_string(mode);
    j += ",\"error\":\"no message decoded\"";
  }
  jsonl::EndLine(j, members);
  Write(j);
  // As the text says it: with the message's hex when it came as hex.
  if (!ok && hex != nullptr)
    fprintf(stderr, "nasdecode: %sno message decoded (mode %d): %s\n",
            cli::Where(unit, number).c_str(), mode, cli::Quote(*hex).c_str());
  else if (!ok)
    fprintf(stderr, "nasdecode: %sno message decoded (mode %d)\n", cli::Where(unit, number).c_str(),
            mode);
  return ok;
}

}  // namespace

void JsonError(long number, std::string_view why) {
  std::string j;
  jsonl::AppendErrorLine(j, "line", number, nullptr, why);
  Write(j);
}

bool JsonOne(const std::string& hex, int32_t mode, long number) {
  const auto parsed = cli::ParseHex(hex);
  if (!parsed || parsed->empty() || parsed->size() > static_cast<size_t>(INT32_MAX / 8)) {
    fprintf(stderr, "nasdecode: %snot a hexadecimal message: %s\n",
            cli::Where("line", number).c_str(), cli::Quote(hex).c_str());
    JsonError(number, jsonl::kNotHex);
    return false;
  }
  return JsonMessage(parsed->data(), static_cast<int32_t>(parsed->size()), mode, "line", number,
                     nullptr, &hex);
}

int RunCapture(const char* path, int32_t mode, bool modeGiven, bool json, TextBatch& batch) {
  if (json) {
    // A buffer of our own, before anything touches standard output: JSON
    // lines are long, and the C library's own block a few of them.
    static char outBuffer[1 << 16];
    setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
  } else {
    // The texts go out in the batch's blocks, each in one write.
    setvbuf(stdout, nullptr, _IONBF, 0);
  }
  const int status = capture::EachPacket(
      path, "nasdecode", stdout, stderr, modeGiven ? nullptr : "--mode",
      [&](int linkType, const capture::Packet& p, const capture::Message& m) {
        int32_t packetMode = -1;
        if (m.length == 0) return capture::Outcome::kSkipped;
        // The direction the packet tells, else the mode's own.
        const int32_t direction = m.direction >= 0 ? m.direction : mode % 10;
        if (capture::IsUserLinkType(linkType))
          packetMode = mode;
        else if (m.dissector == "gsm_a_dtap")
          // Radio-resource messages come without their pseudo-length octet
          // (system information, immediate assignment, ...): the framing of
          // a radio-resource channel puts it back. Only for that protocol:
          // under it another protocol's first octet may read as a short
          // header.
          packetMode = (m.data[0] & 0x0F) == kRadioResource ? 100 + direction : direction;
        else if (m.dissector == "gsm_a_ccch")
          packetMode = 110 + direction;  // the pseudo-length octet in front
        else if (m.dissector == "gsm_a_sacch")
          packetMode = 100 + direction;  // short PD or plain, no pseudo length
        if (packetMode < 0 || m.length > size_t(INT32_MAX / 8)) return capture::Outcome::kSkipped;
        bool ok;
        if (json) {
          char time[capture::kTimeRoom];
          capture::TimeInto(p, time);
          ok = JsonMessage(m.data, int32_t(m.length), packetMode, "packet", long(p.number), time);
        } else {
          ok = PacketText(m.data, int32_t(m.length), packetMode, p, batch);
        }
        return ok ? capture::Outcome::kDecoded : capture::Outcome::kFailed;
      },
      [&](const capture::Packet& p, const char* time, std::string_view why) {
        if (!json) return;
        std::string j;
        jsonl::AppendErrorLine(j, "packet", long(p.number), time, why);
        Write(j);
      },
      [&batch] { batch.Write(); });
  // The capture's loop said what was lost, before its totals.
  return status;
}

}  // namespace nasdecode
