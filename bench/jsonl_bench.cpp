// JSON output from a capture file against tshark -T json over the same
// capture, per family: WCDMA, LTE and NR RRC and S1AP through asn1dec -o
// --json --pcap (random valid messages of every PDU type), NAS through
// nasdecode --json --pcap (the NAS corpus, direction tags set). The ratio
// of our time to tshark's is reported per family; the aim is at least 30
// times tshark's rate (a ratio of at most 1/30).
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asn1_corpus.h"
#include "ratio.h"
#include "tshark.h"

namespace {

constexpr size_t kPerType = 30;
// tshark reads S1AP and NR messages several times faster than WCDMA and LTE
// ones: larger captures for them, so that every tshark run spans seconds and
// our start-up (tens of milliseconds) weighs no more on one family's rate
// than on another's.
size_t CorpusSize(const std::string& set) {
  return set == "s1ap" ? 60000 : set == "nr-rrc" ? 30000 : 15000;
}
// The same for NAS, which tshark reads about eight times faster than RRC.
constexpr size_t kNasCorpus = 60000;

struct Family {
  std::string name;  // the benchmark's suffix
  std::string tool;
  std::string capture;  // written once
  size_t messages = 0;
};

std::vector<uint8_t> FromHex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

const std::string& Dir() {
  static bench::TempDir dir;
  return dir.path;
}

Family& FamilyOf(const std::string& name) {
  static std::map<std::string, Family> families;
  auto it = families.find(name);
  if (it != families.end()) return it->second;
  Family f{name, ASN1DEC, Dir() + "/" + name + ".pcap"};
  std::vector<testkit::TsharkPdu> packets;
  std::vector<std::vector<uint8_t>> keep;
  std::vector<std::string> dissectors;
  if (name == "nas") {
    f.tool = NASDECODE;
    std::ifstream in(NAS_CORPUS);
    std::vector<std::pair<int, std::vector<uint8_t>>> base;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream ss(line);
      std::string family, dissector, hex, octet;
      int mode = 0;
      if (!(ss >> family >> mode >> dissector) || dissector != "gsm_a_dtap") continue;
      while (ss >> octet) hex += octet;  // the octets stand apart
      base.push_back({mode, FromHex(hex)});
    }
    keep.reserve(kNasCorpus);
    for (size_t i = 0; i < kNasCorpus && !base.empty(); ++i) {
      keep.push_back(base[i % base.size()].second);
      packets.push_back({"gsm_a_dtap", keep.back(), base[i % base.size()].first});
    }
  } else {
    static std::map<std::string, std::vector<bench::Asn1Message>> corpora;
    const auto& c = corpora[name] =
        bench::RandomAsn1Corpus(ASN1_FIXTURES, name, kPerType, CorpusSize(name));
    for (const auto& m : c) packets.push_back({m.dissector, m.bytes});
  }
  f.messages = packets.size();
  if (!testkit::WriteTsharkCapture(packets, f.capture)) f.capture.clear();
  return families.emplace(name, f).first->second;
}

void BM_OursJson(benchmark::State& state, const std::string& name) {
  const Family& f = FamilyOf(name);
  if (f.capture.empty()) return state.SkipWithError("the capture could not be written");
  std::vector<std::string> args = {f.tool};
  if (name != "nas") args.push_back("-o");
  args.insert(args.end(), {"--json", "--pcap", f.capture});
  double cpu = 0;
  for (auto _ : state) {
    double used = 0;
    // A message that does not decode still gives its JSON line: the status
    // is not the measure here.
    bench::FreshOutput(state, Dir() + "/ours.json");
    if (bench::Spawn(args, "", Dir() + "/ours.json", &used) < 0)
      state.SkipWithError("the tool did not run");
    cpu += used;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * f.messages), benchmark::Counter::kIsRate);
}

void BM_TsharkJson(benchmark::State& state, const std::string& name) {
  const Family& f = FamilyOf(name);
  if (f.capture.empty()) return state.SkipWithError("the capture could not be written");
  double cpu = 0;
  for (auto _ : state) {
    double used = 0;
    bench::FreshOutput(state, Dir() + "/theirs.json");
    if (bench::Spawn({"tshark", "-n", "-r", f.capture, "-T", "json"}, "", Dir() + "/theirs.json",
                     &used) != 0)
      state.SkipWithError("tshark failed");
    cpu += used;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * f.messages), benchmark::Counter::kIsRate);
}

constexpr int kToolRuns = 5;

const int kRegistered = [] {
  for (const std::string s : {"rrc", "lte-rrc", "nr-rrc", "s1ap", "nas"}) {
    const std::string ours = "BM_OursJson/" + s, theirs = "BM_TsharkJson/" + s;
    benchmark::RegisterBenchmark(ours.c_str(), BM_OursJson, s)
        ->Iterations(kToolRuns)
        ->UseRealTime();
    benchmark::RegisterBenchmark(theirs.c_str(), BM_TsharkJson, s)->Iterations(1)->UseRealTime();
    const std::string oursRun = ours + "/iterations:" + std::to_string(kToolRuns) + "/real_time";
    const std::string theirsRun = theirs + "/iterations:1/real_time";
    bench::ReportRatio(oursRun, theirsRun, 1.0 / 30);
    bench::ReportCounterRatio(oursRun, theirsRun, "cpu_s", 1.0 / 30);
  }
  return 0;
}();

}  // namespace
