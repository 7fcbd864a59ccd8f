#include "server/core/context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <sstream>
#include <type_traits>

#include "platform/file_read.h"
#include "platform/paths.h"
#include "server/base/log.h"
#include "server/base/whole_number.h"

namespace server {
namespace {

alignas(CServerContext) unsigned char g_storage[sizeof(CServerContext)];
// 0 never built, 1 alive, 2 destroyed.
std::atomic<int> g_state{0};

std::mutex& InstanceMutex() {
  static auto* mu = new std::mutex;  // outlives every static destructor
  return *mu;
}

CServerContext* Instance() {
  return std::launder(reinterpret_cast<CServerContext*>(g_storage));
}

void DestroyAtExit() {
  CServerContext::DestroyInstance();
}

}  // namespace

// The upload settings hold the FTP password: created 0600 by mkostemp, so
// never readable by others, not even for a moment.
bool WritePrivateFile(const std::string& path, const std::string& content) {
  std::string tmpl = path + ".XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  bool ok = true;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    errno = error;  // the reason of the step that failed, for the caller
  }
  return ok;
}

CServerContext& CServerContext::GetInstance() {
  if (g_state.load(std::memory_order_acquire) == 1) return *Instance();
  std::lock_guard<std::mutex> lock(InstanceMutex());
  if (g_state.load(std::memory_order_relaxed) != 1) {
    new (g_storage) CServerContext();
    std::atexit(DestroyAtExit);
    g_state.store(1, std::memory_order_release);
  }
  return *Instance();
}

void CServerContext::DestroyInstance() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  if (g_state.load() != 1) return;
  g_state.store(2, std::memory_order_release);
  Instance()->~CServerContext();
}

std::string CServerContext::GetWorkingDirectory() {
  std::lock_guard<CServerContext> lock(*this);
  return m_strWorkingDirectory;
}

void CServerContext::SetWorkingDirectory(std::string dir) {
  std::lock_guard<CServerContext> lock(*this);
  m_strWorkingDirectory = std::move(dir);
}

void CServerContext::SetModelPath(std::int32_t reportId, std::int32_t mobileId,
                                  const std::string& path) {
  std::lock_guard<CServerContext> lock(*this);
  const auto it = m_mapModelPath.find(reportId);
  if (it == m_mapModelPath.end()) {
    WriteLog(format_str("Run TovanThread::SetModelPath - Not found ReportID: %d", reportId));
    return;
  }
  auto [b, e] = it->second.equal_range(mobileId);
  for (; b != e; ++b) {
    if (b->second.empty()) {
      b->second = path;
      return;
    }
  }
}

void CServerContext::SetAutomationStop(std::uint8_t bAutomationStop, std::uint8_t stopReporting,
                                       std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  auto& f = m_mapAutomationStop[reportId];
  f.bAutomationStop = bAutomationStop;
  f.StopReporting = stopReporting;
}

bool CServerContext::IsAutomationStop(std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  return m_mapAutomationStop[reportId].bAutomationStop != 0;
}

void CServerContext::ClearAutomationStop(std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  m_mapAutomationStop.erase(reportId);
}

void CServerContext::ReleaseCopies(const ReportKey& key, bool handedOver) {
  std::lock_guard<CServerContext> lock(*this);
  std::erase_if(m_mapCopyInUse, [&](const auto& entry) {
    return entry.second.key == key && entry.second.handedOver == handedOver;
  });
}

void CServerContext::SetDMSocket(std::shared_ptr<platform::Socket> socket, std::string address) {
  std::lock_guard<std::mutex> held(m_heldMutex);
  // A new connection has shown nothing of whose it is yet.
  m_served = ServedClient();
  if (socket) {
    m_served.socket = socket;
    m_served.address = std::move(address);
  }
  std::lock_guard<std::mutex> lock(m_dmMutex);
  m_sockDM = std::move(socket);
}

void CServerContext::EndServed() {
  std::lock_guard<std::mutex> held(m_heldMutex);
  m_served = ServedClient();
}

std::shared_ptr<platform::Socket> CServerContext::DMSocket() {
  std::lock_guard<std::mutex> lock(m_dmMutex);
  return m_sockDM;
}

