#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"
#include "server/core/packets.h"

namespace server {

// Writes the whole file through a private sibling (created 0600) and a
// rename: never readable by others, never seen half-written, and a link at
// the target is replaced, never followed. False when any step failed, with
// errno the reason.
bool WritePrivateFile(const std::string& path, const std::string& content);

// A FIFO of whole packets handed between threads; whoever holds a packet owns
// it. Guarded by the CServerContext lock.
using PacketQueue = std::deque<Packet>;

// Who uses a log copy in TEMP: the report whose Report Start made it, while
// the copy is being written and then while the report's worker reads it.
struct CopyUse {
  ReportKey key;
  bool handedOver = false;  // the report's end handed it to a worker
};

struct AutomationStopFlags {
  std::uint8_t bAutomationStop = 0;
  std::uint8_t StopReporting = 0;
};

// The process-wide state every server thread meets in. The object itself is
// the one recursive lock (usable with std::lock_guard / std::unique_lock).
class CServerContext {
 public:
  static CServerContext& GetInstance();
  // Destroys the instance as program end does; a later GetInstance builds a
  // fresh, empty one.
  static void DestroyInstance();

  void lock() { m_lock.lock(); }
  void unlock() { m_lock.unlock(); }
  bool try_lock() { return m_lock.try_lock(); }

  std::string GetWorkingDirectory();
  void SetWorkingDirectory(std::string dir);

  // Fills the first empty model-path slot of (report, mobile). Call with the
  // lock held.
  void SetModelPath(std::int32_t reportId, std::int32_t mobileId, const std::string& path);
  void SetAutomationStop(std::uint8_t bAutomationStop, std::uint8_t stopReporting,
                         std::int32_t reportId);
  // Inserts a zero entry for a report that has none.
  bool IsAutomationStop(std::int32_t reportId);
  void ClearAutomationStop(std::int32_t reportId);

  // The collection client's connection being served, and the address it
  // comes from. Replies from any thread go out whole, one at a time.
  void SetDMSocket(std::shared_ptr<platform::Socket> socket, std::string address = {});
  std::shared_ptr<platform::Socket> DMSocket();
  // The connection served has ended (it is still to be closed): replies are
  // held from now on, not sent into it.
  void EndServed();

  // A reply of a report goes only to that report's client. The connection
  // served is the report's client when it comes from the address the
  // report's packets came from and has sent a packet (a keep-alive counts:
  // one collection client is served at a time), unless it has named a mobile
  // id the report did not run under; one that names the report, by its id or
  // one of its mobile ids, is its client outright (from that address). A
  // reply that its client cannot hear now (another client is served, none
  // is, the send fails, a core restart cut the report) is held for it and
  // given, in order and before any newer reply of the report, as soon as its
  // client is served: on its first packet of any kind. A connection that
  // sends nothing takes nothing. Held replies are kept for kHeldReplyLife, at
  // most kMaxHeldReplies in all.
  static constexpr platform::Clock::Duration kHeldReplyLife = std::chrono::hours(24);
  static constexpr std::size_t kMaxHeldReplies = 4096;
  // Sends a reply of the report (the id in its header) when its client is
  // served and nothing of the report waits before it, else holds it. True
  // when it went out now.
  bool SendForReport(const Packet& reply);
  // Holds a reply for its report's client without trying the connection.
  void HoldForClient(Packet reply);
  // The receive thread notes from where each packet of a report came, and
  // under which mobile id.
  void NoteReportClient(std::int32_t reportId, std::int32_t mobileId, const std::string& address);
  // The receive thread, for every whole packet of the connection served,
  // before the packet is handled: with `names`, the packet names its report
  // and mobile id (a keep-alive names nothing). The held replies of the
  // reports whose client the connection now is go out. False when one could
  // not be sent (the connection is broken; they stay held, and the packet is
  // not to be handled before them).
  bool ClientPacket(const DMPacketHeader& header, bool names);
  std::size_t HeldReplyCount();
  // At the server's stop: says in the log, per report, how many held
  // replies are dropped with it.
  void SayDroppedHeldReplies();

