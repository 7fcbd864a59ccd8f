#include "server/core/context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <sstream>

#include "platform/file_read.h"
#include "platform/paths.h"
#include "server/base/log.h"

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
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmpl.c_str());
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

void CServerContext::SetDMSocket(std::shared_ptr<platform::Socket> socket) {
  std::lock_guard<std::mutex> lock(m_dmMutex);
  m_sockDM = std::move(socket);
}

std::shared_ptr<platform::Socket> CServerContext::DMSocket() {
  std::lock_guard<std::mutex> lock(m_dmMutex);
  return m_sockDM;
}

bool CServerContext::SendToDM(const Packet& packet) {
  const auto sock = DMSocket();
  if (!sock || !sock->IsValid()) return false;
  std::lock_guard<std::mutex> lock(m_dmSendMutex);
  return sock->SendAll(packet.data(), packet.size());
}

void CServerContext::HoldForNextConnection(Packet reply) {
  std::lock_guard<std::mutex> lock(m_heldMutex);
  m_heldReplies.push_back(std::move(reply));
}

void CServerContext::SendHeldReplies() {
  std::lock_guard<std::mutex> lock(m_heldMutex);
  while (!m_heldReplies.empty() && SendToDM(m_heldReplies.front())) m_heldReplies.pop_front();
}

std::string CServerContext::OwnedFoldersFile(const std::string& workFolder) {
  return platform::paths::Join(platform::paths::Join(workFolder, "Settings"),
                               "ServerOwnedFolders.txt");
}

void CServerContext::RecordOwnedFolder(std::int32_t reportId, const std::string& folder) {
  std::lock_guard<CServerContext> lock(*this);
  // One entry a line: a folder whose name breaks a line is not kept.
  if (folder.empty() || folder.find_first_of("\t\n\r") != std::string::npos) return;
  for (const auto& o : m_ownedFolders) {
    if (o.reportId == reportId && o.folder == folder) return;
  }
  m_ownedFolders.push_back({reportId, folder});
  WriteOwnedFolders();
}

void CServerContext::ForgetOwnedFolders(std::int32_t reportId) {
  std::lock_guard<CServerContext> lock(*this);
  const auto n = std::erase_if(m_ownedFolders,
                               [reportId](const OwnedFolder& o) { return o.reportId == reportId; });
  if (n != 0) WriteOwnedFolders();
}

void CServerContext::WriteOwnedFolders() {
  const std::string work = m_strWorkingDirectory;
  if (work.empty()) return;
  const std::string file = OwnedFoldersFile(work);
  if (m_ownedFolders.empty()) {
    ::unlink(file.c_str());
    return;
  }
  std::string text;
  for (const auto& o : m_ownedFolders) text += std::to_string(o.reportId) + "\t" + o.folder + "\n";
  ::mkdir(platform::paths::Join(work, "Settings").c_str(), 0755);
  if (!WritePrivateFile(file, text)) {
    WriteLog(format_str("Cannot keep the list of model folders in %s", file.c_str()));
  }
}

std::vector<CServerContext::OwnedFolder> CServerContext::TakeOwnedFoldersOfEarlierRun(
    const std::string& work) {
  std::vector<OwnedFolder> out;
  if (work.empty()) return out;
  const std::string file = OwnedFoldersFile(work);
  std::string data;
  int err = 0;
  const auto r = platform::ReadRegularFile(file, 1 << 20, &data, &err);
  if (r == platform::FileRead::kMissing) return out;
  if (r != platform::FileRead::kRead) {
    WriteLog(format_str("Cannot read the list of model folders an earlier run left in %s",
                        file.c_str()));
    return out;
  }
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size()) continue;
    char* end = nullptr;
    const long id = std::strtol(line.c_str(), &end, 10);
    if (end != line.c_str() + tab) continue;
    out.push_back({static_cast<std::int32_t>(id), line.substr(tab + 1)});
  }
  ::unlink(file.c_str());
  return out;
}

}  // namespace server