void CServerContext::DropExpiredHeld() {
  const auto now = platform::Clock::Now();
  while (!m_heldReplies.empty() && (now - m_heldReplies.front().since >= kHeldReplyLife ||
                                    m_heldReplies.size() > kMaxHeldReplies)) {
    const HeldReply& h = m_heldReplies.front();
    const DMPacketHeader hd = DMPacketHeader::Read(h.reply);
    WriteLog(format_str(
        "Report ID[%d] : a held reply (command 0x%X, status %d) is dropped: its client did not "
        "come back %s",
        h.reportId, hd.Command, ParseReply(h.reply).nStatus,
        m_heldReplies.size() > kMaxHeldReplies ? "before too many replies were held"
                                               : "within a day"));
    m_heldReplies.pop_front();
  }
}

void CServerContext::Append(Packet reply, bool held) {
  const DMPacketHeader h = DMPacketHeader::Read(reply);
  HeldReply entry;
  entry.reportId = h.nReportID;
  entry.since = platform::Clock::Now();
  entry.seq = ++m_nHeldSeq;
  entry.held = held;
  if (const auto it = m_mapReportClient.find(h.nReportID); it != m_mapReportClient.end()) {
    entry.client = it->second.address;
    entry.mobiles = it->second.mobiles;
  }
  if (h.nMobileID != 0) entry.mobiles.insert(h.nMobileID);
  entry.reply = std::move(reply);
  m_heldReplies.push_back(std::move(entry));
  DropExpiredHeld();
}

void CServerContext::HoldForClient(Packet reply) {
  std::lock_guard<std::mutex> lock(m_heldMutex);
  Append(std::move(reply), true);
}

bool CServerContext::IsServedClient(const HeldReply& h,
                                    const std::set<std::int32_t>& mobiles) const {
  const ServedClient& c = m_served;
  if (!c.socket || !c.sentPacket) return false;
  // Never to another address than the one the report's packets came from.
  if (!h.client.empty() && h.client != c.address) return false;
  if (c.reports.count(h.reportId) != 0) return true;
  for (const std::int32_t m : c.mobiles) {
    if (mobiles.count(m) != 0) return true;
  }
  // Not named: the report's client back from its address, unless it has
  // shown itself another phone's.
  if (h.client.empty()) return false;
  return std::all_of(c.mobiles.begin(), c.mobiles.end(),
                     [&mobiles](std::int32_t m) { return mobiles.count(m) != 0; });
}

bool CServerContext::DeliverToServed(std::unique_lock<std::mutex>& lock) {
  // One delivery at a time keeps each report's replies in their order. A
  // thread that finds one under way leaves its reply to it: the delivering
  // thread looks again, under the lock, before it stops. The send itself
  // runs without the lock.
  if (m_delivering) return true;
  m_delivering = true;
  bool ok = true;
  for (;;) {
    DropExpiredHeld();
    // The mobile ids a report ran under, from all its replies (its final
    // reply names none).
    std::map<std::int32_t, std::set<std::int32_t>> mobiles;
    for (const HeldReply& h : m_heldReplies) {
      mobiles[h.reportId].insert(h.mobiles.begin(), h.mobiles.end());
    }
    // A report's reply never passes one of the report's that still waits.
    std::set<std::int32_t> waiting;
    auto it = m_heldReplies.begin();
    for (; it != m_heldReplies.end(); ++it) {
      if (waiting.count(it->reportId) != 0) continue;
      if (IsServedClient(*it, mobiles[it->reportId])) break;
      waiting.insert(it->reportId);
    }
    if (it == m_heldReplies.end()) break;
    const std::uint64_t seq = it->seq;
    const bool wasHeld = it->held;
    const std::int32_t report = it->reportId;
    const Packet reply = it->reply;
    const auto sock = m_served.socket;
    const std::string address = m_served.address;
    lock.unlock();
    bool sent = false;
    if (sock->IsValid()) {
      std::lock_guard<std::mutex> send(m_dmSendMutex);
      sent = sock->SendAll(reply.data(), reply.size());
    }
    lock.lock();
    if (!sent) {
      ok = false;  // the connection is broken: what waits stays held
      break;
    }
    if (wasHeld) {
      WriteLog(format_str("Report ID[%d] : held reply (command 0x%X) given to its client [%s]",
                          report, DMPacketHeader::Read(reply).Command, LogText(address).c_str()));
    }
    std::erase_if(m_heldReplies, [seq](const HeldReply& h) { return h.seq == seq; });
  }
  // What is left waits for a client that is not served.
  for (HeldReply& h : m_heldReplies) h.held = true;
  m_delivering = false;
  return ok;
}

