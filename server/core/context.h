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

  // The collection client's connection. Replies from any thread go out whole,
  // one at a time.
  void SetDMSocket(std::shared_ptr<platform::Socket> socket);
  std::shared_ptr<platform::Socket> DMSocket();
  bool SendToDM(const Packet& packet);

  // Replies of a report whose client cannot hear them now (no connection,
  // a broken one, a core restart that cut the report) are held for that
  // client and given to it when it is back. Its client is the connection
  // that comes from the address the report's packets came from and sends a
  // packet that names the report: its report id, or a mobile id the report
  // ran under (a keep-alive names nothing). The held replies of the report
  // go out, in order, just before that packet is handled, once. Held replies
  // are kept for kHeldReplyLife, at most kMaxHeldReplies in all.
  static constexpr platform::Clock::Duration kHeldReplyLife = std::chrono::hours(24);
  static constexpr std::size_t kMaxHeldReplies = 4096;
  // Sends a reply of the report (the id in its header), or holds it when it
  // cannot be sent, or when replies of the report are held already (they
  // go first). True when it went out now.
  bool SendForReport(const Packet& reply);
  void HoldForClient(Packet reply);
  // The receive thread notes from where each packet of a report came, and
  // under which mobile id.
  void NoteReportClient(std::int32_t reportId, std::int32_t mobileId, const std::string& address);
  // Before the receive thread hands on a packet (not a keep-alive) of the
  // connection from `address`: the held replies of the reports it names go
  // out. False when one could not be sent (the connection is broken; they
  // stay held, and the packet is not to be handled before them).
  bool DeliverHeldReplies(const std::string& address, std::int32_t reportId, std::int32_t mobileId);
  std::size_t HeldReplyCount();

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
    std::string folder;  // absolute, in normal form
  };
  void RecordOwnedFolder(std::int32_t reportId, const std::string& folder);
  void ForgetOwnedFolders(std::int32_t reportId);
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
  void WriteOwnedFolders();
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
  };
  struct ReportClient {
    std::string address;
    std::set<std::int32_t> mobiles;
    std::uint64_t seen = 0;  // when last noted, for dropping the oldest
  };
  static constexpr std::size_t kMaxReportClients = 4096;
  void DropExpiredHeld();  // m_heldMutex held
  std::mutex m_heldMutex;  // guards the two below
  std::deque<HeldReply> m_heldReplies;
  std::map<std::int32_t, ReportClient> m_mapReportClient;
  std::uint64_t m_nReportClientSeq = 0;
  std::set<std::int32_t> m_setEndedByRestart;  // guarded by the lock
};

}  // namespace server
