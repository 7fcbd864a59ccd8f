// dmclient: talks to the report server as a collection client would.
//
//   dmclient [--host ADDRESS] [--port PORT] COMMAND...
//
// Each COMMAND is one argument, its words separated by blanks:
//   start MOBILE REPORT INDEX PATH [SIMS [YEAR MONTH DAY]]
//   msg MOBILE REPORT INDEX TYPE SLOT FLAG TEXT
//   end MOBILE REPORT INDEX
//   ftp MOBILE REPORT INDEX UPLOAD IP PORT USER PASSWORD PATH PASSIVE
//   auto-start REPORT
//   auto-stop REPORT STOPREPORTING
//   keepalive
//   sleep MILLISECONDS
//   replies COUNT SECONDS      prints COUNT replies, waiting at most SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dmclient/dmclient.h"

namespace {

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

int Int(const std::vector<std::string>& w, std::size_t i, int dflt = 0) {
  return i < w.size() ? std::atoi(w[i].c_str()) : dflt;
}

server::ReportKey Key(const std::vector<std::string>& w) {
  return {Int(w, 1), Int(w, 2), static_cast<std::uint16_t>(Int(w, 3))};
}

int Usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: dmclient [--host ADDRESS] [--port PORT] COMMAND...\n"
               "each COMMAND is one argument, its words separated by blanks:\n"
               "  start MOBILE REPORT INDEX PATH [SIMS [YEAR MONTH DAY]]\n"
               "  msg MOBILE REPORT INDEX TYPE SLOT FLAG TEXT\n"
               "  end MOBILE REPORT INDEX\n"
               "  ftp MOBILE REPORT INDEX UPLOAD IP PORT USER PASSWORD PATH PASSIVE\n"
               "  auto-start REPORT\n"
               "  auto-stop REPORT STOPREPORTING\n"
               "  keepalive\n"
               "  sleep MILLISECONDS\n"
               "  replies COUNT SECONDS\n");
  return to == stdout ? 0 : 2;
}

bool Run(dmclient::Client& c, const std::vector<std::string>& w) {
  using namespace server;
  const std::string& cmd = w[0];
  if (cmd == "start" && w.size() >= 5) {
    ReportStartSpec s;
    s.key = Key(w);
    s.path = w[4];
    const int sims = Int(w, 5);
    for (int i = 0; i < 3; ++i) s.date[i] = static_cast<std::uint8_t>(Int(w, 6 + i));
    TestcaseSpec tc;
    tc.text = "dmclient";
    if (sims > 0) tc.entries.push_back(SimCountEntry(sims));
    s.testcases.push_back(tc);
    return c.Send(BuildReportStart(s));
  }
  if (cmd == "msg" && w.size() >= 8) {
    const auto rec =
        BuildDMRecord(static_cast<std::uint8_t>(Int(w, 4)), static_cast<std::uint8_t>(Int(w, 5)),
                      static_cast<std::uint8_t>(Int(w, 6)), w[7]);
    return c.Send(BuildDMMessage(Key(w), rec));
  }
  if (cmd == "end" && w.size() >= 4) return c.Send(BuildBare(CMD_REPORT_END, Key(w)));
  if (cmd == "ftp" && w.size() >= 11) {
    FTPInfoSpec f;
    f.upload = Int(w, 4) != 0;
    f.ip = w[5];
    f.port = Int(w, 6);
    f.id = w[7];
    f.password = w[8];
    f.uploadPath = w[9];
    f.passive = Int(w, 10) != 0;
    return c.Send(BuildFTPInfo(CMD_FTP_INFO, Key(w), f));
  }
  if (cmd == "auto-start" && w.size() >= 2)
    return c.Send(BuildBare(CMD_AUTOMATION_START, {0, Int(w, 1), 0}));
  if (cmd == "auto-stop" && w.size() >= 3)
    return c.Send(BuildAutomationStop({0, Int(w, 1), 0}, static_cast<std::uint8_t>(Int(w, 2))));
  if (cmd == "keepalive") return c.Send(BuildBare(CMD_KEEP_ALIVE, {}));
  if (cmd == "sleep" && w.size() >= 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Int(w, 1)));
    return true;
  }
  if (cmd == "replies" && w.size() >= 3) {
    for (int i = 0; i < Int(w, 1); ++i) {
      const auto r = c.ReadReply(std::chrono::seconds(Int(w, 2)));
      if (!r) return false;
      std::printf("reply command=0x%X mobile=%d report=%d index=%d status=%d text=%s\n",
                  r->header.Command, r->header.nMobileID, r->header.nReportID,
                  static_cast<int>(r->header.nIndexID), r->nStatus, r->szMessage.c_str());
    }
    return true;
  }
  std::fprintf(stderr, "dmclient: cannot read the command \"%s\"\n", cmd.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 3000;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--host" && i + 1 < argc) {
      host = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (a == "--help" || a == "-h") {
      return Usage(stdout);
    } else {
      break;
    }
  }
  if (i >= argc) return Usage();
  dmclient::Client client;
  if (!client.Connect(host, port)) {
    std::fprintf(stderr, "dmclient: cannot connect to %s:%d\n", host.c_str(), port);
    return 1;
  }
  for (; i < argc; ++i) {
    const auto w = Words(argv[i]);
    if (w.empty()) continue;
    if (!Run(client, w)) return 1;
  }
  return 0;
}
