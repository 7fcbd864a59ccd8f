#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "server/core/packets.h"

namespace dmclient {

// The collection client's end of a server connection.
class Client {
 public:
  // A numeric address or a host name; `why` says why it failed.
  bool Connect(const std::string& host, int port, std::string* why = nullptr);
  void Close() { m_sock.Close(); }

  // Sends a whole packet, or any bytes as they are.
  bool Send(const server::Packet& packet) { return SendBytes(packet.data(), packet.size()); }
  bool SendBytes(const std::uint8_t* data, std::size_t size);

  // The next reply from the server, waiting at most `timeout` (real time);
  // nullopt on time-out or when the connection ended.
  std::optional<server::DMReply> ReadReply(std::chrono::milliseconds timeout);

  // Why the last ReadReply gave none.
  enum class NoReply { kTimeOut, kClosed, kFailed, kBadLength };
  NoReply LastNoReply() const { return m_noReply; }

  // True once the server has closed the connection, waiting at most
  // `timeout`; data that arrives meanwhile is kept for ReadReply.
  bool WaitClosed(std::chrono::milliseconds timeout);

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline);

  platform::Socket m_sock;
  std::vector<std::uint8_t> m_pending;
  bool m_closed = false;
  NoReply m_noReply = NoReply::kTimeOut;
};

}  // namespace dmclient
