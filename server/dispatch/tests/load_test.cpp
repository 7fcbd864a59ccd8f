// A bounded load on the whole server core over loopback: many reports with
// many large DM Messages on one collection-client connection, a small process
// limit, the stand-in worker and uploader. It checks that nothing is lost or
// mixed up on the way to the log copies, that every report is finished, that
// the limit holds, and that files, threads and memory come back afterwards.
//
// The default size is the full one. TOVAN_SERVER_LOAD="<reports>,<messages>,
// <bytes>" runs another size (for example a smaller one on a slow machine).
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define LOAD_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOAD_TEST_ASAN 1
#endif
#endif
#ifdef LOAD_TEST_ASAN
#include <sanitizer/lsan_interface.h>
// Hands the sanitizer's quarantine and free lists back to the system; not in
// every compiler's headers.
extern "C" __attribute__((weak)) void __sanitizer_purge_allocator();
#endif

namespace server {
namespace {

namespace fs = std::filesystem;
using platform::Clock;
using namespace std::chrono_literals;

struct LoadSize {
  int reports = 40;
  int messages = 200;
  std::size_t payload = 4096;
  int processLimit = 4;
};

LoadSize SizeFromEnvironment() {
  LoadSize size;
  if (const char* v = std::getenv("TOVAN_SERVER_LOAD")) {
    int r = 0, m = 0;
    long b = 0;
    if (std::sscanf(v, "%d,%d,%ld", &r, &m, &b) == 3 && r > 0 && m > 0 && b >= 64 && b <= 60000) {
      size.reports = r;
      size.messages = m;
      size.payload = static_cast<std::size_t>(b);
    }
  }
  return size;
}

// 64-bit FNV-1a, continued over several pieces.
struct Checksum {
  std::uint64_t h = 1469598103934665603ull;
  std::uint64_t bytes = 0;
  void Add(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    bytes += n;
  }
  bool operator==(const Checksum&) const = default;
};

Checksum FileChecksum(const std::string& path) {
  Checksum c;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    c.Add(reinterpret_cast<const std::uint8_t*>(buf.data()), static_cast<std::size_t>(in.gcount()));
  }
  return c;
}

int OpenFileCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Resident memory in KiB, after handing freed memory back to the system as
// far as the allocator allows.
long ResidentKiB() {
#ifdef LOAD_TEST_ASAN
  if (__sanitizer_purge_allocator != nullptr) __sanitizer_purge_allocator();
#else
  ::malloc_trim(0);
#endif
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Pseudo-random payload bytes, the same for the same (report, message).
void FillPayload(std::vector<std::uint8_t>& out, std::size_t from, int report, int message) {
  std::uint64_t s =
      (static_cast<std::uint64_t>(report) << 32) ^ static_cast<std::uint64_t>(message);
  for (std::size_t i = from; i < out.size(); i += 8) {
    s += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    for (std::size_t k = 0; k < 8 && i + k < out.size(); ++k)
      out[i + k] = static_cast<std::uint8_t>(z >> (8 * k));
  }
}

class ServerLoad : public test::CoreFixture {
 protected:
  void SetUp() override {
    size_ = SizeFromEnvironment();
    // Loose enough that a loaded 2-core machine never misses a keep-alive.
    PrepareCore(0.1, 12000, size_.processLimit);
    // Each worker stays a while, so that the limit is actually reached.
    Knob("TOVANWORK_MODE", "busy");
    Knob("TOVANWORK_BUSY_S", "2");
    Knob("TOVANWORK_KEEPALIVE_S", "1");
    StartCore([this](const DMReply& r) {
      std::lock_guard<std::mutex> lock(repliesMutex_);
      if (r.header.Command == CMD_AUTOMATION_STOP) {
        finals_[r.header.nReportID]++;
      } else {
        statuses_[r.header.nReportID].push_back(r.nStatus);
      }
    });
  }

  // Sends `count` reports with ids from `firstReport`, `wave` of them open at
  // once with their DM Messages interleaved, and records what each log copy
  // must hold. Every fifth report is a two-SIM test whose records go to one
  // copy or to both.
  void SendReports(int firstReport, int count, int messages, std::size_t payload, int wave) {
    std::vector<std::uint8_t> data(payload);
    for (int w = 0; w < count; w += wave) {
      const int n = std::min(wave, count - w);
      for (int i = 0; i < n; ++i) {
        const int report = firstReport + w + i;
        ASSERT_TRUE(Send(BuildBare(CMD_AUTOMATION_START, {0, report, 0})));
        ReportStartSpec spec;
        spec.key = Key(report);
        spec.path = "D:\\logs\\load" + std::to_string(report) + ".drm";
        if (report % 5 == 0) spec.testcases.push_back({"sims", {SimCountEntry(2)}, {}});
        ASSERT_TRUE(Send(BuildReportStart(spec)));
      }
      for (int m = 0; m < messages; ++m) {
        for (int i = 0; i < n; ++i) {
          const int report = firstReport + w + i;
          const bool twoSims = report % 5 == 0;
          // Slot 1, slot 2 or 255 (every copy).
          const std::uint8_t slot = m % 3 == 0 ? 255 : static_cast<std::uint8_t>(1 + m % 2);
          const auto head = BuildDMRecord(twoSims ? 19 : 7, slot, 0);
          std::copy(head.begin(), head.end(), data.begin());
          FillPayload(data, head.size(), report, m);
          ASSERT_TRUE(Send(BuildDMMessage(Key(report), data)));
          const std::string base = env_.work + "/TEMP/load" + std::to_string(report);
          if (!twoSims) {
            expected_[base + ".drm"].Add(data.data(), data.size());
          } else {
            for (int k = 1; k <= 2; ++k) {
              if (slot == 255 || slot == k)
                expected_[base + "_SIM" + std::to_string(k) + ".drm"].Add(data.data(), data.size());
            }
          }
        }
      }
      for (int i = 0; i < n; ++i) {
        const int report = firstReport + w + i;
        if (report % 5 == 0) {
          // A copy that got no record is still made, empty.
          const std::string base = env_.work + "/TEMP/load" + std::to_string(report);
          expected_[base + "_SIM1.drm"];
          expected_[base + "_SIM2.drm"];
        }
        ASSERT_TRUE(Send(BuildBare(CMD_REPORT_END, Key(report))));
        ASSERT_TRUE(Send(BuildAutomationStop({0, report, 0}, 1)));
      }
    }
  }

  // One load: the reports [first, first + reports), then the checks of what
  // DM got, what the log copies hold and what the core still keeps.
  void RunRound(int first) {
    expected_.clear();
    SendReports(first, size_.reports, size_.messages, size_.payload, 8);
    ASSERT_TRUE(WaitFinals(first, size_.reports, 240s)) << finals_.size() << " reports finished";
    {
      std::lock_guard<std::mutex> lock(repliesMutex_);
      for (int r = first; r < first + size_.reports; ++r) {
        EXPECT_EQ(finals_[r], 1) << "report " << r;
        EXPECT_EQ(statuses_[r], (std::vector<std::int32_t>{6, 15})) << "report " << r;
      }
    }
    EXPECT_EQ(expected_.size(), static_cast<std::size_t>(size_.reports + (size_.reports + 4) / 5));
    for (const auto& [path, want] : expected_) {
      ASSERT_TRUE(fs::exists(path)) << path;
      const Checksum got = FileChecksum(path);
      EXPECT_EQ(got.bytes, want.bytes) << path;
      EXPECT_EQ(got.h, want.h) << path;
      fs::remove(path);
    }
    auto& ctx = CServerContext::GetInstance();
    std::lock_guard<CServerContext> lock(ctx);
    EXPECT_TRUE(manager_->m_vecThread.empty());
    EXPECT_TRUE(manager_->m_queueSend.empty());
    auto& recv = receiver_->Receive();
    EXPECT_TRUE(recv.m_queueOperate.empty());
    EXPECT_TRUE(recv.m_mapDRM.empty());
    EXPECT_TRUE(recv.m_vecQueuePool.empty());
    EXPECT_TRUE(recv.m_mapSimCount.empty());
    for (int r = first; r < first + size_.reports; ++r) {
      EXPECT_EQ(ctx.m_mapAutomationStop.count(r), 0u) << r;
      EXPECT_EQ(ctx.m_mapModelPath.count(r), 0u) << r;
    }
  }

  static ReportKey Key(int report) { return {7, report, 3}; }

  // Waits (real time, generously) until each report in [first, first+count)
  // has had its final reply.
  bool WaitFinals(int first, int count, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard<std::mutex> lock(repliesMutex_);
        int done = 0;
        for (int r = first; r < first + count; ++r) done += finals_.count(r) != 0 ? 1 : 0;
        if (done == count) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Polls a resource count (real time) until it is back to `start`.
  template <class F>
  static int SettlesTo(int start, F count) {
    int now = count();
    for (int i = 0; i < 500 && now != start; ++i) {
      std::this_thread::sleep_for(10ms);
      now = count();
    }
    return now;
  }

  LoadSize size_;
  std::mutex repliesMutex_;
  std::map<std::int32_t, int> finals_;
  std::map<std::int32_t, std::vector<std::int32_t>> statuses_;
  std::map<std::string, Checksum> expected_;
};

TEST_F(ServerLoad, ManyLargeReportsOnOneConnection) {
  // A first small report brings every lazily made thing into being, so that
  // what is counted afterwards is what the load itself leaves behind.
  SendReports(1, 1, 2, 256, 1);
  ASSERT_TRUE(WaitFinals(1, 1, 60s));
  expected_.clear();
  // The finishing step may still be tidying up after its final reply.
  manager_->WaitFinishers();
  const int startFiles = OpenFileCount();
  const int startThreads = ThreadCount();

  // The load runs twice: the first round takes the allocator to its working
  // size, the second must then need no more memory.
  long residentKiB[2] = {0, 0};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    RunRound(100 * (round + 1));
    if (HasFatalFailure()) return;
    manager_->WaitFinishers();
    // Files and threads come back to what they were; every worker has ended.
    EXPECT_EQ(SettlesTo(startFiles, OpenFileCount), startFiles);
    EXPECT_EQ(SettlesTo(startThreads, ThreadCount), startThreads);
    EXPECT_TRUE(WorkerProcesses().second) << "a worker process did not end";
    residentKiB[round] = ResidentKiB();
  }
  EXPECT_LE(MostRunsAtOnce(), size_.processLimit);
  EXPECT_EQ(MostRunsAtOnce(), size_.processLimit);  // the limit was reached, too
  EXPECT_LE(WorkerProcesses().first, size_.processLimit);

  // What passed through (tens of MB of payload a round) must not stay; a few
  // MB of allocator slack are allowed.
  const long sentKiB =
      static_cast<long>(size_.reports) * size_.messages * static_cast<long>(size_.payload) / 1024;
  std::cerr << "resident KiB after each round: " << residentKiB[0] << ", " << residentKiB[1] << " ("
            << sentKiB << " KiB sent a round)\n";
  EXPECT_LT(residentKiB[1] - residentKiB[0], std::max(4L * 1024, sentKiB / 4));

#ifdef LOAD_TEST_ASAN
  // With the core stopped and released, nothing it allocated is unreachable.
  StopClient();
  StopCore();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace server
