/*
 * Carries one report through a worker process: starts it, accepts its loopback connection,
 * forwards queued packets to it and relays its statuses to a DMReplySink. Run makes up to three
 * tries; each has a watchdog over the connecting phase, then a sender and a receiver thread that
 * share m_ClientSocket until m_bTovanEnd is set or the thread is halted. A try that reaches those
 * two loops is not repeated, whatever its outcome. Resume starts the run, and Halt followed by
 * Join ends it early.
 */
#include "server/worker/tovan_thread.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/proc_stats.h"
#include "platform/process.h"
#include "server/base/log.h"
#include "server/core/context.h"
#include "server/worker/model_folder.h"
#include "server/worker/worker_process.h"

namespace server {

using platform::Clock;
using namespace std::chrono_literals;

namespace {

constexpr int kTries = 3;
constexpr int kConnectPolls = 50;  // the worker has 50 s to connect
constexpr Clock::Duration kPoll = 1000ms;
constexpr Clock::Duration kFirstPacketLimit = 50000ms;
// A worker that has sent its final status (or lost its connection) is given
// this long to leave by itself before it is ended.
constexpr Clock::Duration kWorkerLeaveGrace = 5000ms;
// How long the last words of an ended worker may take to come through.
constexpr Clock::Duration kWorkerStderrWait = 1000ms;
// The idle limits count passes of SenderLoop, each about one kPoll long: 300 passes are five
// minutes of Clock time, 3600 are an hour.
constexpr std::int32_t kIdleAfterStart = 300;
constexpr std::int32_t kIdleAfterEnd = 3600;
constexpr std::int32_t kIdleOther = 600;
// A packet must fit into the receive area as a whole, so this is also the largest length
// ReceiverLoop accepts.
constexpr std::size_t kAreaSize = 65535;
constexpr std::size_t kRecvChunk = 32767;
constexpr std::size_t kHeaderSize = 18;
constexpr std::int32_t kMinStatusLength = 22;

class ContextSink final : public DMReplySink {
 public:
  bool SendToDM(const Packet& reply) override {
    // A client that cannot hear it now gets it when it is back.
    return CServerContext::GetInstance().SendForReport(reply);
  }
};

std::int32_t ReadLength(const std::uint8_t* p) {
  // Little-endian, built unsigned so that no shift reaches a sign bit. Bytes 16 00 00 00 (hex)
  // give 22; FF FF FF FF gives -1, which the caller's lower bound refuses.
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// These statuses close the run: HandlePacket sets m_bTovanEnd on them. Any other status within the
// byte range leaves both loops running.
bool IsFinalStatus(std::int32_t s) {
  return s == kStatusStartFailed || s == kStatusFailed5 || s == kStatusFailed8 ||
         s == kStatusModelPath;
}

}  // namespace

DMReplySink& ContextReplySink() {
  static ContextSink sink;
  return sink;
}

// The sink is only pointed to, not owned, so it must outlive this object. Null selects the shared
// context sink, which lives until the program ends.
CTovanThread::CTovanThread(std::int32_t port, std::int32_t mobileId, std::int32_t reportId,
                           std::uint16_t indexId, DMReplySink* sink)
    : m_nPort(port),
      m_nMobileID(mobileId),
      m_nReportID(reportId),
      m_nIndexID(indexId),
      m_sink(sink != nullptr ? sink : &ContextReplySink()) {}

// The thread uses this object's members, so it has to be over before they go; destroying a
// joinable std::thread would also terminate the process.
CTovanThread::~CTovanThread() {
  Halt();
  Join();
}

void CTovanThread::Log(const std::string& text) const {
  WriteLog(ReportPrefix(Key()) + text);
}

bool CTovanThread::Running() const {
  return CServerContext::GetInstance().m_bServerRun.load() && !m_bHalt.load();
}

void CTovanThread::ReplyToDM(std::int32_t status, const std::string& message) {
  // Always the thread's own ids: a worker cannot speak for another report.
  m_sink->SendToDM(BuildReply(CMD_STATUS, m_nMobileID, m_nReportID, m_nIndexID, status, message));
}

void CTovanThread::WakeAll() {
  // Callers change their flag first. Taking the lock before notifying keeps a waiter from missing
  // the wake between testing its condition and falling asleep.
  std::lock_guard<std::mutex> lock(m_wakeLock);
  m_wake.notify_all();
}

void CTovanThread::PollSleep(Clock::Duration period) {
  std::unique_lock<std::mutex> lock(m_wakeLock);
  Clock::WaitFor(m_wake, lock, period, [this] { return m_bHalt.load() || m_bTovanEnd.load(); });
}

void CTovanThread::OnPushBuffer(Packet packet) {
  // Read before the move empties the packet. One shorter than five bytes is logged as command 0
  // and queued all the same.
  const unsigned command = packet.size() > 4 ? packet[4] : 0;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queuePacket.push_back(std::move(packet));
  }
  Log(format_str("TovanThread - OnPushBuffer 0x%X", command));
}

void CTovanThread::Resume() {
  if (m_thread.joinable()) return;
  m_thread = std::thread([this] { Run(); });
}

void CTovanThread::Halt() {
  // The flag comes before the shutdowns: a wait that they break off then finds Running() false and
  // does not report the broken socket to DM as a failure.
  m_bHalt = true;
  m_ListenSocket.Shutdown();
  m_ClientSocket.Shutdown();
  WakeAll();
}

void CTovanThread::Join() {
  // A call from the run thread itself does nothing, since a thread cannot join itself.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

int CTovanThread::Run() {
  m_nThreadState = 1;
  int tries = 0;
  for (; tries < kTries && Running(); ++tries) {
    if (RunTry()) break;
  }
  // Every try failed: DM had a failure status for each.
  if (tries == kTries) m_bAnswered = true;
  // Set before the state becomes 2, so whoever polls for 2 reads the final value. True when the
  // run was stopped before DM had a closing status.
  m_bEndedUnanswered = !m_bAnswered.load() && !Running();
  m_nThreadState = 2;
  return 0;
}

// Returns false when no worker got as far as a valid first packet, which lets Run try again. Once
// the sender and receiver have run the result is true, even if the worker failed later.
bool CTovanThread::RunTry() {
  if (!m_ListenSocket.Listen("127.0.0.1", m_nPort & 0xFFFF)) {
    // Saved at once, because later calls may change errno.
    const int e = errno;
    if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM || e == EAFNOSUPPORT) {
      Log("Run TovanThread - INVALID_SOCKET");
    } else if (e == EADDRINUSE || e == EACCES || e == EADDRNOTAVAIL || e == EINVAL) {
      Log("Run TovanThread - INVALID_SOCKET _ connect ip,port");
    } else {
      Log("Run TovanThread - INVALID_SOCKET _ listen");
    }
    // The worker cannot run: DM hears of it rather than waiting for nothing.
    if (Running()) ReplyToDM(m_nFailureStatus = kStatusStartFailed);
    return false;
  }

  // A new try must not see the last one's outcome, and the watchdog reads these fields as soon as
  // it starts.
  m_bConnected = false;
  m_connect = kWaiting;
  m_bTovanEnd = false;
  m_ChildPID = 0;
  m_workerEndSaid = false;
  // Started before the worker, so the time spent on launching it counts towards the 50 polls.
  std::thread watchdog([this] { Watchdog(); });
  StartWorker();
  const bool accepted = AcceptWorker();
  WakeAll();
  watchdog.join();

  // The sockets are closed before the worker is waited for: it can notice the lost connection and
  // leave within its grace time. The next try also needs the port again.
  auto failTry = [this] {
    m_ClientSocket.Close();
    m_ListenSocket.Close();
    EndTryWorker();
    return false;
  };
  if (!accepted) {
    Log("Run TovanThread - m_ClientSocket==INVALID_SOCKET");
    // After a connect timeout DM gets two statuses for the try: kStatusStartFailed from whoever
    // ended the wait, then this one.
    if (Running()) ReplyToDM(kStatusFailed8);
    return failTry();
  }
  if (!ReadFirstPacket()) {
    Log("Run TovanThread - CheckRecv Error");
    if (Running()) ReplyToDM(kStatusFailed8);
    return failTry();
  }

  m_bTovanEnd = false;
  std::thread sender([this] { SenderLoop(); });
  std::thread receiver([this] { ReceiverLoop(); });
  sender.join();
  receiver.join();
  m_ClientSocket.Close();
  m_ListenSocket.Close();
  Log("Run TovanThread - WaitThread");
  EndTryWorker();
  return true;
}

bool CTovanThread::StartWorker() {
  const std::string commandLine = WorkerCommandLine(m_nMobileID, m_nPort, m_nReportID, m_nIndexID);
  auto logMemory = [this](const char* when) {
    if (const auto mem = platform::ReadMemoryStatus()) {
      Log(format_str("Run TovanThread %s Total Memory usage:[%lu %%] ", when,
                     static_cast<unsigned long>(mem->loadPercent)));
      Log(format_str("Run TovanThread %s Available Memory:[%llu BYTE] ", when,
                     static_cast<unsigned long long>(mem->availableKb) * 1024ULL));
    }
  };
  logMemory("before");
  const std::string work = CServerContext::GetInstance().GetWorkingDirectory();
  const std::string program = WorkerProgramPath(work);
  Log(format_str("Run TovanThread Path[%s]", LogText(program).c_str()));
  std::string error;
  const pid_t pid =
      WorkerProcesses::Instance().Start(program, WorkerArguments(commandLine), work, &error);
  logMemory("after");
  m_ChildPID = pid > 0 ? static_cast<std::uint32_t>(pid) : 0;
  Log(format_str("m_ChildPID[%d] Port[%d]", static_cast<int>(pid), m_nPort) +
      "\tRun TovanThread - Execute");
  if (pid <= 0) {
    // Nothing will connect: end the wait now, as the watchdog would later.
    Log(format_str("Run TovanThread - worker not started: %s", LogText(error).c_str()));
    // m_connect leaves kWaiting only once per try. Whoever makes the exchange owns the outcome, so
    // this path, the watchdog and AcceptWorker cannot each report a failed start.
    int expected = kWaiting;
    if (m_connect.compare_exchange_strong(expected, kTimedOut)) {
      if (Running()) ReplyToDM(kStatusStartFailed);
      m_ListenSocket.Shutdown();
    }
  }
  return true;
}

void CTovanThread::Watchdog() {
  for (int i = 0; i < kConnectPolls; ++i) {
    if (!Running() || m_bConnected.load() || m_connect.load() != kWaiting) return;
    std::unique_lock<std::mutex> lock(m_wakeLock);
    Clock::WaitFor(m_wake, lock, kPoll,
                   [this] { return m_bHalt.load() || m_connect.load() != kWaiting; });
  }
  int expected = kWaiting;
  if (m_connect.compare_exchange_strong(expected, kTimedOut)) {
    if (Running()) ReplyToDM(kStatusStartFailed);
    m_ListenSocket.Shutdown();  // the waiting accept fails
  }
}

bool CTovanThread::AcceptWorker() {
  for (;;) {
    if (!Running() || m_connect.load() != kWaiting) return false;
    const auto w = m_ListenSocket.WaitReadable(Clock::Real(kPoll));
    // Tested again because the wait may have ended through Halt or the watchdog shutting the
    // listener down, not through a connection.
    if (!Running() || m_connect.load() != kWaiting) return false;
    if (w == platform::Socket::Wait::kTimeout) {
      // A worker that has ended will never connect: DM hears of it now, not
      // when the watchdog gives up.
      if (WorkerEnded("before it connected")) {
        int expected = kWaiting;
        if (m_connect.compare_exchange_strong(expected, kTimedOut) && Running()) {
          ReplyToDM(kStatusStartFailed);
        }
        return false;
      }
      continue;
    }
    if (w == platform::Socket::Wait::kError) return false;
    platform::Socket s = m_ListenSocket.Accept();
    if (!s.IsValid()) return false;
    // Only the worker this thread started may speak for the report.
    const pid_t peer = platform::FindLoopbackPeerPid(s.Fd());
    // A refused connection does not use up the try: the loop goes on waiting for the real worker,
    // within the same watchdog limit.
    if (peer <= 0 || peer != ChildPid()) {
      Log(format_str("Run TovanThread - connection of process %d refused, worker is %d",
                     static_cast<int>(peer), static_cast<int>(ChildPid())));
      continue;  // s closes here
    }
    int expected = kWaiting;
    // If the watchdog gave up in the meantime, DM already has the failure, so this late connection
    // is dropped.
    if (!m_connect.compare_exchange_strong(expected, kConnected)) return false;
    m_ClientSocket = std::move(s);
    m_bConnected = true;
    return true;
  }
}

bool CTovanThread::ReadFirstPacket() {
  Log("Run TovanThread - CheckRecv");
  // These 18 bytes are used up here: ReceiverLoop starts reading behind them and never relays
  // them. The first packet must therefore be a bare header, or its remainder would be taken for
  // the next packet's length.
  std::uint8_t first[kHeaderSize];
  std::size_t got = 0;
  // A worker that connects but never speaks would hold the report forever.
  const auto deadline = Clock::Now() + kFirstPacketLimit;
  while (got < kHeaderSize) {
    if (!Running() || Clock::Now() >= deadline) return false;
    const auto w = m_ClientSocket.WaitReadable(Clock::Real(kPoll));
    if (w == platform::Socket::Wait::kTimeout) continue;
    if (w == platform::Socket::Wait::kError) return false;
    const long n = m_ClientSocket.Recv(first + got, kHeaderSize - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return first[4] == CMD_STATUS;
}

bool CTovanThread::SendToWorker(const void* data, std::size_t size) {
  // Both the sender and the receiver thread write to the worker; the lock keeps their packets from
  // mixing on the stream.
  std::lock_guard<std::mutex> lock(m_sendLock);
  return m_ClientSocket.SendAll(data, size);
}

void CTovanThread::SenderLoop() {
  enum Kind { kOther, kStart, kEnd } kind = kOther;
  for (;;) {
    if (!Running()) break;
    // One pass is one idle poll; a packet sent or a keep-alive received sets the count back to 0.
    // After a report start the limit is 300, so the 301st silent pass ends the try.
    ++m_nIdleSeconds;
    while (!m_bTovanEnd.load()) {
      Packet p;
      {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queuePacket.empty()) break;
        p = std::move(m_queuePacket.front());
        m_queuePacket.pop_front();
      }
      m_nIdleSeconds = 0;
      const unsigned command = p.size() > 4 ? p[4] : 0;
      Log(format_str("Run TovanThread - OnSend Command to tovanwork.exe 0x%X", command));
      SendToWorker(p.data(), p.size());
      // Other commands leave kind as it is, so the limit set by the last start or end stays in
      // force.
      if (command == CMD_REPORT_START) kind = kStart;
      if (command == CMD_REPORT_END) kind = kEnd;
    }
    if (m_bTovanEnd.load()) {
      Log("Run TovanThread - m_bTovanEnd");
      break;
    }
    const std::int32_t limit = kind == kStart ? kIdleAfterStart
                               : kind == kEnd ? kIdleAfterEnd
                                              : kIdleOther;
    if (m_nIdleSeconds.load() > limit) {
      Log(kind == kStart ? "Run TovanThread - Timeout(After Report Start Msg)"
          : kind == kEnd ? "Run TovanThread - Timeout(After Report End Msg)"
                         : "Run TovanThread - Timeout(After Etc Message)");
      ReplyToDM(kStatusFailed8);
      m_bAnswered = true;
      // Set before the kill: the receiver will see the connection close, and ConnectionLost must
      // find the try already over or DM would get a second failure.
      m_bTovanEnd = true;
      WakeAll();
      KillWorkerByPid(m_ChildPID.load());
    }
    // A newly queued packet does not cut this sleep short; it goes out on the next pass. Only a
    // halt or the end of the try does.
    PollSleep(kPoll);
  }
}

void CTovanThread::ConnectionLost(bool error, int err) {
  // The exchange sets the flag and tells in one step whether someone else had ended the try first,
  // in which case nothing more is reported.
  const bool alreadyOver = m_bTovanEnd.exchange(true);
  WakeAll();
  if (!error) Log("Run TovanThread - recv=0");
  // After an idle kill the try is over and DM has been told already.
  if (alreadyOver || !Running()) return;
  // A worker that goes away without a final status has failed; DM is told so
  // that the report is not silently lost.
  ReplyToDM(m_nFailureStatus);
  m_bAnswered = true;
  {
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    ctx.SetModelPath(m_nReportID, m_nMobileID, "ERROR");
  }
  if (error) {
    Log(format_str("Run TovanThread - ErrorCode: %d, errno=%d, LastError=%d", m_nFailureStatus, err,
                   err));
  }
}

void CTovanThread::ReceiverLoop() {
  Log("Run TovanThread - DVK Recv DM Msg");
  std::vector<std::uint8_t> area(kAreaSize);
  std::size_t held = 0;
  m_nFailureStatus = kStatusStartFailed;
  while (!m_bTovanEnd.load() && Running()) {
    const auto w = m_ClientSocket.WaitReadable(Clock::Real(kPoll));
    if (w == platform::Socket::Wait::kTimeout) continue;
    if (m_bTovanEnd.load() || !Running()) break;
    long n = -1;
    // Used when the wait itself failed: no read is made then, n stays -1 and the loss is reported
    // with EIO.
    int err = EIO;
    if (w == platform::Socket::Wait::kReadable) {
      // There is room for at least one byte here: what is left over is an incomplete packet,
      // shorter than its length of at most 65535. A read of size 0 would look like a closed
      // connection.
      n = m_ClientSocket.Recv(area.data() + held, std::min(kRecvChunk, kAreaSize - held));
      err = errno;
    }
    if (n == 0) {
      ConnectionLost(false, 0);
      break;
    }
    if (n < 0) {
      ConnectionLost(true, err);
      break;
    }
    held += static_cast<std::size_t>(n);
    std::size_t off = 0;
    bool broken = false;
    while (held - off >= kHeaderSize) {
      const std::int32_t length = ReadLength(area.data() + off);
      if (length < kMinStatusLength || length > static_cast<std::int32_t>(kAreaSize)) {
        // The stream cannot be framed any more.
        Log(format_str("Run TovanThread - invalid packet length %d", length));
        ConnectionLost(true, EPROTO);
        broken = true;
        break;
      }
      // The rest of this packet is still to come. With 100 bytes held and packets of 40 and 80,
      // the first is handled, off becomes 40, and the remaining 60 wait for 20 more.
      if (held - off < static_cast<std::size_t>(length)) break;
      Packet packet(area.begin() + static_cast<std::ptrdiff_t>(off),
                    area.begin() + static_cast<std::ptrdiff_t>(off + length));
      off += static_cast<std::size_t>(length);
      HandlePacket(packet);
    }
    if (broken) break;
    // Moves the incomplete packet to the front, where the next pass expects a length. The ranges
    // may overlap, hence memmove.
    std::memmove(area.data(), area.data() + off, held - off);
    held -= off;
  }
  WakeAll();
}

void CTovanThread::StoreModelPath(const std::string& reported) {
  auto& ctx = CServerContext::GetInstance();
  const auto folder = CheckModelFolder(ctx.GetWorkingDirectory(), reported);
  if (!folder) {
    // A refused folder leaves the stored path unchanged; HandlePacket still relays the status, so
    // DM learns that the run is over.
    Log(format_str("Run TovanThread - model folder refused: %s", LogText(reported).c_str()));
    return;
  }
  ctx.SetModelPath(m_nReportID, m_nMobileID, *folder);
  ctx.RecordOwnedFolder(m_nReportID, *folder);
}

void CTovanThread::HandlePacket(Packet& packet) {
  const WorkerStatus ws = ParseWorkerStatus(packet);
  const std::int32_t s = ws.nStatus;
  // Once the try is over nothing more of the worker is relayed.
  if (m_bTovanEnd.load()) return;
  // A worker status is a byte wide (the window messages carry it in one);
  // anything else is no status DM could read: the run has failed.
  if (s < 0 || s > 255) {
    Log(format_str("Run TovanThread - status %d outside the protocol: status %d sent to DM", s,
                   static_cast<int>(kStatusFailed8)));
    ReplyToDM(kStatusFailed8);
    m_bAnswered = true;
    {
      auto& ctx = CServerContext::GetInstance();
      std::lock_guard<CServerContext> lock(ctx);
      ctx.SetModelPath(m_nReportID, m_nMobileID, "ERROR");
    }
    m_bTovanEnd = true;
    WakeAll();
    return;
  }
  if (s == kStatusProgress6) m_tStatus6 = Clock::NowMs();
  if (s == kStatusModelPath) {
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    const double seconds = static_cast<double>(Clock::NowMs() - m_tStatus6.load()) / 1000.0;
    WriteLog_TimeDiff(format_str("%f(s)", seconds));
    // Comes before the reply, so an accepted folder is already stored when DM hears of it.
    StoreModelPath(ws.text);
    if (packet.size() > static_cast<std::size_t>(kMinStatusLength)) packet[kMinStatusLength] = 0;
  }
  // Only kStatusMessage carries its text to DM. A model path stays on the server, and keep-alives
  // are not relayed.
  if (s != kStatusKeepAlive) ReplyToDM(s, s == kStatusMessage ? ws.text : std::string());
  // Remembers what to tell DM if the connection breaks later. ReceiverLoop begins with
  // kStatusStartFailed; a worker that reports kStatusProgress6 and then vanishes is reported as
  // kStatusFailed8.
  if (s == kStatusFailure4) m_nFailureStatus = kStatusFailed5;
  if (s == kStatusProgress6) m_nFailureStatus = kStatusFailed8;
  if (s == kStatusProgress9) m_nFailureStatus = kStatusFailed11;

  const int r = ws.header.nReportID, m = ws.header.nMobileID, i = ws.header.nIndexID;
  if (IsFinalStatus(s)) {
    Log(format_str("Run TovanThread - Send to DM: Packet->nStatus[%d] Run TovanEnd  [%d][%d][%d]",
                   s, r, m, i));
    // The final status also goes back to the worker, for a model path with the byte at offset 22
    // cleared above.
    SendToWorker(packet.data(), packet.size());
    m_bAnswered = true;
    m_bTovanEnd = true;
    WakeAll();
  } else if (s == kStatusKeepAlive) {
    m_nIdleSeconds = 0;
    Log(
        format_str("Run TovanThread - Recv form tovanworkt.exe  Packet->nStatus[%d](Keep Alive)    "
                   "[%d][%d][%d]",
                   s, r, m, i));
  } else {
    Log(format_str("Run TovanThread - Send to DM: Packet->nStatus[%d]                [%d][%d][%d]",
                   s, r, m, i));
  }
}

bool CTovanThread::WorkerEnded(const char* when) {
  const pid_t pid = ChildPid();
  if (pid <= 0) return false;
  const auto child = WorkerProcesses::Instance().Find(pid);
  if (child == nullptr || child->Running()) return false;
  // The end is described once per try; later calls only confirm it.
  if (m_workerEndSaid.exchange(true)) return true;
  const platform::ExitStatus status = child->Status();
  const bool normal = status.exited && status.code == 0;
  // With an empty `when` the worker left after its run, and exit code 0 needs no log line. Before
  // it connected, even a normal exit is logged.
  if (std::string(when).empty() && normal) return true;
  std::string text =
      format_str("Run TovanThread - worker %d ended%s%s: %s", static_cast<int>(pid),
                 *when != '\0' ? " " : "", when, platform::DescribeExit(status).c_str());
  const std::string last = child->StderrLastLine(kWorkerStderrWait);
  // The worker's own bytes: escaped as all outside text in the log is.
  if (!last.empty()) text += ", last line of its standard error: " + LogText(last);
  Log(text);
  return true;
}

void CTovanThread::EndTryWorker() {
  const pid_t pid = ChildPid();
  if (pid <= 0) return;
  auto& workers = WorkerProcesses::Instance();
  const auto child = workers.Find(pid);
  if (child == nullptr) return;
  // While halting, the grace time is skipped so that stopping is not held up by up to five seconds
  // per worker.
  if (Running() && child->WaitFor(kWorkerLeaveGrace)) {
    // Left on its own: an abnormal end is said.
    WorkerEnded("");
    workers.End(pid);  // gone already: only forgotten
    return;
  }
  workers.End(pid);
}

}  // namespace server
