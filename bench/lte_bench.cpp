// The LTE decoder library's text export over a corpus of LTE messages,
// beside tshark decoding the same messages to text in one run; the
// reconfiguration neighbour-cell and the system-information block
// extractions beside decoding their messages alone.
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

#include "asn1/lte.h"
#include "asn1/tree.h"
#include "ratio.h"
#include "rrc_corpus.h"
#include "tshark.h"

namespace {

// One constant feeds both the loader and MeasureTextExport, so the size asked for and the size
// measured cannot drift apart.
constexpr size_t kCorpus = 1024;

using Message = bench::RrcMessage;

// The toolkit's LTE fixtures (confirmed by tshark), by the channel type that
// names their type.
std::vector<Message> loadCorpus() {
  // The number beside each type comes back as Message::channel. It is the first argument of the
  // library's exports, and kDlDcch and kBcchDlSch filter on it, so a renumbering here has to be
  // carried over to them.
  return bench::LoadRrcCorpus(ASN1_FIXTURES, "lte-rrc",
                              {{"UL-CCCH-Message", 0},
                               {"UL-DCCH-Message", 1},
                               {"DL-CCCH-Message", 2},
                               {"DL-DCCH-Message", 3},
                               {"BCCH-BCH-Message", 4},
                               {"BCCH-DL-SCH-Message", 5},
                               {"PCCH-Message", 6},
                               {"UE-EUTRA-Capability", 100}},
                              kCorpus);
}

const std::vector<Message>& corpus() {
  // Loaded on the first call and kept until exit, so all benchmarks read the same messages and
  // pointers into them stay valid.
  static std::vector<Message> c = loadCorpus();
  return c;
}

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int);

void BM_LteSigvane(benchmark::State& state) {
  // Being static, the pointer is looked up once however often the framework calls this function,
  // and the lambda below can use it without a capture.
  static const auto text = bench::LoadExport<TextFn>(LTE_LIBRARY, "Sigvane");
  // The lambda calls text without a null test; the flag passed before it tells the helper whether
  // the export was found.
  bench::MeasureTextExport(state, corpus(), kCorpus, text != nullptr,
                           [](const Message& m, int* length) {
                             return text(m.channel, m.bytes.data(), int(m.bytes.size()), length, 0);
                           });
}

void BM_TsharkLte(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  // Each entry points at the message's bytes in the static corpus, which is not changed after
  // loading.
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

// Must equal the number loadCorpus gives DL-DCCH-Message, since messages that pass this filter are
// decoded as that type.
constexpr int kDlDcch = 3;

// The corpus's DL-DCCH messages decoded by the toolkit alone.
void BM_LteDecodeDlDcch(benchmark::State& state) {
  // Built outside the timed loop, so its construction is not measured; each message begins with a
  // reset() instead.
  asn1::Tree tree(asn1::lte::schema());
  size_t n = 0;
  for (auto _ : state) {
    // Restarting the count makes n the messages of a single pass. The total is then iterations
    // times n: 10 passes over 200 messages give 2000 items.
    n = 0;
    for (const Message& m : corpus()) {
      if (m.channel != kDlDcch) continue;
      tree.reset();
      asn1::DecodeResult r = tree.decode(asn1::lte::EUTRA_RRC_Definitions::DL_DCCH_Message::type,
                                         m.bytes.data(), m.bytes.size());
      // Marks the result as used, so that the compiler cannot drop the decode. The status is not
      // looked at: a message that fails to decode is still counted.
      benchmark::DoNotOptimize(r.value);
      ++n;
    }
  }
  // With no matching message the loop would have timed nothing but the filter, so the run is
  // reported as an error.
  if (n == 0) state.SkipWithError("no DL-DCCH messages");
  state.SetItemsProcessed(int64_t(state.iterations() * n));
}

using NeighbourFn = int (*)(int, const unsigned char*, int, void*, void*, void*);

// The same messages through the neighbour-cell reconfiguration export.
void BM_LteNeighbourCellExport(benchmark::State& state) {
  auto fn = bench::LoadExport<NeighbourFn>(
      LTE_LIBRARY, "Sigvane_GetrrcConnectionReconfigurationDataNeighborCell");
  // Leaving before the loop keeps the null pointer from being called.
  if (fn == nullptr) {
    state.SkipWithError("library missing");
    return;
  }
  // The export receives bare pointers without sizes, so each buffer must be at least as large as
  // the record written to it. They are allocated once and not cleared between messages, which
  // keeps that cost out of the timing.
  std::vector<uint8_t> meas(1953), security(50), cells(5314);
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    for (const Message& m : corpus()) {
      // The same filter runs inside the timed loop of BM_LteDecodeDlDcch, so its cost falls on
      // both sides of the ratio.
      if (m.channel != kDlDcch) continue;
      benchmark::DoNotOptimize(fn(m.channel, m.bytes.data(), int(m.bytes.size()), meas.data(),
                                  security.data(), cells.data()));
      ++n;
    }
  }
  if (n == 0) state.SkipWithError("no DL-DCCH messages");
  state.SetItemsProcessed(int64_t(state.iterations() * n));
}

