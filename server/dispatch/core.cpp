/*
 * Connects ServerManager to the concrete worker thread and client receiver through thin adapters
 * that forward each call, so the manager works only with the ReportThread and DMReceiverPort
 * interfaces. MakeServerManager gives it a receiver at once but only a factory for threads, which
 * the pool calls when it starts an entry.
 */
#include "server/dispatch/core.h"

#include "server/core/receive.h"
#include "server/worker/tovan_thread.h"

namespace server {
namespace {

class TovanThreadEntry final : public ReportThread {
 public:
  TovanThreadEntry(std::int32_t port, std::int32_t mobileId, std::int32_t reportId,
                   std::uint16_t indexId)
      : m_thread(port, mobileId, reportId, indexId) {}
  void OnPushBuffer(Packet packet) override { m_thread.OnPushBuffer(std::move(packet)); }
  void Resume() override { m_thread.Resume(); }
  void Halt() override { m_thread.Halt(); }
  void Join() override { m_thread.Join(); }
  // The pool copies this into its entry on each pass; a value other than 0 or 1 makes it drop the
  // entry and join the thread.
  std::int32_t ThreadState() const override { return m_thread.m_nThreadState.load(); }
  bool EndedUnanswered() const override { return m_thread.EndedUnanswered(); }
  void SetThreadState(std::int32_t state) override { m_thread.m_nThreadState = state; }

 private:
  CTovanThread m_thread;
};

}  // namespace

std::unique_ptr<ReportThread> MakeTovanThread(std::int32_t port, std::int32_t mobileId,
                                              std::int32_t reportId, std::uint16_t indexId) {
  return std::make_unique<TovanThreadEntry>(port, mobileId, reportId, indexId);
}

DMReceiveAdapter::DMReceiveAdapter() : m_receive(std::make_unique<CDMReceive>()) {}
// Defined here because the header only forward-declares CDMReceive, and unique_ptr needs the
// complete type to delete it.
DMReceiveAdapter::~DMReceiveAdapter() = default;
void DMReceiveAdapter::SetSendQueue(PacketQueue* queue) {
  m_receive->SetSendQueue(queue);
}
bool DMReceiveAdapter::AcceptLoop() {
  return m_receive->AcceptLoop();
}
std::string DMReceiveAdapter::ListenFailure() const {
  return m_receive->ListenFailure();
}
void DMReceiveAdapter::CloseSockets() {
  m_receive->CloseSockets();
}

std::unique_ptr<ServerManager> MakeServerManager(ReportFinisher finisher) {
  // An empty finisher may be passed on: the ServerManager constructor replaces it with
  // AfterReportFinish.
  return std::make_unique<ServerManager>(std::make_unique<DMReceiveAdapter>(), MakeTovanThread,
                                         std::move(finisher));
}

}  // namespace server
