#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "server/core/context.h"
#include "server/core/packets.h"

namespace server {

// One local copy of a test's log in the TEMP folder.
class LogCopy {
 public:
  LogCopy() = default;
  ~LogCopy() { Close(); }
  LogCopy(const LogCopy&) = delete;
  LogCopy& operator=(const LogCopy&) = delete;

  // Creates the file empty (an existing file is replaced; a link is never
  // followed).
  bool Open(const std::string& path);
  bool IsOpen() const { return m_fd >= 0; }
  // Records are gathered and written in large pieces; Flush writes what is
  // held (the operate thread does so whenever it runs out of packets), and
  // Close does too, so a closed copy always holds every record. Each returns
  // false once the copy is no longer whole (or was never opened); Error()
  // then holds the reason.
  bool Write(ByteView bytes);
  bool Flush();
  bool Close();
  const std::string& Path() const { return m_path; }
  // The system's error number of the first failed open, write or close; 0
  // while the copy is whole.
  int Error() const { return m_error; }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  bool WriteOut(const std::uint8_t* p, std::size_t n);
  bool Fail(int error);

  int m_fd = -1;
  int m_error = 0;
  std::string m_path;
  std::vector<std::uint8_t> m_buffer;
};

// The server's side of the collection-client (DM) connection: a listener that
// serves one client at a time, and per connection a receive thread that
// reassembles packets and an operate thread that acts on them.
class CDMReceive {
 public:
  // Copies a record can address: SIM slots 1 to 7.
  static constexpr int kMaxSimCount = 7;
  // Real-time slice in which the receive thread looks at its flags again.
  static constexpr std::chrono::milliseconds kPollSlice{100};

  CDMReceive() = default;
  ~CDMReceive();
  CDMReceive(const CDMReceive&) = delete;
  CDMReceive& operator=(const CDMReceive&) = delete;

  void SetSendQueue(PacketQueue* queue) { m_queueSend = queue; }

  // Returns false when the listener cannot be set up, true once
  // m_bServerRun has gone false or CloseSockets was called after the loop
  // began (it wakes a blocked accept, and one not yet begun never blocks).
  bool AcceptLoop();
  void RecvLoop();
  void OperateFromDM();

  // Wakes the accept loop and ends the current connection.
  void CloseSockets();
  // The port the listener is bound to; 0 while not listening. With
  // ServerPort 0, every run of the accept loop after the first listens on
  // the port the first one was given, unless it has been taken meanwhile
  // (the new port is then said in the log, on standard error and, as the
  // first was, on standard output).
  int ListeningPort() const { return m_nListenPort.load(); }
  // How the accept loop's listener stands: not (yet) set up, listening on
  // ListeningPort(), or failed (ListenFailure() says on which address and
  // port, and why). The loop's end makes it pending again.
  enum class ListenState { kPending, kListening, kFailed };
  ListenState ListenOutcome() const;
  std::string ListenFailure() const;

  // The operate thread's per-report state (guarded by the CServerContext
  // lock). Copy number 0 is the single copy, 1 to n the per-SIM copies.
  std::map<ReportKey, PacketQueue> m_vecQueuePool;
  std::map<ReportKey, std::map<int, std::shared_ptr<LogCopy>>> m_mapDRM;
  std::map<ReportKey, std::int32_t> m_mapSimCount;
  // Started reports of which a copy is not whole.
  std::set<ReportKey> m_setCopyFault;
  // Reports of this connection whose data came without a Report Start, and
  // whose client has been told so.
  std::set<ReportKey> m_setNoStart;
  // Packets from the receive thread to the operate thread (guarded by the
  // CServerContext lock).
  PacketQueue m_queueOperate;
  std::atomic<bool> m_bStopOperate{false};

 private:
  void HandleReceived(std::uint8_t* area, std::size_t& held, long long& lastPacketMs);
  void KeepAliveLost(long long gapMs);
  void Queue(Packet packet, std::set<ReportKey>& loggedKeys);

  // Operate handlers, called with the CServerContext lock held.
  void OnReportStart(Packet packet, std::set<ReportKey>& queuedDM);
  void OnDMMessage(Packet packet, std::set<ReportKey>& queuedDM);
  void OnReportEnd(Packet packet, std::set<ReportKey>& queuedDM);
  void OnFTPInfo(Packet packet, const std::string& iniPath);
  void OnAutomationStart(Packet packet);
  void OnAutomationStop(Packet packet);
  void PushSend(Packet packet);
  // Closes the key's copies; false when one of them is not whole.
  bool CloseCopies(const ReportKey& key);
  // Logs a copy that is not whole and tells the collection client, once per
  // report; the report is then not handed to a worker at its end.
  void CopyFailed(const ReportKey& key, const LogCopy& copy);
  void ReportFault(const ReportKey& key, const std::string& why);
  // Data of a report this server has not seen start (its start went to a
  // server that has ended since): the client is told once that no report
  // will come of it.
  void NoStartFault(const ReportKey& key);
  void ForgetKey(const ReportKey& key, const char* what);
  std::string TempFolder() const;

  void ListenFailed(const std::string& address, const std::string& port, const std::string& why);

  platform::Socket m_sockListen;
  std::atomic<int> m_nListenPort{0};
  // The port the system chose for ServerPort 0 at the first start, and on
  // which address: later runs of the accept loop listen on it again.
  std::atomic<int> m_nKeptPort{0};
  std::string m_strKeptAddress;  // the accept loop's thread only
  std::atomic<bool> m_bCloseRequested{false};
  std::atomic<ListenState> m_listenState{ListenState::kPending};
  mutable std::mutex m_listenMutex;
  std::string m_strListenFailure;
  std::shared_ptr<platform::Socket> m_sockDM;
  // The address of the connection served; set before its threads start.
  std::string m_strPeer;
  PacketQueue* m_queueSend = nullptr;
  std::condition_variable_any m_operateWake;
};

}  // namespace server