bool CServerContext::SendForReport(const Packet& reply) {
  std::unique_lock<std::mutex> lock(m_heldMutex);
  Append(reply, false);
  const std::uint64_t seq = m_nHeldSeq;
  if (m_delivering) return false;  // the thread delivering sends it, when it can
  DeliverToServed(lock);
  // Gone: sent (or dropped as the oldest of too many).
  return std::none_of(m_heldReplies.begin(), m_heldReplies.end(),
                      [seq](const HeldReply& h) { return h.seq == seq; });
}

void CServerContext::NoteReportClient(std::int32_t reportId, std::int32_t mobileId,
                                      const std::string& address) {
  std::lock_guard<std::mutex> lock(m_heldMutex);
  ReportClient& c = m_mapReportClient[reportId];
  if (c.address != address) c.mobiles.clear();
  c.address = address;
  if (mobileId != 0) c.mobiles.insert(mobileId);
  c.seen = ++m_nReportClientSeq;
  if (m_mapReportClient.size() > kMaxReportClients) {
    auto oldest = m_mapReportClient.begin();
    for (auto it = m_mapReportClient.begin(); it != m_mapReportClient.end(); ++it) {
      if (it->second.seen < oldest->second.seen) oldest = it;
    }
    m_mapReportClient.erase(oldest);
  }
}

bool CServerContext::ClientPacket(const DMPacketHeader& header, bool names) {
  std::unique_lock<std::mutex> lock(m_heldMutex);
  m_served.sentPacket = true;
  if (names) {
    m_served.reports.insert(header.nReportID);
    if (header.nMobileID != 0) m_served.mobiles.insert(header.nMobileID);
  }
  return DeliverToServed(lock);
}

std::size_t CServerContext::HeldReplyCount() {
  std::lock_guard<std::mutex> lock(m_heldMutex);
  return m_heldReplies.size();
}

void CServerContext::SayDroppedHeldReplies() {
  std::lock_guard<std::mutex> lock(m_heldMutex);
  std::map<std::int32_t, int> dropped;
  for (const HeldReply& h : m_heldReplies) ++dropped[h.reportId];
  for (const auto& [report, count] : dropped) {
    WriteLog(format_str(
        "Report ID[%d] : %d held repl%s dropped at the server's stop: its client did not come back",
        report, count, count == 1 ? "y" : "ies"));
  }
  m_heldReplies.clear();
}

void CServerContext::MarkEndedByRestart(std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  m_setEndedByRestart.insert(reportId);
}

bool CServerContext::IsEndedByRestart(std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  return m_setEndedByRestart.count(reportId) != 0;
}

void CServerContext::NewReportStarted(std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  m_setEndedByRestart.erase(reportId);
}

std::string CServerContext::OwnedFoldersFile(const std::string& workFolder) {
  return platform::paths::Join(platform::paths::Join(workFolder, "Settings"),
                               "ServerOwnedFolders.txt");
}

namespace {

std::atomic<int> g_failListWrites{0};

// What a folder's mark holds: the line that ties it to its report and to
// this very folder, so that a file of that name the server did not write
// is never taken for one.
std::string MarkText(std::int32_t reportId, std::uint64_t device, std::uint64_t inode) {
  return std::to_string(reportId) + "\t" + std::to_string(device) + "\t" + std::to_string(inode) +
         "\n";
}

}  // namespace

bool CServerContext::HoldsUnfinishedMark(const std::string& folder, const OwnedFolder& owned) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  struct stat st {};
  std::string text;
  int e = 0;
  const bool read = ::fstatat(dir, kUnfinishedMark, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    platform::ReadRegularFileAt(dir, kUnfinishedMark, 256, &text, &e, false) ==
                        platform::FileRead::kRead;
  ::close(dir);
  return read && text == MarkText(owned.reportId, owned.device, owned.inode);
}

