// The S1AP decoder library's text export over a corpus of S1AP PDUs, beside
// tshark decoding the same messages to text in one run. The library is
// copied into a folder of its own with stand-ins of the outside libraries it
// binds (the NAS decoder and the LTE RRC decoder), as a host installs it, so
// that the NAS PDUs and UE capabilities go out through bound libraries.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn1_corpus.h"
#include "ratio.h"
#include "rrc_corpus.h"
#include "tshark.h"

namespace {

constexpr size_t kCorpus = 1024;

struct Message {
  std::string dissector;
  std::vector<uint8_t> bytes;
};

// S1AP PDUs that tshark's S1AP dissector reads without an S1AP error: a
// DownlinkNASTransport, an InitialContextSetupRequest with an E-RAB and its
// NAS PDU, a Paging with an s-TMSI and a TAI list; and random valid PDUs.
std::vector<Message> loadCorpus() {
  const char* hexes[] = {
      "000B401B000003000000020001000800020002001A000807075D020002E0E0",
      "00090029000003000000020007000800020008001800160000340011450009040F80C0A8000101020304020741",
      "000A40270000040050400203C0002B40060120A1B2C3D4006D400100002E400B00002F40060021F3540001"};
  std::vector<Message> base;
  for (const std::string hex : hexes) {
    Message m{"s1ap", {}};
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
      m.bytes.push_back(uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
    base.push_back(std::move(m));
  }
  for (const auto& r : bench::RandomAsn1Corpus(ASN1_FIXTURES, "s1ap", 30, 30))
    base.push_back({"s1ap", r.bytes});
  std::vector<Message> corpus;
  for (size_t i = 0; corpus.size() < kCorpus; ++i) corpus.push_back(base[i % base.size()]);
  return corpus;
}

// The library and the stand-ins in a folder of their own, for the life of
// the bench.
std::string InstalledLibrary() {
  namespace fs = std::filesystem;
  static bench::TempDir dir;
  static const std::string path = [] {
    if (dir.path.empty()) return std::string();
    std::error_code ec;
    const fs::path to = fs::path(dir.path) / fs::path(S1AP_LIBRARY).filename();
    fs::copy_file(fs::canonical(S1AP_LIBRARY), to, ec);
    for (const char* name : {"libLumivor_TS_All_B40.so", "libSigvane36331_RB50.so"})
      fs::copy_file(fs::path(OUTSIDE_STUB_DIR) / name, fs::path(dir.path) / name, ec);
    return to.string();
  }();
  return path;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

using TextFn = const char* (*)(const unsigned char*, int, int*, int, int);

// The library is loaded once; each call binds its outside libraries as it
// would for the host.
void BM_S1apText(benchmark::State& state) {
  static const auto text = bench::LoadExport<TextFn>(InstalledLibrary().c_str(), "LTERRCSignaling");
  bench::MeasureTextExport(state, corpus(), 0, text != nullptr, [](const Message& m, int* length) {
    return text(m.bytes.data(), int(m.bytes.size()), length, 1, 0);
  });
}

void BM_TsharkS1ap(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

BENCHMARK(BM_S1apText)->UseRealTime();
BENCHMARK(BM_TsharkS1ap)->Iterations(2)->UseRealTime();

const int kRatio =
    (bench::ReportRatio("BM_S1apText/real_time", "BM_TsharkS1ap/iterations:2/real_time", 0.1), 0);

}  // namespace