  // Report ids whose report a core restart ended and answered with its final
  // reply. What the client sends for such an id afterwards (the report's
  // end, an Automation Start or Stop) belongs to the report that is over and
  // finds nothing held, so that it is not finished twice; a Report Start
  // begins a new report under the id. Each takes the lock.
  void MarkEndedByRestart(std::int32_t reportId);
  bool IsEndedByRestart(std::int32_t reportId);
  void NewReportStarted(std::int32_t reportId);

  // Forgets the copies that `key` uses: with handedOver those its ended
  // worker run read, else those still being written (a report dropped before
  // its end). Takes the lock.
  void ReleaseCopies(const ReportKey& key, bool handedOver);

  // The model folders of live reports, also kept in a file of the work
  // folder, so that a server started after this one ended unfinished (a
  // kill, a crash) can remove what no report owns any more. Each is kept
  // with its device and inode, so that only the folder this server recorded
  // is ever removed, not another one that took its name. Take the lock.
  struct OwnedFolder {
    std::int32_t reportId = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string folder;   // absolute, in normal form
    bool marked = false;  // this server made its kUnfinishedMark
  };
  // Left in a listed folder while its report runs: a later start removes a
  // listed folder only when it still holds it, so that a folder whose report
  // has finished (kept for the operator) stays even when no write of the
  // list could record that. Taking the mark away needs no room on the disk.
  static constexpr const char* kUnfinishedMark = ".TovanServer.unfinished";
  void RecordOwnedFolder(std::int32_t reportId, const std::string& folder);
  // The report is over: its folders that are still there (kept for the
  // operator) are never to be removed by a later start. Their mark goes,
  // and they leave the list, rewritten; where that fails their lines are
  // struck out in place (or, failing that, the list removed). Whatever
  // could not be recorded is said in the log with the folder's path.
  void ForgetOwnedFolders(std::int32_t reportId);
  // Test seam: with a non-zero error number every write of the list (the
  // rewrite, a strike, its removal) fails with it, as on a full or
  // read-only Settings.
  static void FailListWritesForTest(int error);
  // Whether the folder (its path resolved, checked by the caller) still
  // holds the mark this server left for `owned`: a regular file of the
  // server's user, not a link, naming the report, device and inode.
  static bool HoldsUnfinishedMark(const std::string& folder, const OwnedFolder& owned);
  // Reads and removes the file an earlier server of the work folder left;
  // call before the core starts. The file is read only when it is a regular
  // file of the server's user, not itself a link; Settings may be a link to
  // a folder of the server's user (the lock follows it too). A file that
  // cannot be read is said in the log and left alone. Lines naming a folder
  // outside this work folder (a server of another work folder sharing the
  // linked Settings) are not returned but kept in the file. Only lines of the form this
  // server writes ("<id>\t<device>\t<inode>\t<absolute folder>", a 32-bit id,
  // a path in normal form whose backslashes, tabs, line feeds and carriage
  // returns are written \\, \t, \n and \r, so any name is listed) are returned; every other line is
  // said in the log with the reason (a line of an older server, without device and inode, too).
  std::vector<OwnedFolder> TakeOwnedFoldersOfEarlierRun(const std::string& workFolder);
  // <work>/Settings/ServerOwnedFolders.txt
  static std::string OwnedFoldersFile(const std::string& workFolder);

  // Maps guarded by the lock.
  // Log copy file names (in TEMP) that a live report uses: no other report
  // may replace them.
  std::map<std::string, CopyUse> m_mapCopyInUse;
  std::map<std::int32_t, std::multimap<std::int32_t, std::string>> m_mapModelPath;
  std::map<std::int32_t, FTPInfo> m_mapFTPInfo;
  std::map<std::int32_t, AutomationStopFlags> m_mapAutomationStop;

