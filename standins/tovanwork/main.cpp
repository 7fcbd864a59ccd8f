// Scriptable stand-in for the report worker tovanwork.exe.
//
// The report server starts it as
//
//   tovanwork.exe NULL -ID <mobile> -Port <port> -Report <report> -Index <index>
//
// It connects to 127.0.0.1:<port>, sends the bare 18-byte first packet
// (command 0x01, its own ids), writes every packet it receives to a journal
// and answers with status packets (18-byte header, int32 status at offset
// 18, zero-terminated text from offset 22). Started without "-Port" (the
// batch-summary form, or any other command line) it journals its start and
// exits 0. SIGTERM makes it exit 0 at once, as the worker's own exit would.
//
// Script knobs (environment variables, inherited from the server; times are
// logical seconds of the scaled clock, TOVAN_TIME_SCALE):
//   TOVANWORK_MODE        what the run does:
//     normal     (default) after Report End (0x12) sends the statuses of
//                TOVANWORK_STATUSES; after a final status (2, 5, 8, 15) it
//                waits for the server's echo and exits 0; a script without
//                a final status closes the connection and exits 0.
//     linger     as normal, but stays after the echo until SIGTERM.
//     noconnect  never connects; waits for SIGTERM.
//     badfirst   connects and sends an 18-byte first packet with command
//                0x11, then waits until the server closes the connection.
//     crash      after TOVANWORK_CRASH_AFTER received packets (default 1)
//                sends the statuses, then ends at once with exit code 3.
//     hang       connects and reads, never sends a status (silent hang).
//     busy       as hang, but sends the keep-alive status 99 every
//                TOVANWORK_KEEPALIVE_S seconds (default 10): busy without
//                messages. After TOVANWORK_BUSY_S seconds (default: never)
//                it goes on as normal (sends the statuses at once).
//   TOVANWORK_STATUSES    comma-separated items "status" or "status:text",
//                         default "6,15". A 15 without text carries the
//                         model folder (below), or an empty text.
//   TOVANWORK_CRASH_AFTER packets to read before the crash (crash mode).
//   TOVANWORK_CONNECT_DELAY_S  wait before connecting (default 0).
//   TOVANWORK_PACKET_IDS  "mobile,report,index" written into the status
//                         packets in place of the ids of the command line.
//   TOVANWORK_MODEL_DIR   a model folder to make before the statuses are
//                         sent (relative: to the current folder): the report
//                         files Summary.xlsm, Report.xlsx, reportconfig.xml,
//                         "FTPInfoSetting.ini" (section "Config": the keys
//                         SummaryReportFTPFullPath, ReportFTPFullPath and
//                         reportconfigFullPath naming those files) and
//                         "PrecontionIni.ini" with the one section
//                         TOVANWORK_PRECONTION (default "TC-1"). It also
//                         leaves TEMP/velkParsing_R<report>.xml behind.
//                         "%R" in the folder stands for the report id, so
//                         that reports run side by side get folders of
//                         their own; reportconfig.xml names the report.
//   TOVANWORK_JOURNAL     file to which lines are appended, each beginning
//                         with the process id: "start", "argv <n> <arg>",
//                         "connected", "recv 0x<cmd> <len> <mobile>
//                         <report> <index>", "sent <status> <text>",
//                         "echo <status> <len> <text>", "closed", "term",
//                         "exit <code>".
//   TOVANWORK_IGNORE_TERM 1: SIGTERM is journaled ("term-ignored") and
//                         ignored (a worker that has to be killed).
//   TOVANWORK_MAX_LIFE_S  it exits 0 after this long whatever it is doing
//                         (default 3600), so a stray stand-in never stays.
//
// The desktop program and the automatic runner start it as
//
//   tovanwork.exe <parsing.xml> <report.xml> <list file> "" [<refresh 0|1>]
//
// It journals "list <entry>" for each entry of the list file (read through
// the host's option store) and posts the registered message "Tovan Console
// to Control" (status in wParam, value in lParam) to the window socket named
// by TOVAN_CONTROL_SOCKET, journaling "posted <status> <value>". Knobs:
//   TOVANWORK_MODE        normal (default): posts the messages, then exits 0;
//                         exit: exits 0 at once, posting nothing;
//                         hang: posts nothing and uses no CPU until SIGTERM;
//                         busy: posts nothing and burns CPU until SIGTERM;
//                         linger: posts the messages, then waits for SIGTERM.
//   TOVANWORK_MESSAGES    comma-separated "status/value" (or "status", value
//                         0); default "9,10/101,200/200".
//   TOVANWORK_MESSAGE_GAP_S  logical seconds before each message (default 1).
//   TOVANWORK_DESKTOP_MODEL  1: before anything else it makes a model in the
//                         model folder of velkMainOption.xml beside its
//                         parsing options, as a real worker would: a folder
//                         <first entry's file stem>_<pid> holding model.rsf,
//                         and a file of that name with ".rsb" beside it;
//                         journals "made <path>" for each.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "hoststub/options.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/std_streams.h"
#include "platform/window_message.h"

