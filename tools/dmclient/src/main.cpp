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
//
// Every argument is read and every packet built before the connection is
// made: a mistake anywhere sends nothing.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/output.h"
#include "dmclient/dmclient.h"
#include "platform/std_streams.h"

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

int Usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: dmclient [--host ADDRESS|NAME] [--port PORT] COMMAND...\n"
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
  if (to != stdout) return 2;
  return cli::Flushed(stdout, "dmclient") ? 0 : 1;
}

// A whole decimal number from lo to hi, or false.
bool ParseNumber(const std::string& s, std::int64_t lo, std::int64_t hi, std::int64_t* out) {
  std::int64_t v = 0;
  const char* end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  if (s.empty() || r.ec != std::errc() || r.ptr != end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// What one command argument does once the connection is made.
struct Step {
  std::string text;  // the argument, for messages
  enum Kind { kSend, kSleep, kReplies } kind = kSend;
  server::Packet packet;
  std::int64_t count = 0;  // milliseconds to sleep, or replies to print
  std::int64_t seconds = 0;
};

// Reads one command argument; on a mistake says what is wrong and gives false.
class CommandReader {
 public:
  CommandReader(const std::string& text, std::vector<std::string> words)
      : text_(text), w_(std::move(words)) {}

  bool Read(Step* step) {
    using namespace server;
    step->text = text_;
    const std::string& cmd = w_[0];
    if (cmd == "start") {
      if (!Count(5, 9) || w_.size() == 7 || w_.size() == 8)
        return Bad("needs MOBILE REPORT INDEX PATH, then SIMS, then YEAR MONTH DAY");
      ReportStartSpec s;
      std::int64_t sims = 0, date[3] = {0, 0, 0};
      if (!Key(&s.key) || !Text(4, "PATH", layout::ReportStartPacket::szPath.size, &s.path) ||
          (w_.size() > 5 && !Number(5, "SIMS", 0, kInt32Max, &sims)) ||
          (w_.size() > 6 &&
           (!Number(6, "YEAR", 0, 255, &date[0]) || !Number(7, "MONTH", 0, 255, &date[1]) ||
            !Number(8, "DAY", 0, 255, &date[2]))))
        return false;
      for (int i = 0; i < 3; ++i) s.date[i] = static_cast<std::uint8_t>(date[i]);
      TestcaseSpec tc;
      tc.text = "dmclient";
      if (sims > 0) tc.entries.push_back(SimCountEntry(static_cast<std::int32_t>(sims)));
      s.testcases.push_back(tc);
      return Take(BuildReportStart(s), step);
    }
    if (cmd == "msg") {
      if (!Count(8, 8)) return Bad("needs MOBILE REPORT INDEX TYPE SLOT FLAG TEXT");
      ReportKey key;
      std::int64_t type = 0, slot = 0, flag = 0;
      if (!Key(&key) || !Number(4, "TYPE", 0, 255, &type) || !Number(5, "SLOT", 0, 255, &slot) ||
          !Number(6, "FLAG", 0, 255, &flag))
        return false;
      const auto rec =
          BuildDMRecord(static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(slot),
                        static_cast<std::uint8_t>(flag), w_[7]);
      return Take(BuildDMMessage(key, rec), step);
    }
    if (cmd == "end") {
      if (!Count(4, 4)) return Bad("needs MOBILE REPORT INDEX");
      ReportKey key;
      return Key(&key) && Take(BuildBare(CMD_REPORT_END, key), step);
    }
    if (cmd == "ftp") {
      if (!Count(11, 11))
        return Bad("needs MOBILE REPORT INDEX UPLOAD IP PORT USER PASSWORD PATH PASSIVE");
      using F = layout::FTPInfoPacket;
      ReportKey key;
      FTPInfoSpec f;
      std::int64_t upload = 0, port = 0, passive = 0;
      if (!Key(&key) || !Number(4, "UPLOAD", 0, 1, &upload) ||
          !Text(5, "IP", F::FTP_IP.size, &f.ip) || !Number(6, "PORT", 0, 65535, &port) ||
          !Text(7, "USER", F::FTP_ID.size, &f.id) ||
          !Text(8, "PASSWORD", F::FTP_PW.size, &f.password) ||
          !Text(9, "PATH", F::FTP_UploadPath.size, &f.uploadPath) ||
          !Number(10, "PASSIVE", 0, 1, &passive))
        return false;
      f.upload = upload != 0;
      f.port = static_cast<std::int32_t>(port);
      f.passive = passive != 0;
      return Take(BuildFTPInfo(CMD_FTP_INFO, key, f), step);
    }
    if (cmd == "auto-start") {
      if (!Count(2, 2)) return Bad("needs REPORT");
      std::int64_t report = 0;
      return Number(1, "REPORT", kInt32Min, kInt32Max, &report) &&
             Take(BuildBare(CMD_AUTOMATION_START, {0, static_cast<std::int32_t>(report), 0}), step);
    }
    if (cmd == "auto-stop") {
      if (!Count(3, 3)) return Bad("needs REPORT STOPREPORTING");
      std::int64_t report = 0, stop = 0;
      return Number(1, "REPORT", kInt32Min, kInt32Max, &report) &&
             Number(2, "STOPREPORTING", 0, 255, &stop) &&
             Take(BuildAutomationStop({0, static_cast<std::int32_t>(report), 0},
                                      static_cast<std::uint8_t>(stop)),
                  step);
    }
    if (cmd == "keepalive") {
      if (!Count(1, 1)) return Bad("takes no more words");
      return Take(BuildBare(CMD_KEEP_ALIVE, {}), step);
    }
    if (cmd == "sleep") {
      if (!Count(2, 2)) return Bad("needs MILLISECONDS");
      step->kind = Step::kSleep;
      return Number(1, "MILLISECONDS", 0, kInt32Max, &step->count);
    }
    if (cmd == "replies") {
      if (!Count(3, 3)) return Bad("needs COUNT SECONDS");
      step->kind = Step::kReplies;
      return Number(1, "COUNT", 0, kInt32Max, &step->count) &&
             Number(2, "SECONDS", 0, kInt32Max, &step->seconds);
    }
    return Bad("is no command (dmclient --help lists them)");
  }

 private:
  bool Bad(const std::string& why) const {
    std::fprintf(stderr, "dmclient: \"%s\": %s\n", text_.c_str(), why.c_str());
    return false;
  }
  bool Count(std::size_t lo, std::size_t hi) const { return w_.size() >= lo && w_.size() <= hi; }
  bool Number(std::size_t i, const char* name, std::int64_t lo, std::int64_t hi,
              std::int64_t* out) const {
    if (ParseNumber(w_[i], lo, hi, out)) return true;
    if (lo == 0 && hi == 1) return Bad(std::string(name) + " \"" + w_[i] + "\" is not 0 or 1");
    return Bad(std::string(name) + " \"" + w_[i] + "\" is not a whole number from " +
               std::to_string(lo) + " to " + std::to_string(hi));
  }
  // A text field keeps its last byte for the terminator.
  bool Text(std::size_t i, const char* name, std::size_t field, std::string* out) const {
    if (w_[i].size() < field) {
      *out = w_[i];
      return true;
    }
    return Bad(std::string(name) + " is longer than its " + std::to_string(field - 1) + " bytes");
  }
  bool Key(server::ReportKey* key) const {
    std::int64_t mobile = 0, report = 0, index = 0;
    if (!Number(1, "MOBILE", kInt32Min, kInt32Max, &mobile) ||
        !Number(2, "REPORT", kInt32Min, kInt32Max, &report) ||
        !Number(3, "INDEX", 0, 65535, &index))
      return false;
    *key = {static_cast<std::int32_t>(mobile), static_cast<std::int32_t>(report),
            static_cast<std::uint16_t>(index)};
    return true;
  }
  bool Take(server::Packet packet, Step* step) const {
    if (packet.size() > static_cast<std::size_t>(server::kMaxPacketLength))
      return Bad("makes a packet longer than " + std::to_string(server::kMaxPacketLength) +
                 " bytes");
    step->packet = std::move(packet);
    return true;
  }

  const std::string& text_;
  std::vector<std::string> w_;
};

const char* NoReplyText(dmclient::Client::NoReply why) {
  switch (why) {
    case dmclient::Client::NoReply::kTimeOut:
      return "no reply came in time";
    case dmclient::Client::NoReply::kClosed:
      return "the server closed the connection";
    case dmclient::Client::NoReply::kBadLength:
      return "the server sent a packet of impossible length";
    case dmclient::Client::NoReply::kFailed:
      break;
  }
  return "the connection failed";
}

bool Run(dmclient::Client& c, const Step& s) {
  switch (s.kind) {
    case Step::kSend:
      if (c.Send(s.packet)) return true;
      std::fprintf(stderr, "dmclient: \"%s\": cannot send: %s\n", s.text.c_str(),
                   std::strerror(errno));
      return false;
    case Step::kSleep:
      std::this_thread::sleep_for(std::chrono::milliseconds(s.count));
      return true;
    case Step::kReplies:
      for (std::int64_t i = 0; i < s.count; ++i) {
        const auto r = c.ReadReply(std::chrono::seconds(s.seconds));
        if (!r) {
          std::fflush(stdout);
          std::fprintf(stderr, "dmclient: \"%s\": %s (%lld of %lld replies read)\n", s.text.c_str(),
                       NoReplyText(c.LastNoReply()), static_cast<long long>(i),
                       static_cast<long long>(s.count));
          return false;
        }
        std::printf("reply command=0x%X mobile=%d report=%d index=%d status=%d text=%s\n",
                    r->header.Command, r->header.nMobileID, r->header.nReportID,
                    static_cast<int>(r->header.nIndexID), r->nStatus, r->szMessage.c_str());
      }
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  platform::OpenStandardStreams();
  std::string host = "127.0.0.1";
  std::int64_t port = 3000;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return Usage(stdout);
    if (a != "--host" && a != "--port") break;
    if (i + 1 >= argc) {
      std::fprintf(stderr, "dmclient: %s needs a value\n", a.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (a == "--host") {
      host = v;
    } else if (!ParseNumber(v, 1, 65535, &port)) {
      std::fprintf(stderr, "dmclient: --port \"%s\" is not a whole number from 1 to 65535\n",
                   v.c_str());
      return 2;
    }
  }
  if (i >= argc) return Usage();
  std::vector<Step> steps;
  for (; i < argc; ++i) {
    const std::string text = argv[i];
    auto words = Words(text);
    if (words.empty()) continue;
    Step step;
    if (!CommandReader(text, std::move(words)).Read(&step)) return 2;
    steps.push_back(std::move(step));
  }
  dmclient::Client client;
  std::string why;
  if (!client.Connect(host, static_cast<int>(port), &why)) {
    std::fprintf(stderr, "dmclient: cannot connect to %s:%lld: %s\n", host.c_str(),
                 static_cast<long long>(port), why.c_str());
    return 1;
  }
  for (const Step& s : steps)
    if (!Run(client, s)) return 1;
  // Replies nobody gets are no success.
  return cli::Flushed(stdout, "dmclient") ? 0 : 1;
}
