// nasdecode against tshark -V over the same messages, one corpus per NAS
// family and one of all of them mixed, side by side (tshark once, nasdecode a
// few times); and the library's PrintNASMessage in process over the mix
// against the same tshark run. The mix goes to both tools as the one capture
// tshark reads (each packet with its direction); nasdecode's run over it
// mode by mode, as hex lines, is printed beside it. Every message type the catalogue's goldens
// and tests hold goes in (mobility management, call control, supplementary
// services, GPRS mobility and session management, short messages through CP,
// RP and the TPDU, radio resources on dedicated channels, on the CCCH with
// their pseudo length and on the SACCH, short protocol discriminator
// messages), cycled to a fixed size. The ratios are printed in wall-clock
// time and in processor time (a busy machine inflates the first, hardly the
// second). Last, the peak resident memory of nasdecode over a million
// messages against that over a thousand.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nas/lib/print_message.h"
#include "ratio.h"
#include "rss.h"
#include "tshark.h"

namespace {

struct Golden {
  const char* hex;
  int mode;
  const char* text;
};

const Golden kMm[] = {
#include "mm_goldens.inc"
};
const Golden kCc[] = {
#include "cc_calls_goldens.inc"
#include "cc_goldens.inc"
};
const Golden kSs[] = {
#include "ss_goldens.inc"
};
const Golden kRrDedicated[] = {
#include "rr_downlink_goldens.inc"
#include "rr_uplink_goldens.inc"
};
// From the pseudo-length octet on (mode 2 in the goldens).
const Golden kRrPseudoLength[] = {
#include "rr_ccch_si_goldens.inc"
};

constexpr size_t kFamilySize = 10000;
constexpr size_t kMixSize = 40000;

struct Message {
  std::string hex;  // "05 22 11"
  int mode;         // the library's mode word
  const char* dissector;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Octets(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

struct Family {
  std::string name;
  std::vector<Message> base;
};

// SACCH system information (types 5, 5bis, 5ter and 6) goes with the SACCH
// family; the other pseudo-length messages are the CCCH's.
bool OnSacch(const std::vector<uint8_t>& withPseudoLength) {
  if (withPseudoLength.size() < 3) return false;
  const uint8_t type = withPseudoLength[2];
  return type == 0x1D || type == 0x1E || type == 0x05 || type == 0x06;
}

std::vector<Family> LoadFamilies() {
  std::map<std::string, Family> byName;
  auto add = [&byName](const std::string& family, const std::string& hex, int mode,
                       const char* dissector) {
    Family& f = byName[family];
    f.name = family;
    f.base.push_back({hex, mode, dissector, Octets(hex)});
  };
  for (const Golden& g : kMm) add("mm", g.hex, g.mode, "gsm_a_dtap");
  for (const Golden& g : kCc) add("cc", g.hex, g.mode, "gsm_a_dtap");
  for (const Golden& g : kSs) add("ss", g.hex, g.mode, "gsm_a_dtap");
  for (const Golden& g : kRrDedicated) add("rr_dedicated", g.hex, g.mode, "gsm_a_dtap");
  // The pseudo-length messages as they come off the channel: the octet in
  // front, the message from the second octet, downlink.
  for (const Golden& g : kRrPseudoLength)
    add(OnSacch(Octets(g.hex)) ? "sacch" : "ccch", g.hex, 111, "gsm_a_ccch");
  std::ifstream in(NAS_BENCH_CORPUS);
  static std::set<std::string> dissectors;  // the corpus file's, kept for the names
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    std::string family, dissector;
    int mode;
    if (!(ss >> family >> mode >> dissector)) continue;
    std::string hex;
    std::getline(ss, hex);
    const std::string* kept = &*dissectors.insert(dissector).first;
    add(family, hex.substr(hex.find_first_not_of(' ')), mode, kept->c_str());
  }
  std::vector<Family> out;
  for (auto& [name, f] : byName) out.push_back(std::move(f));
  return out;
}

const std::vector<Family>& Families() {
  static const std::vector<Family> f = LoadFamilies();
  return f;
}

// A family's messages cycled to `size`; "mix" takes every family's in turn.
std::vector<Message> Corpus(const std::string& name, size_t size) {
  std::vector<const Family*> from;
  for (const Family& f : Families())
    if (name == "mix" || f.name == name) from.push_back(&f);
  std::vector<Message> out;
  std::vector<size_t> next(from.size(), 0);
  for (size_t i = 0; !from.empty() && out.size() < size; ++i) {
    const Family& f = *from[i % from.size()];
    size_t& k = next[i % from.size()];
    out.push_back(f.base[k++ % f.base.size()]);
  }
  return out;
}

const std::vector<Message>& CorpusOf(const std::string& name) {
  static std::map<std::string, std::vector<Message>> corpora;
  auto it = corpora.find(name);
  if (it == corpora.end())
    it = corpora.emplace(name, Corpus(name, name == "mix" ? kMixSize : kFamilySize)).first;
  return it->second;
}

void Count(benchmark::State& state, size_t messages, double cpu) {
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * messages), benchmark::Counter::kIsRate);
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// The mode is one per run of nasdecode: the messages go into one file per
// mode, and one iteration runs nasdecode once over each.
void BM_Nasdecode(benchmark::State& state, const std::string& name) {
  const std::vector<Message>& c = CorpusOf(name);
  bench::TempDir dir;
  std::map<int, std::ofstream> files;
  for (const Message& m : c) {
    auto it = files.find(m.mode);
    if (it == files.end())
      it = files.emplace(m.mode, std::ofstream(dir.path + "/" + std::to_string(m.mode) + ".txt"))
               .first;
    it->second << m.hex << '\n';
  }
  for (auto& [mode, f] : files) f.close();
  double cpu = 0;
  for (auto _ : state) {
    for (const auto& [mode, f] : files) {
      double used = 0;
      const std::string in = dir.path + "/" + std::to_string(mode) + ".txt";
      bench::FreshOutput(state, in + ".out");
      if (bench::Spawn({NASDECODE, "--mode", std::to_string(mode)}, in, in + ".out", &used) != 0)
        state.SkipWithError("nasdecode failed on the corpus");
      cpu += used;
    }
  }
  Count(state, c.size(), cpu);
}

// The packets of a corpus for tshark; the mix's carry their direction, by
// which nasdecode tells an uplink message from a downlink one in a capture.
std::vector<bench::Pdu> PdusOf(const std::string& name) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : CorpusOf(name))
    pdus.push_back({m.dissector, &m.bytes, name == "mix" ? m.mode % 10 : -1});
  return pdus;
}

