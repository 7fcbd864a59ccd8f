#include "core/context.h"

#include <cstdlib>
#include <new>

#include "base/log.h"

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

}  // namespace server
