#pragma once
// asn1dec's JSON line heads and its reading of capture files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "asn1/schema.h"

namespace asn1dec {

// Opens a JSON line: {"line":N (or "packet":N,"time":T),"set":...,"type":...
// (time: the capture's "seconds.nanoseconds", written as a number; no
// number for the one message of the command line).
void jsonHead(std::string& j, const char* unit, long number, const char* time, const char* set,
              const char* type);
// ,"error":"reason"
void jsonError(std::string& j, const char* reason);

// Decodes one message; false when it failed.
using Decode = std::function<bool(const asn1::Schema& s, uint32_t type, const uint8_t* data,
                                  size_t length, long packet, const char* time)>;

// Hands every message of the capture at `path` that names a PDU type of ours
// (or, on a user link type, every packet as userSchema's userType) to
// `decode`, counts the packets taken and skipped and prints the totals on
// `err`. A capture that cannot be opened or breaks off is reported with
// the packet where it broke, after the packets before it. The exit status.
int eachMessage(const char* path, FILE* err, const asn1::Schema* userSchema, uint32_t userType,
                const Decode& decode);

}  // namespace asn1dec
