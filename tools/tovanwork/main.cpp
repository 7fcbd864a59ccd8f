// Stand-in for the report worker. The server starts it as
//
//   tovanwork.exe NULL -ID <mobile> -Port <port> -Report <report> -Index <index>
//
// (the words of the command line, one argument each). It connects to
// 127.0.0.1:<port> and then follows a script of steps separated by ';',
// taken from the environment variable TOVANWORK_SCRIPT:
//   connect              connect to the server's loopback port
//   hello [COMMAND]      send the bare 18-byte first packet (command 0x01)
//   wait-end             receive packets until a Report End (0x12) arrives
//   recv N               receive N packets
//   status S [TEXT]      send a status packet with the report's ids
//   sleep MS             wait MS logical milliseconds (scaled clock)
//   close                close the connection
//   reset                abort the connection (the server sees an error)
//   hang                 wait until a signal ends the program
//   exit N               end with exit code N
// Default: "connect;hello;wait-end;status 6;status 15 MODEL;recv 1;exit 0",
// where MODEL stands for TOVANWORK_MODEL (default "model-R<report>").
// With TOVANWORK_JOURNAL set, one line per event is appended to that file:
// "start mobile=.. report=.. index=.. port=..", "recv 0x11 len=282 status=0 text=",
// "exit N". SIGTERM ends the program with exit code 0.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/packets.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace {

std::string g_journal;

void Journal(const std::string& line) {
  if (g_journal.empty()) return;
  if (std::FILE* f = std::fopen(g_journal.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Env(const char* name, const std::string& dflt) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : dflt;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

struct Worker {
  server::ReportKey key;
  int port = 0;
  platform::Socket sock;
  std::vector<std::uint8_t> pending;

  // One packet, or false when the connection ended.
  bool Receive(server::Packet& out) {
    for (;;) {
      if (pending.size() >= 18) {
        const auto h = server::DMPacketHeader::Read(pending);
        if (!server::IsValidPacketLength(h.nLength)) return false;
        const auto len = static_cast<std::size_t>(h.nLength);
        if (pending.size() >= len) {
          out.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(len));
          pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(len));
          const auto s = server::ParseWorkerStatus(out);
          char line[160];
          std::snprintf(line, sizeof line, "recv 0x%X len=%d status=%d text=", h.Command, h.nLength,
                        h.Command == server::CMD_STATUS ? s.nStatus : 0);
          Journal(line + (h.Command == server::CMD_STATUS ? s.text : std::string()));
          return true;
        }
      }
      std::uint8_t buf[4096];
      const long n = sock.Recv(buf, sizeof buf);
      if (n <= 0) return false;
      pending.insert(pending.end(), buf, buf + n);
    }
  }
};

void OnTerm(int) {
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGTERM, OnTerm);
  ::signal(SIGPIPE, SIG_IGN);
  g_journal = Env("TOVANWORK_JOURNAL", "");
  Worker w;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (a == "-ID") w.key.nMobileID = v;
    if (a == "-Port") w.port = v;
    if (a == "-Report") w.key.nReportID = v;
    if (a == "-Index") w.key.nIndexID = static_cast<std::uint16_t>(v);
  }
  Journal("start mobile=" + std::to_string(w.key.nMobileID) +
          " report=" + std::to_string(w.key.nReportID) +
          " index=" + std::to_string(w.key.nIndexID) + " port=" + std::to_string(w.port));
  const std::string model = Env("TOVANWORK_MODEL", "model-R" + std::to_string(w.key.nReportID));
  const std::string script = Env(
      "TOVANWORK_SCRIPT", "connect;hello;wait-end;status 6;status 15 " + model + ";recv 1;exit 0");

  for (const auto& step : Split(script, ';')) {
    std::istringstream in(step);
    std::string cmd;
    in >> cmd;
    if (cmd.empty()) continue;
    if (cmd == "connect") {
      if (!w.sock.Connect("127.0.0.1", w.port)) {
        Journal("connect failed");
        return 3;
      }
    } else if (cmd == "hello") {
      std::string c;
      in >> c;
      const auto command =
          static_cast<std::uint8_t>(c.empty() ? 1 : std::strtol(c.c_str(), nullptr, 0));
      const auto p = server::BuildBare(command, w.key);
      w.sock.SendAll(p.data(), p.size());
    } else if (cmd == "wait-end") {
      server::Packet p;
      while (w.Receive(p) && p[4] != server::CMD_REPORT_END) {
      }
    } else if (cmd == "recv") {
      int n = 0;
      in >> n;
      server::Packet p;
      for (int i = 0; i < n && w.Receive(p); ++i) {
      }
    } else if (cmd == "status") {
      int s = 0;
      in >> s;
      std::string text;
      std::getline(in >> std::ws, text);
      const auto p = server::BuildWorkerStatus(w.key, s, text);
      w.sock.SendAll(p.data(), p.size());
    } else if (cmd == "sleep") {
      int ms = 0;
      in >> ms;
      platform::Clock::SleepFor(std::chrono::milliseconds(ms));
    } else if (cmd == "close") {
      w.sock.Close();
    } else if (cmd == "reset") {
      linger l{1, 0};
      ::setsockopt(w.sock.Fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
      w.sock.Close();
    } else if (cmd == "hang") {
      for (;;) ::pause();
    } else if (cmd == "exit") {
      int code = 0;
      in >> code;
      Journal("exit " + std::to_string(code));
      return code;
    } else {
      Journal("unknown step " + cmd);
      return 2;
    }
  }
  Journal("exit 0");
  return 0;
}
