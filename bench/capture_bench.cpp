// A capture read in its classic form against the same packets in the pcapng
// form: the reader alone (200,000 short NAS messages, every packet taken
// apart down to its message), then each tool that reads captures over both
// forms of its own family's packets. Both forms hold the same packets with
// the same time stamps, so the tools print the same; the pcapng form is
// written as capture tools write it (a section, one interface, an enhanced
// packet block a packet). The aim: the pcapng form within 1.3 times the
// classic one's time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1_corpus.h"
#include "capture/capture.h"
#include "ratio.h"
#include "tshark.h"

namespace {

constexpr size_t kPackets = 200000;
constexpr double kTarget = 1.3;

const std::string& Dir() {
  static bench::TempDir dir;
  return dir.path;
}

std::vector<uint8_t> FromHex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
void Put32(std::string& to, uint32_t v) {
  for (int i = 0; i < 4; ++i) to += char(v >> (8 * i));
}
void Block(std::string& to, uint32_t type, std::string body) {
  body.resize((body.size() + 3) / 4 * 4, '\0');
  const uint32_t length = uint32_t(body.size() + 12);
  Put32(to, type);
  Put32(to, length);
  to += body;
  Put32(to, length);
}

// The pcapng form of a classic little-endian microsecond file (as
// testkit::WriteTsharkCapture writes them); false when it is none.
bool WritePcapng(const std::string& classic, const std::string& path) {
  std::ifstream in(classic, std::ios::binary);
  const std::string c(std::istreambuf_iterator<char>(in), {});
  if (c.size() < 24 || Le32(c, 0) != 0xA1B2C3D4) return false;
  std::string out, b;
  Put32(b, 0x1A2B3C4D);
  Put32(b, 1);                  // version 1.0
  b += std::string(8, '\xFF');  // section length not told
  Block(out, 0x0A0D0D0A, b);
  b.clear();
  Put32(b, Le32(c, 20) & 0xFFFF);  // link type, reserved
  Put32(b, Le32(c, 16));           // snapshot length
  Block(out, 1, b);
  for (size_t at = 24; at + 16 <= c.size();) {
    const uint32_t captured = Le32(c, at + 8);
    if (c.size() - at - 16 < captured) return false;
    const uint64_t ts = uint64_t(Le32(c, at)) * 1000000 + Le32(c, at + 4);
    b.clear();
    Put32(b, 0);
    Put32(b, uint32_t(ts >> 32));
    Put32(b, uint32_t(ts));
    Put32(b, captured);
    Put32(b, Le32(c, at + 12));
    b.append(c, at + 16, captured);
    Block(out, 6, b);
    at += 16 + captured;
  }
  std::ofstream(path, std::ios::binary) << out;
  return true;
}

struct Capture {
  std::string classic, pcapng;  // empty when it could not be written
  size_t packets = 0;
};

// `name`: "nas" (the NAS corpus's gsm_a_dtap messages) or "lte-rrc"
// (random valid messages of every LTE RRC PDU type), cycled to kPackets.
const Capture& CaptureOf(const std::string& name) {
  static std::map<std::string, Capture> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  std::vector<std::vector<uint8_t>> base;
  std::vector<std::string> dissectors;
  std::vector<int> directions;
  if (name == "nas") {
    std::ifstream in(NAS_CORPUS);
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ss(line);
      std::string family, dissector, hex, octet;
      int mode = 0;
      if (!(ss >> family >> mode >> dissector) || dissector != "gsm_a_dtap") continue;
      while (ss >> octet) hex += octet;
      base.push_back(FromHex(hex));
      dissectors.push_back(dissector);
      directions.push_back(mode);
    }
  } else {
    for (const auto& m : bench::RandomAsn1Corpus(ASN1_FIXTURES, name, 30, 2000)) {
      base.push_back(m.bytes);
      dissectors.push_back(m.dissector);
      directions.push_back(-1);
    }
  }
  Capture c;
  std::vector<testkit::TsharkPdu> packets;
  for (size_t i = 0; i < kPackets && !base.empty(); ++i) {
    const size_t k = i % base.size();
    packets.push_back({dissectors[k], base[k], directions[k]});
  }
  c.packets = packets.size();
  c.classic = Dir() + "/" + name + ".pcap";
  c.pcapng = Dir() + "/" + name + ".pcapng";
  if (packets.empty() || !testkit::WriteTsharkCapture(packets, c.classic) ||
      !WritePcapng(c.classic, c.pcapng))
    c.classic.clear(), c.pcapng.clear();
  return made.emplace(name, c).first->second;
}

