#pragma once

// The exported-PDU dissector names tshark 4.0 registers for a message type
// of the ASN.1 toolkit's module sets, each with the set and the type it
// stands for: one table for every tool that takes messages from a capture,
// so that a name one tool decodes is never one another skips.

#include <span>
#include <string_view>

namespace capture {

struct PduName {
  std::string_view dissector;  // "nr-rrc.cellgroupconfig_msg"
  const char* set;             // the toolkit's module set: rrc, lte-rrc, nr-rrc, s1ap
  const char* type;            // the PDU type within it, as the set's modules name it
};

// Every name, sorted by it.
std::span<const PduName> PduNames();

// The entry of a dissector name; nullptr when it names no type of ours.
const PduName* FindPduName(std::string_view dissector);

}  // namespace capture
