// The NR decoder library's text export over a corpus of NR messages, beside
// tshark decoding the same messages to text in one run; the UE-NR-Capability
// export on a handset-sized capability and the special-cell export on a full
// CellGroupConfig, each beside the toolkit's decode of the same octets.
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

#include "asn1/encode.h"
#include "asn1/nr.h"
#include "ratio.h"
#include "rrc_corpus.h"
#include "tshark.h"

namespace {

constexpr size_t kCorpus = 1024;

using Message = bench::RrcMessage;

// The toolkit's NR fixtures (confirmed by tshark), by the channel type that
// names their type.
std::vector<Message> loadCorpus() {
  return bench::LoadRrcCorpus(ASN1_FIXTURES, "nr-rrc",
                              {{"BCCH-BCH-Message", 0},
                               {"BCCH-DL-SCH-Message", 1},
                               {"DL-CCCH-Message", 3},
                               {"DL-DCCH-Message", 4},
                               {"UL-CCCH-Message", 5},
                               {"UL-DCCH-Message", 6},
                               {"RRCReconfiguration", 104}},
                              kCorpus);
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int);

void BM_NrSigvane(benchmark::State& state) {
  static const auto text = bench::LoadExport<TextFn>(NR_LIBRARY, "Sigvane");
  bench::MeasureTextExport(
      state, corpus(), kCorpus, text != nullptr, [](const Message& m, int* length) {
        return text(m.channel, m.bytes.data(), int(m.bytes.size()), length, 0x8000);
      });
}

void BM_TsharkNr(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

// A value file of the NR tests, its comment lines left out, encoded.
std::vector<uint8_t> encodeValueFile(const char* path) {
  std::ifstream in(path);
  std::string line, text;
  while (std::getline(in, line))
    if (line.rfind("--", 0) != 0) text += line + "\n";
  asn1::EncodeResult e = asn1::encodeValueText(asn1::nr::schema(), text);
  return e.ok ? e.bytes : std::vector<uint8_t>();
}

// The capability of the NR tests' handset fixture, encoded once.
const std::vector<uint8_t>& capability() {
  static const std::vector<uint8_t> bytes = encodeValueFile(NR_CAPABILITY_VALUE);
  return bytes;
}

// The NR tests' full CellGroupConfig, encoded once.
const std::vector<uint8_t>& cellGroup() {
  static const std::vector<uint8_t> bytes = encodeValueFile(NR_CELL_GROUP_VALUE);
  return bytes;
}

using CapabilityFn = int (*)(int, const unsigned char*, int, void*);

void BM_NrCapabilityExport(benchmark::State& state) {
  const std::vector<uint8_t>& b = capability();
  auto fn = bench::LoadExport<CapabilityFn>(NR_LIBRARY, "Sigvane_5GNR_ueCapabilityInformation_Nr");
  if (b.empty() || fn == nullptr) {
    state.SkipWithError("library or capability missing");
    return;
  }
  // Cleared once: the export writes only what the capability holds.
  std::vector<uint8_t> record(22272232, 0);
  for (auto _ : state) {
    int ok = fn(100, b.data(), int(b.size()), record.data());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * b.size()));
}

void BM_NrCapabilityDecode(benchmark::State& state) {
  const std::vector<uint8_t>& b = capability();
  if (b.empty()) state.SkipWithError("capability missing");
  asn1::Tree tree(asn1::nr::schema());
  for (auto _ : state) {
    tree.reset();
    asn1::DecodeResult r =
        tree.decode(asn1::nr::NR_RRC_Definitions::UE_NR_Capability::type, b.data(), b.size());
    benchmark::DoNotOptimize(r.value);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * b.size()));
}

using SpCellFn = int (*)(int, const unsigned char*, int, void*, int);

void BM_NrSpCellExport(benchmark::State& state) {
  const std::vector<uint8_t>& b = cellGroup();
  auto fn =
      bench::LoadExport<SpCellFn>(NR_LIBRARY, "Sigvane_5GNR_secondaryCellGroup_spCellConfig_v2");
  if (b.empty() || fn == nullptr) {
    state.SkipWithError("library or cell group missing");
    return;
  }
  // Cleared once: the export writes only what the cell group holds.
  std::vector<uint8_t> record(2599442, 0);
  for (auto _ : state) {
    int ok = fn(110, b.data(), int(b.size()), record.data(), 0);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * b.size()));
}

void BM_NrCellGroupDecode(benchmark::State& state) {
  const std::vector<uint8_t>& b = cellGroup();
  if (b.empty()) state.SkipWithError("cell group missing");
  asn1::Tree tree(asn1::nr::schema());
  for (auto _ : state) {
    tree.reset();
    asn1::DecodeResult r =
        tree.decode(asn1::nr::NR_RRC_Definitions::CellGroupConfig::type, b.data(), b.size());
    benchmark::DoNotOptimize(r.value);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * b.size()));
}

BENCHMARK(BM_NrSigvane)->UseRealTime();
BENCHMARK(BM_NrCapabilityExport)->UseRealTime();
BENCHMARK(BM_NrCapabilityDecode)->UseRealTime();
BENCHMARK(BM_NrSpCellExport)->UseRealTime();
BENCHMARK(BM_NrCellGroupDecode)->UseRealTime();
BENCHMARK(BM_TsharkNr)->Iterations(2)->UseRealTime();

const int kRatio =
    (bench::ReportRatio("BM_NrSigvane/real_time", "BM_TsharkNr/iterations:2/real_time", 0.1),
     bench::ReportRatio("BM_NrCapabilityExport/real_time", "BM_NrCapabilityDecode/real_time", 2.0),
     bench::ReportRatio("BM_NrSpCellExport/real_time", "BM_NrCellGroupDecode/real_time", 2.0), 0);

}  // namespace