namespace {

using platform::Clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kStatusSize = 22;
constexpr std::int32_t kMaxLength = 65535;

int g_journal = -1;
char g_termLine[64];
std::size_t g_termLineSize = 0;
char g_ignoredLine[64];
std::size_t g_ignoredLineSize = 0;

void Journal(const std::string& event) {
  if (g_journal < 0) return;
  std::string line = std::to_string(::getpid()) + " " + event + "\n";
  // One write per line with O_APPEND keeps lines of several workers whole.
  [[maybe_unused]] const ssize_t n = ::write(g_journal, line.data(), line.size());
}

extern "C" void OnTerm(int) {
  if (g_journal >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_journal, g_termLine, g_termLineSize);
  }
  ::_exit(0);
}

extern "C" void OnTermIgnored(int) {
  if (g_journal >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_journal, g_ignoredLine, g_ignoredLineSize);
  }
}

std::string Env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

double EnvSeconds(const char* name, double fallback) {
  const std::string v = Env(name);
  if (v.empty()) return fallback;
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  return end != v.c_str() && d >= 0 ? d : fallback;
}

Clock::Duration Seconds(double s) {
  return Clock::Duration(static_cast<long long>(s * 1000.0));
}

[[noreturn]] void Exit(int code) {
  Journal("exit " + std::to_string(code));
  std::exit(code);
}

struct Ids {
  std::int32_t mobile = 0;
  std::int32_t report = 0;
  std::uint16_t index = 0;
};