  // Flags and counters polled without the lock.
  std::atomic<bool> m_bServerRun{false};
  std::atomic<bool> m_bKeepAliveRestart{false};
  std::atomic<std::int32_t> m_nDisplayState{1};
  // Sets m_nDisplayState unless the window is closing (-1): once a close has
  // begun no thread of the server may bring the state back.
  void ShowState(std::int32_t state) {
    std::int32_t now = m_nDisplayState.load();
    while (now != -1 && !m_nDisplayState.compare_exchange_weak(now, state)) {
    }
  }
  std::atomic<std::int32_t> m_nMaxProcessCnt{0};
  std::atomic<std::int32_t> m_nPoolEntryCount{0};
  std::atomic<std::int32_t> m_nBatchSummary{0};
  std::atomic<std::int32_t> m_bFinishing{0};
  std::atomic<std::int32_t> m_nClientPortCounter{0};
  std::atomic<std::int32_t> m_nPsExcuteMode{0};
  std::atomic<std::int32_t> m_nPsExcuteCheckTime{10};
  std::atomic<std::int32_t> m_nPsExcutePlusCpuMin{0};
  std::atomic<std::int32_t> m_nPsExcutePlusCpuMax{0};
  std::atomic<std::int32_t> m_nPsExcuteMinusCpuMin{0};
  std::atomic<std::int32_t> m_nPsExcuteMinusCpuMax{0};
  // Set once the start settings have been read from the file in this process.
  std::atomic<bool> m_bStartSettingsRead{false};

 private:
  CServerContext() = default;
  ~CServerContext() = default;

  std::recursive_mutex m_lock;
  std::string m_strWorkingDirectory;
  std::mutex m_dmMutex;      // guards m_sockDM
  std::mutex m_dmSendMutex;  // one reply at a time on the stream
  std::shared_ptr<platform::Socket> m_sockDM;
  bool WriteOwnedFolders();                 // false when the list on disk is not the one in memory
  std::vector<OwnedFolder> m_ownedFolders;  // guarded by the lock
  // Listed by a server of another working folder that shares Settings with
  // this one (through a link): kept in the list for that server to remove.
  std::vector<OwnedFolder> m_otherOwnedFolders;  // guarded by the lock
  bool m_saidListNotReadBack = false;            // guarded by the lock
  struct HeldReply {
    Packet reply;
    std::int32_t reportId = 0;
    std::string client;              // the address; empty: not known
    std::set<std::int32_t> mobiles;  // mobile ids that name the report
    platform::Clock::TimePoint since;
    std::uint64_t seq = 0;
    bool held = false;  // its client could not hear it when it was made
  };
  // The connection being served, as far as it has shown whose it is.
  struct ServedClient {
    std::shared_ptr<platform::Socket> socket;
    std::string address;
    bool sentPacket = false;
    std::set<std::int32_t> reports;  // report ids its packets named
    std::set<std::int32_t> mobiles;  // mobile ids its packets named
  };
  // m_heldMutex held; `mobiles`: those the report ran under.
  bool IsServedClient(const HeldReply& h, const std::set<std::int32_t>& mobiles) const;
  // Sends, one thread at a time and without m_heldMutex during a send,
  // every waiting reply whose client is served, in order; returns at once
  // when another thread is doing so. False when a send failed. `lock` holds
  // m_heldMutex.
  bool DeliverToServed(std::unique_lock<std::mutex>& lock);
  void Append(Packet reply, bool held);  // m_heldMutex held
  struct ReportClient {
    std::string address;
    std::set<std::int32_t> mobiles;
    std::uint64_t seen = 0;  // when last noted, for dropping the oldest
  };
  static constexpr std::size_t kMaxReportClients = 4096;
  void DropExpiredHeld();  // m_heldMutex held
  std::mutex m_heldMutex;  // guards the members below up to m_nReportClientSeq
  std::deque<HeldReply> m_heldReplies;
  ServedClient m_served;
  std::uint64_t m_nHeldSeq = 0;
  bool m_delivering = false;  // a thread sends what its client is served
  std::map<std::int32_t, ReportClient> m_mapReportClient;
  std::uint64_t m_nReportClientSeq = 0;
  std::set<std::int32_t> m_setEndedByRestart;  // guarded by the lock
};

}  // namespace server
