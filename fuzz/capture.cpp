// Capture files from hostile input: the input is the file. A classic pcap
// or pcapng file is read by our own reader, anything else by libpcap; every
// packet is taken apart down to its message, as the decoding tools do, and
// its time written out. A packet never holds more octets than the file.
#include "capture/capture.h"

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "common/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzkit::Scratch scratch;
  scratch.Fill({{"in.pcap", std::string_view(reinterpret_cast<const char*>(data), size)}});
  const std::string path = scratch.Path("in.pcap");

  capture::Reader reader;
  std::string error;
  if (!reader.Open(path.c_str(), &error)) return 0;
  capture::Packet p;
  capture::Message m;
  std::string why;
  char time[capture::kTimeRoom];
  uint64_t packets = 0;
  int r;
  while ((r = reader.Next(p, &error)) == 1) {
    if (p.number != ++packets || p.length > size) abort();
    if (capture::TimeInto(p, time) >= sizeof time) abort();
    if (!p.damage.empty()) continue;  // no octets to take apart
    if (capture::Extract(reader.LinkType(), p.data, p.length, m, &why) &&
        (m.data < p.data || m.data + m.length > p.data + p.length))
      abort();
  }
  // Where it broke names its packet; what it cannot read is the file's.
  if (r == -1 && (error.find("packet ") != 0 || p.number != packets + 1)) abort();
  if (r < -2) abort();
  return 0;
}