// nasdecode once over the capture tshark reads: every message in the mode
// its packet tells.
void BM_NasdecodeCapture(benchmark::State& state, const std::string& name) {
  const std::vector<bench::Pdu> pdus = PdusOf(name);
  bench::TempDir dir;
  if (dir.path.empty() || !bench::WriteExportedPduCapture(pdus, dir.path)) {
    state.SkipWithError("the capture could not be written");
    return;
  }
  const std::string out = dir.path + "/out.txt";
  double cpu = 0;
  for (auto _ : state) {
    double used = 0;
    bench::FreshOutput(state, out);
    if (bench::Spawn({NASDECODE, "--pcap", dir.path + "/in.pcap"}, "", out, &used) != 0)
      state.SkipWithError("nasdecode failed on the capture");
    cpu += used;
  }
  Count(state, pdus.size(), cpu);
}

void BM_Tshark(benchmark::State& state, const std::string& name) {
  bench::MeasureTshark(state, PdusOf(name));
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The library's text export over the mix in process: dispatch, decode,
// convert and print.
void BM_Library(benchmark::State& state, const std::string& name) {
  const std::vector<Message>& c = CorpusOf(name);
  std::vector<char> text(1 << 17);
  size_t printed = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    for (const Message& m : c) {
      text[0] = '\0';
      int32_t n = 0;
      nas::PrintNasMessageInto(m.bytes.data(), int32_t(m.bytes.size()), text.data(), text.size(),
                               &n, m.mode);
      printed += n > 0 ? 1 : 0;
    }
    cpu += ProcessCpuSeconds() - before;
  }
  if (printed != state.iterations() * c.size()) state.SkipWithError("a message gave no text");
  Count(state, c.size(), cpu);
}

