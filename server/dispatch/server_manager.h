#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/core/context.h"
#include "server/core/packets.h"
#include "server/finish/finish.h"

namespace server {

// What the pool needs of a per-report worker thread. The thread owns the
// packets handed to it; it starts "suspended" and runs once resumed.
class ReportThread {
 public:
  virtual ~ReportThread() = default;
  virtual void OnPushBuffer(Packet packet) = 0;
  virtual void Resume() = 0;
  // Ends the run at once (server stop); the thread never stops while it holds
  // the shared lock or its queue lock.
  virtual void Halt() = 0;
  // Waits for the thread body to end.
  virtual void Join() = 0;
  // 0 created, 1 running, 2 finished.
  virtual std::int32_t ThreadState() const = 0;
  // True when the run ended because the server stopped, before the
  // collection client heard how the report ended.
  virtual bool EndedUnanswered() const { return false; }
  virtual void SetThreadState(std::int32_t state) = 0;
};

// Makes the worker thread of a pool entry: port, mobile, report, index.
using ReportThreadFactory = std::function<std::unique_ptr<ReportThread>(
    std::int32_t port, std::int32_t mobileId, std::int32_t reportId, std::uint16_t indexId)>;

// What the core needs of the collection-client side (the accept loop with
// its receive and operate threads).
class DMReceiverPort {
 public:
  virtual ~DMReceiverPort() = default;
  virtual void SetSendQueue(PacketQueue* queue) = 0;
  // Returns when the server stops (or at once, false, when it cannot listen).
  virtual bool AcceptLoop() = 0;
  // After AcceptLoop returned false: on which address and port it could not
  // listen, and why.
  virtual std::string ListenFailure() const { return {}; }
  // Wakes a blocked accept and ends the current connection.
  virtual void CloseSockets() = 0;
};

// The finishing step as the pool runs it; AfterReportFinish by default.
using ReportFinisher = std::function<void(std::int32_t reportId)>;

struct ThreadData {
  std::vector<Packet> vData;  // packets that came before the thread, oldest first
  std::unique_ptr<ReportThread> pThread;
  std::int32_t nMobileID = 0;
  std::int32_t nReportID = 0;
  std::uint16_t nIndexID = 0;
  std::int32_t nPort = 0;
  std::int32_t nState = 0;  // 0 waiting, 1 running, 2 finished
};

struct PoolEntry {
  ReportKey key;
  ThreadData data;
};

// The server core: the receive thread, the send dispatcher and the thread
// pool. Start runs them and returns when the core has been stopped.
class ServerManager {
 public:
  ServerManager(std::unique_ptr<DMReceiverPort> receiver, ReportThreadFactory factory,
                ReportFinisher finisher = {});
  // Waits for reports still being finished.
  ~ServerManager();
  ServerManager(const ServerManager&) = delete;
  ServerManager& operator=(const ServerManager&) = delete;

  // Runs the core until the stop event; m_bServerRun must be set. A Stop
  // that cleared m_bServerRun before Start began ends it at once.
  void Start();
  // Signals the stop event (the main window's Stop, after it has cleared
  // m_bServerRun).
  void SignalStop();

  // Where Start stands when it calls the start hook: on entry, and after it
  // has cleared a stop event left from the run before.
  enum class StartStage { Entered, Cleared };
  // Tests use the hook to hold Start at a stage while a Stop comes in.
  void SetStartHook(std::function<void(StartStage)> hook) { m_startHook = std::move(hook); }

  void RecvThreadProc();
  void SendThreadProc();
  void ThreadPoolProc();

  // The send thread's loop and the thread pool's loop.
  void TovanSender();
  void ThreadPool();
  // One packet of the send queue, as the dispatcher handles it.
  void DispatchPacket(Packet packet);
  // One pass of the pool (steps before its waits).
  void PoolPass();
  // The dispatcher's shut-down of the pool when the server stops.
  void ShutdownPool();

  // True when no pool entry of the report is left.
  bool CheckReportLeft(std::int32_t reportId, bool log);
  // True when the server holds anything of the report: a pool entry, model
  // paths (from its Automation Start or Report Start), FTP settings, a log
  // copy, a finishing under way. Call with the lock held.
  bool HoldsReport(std::int32_t reportId);

  // Waits until no report is being finished (tests and shut-down).
  void WaitFinishers();

  // Guarded by the CServerContext lock.
  PacketQueue m_queueSend;
  std::vector<PoolEntry> m_vecThread;

  std::atomic<int> m_nKeepAliveExits{0};

 private:
  void ThreadExit();
  void StartFinishing(std::int32_t reportId);
  void ReapFinishers();
  bool AnyReportToFinish();

  std::unique_ptr<DMReceiverPort> m_DMReceive;
  ReportThreadFactory m_factory;
  ReportFinisher m_finisher;

  // m_hStopEvent: auto-reset.
  std::mutex m_stopMutex;
  std::condition_variable m_stopCv;
  bool m_stopSignalled = false;
  std::function<void(StartStage)> m_startHook;

  // Reports whose finishing runs on a thread of its own, so that a slow
  // upload holds up neither the pool nor other reports. Guarded by the
  // CServerContext lock.
  std::map<std::int32_t, std::thread> m_finishing;
  std::set<std::int32_t> m_finished;
};

}  // namespace server
