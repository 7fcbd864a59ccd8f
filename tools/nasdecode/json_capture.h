#pragma once
// nasdecode --json and --pcap: one JSON object a message, and the messages
// of a capture file (in text or JSON).

#include <stdint.h>

#include <string>
#include <string_view>

#include "text_batch.h"

namespace nasdecode {

// One message in hex as a JSON line ({"line":N,...}; no number when 0);
// false when it does not decode (said on standard error, as the text does,
// and written as an error object).
bool JsonOne(const std::string& hex, int32_t mode, long number);

// The error object of an input line that gave no message.
void JsonError(long number, std::string_view why);

// The messages of a capture that our NAS decoder reads (gsm_a_dtap, the GSM
// common control channels with their pseudo length, gsm_a_sacch; a user link
// type in the given mode), in text (through `batch`) or JSON, with totals on
// standard error. The exit status.
int RunCapture(const char* path, int32_t mode, bool modeGiven, bool json, TextBatch& batch);

}  // namespace nasdecode
