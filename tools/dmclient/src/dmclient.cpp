/*
 * Turns the server's byte stream back into whole replies. Fill does one wait and one receive and
 * appends the bytes to m_pending; ReadReply cuts packets off the front of that buffer by the
 * length in their header. WaitClosed drives the same Fill, so both share the buffer and the closed
 * flag, which Connect resets.
 */
#include "dmclient/dmclient.h"

namespace dmclient {

bool Client::Connect(const std::string& host, int port, std::string* why) {
  m_pending.clear();
  m_closed = false;
  return m_sock.Connect(host, port, why);
}

bool Client::SendBytes(const std::uint8_t* data, std::size_t size) {
  return m_sock.SendAll(data, size);
}

bool Client::Fill(std::chrono::steady_clock::time_point deadline) {
  if (m_closed) {
    m_noReply = NoReply::kClosed;
    return false;
  }
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) {
    m_noReply = NoReply::kTimeOut;
    return false;
  }
  const auto wait = m_sock.WaitReadable(left);
  if (wait != platform::Socket::Wait::kReadable) {
    m_noReply = wait == platform::Socket::Wait::kTimeout ? NoReply::kTimeOut : NoReply::kFailed;
    return false;
  }
  std::uint8_t buf[4096];
  const long n = m_sock.Recv(buf, sizeof buf);
  if (n <= 0) {
    m_closed = true;
    m_noReply = n == 0 ? NoReply::kClosed : NoReply::kFailed;
    return false;
  }
  m_pending.insert(m_pending.end(), buf, buf + n);
  return true;
}

std::optional<server::DMReply> Client::ReadReply(std::chrono::milliseconds timeout) {
  // Fixed once, so a reply arriving in several pieces shares a single timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before Fill, so a reply already buffered is returned even when the time is up or the
    // connection has closed.
    if (m_pending.size() >= 18) {
      const auto h = server::DMPacketHeader::Read(m_pending);
      if (!server::IsValidPacketLength(h.nLength)) {
        // The bytes stay in m_pending, so later calls fail the same way until Connect clears it.
        m_noReply = NoReply::kBadLength;
        return std::nullopt;
      }
      const auto len = static_cast<std::size_t>(h.nLength);
      if (m_pending.size() >= len) {
        auto reply = server::ParseReply(server::ByteView(m_pending.data(), len));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(len));
        return reply;
      }
    }
    if (!Fill(deadline)) return std::nullopt;
  }
}

bool Client::WaitClosed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!m_closed && Fill(deadline)) {
  }
  return m_closed;
}

}  // namespace dmclient
