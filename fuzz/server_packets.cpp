// The server's packet readers from hostile bytes: the header, replies,
// worker status, the Report Start walk, DM record slots, FTP information and
// the stop option. The first octet picks the SIM count for the record readers.
#include <stdint.h>

#include <vector>

#include "server/core/packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const int sims = data[0] % 9;
  // An exact-size copy, so any read past the packet shows.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  const server::ByteView packet(bytes.data(), bytes.size());
  server::DMPacketHeader::Read(packet);
  server::ParseReply(packet);
  server::ParseWorkerStatus(packet);
  server::WalkReportStart(packet);
  server::GetDMRecordSimIndex(sims, packet);
  server::GetDMRecordSlot(sims, packet);
  server::ParseFTPInfo(packet);
  server::ReadStopReporting(packet);
  return 0;
}