void CServerContext::FailListWritesForTest(int error) {
  g_failListWrites = error;
}

void CServerContext::RecordOwnedFolder(std::int32_t reportId, const std::string& folder) {
  std::lock_guard<CServerContext> lock(*this);
  if (folder.empty()) return;
  for (const auto& o : m_ownedFolders) {
    if (o.reportId == reportId && o.folder == folder) return;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (dir < 0 || ::fstat(dir, &st) != 0) {
    if (dir >= 0) ::close(dir);
    WriteLog(format_str("Model folder %s of report %d not listed: no longer a folder",
                        LogText(folder).c_str(), reportId));
    return;
  }
  OwnedFolder owned{reportId, static_cast<std::uint64_t>(st.st_dev),
                    static_cast<std::uint64_t>(st.st_ino), folder, false};
  for (const auto& o : m_ownedFolders) {
    // Another live report's folder: its mark serves both.
    if (o.device == owned.device && o.inode == owned.inode && o.marked) owned.marked = true;
  }
  if (!owned.marked) {
    const int fd =
        ::openat(dir, kUnfinishedMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      owned.marked = true;
      const std::string text = MarkText(reportId, owned.device, owned.inode);
      const ssize_t n = ::write(fd, text.data(), text.size());
      const int e = n < 0 ? errno : ENOSPC;
      ::close(fd);
      if (n != static_cast<ssize_t>(text.size())) {
        WriteLog(
            format_str("Model folder %s of report %d cannot be marked (%s): it is not "
                       "removed should this server end unfinished",
                       LogText(folder).c_str(), reportId, std::strerror(e)));
      }
    } else {
      WriteLog(
          format_str("Model folder %s of report %d cannot be marked (%s): it is not removed "
                     "should this server end unfinished",
                     LogText(folder).c_str(), reportId, std::strerror(errno)));
    }
  }
  ::close(dir);
  m_ownedFolders.push_back(std::move(owned));
  WriteOwnedFolders();
}

namespace {

// Strikes out, in the list as it stands, the lines of these folders: one
// byte each, written over the line's first, so that it needs no room a full
// disk would refuse. True when every line of them found is struck.
bool StrikeListed(const std::string& file, const std::vector<CServerContext::OwnedFolder>& folders);

// Removes the list; true when no list stands at its name afterwards. Only
// the list the server writes, a regular file, is removed: what else stands
// there (a pipe, a folder) is not the server's, no start reads it as a
// list, and it stays.
bool RemoveList(const std::string& file, bool* other = nullptr) {
  struct stat at {};
  if (::lstat(file.c_str(), &at) != 0) return errno == ENOENT;
  if (!S_ISREG(at.st_mode)) {
    if (other) *other = true;
    return true;
  }
  return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

void CServerContext::ForgetOwnedFolders(std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  std::vector<OwnedFolder> gone;
  for (auto it = m_ownedFolders.begin(); it != m_ownedFolders.end();) {
    if (it->reportId != reportId) {
      ++it;
      continue;
    }
    gone.push_back(std::move(*it));
    it = m_ownedFolders.erase(it);
  }
  if (gone.empty()) return;
  // The folders still there are kept (for the operator, or not the
  // server's to remove).
  std::vector<OwnedFolder> kept;
  for (const OwnedFolder& o : gone) {
    struct stat st {};
    if (::lstat(o.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_dev) == o.device &&
        static_cast<std::uint64_t>(st.st_ino) == o.inode) {
      kept.push_back(o);
    }
  }
  const std::string file = OwnedFoldersFile(m_strWorkingDirectory);
  const bool rewritten = WriteOwnedFolders();
  bool struck = rewritten || kept.empty() || StrikeListed(file, kept);
  if (!struck) {
    const int e = g_failListWrites.load();
    bool other = false;
    struck = e == 0 && RemoveList(file, &other);
    if (other) {
      WriteLog(format_str("The list of model folders %s is not a regular file: no start reads it",
                          LogText(file).c_str()));
    } else if (struck) {
      WriteLog(
          format_str("The list of model folders %s is removed: it could not be rewritten "
                     "without the folders kept for the operator",
                     LogText(file).c_str()));
    }
  }
  for (const OwnedFolder& o : kept) {
    // The mark goes too, whatever became of the list: taking it away needs
    // no room, and a later start removes no folder without it.
    bool unmarked = true;
    const bool shared =
        std::any_of(m_ownedFolders.begin(), m_ownedFolders.end(),
                    [&o](const auto& x) { return x.device == o.device && x.inode == o.inode; });
    const int dir = ::open(o.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (dir >= 0 && ::fstat(dir, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == o.device &&
        static_cast<std::uint64_t>(st.st_ino) == o.inode) {
      struct stat mark {};
      const bool present = ::fstatat(dir, kUnfinishedMark, &mark, AT_SYMLINK_NOFOLLOW) == 0;
      // Only the mark this server made, and none a live report still needs.
      if (present && o.marked && !shared) {
        unmarked = ::unlinkat(dir, kUnfinishedMark, 0) == 0 || errno == ENOENT;
      } else {
        unmarked = !present || !o.marked;
      }
      // A file of that name the server did not make is no mark of its own
      // (HoldsUnfinishedMark reads what it holds), but it cannot be told
      // apart here: it is not counted as recorded.
      if (present && !o.marked) unmarked = false;
    }
    if (dir >= 0) ::close(dir);
    if (rewritten) continue;
    if (struck) {
      WriteLog(
          format_str("Model folder %s of report %d is kept for the operator: struck out of "
                     "the list",
                     LogText(o.folder).c_str(), reportId));
    } else if (unmarked) {
      WriteLog(
          format_str("Model folder %s of report %d is kept for the operator: still in the "
                     "list, but without its mark no later start removes it",
                     LogText(o.folder).c_str(), reportId));
    } else {
      WriteLog(
          format_str("Model folder %s of report %d is kept for the operator, but nothing "
                     "could record it: a server started after this one ended unfinished "
                     "may remove it",
                     LogText(o.folder).c_str(), reportId));
    }
  }
}

namespace {

// A folder in the list, one entry a line: the characters that would break
// the line or its fields are escaped, and so is the escape character, so
// that every name reads back as it was.
std::string EscapeListedFolder(const std::string& folder) {
  std::string out;
  for (const char c : folder) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The folder EscapeListedFolder wrote; nothing for an escape it never writes.
std::optional<std::string> UnescapeListedFolder(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string ListText(const std::vector<CServerContext::OwnedFolder>& folders) {
  std::string text;
  for (const auto& o : folders) {
    text += std::to_string(o.reportId) + "\t" + std::to_string(o.device) + "\t" +
            std::to_string(o.inode) + "\t" + EscapeListedFolder(o.folder) + "\n";
  }
  return text;
}

// Why a Settings folder that is a link is not one to keep the list in: a
// folder of another user may hold a list of that user's choosing. Empty when
// it is no link, or a link to a folder of the server's user. `settings` is
// the folder as opened, or -1 to open it here.
std::string LinkedSettingsProblem(const std::string& settingsPath, int settings) {
  struct stat link {};
  if (::lstat(settingsPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
  struct stat st {};
  const int rc = settings >= 0 ? ::fstat(settings, &st) : ::stat(settingsPath.c_str(), &st);
  if (rc != 0) return settingsPath + " is a link that leads nowhere: " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return settingsPath + " is a link to no folder";
  if (st.st_uid != ::geteuid()) {
    return settingsPath + " is a link to a folder of another user (uid " +
           std::to_string(st.st_uid) + ")";
  }
  return {};
}

// Whether a listed folder lies inside the work folder, spelled either way
// (the list holds the resolved path).
bool InsideWorkFolder(const std::string& folder, const std::string& work) {
  std::error_code ec;
  const std::string real = std::filesystem::canonical(work, ec).string();
  for (const std::string& w :
       {std::filesystem::path(work).lexically_normal().string(), ec ? std::string() : real}) {
    if (w.empty()) continue;
    const std::string prefix = w.back() == '/' ? w : w + "/";
    if (folder.size() > prefix.size() && folder.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace

bool CServerContext::WriteOwnedFolders() {
  const std::string work = m_strWorkingDirectory;
  if (work.empty()) return true;
  const std::string file = OwnedFoldersFile(work);
  const int failing = g_failListWrites.load();
  if (m_ownedFolders.empty() && m_otherOwnedFolders.empty()) {
    if (failing == 0 && RemoveList(file)) return true;
    const int e = failing != 0 ? failing : errno;
    WriteLog(format_str("Cannot remove the list of model folders %s: %s", LogText(file).c_str(),
                        std::strerror(e)));
    return false;
  }
  const std::string text = ListText(m_ownedFolders) + ListText(m_otherOwnedFolders);
  const std::string settings = platform::paths::Join(work, "Settings");
  ::mkdir(settings.c_str(), 0755);
  // Said when it matters: a server started after this one ended unfinished
  // would leave these folders (and the FTP password in them).
  if (!m_saidListNotReadBack) {
    if (const std::string why = LinkedSettingsProblem(settings, -1); !why.empty()) {
      m_saidListNotReadBack = true;
      WriteLog(format_str(
          "The list of model folders is kept in %s, but a server started after this one ended "
          "unfinished will not read it: %s",
          LogText(file).c_str(), LogText(why).c_str()));
    }
  }
  if (failing != 0 || !WritePrivateFile(file, text)) {
    const int e = failing != 0 ? failing : errno;
    WriteLog(format_str("Cannot keep the list of model folders in %s: %s", LogText(file).c_str(),
                        std::strerror(e)));
    return false;
  }
  return true;
}

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const auto tab = line.find('\t', from);
    out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return out;
    from = tab + 1;
  }
}

// Why a line of the owned-folders list is not used; empty when it is, and
// `entry` then holds it.
std::string ParseOwnedLine(const std::string& line, CServerContext::OwnedFolder* entry) {
  const auto fields = SplitTabs(line);
  if (line.empty()) return "an empty line";
  if (line[0] == '#') return "struck out: its report is over and the folder kept";
  if (fields.size() == 2 && WholeNumber<std::int64_t>(fields[0])) {
    return "a line of an older server, without the folder's device and inode";
  }
  if (fields.size() != 4) return "not of the form <report id> <device> <inode> <folder>";
  const auto id = WholeNumber<std::int32_t>(fields[0]);
  if (!id) return "the report id is not a 32-bit number";
  const auto device = WholeNumber<std::uint64_t>(fields[1]);
  const auto inode = WholeNumber<std::uint64_t>(fields[2]);
  if (!device || !inode) return "the device or inode is not a number";
  const auto unescaped = UnescapeListedFolder(fields[3]);
  if (!unescaped) return "the folder holds a backslash the server does not write";
  const std::string& folder = *unescaped;
  if (folder.empty() || folder[0] != '/') return "the folder is not an absolute path";
  if (std::filesystem::path(folder).lexically_normal().string() != folder ||
      folder.find("//") != std::string::npos || (folder.size() > 1 && folder.back() == '/')) {
    return "the folder is not written as the server writes it (\".\", \"..\", \"//\")";
  }
  *entry = {*id, *device, *inode, folder, false};
  return {};
}

bool StrikeListed(const std::string& file,
                  const std::vector<CServerContext::OwnedFolder>& folders) {
  if (const int e = g_failListWrites.load(); e != 0) {
    errno = e;
    return false;
  }
  // Opened as the start-up reads it: what stands at the name may be a pipe
  // put there by another, and this runs under the context's lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;  // no list names them
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  std::string data;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || data.size() + static_cast<std::size_t>(n) > (1 << 20)) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  bool ok = true;
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t end = std::min(data.find('\n', at), data.size());
    CServerContext::OwnedFolder entry;
    if (ParseOwnedLine(data.substr(at, end - at), &entry).empty()) {
      for (const auto& o : folders) {
        if (o.reportId == entry.reportId && o.device == entry.device && o.inode == entry.inode &&
            o.folder == entry.folder) {
          if (::pwrite(fd, "#", 1, static_cast<off_t>(at)) != 1) ok = false;
          break;
        }
      }
    }
    at = end + 1;
  }
  if (ok && ::fdatasync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

std::vector<CServerContext::OwnedFolder> CServerContext::TakeOwnedFoldersOfEarlierRun(
    const std::string& work) {
  std::vector<OwnedFolder> out;
  if (work.empty()) return out;
  const std::string file = OwnedFoldersFile(work);
  const std::string name = "ServerOwnedFolders.txt";
  {
    std::lock_guard<CServerContext> lock(*this);
    m_otherOwnedFolders.clear();
  }
  // Settings is followed when a link, as the lock follows it, but only to a
  // folder of the server's user; the list itself is never followed: a list
  // placed elsewhere would name folders of its writer's choosing.
  const std::string settings = platform::paths::Join(work, "Settings");
  const int dir = ::open(settings.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    const int e = errno;
    struct stat link {};
    if (e != ENOENT || (::lstat(settings.c_str(), &link) == 0 && S_ISLNK(link.st_mode))) {
      WriteLog(
          format_str("The list of model folders an earlier run left in %s is not read: %s "
                     "cannot be opened as a folder (%s)",
                     LogText(file).c_str(), LogText(settings).c_str(), std::strerror(e)));
    }
    return out;
  }
  if (const std::string why = LinkedSettingsProblem(settings, dir); !why.empty()) {
    WriteLog(format_str("The list of model folders an earlier run left in %s is not read: %s",
                        LogText(file).c_str(), LogText(why).c_str()));
    ::close(dir);
    return out;
  }
  struct stat listed {};
  if (::fstatat(dir, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(listed.st_mode) &&
      listed.st_uid != ::geteuid()) {
    WriteLog(format_str(
        "The list of model folders an earlier run left in %s is not read: it belongs to another "
        "user (uid %u)",
        LogText(file).c_str(), static_cast<unsigned>(listed.st_uid)));
    ::close(dir);
    return out;
  }
  std::string data;
  int e = 0;
  const auto r = platform::ReadRegularFileAt(dir, name, 1 << 20, &data, &e, false);
  if (r == platform::FileRead::kMissing) {
    ::close(dir);
    return out;
  }
  if (r == platform::FileRead::kCannotOpen) {
    WriteLog(format_str("The list of model folders an earlier run left in %s is not read: %s",
                        LogText(file).c_str(), e == ELOOP ? "it is a link" : std::strerror(e)));
    ::close(dir);
    return out;
  }
  if (r != platform::FileRead::kRead) {
    const std::string problem = r == platform::FileRead::kTooLarge     ? "it is larger than 1 MiB"
                                : r == platform::FileRead::kCannotRead ? std::strerror(e)
                                                                       : "it is not a regular file";
    WriteLog(format_str("Cannot read the list of model folders an earlier run left in %s: %s",
                        LogText(file).c_str(), problem.c_str()));
    ::close(dir);
    return out;
  }
  std::istringstream in(data);
  std::string line;
  std::vector<OwnedFolder> others;
  for (int number = 1; std::getline(in, line); ++number) {
    OwnedFolder entry;
    const std::string why = ParseOwnedLine(line, &entry);
    if (!why.empty()) {
      WriteLog(format_str("Line %d of %s not used: %s: %s", number, LogText(file).c_str(),
                          why.c_str(), LogText(line).c_str()));
      continue;
    }
    if (!InsideWorkFolder(entry.folder, work)) {
      WriteLog(format_str("Line %d of %s kept for the server of another working folder: %s", number,
                          LogText(file).c_str(), LogText(entry.folder).c_str()));
      others.push_back(std::move(entry));
      continue;
    }
    out.push_back(std::move(entry));
  }
  if (others.empty()) {
    ::unlinkat(dir, name.c_str(), 0);
  } else if (!WritePrivateFile(file, ListText(others))) {
    WriteLog(format_str("Cannot keep the list of model folders in %s", LogText(file).c_str()));
  }
  ::close(dir);
  {
    std::lock_guard<CServerContext> lock(*this);
    m_otherOwnedFolders = std::move(others);
  }
  return out;
}

}  // namespace server
