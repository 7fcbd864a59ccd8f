// The WCDMA decoder library's text export over a corpus of WCDMA messages,
// beside the ASN.1 toolkit decoding and printing the same messages and tshark
// decoding them to text in one run.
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

#include "asn1/print.h"
#include "asn1/umts.h"
#include "ratio.h"
#include "rrc_corpus.h"
#include "tshark.h"

namespace {

// Turns a file of hex fixtures into one shared list of 1024 messages and times several readers
// over it. Each entry carries what every reader needs: a channel number for the library's exports,
// a schema type for the toolkit and a dissector name for tshark. The list is built on the first
// call of corpus() and then kept, so later benchmarks reuse the same octets. The full-text readers
// take all entries, while the message-kind pair takes only those Classified accepts. The ratios at
// the end find their results by benchmark name, so a renamed function must be renamed there too.
constexpr size_t kCorpus = 1024;

struct Message {
  int channel;
  uint32_t type;
  std::string dissector;
  std::vector<uint8_t> bytes;
};

// The toolkit's WCDMA fixtures (confirmed by tshark), by the channel type that
// names their type (a SysInfoType5 by the SysInfoType5bis one, which decodes
// it).
std::vector<Message> loadCorpus() {
  const struct {
    const char* type;
    int channel;
    const char* decodedAs;
  } channels[] = {{"UL-CCCH-Message", 0, nullptr},         {"UL-DCCH-Message", 1, nullptr},
                  {"DL-CCCH-Message", 2, nullptr},         {"DL-DCCH-Message", 3, nullptr},
                  {"BCCH-BCH-Message", 4, nullptr},        {"PCCH-Message", 6, nullptr},
                  {"MasterInformationBlock", 10, nullptr}, {"SysInfoType3", 13, nullptr},
                  {"SysInfoType5", 16, "SysInfoType5bis"}, {"SysInfoType11", 22, nullptr},
                  {"InterRATHandoverInfo", 141, nullptr}};
  const asn1::Schema& s = asn1::umts::schema();
  std::vector<Message> base;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    std::string set, type, dissector, hex;
    // A blank or comment-only line fails the extraction and is passed over, as is one with fewer
    // than four fields.
    if (!(ss >> set >> type >> dissector >> hex) || set != "rrc") continue;
    for (const auto& c : channels) {
      if (type != c.type) continue;
      Message m{c.channel, s.findType(c.decodedAs ? c.decodedAs : c.type), dissector, {}};
      // Two digits make one octet, so "0a1f" gives 0x0a and 0x1f; a lone last digit is dropped.
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        m.bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
      base.push_back(std::move(m));
    }
  }
  std::vector<Message> corpus;
  // The empty check keeps the modulo from dividing by zero when no fixture was read. The corpus
  // then stays empty, which the size checks in the benchmarks catch. Otherwise the fixtures repeat
  // in file order: with 11 of them, entry 11 is fixture 0 again.
  for (size_t i = 0; !base.empty() && corpus.size() < kCorpus; ++i)
    corpus.push_back(base[i % base.size()]);
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

using TextFn = const char* (*)(int, const unsigned char*, int, int*, int, int);

void BM_UmtsSigvane(benchmark::State& state) {
  // Being static, the pointer is looked up once and can be used in the lambda below without a
  // capture.
  static const auto text = bench::LoadExport<TextFn>(UMTS_LIBRARY, "Sigvane");
  bench::MeasureTextExport(
      state, corpus(), kCorpus, text != nullptr,
      [](const Message& m, int* length) {
        return text(m.channel, m.bytes.data(), int(m.bytes.size()), length, 0, 0);
      },
      true);
}

// The same messages decoded and printed by the toolkit alone, containers in
// place as the library prints them.
void BM_UmtsToolkit(benchmark::State& state) {
  const auto& c = corpus();
  // Reporting the error before the loop is enough here, since the loop then runs no iterations.
  if (c.size() < kCorpus) state.SkipWithError("fixtures missing");
  const asn1::Schema& s = asn1::umts::schema();
  asn1::Tree tree(s);
  // 4 MiB, allocated before the timing starts and reused for each message.
  std::vector<char> text(1 << 22);
  size_t chars = 0;
  for (auto _ : state) {
    for (const Message& m : c) {
      tree.reset();
      asn1::DecodeResult r = tree.decode(m.type, m.bytes.data(), m.bytes.size());
      if (!r) state.SkipWithError("decode failed");
      // A new sink per message points at the start of the same buffer, so the buffer has to hold
      // one message's text, not the corpus's.
      asn1::StringSink sink{text.data(), text.size()};
      asn1::InPlace inPlace;
      inPlace.tree = &tree;
      asn1::printValueNotation(s, r.value, asn1::StringSink::write, &sink, inPlace);
      chars += sink.len;
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * c.size()));
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(chars);
}

// The message-kind export over the messages it classifies, beside decoding
// the same messages alone.
using ChosenFn = int (*)(int, const unsigned char*, int, short*, void*);

// Of the channels in the fixture table this keeps 0 to 4, 6 and 10, and drops 13, 16, 22 and 141.
// Both benchmarks of the pair must use the same filter, or their times would cover different
// messages.
bool Classified(const Message& m) {
  return m.channel <= 6 || m.channel == 10 || m.channel == 11;
}

void BM_UmtsGetChosen(benchmark::State& state) {
  const auto& c = corpus();
  auto chosen = bench::LoadExport<ChosenFn>(UMTS_LIBRARY, "Sigvane_GetChosen");
  if (c.size() < kCorpus || chosen == nullptr) {
    state.SkipWithError("library or fixtures missing");
    return;
  }
  // Counts the calls made, because the corpus size would include the messages the filter skips.
  size_t n = 0;
  for (auto _ : state) {
    for (const Message& m : c) {
      if (!Classified(m)) continue;
      short kind = 0;
      int record[17] = {};
      chosen(m.channel, m.bytes.data(), int(m.bytes.size()), &kind, record);
      benchmark::DoNotOptimize(record);
      ++n;
    }
  }
  state.SetItemsProcessed(int64_t(n));
}

void BM_UmtsDecodeOnly(benchmark::State& state) {
  const auto& c = corpus();
  if (c.size() < kCorpus) state.SkipWithError("fixtures missing");
  asn1::Tree tree(asn1::umts::schema());
  size_t n = 0;
  for (auto _ : state) {
    for (const Message& m : c) {
      if (!Classified(m)) continue;
      tree.reset();
      asn1::DecodeResult r = tree.decode(m.type, m.bytes.data(), m.bytes.size());
      benchmark::DoNotOptimize(r.value);
      ++n;
    }
  }
  state.SetItemsProcessed(int64_t(n));
}

void BM_TsharkUmts(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  // A Pdu only points at the octets and the dissector name, which works because the corpus lives
  // until the program ends.
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

BENCHMARK(BM_UmtsSigvane)->UseRealTime();
BENCHMARK(BM_UmtsToolkit)->UseRealTime();
BENCHMARK(BM_UmtsGetChosen)->UseRealTime();
BENCHMARK(BM_UmtsDecodeOnly)->UseRealTime();
// One run already covers the whole corpus. The fixed count also becomes part of the benchmark's
// name, hence "iterations:1" in the ratio below.
BENCHMARK(BM_TsharkUmts)->Iterations(1)->UseRealTime();

const int kRatio =
    (bench::ReportRatio("BM_UmtsSigvane/real_time", "BM_TsharkUmts/iterations:1/real_time", 0.1),
     bench::ReportRatio("BM_UmtsSigvane/real_time", "BM_UmtsToolkit/real_time", 1.2),
     bench::ReportRatio("BM_UmtsGetChosen/real_time", "BM_UmtsDecodeOnly/real_time", 1.2), 0);

}  // namespace
