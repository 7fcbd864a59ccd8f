#pragma once
// nasdecode --json and --pcap: one JSON object a message, and the messages
// of a capture file (in text or JSON).

#include <stdint.h>

#include <string>

namespace nasdecode {

// One message in hex as a JSON line ({"line":N,...}; no number when 0);
// false when it does not decode (said on standard error, as the text does,
// and written as an error object).
bool JsonOne(const std::string& hex, int32_t mode, long number);

// The messages of a capture that our NAS decoder reads (gsm_a_dtap and the
// GSM common control channels; a user link type in the given mode), in text
// (into `text`, 1 MiB) or JSON, with totals on standard error. The exit status.
int RunCapture(const char* path, int32_t mode, bool modeGiven, bool json, char* text);

}  // namespace nasdecode