// The mix's downlink messages (one mode a run), a thousand or a million.
void BM_NasdecodeMemory(benchmark::State& state, size_t count) {
  std::vector<std::string> lines;
  for (const Message& m : CorpusOf("mix"))
    if (m.mode == 1) lines.push_back(m.hex);
  bench::MeasurePeakRss(state, {NASDECODE, "--mode", "1"}, lines, count);
}

// tshark takes one to two seconds over a corpus, our tools and the library a
// tenth of that, and this machine's speed shifts over seconds: one short run
// of ours against tshark's long one compares two different moments. Ours are
// repeated until they span a window like tshark's, and the ratio is of the
// mean times.
constexpr int kToolRuns = 5;
constexpr int kLibraryRounds = 30;

const int kRegistered = [] {
  std::vector<std::string> names;
  for (const Family& f : Families()) names.push_back(f.name);
  names.push_back("mix");
  for (const std::string& n : names) {
    const std::string ours = "BM_Nasdecode/" + n, theirs = "BM_Tshark/" + n;
    benchmark::RegisterBenchmark(ours.c_str(), BM_Nasdecode, n)
        ->Iterations(kToolRuns)
        ->UseRealTime();
    benchmark::RegisterBenchmark(theirs.c_str(), BM_Tshark, n)->Iterations(1)->UseRealTime();
    const std::string oursRun = ours + "/iterations:" + std::to_string(kToolRuns) + "/real_time";
    const std::string theirsRun = theirs + "/iterations:1/real_time";
    // The mix's target is for the run over the capture (below); its run
    // mode by mode pays five starts and is shown for comparison.
    const double target = n == "mix" ? 0 : 0.033;
    bench::ReportRatio(oursRun, theirsRun, target);
    bench::ReportCounterRatio(oursRun, theirsRun, "cpu_s", target);
  }
  benchmark::RegisterBenchmark("BM_NasdecodeCapture/mix", BM_NasdecodeCapture, "mix")
      ->Iterations(kToolRuns)
      ->UseRealTime();
  const std::string capture =
      "BM_NasdecodeCapture/mix/iterations:" + std::to_string(kToolRuns) + "/real_time";
  bench::ReportRatio(capture, "BM_Tshark/mix/iterations:1/real_time", 0.033);
  bench::ReportCounterRatio(capture, "BM_Tshark/mix/iterations:1/real_time", "cpu_s", 0.033);
  benchmark::RegisterBenchmark("BM_Library/mix", BM_Library, "mix")
      ->Iterations(kLibraryRounds)
      ->UseRealTime();
  // tshark ran once over the mix; the library kLibraryRounds times.
  const std::string library =
      "BM_Library/mix/iterations:" + std::to_string(kLibraryRounds) + "/real_time";
  bench::ReportRatio(library, "BM_Tshark/mix/iterations:1/real_time", 1.0 / 30);
  bench::ReportCounterRatio(library, "BM_Tshark/mix/iterations:1/real_time", "cpu_s", 1.0 / 30);
  for (size_t count : {size_t(1000), size_t(1000000)})
    benchmark::RegisterBenchmark(("BM_NasdecodeMemory/" + std::to_string(count)).c_str(),
                                 BM_NasdecodeMemory, count)
        ->Iterations(1)
        ->UseRealTime();
  bench::ReportCounterRatio("BM_NasdecodeMemory/1000000/iterations:1/real_time",
                            "BM_NasdecodeMemory/1000/iterations:1/real_time", "rss_kb", 1.1);
  return 0;
}();

}  // namespace
