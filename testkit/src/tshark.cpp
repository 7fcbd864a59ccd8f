/*
 * Decodes packets by running tshark on them as a separate process. RunTsharkPdml makes a temporary
 * folder, has WriteTsharkCapture put the packets there as a capture, lets Spawn run tshark with
 * its output sent to a file, and hands that file to ReadPdml. A failed step skips the later ones,
 * but the folder is still removed at the end. Capture does the binary layout, while Attr and
 * Unescape pull field attributes out of the text by plain string search, without an XML parser.
 */
#include "testkit/tshark.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace testkit {

namespace {

constexpr std::uint32_t kUpperPduLinkType = 252;
constexpr std::uint16_t kTagDissectorName = 12;
constexpr std::uint16_t kTagDirection = 35;

// High octet first, as the upper-PDU tags need, so 12 becomes 00 0C; the capture's own header and
// record fields go through PutLe32 instead.
void Put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, static_cast<std::uint16_t>(v >> 16));
  Put16(s, static_cast<std::uint16_t>(v));
}
void PutLe32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A little-endian classic capture file: header, then one record per packet
// whose payload starts with the upper-PDU tags.
std::string Capture(const std::vector<TsharkPdu>& pdus) {
  std::string f;
  PutLe32(f, 0xA1B2C3D4);
  // Written low octet first this gives 02 00 04 00, which reads as two 16-bit fields, 2 and 4.
  PutLe32(f, 0x00040002);  // version 2.4
  PutLe32(f, 0);
  PutLe32(f, 0);
  PutLe32(f, 65535);
  PutLe32(f, kUpperPduLinkType);
  std::uint32_t n = 0;
  for (const TsharkPdu& p : pdus) {
    std::string rec;
    Put16(rec, kTagDissectorName);
    Put16(rec, static_cast<std::uint16_t>(p.dissector.size()));
    rec += p.dissector;
    if (p.direction >= 0) {
      Put16(rec, kTagDirection);
      Put16(rec, 4);
      Put32(rec, static_cast<std::uint32_t>(p.direction));
    }
    // A tag of 0 with length 0 ends the tag list; the octets after it are what the dissector
    // reads.
    Put16(rec, 0);
    Put16(rec, 0);
    rec.append(p.octets.begin(), p.octets.end());
    // The packet's index serves as its seconds stamp, so times rise by one from 0.
    PutLe32(f, n++);
    PutLe32(f, 0);
    PutLe32(f, static_cast<std::uint32_t>(rec.size()));
    PutLe32(f, static_cast<std::uint32_t>(rec.size()));
    f += rec;
  }
  return f;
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
    // Goes on after the semicolon: "&#x41;" has given 'A' by now, and an unknown entity has been
    // copied whole.
    i = semi;
  }
  return out;
}

std::string Attr(const std::string& line, const char* key) {
  // The leading blank keeps "name" from matching inside showname="...", and the =" after the key
  // keeps "show" from matching there.
  const std::string k = std::string(" ") + key + "=\"";
  size_t a = line.find(k);
  if (a == std::string::npos) return "";
  a += k.size();
  const size_t b = line.find('"', a);
  return Unescape(line.substr(a, b - a));
}

}  // namespace

int Spawn(std::vector<std::string> args, const std::string& in, const std::string& out,
          double* cpu) {
  // These pointers lead into the strings of args, which must stay unchanged until posix_spawnp
  // returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!in.empty()) posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  struct rusage ru {};
  if (wait4(pid, &st, 0, &ru) != pid) return -1;
  if (cpu != nullptr)
    *cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  // A program ended by a signal has no exit status and gives -1.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool HaveTshark() {
  return std::system("command -v tshark >/dev/null 2>&1") == 0;
}

bool WriteTsharkCapture(const std::vector<TsharkPdu>& pdus, const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  f << Capture(pdus);
  f.close();
  // close() flushes first, so this one test covers a failed open, write or flush.
  return static_cast<bool>(f);
}

std::vector<PdmlPacket> ReadPdml(std::istream& in) {
  std::vector<PdmlPacket> packets;
  for (std::string line; std::getline(in, line);) {
    if (line.find("<packet>") != std::string::npos) {
      packets.emplace_back();
      continue;
    }
    if (packets.empty() || line.find("<field ") == std::string::npos) continue;
    // Quotes inside a value are escaped: an odd count leaves one open.
    std::string more;
    // getline dropped the line feed, so it is put back. A first line with a whole name="..." and
    // an open showname=" has 3 quotes; lines are joined until the count is even.
    while (std::count(line.begin(), line.end(), '"') % 2 && std::getline(in, more))
      line += "\n" + more;
    PdmlField f{Attr(line, "name"), Attr(line, "show"), Attr(line, "showname"),
                Attr(line, "value")};
    f.depth = int(line.find_first_not_of(' '));
    packets.back().push_back(std::move(f));
  }
  return packets;
}

PdmlRun RunTsharkPdml(const std::vector<TsharkPdu>& pdus) {
  PdmlRun res;
  char tmpl[] = "/tmp/tovantsharkXXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    res.error = "mkdtemp failed";
    return res;
  }
  const std::string dir = tmpl;
  if (!WriteTsharkCapture(pdus, dir + "/in.pcap")) {
    res.error = "the capture could not be written";
  } else if (Spawn({"tshark", "-n", "-r", dir + "/in.pcap", "-T", "pdml"}, "", dir + "/out.pdml") !=
             0) {
    res.error = "tshark failed";
  } else {
    std::ifstream in(dir + "/out.pdml");
    res.packets = ReadPdml(in);
    res.ok = true;
  }
  std::filesystem::remove_all(dir);
  return res;
}

}  // namespace testkit
