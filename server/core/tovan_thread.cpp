/*
 * Runs one report's worker process and passes packets between it and the collection client. Resume
 * starts a thread in which Run repeats RunTry until a session has taken place; a try listens on
 * loopback, starts the worker, accepts that process alone and checks its first 18 bytes. Two
 * threads then share the connection: SenderLoop forwards what OnPushBuffer queued, and
 * ReceiverLoop cuts the incoming bytes into status packets and turns them into replies.
 * m_bTovanEnd ends both loops, and m_socketMutex guards the socket pointers that Halt uses to wake
 * blocked calls.
 */
#include "core/tovan_thread.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "app/log.h"
#include "core/workers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/proc_stats.h"
#include "platform/process.h"

namespace server {
namespace {

using platform::Clock;
// As large as the largest packet accepted, so a full area holds at least one complete packet and
// there is room again before the next receive.
constexpr std::size_t kAreaSize = 65535;
constexpr std::size_t kRecvChunk = 32767;
// An 18-byte header and the 4-byte status; text, if there is any, starts at byte 22.
constexpr std::int32_t kMinStatusLength = 22;
constexpr std::chrono::milliseconds kPollSlice{100};

// Which of the two report commands was sent last; it picks the idle limit in SenderLoop. Other
// commands leave it unchanged.
enum class LastCommand { kOther, kStart, kEnd };

}  // namespace

CTovanThread::CTovanThread(std::int32_t port, std::int32_t mobileId, std::int32_t reportId,
                           std::uint16_t indexId)
    : m_nPort(port), m_nMobileID(mobileId), m_nReportID(reportId), m_nIndexID(indexId) {}

// Halt comes first, or Join could wait on a blocked accept or receive. This must not run on the
// object's own thread: Join returns at once there, and destroying a joinable std::thread
// terminates the process.
CTovanThread::~CTovanThread() {
  Halt();
  Join();
}

std::string CTovanThread::Prefix() const {
  return ReportPrefix({m_nMobileID, m_nReportID, m_nIndexID});
}

std::string CTovanThread::WorkerCommandLine(std::int32_t mobileId, std::int32_t port,
                                            std::int32_t reportId, std::uint16_t indexId) {
  return format_str("NULL\t-ID\t%d\t-Port\t%d -Report\t%d -Index\t%d", mobileId, port, reportId,
                    static_cast<int>(indexId));
}

// Splits at blanks and tabs alike, as WorkerCommandLine mixes both. Its line for mobile 7, port
// 3500, report 12, index 1 gives nine words: NULL, -ID, 7, -Port, 3500, -Report, 12, -Index, 1.
// There is no quoting, so a value must not contain blanks.
std::vector<std::string> CTovanThread::CommandLineWords(const std::string& commandLine) {
  std::istringstream in(commandLine);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void CTovanThread::OnPushBuffer(Packet packet) {
  // Read before the packet is moved into the queue and can no longer be looked at. Byte 4 is the
  // command; a shorter packet is logged as 0.
  const int command = packet.size() > 4 ? packet[4] : 0;
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queuePacket.push_back(std::move(packet));
  }
  WriteLog(Prefix() + format_str("TovanThread - OnPushBuffer 0x%X", command));
}

void CTovanThread::Resume() {
  // Also true for a thread that has finished but was not joined, so a second run needs a Join
  // first.
  if (m_thread.joinable()) return;
  m_nThreadState = 1;
  m_thread = std::thread([this] { Run(); });
}

void CTovanThread::Join() {
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CTovanThread::Halt() {
  // The flags are set before the sockets are shut down, so a thread woken by the shutdown finds
  // them. The sockets are not closed here, because other threads may still be using them.
  m_bHalt = true;
  m_bTovanEnd = true;
  std::lock_guard<std::mutex> lock(m_socketMutex);
  if (m_ListenSocket) m_ListenSocket->Shutdown();
  if (m_ClientSocket) m_ClientSocket->Shutdown();
}

bool CTovanThread::Stopping() const {
  return m_bHalt || !CServerContext::GetInstance().m_bServerRun;
}

void CTovanThread::Reply(std::int32_t status, std::uint16_t indexId, std::string_view text) {
  CServerContext::GetInstance().SendToDM(
      BuildReply(CMD_STATUS, m_nMobileID, m_nReportID, indexId, status, text));
}

int CTovanThread::Run() {
  m_nThreadState = 1;
  // A failed listen, accept or first read leads to another try with a new worker. Once the two
  // loops have run, the try counts as done, even if the session ended in an error.
  for (int i = 0; i < kTries && !m_bHalt; ++i)
    if (RunTry()) break;
  m_nThreadState = 2;
  return 0;
}

bool CTovanThread::RunTry() {
  auto listen = std::make_shared<platform::Socket>();
  if (!listen->Listen("127.0.0.1", m_nPort & 0xFFFF)) {
    WriteLog(Prefix() + "Run TovanThread - INVALID_SOCKET _ connect ip,port");
    return false;
  }
  // The worker is told the port really bound, which differs from the wanted one when that is 0 and
  // the system chooses.
  const int port = listen->LocalPort();
  m_nListenPort = port;
  {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    m_ListenSocket = listen;
    // A Halt that came before the socket was stored had nothing to shut down. As both sides use
    // the same lock, either Halt or this line does it.
    if (m_bHalt) listen->Shutdown();
  }

  m_bConnected = false;
  // The watchdog refers to this local variable, so it must be joined before the function returns.
  std::atomic<bool> acceptDone{false};
  // Bounds the wait for the worker. It looks at its flags once a second, so the join below can
  // take up to a second after a connection.
  std::thread watchdog([this, &acceptDone, listen] {
    for (int i = 0; i < kConnectWaitSeconds; ++i) {
      if (!CServerContext::GetInstance().m_bServerRun || m_bConnected || acceptDone) return;
      Clock::SleepFor(std::chrono::milliseconds(1000));
    }
    if (!m_bConnected && !acceptDone) {
      Reply(2, m_nIndexID);
      listen->Shutdown();  // the waiting accept fails
    }
  });
  // The listener is already up, so a worker that connects at once waits in the backlog, and
  // m_ChildPID is set before the first peer is compared with it.
  StartWorker(port);

  // Only the worker we started may speak for the report.
  platform::Socket client;
  for (;;) {
    client = listen->Accept();
    if (!client.IsValid()) break;
    const pid_t peer = platform::FindLoopbackPeerPid(client.Fd());
    // m_ChildPID is 0 when no worker started; the test for peer > 0 keeps a failed lookup from
    // matching it.
    if (peer > 0 && peer == m_ChildPID.load()) break;
    WriteLog(Prefix() + format_str("Run TovanThread - refused a connection from process %d",
                                   static_cast<int>(peer)));
    client.Close();
  }
  if (client.IsValid()) m_bConnected = true;
  acceptDone = true;
  watchdog.join();

  auto closeBoth = [&] {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    if (m_ClientSocket) m_ClientSocket->Close();
    m_ClientSocket.reset();
    listen->Close();
    m_ListenSocket.reset();
  };
  if (!client.IsValid()) {
    WriteLog(Prefix() + "Run TovanThread - m_ClientSocket==INVALID_SOCKET");
    if (!Stopping()) Reply(8, m_nIndexID);
    closeBoth();
    return false;
  }
  auto sock = std::make_shared<platform::Socket>(std::move(client));
  {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    m_ClientSocket = sock;
    if (m_bHalt) sock->Shutdown();
  }

  WriteLog(Prefix() + "Run TovanThread - CheckRecv");
  std::uint8_t first[18];
  std::size_t got = 0;
  // TCP may deliver the 18 bytes in pieces. Nothing beyond them is read here: whatever follows is
  // taken by ReceiverLoop as the start of a new packet.
  while (got < sizeof first) {
    const long n = sock->Recv(first + got, sizeof first - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof first || first[4] != CMD_STATUS) {
    WriteLog(Prefix() + "Run TovanThread - CheckRecv Error");
    if (!Stopping()) Reply(8, m_nIndexID);
    closeBoth();
    return false;
  }

  // Clears the flag for this session but keeps a halt already asked for. A Halt arriving during
  // this line is still seen, as both loops test m_bHalt too.
  m_bTovanEnd = m_bHalt.load();
  std::thread sender([this] { SenderLoop(); });
  std::thread receiver([this] { ReceiverLoop(); });
  sender.join();
  receiver.join();
  closeBoth();
  WriteLog(Prefix() + "Run TovanThread - WaitThread");
  return true;
}

// Returns true even when no process was started; m_ChildPID is then 0.
bool CTovanThread::StartWorker(int port) {
  const std::string commandLine = WorkerCommandLine(m_nMobileID, port, m_nReportID, m_nIndexID);
  auto memoryLines = [&](const char* when) {
    if (const auto m = platform::ReadMemoryStatus()) {
      WriteLog(Prefix() + format_str("Run TovanThread %s Total Memory usage:[%lu %%] ", when,
                                     static_cast<unsigned long>(m->loadPercent)));
      // Widened before multiplying: 8388608 KB becomes 8589934592 bytes, which 32 bits cannot
      // hold.
      WriteLog(Prefix() + format_str("Run TovanThread %s Available Memory:[%llu BYTE] ", when,
                                     static_cast<unsigned long long>(m->availableKb) * 1024ULL));
    }
  };
  memoryLines("before");
  const std::string work = CServerContext::GetInstance().GetWorkingDirectory();
  const std::string program = platform::paths::Join(work, "tovanwork.exe");
  WriteLog(Prefix() + format_str("Run TovanThread Path[%s]", program.c_str()));
  // A worker that does not start shows up through the watchdog.
  const auto child = StartWorkerProcess(program, CommandLineWords(commandLine), work);
  memoryLines("after");
  m_ChildPID = child ? child->Pid() : 0;
  WriteLog(Prefix() +
           format_str("m_ChildPID[%d] Port[%d]", static_cast<int>(m_ChildPID.load()), port) +
           "\tRun TovanThread - Execute");
  return true;
}

// Each round takes about a second: it counts one idle second, empties the queue, tests the idle
// limit and sleeps. Packets queued before the worker connected go out in the first round.
void CTovanThread::SenderLoop() {
  LastCommand last = LastCommand::kOther;
  for (;;) {
    if (Stopping()) return;
    ++m_nIdleSeconds;
    for (;;) {
      if (m_bTovanEnd) break;
      Packet p;
      {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_queuePacket.empty()) break;
        p = std::move(m_queuePacket.front());
        m_queuePacket.pop_front();
      }
      m_nIdleSeconds = 0;
      const auto h = DMPacketHeader::Read(p);
      WriteLog(Prefix() +
               format_str("Run TovanThread - OnSend Command to tovanwork.exe 0x%X", h.Command));
      std::shared_ptr<platform::Socket> sock;
      {
        // Only the pointer is copied under the lock. Holding it during a blocking send would keep
        // Halt from shutting the socket down.
        std::lock_guard<std::mutex> lock(m_socketMutex);
        sock = m_ClientSocket;
      }
      if (sock) {
        // ReceiverLoop's thread writes to the same socket; this lock keeps two packets from
        // mixing. The smaller size counts: 100 bytes held with a header length of 40 send 40, with
        // a header length of 200 they send 100.
        std::lock_guard<std::mutex> lock(m_sendMutex);
        sock->SendAll(p.data(),
                      std::min<std::size_t>(p.size(), static_cast<std::size_t>(h.nLength)));
      }
      if (h.Command == CMD_REPORT_START) last = LastCommand::kStart;
      if (h.Command == CMD_REPORT_END) last = LastCommand::kEnd;
    }
    if (m_bTovanEnd) {
      WriteLog(Prefix() + "Run TovanThread - m_bTovanEnd");
      return;
    }
    const int limit = last == LastCommand::kStart ? kIdleAfterStart
                      : last == LastCommand::kEnd ? kIdleAfterEnd
                                                  : kIdleOther;
    // With a limit of n, the timeout comes in the round that counts n + 1, unless a sent packet or
    // a keep-alive has set the count back to 0.
    if (m_nIdleSeconds > limit) {
      WriteLog(Prefix() +
               (last == LastCommand::kStart ? "Run TovanThread - Timeout(After Report Start Msg)"
                : last == LastCommand::kEnd ? "Run TovanThread - Timeout(After Report End Msg)"
                                            : "Run TovanThread - Timeout(After Etc Message)"));
      Reply(8, m_nIndexID);
      m_bTovanEnd = true;
      KillWorkerByPid(m_ChildPID);
    }
    Clock::SleepFor(std::chrono::milliseconds(1000));
  }
}

// Acts on one complete packet of at least 22 bytes and returns true when its status ends the
// session. `failure` carries over between calls: it is the status the client gets if the
// connection breaks later.
bool CTovanThread::HandleWorkerPacket(std::uint8_t* packet, std::size_t len,
                                      std::int32_t& failure) {
  const ByteView bytes(packet, len);
  const WorkerStatus ws = ParseWorkerStatus(bytes);
  const std::int32_t s = ws.nStatus;
  const auto& h = ws.header;
  auto& ctx = CServerContext::GetInstance();
  if (s == 6) m_tStatus6Ms = Clock::NowMs();
  if (s == 15) {
    std::lock_guard<CServerContext> lock(ctx);
    const double secs = static_cast<double>(Clock::NowMs() - m_tStatus6Ms.load()) / 1000.0;
    WriteLog_TimeDiff(format_str("%f(s)", secs));
    ctx.SetModelPath(h.nReportID, h.nMobileID, ws.text);
    // The text has been handed on by now; the packet sent back to the worker below carries an
    // empty one. A packet of exactly 22 bytes has no text byte to clear.
    if (len > static_cast<std::size_t>(kMinStatusLength)) packet[kMinStatusLength] = 0;
  }
  // Keep-alives (99) are not passed on, and only status 10 takes its text along. An index of 0 in
  // the packet is replaced by this report's own.
  if (s != 99) Reply(s, h.nIndexID != 0 ? h.nIndexID : m_nIndexID, s == 10 ? ws.text : "");
  // Example: after status 6 a broken connection is reported as 8, no longer as the initial 2.
  if (s == 4) failure = 5;
  if (s == 6) failure = 8;
  if (s == 9) failure = 11;
  const std::string ids =
      format_str("[%d][%d][%d]", h.nReportID, h.nMobileID, static_cast<int>(h.nIndexID));
  // These statuses end the session. The packet is sent back before m_bTovanEnd is set, because the
  // socket is closed once both loops have left.
  if (s == 2 || s == 5 || s == 8 || s == 15) {
    WriteLog(Prefix() +
             format_str("Run TovanThread - Send to DM: Packet->nStatus[%d] Run TovanEnd  ", s) +
             ids);
    std::shared_ptr<platform::Socket> sock;
    {
      std::lock_guard<std::mutex> lock(m_socketMutex);
      sock = m_ClientSocket;
    }
    if (sock) {
      std::lock_guard<std::mutex> lock(m_sendMutex);
      sock->SendAll(packet, len);
    }
    m_bTovanEnd = true;
    return true;
  }
  // Of the worker's packets only this one resets the idle count; other statuses let it run on.
  if (s == 99) {
    m_nIdleSeconds = 0;
    WriteLog(Prefix() +
             format_str("Run TovanThread - Recv form tovanworkt.exe  Packet->nStatus[%d](Keep "
                        "Alive)    ",
                        s) +
             ids);
  } else {
    WriteLog(Prefix() +
             format_str("Run TovanThread - Send to DM: Packet->nStatus[%d]                ", s) +
             ids);
  }
  return false;
}

void CTovanThread::ReceiverLoop() {
  auto& ctx = CServerContext::GetInstance();
  WriteLog(Prefix() + "Run TovanThread - DVK Recv DM Msg");
  std::shared_ptr<platform::Socket> sock;
  {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    sock = m_ClientSocket;
  }
  auto recvArea = std::make_unique<std::uint8_t[]>(kAreaSize);
  auto area = std::make_unique<std::uint8_t[]>(kAreaSize);
  std::size_t held = 0;
  std::int32_t failure = 2;

  // For a broken connection or a packet that cannot be framed: ends the session, sends the client
  // the current failure status and records "ERROR" as the report's model path.
  auto connectionError = [&](int err) {
    m_bTovanEnd = true;
    Reply(failure, m_nIndexID);
    {
      std::lock_guard<CServerContext> lock(ctx);
      ctx.SetModelPath(m_nReportID, m_nMobileID, "ERROR");
    }
    WriteLog(Prefix() + format_str("Run TovanThread - ErrorCode: %d, errno=%d, LastError=%d",
                                   failure, err, err));
  };

  while (sock && !m_bTovanEnd && ctx.m_bServerRun && !m_bHalt) {
    // Only a timeout goes back to the flags; any other outcome is left to Recv, whose result tells
    // data, close and error apart.
    if (sock->WaitReadable(kPollSlice) == platform::Socket::Wait::kTimeout) continue;
    // With 60000 bytes held, at most 5535 are read, so the copy below stays inside the area.
    const std::size_t room = std::min(kRecvChunk, kAreaSize - held);
    const long n = sock->Recv(recvArea.get(), room);
    if (n == 0) {
      m_bTovanEnd = true;
      WriteLog(Prefix() + "Run TovanThread - recv=0");
      break;
    }
    if (n < 0) {
      // A receive that fails because Halt shut the socket down is not reported as an error.
      if (!m_bHalt) connectionError(errno);
      m_bTovanEnd = true;
      break;
    }
    std::memcpy(area.get() + held, recvArea.get(), static_cast<std::size_t>(n));
    held += static_cast<std::size_t>(n);
    bool stop = false;
    // One receive may bring several packets or part of one. With 50 bytes held and a first packet
    // of 30, that one is handled and 20 move to the front; if their header says 24, they wait for
    // 4 more.
    while (held >= 18) {
      const auto h = DMPacketHeader::Read(ByteView(area.get(), held));
      // A status packet is 22 to 65535 bytes; anything else cannot be framed.
      if (h.nLength < kMinStatusLength || h.nLength > kMaxPacketLength) {
        WriteLog(Prefix() + format_str("Run TovanThread - invalid Packet Length %d", h.nLength));
        connectionError(EPROTO);
        stop = true;
        break;
      }
      // Converted only after the range check, as a negative length would become a huge size.
      const auto len = static_cast<std::size_t>(h.nLength);
      if (held < len) break;
      const bool end = HandleWorkerPacket(area.get(), len, failure);
      // The ranges can overlap, so this has to be memmove rather than memcpy.
      std::memmove(area.get(), area.get() + len, held - len);
      held -= len;
      if (end) {
        stop = true;
        break;
      }
    }
    if (stop) break;
  }
}

}  // namespace server