// Must equal the number loadCorpus gives BCCH-DL-SCH-Message, for the same reason as kDlDcch.
constexpr int kBcchDlSch = 5;

// The corpus's BCCH-DL-SCH messages decoded by the toolkit alone.
void BM_LteDecodeBcchDlSch(benchmark::State& state) {
  asn1::Tree tree(asn1::lte::schema());
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    for (const Message& m : corpus()) {
      if (m.channel != kBcchDlSch) continue;
      tree.reset();
      asn1::DecodeResult r =
          tree.decode(asn1::lte::EUTRA_RRC_Definitions::BCCH_DL_SCH_Message::type, m.bytes.data(),
                      m.bytes.size());
      benchmark::DoNotOptimize(r.value);
      ++n;
    }
  }
  if (n == 0) state.SkipWithError("no BCCH-DL-SCH messages");
  state.SetItemsProcessed(int64_t(state.iterations() * n));
}

using SibFn = int (*)(int, const unsigned char*, int, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*);

// The same messages through the block-record export, into records the
// caller keeps (cleared once, as a host collecting SIB4 lists would).
void BM_LteSib2Export(benchmark::State& state) {
  auto fn = bench::LoadExport<SibFn>(LTE_LIBRARY, "Sigvane_GetSIB2Data");
  if (fn == nullptr) {
    state.SkipWithError("library missing");
    return;
  }
  std::vector<std::vector<uint8_t>> r;
  // Sizes in bytes, in the order of the export's nine record arguments: r[0] has 419 bytes and
  // r[3] has 23365. Reordering the list would hand a record a buffer of the wrong size.
  for (size_t size : {419, 109, 403, 23365, 1810, 1361, 5358, 56, 340}) r.emplace_back(size);
  size_t n = 0;
  for (auto _ : state) {
    n = 0;
    for (const Message& m : corpus()) {
      if (m.channel != kBcchDlSch) continue;
      benchmark::DoNotOptimize(fn(m.channel, m.bytes.data(), int(m.bytes.size()), r[0].data(),
                                  r[1].data(), r[2].data(), r[3].data(), r[4].data(), r[5].data(),
                                  r[6].data(), r[7].data(), r[8].data()));
      ++n;
    }
  }
  if (n == 0) state.SkipWithError("no BCCH-DL-SCH messages");
  state.SetItemsProcessed(int64_t(state.iterations() * n));
}

BENCHMARK(BM_LteSigvane)->UseRealTime();
BENCHMARK(BM_LteDecodeBcchDlSch)->UseRealTime();
BENCHMARK(BM_LteSib2Export)->UseRealTime();
BENCHMARK(BM_LteDecodeDlDcch)->UseRealTime();
BENCHMARK(BM_LteNeighbourCellExport)->UseRealTime();
// The fixed iteration count becomes part of the run's name, so changing it means changing
// "iterations:2" in kRatio as well.
BENCHMARK(BM_TsharkLte)->Iterations(2)->UseRealTime();

// The comma expression makes the three calls during static initialisation and leaves 0 as the
// value. Names must match the runs exactly, including the "/real_time" that UseRealTime adds. The
// last argument is the target ratio of the first run to the second: with 1.3, a decode pass of 100
// us allows an export pass of 130 us.
const int kRatio =
    (bench::ReportRatio("BM_LteSigvane/real_time", "BM_TsharkLte/iterations:2/real_time", 0.1),
     bench::ReportRatio("BM_LteNeighbourCellExport/real_time", "BM_LteDecodeDlDcch/real_time", 1.3),
     bench::ReportRatio("BM_LteSib2Export/real_time", "BM_LteDecodeBcchDlSch/real_time", 1.3), 0);

}  // namespace
