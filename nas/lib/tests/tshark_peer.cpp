/*
 * Hands messages to testkit's tshark runner and turns the packets it returns into flat field
 * lists, one per input in input order. A result is usable only when ok is set.
 */
#include "tshark_peer.h"

#include "testkit/tshark.h"

namespace nas::test {

bool HaveTshark() {
  return testkit::HaveTshark();
}

PeerRun RunTshark(const std::vector<PeerInput>& inputs) {
  PeerRun res;
  std::vector<testkit::TsharkPdu> pdus;
  for (const PeerInput& in : inputs) pdus.push_back({in.dissector, in.octets, in.direction});
  testkit::PdmlRun run = testkit::RunTsharkPdml(pdus);
  if (!run.ok) {
    res.error = run.error;
    return res;
  }
  for (testkit::PdmlPacket& packet : run.packets) {
    PeerMessage& m = res.messages.emplace_back();
    for (testkit::PdmlField& field : packet) {
      // Compares prefixes, so longer names under these two also flag the message. Must come before
      // the move below empties the name.
      if (field.name.compare(0, 13, "_ws.malformed") == 0 ||
          field.name.compare(0, 10, "_ws.expert") == 0)
        m.flagged = true;
      m.fields.push_back(
          {std::move(field.name), std::move(field.show), std::move(field.showname), field.depth});
    }
  }
  // Callers pair messages with inputs by position, so a differing count fails the whole run.
  if (res.messages.size() != inputs.size()) {
    res.error = "tshark gave " + std::to_string(res.messages.size()) + " packets for " +
                std::to_string(inputs.size());
    return res;
  }
  res.ok = true;
  return res;
}

}  // namespace nas::test
