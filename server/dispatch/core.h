#pragma once

#include <memory>

#include "server/dispatch/server_manager.h"

namespace server {

// The per-report worker thread of the pool: a CTovanThread.
std::unique_ptr<ReportThread> MakeTovanThread(std::int32_t port, std::int32_t mobileId,
                                              std::int32_t reportId, std::uint16_t indexId);

// The collection-client side: a CDMReceive.
class CDMReceive;
class DMReceiveAdapter : public DMReceiverPort {
 public:
  DMReceiveAdapter();
  ~DMReceiveAdapter() override;
  void SetSendQueue(PacketQueue* queue) override;
  bool AcceptLoop() override;
  std::string ListenFailure() const override;
  void CloseSockets() override;
  CDMReceive& Receive() { return *m_receive; }

 private:
  std::unique_ptr<CDMReceive> m_receive;
};

// The server core as the server program runs it; `finisher` replaces the
// finishing step (tests).
std::unique_ptr<ServerManager> MakeServerManager(ReportFinisher finisher = {});

}  // namespace server
