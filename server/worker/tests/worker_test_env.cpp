#include "worker_test_env.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/socket.h"
#include "server/core/context.h"

namespace server::test {

bool FakeSink::SendToDM(const Packet& reply) {
  std::lock_guard<std::mutex> lock(mu_);
  replies_.push_back(ParseReply(reply));
  return true;
}

std::vector<DMReply> FakeSink::Replies() {
  std::lock_guard<std::mutex> lock(mu_);
  return replies_;
}

std::vector<std::int32_t> FakeSink::Statuses() {
  std::vector<std::int32_t> s;
  // Replies() locks and returns a copy; taking mu_ here as well would deadlock.
  for (const auto& r : Replies()) s.push_back(r.nStatus);
  return s;
}

WorkerEnv::WorkerEnv(double timeScale) {
  platform::Clock::SetScale(timeScale);
  std::filesystem::create_symlink(TOVANWORK_PATH, work + "/tovanwork.exe");
  journal = root + "/journal.txt";
  Knob("TOVANWORK_JOURNAL", journal);
  auto& ctx = CServerContext::GetInstance();
  ctx.m_bServerRun = true;
  std::lock_guard<CServerContext> lock(ctx);
  ctx.m_mapModelPath.clear();
}

WorkerEnv::~WorkerEnv() {
  CServerContext::GetInstance().m_bServerRun = false;
  for (const auto& k : knobs_) ::unsetenv(k.c_str());
}

void WorkerEnv::Knob(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
  knobs_.push_back(name);
}

std::vector<JournalLine> WorkerEnv::Journal() const {
  std::vector<JournalLine> lines;
  std::ifstream in(journal);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    // "123 start" gives pid 123 and event "start"; a line without a space is skipped.
    if (space == std::string::npos) continue;
    lines.push_back({static_cast<pid_t>(std::stol(line.substr(0, space))), line.substr(space + 1)});
  }
  return lines;
}

std::vector<std::string> WorkerEnv::EventsOf(pid_t pid) const {
  std::vector<std::string> events;
  for (const auto& l : Journal()) {
    if (l.pid == pid) events.push_back(l.event);
  }
  return events;
}

std::vector<pid_t> WorkerEnv::StartedPids() const {
  std::vector<pid_t> pids;
  for (const auto& l : Journal()) {
    if (l.event == "start") pids.push_back(l.pid);
  }
  return pids;
}

int FreePort() {
  platform::Socket s;
  // Port 0 lets the system choose; the socket is released on return, and 0 means that listening
  // failed.
  if (!s.Listen("127.0.0.1", 0)) return 0;
  return s.LocalPort();
}

bool ProcessAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The name in parentheses may itself hold ")" or spaces, so the last ")" counts: in "42 (a) b) Z
  // 1" the state is the Z two characters after it.
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool RunToEnd(CTovanThread& thread, std::chrono::milliseconds realLimit) {
  thread.Resume();
  const auto deadline = std::chrono::steady_clock::now() + realLimit;
  while (thread.m_nThreadState.load() != 2) {
    // Returns without joining, so a stuck thread cannot block the test here.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  thread.Join();
  return true;
}

}  // namespace server::test
