// asn1dec --batch against tshark over the same 1,024 messages, one run each;
// and the toolkit's decode against a bare walk of the same field widths with
// a plain bit reader.
#include <benchmark/benchmark.h>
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
#include "asn1/print.h"
#include "ratio.h"
#include "tshark.h"

namespace {

constexpr size_t kCorpus = 1024;

struct Message {
  std::string set, type, dissector, hex;
  const asn1::Schema* schema;
  uint32_t typeId;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> widths;  // the decoder's reads, recorded once
};

std::vector<Message> loadCorpus() {
  std::vector<Message> base;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    Message m;
    if (!(ss >> m.set >> m.type >> m.dissector >> m.hex)) continue;
    m.schema = asn1::schemaByName(m.set);
    m.typeId = m.schema->findType(m.type);
    for (size_t i = 0; i + 1 < m.hex.size(); i += 2)
      m.bytes.push_back(uint8_t(std::stoi(m.hex.substr(i, 2), nullptr, 16)));
    asn1::Tree t(*m.schema);
    asn1::DecodeResult r = t.decode(m.typeId, m.bytes.data(), m.bytes.size());
    if (r) asn1::encodeValue(*m.schema, r.value, &m.widths);
    base.push_back(std::move(m));
  }
  std::vector<Message> corpus;
  for (size_t i = 0; !base.empty() && corpus.size() < kCorpus; ++i)
    corpus.push_back(base[i % base.size()]);
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

void BM_Asn1decBatch(benchmark::State& state) {
  bench::TempDir dir;
  {
    std::ofstream f(dir.path + "/in.txt");
    for (const Message& m : corpus()) f << m.set << ' ' << m.type << ' ' << m.hex << '\n';
  }
  for (auto _ : state) {
    if (bench::Spawn({ASN1DEC, "--batch"}, dir.path + "/in.txt", dir.path + "/out.txt") != 0)
      state.SkipWithError("asn1dec --batch failed");
  }
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * corpus().size()), benchmark::Counter::kIsRate);
}

void BM_TsharkBatch(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

void BM_DecodeOnly(benchmark::State& state) {
  const auto& c = corpus();
  asn1::Tree trees[4] = {asn1::Tree(asn1::schema_umts()), asn1::Tree(asn1::schema_lte()),
                         asn1::Tree(asn1::schema_nr()), asn1::Tree(asn1::schema_s1ap())};
  for (auto _ : state) {
    for (const Message& m : c) {
      asn1::Tree& tree = trees[m.schema == &asn1::schema_umts()  ? 0
                               : m.schema == &asn1::schema_lte() ? 1
                               : m.schema == &asn1::schema_nr()  ? 2
                                                                 : 3];
      tree.reset();
      asn1::DecodeResult r = tree.decode(m.typeId, m.bytes.data(), m.bytes.size());
      if (!r) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(r.value);
    }
  }
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
}

// A plain MSB-first bit reader over the message, bounded by its end.
uint64_t BareWalk(const Message& m) {
  const uint8_t* d = m.bytes.data();
  size_t end = m.bytes.size() * 8, pos = 0;
  uint64_t sum = 0;
  for (uint8_t n : m.widths) {
    if (n == 0) {
      pos = (pos + 7) & ~size_t(7);
      continue;
    }
    if (pos + n > end) pos = 0;  // inner encodings were read from copies
    uint64_t v = 0;
    for (unsigned k = 0; k < n; ++k, ++pos) v = (v << 1) | ((d[pos >> 3] >> (7 - (pos & 7))) & 1);
    sum += v;
  }
  return sum;
}

void BM_BareWalk(benchmark::State& state) {
  const auto& c = corpus();
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const Message& m : c) sum += BareWalk(m);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Asn1decBatch)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TsharkBatch)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DecodeOnly)->UseRealTime();
BENCHMARK(BM_BareWalk)->UseRealTime();

const int kRatio = (bench::ReportRatio("BM_Asn1decBatch/iterations:1/real_time",
                                       "BM_TsharkBatch/iterations:1/real_time", 0.1),
                    bench::ReportRatio("BM_DecodeOnly/real_time", "BM_BareWalk/real_time", 3.0), 0);

}  // namespace
