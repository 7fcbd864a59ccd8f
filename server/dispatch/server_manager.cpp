#include "server/dispatch/server_manager.h"

#include <cstdio>

#include "platform/clock.h"
#include "server/base/log.h"
#include "server/core/settings.h"

namespace server {
namespace {

using platform::Clock;
using Lock = std::unique_lock<CServerContext>;

constexpr Clock::Duration kSenderPause{1000};
constexpr Clock::Duration kNewEntryPause{100};
constexpr Clock::Duration kPoolPause{500};
constexpr Clock::Duration kIdlePoolPause{1000};
constexpr std::int32_t kPortCounterWrap = 1000;
// What a report whose worker a core restart ended gets: the status of a
// report that no worker can finish.
constexpr std::int32_t kCoreRestartStatus = 8;
// The report id the collection client uses for none.
constexpr std::int32_t kNoReport = -1;

CServerContext& Ctx() {
  return CServerContext::GetInstance();
}

bool ServerRun() {
  return Ctx().m_bServerRun.load();
}

}  // namespace

ServerManager::ServerManager(std::unique_ptr<DMReceiverPort> receiver, ReportThreadFactory factory,
                             ReportFinisher finisher)
    : m_DMReceive(std::move(receiver)),
      m_factory(std::move(factory)),
      m_finisher(std::move(finisher)) {
  if (!m_finisher) {
    m_finisher = [](std::int32_t report) { AfterReportFinish(report, DefaultFinishEnvironment()); };
  }
}

ServerManager::~ServerManager() {
  WaitFinishers();
  ShutdownPool();
}

void ServerManager::SignalStop() {
  std::lock_guard<std::mutex> lock(m_stopMutex);
  m_stopSignalled = true;
  m_stopCv.notify_all();
}

void ServerManager::Start() {
  WriteLog("Run ServerManager - Start");
  if (m_startHook) m_startHook(StartStage::Entered);
  {
    // A stop event of the run before (a keep-alive restart signals one after
    // the core has ended) must not end this run; a Stop meant for this run
    // has cleared m_bServerRun first, which the wait below sees.
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_stopSignalled = false;
  }
  if (m_startHook) m_startHook(StartStage::Cleared);
  {
    Lock lock(Ctx());
    Ctx().m_mapModelPath.clear();
  }
  std::thread recv([this] { RecvThreadProc(); });
  std::thread send([this] { SendThreadProc(); });
  std::thread pool([this] { ThreadPoolProc(); });
  {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    m_stopCv.wait(lock, [this] { return m_stopSignalled || !ServerRun(); });
    m_stopSignalled = false;  // auto-reset
  }
  if (m_DMReceive) m_DMReceive->CloseSockets();
  if (auto dm = Ctx().DMSocket()) dm->Shutdown();
  recv.join();
  send.join();
  pool.join();
}

void ServerManager::ThreadExit() {
  if (!Ctx().m_bKeepAliveRestart.load()) return;
  const int n = ++m_nKeepAliveExits;
  WriteLog(format_str("Exit by KeepAlive %d", n));
  if (n == 3) {
    m_nKeepAliveExits = 0;
    SignalStop();
  }
}

void ServerManager::RecvThreadProc() {
  WriteLog("Run ServerManager - Recv Thread");
  if (m_DMReceive) {
    m_DMReceive->SetSendQueue(&m_queueSend);
    if (!m_DMReceive->AcceptLoop()) {
      // The send thread and the pool run on (a restart of the core listens
      // again), but nobody can connect: whoever runs the server must learn
      // why, also when the log is off.
      std::string why = m_DMReceive->ListenFailure();
      if (why.empty()) why = "Cannot listen for the collection client";
      WriteLog(why);
      std::fprintf(stderr, "Server.exe: %s\n", why.c_str());
      std::fflush(stderr);
    }
  } else {
    while (ServerRun()) Clock::SleepFor(kPoolPause);
  }
  ThreadExit();
}

void ServerManager::SendThreadProc() {
  WriteLog("Run ServerManager - Send Thread");
  TovanSender();
  ThreadExit();
}

void ServerManager::ThreadPoolProc() {
  WriteLog("Run ServerManager - Thread Pool");
  ThreadPool();
  ThreadExit();
}

void ServerManager::DispatchPacket(Packet packet) {
  auto& ctx = Ctx();
  const DMPacketHeader h = DMPacketHeader::Read(packet);
  const ReportKey key = h.Key();
  if (h.Command == CMD_AUTOMATION_START) {
    WriteLog("Socket pSocket->Command == 0x17");
    return;
  }
  std::vector<std::unique_ptr<ReportThread>> dropped;  // destroyed outside the lock
  Lock lock(ctx);
  if (h.Command == CMD_AUTOMATION_STOP) {
    const std::uint8_t stopReporting = ctx.m_mapAutomationStop[h.nReportID].StopReporting;
    ctx.SetAutomationStop(1, stopReporting, h.nReportID);
    WriteLog(format_str(
        "Socket pSocket->Command == 0x18 Socket SetAutomationStop[true] StopReporting option[%d]",
        static_cast<int>(stopReporting)));
    if (stopReporting == 0) {
      WriteLog("Cancel all ready reports");
      for (auto it = m_vecThread.begin(); it != m_vecThread.end();) {
        if (it->key.nReportID == h.nReportID && it->data.nState == 0) {
          if (it->data.pThread) dropped.push_back(std::move(it->data.pThread));
          ctx.ReleaseCopies(it->key, true);
          it = m_vecThread.erase(it);
        } else {
          ++it;
        }
      }
    }
    lock.unlock();
    for (auto& t : dropped) {
      t->Halt();
      t->Join();
    }
    return;
  }

  bool found = false;
  for (const auto& e : m_vecThread) {
    if (e.key == key && e.data.nState != 2) found = true;
  }
  const auto flags = ctx.m_mapAutomationStop.find(h.nReportID);
  const bool stopNew = flags != ctx.m_mapAutomationStop.end() &&
                       flags->second.bAutomationStop != 0 && flags->second.StopReporting == 0;
  if (h.Command == CMD_REPORT_START) {
    WriteLog(ReportPrefix(key) +
             format_str("FindThread[%d] StopNewThread[%d]", found ? 1 : 0, stopNew ? 1 : 0));
    if (!found && !stopNew) {
      PoolEntry entry;
      entry.key = key;
      entry.data.nMobileID = key.nMobileID;
      entry.data.nReportID = key.nReportID;
      entry.data.nIndexID = key.nIndexID;
      entry.data.nPort = ReadClientPort() + ctx.m_nClientPortCounter.load();
      entry.data.nState = 0;
      int next = ctx.m_nClientPortCounter.load() + 1;
      if (next >= kPortCounterWrap) next = 0;
      ctx.m_nClientPortCounter = next;
      ctx.m_mapModelPath[key.nReportID].emplace(key.nMobileID, std::string());
      m_vecThread.push_back(std::move(entry));
      Clock::SleepFor(kNewEntryPause);
    }
  }
  for (auto& e : m_vecThread) {
    if (!(e.key == key)) continue;
    if (e.data.pThread) {
      WriteLog(ReportPrefix(key) +
               format_str("TovanSender - data->second.pThread->OnPushBuffer [0x%X]", h.Command));
      e.data.pThread->OnPushBuffer(std::move(packet));
    } else {
      WriteLog(ReportPrefix(key) +
               format_str("TovanSender  data->second.vData.emplace_back [0x%X]", h.Command));
      e.data.vData.push_back(std::move(packet));
    }
    return;
  }
  // No entry for the key: the packet is dropped here.
}

void ServerManager::TovanSender() {
  auto& ctx = Ctx();
  while (ServerRun()) {
    for (;;) {
      Packet p;
      {
        Lock lock(ctx);
        if (m_queueSend.empty()) break;
        p = std::move(m_queueSend.front());
        m_queueSend.pop_front();
      }
      DispatchPacket(std::move(p));
    }
    Clock::SleepFor(kSenderPause);
  }
  ShutdownPool();
}

void ServerManager::ShutdownPool() {
  std::vector<PoolEntry> entries;
  // Reports handed over whose workers end here unfinished.
  std::set<ReportKey> cut;
  const bool restart = Ctx().m_bKeepAliveRestart.load();
  {
    Lock lock(Ctx());
    entries.swap(m_vecThread);
    for (const auto& e : entries) {
      // A run the stop itself ended counts as cut, not as done.
      const bool done =
          e.data.nState == 2 || (e.data.pThread && e.data.pThread->ThreadState() == 2);
      if (!done || (e.data.pThread && e.data.pThread->EndedUnanswered())) cut.insert(e.key);
    }
    for (const auto& p : m_queueSend) {
      const DMPacketHeader h = DMPacketHeader::Read(p);
      if (h.Command == CMD_REPORT_START) cut.insert(h.Key());
    }
    m_queueSend.clear();
  }
  // Halted and joined without the lock: a worker thread may be waiting for
  // it to store its model path.
  for (auto& e : entries) {
    if (!e.data.pThread) continue;
    e.data.pThread->Halt();
    e.data.pThread->SetThreadState(2);
    WriteLog(ReportPrefix(e.key) + "Run TovanThread - Onshutdown");
    e.data.pThread->Join();
    e.data.pThread.reset();
  }
  // No worker of these entries runs any more: their log copies are free.
  for (const auto& e : entries) Ctx().ReleaseCopies(e.key, true);
  if (!restart) return;
  // After a late keep-alive the core restarts and ends these workers; no
  // report may end unanswered, so each client hears of it when it is back:
  // status 8 for each cut run, then the report's final reply, as after any
  // other failure. The report is over: a stop that came for it, or that its
  // client sends after the restart, is not finished again (its final reply
  // would come twice), until a Report Start begins a new report of that id.
  std::map<std::int32_t, std::vector<ReportKey>> byReport;
  for (const ReportKey& key : cut) byReport[key.nReportID].push_back(key);
  for (const auto& [report, keys] : byReport) {
    for (const ReportKey& key : keys) {
      const std::string why =
          "The server core restarted after a late keep-alive and ended this report's worker: no "
          "report made";
      WriteLog(ReportPrefix(key) + why);
      Ctx().HoldForClient(BuildReply(CMD_STATUS, key.nMobileID, key.nReportID, key.nIndexID,
                                     kCoreRestartStatus, why));
    }
    WriteLog(format_str("Report ID[%d] : ended by the core restart, final reply held", report));
    Ctx().HoldForClient(BuildFinalReply(report));
    Lock lock(Ctx());
    Ctx().m_mapAutomationStop.erase(report);
    Ctx().m_mapFTPInfo.erase(report);
    Ctx().MarkEndedByRestart(report);
  }
}

bool ServerManager::HoldsReport(std::int32_t reportId) {
  // Called with the lock held.
  auto& ctx = Ctx();
  for (const auto& e : m_vecThread) {
    if (e.key.nReportID == reportId) return true;
  }
  if (ctx.m_mapModelPath.count(reportId) != 0 || ctx.m_mapFTPInfo.count(reportId) != 0 ||
      m_finishing.count(reportId) != 0) {
    return true;
  }
  for (const auto& [copy, use] : ctx.m_mapCopyInUse) {
    if (use.key.nReportID == reportId) return true;
  }
  return false;
}

bool ServerManager::CheckReportLeft(std::int32_t reportId, bool log) {
  Lock lock(Ctx());
  bool left = false;
  for (const auto& e : m_vecThread) left = left || e.key.nReportID == reportId;
  if (log) {
    WriteLog(
        format_str(left ? "Report ID[%d] : Tovan left" : "Report ID[%d] : Tovan clear", reportId));
  }
  return !left;
}

void ServerManager::StartFinishing(std::int32_t reportId) {
  // Called with the lock held.
  m_finishing.emplace(reportId, std::thread([this, reportId] {
                        m_finisher(reportId);
                        // Its model folders are gone, or not ours to remove.
                        Ctx().ForgetOwnedFolders(reportId);
                        Lock lock(Ctx());
                        m_finished.insert(reportId);
                      }));
}

void ServerManager::ReapFinishers() {
  // Called with the lock held; a finisher in m_finished has only to return.
  for (const std::int32_t id : m_finished) {
    if (auto it = m_finishing.find(id); it != m_finishing.end()) {
      it->second.join();
      m_finishing.erase(it);
    }
  }
  m_finished.clear();
}

void ServerManager::WaitFinishers() {
  std::map<std::int32_t, std::thread> running;
  {
    Lock lock(Ctx());
    running.swap(m_finishing);
  }
  for (auto& [id, t] : running) t.join();
  Lock lock(Ctx());
  m_finished.clear();
}

bool ServerManager::AnyReportToFinish() {
  Lock lock(Ctx());
  for (const auto& [id, flags] : Ctx().m_mapAutomationStop) {
    if (flags.bAutomationStop != 0 && m_finishing.count(id) == 0) return true;
  }
  return false;
}

void ServerManager::PoolPass() {
  auto& ctx = Ctx();
  std::vector<std::unique_ptr<ReportThread>> reaped;
  {
    Lock lock(ctx);
    ReapFinishers();
    // Every stopped report whose workers are all done is finished now: a
    // report still running, or a stop for no report at all, must not hold
    // back the reports behind it.
    for (auto it = ctx.m_mapAutomationStop.begin(); it != ctx.m_mapAutomationStop.end();) {
      const std::int32_t id = it->first;
      if (it->second.bAutomationStop == 0 || m_finishing.count(id) != 0) {
        ++it;
        continue;
      }
      if (ctx.IsEndedByRestart(id)) {
        // The stop of a report the restart ended and answered: the client
        // has its final reply, and nothing of the report is held any more.
        // What the Automation Start or FTP settings of that report left goes
        // with the stop.
        WriteLog(
            format_str("AutomationStop for ReportID %d skipped: its report was ended by the "
                       "core restart and has had its final reply",
                       id));
        ctx.m_mapModelPath.erase(id);
        ctx.m_mapFTPInfo.erase(id);
        it = ctx.m_mapAutomationStop.erase(it);
        continue;
      }
      if (id == kNoReport && !HoldsReport(id)) {
        // The client's "no report", and no report of that number is held:
        // there is nothing to finish or to answer. A report the client
        // numbers -1 (an Automation Start, a report, FTP settings) is an
        // ordinary report and is finished as any other.
        WriteLog(format_str("AutomationStop for ReportID %d skipped: no such report", id));
        it = ctx.m_mapAutomationStop.erase(it);
        continue;
      }
      ++it;
      if (CheckReportLeft(id, false)) {
        WriteLog(format_str("AutomationStop After Finish : ReportID %d", id));
        StartFinishing(id);
      }
    }

    std::size_t k = 0;
    while (static_cast<std::int64_t>(k) < ctx.m_nMaxProcessCnt.load() && k < m_vecThread.size()) {
      PoolEntry& e = m_vecThread[k];
      if (e.data.pThread) e.data.nState = e.data.pThread->ThreadState();
      switch (e.data.nState) {
        case 0: {
          WriteLog(ReportPrefix(e.key) + "ServerManager - BeginThread");
          e.data.pThread = m_factory ? m_factory(e.data.nPort, e.data.nMobileID, e.data.nReportID,
                                                 e.data.nIndexID)
                                     : nullptr;
          if (!e.data.pThread) {
            // Nothing can run this entry: it is dropped like a finished one.
            e.data.nState = 2;
            continue;
          }
          for (auto& p : e.data.vData) {
            WriteLog(ReportPrefix(e.key) +
                     format_str("ServerManager - TovanThread data->second.pThread->OnPushBuffer "
                                "[0x%X]",
                                static_cast<unsigned>(p.size() > 4 ? p[4] : 0)));
            e.data.pThread->OnPushBuffer(std::move(p));
          }
          e.data.vData.clear();
          e.data.pThread->Resume();
          e.data.pThread->SetThreadState(1);
          e.data.nState = 1;
          ++k;
          break;
        }
        case 1:
          ++k;
          break;
        default: {
          const ReportKey key = e.key;
          if (e.data.pThread) reaped.push_back(std::move(e.data.pThread));
          m_vecThread.erase(m_vecThread.begin() + static_cast<std::ptrdiff_t>(k));
          // The worker run has ended: its log copies may be made anew.
          ctx.ReleaseCopies(key, true);
          WriteLog(ReportPrefix(key) + "TovanThread Finish");
          CheckReportLeft(key.nReportID, true);
          WriteLog(format_str("Not yet Running m_vecThread.size() : %d",
                              static_cast<int>(m_vecThread.size())));
          const auto flags = ctx.m_mapAutomationStop.find(key.nReportID);
          WriteLog(format_str("IsAutomationStop() : %d",
                              flags == ctx.m_mapAutomationStop.end()
                                  ? 0
                                  : static_cast<int>(flags->second.bAutomationStop)));
          for (const auto& r : m_vecThread) {
            WriteLog(format_str("Thread : Report ID[%d]  Mobile ID[%d]  Index ID[%d]",
                                r.key.nReportID, r.key.nMobileID,
                                static_cast<int>(r.key.nIndexID)));
          }
          break;
        }
      }
    }
    ctx.m_nPoolEntryCount = static_cast<std::int32_t>(m_vecThread.size());
  }
  // A finished thread has left its body; it is joined without the lock.
  for (auto& t : reaped) t->Join();
}

void ServerManager::ThreadPool() {
  while (ServerRun()) {
    PoolPass();
    for (;;) {
      {
        Lock lock(Ctx());
        if (!m_vecThread.empty()) break;
      }
      if (AnyReportToFinish()) break;
      if (!ServerRun()) return;
      Clock::SleepFor(kIdlePoolPause);
      // Finishers that are done are reaped while the pool is idle too.
      Lock lock(Ctx());
      ReapFinishers();
    }
    Clock::SleepFor(kPoolPause);
  }
}

}  // namespace server
