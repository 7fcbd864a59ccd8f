#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/socket.h"
#include "server/core/packets.h"

namespace server {

// Where a report's statuses go: the collection client's connection. The
// connection code implements it; the default sends through CServerContext.
class DMReplySink {
 public:
  virtual ~DMReplySink() = default;
  // Sends one whole reply; replies of several threads never interleave.
  virtual bool SendToDM(const Packet& reply) = 0;
};
DMReplySink& ContextReplySink();

// Worker statuses the server acts on.
enum WorkerStatusCode : std::int32_t {
  kStatusStartFailed = 2,
  kStatusFailure4 = 4,
  kStatusFailed5 = 5,
  kStatusProgress6 = 6,
  kStatusFailed8 = 8,
  kStatusProgress9 = 9,
  kStatusMessage = 10,
  kStatusFailed11 = 11,
  kStatusModelPath = 15,
  kStatusKeepAlive = 99,
};

// One report's run of the worker program: it listens on a loopback port,
// starts the worker with the report's ids, accepts only that worker's
// connection, feeds it the report's packets once a second, relays its
// statuses to DM and watches it; a failed try is repeated, three tries in all.
// Each try's worker process is ended before the next try and when the run
// ends, so no worker outlives its report.
class CTovanThread {
 public:
  CTovanThread(std::int32_t port, std::int32_t mobileId, std::int32_t reportId,
               std::uint16_t indexId, DMReplySink* sink = nullptr);
  // Halts a thread still running and waits for it.
  ~CTovanThread();
  CTovanThread(const CTovanThread&) = delete;
  CTovanThread& operator=(const CTovanThread&) = delete;

  // Queues a DM packet for the worker; the thread owns it from now on. May be
  // called before the thread runs.
  void OnPushBuffer(Packet packet);

  // Starts the thread body (the object was created "suspended").
  void Resume();
  // Ends the run at once (server stop): the current try's waits end and no
  // further try starts. The worker process is left to KillWorkerProcesses.
  void Halt();
  // Waits for the thread body to end.
  void Join();

  // The thread body; also callable directly.
  int Run();
  bool RunTry();
  bool StartWorker();
  void Watchdog();
  void SenderLoop();
  void ReceiverLoop();

  ReportKey Key() const { return {m_nMobileID, m_nReportID, m_nIndexID}; }
  std::int32_t Port() const { return m_nPort; }
  pid_t ChildPid() const { return static_cast<pid_t>(m_ChildPID.load()); }
  // True once the run has ended because the server stopped or the thread
  // was halted, before DM heard how the report ended.
  bool EndedUnanswered() const { return m_bEndedUnanswered.load(); }

  // 0 created, 1 running, 2 finished.
  std::atomic<std::int32_t> m_nThreadState{0};

 private:
  enum ConnectState { kWaiting, kConnected, kTimedOut };

  bool Running() const;
  void Log(const std::string& text) const;
  void ReplyToDM(std::int32_t status, const std::string& message = {});
  // Accepts the started worker's connection; other peers are turned away.
  bool AcceptWorker();
  bool ReadFirstPacket();
  // Handles one whole worker packet; false ends the try.
  void HandlePacket(Packet& packet);
  bool SendToWorker(const void* data, std::size_t size);
  void StoreModelPath(const std::string& reported);
  // A connection that ended without a final status.
  void ConnectionLost(bool error, int err);
  // Ends this try's worker process when it has not left on its own.
  void EndTryWorker();
  // True when this try's worker has ended (said once in the log, with how it
  // ended and the last line of its standard error).
  bool WorkerEnded(const char* when);
  // Sleeps one poll period unless the try ends or the run is halted.
  void PollSleep(platform::Clock::Duration period);
  void WakeAll();

  const std::int32_t m_nPort;
  const std::int32_t m_nMobileID;
  const std::int32_t m_nReportID;
  const std::uint16_t m_nIndexID;
  DMReplySink* const m_sink;

  std::atomic<std::int32_t> m_nIdleSeconds{0};
  std::atomic<bool> m_bTovanEnd{false};
  std::atomic<long long> m_tStatus6{0};  // logical ms
  platform::Socket m_ListenSocket;
  platform::Socket m_ClientSocket;
  std::mutex m_queueLock;
  std::deque<Packet> m_queuePacket;
  std::atomic<int> m_connect{kWaiting};
  std::atomic<bool> m_bConnected{false};
  std::atomic<std::uint32_t> m_ChildPID{0};
  std::atomic<bool> m_bHalt{false};
  std::atomic<bool> m_workerEndSaid{false};
  // DM has been told how the run ended (a final status, or a failure).
  std::atomic<bool> m_bAnswered{false};
  std::atomic<bool> m_bEndedUnanswered{false};
  std::int32_t m_nFailureStatus = kStatusStartFailed;

  std::mutex m_sendLock;  // sender and receiver both write to the worker
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  std::thread m_thread;
};

}  // namespace server