const std::string& PathOf(const Capture& c, const std::string& form) {
  return form == "pcapng" ? c.pcapng : c.classic;
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The reader alone: every packet read and its message found.
void BM_Read(benchmark::State& state, const std::string& form) {
  const Capture& c = CaptureOf("nas");
  if (c.classic.empty()) return state.SkipWithError("the captures could not be written");
  const std::string& path = PathOf(c, form);
  size_t octets = 0;
  // Processor time beside the wall clock's: a run is a few milliseconds,
  // which a busy machine stretches at random.
  const double start = ProcessSeconds();
  for (auto _ : state) {
    capture::Reader r;
    std::string error;
    if (!r.Open(path.c_str(), &error)) return state.SkipWithError(error.c_str());
    capture::Packet p;
    capture::Message m;
    std::string why;
    size_t n = 0;
    while (r.Next(p, &error) == 1) {
      if (capture::Extract(r.LinkType(), p.data, p.length, m, &why)) octets += m.length;
      ++n;
    }
    if (n != c.packets) return state.SkipWithError("not every packet was read");
  }
  benchmark::DoNotOptimize(octets);
  state.counters["cpu_s"] =
      benchmark::Counter(ProcessSeconds() - start, benchmark::Counter::kAvgIterations);
  state.counters["packets/s"] =
      benchmark::Counter(double(state.iterations() * c.packets), benchmark::Counter::kIsRate);
}

struct Tool {
  const char* name;
  const char* program;
  std::vector<std::string> before;  // the arguments before --pcap FILE
  const char* packets;              // CaptureOf's name
};
const Tool kTools[] = {
    {"asn1dec", ASN1DEC, {}, "lte-rrc"},
    {"rrcdecode", RRCDECODE, {"lte"}, "lte-rrc"},
    {"nasdecode", NASDECODE, {}, "nas"},
};

void BM_Tool(benchmark::State& state, const Tool& t, const std::string& form) {
  const Capture& c = CaptureOf(t.packets);
  if (c.classic.empty()) return state.SkipWithError("the captures could not be written");
  std::vector<std::string> args = {t.program};
  args.insert(args.end(), t.before.begin(), t.before.end());
  args.insert(args.end(), {"--pcap", PathOf(c, form)});
  double cpu = 0;
  for (auto _ : state) {
    double used = 0;
    bench::FreshOutput(state, Dir() + "/out.txt");
    // A message that does not decode is no failure of the run here.
    if (bench::Spawn(args, "", Dir() + "/out.txt", &used) < 0)
      state.SkipWithError("the tool did not run");
    cpu += used;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

constexpr int kReads = 50, kToolRuns = 5;

const int kRegistered = [] {
  const std::string suffix = "/iterations:" + std::to_string(kReads) + "/real_time";
  for (const std::string form : {"classic", "pcapng"})
    benchmark::RegisterBenchmark(("BM_Read/" + form).c_str(), BM_Read, form)
        ->Iterations(kReads)
        ->UseRealTime();
  bench::ReportRatio("BM_Read/pcapng" + suffix, "BM_Read/classic" + suffix, kTarget);
  bench::ReportCounterRatio("BM_Read/pcapng" + suffix, "BM_Read/classic" + suffix, "cpu_s",
                            kTarget);
  const std::string toolSuffix = "/iterations:" + std::to_string(kToolRuns) + "/real_time";
  for (const Tool& t : kTools) {
    const std::string base = std::string("BM_Tool/") + t.name + "/";
    for (const std::string form : {"classic", "pcapng"})
      benchmark::RegisterBenchmark((base + form).c_str(), BM_Tool, t, form)
          ->Iterations(kToolRuns)
          ->UseRealTime();
    bench::ReportRatio(base + "pcapng" + toolSuffix, base + "classic" + toolSuffix, kTarget);
    bench::ReportCounterRatio(base + "pcapng" + toolSuffix, base + "classic" + toolSuffix, "cpu_s",
                              kTarget);
  }
  return 0;
}();

}  // namespace
