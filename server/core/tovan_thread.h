#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/packets.h"
#include "platform/socket.h"

namespace server {

// Runs one report's worker program: listens on a loopback port, starts the
// worker, feeds it the report's DM packets and relays its statuses to DM,
// with up to three tries.
class CTovanThread {
 public:
  static constexpr int kTries = 3;
  static constexpr int kConnectWaitSeconds = 50;
  static constexpr int kIdleAfterStart = 300;
  static constexpr int kIdleAfterEnd = 3600;
  static constexpr int kIdleOther = 600;

  CTovanThread(std::int32_t port, std::int32_t mobileId, std::int32_t reportId,
               std::uint16_t indexId);
  ~CTovanThread();
  CTovanThread(const CTovanThread&) = delete;
  CTovanThread& operator=(const CTovanThread&) = delete;

  // Takes a DM packet for the worker (also before the thread runs).
  void OnPushBuffer(Packet packet);
  // Starts Run on a thread of its own (the thread is created "suspended"
  // until then).
  void Resume();
  // Waits for the end of Run.
  void Join();
  // Ends the current try at once and wakes every wait (server shutdown); the
  // worker process is left to the caller.
  void Halt();

  int Run();
  bool RunTry();
  bool StartWorker(int port);
  void Watchdog();
  void SenderLoop();
  void ReceiverLoop();

  // The command line of the worker, and its words as they reach the program.
  static std::string WorkerCommandLine(std::int32_t mobileId, std::int32_t port,
                                       std::int32_t reportId, std::uint16_t indexId);
  static std::vector<std::string> CommandLineWords(const std::string& commandLine);

  std::atomic<std::int32_t> m_nThreadState{0};
  std::atomic<pid_t> m_ChildPID{0};
  // The port the current try listens on (the configured one unless it is 0).
  std::atomic<int> m_nListenPort{0};

 private:
  std::string Prefix() const;
  void Reply(std::int32_t status, std::uint16_t indexId, std::string_view text = {});
  bool HandleWorkerPacket(std::uint8_t* packet, std::size_t len, std::int32_t& failure);
  bool Stopping() const;

  const std::int32_t m_nPort;
  const std::int32_t m_nMobileID;
  const std::int32_t m_nReportID;
  const std::uint16_t m_nIndexID;
  std::atomic<std::int32_t> m_nIdleSeconds{0};
  std::atomic<bool> m_bTovanEnd{false};
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bHalt{false};
  std::atomic<long long> m_tStatus6Ms{0};

  std::mutex m_socketMutex;  // guards the two socket pointers
  std::shared_ptr<platform::Socket> m_ListenSocket;
  std::shared_ptr<platform::Socket> m_ClientSocket;
  std::mutex m_sendMutex;  // one packet at a time to the worker

  std::mutex m_queueMutex;
  PacketQueue m_queuePacket;

  std::thread m_thread;
};

}  // namespace server
