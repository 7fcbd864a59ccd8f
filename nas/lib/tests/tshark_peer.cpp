#include "tshark_peer.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace nas::test {

namespace {

constexpr uint32_t kUpperPduLinkType = 252;
constexpr uint16_t kTagDissectorName = 12;
constexpr uint16_t kTagDirection = 35;

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v >> 16));
  Put16(s, static_cast<uint16_t>(v));
}
void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A little-endian classic capture file: header, then one record per input
// whose payload starts with the upper-PDU tags.
std::string Capture(const std::vector<PeerInput>& inputs) {
  std::string f;
  PutLe32(f, 0xA1B2C3D4);
  PutLe32(f, 0x00040002);  // version 2.4
  PutLe32(f, 0);
  PutLe32(f, 0);
  PutLe32(f, 65535);
  PutLe32(f, kUpperPduLinkType);
  uint32_t n = 0;
  for (const PeerInput& in : inputs) {
    std::string rec;
    Put16(rec, kTagDissectorName);
    Put16(rec, static_cast<uint16_t>(in.dissector.size()));
    rec += in.dissector;
    Put16(rec, kTagDirection);
    Put16(rec, 4);
    Put32(rec, static_cast<uint32_t>(in.direction));
    Put16(rec, 0);
    Put16(rec, 0);
    rec.append(in.octets.begin(), in.octets.end());
    PutLe32(f, n++);
    PutLe32(f, 0);
    PutLe32(f, static_cast<uint32_t>(rec.size()));
    PutLe32(f, static_cast<uint32_t>(rec.size()));
    f += rec;
  }
  return f;
}

int Run(const std::vector<std::string>& args, const std::string& outFile) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    if (semi == std::string::npos) {
      out += s[i];
      continue;
    }
    const std::string ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp")
      out += '&';
    else if (ent == "lt")
      out += '<';
    else if (ent == "gt")
      out += '>';
    else if (ent == "quot")
      out += '"';
    else if (ent == "apos")
      out += '\'';
    else if (ent.size() > 1 && ent[0] == '#' && ent[1] == 'x')
      out += static_cast<char>(strtol(ent.c_str() + 2, nullptr, 16));
    else if (!ent.empty() && ent[0] == '#')
      out += static_cast<char>(strtol(ent.c_str() + 1, nullptr, 10));
    else
      out += s.substr(i, semi - i + 1);
    i = semi;
  }
  return out;
}

std::string Attr(const std::string& line, const char* key) {
  const std::string k = std::string(" ") + key + "=\"";
  size_t a = line.find(k);
  if (a == std::string::npos) return "";
  a += k.size();
  const size_t b = line.find('"', a);
  return Unescape(line.substr(a, b - a));
}

}  // namespace

bool HaveTshark() {
  return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

PeerRun RunTshark(const std::vector<PeerInput>& inputs) {
  PeerRun res;
  char tmpl[] = "/tmp/naspeerXXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    res.error = "mkdtemp failed";
    return res;
  }
  const std::string dir = tmpl;
  {
    std::ofstream f(dir + "/in.pcap", std::ios::binary);
    f << Capture(inputs);
  }
  if (Run({"tshark", "-n", "-r", dir + "/in.pcap", "-T", "pdml"}, dir + "/out.pdml") != 0) {
    res.error = "tshark failed";
    std::filesystem::remove_all(dir);
    return res;
  }
  std::ifstream in(dir + "/out.pdml");
  for (std::string line; std::getline(in, line);) {
    if (line.find("<packet>") != std::string::npos) {
      res.messages.emplace_back();
      continue;
    }
    if (res.messages.empty() || line.find("<field ") == std::string::npos) continue;
    PeerField f{Attr(line, "name"), Attr(line, "show"), Attr(line, "showname")};
    if (f.name.compare(0, 13, "_ws.malformed") == 0 || f.name.compare(0, 10, "_ws.expert") == 0)
      res.messages.back().flagged = true;
    res.messages.back().fields.push_back(std::move(f));
  }
  std::filesystem::remove_all(dir);
  if (res.messages.size() != inputs.size()) {
    res.error = "tshark gave " + std::to_string(res.messages.size()) + " packets for " +
                std::to_string(inputs.size());
    return res;
  }
  res.ok = true;
  return res;
}

}  // namespace nas::test
