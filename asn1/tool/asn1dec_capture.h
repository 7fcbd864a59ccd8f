#pragma once
// asn1dec's JSON line members and its reading of capture files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "asn1/schema.h"

namespace asn1dec {

// The first members of a JSON line, after its head (jsonl::BeginLine):
// ,"set":...,"type":...
void jsonMessage(std::string& j, const char* set, const char* type);
// ,"error":"reason"
void jsonError(std::string& j, const char* reason);

// Decodes one message; false when it failed.
using Decode = std::function<bool(const asn1::Schema& s, uint32_t type, const uint8_t* data,
                                  size_t length, long packet, const char* time)>;

// A damaged packet, said on standard error already: what the output shows
// of it.
using Damaged = std::function<void(long packet, const char* time, std::string_view why)>;

// Hands every message of the capture at `path` that names a PDU type of ours
// (capture/pdu_names.h; or, on a user link type, every packet as
// userSchema's userType) to `decode`, and every damaged packet to `damaged`,
// counts the packets taken and skipped and prints the totals on `err`, after
// `beforeTotals` wrote out what is gathered and `out` is flushed (or says
// that output was lost). A capture that cannot be opened or breaks off is
// reported with the packet where it broke, after the packets before it.
// The exit status.
int eachMessage(const char* path, FILE* out, FILE* err, const asn1::Schema* userSchema,
                uint32_t userType, const Decode& decode, const Damaged& damaged,
                const std::function<void()>& beforeTotals);

}  // namespace asn1dec