void PutI32(Bytes& b, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetI32(const Bytes& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

Bytes Header(std::size_t length, std::uint8_t command, const Ids& ids) {
  Bytes b(length, 0);
  PutI32(b, 0, static_cast<std::int32_t>(length));
  b[4] = command;
  PutI32(b, 6, ids.mobile);
  PutI32(b, 10, ids.report);
  b[15] = static_cast<std::uint8_t>(ids.index & 0xFF);
  b[16] = static_cast<std::uint8_t>(ids.index >> 8);
  return b;
}

Bytes StatusPacket(const Ids& ids, std::int32_t status, const std::string& text) {
  Bytes b = Header(kStatusSize + (text.empty() ? 0 : text.size() + 1), 0x01, ids);
  PutI32(b, 18, status);
  std::memcpy(b.data() + kStatusSize, text.data(), text.size());
  return b;
}

bool IsFinal(std::int32_t s) {
  return s == 2 || s == 5 || s == 8 || s == 15;
}

struct Item {
  std::int32_t status = 0;
  std::string text;
  bool hasText = false;
};

std::vector<Item> ParseScript(const std::string& script) {
  std::vector<Item> items;
  std::size_t pos = 0;
  while (pos <= script.size() && !script.empty()) {
    const std::size_t comma = script.find(',', pos);
    const std::string part =
        script.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (!part.empty()) {
      Item it;
      const std::size_t colon = part.find(':');
      it.status = std::atoi(part.substr(0, colon).c_str());
      if (colon != std::string::npos) {
        it.text = part.substr(colon + 1);
        it.hasText = true;
      }
      items.push_back(it);
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return items;
}

// False when the file could not be written whole.
[[nodiscard]] bool WriteText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// A model the worker could not leave whole is a failed run: said, and the
// worker ends with 1 rather than let a half-made model pass as its result.
[[noreturn]] void ModelNotMade(const std::string& what) {
  std::fprintf(stderr, "tovanwork: could not make %s\n", what.c_str());
  Journal("model not made " + what);
  Exit(1);
}

// Leaves a model folder as a real worker would; returns its absolute path.
std::string MakeModelFolder(const Ids& ids) {
  namespace fs = std::filesystem;
  std::string dir = Env("TOVANWORK_MODEL_DIR");
  if (dir.empty()) return {};
  for (auto at = dir.find("%R"); at != std::string::npos; at = dir.find("%R"))
    dir.replace(at, 2, std::to_string(ids.report));
  std::error_code ec;
  const fs::path model = fs::absolute(dir, ec).lexically_normal();
  fs::create_directories(model, ec);
  if (ec) ModelNotMade(model.string() + ": " + ec.message());
  const std::string m = model.string();
  const std::pair<fs::path, std::string> files[] = {
      {model / "Summary.xlsm", "summary"},
      {model / "Report.xlsx", "report"},
      {model / "reportconfig.xml", "<config report=\"" + std::to_string(ids.report) + "\"/>"},
      {model / "FTPInfoSetting.ini",
       "[Config]\nSummaryReportFTPFullPath=" + m + "/Summary.xlsm\nReportFTPFullPath=" + m +
           "/Report.xlsx;\nreportconfigFullPath=" + m + "/reportconfig.xml\n"},
      {model / "PrecontionIni.ini", "[" + Env("TOVANWORK_PRECONTION", "TC-1") + "]\n"},
      {fs::path("TEMP") / ("velkParsing_R" + std::to_string(ids.report) + ".xml"), "<p/>"},
  };
  fs::create_directories("TEMP", ec);
  for (const auto& [path, text] : files) {
    if (!WriteText(path, text)) ModelNotMade(path.string());
  }
  return m;
}

class Run {
 public:
  Run(const Ids& own, int port) : own_(own), port_(port) {
    deadline_ = Clock::Now() + Seconds(EnvSeconds("TOVANWORK_MAX_LIFE_S", 3600));
    packetIds_ = own;
    const std::string ids = Env("TOVANWORK_PACKET_IDS");
    if (!ids.empty()) {
      int m = 0, r = 0, i = 0;
      if (std::sscanf(ids.c_str(), "%d,%d,%d", &m, &r, &i) == 3) {
        packetIds_ = {m, r, static_cast<std::uint16_t>(i)};
      }
    }
  }

  [[noreturn]] void Go() {
    const std::string mode = Env("TOVANWORK_MODE", "normal");
    if (mode == "noconnect") WaitForEnd();
    SleepUntilOr(Clock::Now() + Seconds(EnvSeconds("TOVANWORK_CONNECT_DELAY_S", 0)));
    if (!sock_.Connect("127.0.0.1", port_)) {
      Journal(std::string("connect-failed ") + std::strerror(errno));
      Exit(1);
    }
    Journal("connected");
    if (mode == "badfirst") {
      Send(Header(kHeaderSize, 0x11, own_));
      while (ReadPacket(nullptr)) {
      }
      Exit(0);
    }
    Send(Header(kHeaderSize, 0x01, own_));

    const std::vector<Item> script = ParseScript(Env("TOVANWORK_STATUSES", "6,15"));
    const int crashAfter = std::atoi(Env("TOVANWORK_CRASH_AFTER", "1").c_str());
    const double busyFor = EnvSeconds("TOVANWORK_BUSY_S", -1);
    const auto keepAlive = Seconds(EnvSeconds("TOVANWORK_KEEPALIVE_S", 10));
    const auto started = Clock::Now();
    auto nextKeepAlive = started + keepAlive;
    int received = 0;
    for (;;) {
      if (mode == "busy") {
        if (busyFor >= 0 && Clock::Now() >= started + Seconds(busyFor)) break;
        if (Clock::Now() >= nextKeepAlive) {
          SendStatus({99, "", false});
          nextKeepAlive = Clock::Now() + keepAlive;
        }
      }
      Bytes packet;
      const int r = Poll(&packet);
      if (r < 0) {
        Journal("closed");
        Exit(0);
      }
      if (r == 0) continue;
      ++received;
      const std::uint8_t command = packet[4];
      if (mode == "crash" && received >= crashAfter) {
        for (const auto& it : script) SendStatus(it);
        Journal("crash");
        ::_exit(3);
      }
      if ((mode == "normal" || mode == "linger") && command == 0x12) break;
    }

    bool final = false;
    for (const auto& it : script) {
      SendStatus(it);
      if (IsFinal(it.status)) {
        final = true;
        break;
      }
    }
    if (!final) {
      sock_.Close();
      Exit(0);
    }
    // The server sends the final status back; anything else is journaled.
    for (;;) {
      Bytes packet;
      const int r = Poll(&packet);
      if (r < 0) {
        Journal("closed");
        Exit(0);
      }
      if (r > 0 && packet[4] == 0x01) break;
    }
    if (mode == "linger") WaitForEnd();
    sock_.Close();
    Exit(0);
  }

 private:
  void SendStatus(const Item& it) {
    std::string text = it.text;
    if (it.status == 15 && !it.hasText) text = MakeModelFolder(own_);
    Send(StatusPacket(packetIds_, it.status, text));
    Journal("sent " + std::to_string(it.status) + " " + text);
  }

  void Send(const Bytes& b) { sock_.SendAll(b.data(), b.size()); }

  [[noreturn]] void WaitForEnd() {
    SleepUntilOr(deadline_);
    Exit(0);
  }

  void SleepUntilOr(Clock::TimePoint until) {
    if (until > deadline_) until = deadline_;
    while (Clock::Now() < until)
      Clock::SleepFor(std::min<Clock::Duration>(
          std::chrono::milliseconds(1000),
          std::chrono::duration_cast<Clock::Duration>(until - Clock::Now())));
    if (Clock::Now() >= deadline_) Exit(0);
  }

  // 1: a packet, 0: nothing within a short wait, -1: the server closed.
  int Poll(Bytes* packet) {
    if (Clock::Now() >= deadline_) Exit(0);
    if (TakePacket(packet)) return 1;
    if (sock_.WaitReadable(Clock::Real(std::chrono::milliseconds(1000))) ==
        platform::Socket::Wait::kTimeout) {
      return 0;
    }
    std::uint8_t chunk[32768];
    const long n = sock_.Recv(chunk, sizeof chunk);
    if (n <= 0) return -1;
    held_.insert(held_.end(), chunk, chunk + n);
    return TakePacket(packet) ? 1 : 0;
  }

  bool ReadPacket(Bytes* packet) {
    for (;;) {
      Bytes p;
      const int r = Poll(&p);
      if (r < 0) {
        Journal("closed");
        return false;
      }
      if (r > 0) {
        if (packet != nullptr) *packet = std::move(p);
        return true;
      }
    }
  }

  bool TakePacket(Bytes* packet) {
    if (held_.size() < kHeaderSize) return false;
    const std::int32_t length = GetI32(held_, 0);
    if (length < static_cast<std::int32_t>(kHeaderSize) || length > kMaxLength) {
      Journal("bad-length " + std::to_string(length));
      Exit(4);
    }
    if (held_.size() < static_cast<std::size_t>(length)) return false;
    Bytes p(held_.begin(), held_.begin() + length);
    held_.erase(held_.begin(), held_.begin() + length);
    char line[128];
    const int index = p[15] | (p[16] << 8);
    std::snprintf(line, sizeof line, "recv 0x%02X %d %d %d %d", p[4], length, GetI32(p, 6),
                  GetI32(p, 10), index);
    std::string event = line;
    if (p[4] == 0x01 && p.size() >= kStatusSize) {
      std::string text;
      for (std::size_t i = kStatusSize; i < p.size() && p[i] != 0; ++i) {
        text.push_back(static_cast<char>(p[i]));
      }
      event = "echo " + std::to_string(GetI32(p, 18)) + " " + std::to_string(length) + " " + text;
    }
    Journal(event);
    *packet = std::move(p);
    return true;
  }

  Ids own_;
  Ids packetIds_;
  int port_;
  Clock::TimePoint deadline_;
  platform::Socket sock_;
  Bytes held_;
};

void MakeDesktopModel(const char* parsingFile, const std::vector<CString>& entries) {
  namespace fs = std::filesystem;
  _sMainOption main;
  const fs::path settings = fs::path(parsingFile).parent_path();
  if (!CXml().LoadMainOption((settings / "velkMainOption.xml").c_str(), main)) {
    ModelNotMade("a model: " + (settings / "velkMainOption.xml").string() + " cannot be read");
  }
  const std::string folder = main.strModelFolder.str();
  if (folder.empty()) ModelNotMade("a model: the main options name no model folder");
  std::string stem = entries.empty() ? "model" : fs::path(entries[0].str()).stem().string();
  if (stem.empty()) stem = "model";
  const fs::path model = fs::path(folder) / (stem + "_" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(model, ec);
  if (ec || !WriteText(model / "model.rsf", "rsf")) ModelNotMade(model.string());
  Journal("made " + model.string());
  const fs::path bundle = model.string() + ".rsb";
  if (!WriteText(bundle, "rsb")) ModelNotMade(bundle.string());
  Journal("made " + bundle.string());
}

[[noreturn]] void RunDesktopForm(const char* parsingFile, const char* listFile) {
  std::vector<CString> entries;
  CXml().LoadLogFilesSetting(listFile, entries);
  for (const CString& e : entries) Journal("list " + e.str());
  if (Env("TOVANWORK_DESKTOP_MODEL") == "1") MakeDesktopModel(parsingFile, entries);

  const Clock::TimePoint deadline =
      Clock::Now() + Seconds(EnvSeconds("TOVANWORK_MAX_LIFE_S", 3600));
  const std::string mode = Env("TOVANWORK_MODE", "normal");
  if (mode == "exit") Exit(0);
  if (mode == "hang") {
    // One long sleep: waking now and then would use CPU time.
    Clock::SleepFor(deadline - Clock::Now());
    Exit(0);
  }
  if (mode == "busy") {
    volatile std::uint64_t spin = 0;
    while (Clock::Now() < deadline) {
      for (int i = 0; i < 100000; ++i) spin = spin + 1;
    }
    Exit(0);
  }

  const std::string socketPath = Env("TOVAN_CONTROL_SOCKET");
  const std::uint32_t message = platform::RegisterWindowMessage("Tovan Console to Control");
  const Clock::Duration gap = Seconds(EnvSeconds("TOVANWORK_MESSAGE_GAP_S", 1));
  std::string script = Env("TOVANWORK_MESSAGES", "9,10/101,200/200");
  std::size_t at = 0;
  while (at <= script.size() && !script.empty()) {
    std::size_t comma = script.find(',', at);
    if (comma == std::string::npos) comma = script.size();
    const std::string item = script.substr(at, comma - at);
    at = comma + 1;
    if (item.empty()) continue;
    const std::size_t slash = item.find('/');
    const long status = std::strtol(item.c_str(), nullptr, 10);
    const long value =
        slash == std::string::npos ? 0 : std::strtol(item.c_str() + slash + 1, nullptr, 10);
    Clock::SleepFor(gap);
    const bool ok = platform::PostWindowMessage(socketPath, {message, status, value});
    Journal(std::string(ok ? "posted " : "post-failed ") + std::to_string(status) + " " +
            std::to_string(value));
  }
  if (mode == "linger") Clock::SleepFor(deadline - Clock::Now());
  Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  const std::string journal = Env("TOVANWORK_JOURNAL");
  if (!journal.empty()) {
    g_journal = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  g_termLineSize = static_cast<std::size_t>(
      std::snprintf(g_termLine, sizeof g_termLine, "%d term\n", static_cast<int>(::getpid())));
  g_ignoredLineSize = static_cast<std::size_t>(std::snprintf(
      g_ignoredLine, sizeof g_ignoredLine, "%d term-ignored\n", static_cast<int>(::getpid())));
  struct sigaction sa {};
  sa.sa_handler = Env("TOVANWORK_IGNORE_TERM") == "1" ? OnTermIgnored : OnTerm;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Journal("start");
  for (int i = 1; i < argc; ++i) Journal("argv " + std::to_string(i) + " " + argv[i]);

  bool server = false;
  for (int i = 1; i < argc; ++i) server = server || std::string(argv[i]) == "-Port";
  if (!server && argc >= 5) RunDesktopForm(argv[1], argv[3]);

  Ids ids;
  int port = -1;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "-ID") ids.mobile = std::atoi(v);
    if (a == "-Report") ids.report = std::atoi(v);
    if (a == "-Index") ids.index = static_cast<std::uint16_t>(std::atoi(v));
    if (a == "-Port") port = std::atoi(v);
  }
  if (port < 0) Exit(0);
  Run(ids, port).Go();
}
