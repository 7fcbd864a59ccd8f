// asn1dec -o --batch against tshark -V over the same random valid messages,
// one corpus per module set (every PDU type of the set) and one of the four
// sets mixed, side by side (tshark once, asn1dec a few times), with the
// ratios in wall-clock and in processor time; the toolkit's decode against
// a bare walk of the same field widths with a plain bit reader; and the
// peak resident memory of asn1dec --batch over a million messages against
// that over a thousand.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "asn1/encode.h"
#include "asn1/print.h"
#include "asn1_corpus.h"
#include "ratio.h"
#include "rss.h"
#include "tshark.h"

namespace {

constexpr size_t kPerType = 30;
constexpr size_t kCorpus = 15000;

const char* const kSets[] = {"rrc", "lte-rrc", "nr-rrc", "s1ap"};

const std::vector<bench::Asn1Message>& CorpusOf(const std::string& set) {
  static std::map<std::string, std::vector<bench::Asn1Message>> corpora;
  auto it = corpora.find(set);
  if (it == corpora.end())
    it = corpora
             .emplace(set, bench::RandomAsn1Corpus(ASN1_FIXTURES, set == "all" ? "" : set, kPerType,
                                                   kCorpus))
             .first;
  return it->second;
}

void BM_Asn1decBatch(benchmark::State& state, const std::string& set) {
  const auto& c = CorpusOf(set);
  bench::TempDir dir;
  {
    std::ofstream f(dir.path + "/in.txt");
    for (const auto& m : c) f << m.set << ' ' << m.type << ' ' << m.hex << '\n';
  }
  double cpu = 0;
  for (auto _ : state) {
    double used = 0;
    bench::FreshOutput(state, dir.path + "/out.txt");
    if (bench::Spawn({ASN1DEC, "-o", "--batch"}, dir.path + "/in.txt", dir.path + "/out.txt",
                     &used) != 0)
      state.SkipWithError("asn1dec --batch failed");
    cpu += used;
  }
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

void BM_TsharkBatch(benchmark::State& state, const std::string& set) {
  std::vector<bench::Pdu> pdus;
  for (const auto& m : CorpusOf(set)) pdus.push_back({m.dissector, &m.bytes});
  bench::MeasureTshark(state, pdus);
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Walked {
  const bench::Asn1Message* m;
  std::vector<uint8_t> widths;  // the decoder's reads, recorded once
};

const std::vector<Walked>& WalkCorpus() {
  static const std::vector<Walked> w = [] {
    std::vector<Walked> out;
    for (const auto& m : CorpusOf("all")) {
      Walked x{&m, {}};
      asn1::Tree t(*m.schema);
      asn1::DecodeResult r = t.decode(m.typeId, m.bytes.data(), m.bytes.size());
      if (r) asn1::encodeValue(*m.schema, r.value, &x.widths);
      out.push_back(std::move(x));
    }
    return out;
  }();
  return w;
}

void BM_DecodeOnly(benchmark::State& state) {
  const auto& c = WalkCorpus();
  asn1::Tree trees[4] = {asn1::Tree(asn1::schema_umts()), asn1::Tree(asn1::schema_lte()),
                         asn1::Tree(asn1::schema_nr()), asn1::Tree(asn1::schema_s1ap())};
  const double before = ThreadCpuSeconds();
  for (auto _ : state) {
    for (const Walked& w : c) {
      const bench::Asn1Message& m = *w.m;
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
  state.counters["cpu_s"] =
      benchmark::Counter(ThreadCpuSeconds() - before, benchmark::Counter::kAvgIterations);
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
}

// A plain MSB-first bit reader over the message, bounded by its end.
uint64_t BareWalk(const Walked& w) {
  const uint8_t* d = w.m->bytes.data();
  size_t end = w.m->bytes.size() * 8, pos = 0;
  uint64_t sum = 0;
  for (uint8_t n : w.widths) {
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
  const auto& c = WalkCorpus();
  uint64_t sum = 0;
  const double before = ThreadCpuSeconds();
  for (auto _ : state) {
    for (const Walked& w : c) sum += BareWalk(w);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["cpu_s"] =
      benchmark::Counter(ThreadCpuSeconds() - before, benchmark::Counter::kAvgIterations);
  state.counters["msgs/s"] =
      benchmark::Counter(double(state.iterations() * c.size()), benchmark::Counter::kIsRate);
}

void BM_Asn1decMemory(benchmark::State& state, size_t count) {
  std::vector<std::string> lines;
  for (const auto& m : CorpusOf("all")) lines.push_back(m.set + ' ' + m.type + ' ' + m.hex);
  bench::MeasurePeakRss(state, {ASN1DEC, "-o", "--batch"}, lines, count);
}

// tshark takes seconds over a set, asn1dec a tenth of that, and this
// machine's speed shifts over seconds: asn1dec runs several times so that its
// mean spans a window like tshark's one run.
constexpr int kToolRuns = 5;

const int kRegistered = [] {
  std::vector<std::string> sets(std::begin(kSets), std::end(kSets));
  sets.push_back("all");
  for (const std::string& s : sets) {
    const std::string ours = "BM_Asn1decBatch/" + s, theirs = "BM_TsharkBatch/" + s;
    benchmark::RegisterBenchmark(ours.c_str(), BM_Asn1decBatch, s)
        ->Iterations(kToolRuns)
        ->UseRealTime();
    benchmark::RegisterBenchmark(theirs.c_str(), BM_TsharkBatch, s)->Iterations(1)->UseRealTime();
    const std::string oursRun = ours + "/iterations:" + std::to_string(kToolRuns) + "/real_time";
    const std::string theirsRun = theirs + "/iterations:1/real_time";
    bench::ReportRatio(oursRun, theirsRun, 0.033);
    bench::ReportCounterRatio(oursRun, theirsRun, "cpu_s", 0.033);
  }
  benchmark::RegisterBenchmark("BM_DecodeOnly", BM_DecodeOnly)->UseRealTime();
  benchmark::RegisterBenchmark("BM_BareWalk", BM_BareWalk)->UseRealTime();
  bench::ReportRatio("BM_DecodeOnly/real_time", "BM_BareWalk/real_time", 2.0);
  bench::ReportCounterRatio("BM_DecodeOnly/real_time", "BM_BareWalk/real_time", "cpu_s", 2.0);
  // Memory stays flat over a batch: what a message takes is given back
  // before the next.
  for (size_t count : {size_t(1000), size_t(1000000)})
    benchmark::RegisterBenchmark(("BM_Asn1decMemory/" + std::to_string(count)).c_str(),
                                 BM_Asn1decMemory, count)
        ->Iterations(1)
        ->UseRealTime();
  bench::ReportCounterRatio("BM_Asn1decMemory/1000000/iterations:1/real_time",
                            "BM_Asn1decMemory/1000/iterations:1/real_time", "rss_kb", 1.1);
  return 0;
}();

}  // namespace
