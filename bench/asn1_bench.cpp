// The ASN.1 toolkit decoding and printing a mixed corpus of RRC and S1AP
// messages, beside tshark decoding the same messages to text in one run.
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

#include "asn1/print.h"
#include "ratio.h"
#include "tshark.h"

namespace {

// Both benchmarks draw on one list of messages, read from the fixture file on first use and then
// kept, so their timings cover the same messages in the same order. The toolkit's side decodes and
// prints in process, with one reusable tree per schema; the other hands the same bytes to the
// tshark helper. Static initialisers register the pair and request a ratio between them by run
// name.
constexpr size_t kCorpus = 1024;

struct Message {
  const asn1::Schema* schema;
  uint32_t type;
  bool named;  // NR prints "name = value"
  std::string dissector;
  std::vector<uint8_t> bytes;
};

std::vector<Message> loadCorpus() {
  std::vector<Message> base;
  std::ifstream in(ASN1_FIXTURES);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find answers npos and substr keeps the whole line; blank and comment lines
    // then fail the four-field read below.
    line = line.substr(0, line.find('#'));
    std::istringstream ss(line);
    std::string set, type, dissector, hex;
    if (!(ss >> set >> type >> dissector >> hex)) continue;
    Message m;
    m.schema = asn1::schemaByName(set);
    m.type = m.schema->findType(type);
    m.named = set == "nr-rrc";
    m.dissector = dissector;
    // Two digits make one byte, and an odd last digit is dropped: "0A1" yields only 0x0A.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      m.bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    base.push_back(std::move(m));
  }
  std::vector<Message> corpus;
  // Cycles the fixtures in file order: with 3 of them, entry 4 is fixture 1. The empty test also
  // guards the modulo against zero.
  for (size_t i = 0; !base.empty() && corpus.size() < kCorpus; ++i)
    corpus.push_back(base[i % base.size()]);
  return corpus;
}

const std::vector<Message>& corpus() {
  static std::vector<Message> c = loadCorpus();
  return c;
}

void BM_Asn1DecodePrint(benchmark::State& state) {
  const auto& c = corpus();
  // The corpus holds either kCorpus messages or none, so this catches a fixture file that yielded
  // nothing.
  if (c.size() < kCorpus) state.SkipWithError("fixtures missing");
  std::vector<char> text(1 << 20);
  // The order here must match the indices chosen in the loop below.
  asn1::Tree trees[4] = {asn1::Tree(asn1::schema_umts()), asn1::Tree(asn1::schema_lte()),
                         asn1::Tree(asn1::schema_nr()), asn1::Tree(asn1::schema_s1ap())};
  size_t chars = 0;
  for (auto _ : state) {
    for (const Message& m : c) {
      asn1::Tree& tree = trees[m.schema == &asn1::schema_umts()  ? 0
                               : m.schema == &asn1::schema_lte() ? 1
                               : m.schema == &asn1::schema_nr()  ? 2
                                                                 : 3];
      tree.reset();
      asn1::DecodeResult r = tree.decode(m.type, m.bytes.data(), m.bytes.size());
      if (!r) state.SkipWithError("decode failed");
      // Each message prints from the start of the same buffer, overwriting the last.
      asn1::StringSink sink{text.data(), text.size()};
      if (m.named)
        asn1::printNamed(*m.schema, r.value, m.schema->typeName(m.type), asn1::StringSink::write,
                         &sink);
      else
        asn1::printValueNotation(*m.schema, r.value, asn1::StringSink::write, &sink);
      chars += sink.len;
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * c.size()));
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(chars);
}

void BM_TsharkText(benchmark::State& state) {
  std::vector<bench::Pdu> pdus;
  // Each entry points at bytes in the static corpus, which outlives the run.
  for (const Message& m : corpus()) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

BENCHMARK(BM_Asn1DecodePrint)->UseRealTime();
BENCHMARK(BM_TsharkText)->Iterations(2)->UseRealTime();

// The names must follow the registrations above, including the iteration count; the comma
// expression makes the constant 0.
const int kRatio = (bench::ReportRatio("BM_Asn1DecodePrint/real_time",
                                       "BM_TsharkText/iterations:2/real_time", 0.1),
                    0);

}  // namespace
