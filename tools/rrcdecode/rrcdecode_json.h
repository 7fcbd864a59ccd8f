#pragma once
// rrcdecode --json and --pcap: the decoded tree of each message as one JSON
// object a line (the library's channel type names the PDU type, which the
// ASN.1 toolkit decodes as the library does), and the messages of a capture
// file, in text or JSON.

#include <stdio.h>

#include <vector>

#include "rrcdecode.h"

namespace rrcdecode {

struct JsonRun {
  bool json = false;
  const char* pcap = nullptr;
  int channel = 0;
  bool channelGiven = false;
  const std::vector<int>* values = nullptr;  // the subcommand's option values
  const char* hex = nullptr;                 // one message; null or "-": standard input
};

// The exit status, as Run's.
int RunJsonOrCapture(const Subcommand& sub, const platform::SiblingLibrary& lib, const JsonRun& run,
                     FILE* in, FILE* out, FILE* err);

}  // namespace rrcdecode
