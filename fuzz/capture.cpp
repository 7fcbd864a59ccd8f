// Capture files from hostile input: the input is the file. A classic pcap
// file is read by our own reader, anything else by libpcap; every packet is
// taken apart down to its message, as the decoding tools do, and its time
// written out. A packet never holds more octets than the file.
#include "capture/capture.h"

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const std::string& Path() {
  static const std::string path = [] {
    // Written and read again for every input: in memory where there is room.
    char shm[] = "/dev/shm/fuzz_capture_XXXXXX";
    char tmp[] = "/tmp/fuzz_capture_XXXXXX";
    const char* made = mkdtemp(shm);
    if (made == nullptr) made = mkdtemp(tmp);
    if (made == nullptr) abort();
    static std::string folder = made;
    atexit([] {
      std::remove((folder + "/in.pcap").c_str());
      rmdir(folder.c_str());
    });
    return folder + "/in.pcap";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = Path();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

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
    if (capture::Extract(reader.LinkType(), p.data, p.length, m, &why) &&
        (m.data < p.data || m.data + m.length > p.data + p.length))
      abort();
  }
  if (r < 0 && error.find("packet ") != 0) abort();  // damage names its packet
  return 0;
}
