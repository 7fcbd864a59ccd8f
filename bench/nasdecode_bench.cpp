// nasdecode against tshark -V over the same mixed file of the catalogue's
// messages (the mobility-management and supplementary-service goldens,
// repeated to 1,024), one run each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ratio.h"

extern char** environ;

namespace {

struct Golden {
  const char* hex;
  int mode;
  const char* text;
};

const Golden kMm[] = {
#include "mm_goldens.inc"
};
const Golden kSs[] = {
#include "ss_goldens.inc"
};

constexpr size_t kCorpus = 1024;

struct Message {
  std::string hex;  // "05 22 11"
  int mode;
  std::vector<uint8_t> bytes;
};

std::vector<Message> loadCorpus() {
  std::vector<Message> base;
  auto add = [&base](const Golden& g) {
    Message m{g.hex, g.mode, {}};
    std::string digits;
    for (const char* c = g.hex; *c != '\0'; ++c)
      if (*c != ' ') digits += *c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      m.bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    base.push_back(std::move(m));
  };
  for (const Golden& g : kMm) add(g);
  for (const Golden& g : kSs) add(g);
  std::vector<Message> corpus;
  for (size_t i = 0; !base.empty() && corpus.size() < kCorpus; ++i)
    corpus.push_back(base[i % base.size()]);
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

int run(std::vector<std::string> args, const std::string& in, const std::string& out) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!in.empty()) posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/nasdecodebenchXXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string path;
};

// The mode is one per run of nasdecode: the uplink and the downlink
// messages go in two files, and one iteration runs both.
void BM_Nasdecode(benchmark::State& state) {
  TempDir dir;
  {
    std::ofstream up(dir.path + "/up.txt"), down(dir.path + "/down.txt");
    for (const Message& m : corpus()) (m.mode == 0 ? up : down) << m.hex << '\n';
  }
  for (auto _ : state) {
    // A message the catalogue does not yet know makes the exit code non-zero;
    // the run is measured all the same.
    run({NASDECODE, "--mode", "0"}, dir.path + "/up.txt", dir.path + "/up.out");
    run({NASDECODE, "--mode", "1"}, dir.path + "/down.txt", dir.path + "/down.out");
  }
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * corpus().size()), benchmark::Counter::kIsRate);
}

void BM_TsharkNas(benchmark::State& state) {
  TempDir dir;
  {
    // Exported-PDU framing names the dissector of each packet.
    const std::string dissector = "gsm_a_dtap";
    std::ofstream f(dir.path + "/in.txt");
    for (const Message& m : corpus()) {
      std::vector<uint8_t> p = {0x00, 0x0c, uint8_t(dissector.size() >> 8),
                                uint8_t(dissector.size())};
      p.insert(p.end(), dissector.begin(), dissector.end());
      p.insert(p.end(), {0, 0, 0, 0});
      p.insert(p.end(), m.bytes.begin(), m.bytes.end());
      char b[32];
      for (size_t i = 0; i < p.size(); ++i) {
        if (i % 16 == 0) {
          std::snprintf(b, sizeof b, "%s%06zx", i ? "\n" : "", i);
          f << b;
        }
        std::snprintf(b, sizeof b, " %02x", p[i]);
        f << b;
      }
      f << "\n";
    }
  }
  if (run({"text2pcap", "-q", "-l", "252", dir.path + "/in.txt", dir.path + "/in.pcap"}, "",
          dir.path + "/t2p.out") != 0) {
    state.SkipWithError("text2pcap is not available");
    return;
  }
  for (auto _ : state) {
    if (run({"tshark", "-r", dir.path + "/in.pcap", "-V"}, "", dir.path + "/out.txt") != 0)
      state.SkipWithError("tshark failed");
  }
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * corpus().size()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Nasdecode)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TsharkNas)->Iterations(1)->UseRealTime();

const int kRatio = (bench::ReportRatio("BM_Nasdecode/iterations:1/real_time",
                                       "BM_TsharkNas/iterations:1/real_time", 0.1),
                    0);

}  // namespace
