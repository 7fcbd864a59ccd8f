// The main-tree manager's per-record path (select the record set, five
// values, release) against a plain loop that makes the same record-set calls
// and keeps the same statistics by hand. The record set keeps no rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hoststub/host.h"
#include "maintree/manager.h"
#include "ratio.h"

namespace {

using namespace maintree_manager;

// Ties three places together: the parameter added to the analyzer, the builder's record set and
// the code passed to SetRecordset.
constexpr unsigned kCode = 100;
constexpr int kValues = 1024;

// pAnalyzer and pModel point at this object's own members, because the manager takes the address
// of a pointer. A copied Host would still point into the original.
struct Host {
  CDaAnalyzer analyzer;
  CDaModel model;
  CDaAnalyzer* pAnalyzer = &analyzer;
  CDaModel* pModel = &model;
  CWorkParameter work;
  sPreHead head{};
  std::vector<int> ints;
  std::vector<double> reals;
  Host() {
    // A static call, not tied to one Host. Both benchmarks construct a Host first, so both run
    // with the same setting.
    CDaRecordSet::SetKeepRows(false);
    model.SetModelPath("/bench/models");
    CDaParam p;
    p.SetParamCode(kCode);
    p.SetRSName("RS_BENCH");
    analyzer.AddParam(p, true);
    head.SetRecordTag(1);
    head.SetTimeStamp(1000);
    for (int i = 0; i < kValues; ++i) {
      // Repeatable values from -10000 to 10000 in scattered order: i = 0 gives -10000, i = 1 gives
      // -2081, i = 2 gives 5838.
      ints.push_back((i * 7919) % 20001 - 10000);
      // Multiples of 1/8 from -250 to 250, which a double holds exactly.
      reals.push_back(((i * 104729) % 4001 - 2000) / 8.0);
    }
  }
};

std::shared_ptr<RecordsetBuilder> Builder() {
  auto b = std::make_shared<RecordsetBuilder>(kCode, true);
  // AddRecord names no column, so A to E stand in the order of the five calls. BM_PlainRecord
  // keeps sums and squares for the columns with statisticsType 6, but just count, minimum and
  // maximum for those with 2; change both together.
  b->AddColumn("A", 0, variableType{3}, statisticsType{6}, statisticsVarType{4}, 0)
      ->AddColumn("B", 0, variableType{3}, statisticsType{6}, statisticsVarType{6}, 2)
      ->AddColumn("C", 0, variableType{2}, statisticsType{2}, statisticsVarType{1}, 0)
      ->AddColumn("D", 0, variableType{3}, statisticsType{6}, statisticsVarType{5}, 0)
      ->AddColumn("E", 0, variableType{3}, statisticsType{2}, statisticsVarType{3}, 2);
  return b;
}

void BM_ManagerRecord(benchmark::State& state) {
  Host host;
  // The manager is given addresses inside host, so host is declared first and destroyed last.
  MaintreeManager m(&host.pAnalyzer, &host.pModel, &host.work);
  m.AddRecordset(Builder());
  int i = 0;
  for (auto _ : state) {
    const int a = host.ints[i];
    const double b = host.reals[i];
    m.SetRecordset(kCode, &host.head, 3);
    m.AddRecord(a);
    m.AddRecord(b);
    // Gives 0 to 255 for negative input too: -10000 becomes 240.
    m.AddRecord(a & 0xFF);
    m.AddRecord(static_cast<long long>(a) * 1000);
    m.AddRecord(b * 2);
    m.ReleaseRecordset();
    i = (i + 1) % kValues;
  }
  benchmark::DoNotOptimize(m.Count(kCode, 3));
}

struct Plain {
  int64_t count = 0, sum = 0, sum2 = 0;
  double dmin = 0, dmax = 0, dsum = 0, dsum2 = 0;
  int32_t imin = 0, imax = 0;
};

void BM_PlainRecord(benchmark::State& state) {
  Host host;
  auto rs = CDaRecordSet::MakeShared();
  rs->Open("/bench/models", "RS_PLAIN", 2);
  Plain s[5];
  int i = 0;
  auto minmax = [](Plain& p, double v) {
    // The count test lets the first value replace the initial 0; otherwise a column of negative
    // values would keep a maximum of 0. Callers must therefore raise count after this call.
    if (p.count == 0 || v < p.dmin) p.dmin = v;
    if (p.count == 0 || v > p.dmax) p.dmax = v;
  };
  for (auto _ : state) {
    const int a = host.ints[i];
    const double b = host.reals[i];
    rs->AddNew(host.head.RecordTag());
    // Index 0 takes the time stamp and the five values go to 3 to 7, so s[k] belongs to index k +
    // 3.
    rs->PutValue(0, static_cast<int64_t>(host.head.TimeStamp()));
    rs->PutValue(3, static_cast<int64_t>(a));
    minmax(s[0], a), ++s[0].count, s[0].sum += a, s[0].sum2 += int64_t{a} * a;
    rs->PutValue(4, b);
    minmax(s[1], b), ++s[1].count, s[1].dsum += b, s[1].dsum2 += b * b;
    rs->PutValue(5, static_cast<int64_t>(a & 0xFF));
    minmax(s[2], a & 0xFF), ++s[2].count;
    const int64_t d = static_cast<int64_t>(a) * 1000;
    rs->PutValue(6, d);
    minmax(s[3], static_cast<double>(d)), ++s[3].count, s[3].sum += d, s[3].sum2 += d * d;
    rs->PutValue(7, b * 2);
    minmax(s[4], b * 2), ++s[4].count;
    i = (i + 1) % kValues;
  }
  benchmark::DoNotOptimize(s);
}

BENCHMARK(BM_ManagerRecord);
BENCHMARK(BM_PlainRecord);

const bool registered = [] {
  // Neither benchmark sets iterations or real time, so the run names carry no suffix here.
  bench::ReportRatio("BM_ManagerRecord", "BM_PlainRecord", 3.0);
  return true;
}();

}  // namespace
