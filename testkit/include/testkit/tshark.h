#pragma once

// tshark as an independent decoder: packets go into a capture of the
// upper-PDU link type, each naming the dissector that takes it, and tshark's
// PDML is read back as a flat list of fields per packet. The benchmarks use
// it too, so nothing here depends on the test framework.

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// Runs args[0] (searched in PATH) with standard input from `in` (inherited
// when empty), standard output to `out`, standard error discarded. The exit
// status, or -1 when it could not be run or did not exit. *cpu (when given)
// receives the user and system seconds the program used, which a machine
// busy with other work does not inflate as it does wall-clock time.
int Spawn(std::vector<std::string> args, const std::string& in, const std::string& out,
          double* cpu = nullptr);

// Whether tshark is on the search path.
bool HaveTshark();

// One packet: the dissector that reads it (gsm_a_dtap, lte-rrc.dl.dcch,
// ...), its octets, and the direction tag (0 mobile to network, 1 network
// to mobile), left out when negative.
struct TsharkPdu {
  std::string_view dissector;
  std::span<const std::uint8_t> octets;
  int direction = -1;
};

// Writes the packets as a capture file at `path`; false when it cannot.
bool WriteTsharkCapture(const std::vector<TsharkPdu>& pdus, const std::string& path);

struct PdmlField {
  std::string name;      // the filter name, e.g. "gsm_a.dtap.rej_cause"
  std::string show;      // the value as tshark shows it ("21", "0x1234", "hello")
  std::string showname;  // the whole line ("Reject cause: Synch failure (21)")
  std::string value;     // the field's octets in hex
  int depth = 0;         // the line's indentation: the field's nesting in the packet
};
using PdmlPacket = std::vector<PdmlField>;

// The fields of each <packet> of a PDML text, in order, their attributes
// unescaped. A string holding a line feed is written by tshark as it is, so
// an attribute left open carries its field on to the next lines.
std::vector<PdmlPacket> ReadPdml(std::istream& in);

struct PdmlRun {
  bool ok = false;
  std::string error;
  std::vector<PdmlPacket> packets;
};

// One run of tshark -T pdml over all the packets.
PdmlRun RunTsharkPdml(const std::vector<TsharkPdu>& pdus);

}  // namespace testkit
