// DM ingestion: how fast the collection client's DM Messages get from its
// socket into a report's log copy on disk, against a plain loopback socket
// whose receiver writes the same byte stream to a file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dmclient/dmclient.h"
#include "platform/ini.h"
#include "platform/socket.h"
#include "ratio.h"
#include "server/core/receive.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kMessages = 2000;         // per report
constexpr std::size_t kPayload = 4096;  // bytes of log records per DM Message
constexpr server::ReportKey kKey{7, 1, 3};

// A private work folder, settings and no log marker, made once.
const std::string& WorkFolder() {
  static const std::string work = [] {
    char tmpl[] = "/tmp/server_bench_XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    const std::string docs = root + "/docs";
    fs::create_directories(docs + "/Quenby/Tovan/Settings");
    fs::create_directories(root + "/work");
    ::setenv("TOVAN_DOCUMENTS_DIR", docs.c_str(), 1);
    ::setenv("TOVAN_LOG_DIR", (root + "/logs").c_str(), 1);
    ::setenv("TOVAN_CHECKLOG_FILE", (root + "/no-log-marker").c_str(), 1);
    platform::ini::WriteString(docs + "/Quenby/Tovan/Settings/TovanServer.ini", "CONFIG",
                               "ServerPort", "0");
    server::CServerContext::GetInstance().SetWorkingDirectory(root + "/work");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::path(WorkFolder()).parent_path(), ec);
    });
    return root + "/work";
  }();
  return work;
}

// One report as the client sends it: Report Start, the DM Messages, Report
// End, as one byte stream.
const std::vector<std::uint8_t>& ReportStream() {
  static const std::vector<std::uint8_t> stream = [] {
    std::vector<std::uint8_t> out;
    server::ReportStartSpec spec;
    spec.key = kKey;
    spec.path = "D:\\logs\\bench.drm";
    const auto start = server::BuildReportStart(spec);
    out.insert(out.end(), start.begin(), start.end());
    std::vector<std::uint8_t> payload(kPayload);
    std::uint32_t s = 12345;
    for (int m = 0; m < kMessages; ++m) {
      const auto head = server::BuildDMRecord(7, 1, 0);
      std::copy(head.begin(), head.end(), payload.begin());
      for (std::size_t i = head.size(); i < payload.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        payload[i] = static_cast<std::uint8_t>(s >> 24);
      }
      const auto msg = server::BuildDMMessage(kKey, payload);
      out.insert(out.end(), msg.begin(), msg.end());
    }
    const auto end = server::BuildBare(server::CMD_REPORT_END, kKey);
    out.insert(out.end(), end.begin(), end.end());
    return out;
  }();
  return stream;
}

// The server's side: the accept loop with its receive and operate threads.
// A report is through once its Report End has reached the send queue, which
// happens after its log copy has been closed.
void BM_IngestServer(benchmark::State& state) {
  WorkFolder();
  const auto& stream = ReportStream();
  auto& ctx = server::CServerContext::GetInstance();
  server::CDMReceive receive;
  server::PacketQueue sendQueue;
  receive.SetSendQueue(&sendQueue);
  ctx.m_bServerRun = true;
  std::thread acceptor([&] { receive.AcceptLoop(); });
  while (receive.ListeningPort() == 0) std::this_thread::sleep_for(1ms);
  dmclient::Client client;
  const bool connected = client.Connect("127.0.0.1", receive.ListeningPort());
  if (!connected) state.SkipWithError("cannot connect");
  auto oneReport = [&] {
    client.SendBytes(stream.data(), stream.size());
    for (;;) {
      {
        std::lock_guard<server::CServerContext> lock(ctx);
        if (sendQueue.size() >= 3) {
          sendQueue.clear();
          return;
        }
      }
      std::this_thread::sleep_for(20us);
    }
  };
  // The first report also waits for the operate thread to start.
  if (connected) oneReport();
  for (auto _ : state) oneReport();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMessages * kPayload);

  std::error_code ec;
  if (fs::file_size(WorkFolder() + "/TEMP/bench.drm", ec) != kMessages * kPayload)
    state.SkipWithError("the log copy does not hold every record");
  ctx.m_bServerRun = false;
  receive.CloseSockets();
  client.Close();
  acceptor.join();
}

// The plain form: the same bytes over a loopback socket, written to a file
// as they arrive.
void BM_IngestPlainSocket(benchmark::State& state) {
  const std::string path = WorkFolder() + "/TEMP/plain.drm";
  fs::create_directories(WorkFolder() + "/TEMP");
  const auto& stream = ReportStream();
  platform::Socket listener;
  if (!listener.Listen("127.0.0.1", 0)) {
    state.SkipWithError("cannot listen");
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  int requested = 0, done = 0;
  std::thread receiver([&] {
    platform::Socket s = listener.Accept(nullptr);
    std::vector<std::uint8_t> buf(32767);
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return requested > done; });
        if (requested < 0) return;
      }
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      std::size_t got = 0;
      while (got < stream.size()) {
        const long n = s.Recv(buf.data(), std::min(buf.size(), stream.size() - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        for (long off = 0; off < n;) {
          const ssize_t w = ::write(fd, buf.data() + off, static_cast<std::size_t>(n - off));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) break;
          off += w;
        }
      }
      ::close(fd);
      std::lock_guard<std::mutex> lock(m);
      ++done;
      cv.notify_all();
    }
  });
  dmclient::Client client;
  client.Connect("127.0.0.1", listener.LocalPort());
  auto oneReport = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      ++requested;
      cv.notify_all();
    }
    client.SendBytes(stream.data(), stream.size());
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done == requested; });
  };
  oneReport();
  for (auto _ : state) oneReport();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMessages * kPayload);
  {
    std::lock_guard<std::mutex> lock(m);
    requested = -1;
    done = -2;
    cv.notify_all();
  }
  client.Close();
  receiver.join();
}

BENCHMARK(BM_IngestPlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IngestServer)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool registered = [] {
  bench::ReportRatio("BM_IngestServer/real_time", "BM_IngestPlainSocket/real_time", 1.5);
  return true;
}();

}  // namespace
