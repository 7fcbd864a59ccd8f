#pragma once

// tshark as an independent decoder of layer-3 messages: each message goes in
// one capture record of the upper-PDU link type, which names the dissector
// that takes it (gsm_a_dtap, gsm_a_ccch, ...), and tshark's PDML output is
// read back as a flat list of fields per message.

#include <stdint.h>

#include <string>
#include <vector>

namespace nas::test {

struct PeerField {
  std::string name;      // the filter name, e.g. "gsm_a.dtap.rej_cause"
  std::string show;      // the value as tshark shows it ("21", "0x1234", "hello")
  std::string showname;  // the whole line ("Reject cause: Synch failure (21)")
  int depth = 0;         // the field's nesting in the packet
};

struct PeerMessage {
  std::vector<PeerField> fields;
  // tshark flagged the message: malformed, extraneous data, or any other
  // expert item. Such messages say nothing about us and are left out.
  bool flagged = false;
};

struct PeerInput {
  std::string dissector;
  std::vector<uint8_t> octets;
  int direction = 0;  // 0 mobile to network, 1 network to mobile
};

struct PeerRun {
  bool ok = false;
  std::string error;
  std::vector<PeerMessage> messages;  // one per input, in order
};

bool HaveTshark();
PeerRun RunTshark(const std::vector<PeerInput>& inputs);

}  // namespace nas::test
