#include "server/core/receive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "platform/clock.h"
#include "server/base/log.h"
#include "server/core/settings.h"

namespace server {
namespace {

constexpr std::size_t kAreaSize = 65535;
constexpr std::size_t kRecvChunk = 32767;
constexpr long long kKeepAliveLimitMs = 20000;
// A connection silent this long is closed. It is longer than the keep-alive
// limit, so that a keep-alive that comes late still restarts the core.
constexpr long long kSilenceLimitMs = 2 * kKeepAliveLimitMs;

using platform::Clock;

enum class Treatment { kQueue, kInvalid, kKeepAlive };

// Indexed by Command - 0x11.
constexpr Treatment kCommandTable[9] = {
    Treatment::kQueue, Treatment::kQueue, Treatment::kQueue,
    Treatment::kQueue, Treatment::kQueue, Treatment::kInvalid,
    Treatment::kQueue, Treatment::kQueue, Treatment::kKeepAlive,
};

Treatment TreatmentOf(std::uint8_t command) {
  if (command < CMD_REPORT_START || command > CMD_KEEP_ALIVE) return Treatment::kInvalid;
  return kCommandTable[command - CMD_REPORT_START];
}

}  // namespace

// --- LogCopy -----------------------------------------------------------------

bool LogCopy::Open(const std::string& path) {
  Close();
  m_path = path;
  m_error = 0;
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  return m_fd >= 0 || Fail(errno);
}

bool LogCopy::Fail(int error) {
  if (m_error == 0) m_error = error != 0 ? error : EIO;
  m_buffer.clear();
  return false;
}

bool LogCopy::Write(ByteView bytes) {
  if (m_fd < 0 || m_error != 0) return Fail(EBADF);
  if (m_buffer.size() + bytes.size() > kBufferSize && !Flush()) return false;
  if (bytes.size() >= kBufferSize) return WriteOut(bytes.data(), bytes.size());
  if (m_buffer.capacity() < kBufferSize) m_buffer.reserve(kBufferSize);
  m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
  return true;
}

bool LogCopy::Flush() {
  if (m_error != 0) return false;
  if (m_buffer.empty()) return true;
  if (m_fd < 0) return Fail(EBADF);
  const bool ok = WriteOut(m_buffer.data(), m_buffer.size());
  m_buffer.clear();
  return ok;
}

bool LogCopy::WriteOut(const std::uint8_t* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(m_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing has run out of room.
    if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool LogCopy::Close() {
  if (m_fd >= 0) {
    Flush();
    if (::close(m_fd) != 0 && errno != EINTR) Fail(errno);
  }
  m_fd = -1;
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  return m_error == 0;
}

// --- CDMReceive --------------------------------------------------------------

CDMReceive::~CDMReceive() {
  CloseSockets();
}

void CDMReceive::CloseSockets() {
  // Kept for the accept loop, which may be between its listen and its first
  // accept, or setting the listener up, when the wake-up comes.
  m_bCloseRequested = true;
  m_sockListen.Shutdown();
  if (const auto s = CServerContext::GetInstance().DMSocket()) s->Shutdown();
}

CDMReceive::ListenState CDMReceive::ListenOutcome() const {
  return m_listenState.load();
}

std::string CDMReceive::ListenFailure() const {
  std::lock_guard<std::mutex> lock(m_listenMutex);
  return m_strListenFailure;
}

void CDMReceive::ListenFailed(const std::string& address, const std::string& port,
                              const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(m_listenMutex);
    m_strListenFailure =
        format_str("Cannot listen for the collection client on %s port %s: %s",
                   address.empty() ? "every IPv4 address" : LogText(address).c_str(),
                   LogText(port).c_str(), why.c_str());
  }
  m_listenState = ListenState::kFailed;
}

bool CDMReceive::AcceptLoop() {
  auto& ctx = CServerContext::GetInstance();
  m_bCloseRequested = false;
  m_listenState = ListenState::kPending;
  const std::string address = ReadListenAddress();
  const int port = ReadServerPort();
  // The port as the settings write it: a number past the range of int is
  // shown as written, not as what it would wrap round to.
  const std::string portText = port == -1 ? ReadServerPortText() : std::to_string(port);
  platform::Socket::ListenRefusal refusal;
  // With port 0 the system chose a port the first time; a later run of the
  // loop (a keep-alive restart of the core, a Stop and Start) listens on it
  // again, so that a client told of it can come back. Only when it has been
  // taken meanwhile is a new one taken, and said where the first was.
  const int kept = m_nKeptPort.load();
  const bool reuse = port == 0 && kept != 0 && address == m_strKeptAddress;
  bool listening = m_sockListen.Listen(address, reuse ? kept : port, &refusal);
  std::string keptLost;
  if (!listening && reuse) {
    keptLost = platform::ErrorText(errno);
    listening = m_sockListen.Listen(address, 0, &refusal);
  }
  if (!listening) {
    using R = platform::Socket::ListenRefusal;
    if (refusal == R::kPort) {
      ListenFailed(address, portText, "ServerPort is not a TCP port (0 to 65535)");
    } else if (refusal == R::kAddress) {
      ListenFailed(address, portText, "ListenAddress is not a numeric address");
    } else {
      ListenFailed(address, portText, platform::ErrorText(errno));
    }
    return false;
  }
  m_nListenPort = m_sockListen.LocalPort();
  if (port == 0) {
    m_strKeptAddress = address;
    m_nKeptPort = m_nListenPort.load();
  } else {
    m_nKeptPort = 0;
  }
  WriteLog(format_str("Listening for the collection client on %s port %d",
                      address.empty() ? "every IPv4 address" : LogText(address).c_str(),
                      m_nListenPort.load()));
  if (!keptLost.empty()) {
    // The first port was printed on standard output: the new one is too.
    const std::string why =
        format_str("The port %d taken at the first start is in use now (%s): listening on port %d",
                   kept, keptLost.c_str(), m_nListenPort.load());
    WriteLog(why);
    std::fprintf(stderr, "Server.exe: %s\n", why.c_str());
    std::fflush(stderr);
    std::fprintf(stdout, "Listening on port %d\n", m_nListenPort.load());
    std::fflush(stdout);
  }
  m_listenState = ListenState::kListening;

  while (ctx.m_bServerRun && !m_bCloseRequested) {
    std::string peer;
    platform::Socket accepted = m_sockListen.Accept(&peer);
    if (!accepted.IsValid()) {
      if (!ctx.m_bServerRun || m_bCloseRequested) break;
      Clock::SleepFor(std::chrono::milliseconds(500));
      continue;
    }
    // Only the configured collection clients may feed the server.
    if (!platform::AddressInList(peer, ReadAllowedClients())) {
      WriteLog(format_str("Refused collection client [%s]: not in AllowedClients",
                          LogText(peer).c_str()));
      accepted.Close();
      continue;
    }
    auto sock = std::make_shared<platform::Socket>(std::move(accepted));
    m_strPeer = peer;
    ctx.SetDMSocket(sock, peer);

    std::thread recv([this] {
      WriteLog("Run CDMReceive - Recv Thread");
      RecvLoop();
    });
    Clock::SleepFor(std::chrono::milliseconds(1000));
    std::thread operate([this] {
      WriteLog("Run CDMReceive - Operate Thread");
      OperateFromDM();
    });
    recv.join();
    operate.join();
    ctx.SetDMSocket(nullptr);
    sock->Close();
  }
  m_sockListen.Close();
  m_nListenPort = 0;
  m_listenState = ListenState::kPending;
  return true;
}

void CDMReceive::Queue(Packet packet, std::set<ReportKey>& loggedKeys) {
  auto& ctx = CServerContext::GetInstance();
  const auto h = DMPacketHeader::Read(packet);
  std::lock_guard<CServerContext> lock(ctx);
  switch (h.Command) {
    case CMD_FTP_INFO_EX:
    case CMD_AUTOMATION_START:
    case CMD_AUTOMATION_STOP:
      WriteLog(format_str("Recv from DM - Command 0x%X", h.Command));
      break;
    case CMD_DM_MESSAGE:
      if (loggedKeys.insert(h.Key()).second)
        WriteLog(ReportPrefix(h.Key()) + format_str("Recv from DM - Command 0x%X", h.Command));
      break;
    default:
      WriteLog(ReportPrefix(h.Key()) + format_str("Recv from DM - Command 0x%X", h.Command));
      break;
  }
  m_queueOperate.push_back(std::move(packet));
  m_operateWake.notify_all();
}

void CDMReceive::KeepAliveLost(long long gapMs) {
  auto& ctx = CServerContext::GetInstance();
  WriteLog(format_str("Keep alive %d(s) 초과 - Stop", static_cast<int>(gapMs / 1000)));
  ctx.m_bKeepAliveRestart = true;
  ctx.m_bServerRun = false;
  std::lock_guard<CServerContext> lock(ctx);
  for (auto& [key, copies] : m_mapDRM)
    for (auto& [n, copy] : copies) copy->Close();
  m_operateWake.notify_all();
}

void CDMReceive::RecvLoop() {
  auto& ctx = CServerContext::GetInstance();
  WriteLog("Run ServerManager - Receive from DM");
  const auto sock = ctx.DMSocket();
  auto recvArea = std::make_unique<std::uint8_t[]>(kAreaSize);
  auto area = std::make_unique<std::uint8_t[]>(kAreaSize);
  m_bStopOperate = false;
  std::size_t held = 0;
  long long lastPacketMs = 0;  // 0: no packet handled yet
  long long lastDataMs = Clock::NowMs();
  std::set<ReportKey> loggedKeys;

  while (sock && !m_bStopOperate && ctx.m_bServerRun) {
    // A client that stays silent loses its own connection only: any local
    // program could otherwise end every running report this way.
    const long long silent = Clock::NowMs() - lastDataMs;
    if (silent >= kSilenceLimitMs) {
      WriteLog(format_str("No data from DM for %d(s) - Close", static_cast<int>(silent / 1000)));
      m_bStopOperate = true;
      break;
    }
    const auto left = Clock::Real(std::chrono::milliseconds(kSilenceLimitMs - silent));
    const auto wait = std::min<std::chrono::nanoseconds>(left, kPollSlice);
    const auto ready = sock->WaitReadable(wait);
    if (ready == platform::Socket::Wait::kTimeout) continue;

    // Never more than the reassembly area can still take.
    const std::size_t room = std::min(kRecvChunk, kAreaSize - held);
    const long n = sock->Recv(recvArea.get(), room);
    if (n == 0) {
      WriteLog("Socket Close = 0");
      m_bStopOperate = true;
      break;
    }
    if (n < 0) {
      const int e = errno;
      WriteLog(format_str("Socket Close < 0 ERR[%d][%s]", e, platform::ErrorText(e).c_str()));
      m_bStopOperate = true;
      break;
    }
    lastDataMs = Clock::NowMs();
    std::memcpy(area.get() + held, recvArea.get(), static_cast<std::size_t>(n));
    held += static_cast<std::size_t>(n);

    // Packets are consumed from `front`; what is left moves to the start of
    // the area once, after the last whole packet, not after every packet.
    std::size_t front = 0;
    while (held - front >= static_cast<std::size_t>(kMinPacketLength) && ctx.m_bServerRun &&
           !m_bStopOperate) {
      std::uint8_t* const at = area.get() + front;
      const auto h = DMPacketHeader::Read(ByteView(at, held - front));
      if (!IsValidPacketLength(h.nLength)) {
        // Such a stream cannot be framed any more: the connection ends.
        WriteLog(ReportPrefix(h.Key()) +
                 format_str("Recv from DM - invalid Packet Length %d - Close", h.nLength));
        m_bStopOperate = true;
        break;
      }
      const auto len = static_cast<std::size_t>(h.nLength);
      if (held - front < len) break;
      const bool names = TreatmentOf(h.Command) == Treatment::kQueue;
      if (names) ctx.NoteReportClient(h.nReportID, h.nMobileID, m_strPeer);
      // Any packet shows the connection to be a client that is back: the
      // replies held for it go out now, before anything the packet brings
      // about (a waiting client sends only keep-alives).
      if (!ctx.ClientPacket(h, names)) {
        WriteLog(ReportPrefix(h.Key()) +
                 "Replies held for this client cannot be sent: connection closed");
        m_bStopOperate = true;
        break;
      }
      switch (TreatmentOf(h.Command)) {
        case Treatment::kQueue:
          try {
            Queue(Packet(at, at + len), loggedKeys);
          } catch (const std::bad_alloc&) {
            WriteLog(format_str("DMReceive memcpy_s error %d", 22));  // the packet is dropped
          }
          break;
        case Treatment::kKeepAlive: {
          WriteLog("keep alive");
          const long long gap = Clock::NowMs() - lastPacketMs;
          if (lastPacketMs != 0 && gap >= kKeepAliveLimitMs) KeepAliveLost(gap);
          break;
        }
        case Treatment::kInvalid:
          WriteLog(ReportPrefix(h.Key()) +
                   format_str("Recv from DM - invalid Packet Command 0x%X", h.Command));
          break;
      }
      lastPacketMs = std::max<long long>(1, Clock::NowMs());
      front += len;
    }
    if (front > 0) {
      std::memmove(area.get(), area.get() + front, held - front);
      held -= front;
    }
  }
  // The connection is closed or to be closed: a reply made while the rest of
  // its packets is handled would be lost in it, so it waits for the client's
  // next connection.
  ctx.EndServed();
  m_bStopOperate = true;
  m_operateWake.notify_all();
}

}  // namespace server
